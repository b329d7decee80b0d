/*
 * Connects menu items to library operations and puts a question in front of those that need one.
 * Install adds the items to the window's existing menu, and each item triggers a slot of the
 * actions object. Import and emptying the trash open their dialogs without blocking and continue
 * in a finished handler, so the library is held weakly and tested again there. The error alert, by
 * contrast, blocks until it is dismissed.
 */
#include "ui/window/library_actions.h"
#include "ui/toolkit/open_url.h"

#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_window.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>

namespace {

QString text(const char* key) { return localizedText(QString::fromLatin1(key), QString::fromLatin1(key)); }

} // namespace

ZRImportFileDialog::ZRImportFileDialog(QWidget* parent)
    : QFileDialog(parent)
{
    setObjectName(QStringLiteral("importDialog"));
    // The desktop's own dialog cannot choose files and folders together.
    setOption(QFileDialog::DontUseNativeDialog);
    // This mode lists files and folders together, but the stock accept would enter a selected
    // folder; the accept override below deals with that.
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::Accept, text("Import"));
    setNameFilters({ text("Documents")
            + QStringLiteral(" (*.pdf *.png *.jpg *.jpeg *.tif *.tiff *.heic *.gif *.bmp "
                             "*.webp *.html *.htm *.xml *.eml *.emlx)"),
        text("All Files") + QStringLiteral(" (*)") });
    setDirectory(QDir::homePath());
    // Extended selection allows several entries to be picked with Shift or Ctrl. The views exist
    // by now because the widget dialog was chosen above.
    for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void ZRImportFileDialog::accept()
{
    const QStringList files = selectedFiles();
    // The test for an empty list is needed because all_of is true for no elements.
    const bool allExist = !files.isEmpty()
        && std::all_of(files.begin(), files.end(), [](const QString& f) { return QFileInfo::exists(f); });
    // A missing name is the dialog's to report; the shown folder itself is no choice.
    if (!allExist || (files.size() == 1 && QFileInfo(files.first()) == QFileInfo(directory().absolutePath()))) {
        QFileDialog::accept();
        return;
    }
    // Skips QFileDialog's own accept, which would open a selected folder. With paper.pdf and a
    // folder Scans selected, both exist and the dialog closes with both. The file dialog's
    // filesSelected signal is not emitted on this path, so callers rely on finished and read the
    // selection themselves.
    QDialog::accept();
}

