#include "app/app_delegate.h"

#include "app/app_command_line.h"
#include "app/app_engine.h"
#include "app/app_test_commands.h"
#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/notification_center.h"
#include "foundation/zim_log.h"
#include "library/library_creation.h"
#include "library/library_package.h"
#include "library/shared_context.h"
#include "library/sync_info_file.h"
#include "ui/zr_library_chooser.h"
#include "ui/zr_library_create_view.h"
#include "ui/zr_library_window.h"
#include "ui/zr_localize.h"
#include "zimkit/zim_defaults.h"
#include "zimkit/zim_file.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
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

// ZimManager

ZimManager& ZimManager::sharedManager()
{
    static ZimManager manager;
    return manager;
}

QString ZimManager::markerPath() const
{
    return QDir(zrPrivateApplicationSupportFolder()).filePath(QStringLiteral("running"));
}

void ZimManager::start()
{
    if (m_started)
        return;
    m_started = true;
    m_endpoint = QSettings().value(QStringLiteral("CrashReporterURL")).toString().trimmed();
    m_didCrashLastTime = QFileInfo::exists(markerPath());
    QFile marker(markerPath());
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(QByteArray::number(QCoreApplication::applicationPid()));
    log().info(isReporting() ? QStringLiteral("#app Crash reporter on") : QStringLiteral("#app Crash reporter off"));
}

void ZimManager::stop()
{
    if (m_started)
        QFile::remove(markerPath());
    m_started = false;
}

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
    QSettings().sync();
}

CocoaAppDelegate::CocoaAppDelegate(QObject* parent)
    : ZimAppDelegate(parent)
{
    documentController();
    installLibraryHooks();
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
    setLibraryHooks({});
    delete m_fleWindow.data();
}

ZRLibraryController* CocoaAppDelegate::documentController()
{
    if (!m_libraryController)
        m_libraryController = std::make_unique<ZRLibraryController>();
    return m_libraryController.get();
}

void CocoaAppDelegate::installLibraryHooks()
{
    LibraryHooks hooks = makeLibraryEngineHooks();
    QPointer<CocoaAppDelegate> self(this);
    hooks.makeWindowControllers = [self](ZRQuorvelLibrary& library) {
        if (self)
            self->makeWindowControllers(library);
    };
    hooks.detachWindowContent = [self](ZRQuorvelLibrary& library) {
        if (!self)
            return;
        for (qsizetype i = 0; i < self->m_windowControllers.size(); ++i) {
            if (self->m_windowControllers[i].first != &library)
                continue;
            if (ZRQuorvelWindowController* controller = self->m_windowControllers[i].second) {
                controller->detachAndClose();
                controller->deleteLater();
            }
            self->m_windowControllers.removeAt(i);
            break;
        }
    };
    hooks.closeChooseLibraryWindow = [self] {
        if (self)
            self->closeChooseLibraryWindow();
    };
    hooks.presentError = [self](const LibraryError& error) {
        QWidget* parent
            = self && self->m_fleWindow && self->m_fleWindow->isVisible() ? self->m_fleWindow.data() : nullptr;
        QMessageBox::warning(parent, localizedText(QStringLiteral("Quorvel Space")), error.message);
        return false;
    };
    hooks.openURLs = [self](const QList<QUrl>& urls) {
        if (self)
            self->applicationOpenURLs(urls);
    };
    hooks.closeDocument = [self](ZRQuorvelLibrary& library) {
        if (self)
            self->documentController()->closeDocument(&library);
    };
    setLibraryHooks(std::move(hooks));
}

