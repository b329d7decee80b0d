// Shared test entry: a Qt application object exists for every test, so timers, queued calls
// and the main-thread helpers behave as in the app. Settings and paths are isolated: CTest runs
// every case in its own process, in parallel, so each process gets a home of its own (a child
// process started by a test inherits its parent's, to share the parent's private data). The home
// is also the working folder, so a file written by a relative path stays in it, never beside the
// sources or the build.
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#if defined(QUORVEL_TEST_GUI)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(QUORVEL_TEST_GUIAPP)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <memory>

#if defined(QUORVEL_TEST_WEB_SCHEME)
#include "web/app_http_scheme.h"
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_HOME")) {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-test-home-XXXXXX"));
        if (home->isValid()) {
            qputenv("HOME", QFile::encodeName(home->path()));
            qputenv("QUORVEL_TEST_HOME", QFile::encodeName(home->path()));
            QDir::setCurrent(home->path());
        }
    }
    QStandardPaths::setTestModeEnabled(true);
#if defined(QUORVEL_PDF_WORKER_PROGRAM)
    // The one this build made; a program the tests start inherits it.
    if (qEnvironmentVariableIsEmpty("QUORVEL_PDF_WORKER"))
        qputenv("QUORVEL_PDF_WORKER", QUORVEL_PDF_WORKER_PROGRAM);
#endif
#if defined(QUORVEL_TEST_GUI) || defined(QUORVEL_TEST_GUIAPP)
    // As in the app: the web engine shares OpenGL contexts, and that is only set before the app.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
#if defined(QUORVEL_TEST_WEB_SCHEME)
    // As in the app: the embedded web page's scheme is registered before the app object.
    registerAppHttpScheme();
#endif
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
    TestApplication::setApplicationName(QStringLiteral("QuorvelTest"));
    return RUN_ALL_TESTS();
}
