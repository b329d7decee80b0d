/*
 * Receives what reaches the running application from outside, such as links, files, the arguments
 * of a second start and clicks on notices, and leads it into an open library. Most routes first
 * open the default library with its window and act in the callback, often one event later, on
 * whichever library is current then. A list pairs each library with its window controller through
 * guarded pointers, because either may go first. The derived delegate adds the update check and
 * the making of new libraries, which ends in the same opening route as a file.
 */
#include "app/app_delegate.h"

#include "app/app_command_line.h"
#include "app/app_menus.h"
#include "app/app_opened_items.h"
#include "app/app_test_commands.h"
#include "app/filing_reminders.h"
#include "app/library_composition.h"
#include "app/new_library_files.h"
#include "app/old_library_prompt.h"
#include "app/user_defaults_setup.h"
#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "import/demo_data_script.h"
#include "import/import_package.h"
#include "import/import_session.h"
#include "import/pasteboard_helper.h"
#include "library/library_creation.h"
#include "library/library_package.h"
#include "library/sync_info_file.h"
#include "sync/demo_library_generation.h"
#include "ui/scanner/scanner_window_controller.h"
#include "ui/support/updater.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_chooser.h"
#include "ui/window/library_create_view.h"
#include "ui/window/library_window.h"
#include "zimkit/defaults.h"
#include "zimkit/file.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