void CocoaAppDelegate::applicationWillFinishLaunching()
{
    // The Services provider of the platform has no counterpart here; the desktop file's actions
    // take its place.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        QWidget* oldWindow = old ? old->window() : nullptr;
        QWidget* newWindow = now ? now->window() : nullptr;
        if (newWindow && newWindow != oldWindow)
            handleWindowDidBecomeKey(newWindow);
    });
    m_stateConnection
        = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
              if (state == Qt::ApplicationInactive)
                  applicationWillResignActive();
              else if (state == Qt::ApplicationActive) {
                  bool anyVisible = false;
                  for (QWidget* widget : QApplication::topLevelWidgets())
                      anyVisible = anyVisible || widget->isVisible();
                  if (!anyVisible)
                      applicationShouldOpenUntitledFile();
              }
          });
}

void CocoaAppDelegate::applicationDidFinishLaunching()
{
    log().info(QStringLiteral("#app Application did finish launching"));
    QSettings defaults;
    if (!ZimManager::sharedManager().didCrashLastTime()
        && !defaults.value(QStringLiteral("FirstLaunchCheck")).toBool()) {
        defaults.setValue(QStringLiteral("FirstLaunchCheck"), true);
        defaults.sync();
    }
    // The default handler of the import type comes from the installed desktop file and MIME
    // description; a running program does not change the user's associations.
    log().info(QStringLiteral("#app Default handler from the desktop file"));
    continueAppLaunch();
}

void CocoaAppDelegate::continueAppLaunch()
{
    // The offer to move the program into ~/Applications joins here with its own change.
    setupApplication();
    log().info(QStringLiteral("applicationDidFinishLaunching"));
}

void CocoaAppDelegate::setupApplication()
{
    log().info(QStringLiteral("setupApplication"));
    m_setupDone = true;
    if (m_chooseLibraryAtLaunch)
        doOpenDocument();
    else
        openDefaultDocument();
    // Reminders, the print shortcut and the mail rule are installed here once they exist, each
    // inside its own guard so one failing does not stop the others.
}

bool CocoaAppDelegate::applicationShouldOpenUntitledFile()
{
    if (!m_setupDone)
        return false;
    openDefaultDocument();
    return true;
}

void CocoaAppDelegate::applicationWillResignActive()
{
    log().trace(QStringLiteral("applicationWillResignActive"));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSaveDocument(), QVariant());
}

void CocoaAppDelegate::applicationShouldTerminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    QObject::disconnect(m_focusConnection);
    QObject::disconnect(m_stateConnection);
    // The library goes first: its queues stop, its store is saved and the sync writer has written
    // every transaction before anything it uses is removed.
    const QList<ZRQuorvelLibrary*> open = documentController()->documents();
    for (ZRQuorvelLibrary* library : open)
        documentController()->closeDocument(library);
    QSettings().sync();
    zrDestroyPrivateTempFolder();
    ZimManager::sharedManager().stop();
    log().info(QStringLiteral("#app Terminated"));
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
        if (auto* creator = qobject_cast<ZRAppDelegate*>(this))
            connect(window, &ZRFirstLaunchWindow::doCreateNewDocument, creator, &ZRAppDelegate::doCreateNewDocument);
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
            const bool panelUp = (m_chooser && m_chooser->isVisible())
                || (qobject_cast<ZRAppDelegate*>(this) && qobject_cast<ZRAppDelegate*>(this)->savePanel()
                    && qobject_cast<ZRAppDelegate*>(this)->savePanel()->isVisible());
            if (documentController()->documents().isEmpty() && !documentController()->isCurrentlyOpening() && !panelUp)
                QApplication::quit();
        });
    }
    return CocoaAppDelegate::ZimAppDelegate::eventFilter(watched, event);
}

QList<QVariantMap> CocoaAppDelegate::recentDocuments()
{
    QList<QVariantMap> entries;
    for (const QString& text : documentController()->recentDocumentURLs()) {
        const QUrl url(text);
        if (text.isEmpty() || !url.isValid())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        entries.append({ { QStringLiteral("title"), QFileInfo(path).fileName() }, { QStringLiteral("path"), path },
            { QStringLiteral("url"), url } });
    }
    return entries;
}

