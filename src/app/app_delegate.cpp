#include "app/app_delegate.h"

#include "app/app_command_line.h"
#include "app/app_menus.h"
#include "app/app_test_commands.h"
#include "app/library_composition.h"
#include "app/new_library_files.h"
#include "app/old_library_prompt.h"
#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/notification_center.h"
#include "foundation/zim_log.h"
#include "import/demo_data_script.h"
#include "import/import_session.h"
#include "import/pasteboard_helper.h"
#include "library/library_creation.h"
#include "library/library_package.h"
#include "library/sync_info_file.h"
#include "pdf/squeeze_mode.h"
#include "sync/demo_library_generation.h"
#include "ui/zr_library_chooser.h"
#include "ui/zr_library_create_view.h"
#include "ui/zr_library_window.h"
#include "ui/zr_localize.h"
#include "zimkit/zim_defaults.h"
#include "zimkit/zim_file.h"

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

const QStringList& applicationSchemes()
{
    static const QStringList schemes = { QStringLiteral("quorvel"), QStringLiteral("quorvel-space"),
        QStringLiteral("quorvel2"), QStringLiteral("quorvel-sync") };
    return schemes;
}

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

void CocoaAppDelegate::initialize(const QString& version)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    zrRegisterDefaults(registeredDefaults());
    if (version.contains(QLatin1Char('b')))
        zrRegisterDefaults({ { QStringLiteral("Beta"), true } });
    // A stored list of compression modes replaces the built-in ones before any page is built.
    setupSqueezeModeDefaults();
    QSettings().sync();
}

CocoaAppDelegate::CocoaAppDelegate(
    LibraryServices services, std::unique_ptr<ZimDBusNotificationCenter> notifications, QObject* parent)
    : ZimAppDelegate(parent)
    , m_notificationCenter(std::move(notifications))
    , m_libraryController(std::make_unique<ZRLibraryController>(std::move(services), this))
{
}

CocoaAppDelegate::~CocoaAppDelegate()
{
    QObject::disconnect(m_focusConnection);
    QObject::disconnect(m_stateConnection);
    if (m_libraryController) {
        const QList<ZRQuorvelLibrary*> open = m_libraryController->documents();
        for (ZRQuorvelLibrary* library : open)
            m_libraryController->closeDocument(library);
    }
    delete m_fleWindow.data();
}

void CocoaAppDelegate::detachWindowContent(ZRQuorvelLibrary& library)
{
    for (qsizetype i = 0; i < m_windowControllers.size(); ++i) {
        if (m_windowControllers[i].first != &library)
            continue;
        if (ZRQuorvelWindowController* controller = m_windowControllers[i].second) {
            controller->detachAndClose();
            controller->deleteLater();
        }
        m_windowControllers.removeAt(i);
        break;
    }
}

bool CocoaAppDelegate::presentError(const LibraryError& error)
{
    QWidget* parent = m_fleWindow && m_fleWindow->isVisible() ? m_fleWindow.data() : nullptr;
    QMessageBox::warning(parent, localizedText(QStringLiteral("Quorvel Space")), error.message);
    return false;
}

void CocoaAppDelegate::handleWindowDidBecomeKey(QWidget* window)
{
    for (const auto& [library, controller] : m_windowControllers) {
        if (controller && controller->isWindowLoaded() && controller->window() == window && library)
            m_lastActiveDocument = library.data();
    }
    // Every library hears of every window activation; its sync trigger counts them.
    QVNotificationCenter::defaultCenter().post(qvWindowDidBecomeKeyNotification(), QVariant());
}

