/*
 * Carries out the commands of the document list, from its context menu, the window's Document menu
 * and the share menu. One table of titles and method names feeds the first two menus, and in the
 * menus built here the method name is also the item's object name, by which it is validated and
 * invoked. Changes to records are handed to m_actions, while opening files, D-Bus calls, questions
 * and printing are handled here. attachToWindow() ties the target to a window and
 * detachFromWindow() drops those ties, so that another list can take over the same window.
 */
#include "ui/list/document_list_actions.h"

#include "import/pasteboard_helper.h"

#include "browse/document_list_controller.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "ui/export/document_print.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "ui/toolkit/view_controller.h"
#include "ui/toolkit/window.h"
#include "ui/window/library_window.h"
#include "zimkit/desktop_portal.h"
#include "zimkit/file.h"

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// The title is the key for localization; the action is the name of a method without arguments.
struct Item {
    const char* title;
    const char* action;
};

// The context menu and the Document menu, top to bottom; an empty action is a separator.
const Item documentItems[] = {
    { "Confirm", "doConfirm" },
    { "Confirm and Paid", "doConfirmAndPaid" },
    { "Unconfirm", "doUnconfirm" },
    { "", "" },
    { "Flag", "doFlag" },
    { "Paid", "doMenuPaid" },
    { "Paid Today", "doMenuPaidToday" },
    { "", "" },
    { "Credit", "doMenuCredit" },
    { "Debit", "doMenuDebit" },
    { "Document", "doMenuDocument" },
    { "", "" },
    { "Open PDF", "doMenuOpenFiles" },
    { "Open Original", "doMenuOpenOriginalFiles" },
    { "Open Source", "doMenuOpenOriginalSourceFiles" },
    { "Show Source", "doMenuShowOriginalSourceFiles" },
    { "Open Source URL", "doMenuOpenOriginalSourceURL" },
    { "", "" },
    { "Copy", "copy" },
    { "Duplicate", "doDuplicateEntry" },
    { "", "" },
    { "Move to Trash", "doTrash" },
    { "Restore", "doTrashRestore" },
    { "Delete Permanently...", "doTrashDeletePermanently" },
};

QString text(const char* key) { return localizedText(QString::fromLatin1(key), QString::fromLatin1(key)); }

/// The local file of an asset reference's copy shown or opened for a document.
AssetStore* assets(ZRQuorvelLibrary* library) { return library ? &library->assetStore() : nullptr; }

} // namespace

ZRDocumentListActionTarget::ZRDocumentListActionTarget(
    ZRQuorvelLibrary* library, ZRDocumentListController* list, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_list(list)
    , m_actions(library, list)
{
    setObjectName(QStringLiteral("documentListActions"));
}

// Detaching also greys out the share button, which would otherwise stay enabled with no list
// behind it.
ZRDocumentListActionTarget::~ZRDocumentListActionTarget() { detachFromWindow(); }

void ZRDocumentListActionTarget::setPortalBus(const QDBusConnection& bus)
{
    // From now on the D-Bus calls made here use this connection; without it they go to the session
    // bus.
    m_portalBus = std::make_unique<QDBusConnection>(bus);
}

QWidget* ZRDocumentListActionTarget::window() const
{
    // The attached window wins. Otherwise the owning view controller's window is used, but just
    // when its view is already loaded. The result may be null, and callers pass it on as the
    // parent of dialogs.
    if (m_window)
        return m_window;
    auto* owner = qobject_cast<ZRViewController*>(parent());
    return owner && owner->isViewLoaded() ? owner->view()->window() : nullptr;
}

// These are the documents for share, print, export and report. The menu commands ask
// m_actions.actingDocuments() instead, which can follow the rows of the context menu.
QList<DocumentSchema*> ZRDocumentListActionTarget::currentDocuments() const
{
    if (!m_list)
        return {};
    // The newest rows first: the outputs read the records as they are now.
    m_list->arrayController()->rearrangeObjects();
    return m_list->arrayController()->currentDocuments();
}

void ZRDocumentListActionTarget::copy()
{
    const QList<DocumentSchema*> documents = m_actions.actingDocuments();
    if (documents.isEmpty())
        return;
    // release() gives up the unique pointer because the clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(
        PasteboardHelper::shared().mimeDataWithItems(documents, m_library).release());
}