namespace {

// Looked up with the scheme in lower case. File URLs are deliberately not in this list, as
// `applicationOpenURLs` gathers them separately.
const QStringList& applicationSchemes()
{
    static const QStringList schemes = { QStringLiteral("quorvel"), QStringLiteral("quorvel-space"),
        QStringLiteral("quorvel2"), QStringLiteral("quorvel-sync") };
    return schemes;
}

// For the log only: entries read "key = rate" inside braces, in the map's order, and an empty map
// gives "{}".
QString describeTaxRates(const TaxRateMap& rates)
{
    QStringList parts;
    for (auto it = rates.begin(); it != rates.end(); ++it)
        parts.append(it.key() + QStringLiteral(" = ") + QString::number(it.value().rate));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// ZimAppDelegate

ZimAppDelegate::ZimAppDelegate(QObject* parent)
    : QObject(parent)
{
    ZimManager::sharedManager().start();
    // "Send with Comment" of the crash reporter's question opens the support form.
    QPointer<ZimAppDelegate> self(this);
    // The manager is shared by the whole process and may call this after the delegate is gone,
    // hence the guarded pointer.
    ZimManager::sharedManager().setSupportFormAction([self] {
        if (self)
            self->doShowSupportFormAfterCrash();
    });
}

// CocoaAppDelegate

QVariantMap CocoaAppDelegate::registeredDefaults()
{
    return {
        { QStringLiteral("ZRPDFAutoScales"), true },
        { QStringLiteral("ZRPDFDisplayMode"), 1 },
        { QStringLiteral("ReminderActive"), true },
        { QStringLiteral("ReminderEndOf"), 0 },
        { QStringLiteral("ReminderPeriod"), 0 },
        { QStringLiteral("ShowUnconfirmed"), false },
        { QStringLiteral("recoCurrency"), true },
        { QStringLiteral("recoPages"), 3 },
        { QStringLiteral("recoPlainNumbers"), false },
        { QStringLiteral("showWindowTitle"), true },
    };
}

// Only the first call in a process has an effect; a later one returns at once, even with another
// version text.
void CocoaAppDelegate::initialize(const QString& version)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    zrRegisterDefaults(registeredDefaults());
    // Any lower-case "b" in the version text counts as a beta mark, wherever it stands.
    if (version.contains(QLatin1Char('b')))
        zrRegisterDefaults({ { QStringLiteral("Beta"), true } });
    // Before any other read: fallbacks, the layout upgrade and the stored compression modes.
    setupDefaults();
}

// The reminders borrow the notification centre that this object owns, so it must be constructed
// before them and outlive them.
CocoaAppDelegate::CocoaAppDelegate(
    LibraryServices services, std::unique_ptr<ZimDBusNotificationCenter> notifications, QObject* parent)
    : ZimAppDelegate(parent)
    , m_notificationCenter(std::move(notifications))
    , m_libraryController(std::make_unique<ZRLibraryController>(std::move(services), this))
    , m_reminders(std::make_unique<ZRFilingReminders>(m_notificationCenter.get()))
{
}

CocoaAppDelegate::~CocoaAppDelegate()
{
    // Cut first, so that neither connection can call into the delegate while its libraries are
    // being closed.
    QObject::disconnect(m_focusConnection);
    QObject::disconnect(m_stateConnection);
    if (m_libraryController) {
        // The loop runs over its own list, because each close changes the controller's set of open
        // documents.
        const QList<ZRQuorvelLibrary*> open = m_libraryController->documents();
        for (ZRQuorvelLibrary* library : open)
            m_libraryController->closeDocument(library);
    }
    // The pointer is guarded, so this is a harmless delete of null when the window is already gone
    // or was never made.
    delete m_fleWindow.data();
}

// Takes the library's entry out of the list together with its window. A library without an entry
// is left alone.
void CocoaAppDelegate::detachWindowContent(ZRQuorvelLibrary& library)
{
    for (qsizetype i = 0; i < m_windowControllers.size(); ++i) {
        if (m_windowControllers[i].first != &library)
            continue;
        if (ZRQuorvelWindowController* controller = m_windowControllers[i].second) {
            controller->detachAndClose();
            // Deleted from the event loop rather than here, since the call may come from code of
            // the controller that is still running.
            controller->deleteLater();
        }
        m_windowControllers.removeAt(i);
        // The removal has shifted the later entries and each library has one entry, so the search
        // ends here.
        break;
    }
}

bool CocoaAppDelegate::presentError(const LibraryError& error)
{
    // A hidden window is no use as parent, so the box then stands alone.
    QWidget* parent = m_fleWindow && m_fleWindow->isVisible() ? m_fleWindow.data() : nullptr;
    QMessageBox::warning(parent, localizedText(QStringLiteral("Quorvel Space")), error.message);
    return false;
}

// Only a library's own window changes `m_lastActiveDocument`. When another window, such as the
// settings, becomes active, the library used before stays remembered.
void CocoaAppDelegate::handleWindowDidBecomeKey(QWidget* window)
{
    for (const auto& [library, controller] : m_windowControllers) {
        if (controller && controller->isWindowLoaded() && controller->window() == window && library)
            m_lastActiveDocument = library.data();
    }
    // Every library hears of every window activation; its sync trigger counts them.
    QVNotificationCenter::defaultCenter().post(qvWindowDidBecomeKeyNotification(), QVariant());
}

// Made on the first request and kept for the next. Should the window be deleted meanwhile, the
// guarded pointer is null and a new one is built.
ZRFirstLaunchWindow* CocoaAppDelegate::fleWindow()
{
    if (!m_fleWindow) {
        auto* window = new ZRFirstLaunchWindow;
        connect(window, &ZRFirstLaunchWindow::doOpenDocument, this, &CocoaAppDelegate::doOpenDocument);
        connect(window, &ZRFirstLaunchWindow::doOpenDefaultDocument, this, &CocoaAppDelegate::doOpenDefaultDocument);
        connect(window, &ZRFirstLaunchWindow::openRecentDocument, this, &CocoaAppDelegate::openRecentDocument);
        // Asked once, when the window is made: where new libraries are not possible, its two
        // creation signals lead nowhere.
        if (canCreateNewDocument()) {
            connect(window, &ZRFirstLaunchWindow::doCreateNewDocument, this, &CocoaAppDelegate::doCreateNewDocument);
            connect(window, &ZRFirstLaunchWindow::doGenerateFakeData, this, &CocoaAppDelegate::doGenerateFakeData);
        }
        // Needed for `eventFilter`, which watches for this window's close.
        window->installEventFilter(this);
        m_fleWindow = window;
    }
    return m_fleWindow;
}

bool CocoaAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Without a dock to come back from, closing the first-launch window while no library is open
    // (and no panel of it is up) ends the application.
    if (watched == m_fleWindow && event->type() == QEvent::Close && !m_terminating) {
        // Decided on the next turn of the event loop, so that a library or panel brought up by the
        // same action that closed the window already counts. The event itself is passed on as
        // usual.
        QTimer::singleShot(0, this, [this] {
            const bool panelUp = (m_chooser && m_chooser->isVisible()) || isCreationPanelVisible();
            if (documentController()->documents().isEmpty() && !documentController()->isCurrentlyOpening() && !panelUp)
                QApplication::quit();
        });
    }
    return CocoaAppDelegate::ZimAppDelegate::eventFilter(watched, event);
}