void CocoaAppDelegate::openRecentDocument(const QString& url)
{
    const QString path = libraryPathFromUrlText(url);
    if (QFileInfo(path).isDir()) {
        closeChooseLibraryWindow();
        openLibrary(QUrl(url), true);
        return;
    }
    // Gone: opening it could only fail with a less helpful reason, so this is the one message.
    log().info(QStringLiteral("#app Recent library not found"));
    QMessageBox box(QMessageBox::Warning, localizedText(QStringLiteral("Quorvel Space")),
        localizedFormat(QStringLiteral("recent.notFound"), { path }), QMessageBox::NoButton,
        m_fleWindow && m_fleWindow->isVisible() ? m_fleWindow.data() : nullptr);
    box.setObjectName(QStringLiteral("recentNotFound"));
    box.setInformativeText(localizedText(QStringLiteral("recent.notFound.remove")));
    QPushButton* remove
        = box.addButton(localizedText(QStringLiteral("Remove from List")), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(localizedText(QStringLiteral("Keep")), QMessageBox::RejectRole));
    box.exec();
    if (box.clickedButton() != remove)
        return;
    documentController()->removeRecentDocumentURL(url);
    if (m_fleWindow)
        m_fleWindow->setRecentDocuments(recentDocuments());
}

void CocoaAppDelegate::openFLEWindow()
{
    ZRFirstLaunchWindow* window = fleWindow();
    window->setRecentDocuments(recentDocuments());
    window->show();
    window->raise();
    window->activateWindow();
}

void CocoaAppDelegate::closeChooseLibraryWindow()
{
    if (m_fleWindow)
        m_fleWindow->hide();
}

void CocoaAppDelegate::openDefaultDocumentAndDisplay(bool display, std::function<void()> block)
{
    log().info(QStringLiteral("openDefaultDocumentAndDisplay"));
    // Work handed over waits for a library, whatever road opens one (Linux has no launch order
    // that would deliver it into an open library only).
    if (block)
        m_pendingBlocks.push_back(std::move(block));
    ZRLibraryController* controller = documentController();
    if (!controller->documents().isEmpty()) {
        runPendingBlocks();
        return;
    }
    if (controller->isCurrentlyOpening())
        return;
    QUrl url;
    const QStringList recent = controller->recentDocumentURLs();
    if (!recent.isEmpty())
        url = QUrl(recent.first());
    if (url.isEmpty()) {
        const QString stored = QSettings().value(ZRLibraryController::lastOpenDocumentUrlKey()).toString();
        const QUrl storedUrl(stored);
        if (stored.isEmpty() || !storedUrl.isValid() || storedUrl.scheme().isEmpty()) {
            if (!stored.isEmpty())
                log().warn(QStringLiteral("Last URL: ") + stored);
            openFLEWindow();
            return;
        }
        url = storedUrl;
    }
    openLibrary(url, display, false);
}

void CocoaAppDelegate::openLibrary(const QUrl& url, bool display, bool presentError)
{
    const QString text = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QPointer<CocoaAppDelegate> self(this);
    documentController()->openDocumentWithContentsOfURL(text, display,
        [self, presentError](ZRQuorvelLibrary* document, bool, const std::optional<LibraryError>& error) {
            if (!self)
                return;
            if (!document) {
                if (error && presentError)
                    self->presentOpeningError(*error);
                self->openFLEWindow();
            } else {
                self->closeChooseLibraryWindow();
            }
            if (document)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->runPendingBlocks();
                });
        });
}

void CocoaAppDelegate::presentOpeningError(const LibraryError& error)
{
    // The controller never shows code 1, which in the read domain means "not a library" (no or a
    // damaged description file); the user who chose this library is told all the same.
    if (error.domain != libraryReadErrorDomain()) {
        documentController()->presentError(error);
        return;
    }
    log().warn(QStringLiteral("Library Error %1 %2: %3").arg(error.domain).arg(error.code).arg(error.message));
    if (libraryHooks().presentError)
        libraryHooks().presentError(error);
}