// ---- validation and menus ---------------------------------------------------------------

bool ZRDocumentListActionTarget::validateItem(QAction* item, const QString& action)
{
    // No state means that the action is unknown to m_actions; the item is then left as it is and
    // reported as not enabled.
    const std::optional<ZRItemValidation> state = m_actions.validate(action);
    if (!state)
        return false;
    item->setEnabled(state->enabled);
    // Visibility is optional in the state: without a value the item keeps what it has.
    if (state->visible)
        item->setVisible(*state->visible);
    return state->enabled;
}

bool ZRDocumentListActionTarget::validateUserInterfaceItem(QAction* item)
{
    return item && validateItem(item, item->objectName());
}

void ZRDocumentListActionTarget::addItem(QMenu* menu, const QString& title, const QString& action)
{
    QAction* item = menu->addAction(title);
    item->setObjectName(action);
    const QByteArray name = action.toLatin1();
    // The method is looked up by name at run time, so it must be a slot or invokable without
    // arguments; a misspelled name compiles and then does nothing but log a Qt warning. The lambda
    // holds its own copy of the name, which keeps the character pointer valid.
    connect(item, &QAction::triggered, this, [this, name] { QMetaObject::invokeMethod(this, name.constData()); });
}

QMenu* ZRDocumentListActionTarget::contextMenu()
{
    // The menu is built once and kept, but its items are validated again on each call, since the
    // selection may have changed. The returned pointer stays owned by this object.
    if (!m_contextMenu) {
        m_contextMenu = std::make_unique<QMenu>();
        m_contextMenu->setObjectName(QStringLiteral("documentContextMenu"));
        for (const Item& i : documentItems) {
            if (!*i.action)
                m_contextMenu->addSeparator();
            else
                addItem(m_contextMenu.get(), text(i.title), QString::fromLatin1(i.action));
        }
    }
    for (QAction* item : m_contextMenu->actions())
        if (!item->isSeparator())
            validateItem(item, item->objectName());
    return m_contextMenu.get();
}

void ZRDocumentListActionTarget::attachToWindow(ZRLibraryWindow* window)
{
    // Attaching the same window again is a no-op, which keeps its signals from being connected
    // twice.
    if (window == m_window)
        return;
    detachFromWindow();
    m_window = window;
    if (!window)
        return;
    // The Document menu stays with the window; its items reach whichever list is shown.
    m_documentMenu = window->findChild<QMenu*>(QStringLiteral("documentMenu"));
    // The menu is found by its object name, so a further list attached to this window reuses it.
    // That is why its items go through the window's addTargetAction() and are not connected to
    // this target.
    if (!m_documentMenu) {
        m_documentMenu = new QMenu(text("&Document"), window);
        m_documentMenu->setObjectName(QStringLiteral("documentMenu"));
        window->addTargetAction(m_documentMenu, text("New Document"), QStringLiteral("doNewEntry"));
        m_documentMenu->addSeparator();
        for (const Item& i : documentItems) {
            if (!*i.action)
                m_documentMenu->addSeparator();
            else
                window->addTargetAction(m_documentMenu, text(i.title), QString::fromLatin1(i.action));
        }
        m_documentMenu->addSeparator();
        window->addTargetAction(m_documentMenu, text("Print..."), QStringLiteral("doPrint"));
        connect(m_documentMenu, &QMenu::aboutToShow, window, &ZRLibraryWindow::validateTargetActions);
        // The menu goes in front of the library menu. If there is none, `before` stays null and Qt
        // appends the menu at the end of the bar.
        QAction* before = nullptr;
        for (QAction* a : window->menuBar()->actions())
            if (a->menu() && a->menu()->objectName() == QLatin1String("libraryMenu"))
                before = a;
        window->menuBar()->insertMenu(before, m_documentMenu);
    }
    // The list's signals can still arrive after the window is gone, hence the weak pointer in the
    // lambda.
    QPointer<ZRLibraryWindow> weak(window);
    auto follow = [this, weak] {
        if (!weak)
            return;
        weak->validateTargetActions();
        if (QToolButton* share = weak->shareButton())
            share->setEnabled(m_list && m_list->arrayController()->hasCurrentDocuments());
    };
    // The connections are collected so that detachFromWindow() can cut them; otherwise a list that
    // is no longer shown would go on switching the window's share button.
    if (m_list) {
        m_connections.append(
            connect(m_list->arrayController()->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow));
        // The current documents can also change without a selection signal reaching this point, so
        // the pane's decision triggers the same update.
        m_connections.append(connect(m_list->arrayController(), &ZRDocumentListArrayController::paneDecided, this,
            [follow](ZRListPane, DocumentSchema*, int) { follow(); }));
    }
    if (QToolButton* share = window->shareButton())
        m_connections.append(connect(share, &QToolButton::clicked, this, [this, share] { doShare(share); }));
    // Sets the menu and the share button for the present selection, without waiting for the first
    // signal.
    follow();
}