// A link with one of the application's schemes takes precedence over files: the first one found is
// handled and ends the call, even when its host has no handler. Only a list without such links
// goes on to the local files; other URLs are passed over.
void CocoaAppDelegate::applicationOpenURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!applicationSchemes().contains(url.scheme().toLower()))
            continue;
        const QString host = url.host().toLower();
        if (host == QLatin1String("import"))
            importURLContent(url);
        else if (host == QLatin1String("support"))
            handleSupportURL(url);
        else
            log().info(QStringLiteral("#app URL host without a handler in this build: ") + host);
        return;
    }
    QStringList files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    if (!files.isEmpty())
        applicationOpenFiles(files);
}

void CocoaAppDelegate::applicationOpenFiles(const QStringList& files)
{
    log().debug(QStringLiteral("FILENAMES ") + files.join(QStringLiteral(", ")));
    // The plan holds either a library to open or files to import. A library wins, and then nothing
    // is imported in this call.
    const ZROpenedPlan plan = zrOpenedPlan(files);
    if (!plan.library.isEmpty()) {
        closeChooseLibraryWindow();
        openLibrary(QUrl::fromLocalFile(plan.library), true);
        return;
    }
    if (plan.files.isEmpty())
        return;
    QPointer<CocoaAppDelegate> self(this);
    // Copied for the callbacks, which run after this function has returned.
    const QStringList others = plan.files;
    // Always with its window: without a dock a hidden library could not be reached, and its import
    // queue starts only once the window's sidebar shows.
    openDefaultDocumentAndDisplay(true, [self, others] {
        // After the current event, in the library that is open then.
        QTimer::singleShot(0, self, [self, others] {
            if (self)
                self->importFiles(others);
        });
    });
}

void CocoaAppDelegate::openService()
{
    QPointer<CocoaAppDelegate> self(this);
    openDefaultDocumentAndDisplay(true, [self] {
        // After the current event, in the library that is open then.
        QTimer::singleShot(0, self, [] {
            // Looked up only now, because before the default library was opened there may have
            // been none.
            ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (!library || !data) {
                log().info(QStringLiteral("#app Clipboard import without a library or clipboard"));
                return;
            }
            PasteboardHelper::shared().read(data, library, std::nullopt, ZRPasteboardOrigin::desktopAction);
        });
    });
}

// Imports into the current library and does nothing without one. The loop sorts the files by kind
// and gathers what is to be filed into `items`, which go to the import in a single call at the
// end.
void CocoaAppDelegate::importFiles(const QStringList& files)
{
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    ZRImport* import = library ? library->importModule() : nullptr;
    if (!import)
        return;
    // One session serves the whole batch, so what a single file sets on it, such as a note, holds
    // for all the items.
    auto session = std::make_shared<ZRImportSession>();
    session->isManualMode = true;
    QVariantList items;
    for (const QString& file : files) {
        switch (zrOpenedKind(file)) {
        // The records are handed over at once and add nothing to `items`. An unreadable file is
        // logged and skipped, and the loop goes on with the next.
        case ZROpenedKind::importFile:
            // Invoice records: imported as records, the file itself is not.
            if (const std::optional<QVariantList> records = zrReadImportFile(file)) {
                log().debug(QStringLiteral("#import Import file with %1 record(s)").arg(records->size()));
                import->importFromGrandTotal(*records);
            } else {
                log().warn(QStringLiteral("#import Import file is not a property-list array; skipped"));
            }
            break;
        case ZROpenedKind::importPackage: {
            const ZRImportPackage package = zrReadImportPackage(file);
            log().debug(QStringLiteral("#import Import package: note %1, %2 link(s), %3 file(s)")
                            .arg(package.note ? QStringLiteral("set") : QStringLiteral("none"))
                            .arg(package.urls.size())
                            .arg(package.files.size()));
            // With several packages in a batch, the last one that has a note sets it for all.
            if (package.note)
                session->notes = *package.note;
            for (const QUrl& url : package.urls)
                items.append(url);
            for (const QString& path : package.files)
                items.append(QUrl::fromLocalFile(path));
            break;
        }
        case ZROpenedKind::moveMarker:
            // A file handed over to be moved into the library: the batch's originals leave their place.
            session->deleteAfterImport = true;
            items.append(QUrl::fromLocalFile(file));
            break;
        case ZROpenedKind::library:
        case ZROpenedKind::other:
            items.append(QUrl::fromLocalFile(file));
            break;
        }
    }
    // Reached with nothing left when the batch held only record files or empty packages.
    if (items.isEmpty())
        return;
    log().info(QStringLiteral("#import %1 file(s) for %2").arg(items.size()).arg(library->logPrefix()));
    import->importFiles(items, session, {});
}