void CocoaAppDelegate::runPendingBlocks()
{
    if (documentController()->documents().isEmpty())
        return;
    std::vector<std::function<void()>> blocks;
    blocks.swap(m_pendingBlocks);
    for (const auto& block : blocks)
        block();
}

void CocoaAppDelegate::doOpenDocument()
{
    if (m_chooser) {
        m_chooser->raise();
        m_chooser->activateWindow();
        return;
    }
    const bool sheet = m_fleWindow && m_fleWindow->isVisible();
    auto* panel = new ZRLibraryChooserPanel(sheet ? m_fleWindow.data() : nullptr);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(sheet ? Qt::WindowModal : Qt::NonModal);
    m_chooser = panel;
    connect(panel, &ZRLibraryChooserPanel::libraryChosen, this, [this](const QString& path) {
        if (!isLibraryPackageFolder(path)) {
            QMessageBox::warning(m_fleWindow && m_fleWindow->isVisible() ? m_fleWindow.data() : nullptr,
                localizedText(QStringLiteral("Choose a Library")),
                localizedFormat(QStringLiteral("chooser.notALibrary"), { QFileInfo(path).fileName() }));
            if (documentController()->documents().isEmpty())
                openFLEWindow();
            return;
        }
        closeChooseLibraryWindow();
        openLibrary(QUrl::fromLocalFile(path), true);
    });
    connect(panel, &QFileDialog::rejected, this, [this] {
        // Started with --choose-library and cancelled: the first-launch window offers the rest.
        if (documentController()->documents().isEmpty() && !documentController()->isCurrentlyOpening())
            openFLEWindow();
    });
    panel->show();
}

void CocoaAppDelegate::applicationOpenURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!applicationSchemes().contains(url.scheme().toLower()))
            continue;
        const QString host = url.host().toLower();
        if (host == QLatin1String("import"))
            log().warn(QStringLiteral("#import The import is not available in this build: URL import ignored"));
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

void CocoaAppDelegate::importFiles(const QStringList& files)
{
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    if (!library)
        return;
    log().warn(QStringLiteral("#import The import is not available in this build: %1 file(s) for %2 not imported")
                   .arg(files.size())
                   .arg(library->logPrefix()));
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

    // The application's own menu comes first in the library window's menu bar.
    auto* file = new QMenu(localizedText(QStringLiteral("&File")), window);
    file->setObjectName(QStringLiteral("fileMenu"));
    if (auto* creator = qobject_cast<ZRAppDelegate*>(this))
        file->addAction(localize(QStringLiteral("New Library...")), QKeySequence::New, creator,
            &ZRAppDelegate::doCreateNewDocument);
    file->addAction(
        localize(QStringLiteral("Open Library...")), QKeySequence::Open, this, &CocoaAppDelegate::doOpenDocument);
    file->addSeparator();
    file->addAction(localizedText(QStringLiteral("Close Window")), QKeySequence::Close, window, &QWidget::close);
    file->addAction(localizedText(QStringLiteral("Quit")), QKeySequence::Quit, qApp, &QApplication::quit);
    window->menuBar()->insertMenu(window->menuBar()->actions().value(0), file);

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
    controller->showWindow();
    Q_EMIT libraryOpened(&library);
}

// ZRAppDelegate

namespace {

/// The steps of the delegate's own initialisation that precede its bases'.
QObject* prepareProcess(QObject* parent)
{
    installSharedContext(ContextInfo::standard());
    QSettings defaults;
    if (defaults.value(QStringLiteral("cid")).toString().isEmpty()) {
        defaults.setValue(QStringLiteral("cid"), qvUUID());
        defaults.sync();
    }
    return parent;
}

} // namespace

ZRAppDelegate::ZRAppDelegate(QObject* parent)
    : CocoaAppDelegate(prepareProcess(parent))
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