void ZRDocumentListActionTarget::detachFromWindow()
{
    // Cutting the connections comes first, so that nothing enables the share button again after it
    // is greyed out. The Document menu stays in the window for the next list.
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (m_window && m_window->shareButton())
        m_window->shareButton()->setEnabled(false);
    m_window = nullptr;
}

// These connections are not among those that detachFromWindow() cuts; they last as long as the
// inspector and this target. Call it once per inspector, as each call connects again.
void ZRDocumentListActionTarget::followInspector(ZRInfoViewController* inspector)
{
    QPushButton* button = inspector ? inspector->confirmButton() : nullptr;
    if (!button)
        return;
    // `pressed` arrives before the click takes effect, so the position is noted while the document
    // still has its place in the list. After the confirmation the list may have dropped the row,
    // and the place to move on from could no longer be found.
    connect(button, &QPushButton::pressed, this, [this] { m_inspectorConfirm = m_actions.confirmPosition(); });
    connect(inspector, &ZRInfoViewController::didConfirm, this, [this] {
        if (m_inspectorConfirm)
            m_actions.moveOnAfterConfirm(*m_inspectorConfirm);
        // Cleared after use, so that a confirmation without a press of the button does not move on
        // from an old position.
        m_inspectorConfirm.reset();
    });
    // Rejecting the shown document moves it to the Trash, as the Document menu's item does.
    connect(inspector, &ZRInfoViewController::rejectRequested, this, &ZRDocumentListActionTarget::doTrash);
}

// ---- questions -------------------------------------------------------------------------