// Works in two stages: the status of the content decides here between silence, a refusal and going
// on, and a PDF then waits for an open library before `confirmURLImport` asks.
void CocoaAppDelegate::importURLContent(const QUrl& url)
{
    // Any program can send such a link: its PDF is checked here and the user is asked before it is
    // added.
    const ZRURLImportContent content = zrURLImportContent(url);
    QString refusal;
    switch (content.status) {
    // A link without content ends without a message.
    case ZRURLImportContent::Status::none:
        return;
    case ZRURLImportContent::Status::notBase64:
    case ZRURLImportContent::Status::notPDF:
        log().warn(QStringLiteral("#import URL import refused: the content is not a PDF"));
        refusal = localizedText(QStringLiteral("The link does not carry a PDF, so nothing was imported."));
        break;
    case ZRURLImportContent::Status::tooLarge:
        log().warn(QStringLiteral("#import URL import refused: the content is too large"));
        refusal = localizedText(QStringLiteral("The PDF of the link is larger than 50 MB, so nothing was imported."));
        break;
    case ZRURLImportContent::Status::pdf:
        break;
    }
    if (!refusal.isEmpty()) {
        // After the current event: the entry may be answering another start.
        QTimer::singleShot(0, this,
            [refusal] { QMessageBox::warning(nullptr, localizedText(QStringLiteral("Quorvel Space")), refusal); });
        return;
    }
    QPointer<CocoaAppDelegate> self(this);
    // Held by value through both callbacks; copying a QByteArray shares its data, so even a large
    // PDF is not duplicated.
    const QByteArray pdf = content.pdf;
    openDefaultDocumentAndDisplay(true, [self, pdf] {
        // After the current event, in the library that is open then.
        QTimer::singleShot(0, self, [self, pdf] {
            if (self)
                self->confirmURLImport(pdf);
        });
    });
}

