// The launch and the library-opening policy of the application delegate: which library opens at
// start and when the user comes back, the first-launch window and its recent list, the chooser,
// and what happens when an opening fails.
#include "app/app_delegate.h"

#include "app/filing_reminders.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "library/document_read_error.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_chooser.h"
#include "zimkit/file.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

void CocoaAppDelegate::applicationWillFinishLaunching()
{
    // The clipboard import is an action of the desktop file: nothing to register at run time.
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
    setupApplication();
    log().info(QStringLiteral("applicationDidFinishLaunching"));
}

void CocoaAppDelegate::setupApplication()
{
    log().info(QStringLiteral("setupApplication"));
    m_setupDone = true;
    if (m_notificationCenter) {
        m_notificationCenter->setActivationHandler(
            [this](const QVariantMap& userInfo) { userNotificationCenterDidActivateNotification(userInfo); });
    }
    // Alt held while the program starts asks for the chooser, as the option does.
    if (m_chooseLibraryAtLaunch || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier))
        doOpenDocument();
    else
        openDefaultDocument();
    m_reminders->installReminders();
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
                // A library open in another process is never passed over in silence: the user
                // would see the first-launch window without knowing why.
                const bool inUse = error && error->domain == libraryReadErrorDomain()
                    && error->code == int(DocumentReadError::libraryInUse);
                if (error && (presentError || inUse))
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
    // A library of the old format was offered for conversion: that offer is the one message.
    if (error.code == int(DocumentReadError::shouldNotOpen))
        return;
    presentError(error);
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