void ZRDocumentListActionTarget::doTrashDeletePermanently()
{
    // The documents acting now: the context rows are gone by the time the answer comes.
    QList<ObjectId> ids;
    // Object ids are kept instead of pointers, because records can disappear while the question is
    // open.
    for (DocumentSchema* d : m_actions.actingDocuments())
        if (d)
            ids.append(d->objectId());
    // Permanent deletion is offered just while the list shows the Trash.
    if (ids.isEmpty() || !m_actions.showsTrash())
        return;
    auto* box = new QMessageBox(
        QMessageBox::Warning, text("trash.alertTitle"), text("trash.alertTitle"), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("deletePermanentlyAlert"));
    box->setInformativeText(text("trash.alertMessage"));
    QAbstractButton* ok = box->addButton(text("OK"), QMessageBox::AcceptRole);
    box->addButton(text("Cancel"), QMessageBox::RejectRole);
    // With a window the question blocks that window alone; without one it has to block the
    // application.
    box->setWindowModality(window() ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ZRDocumentListActionTarget> self(this);
    // Runs when the box closes, by whichever way. Anything but the OK button, Escape included,
    // deletes nothing. The ids are looked up again here, and those that no longer lead to a
    // document are skipped.
    connect(box, &QMessageBox::finished, this, [self, box, ok, ids] {
        if (!self || box->clickedButton() != ok || !self->m_library || !self->m_library->moc())
            return;
        QList<DocumentSchema*> documents;
        for (const ObjectId& id : ids)
            if (auto* d = dynamic_cast<DocumentSchema*>(self->m_library->moc()->existingObject(id)))
                documents.append(d);
        self->m_actions.deletePermanently(documents);
    });
    // open() returns at once; the answer comes through the `finished` signal above.
    box->open();
}

void ZRDocumentListActionTarget::doTrash()
{
    // An edit still open in a field of the window is ended before the documents are moved.
    zrForceEndEditing(window());
    m_actions.doTrash();
}

void ZRDocumentListActionTarget::doConfirm()
{
    zrForceEndEditing(window());
    // Asks for the keys held at this moment, not those of the last event; Alt selects the other
    // variant of the command.
    m_actions.doConfirm(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
}

void ZRDocumentListActionTarget::doConfirmAndPaid()
{
    zrForceEndEditing(window());
    m_actions.confirmAndPaid(true);
}

void ZRDocumentListActionTarget::doNewEntry()
{
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    // Either key is enough: the combined mask turns into true when Alt, Shift or both are held.
    m_actions.doNewEntry(held & (Qt::AltModifier | Qt::ShiftModifier));
}

// ---- opening files ---------------------------------------------------------------------

void ZRDocumentListActionTarget::doMenuOpenFiles()
{
    for (DocumentSchema* d : m_actions.actingDocuments())
        if (d && assets(m_library)) {
            // A document without an asset is passed on as nullopt, not as an empty name, so the
            // store can tell the two apart.
            const QString asset = qvAsset(*d);
            assets(m_library)->qvAssetOpenInFinder(
                asset.isEmpty() ? std::nullopt : std::optional<QString>(asset), promisedFileNameTorso(*d));
        }
}

void ZRDocumentListActionTarget::doMenuOpenOriginalFiles()
{
    for (DocumentSchema* d : m_actions.actingDocuments())
        if (d && assets(m_library)) {
            // Same path as for the PDF, with the original's extension in addition, as that file
            // can be of another type.
            const QString asset = qvAssetOriginal(*d);
            assets(m_library)->qvAssetOriginalOpenInFinder(
                asset.isEmpty() ? std::nullopt : std::optional<QString>(asset), promisedFileNameTorso(*d),
                qvAssetOriginalPathExtension(*d).value_or(QString()));
        }
}

void ZRDocumentListActionTarget::openSourceFile(const QString& path) const
{
    // Source files come from mail, the web and watched folders: they are opened as documents or
    // shown in their folder, never run.
    if (zrIsFile(path))
        zrOpenAssetWithDesktop(path, assetOpenActionForFile(path));
}

void ZRDocumentListActionTarget::doMenuOpenOriginalSourceFiles()
{
    for (DocumentSchema* d : m_actions.actingDocuments())
        if (const std::optional<QUrl> url = d ? originalSourceFileURL(*d) : std::nullopt)
            openSourceFile(url->toLocalFile());
}

void ZRDocumentListActionTarget::doMenuShowOriginalSourceFiles()
{
    // The files are gathered first so that the file manager gets them in one call. Documents
    // without a source file, or whose file is gone, are left out.
    QStringList uris;
    for (DocumentSchema* d : m_actions.actingDocuments())
        if (const std::optional<QUrl> url = d ? originalSourceFileURL(*d) : std::nullopt)
            if (zrIsFile(url->toLocalFile()))
                uris.append(url->toString(QUrl::FullyEncoded));
    if (uris.isEmpty())
        return;
    // Uses the freedesktop interface for file managers, which shows the files selected in their
    // folder. The call is asynchronous and its reply is not awaited, so a desktop without such a
    // service does not block the window.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    (m_portalBus ? *m_portalBus : QDBusConnection::sessionBus()).asyncCall(call);
}

void ZRDocumentListActionTarget::doMenuOpenOriginalSourceURL()
{
    for (DocumentSchema* d : m_actions.actingDocuments()) {
        if (!d || d->urlString().isEmpty())
            continue;
        // The address ends in one of three ways: no target is logged and skipped, a web target
        // goes to the browser, and a file takes the same route as other source files. The loop
        // continues after a refusal, and the log names the document's uid rather than the address.
        const std::optional<ZRSourceTarget> target = zrSourceTargetForUrlString(d->urlString());
        if (!target)
            log().warn(QStringLiteral("#list a source URL of %1 was not opened: not a web or file URL").arg(d->uid()));
        else if (target->kind == ZRSourceTarget::Kind::web)
            QDesktopServices::openUrl(QUrl(target->target));
        else
            openSourceFile(target->target);
    }
}

// ---- share menu ------------------------------------------------------------------------

bool ZRDocumentListActionTarget::canPrint(const QList<DocumentSchema*>& documents, bool formatted) const
{
    if (documents.isEmpty())
        return false;
    // A single unformatted document prints from its own PDF and needs no exporter. Several
    // documents, or formatted output, need a PDF made by the exporter, so they depend on its being
    // able to export.
    if (documents.size() == 1 && !formatted)
        return true;
    ZRExport* exporter = m_library ? m_library->exporter() : nullptr;
    return exporter && exporter->canExportPDF();
}

QMenu* ZRDocumentListActionTarget::shareMenu()
{
    const QList<DocumentSchema*> documents = currentDocuments();
    if (documents.isEmpty())
        return nullptr;
    // The menu is built anew each time because its entries depend on the current documents.
    // Assigning it deletes the previous one, so a pointer from an earlier call must not be kept.
    m_shareMenu = std::make_unique<QMenu>();
    m_shareMenu->setObjectName(QStringLiteral("shareMenu"));
    QMenu* menu = m_shareMenu.get();
    // Export and report come with their modules.
    if (m_library && m_library->canExport())
        addItem(menu, text("Export..."), QStringLiteral("doExport"));
    if (m_library && m_library->canReport())
        addItem(menu, text("Report..."), QStringLiteral("doReport"));
    menu->addSeparator();
    if (canPrint(documents, false))
        addItem(menu, text("Print Documents..."), QStringLiteral("doPrintDocuments"));
    if (canPrint(documents, true))
        addItem(menu, text("Print Documents Formatted..."), QStringLiteral("doPrintFormatted"));
    menu->addSeparator();
    // One existing PDF is enough to offer both entries; sharedPdfCopies() later passes over
    // documents without an asset.
    const bool somePdf = std::any_of(documents.begin(), documents.end(), [](DocumentSchema* d) {
        const std::optional<QString> file = d ? qvAssetFileUrl(*d) : std::nullopt;
        return file && zrIsFile(*file);
    });
    if (somePdf) {
        addItem(menu, text("Email..."), QStringLiteral("doShareByEmail"));
        addItem(menu, text("Open With..."), QStringLiteral("doShareOpenWith"));
    }
    return menu;
}

void ZRDocumentListActionTarget::doShare(QWidget* sender)
{
    QMenu* menu = shareMenu();
    if (!menu || !sender)
        return;
    // popup() does not wait for a choice; the menu stays alive in m_shareMenu after this method
    // returns. It opens 6 pixels below the button.
    menu->popup(sender->mapToGlobal(QPoint(0, sender->height() + 6)));
}

QStringList ZRDocumentListActionTarget::sharedPdfCopies() const
{
    QStringList copies;
    if (!m_library)
        return copies;
    // Other programs are handed copies under a readable name, not the library's own files. A
    // document whose copy fails is left out, so the list can be shorter than the selection or
    // empty.
    for (DocumentSchema* d : currentDocuments()) {
        const QString asset = d ? qvAsset(*d) : QString();
        if (asset.isEmpty())
            continue;
        if (const std::optional<QString> copy
            = m_library->assetStore().copyAssetToTmpFolder(asset, promisedFileNameTorso(*d)))
            copies.append(*copy);
    }
    return copies;
}

void ZRDocumentListActionTarget::doShareByEmail()
{
    const QStringList files = sharedPdfCopies();
    if (files.isEmpty())
        return;
    const ZimDesktopPortal portal(m_portalBus ? *m_portalBus : QDBusConnection::sessionBus());
    // If the portal does not accept the mail, xdg-email is tried with the same files. The lambda
    // holds its own copy of the list, so it does not depend on this method still running when the
    // answer comes.
    portal.composeEmail(files, [files](bool accepted) {
        if (!accepted)
            zimComposeEmailWithXdgEmail(files);
    });
}

void ZRDocumentListActionTarget::doShareOpenWith()
{
    const ZimDesktopPortal portal(m_portalBus ? *m_portalBus : QDBusConnection::sessionBus());
    // Each file gets its own request, so three documents lead to three questions.
    for (const QString& file : sharedPdfCopies())
        portal.openFileAsking(file);
}

// ---- outputs ---------------------------------------------------------------------------

void ZRDocumentListActionTarget::printFormatted(bool formatted, bool duplex)
{
    const QList<DocumentSchema*> documents = currentDocuments();
    // The check is repeated here because the selection may have changed since the menu was built.
    // It also guarantees an exporter for the second branch below and at least one document for
    // first().
    if (!m_library || !canPrint(documents, formatted))
        return;
    QString path;
    QString title;
    bool temporary = false;
    if (documents.size() == 1 && !formatted) {
        path = qvAssetFileUrl(*documents.first()).value_or(QString());
        title = promisedFileNameTorso(*documents.first());
    } else {
        // This PDF is made just for printing, so it is marked temporary and the job is told so.
        // The document's own PDF in the other branch must keep `temporary` false, because a
        // temporary file may be removed.
        path = m_library->exporter()->exportPDFForPositions(documents, QString(), formatted, duplex);
        title = QStringLiteral("Quorvel");
        temporary = true;
    }
    if (path.isEmpty() || !zrIsFile(path)) {
        log().warn(QStringLiteral("#print no PDF to print for %1 documents").arg(documents.size()));
        // No job takes over the file in this case, so a temporary one is removed here.
        if (temporary && !path.isEmpty())
            zrRemoveFile(path);
        return;
    }
    // Duplex pads the joined PDF; a document's own PDF prints as it is.
    auto* job = new ZRDocumentPrintJob(path, title, temporary, formatted, temporary && duplex);
    // As a child of this target the job outlives this method and is deleted with the target at the
    // latest.
    job->setParent(this);
    job->start(window());
}

void ZRDocumentListActionTarget::doExport()
{
    const QList<DocumentSchema*> documents = currentDocuments();
    if (!m_library)
        return;
    // With no documents the command applies to the library as a whole; otherwise the exporter gets
    // exactly the current ones. Without an exporter that second case does nothing.
    if (documents.isEmpty())
        m_library->doExport(window());
    else if (ZRExport* exporter = m_library->exporter())
        exporter->exportForPositions(documents, window());
}

void ZRDocumentListActionTarget::doReport()
{
    const QList<DocumentSchema*> documents = currentDocuments();
    if (!m_library)
        return;
    // Same choice as in doExport(): no documents means a report on the library, otherwise one on
    // the current documents, provided a report object exists.
    if (documents.isEmpty())
        m_library->doReport(window());
    else if (ZRReport* report = m_library->report())
        report->reportForPositions(documents, window());
}