// Blocks on the question, so it is called from a fresh event. Without a library or its import
// module there is nothing to ask, and the PDF is dropped.
void CocoaAppDelegate::confirmURLImport(const QByteArray& pdf)
{
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    if (!library || !library->importModule())
        return;
    // The size is rounded up to whole KB: 2049 bytes give (2049 + 1023) / 1024 = 3, and even one
    // byte shows as 1.
    QMessageBox box(QMessageBox::Question, localizedText(QStringLiteral("Quorvel Space")),
        localizedFormat(QStringLiteral("A program wants to add a PDF of %@ KB to %@."),
            { QString::number((pdf.size() + 1023) / 1024), library->displayName() }));
    QPushButton* add = box.addButton(localizedText(QStringLiteral("Import")), QMessageBox::AcceptRole);
    box.addButton(localizedText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    box.setDefaultButton(add);
    // Runs an event loop of its own, during which libraries can open and close, so nothing looked
    // up before it may be used unchecked afterwards.
    box.exec();
    // The library may have closed while the question was up.
    ZRImport* import = library == ZRQuorvelLibrary::currentLibrary() ? library->importModule() : nullptr;
    // Anything but the Import button counts as no, including closing the box.
    if (box.clickedButton() != add || !import) {
        log().info(QStringLiteral("#import URL import of %1 bytes not confirmed").arg(pdf.size()));
        return;
    }
    auto session = std::make_shared<ZRImportSession>();
    session->isManualMode = true;
    session->selectAfterImport = true;
    log().info(QStringLiteral("#import URL import of %1 bytes").arg(pdf.size()));
    import->addImportWithData(pdf, QStringLiteral("com.adobe.pdf"), session);
}

// Does one thing per line, in a fixed order: test commands, the chooser, the clipboard, then the
// items. With "--choose-library a.pdf" the chooser appears and the file is not opened.
void CocoaAppDelegate::handleForwardedArguments(const QStringList& arguments, const QString& workingDirectory)
{
    const ZRCommandLine line = parseCommandLine(arguments, workingDirectory);
    // Lines with test commands are kept out of the record of received arguments; a line that fails
    // to parse is recorded.
    if (line.testCommands.isEmpty())
        m_receivedArguments.append(arguments);
    if (!line.error.isEmpty()) {
        log().warn(QStringLiteral("#app Forwarded command line not understood: ") + line.error);
        return;
    }
    log().info(QStringLiteral("#app Arguments of another start: %1 item(s)").arg(line.urls.size()));
    if (!line.testCommands.isEmpty()) {
        runTestCommands(*this, line.testCommands);
        return;
    }
    if (line.chooseLibrary) {
        doOpenDocument();
        return;
    }
    if (line.importClipboard) {
        openService();
        return;
    }
    if (!line.urls.isEmpty()) {
        applicationOpenURLs(line.urls);
        return;
    }
    // A plain second start brings the application forward.
    const QList<ZRQuorvelLibrary*> open = documentController()->documents();
    if (!open.isEmpty()) {
        if (ZRQuorvelWindowController* controller = windowControllerFor(open.first()))
            controller->showWindow();
        return;
    }
    // With no library open there is no window to bring forward, so the default one is opened.
    openDefaultDocument();
}

// A notice that carries a "uid" leads to that document, one without it to the recent documents.
void CocoaAppDelegate::userNotificationCenterDidActivateNotification(const QVariantMap& userInfo)
{
    const QString uid = userInfo.value(QStringLiteral("uid")).toString();
    log().info(QStringLiteral("#app Notice clicked (%1)").arg(uid.isEmpty() ? QStringLiteral("no document") : uid));
    QPointer<CocoaAppDelegate> self(this);
    openDefaultDocumentAndDisplay(true, [self, uid] {
        // The notice server does not raise the application the way a click on a notice should.
        if (self) {
            const QList<ZRQuorvelLibrary*> open = self->documentController()->documents();
            if (ZRQuorvelWindowController* controller
                = open.isEmpty() ? nullptr : self->windowControllerFor(open.first()))
                controller->showWindow();
        }
        // Posted in the callback, once the default library has been asked to open, so that a
        // library can be there to act on the selection.
        if (uid.isEmpty())
            QVNotificationCenter::defaultCenter().post(
                NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/recent"));
        else
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), uid);
    });
}

// Null when the library has no entry, and also when its controller has been deleted while the
// entry remains, so callers must test the result.
ZRQuorvelWindowController* CocoaAppDelegate::windowControllerFor(ZRQuorvelLibrary* library) const
{
    for (const auto& [own, controller] : m_windowControllers) {
        if (own == library)
            return controller;
    }
    return nullptr;
}

