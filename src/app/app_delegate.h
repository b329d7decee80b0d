// The application delegate, one object of three classes: ZimAppDelegate (crash reporting and the
// support context), CocoaAppDelegate (the launch, the library-opening policy, the first-launch
// window and the entries that hand work to the open library; its launch and opening policy is in
// app_launch_policy.cpp) and ZRAppDelegate (the client identifier and library creation). The
// delegate owns the library controller, which it makes from the services the composition root
// hands it. Everything runs on the main thread.
#pragma once

#include "app/manager.h"
#include "library/library_controller.h"
#include "ui/settings/settings_window.h"
#include "ui/support/support_form.h"
#include "ui/window/first_launch_window.h"
#include "zimkit/dbus_notification_center.h"

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class ScannerWindowController;
class ScannerWindowHolder;
class QMenu;
class StateCreate;
class ZRFilingReminders;
class ZRQuorvelWindowController;
class QAction;

class ZimAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit ZimAppDelegate(QObject* parent = nullptr);

    /// What the next showing of the support form starts with ("subjectTypes", "threadId", "body",
    /// "attachLogs", "attachPrefs"); cleared once the form is shown.
    QVariantMap supportContext;

    // The support form (app_support_form.cpp)
    /// Shows the form, set up from `supportContext` (the setting "SupportFormURL" is its address).
    void showSupportForm();
    virtual void doShowSupportForm() { showSupportForm(); }
    /// After a crash or error the user chose to comment on: a problem report with the log files.
    void doShowSupportFormAfterCrash();
    /// A URL of the application's schemes: the host "support" (query "threadId") opens the form.
    void handleSupportURL(const QUrl& url);
    void attachPreferences();
    void attachConsoleLog();
    /// The log files: the current one, the previous and the current one (each in the desktop's
    /// application for it), the current one shown in its folder.
    void doOpenLogFile();
    void doOpenLogFiles();
    void doOpenLogFilesFolder();
    /// The issue tracker's new-issue page for a bug or an idea, in the browser; nothing while no
    /// tracker is set ("IssueTrackerURL").
    void doOpenBugReport();
    void doOpenFeatureRequest();
    /// Whether the two pages above exist (a tracker is set).
    static bool hasIssueTracker();
    /// The form shown now, or null.
    ZRSupportForm* supportForm() const { return m_supportForm; }
    /// Adds this delegate's items to the form's "Attach…" menu (the root adds none).
    virtual void tellwiseModifyMenu(QMenu& menu) { Q_UNUSED(menu) }
    /// Adds this delegate's facts to what the form sends (the root adds none).
    virtual void tellwiseModifyInfo(QVariantMap& info) const { Q_UNUSED(info) }

protected:
    QPointer<ZRSupportForm> m_supportForm;
};

class CocoaAppDelegate : public ZimAppDelegate, public ZRLibraryControllerDelegate {
    Q_OBJECT
public:
    /// Registers the defaults table (and "Beta" for a version with a "b"), then sets up the
    /// application's own defaults (setupDefaults); once per process.
    static void initialize(const QString& version);
    /// The registered defaults of the application.
    static QVariantMap registeredDefaults();

    /// The library controller opens every library from `services`; `notifications` (may be empty)
    /// shows the desktop notices, and the delegate answers their clicks from set-up on.
    explicit CocoaAppDelegate(LibraryServices services, std::unique_ptr<ZimDBusNotificationCenter> notifications = {},
        QObject* parent = nullptr);
    ~CocoaAppDelegate() override;

    /// The one document controller of the process.
    ZRLibraryController* documentController() { return m_libraryController.get(); }
    /// Where the application's desktop notices go (the import's batch results, reminders); null
    /// when the delegate was made without one. Lives as long as the delegate.
    ZimUserNotificationCenter* userNotificationCenter() const { return m_notificationCenter.get(); }