void zrShowErrorAlert(QWidget* parent, const QString& message)
{
    // The log records that an alert appeared but not its message.
    log().warn(QStringLiteral("#lib error alert shown"));
    QMessageBox box(QMessageBox::Critical, text("Error"), message, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorAlert"));
    box.setWindowModality(Qt::ApplicationModal);
    // Runs a nested event loop, so other events are handled before this returns; the box can live
    // on the stack for that reason.
    box.exec();
}

ZRLibraryActions::ZRLibraryActions(ZRQuorvelLibrary* library, ZRLibraryWindow* window, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_window(window)
{
    setObjectName(QStringLiteral("libraryActions"));
}

// Needs the window's menu bar to hold a menu named "libraryMenu" already; without it nothing is
// added, not even the help items. Call it once, as a second call would append the library items
// again.
void ZRLibraryActions::install()
{
    if (!m_window)
        return;
    QMenu* library = m_window->menuBar()->findChild<QMenu*>(QStringLiteral("libraryMenu"));
    if (!library)
        return;
    auto add = [this](QMenu* menu, const char* title, const char* name, void (ZRLibraryActions::*action)()) {
        QAction* item = menu->addAction(text(title));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    library->addSeparator();
    QMenu* items = library;
    QAction* importItem = add(items, "Import...", "doImport", &ZRLibraryActions::doImport);
    importItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    add(items, "Import from GrandTotal...", "doImportFromGrandTotal", &ZRLibraryActions::doImportFromGrandTotal);
    items->addSeparator();
    // Export and report come with their modules.
    if (m_library && m_library->canExport())
        add(items, "Export...", "doExport", &ZRLibraryActions::doExport);
    // Both abilities are asked once during install, so a later change in them does not alter the
    // menu.
    if (m_library && m_library->canReport())
        add(items, "Report...", "doReport", &ZRLibraryActions::doReport);
    items->addSeparator();
    add(items, "Empty Trash...", "doTrashDeletePermanentlyAll", &ZRLibraryActions::doTrashDeletePermanentlyAll);

    auto* help = m_window->menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    // A help menu that the window already has is extended; otherwise one is created under the name
    // this lookup uses.
    if (!help) {
        help = m_window->menuBar()->addMenu(text("&Help"));
        help->setObjectName(QStringLiteral("helpMenu"));
    }
    QAction* search = add(help, "Search Help", "doSearchHelp", &ZRLibraryActions::doSearchHelp);
    QAction* importHelp = add(help, "Import Help", "doOpenImportHelpPage", &ZRLibraryActions::doOpenImportHelpPage);
    // Without a help site there are no pages to open, so the items are not offered.
    auto offer = [search, importHelp] {
        // Both items depend on the "search" page: the import item copies the visibility just set
        // and does not test its own page.
        search->setVisible(zrHelpPageUrl(QStringLiteral("search")).has_value());
        importHelp->setVisible(search->isVisible());
    };
    offer();
    // Repeated at each opening of the menu, so a help site that becomes available or goes away is
    // noticed without a new install.
    connect(help, &QMenu::aboutToShow, this, offer);
}

void ZRLibraryActions::doImport()
{
    auto* dialog = new ZRImportFileDialog(m_window);
    dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog stays open while the program runs on, so the library may be gone by the time the
    // user answers; the guarded pointer then reads null and nothing is imported.
    QPointer<ZRQuorvelLibrary> library(m_library);
    // Reading the dialog here works although it deletes itself on close, because Qt defers that
    // deletion to the event loop.
    connect(dialog, &QDialog::finished, this, [dialog, library](int result) {
        if (!library || result != QDialog::Accepted)
            return;
        library->importChosenFiles(dialog->selectedUrls());
    });
    dialog->open();
}

void zrAskAndEmptyTrash(QWidget* parent, ZRQuorvelLibrary* library)
{
    // Uses the top-level window, so the box blocks that whole window even when a nested widget was
    // passed.
    QWidget* window = parent ? parent->window() : nullptr;
    auto* box = new QMessageBox(
        QMessageBox::Warning, text("trash.alertTitle"), text("trash.alertTitle"), QMessageBox::NoButton, window);
    box->setObjectName(QStringLiteral("emptyTrashAlert"));
    box->setInformativeText(text("trash.alertMessage"));
    QAbstractButton* ok = box->addButton(text("OK"), QMessageBox::AcceptRole);
    box->addButton(text("Cancel"), QMessageBox::RejectRole);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ZRQuorvelLibrary> weak(library);
    // With custom buttons the result number does not tell which one was pressed, so the clicked
    // button is compared. Cancel, Escape or a library closed meanwhile leaves the trash as it is.
    QObject::connect(box, &QMessageBox::finished, box, [weak, box, ok] {
        if (weak && box->clickedButton() == ok)
            weak->emptyTrash();
    });
    box->open();
}

void ZRLibraryActions::doTrashDeletePermanentlyAll() { zrAskAndEmptyTrash(m_window, m_library); }

void ZRLibraryActions::doExport()
{
    // The guarded pointer is null once the library is destroyed; the menu item then does nothing.
    if (m_library)
        m_library->doExport(m_window);
}

void ZRLibraryActions::doReport()
{
    if (m_library)
        m_library->doReport(m_window);
}

void ZRLibraryActions::doSearchHelp()
{
    if (const std::optional<QUrl> url = zrHelpPageUrl(QStringLiteral("search")))
        QDesktopServices::openUrl(*url);
}

void ZRLibraryActions::doOpenImportHelpPage()
{
    if (const std::optional<QUrl> url = zrHelpPageUrl(QStringLiteral("import")))
        QDesktopServices::openUrl(*url);
}

// Ends with the alert alone: no file is asked for and the library is not touched.
void ZRLibraryActions::doImportFromGrandTotal()
{
    // The invoicing application does not exist on this platform, so its invoices cannot be read.
    zrShowErrorAlert(m_window, text("This feature requires GrandTotal 4.3 or newer."));
}