ZRFirstLaunchWindow* CocoaAppDelegate::fleWindow()
{
    if (!m_fleWindow) {
        auto* window = new ZRFirstLaunchWindow;
        connect(window, &ZRFirstLaunchWindow::doOpenDocument, this, &CocoaAppDelegate::doOpenDocument);
        connect(window, &ZRFirstLaunchWindow::doOpenDefaultDocument, this, &CocoaAppDelegate::doOpenDefaultDocument);
        connect(window, &ZRFirstLaunchWindow::openRecentDocument, this, &CocoaAppDelegate::openRecentDocument);
        if (canCreateNewDocument()) {
            connect(window, &ZRFirstLaunchWindow::doCreateNewDocument, this, &CocoaAppDelegate::doCreateNewDocument);
            connect(window, &ZRFirstLaunchWindow::doGenerateFakeData, this, &CocoaAppDelegate::doGenerateFakeData);
        }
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
        QTimer::singleShot(0, this, [this] {
            const bool panelUp = (m_chooser && m_chooser->isVisible()) || isCreationPanelVisible();
            if (documentController()->documents().isEmpty() && !documentController()->isCurrentlyOpening() && !panelUp)
                QApplication::quit();
        });
    }
    return CocoaAppDelegate::ZimAppDelegate::eventFilter(watched, event);
}

void CocoaAppDelegate::applicationOpenURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!applicationSchemes().contains(url.scheme().toLower()))
            continue;
        const QString host = url.host().toLower();
        if (host == QLatin1String("import"))
            importURLContent(url);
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
    QStringList libraries;
    QStringList others;
    for (const QString& file : files) {
        const QString path = file.startsWith(QLatin1String("file:")) ? QUrl(file).toLocalFile() : file;
        if (isLibraryPackageFolder(path))
            libraries.append(path);
        else
            others.append(path);
    }
    if (!libraries.isEmpty()) {
        closeChooseLibraryWindow();
        openLibrary(QUrl::fromLocalFile(libraries.last()), true);
        return;
    }
    if (others.isEmpty())
        return;
    QPointer<CocoaAppDelegate> self(this);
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

void CocoaAppDelegate::importFiles(const QStringList& files)
{
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    ZRImport* import = library ? library->importModule() : nullptr;
    if (!import)
        return;
    auto session = std::make_shared<ZRImportSession>();
    session->isManualMode = true;
    QVariantList items;
    for (const QString& file : files) {
        items.append(QUrl::fromLocalFile(file));
        // A file handed over to be moved into the library leaves its place once imported.
        if (QFileInfo(file).isFile() && QFileInfo(file).fileName().startsWith(QLatin1String("QuorvelMove-")))
            session->deleteAfterImport = true;
    }
    log().info(QStringLiteral("#import %1 file(s) for %2").arg(files.size()).arg(library->logPrefix()));
    import->importFiles(items, session, {});
}

void CocoaAppDelegate::importURLContent(const QUrl& url)
{
    // "…://import?content=<base 64 of a PDF>" hands a PDF to the open library.
    const QString content = QUrlQuery(url).queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded);
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    ZRImport* import = library ? library->importModule() : nullptr;
    if (content.isEmpty() || !import)
        return;
    const auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        log().warn(QStringLiteral("#import URL import: the content is not base 64"));
        return;
    }
    auto session = std::make_shared<ZRImportSession>();
    session->isManualMode = true;
    session->selectAfterImport = true;
    import->addImportWithData(*decoded, QStringLiteral("com.adobe.pdf"), session);
}

void CocoaAppDelegate::handleForwardedArguments(const QStringList& arguments, const QString& workingDirectory)
{
    const ZRCommandLine line = parseCommandLine(arguments, workingDirectory);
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
    openDefaultDocument();
}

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
        if (uid.isEmpty())
            QVNotificationCenter::defaultCenter().post(
                NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/recent"));
        else
            QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), uid);
    });
}

ZRQuorvelWindowController* CocoaAppDelegate::windowControllerFor(ZRQuorvelLibrary* library) const
{
    for (const auto& [own, controller] : m_windowControllers) {
        if (own == library)
            return controller;
    }
    return nullptr;
}