    /// Starts watching window activations.
    virtual void applicationWillFinishLaunching();
    virtual void applicationDidFinishLaunching();
    void continueAppLaunch();
    void setupApplication();
    bool setupDone() const { return m_setupDone; }
    /// Asks the launch to show the library chooser instead of the last library (--choose-library).
    void setChooseLibraryAtLaunch(bool choose) { m_chooseLibraryAtLaunch = choose; }

    /// The user came back to the application with no window open: the launch policy (after set-up).
    bool applicationShouldOpenUntitledFile();
    /// The application went to the background: the open library saves.
    void applicationWillResignActive();
    /// Quit: closes the library (queues stopped, store saved, sync writer flushed), synchronises the
    /// defaults and removes the private temporary folder.
    void applicationShouldTerminate();
    /// A window became active: its library becomes the last active one, and libraries hear of it.
    void handleWindowDidBecomeKey(QWidget* window);

    // Opening the library
    /// The policy: the open library, else the newest recent one, else the remembered one, else the
    /// first-launch window. `block` runs once a library is open; when none can be opened now it
    /// waits for the next successful opening.
    void openDefaultDocumentAndDisplay(bool display, std::function<void()> block = {});
    void openDefaultDocument() { openDefaultDocumentAndDisplay(true); }
    void doOpenDefaultDocument() { openDefaultDocument(); }
    /// The library chooser: a sheet on the first-launch window when it is shown, else a panel.
    void doOpenDocument();
    /// A library of the first-launch window's recent list: opened; one that no longer exists is
    /// reported (its path, "not found") with the offer to remove it from the list.
    void openRecentDocument(const QString& url);
    void openFLEWindow();
    void closeChooseLibraryWindow() override;
    /// Recent libraries as {"title", "path", "url"}, newest first.
    QList<QVariantMap> recentDocuments();
    ZRFirstLaunchWindow* fleWindow();
    QFileDialog* chooserPanel() const { return m_chooser; }

    /// Opens a library through the document controller; on success the waiting blocks run, on
    /// failure the first-launch window shows (with the error when `presentError`: the user's own
    /// choices; the launch policy shows none).
    void openLibrary(const QUrl& url, bool display, bool presentError = true);

    // Entries from outside
    /// The first URL of one of the four schemes is handled; otherwise the file URLs go to
    /// applicationOpenFiles.
    void applicationOpenURLs(const QList<QUrl>& urls);
    /// Libraries open (the last one given); other files wait for a library and go to the import.
    void applicationOpenFiles(const QStringList& files);
    /// The desktop action that imports the clipboard: once a library is open, what the clipboard
    /// holds goes to its import.
    void openService();
    /// What a later start asked for, arriving over the single-instance socket.
    void handleForwardedArguments(const QStringList& arguments, const QString& workingDirectory);
    /// "Import from Scanner…" and its file-mode twin: the scanner window in that mode (a new one
    /// when the mode changed); it delivers its pages to handleScanData (app_delegate_scanner.cpp).
    void doImportFromScanner();
    void doImportFromScannerWithFileMode();
    /// One scanned page (PNG) for the current, else the last active library, else the library the
    /// launch policy opens.
    void handleScanData(const QByteArray& data);
    ScannerWindowController* scannerWindowController() const;
    /// The user clicked a desktop notice: once a library is open, its document list selects the
    /// notice's document ("uid" of `userInfo`), or its sidebar the recent imports when it names none.
    void userNotificationCenterDidActivateNotification(const QVariantMap& userInfo);

    ZRQuorvelLibrary* lastActiveDocument() const { return m_lastActiveDocument; }
    ZRQuorvelWindowController* windowControllerFor(ZRQuorvelLibrary* library) const;
    /// Shows an error over the first-launch window when it is shown; never recovers from it.
    bool presentError(const LibraryError& error) override;
    /// The entry for opened URLs (applicationOpenURLs).
    void openURLs(const QList<QUrl>& urls) override { applicationOpenURLs(urls); }
    /// Closes and lets go of the window of a closing library.
    void detachWindowContent(ZRQuorvelLibrary& library) override;

