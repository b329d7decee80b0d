// The settings window's building blocks: a pane (one toolbar tab) and the container that lays a
// pane's sections out one below the other, each with its label in a label column of common width
// beside its content. Main thread.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class QGridLayout;

/// One tab of the settings window. The window takes ownership of `content`.
struct ZRSettingsPane {
    QString identifier;
    QString title;
    /// The icon-theme name of the toolbar image (a bundled drawing when the theme has none).
    QString iconName;
    QIcon icon;
    QPointer<QWidget> content;
};

/// A pane's content: sections stacked top to bottom in a fixed content width, labels right-aligned
/// in one column and set on the first text line of their section's content.
class ZRSettingsContainer : public QWidget {
    Q_OBJECT
public:
    explicit ZRSettingsContainer(int contentWidth, QWidget* parent = nullptr);

    /// A section with a text label.
    void addSection(const QString& title, QWidget* content);
    /// A section whose label is a widget (a check box, say).
    void addSection(QWidget* label, QWidget* content);

    int contentWidth() const { return m_contentWidth; }

private:
    void place(QWidget* label, QWidget* content);

    int m_contentWidth;
    int m_rows = 0;
    QGridLayout* m_grid;
};