// The order matters: the controller is listed first, the menus and close hooks are put in place
// next, and the window is shown only then, so it cannot be closed before its hooks exist.
void CocoaAppDelegate::makeWindowControllers(ZRQuorvelLibrary& library)
{
    auto* controller = new ZRQuorvelWindowController(&library, this);
    // Listed before the window shows, since `handleWindowDidBecomeKey` finds the library of an
    // activated window through this list.
    m_windowControllers.append(
        { QPointer<ZRQuorvelLibrary>(&library), QPointer<ZRQuorvelWindowController>(controller) });
    ZRLibraryWindow* window = controller->libraryWindow();

    insertApplicationMenu(*window, *this);
    insertSupportMenuItem(*window, *this);

    // The hooks below live in the window, which may outlast both the library and the delegate, so
    // they hold guarded pointers.
    QPointer<ZRQuorvelLibrary> weak(&library);
    QPointer<CocoaAppDelegate> asking(this);
    window->shouldClose = [weak, asking] {
        ZRImport* import = weak ? weak->importModule() : nullptr;
        // With no import running, closing depends on the changes being saved or given up. No
        // question is asked when the library or the delegate is gone or the application is already
        // ending. A running import refuses the close.
        if (!import || import->importOperationCount() == 0)
            return !weak || !asking || asking->m_terminating || asking->mayLeaveUnsavedChanges({ weak.data() });
        // The message waits for the next event, so the close request is answered before a modal
        // box starts its own event loop.
        QTimer::singleShot(0, qApp, [] {
            QMessageBox::information(nullptr, localizedText(QStringLiteral("Quorvel Space")),
                localizedText(QStringLiteral("l.closeButImport")));
        });
        return false;
    };
    QPointer<CocoaAppDelegate> self(this);
    window->didClose = [self, weak] {
        // Put off until the window has finished closing, because closing the document can take
        // down the window whose hook is running. Everything is tested again then, as it may have
        // changed meanwhile.
        QTimer::singleShot(0, self, [self, weak] {
            if (!self || !weak || self->m_terminating)
                return;
            self->documentController()->closeDocument(weak.data());
            // Without a dock the first-launch window is how the user goes on (or quits).
            if (self->documentController()->documents().isEmpty())
                self->openFLEWindow();
        });
    };
    connectFinishLoading(library, controller);
    if (ZRImport* import = library.importModule())
        import->configure();
    // Imports start once the window's sidebar appears.
    controller->showWindow();
    // Sent last, so that receivers find the window shown and the import configured.
    Q_EMIT libraryOpened(&library);
}

// ZRAppDelegate

namespace {

/// The steps of the delegate's own initialisation that precede its bases'.
QObject* prepareProcess(QObject* parent)
{
    // Runs while the arguments for the base constructor are evaluated, so the id is stored before
    // the base classes start. An existing id is kept; a new one is written out at once.
    if (QSettings().value(QStringLiteral("cid")).toString().isEmpty()) {
        zrSetDefault(QStringLiteral("cid"), qvUUID());
        ZimDefaults::standard().synchronize();
    }
    return parent;
}

// The libraries' questions that need the application: the offer to convert an old library.
LibraryServices withAppPrompts(LibraryServices services, ZRAppDelegate* delegate)
{
    // A prompt that the caller has already supplied stays. The delegate is not constructed yet at
    // this point, so its pointer may be stored for later but not used.
    if (!services.oldLibraryMigrationPrompt)
        installOldLibraryPrompt(services, delegate);
    return services;
}

} // namespace

ZRAppDelegate::ZRAppDelegate(
    LibraryServices services, std::unique_ptr<ZimDBusNotificationCenter> notifications, QObject* parent)
    : CocoaAppDelegate(withAppPrompts(std::move(services), this), std::move(notifications), prepareProcess(parent))
{
}

void ZRAppDelegate::applicationDidFinishLaunching()
{
    log().info(QStringLiteral("#app Quorvel Space %1 starts (%2 build)")
                   .arg(QCoreApplication::applicationVersion(),
                       debugEnabled() ? QStringLiteral("debug") : QStringLiteral("release")));
    // The update checker is a client of the setting "UpdateFeedURL"; empty means off.
    Updater& updater = Updater::shared();
    // The menus' update checks and the settings window's "Check now" ask it.
    setUpdateCheck([&updater](bool beta) { beta ? updater.qvCheckForBetaUpdates() : updater.qvCheckForUpdates(); });
    // Called after the update check is set, so that whatever the base opens during launch can
    // already use it.
    CocoaAppDelegate::applicationDidFinishLaunching();
}

// The leading colons pick the free function; without them the method would call itself without
// end.
QString ZRAppDelegate::deviceId() { return ::deviceId(); }

