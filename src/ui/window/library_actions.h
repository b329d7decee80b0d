// The library's own actions in the library window's menus: Import… (files and folders chosen
// together), Empty Trash, Export… and Report… of the whole library, the help pages, and the
// invoicing-application import, which this edition cannot offer. The work is the library's; this
// object asks the user and shows the failures. GUI thread.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class ZRLibraryWindow;
class ZRQuorvelLibrary;

/// Qt's own file dialog, choosing files and folders in one go: "Open" takes every selected entry,
/// a folder included, instead of entering a selected folder.
class ZRImportFileDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit ZRImportFileDialog(QWidget* parent);
    void accept() override;
};

/// The application's error message (application-modal); returns once it is dismissed.
void zrShowErrorAlert(QWidget* parent, const QString& message);

/// Asks (a sheet on `parent`'s window), then deletes every document in the trash for good.
void zrAskAndEmptyTrash(QWidget* parent, ZRQuorvelLibrary* library);

class ZRLibraryActions : public QObject {
    Q_OBJECT
public:
    ZRLibraryActions(ZRQuorvelLibrary* library, ZRLibraryWindow* window, QObject* parent = nullptr);

    /// Adds the items to the window's Library menu and a Help menu.
    void install();

    /// Shows the import dialog as a sheet; the chosen files and folders are imported in order.
    void doImport();
    /// Asks, then deletes every document in the trash for good.
    void doTrashDeletePermanentlyAll();
    void doExport();
    void doReport();
    void doSearchHelp();
    void doOpenImportHelpPage();
    void doImportFromGrandTotal();

private:
    QPointer<ZRQuorvelLibrary> m_library;
    QPointer<ZRLibraryWindow> m_window;
};