    /// Whether this delegate makes new libraries ("New Library…" in the menus); this class does not.
    virtual bool canCreateNewDocument() const { return false; }
    /// "New Library…"; nothing in this class.
    virtual void doCreateNewDocument() { }
    /// "Demo Library…": a new library of generated demo documents.
    virtual void doGenerateFakeData() { }
    /// Whether the panel of a creation is up (it keeps the application from quitting).
    virtual bool isCreationPanelVisible() const { return false; }

    /// Files handed over that wait for the import (logged, not imported in this build).
    int pendingBlockCount() const { return int(m_pendingBlocks.size()); }
    /// The argument lists later starts handed over (test commands left out).
    const QList<QStringList>& receivedArguments() const { return m_receivedArguments; }

    /// "Quorvel Space is quitting": set once applicationShouldTerminate began.
    bool isTerminating() const { return m_terminating; }

    // Application menu actions (app_actions.cpp)
    /// The product's help page and the maker's pages; each address is a setting (empty: no item).
    void doShowHelp();
    void doOpenLink(const QString& settingKey);
    /// Ask the update checker, once one is set (setUpdateCheck); otherwise nothing happens.
    void checkForUpdates();
    void checkForBetaUpdates();
    void setUpdateCheck(std::function<void(bool beta)> check) { m_updateCheck = std::move(check); }
    bool hasUpdateCheck() const { return bool(m_updateCheck); }
    /// Quit: every open library saves first; when changes of one cannot be saved (its store cannot
    /// be written), the user is asked whether to try again, quit anyway or stay.
    void doQuit();
    /// The answer to the question of Quit with unsaved changes.
    enum class UnsavedQuitChoice { retry, quitAnyway, stay };
    /// Replaces the question (tests); it gets the text that names the libraries and why.
    void setUnsavedQuitQuestion(std::function<UnsavedQuitChoice(const QString& text)> question)
    {
        m_unsavedQuitQuestion = std::move(question);
    }
    /// Saves every open library (or these) and lists those whose changes still wait in memory,
    /// each as "<name>: <why>"; empty when everything is saved.
    QStringList saveLibrariesForQuit();
    QStringList saveLibrariesForQuit(const QList<ZRQuorvelLibrary*>& libraries);
    /// Before these libraries close (Quit, closing the window): saves them and, while changes of
    /// one cannot be saved, asks whether to try again, go on anyway (true) or stay (false).
    bool mayLeaveUnsavedChanges(const QList<ZRQuorvelLibrary*>& libraries);
    /// A quit signal (SIGTERM, SIGINT, SIGHUP) arrived: saves like Quit, without asking, and answers
    /// the exit status: 0, or 1 after an error in the log when changes could not be saved.
    int quitStatusForSignal(int signalNumber);
    /// Logs a test error (level 1), which the crash reporter offers to send.
    void doError();
    /// Crashes on purpose, so the crash report can be tried out (debug builds only).
    void doCrash();
    /// The crash item is shown and enabled only in debug starts; every other item is enabled.
    bool validateUserInterfaceItem(QAction* item) const;
    /// Adds the crash reporter's facts and the application's ("App First Launch", "App Beta") to
    /// a support request.
    void tellwiseModifyInfo(QVariantMap& info) const override;
    /// A menu of the application opens.
    void menuWillOpen() const;
    /// The filing reminders, set again at every set-up.
    ZRFilingReminders* reminders() const { return m_reminders.get(); }

Q_SIGNALS:
    /// A library opened with its window (tests, screenshots).
    void libraryOpened(ZRQuorvelLibrary* library);

protected:
    void makeWindowControllers(ZRQuorvelLibrary& library) override;
    void runPendingBlocks();
    /// Shows why a library the user chose did not open, whatever its code.
    void presentOpeningError(const LibraryError& error);
    /// The import step of opened files: one manual batch into the current library.
    void importFiles(const QStringList& files);
    /// An "import" scheme URL's "content": a PDF is checked, waits for a library and is imported
    /// once the user confirms; anything else is refused with a message.
    void importURLContent(const QUrl& url);
    /// Asks the user whether the PDF of a link goes into the current library, and imports it then.
    void confirmURLImport(const QByteArray& pdf);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showScannerWindow(bool fileMode);