// Returns as soon as the panel is up. The library is made later, in the completion, and not at all
// if the user cancels.
void ZRAppDelegate::doCreateNewDocument()
{
    QPointer<ZRAppDelegate> self(this);
    savePanelAndDefaults([self](const QString& packagePath, const StateCreate& state) {
        if (self)
            self->createLibrary(packagePath, state);
    });
}

// Like `doCreateNewDocument`, but the package is filled with generated data on a pool thread, so
// the windows stay usable meanwhile.
void ZRAppDelegate::doGenerateFakeData()
{
    QPointer<ZRAppDelegate> self(this);
    savePanelAndDefaults([self](const QString& packagePath, const StateCreate& state) {
        // All values are copied out of `state` here, on the main thread: it belongs to the panel,
        // which is deleted after closing while the worker may still be running.
        const std::vector<JsonValue> changes = initialChanges(state);
        const QString currency = state.currency();
        const TaxRateMap rates = state.taxRates();
        const QString language = JavascriptFakeAPI::languageCode();
        QThreadPool::globalInstance()->start([self, packagePath, changes, currency, rates, language] {
            const bool made
                = generateFakeData(packagePath, currency, rates, changes, language, [](const QVariantList& arguments) {
                      // Made inside the callback, so the script object lives and dies within the
                      // one call that uses it.
                      JavascriptFakeAPI script;
                      return script.call(script.methodName, arguments);
                  });
            // Goes back to the main thread, where windows may be touched. The receiver is the
            // application because the delegate may be gone by now; `self` is tested only there.
            QMetaObject::invokeMethod(
                qApp,
                [self, packagePath, made] {
                    if (!self)
                        return;
                    if (made) {
                        self->applicationOpenURLs({ QUrl::fromLocalFile(packagePath) });
                        return;
                    }
                    QMessageBox box;
                    box.setIcon(QMessageBox::Warning);
                    box.setText(localize(QStringLiteral("The demo library could not be made.")));
                    box.exec();
                    // After a failure with no library open, the first-launch window gives the user
                    // a way to go on.
                    if (self->documentController()->documents().isEmpty())
                        self->openFLEWindow();
                },
                Qt::QueuedConnection);
        });
    });
}

// Shows the panel without blocking and calls `completion` only when a path was accepted and the
// package could be prepared. Every other end brings back the first-launch window if no library is
// open.
void ZRAppDelegate::savePanelAndDefaults(std::function<void(const QString&, const StateCreate&)> completion)
{
    // A second request only raises the open panel, and its completion is dropped: the panel still
    // serves the first request.
    if (m_savePanel) {
        m_savePanel->raise();
        m_savePanel->activateWindow();
        return;
    }
    auto* state = new StateCreate;
    QFileDialog* panel = zrMakeCreateLibraryPanel(state, nullptr);
    // The panel now owns the state and deletes itself on closing, so both go together and neither
    // needs a delete here.
    state->setParent(panel);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_savePanel = panel;
    QPointer<ZRAppDelegate> self(this);
    connect(panel, &QDialog::finished, this, [self, panel, state, completion = std::move(completion)](int result) {
        log().info(QStringLiteral("#create Currency ") + state->currency());
        log().info(QStringLiteral("#create Tax rates ") + describeTaxRates(state->taxRates()));
        const QString path = result == QDialog::Accepted ? zrCreateLibraryPanelPath(panel) : QString();
        // Cancelling and an accepted panel without a path are treated alike.
        if (path.isEmpty()) {
            if (self && self->documentController()->documents().isEmpty())
                self->openFLEWindow();
            return;
        }
        if (!prepareLibraryPackage(path)) {
            if (self && self->documentController()->documents().isEmpty())
                self->openFLEWindow();
            return;
        }
        // The state is lent for the duration of this call; a completion that works on later must
        // copy what it needs.
        completion(path, *state);
    });
    panel->show();
    panel->raise();
    panel->activateWindow();
}

// The files must be in the package before it is opened, because the opening route takes it as an
// existing library.
void ZRAppDelegate::createLibrary(const QString& packagePath, const StateCreate& state)
{
    writeNewLibraryFiles(packagePath, state);
    applicationOpenURLs({ QUrl::fromLocalFile(packagePath) });
}