void CocoaAppDelegate::makeWindowControllers(ZRQuorvelLibrary& library)
{
    auto* controller = new ZRQuorvelWindowController(&library, this);
    m_windowControllers.append(
        { QPointer<ZRQuorvelLibrary>(&library), QPointer<ZRQuorvelWindowController>(controller) });
    ZRLibraryWindow* window = controller->libraryWindow();

    insertApplicationMenu(*window, *this);

    QPointer<ZRQuorvelLibrary> weak(&library);
    window->shouldClose = [weak] {
        ZRImport* import = weak ? weak->importModule() : nullptr;
        if (!import || import->importOperationCount() == 0)
            return true;
        QTimer::singleShot(0, qApp, [] {
            QMessageBox::information(nullptr, localizedText(QStringLiteral("Quorvel Space")),
                localizedText(QStringLiteral("l.closeButImport")));
        });
        return false;
    };
    QPointer<CocoaAppDelegate> self(this);
    window->didClose = [self, weak] {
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
    Q_EMIT libraryOpened(&library);
}

// ZRAppDelegate

namespace {

/// The steps of the delegate's own initialisation that precede its bases'.
QObject* prepareProcess(QObject* parent)
{
    QSettings defaults;
    if (defaults.value(QStringLiteral("cid")).toString().isEmpty()) {
        defaults.setValue(QStringLiteral("cid"), qvUUID());
        defaults.sync();
    }
    return parent;
}

// The libraries' questions that need the application: the offer to convert an old library.
LibraryServices withAppPrompts(LibraryServices services, ZRAppDelegate* delegate)
{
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
    if (QSettings().value(QStringLiteral("UpdateFeedURL")).toString().trimmed().isEmpty())
        log().info(QStringLiteral("#app Update checks off"));
    CocoaAppDelegate::applicationDidFinishLaunching();
}

QString ZRAppDelegate::deviceId() { return ::deviceId(); }

void ZRAppDelegate::doCreateNewDocument()
{
    QPointer<ZRAppDelegate> self(this);
    savePanelAndDefaults([self](const QString& packagePath, const StateCreate& state) {
        if (self)
            self->createLibrary(packagePath, state);
    });
}

void ZRAppDelegate::doGenerateFakeData()
{
    QPointer<ZRAppDelegate> self(this);
    savePanelAndDefaults([self](const QString& packagePath, const StateCreate& state) {
        const std::vector<JsonValue> changes = initialChanges(state);
        const QString currency = state.currency();
        const TaxRateMap rates = state.taxRates();
        const QString language = JavascriptFakeAPI::languageCode();
        QThreadPool::globalInstance()->start([self, packagePath, changes, currency, rates, language] {
            const bool made
                = generateFakeData(packagePath, currency, rates, changes, language, [](const QVariantList& arguments) {
                      JavascriptFakeAPI script;
                      return script.call(script.methodName, arguments);
                  });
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
                    if (self->documentController()->documents().isEmpty())
                        self->openFLEWindow();
                },
                Qt::QueuedConnection);
        });
    });
}

void ZRAppDelegate::savePanelAndDefaults(std::function<void(const QString&, const StateCreate&)> completion)
{
    if (m_savePanel) {
        m_savePanel->raise();
        m_savePanel->activateWindow();
        return;
    }
    auto* state = new StateCreate;
    QFileDialog* panel = zrMakeCreateLibraryPanel(state, nullptr);
    state->setParent(panel);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    m_savePanel = panel;
    QPointer<ZRAppDelegate> self(this);
    connect(panel, &QDialog::finished, this, [self, panel, state, completion = std::move(completion)](int result) {
        log().info(QStringLiteral("#create Currency ") + state->currency());
        log().info(QStringLiteral("#create Tax rates ") + describeTaxRates(state->taxRates()));
        const QString path = result == QDialog::Accepted ? zrCreateLibraryPanelPath(panel) : QString();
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
        completion(path, *state);
    });
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void ZRAppDelegate::createLibrary(const QString& packagePath, const StateCreate& state)
{
    writeNewLibraryFiles(packagePath, state);
    applicationOpenURLs({ QUrl::fromLocalFile(packagePath) });
}
