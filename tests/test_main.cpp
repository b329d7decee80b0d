// Shared test entry: a Qt application object exists for every test, so timers, queued calls
// and the main-thread helpers behave as in the app. Settings and paths are isolated.
#include <gtest/gtest.h>
#include <QStandardPaths>
#ifdef QUORVEL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
    TestApplication::setApplicationName(QStringLiteral("QuorvelTest"));
    return RUN_ALL_TESTS();
}