    bool m_setupDone = false;
    bool m_chooseLibraryAtLaunch = false;
    bool m_terminating = false;
    QPointer<ZRFirstLaunchWindow> m_fleWindow;
    // Before the controller, so that a closing library's modules can still post notices.
    std::unique_ptr<ZimDBusNotificationCenter> m_notificationCenter;
    std::unique_ptr<ZRLibraryController> m_libraryController;
    QPointer<ZRQuorvelLibrary> m_lastActiveDocument;
    QPointer<QFileDialog> m_chooser;
    QList<QPair<QPointer<ZRQuorvelLibrary>, QPointer<ZRQuorvelWindowController>>> m_windowControllers;
    std::vector<std::function<void()>> m_pendingBlocks;
    QList<QStringList> m_receivedArguments;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_stateConnection;
    std::unique_ptr<ScannerWindowHolder> m_scannerWindow;
    std::unique_ptr<ZRFilingReminders> m_reminders;
    std::function<void(bool beta)> m_updateCheck;
    std::function<UnsavedQuitChoice(const QString& text)> m_unsavedQuitQuestion;
};

/// The validation rule of the application's items for a start with or without "Debug": the crash
/// item is shown and enabled only with it (its visibility is set here); every other item is enabled.
bool zrValidateApplicationItem(QAction* item, bool debug);

class ZRAppDelegate : public CocoaAppDelegate {
    Q_OBJECT
public:
    /// Makes the client identifier "cid" when missing; the libraries are made from `services`.
    explicit ZRAppDelegate(LibraryServices services, std::unique_ptr<ZimDBusNotificationCenter> notifications = {},
        QObject* parent = nullptr);

    void applicationDidFinishLaunching() override;

    /// This machine's device identifier ("did"), made when missing or empty.
    static QString deviceId();

    /// "New Library…": the save panel with the creation form, then the package and its opening.
    bool canCreateNewDocument() const override { return true; }
    void doCreateNewDocument() override;
    void doGenerateFakeData() override;
    bool isCreationPanelVisible() const override { return m_savePanel && m_savePanel->isVisible(); }
    /// Shows the save panel (on its own); on confirmation prepares the package folder and calls
    /// `completion` with its path and the form's state. Cancelling calls nothing.
    void savePanelAndDefaults(std::function<void(const QString& packagePath, const StateCreate& state)> completion);
    /// The creation step after the panel: description file, first transaction, opening.
    void createLibrary(const QString& packagePath, const StateCreate& state);
    QFileDialog* savePanel() const { return m_savePanel; }

    /// Shows the settings window, made on first use with its panes (Debug only in debug starts).
    void doShowAppSettings();
    ZRSettingsWindow* settingsWindow() const { return m_settingsWindow; }

    // The support form's library and document attachments (app_support_form.cpp)
    /// From the application menu: the remembered documents are forgotten first.
    void doShowSupportForm() override;
    /// From a document list: `documentFiles` (its copies of the selected documents' files) are
    /// remembered and offered.
    void doShowSupportFormWithDocuments(const QList<QUrl>& documentFiles);
    void tellwiseModifyMenu(QMenu& menu) override;
    void attachDocuments();
    /// "library.zip" of the current library's change log, made off the GUI thread.
    void attachLibraryLog();
    const QList<QUrl>& supportDocumentFiles() const { return m_supportDocumentFiles; }

private:
    QPointer<QFileDialog> m_savePanel;
    QList<QUrl> m_supportDocumentFiles;
    QPointer<ZRSettingsWindow> m_settingsWindow;
};
