// The library chooser: a folder panel in which a library package is chosen, not entered. A
// package is a folder, so the panel would open it like any other on a double-click.
#pragma once

#include <QFileDialog>

/// The folder a file panel starts in: `preferred` when it is a folder, else the user's home (a
/// panel given a missing folder lists nothing of use). Nothing is created.
QString zrPanelStartFolder(const QString& preferred);

class ZRLibraryChooserPanel : public QFileDialog {
    Q_OBJECT
public:
    /// Non-native, so the package rule holds on every desktop; starts in the Documents folder.
    explicit ZRLibraryChooserPanel(QWidget* parent = nullptr);

Q_SIGNALS:
    /// The user chose `path`: with the panel's Choose button (any folder), or by a double-click or
    /// Return on a library package. The panel closes as accepted right after.
    void libraryChosen(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchFileViews();
};
