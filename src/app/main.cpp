// The quorvel executable: --help and --version without a display, otherwise one running instance
// per user (a later start hands its arguments over and exits), then the launch.
#include "app/app_command_line.h"
#include "app/app_delegate.h"
#include "app/application.h"
#include "app/library_composition.h"
#include "app/quit_signals.h"
#include "app/script_command_client.h"
#include "app/script_dbus_service.h"
#include "app/single_instance.h"
#include "foundation/concurrency.h"
#include "ui/export/printer_paper_provider.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"
#include "web/app_http_scheme.h"

#include <QCommandLineParser>
#include <QDir>

#include <cstring>
#include <memory>

namespace {

// --version and --help must answer without a display, so they get a core application only.
bool wantsTextOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char* flag : { "--version", "-v", "--help", "-h", "--help-all" }) {
            if (std::strcmp(argv[i], flag) == 0)
                return true;
        }
    }
    return false;
}

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel Space"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
}

} // namespace

int main(int argc, char** argv)
{
    if (wantsTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        setApplicationNames();
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("Quorvel Space: a library of financial documents"));
        parser.addHelpOption();
        parser.addVersionOption();
        addCommandLineOptions(parser);
        parser.process(app);
        return 0;
    }
    // The scripting verbs ask the running instance and print its answer; they never start one.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    if (zrIsScriptCommandLine(rawArguments)) {
        QCoreApplication app(argc, argv);
        setApplicationNames();
        QString error;
        const std::optional<ZRScriptRequest> request
            = zrParseScriptCommandLine(app.arguments(), QDir::currentPath(), &error);
        if (!request) {
            std::fprintf(stderr, "quorvel: %s\n", qPrintable(error));
            return 2;
        }
        return zrRunScriptRequest(*request, QDBusConnection::sessionBus(), stdout, stderr);
    }

    // The web engine (HTML to PDF, the embedded web view) shares OpenGL contexts; that can only be
    // set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The embedded web page's scheme is only accepted before the application object exists.
    registerAppHttpScheme();
    ZimApplication app(argc, argv);
    setApplicationNames();
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    const ZRCommandLine line = parseCommandLine(app.arguments(), QDir::currentPath());
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "quorvel: %s\n", qPrintable(line.error));
        return 2;
    }

    ZRSingleInstance instance;
    if (instance.forwardToRunningInstance(app.arguments(), QDir::currentPath()))
        return 0;
    // Test commands are for a running instance only; without one there is nobody to ask.
    if (!line.testCommands.isEmpty())
        return 1;
    if (!instance.listen() && instance.forwardToRunningInstance(app.arguments(), QDir::currentPath()))
        return 0;

    // From here on a quit signal closes the library like Quit; before, it ends the process (the
    // library is not open yet, and a forwarding start holds nothing).
    ZRQuitSignals quitSignals;
    CocoaAppDelegate::initialize(app.applicationVersion());
    zrLoadStringTable();
    // The export and the report learn the printers' papers through this provider.
    zrInstallPrinterPaperProvider();
    QApplication::setWindowIcon(zrIcon(QStringLiteral("quorvel")));
    // Closing the last window does not quit; the first-launch window's close does (see there).
    QApplication::setQuitOnLastWindowClosed(false);

    // The composition root: the delegate's library controller makes every library from these, and
    // the desktop notices go through the centre the delegate owns.
    auto notifications = std::make_unique<ZimDBusNotificationCenter>(
        QDBusConnection::sessionBus(), localizedText(QStringLiteral("Open")));
    ZimUserNotificationCenter* notices = notifications.get();
    auto delegate = std::make_unique<ZRAppDelegate>(makeLibraryServices(notices), std::move(notifications));
    QObject::connect(
        &instance, &ZRSingleInstance::argumentsReceived, delegate.get(), &CocoaAppDelegate::handleForwardedArguments);
    QObject::connect(
        &app, &QCoreApplication::aboutToQuit, delegate.get(), &CocoaAppDelegate::applicationShouldTerminate);
    // exit() rather than quit(): a window that refuses to close (imports running) must not keep a
    // logout or shutdown waiting; the close below still saves and writes everything. Nobody can be
    // asked here, so changes that cannot be saved end the process with an error status.
    CocoaAppDelegate* quitting = delegate.get();
    QObject::connect(&quitSignals, &ZRQuitSignals::quitRequested, &app,
        [quitting](int signalNumber) { QCoreApplication::exit(quitting->quitStatusForSignal(signalNumber)); });

    // Scripts of this user reach the current library over the session bus.
    ZRScriptService scripting([] { return ZRQuorvelLibrary::currentLibrary(); });
    scripting.registerOn(QDBusConnection::sessionBus());

    delegate->setChooseLibraryAtLaunch(line.chooseLibrary);
    delegate->applicationWillFinishLaunching();
    if (!line.urls.isEmpty())
        delegate->applicationOpenURLs(line.urls);
    delegate->applicationDidFinishLaunching();
    if (line.importClipboard)
        delegate->openService();

    const int status = app.exec();
    delegate->applicationShouldTerminate();
    delegate.reset();
    // Work still queued or running on the shared pool (a page analysis, say) must end while the
    // application object exists: what it makes (a script engine) needs one.
    zrFinishSharedWorkers();
    return status;
}
