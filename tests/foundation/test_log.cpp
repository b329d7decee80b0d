/*
 * Checks the logging calls, the assertion macros, the log files and the debug flag. The tests on
 * log lines hold a LogCapture, cause some output and then take the captured lines to compare
 * level, context, source position and text. The file tests work on the shared ZimLog object
 * instead: they point it at a temporary folder, read the files back and set the earlier folder
 * again at the end, because later tests use the same object.
 */
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "log_capture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

TEST(ZimLog, LoggerLevelsAndContext)
{
    LogCapture captured;
    log().info(QStringLiteral("#lib opened"));
    ZimLogger("ctx").warn(QStringLiteral("#sync skipped"));
    // An empty context still counts as a context: this line must arrive with a present but empty
    // text, while plain log() must arrive with none.
    ZimLogger(QString()).trace(QStringLiteral("t"));
    const auto lines = captured.take();
    // ASSERT ends the test here when a line is missing, as the indexes below would otherwise read
    // past the end of the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 4);
    EXPECT_FALSE(lines[0].context.has_value()) << "no context means none, not an empty text";
    EXPECT_TRUE(lines[0].file.endsWith(QStringLiteral("test_log.cpp")));
    EXPECT_TRUE(lines[0].file.startsWith(QLatin1Char('/'))) << "full path of the source file";
    EXPECT_GT(lines[0].line, 0);
    EXPECT_EQ(lines[1].level, 2);
    EXPECT_EQ(lines[1].context, QStringLiteral("ctx"));
    EXPECT_EQ(lines[2].level, 32);
    ASSERT_TRUE(lines[2].context.has_value());
    EXPECT_TRUE(lines[2].context->isEmpty());
}

TEST(ZimLog, DumpIsLevel16WithoutContext)
{
    LogCapture captured;
    // The context given to this logger must not show up in the dump line.
    ZimLogger("ctx").dump(QStringLiteral("[\"a\": 1]"));
    const auto lines = captured.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 16);
    EXPECT_FALSE(lines[0].context.has_value());
    EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("••• ? = ")));
}

TEST(ZimLog, AssertionLinesAndExecutionGoesOn)
{
    LogCapture captured;
    int after = 0;
    // A failed assertion logs a warning and returns, so the counter below must still reach 2.
    ZIM_ASSERT(1 + 1 == 3);
    ++after;
    QThread* worker = QThread::create([] { ZIM_ASSERT_MAIN(); });
    worker->start();
    // The wait lets the worker log its line before take() reads the list, and a QThread must have
    // ended before it is deleted.
    worker->wait();
    delete worker;
    ZIM_ASSERT_MAIN(); // on the main thread: silent
    ++after;
    EXPECT_EQ(after, 2);
    const auto lines = captured.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 2);
    // The macro quotes its expression as written, so this text has to follow the spelling used
    // above. The comparison stops before the line number, which moves with edits.
    EXPECT_TRUE(
        lines[0].message.startsWith(QStringLiteral("An important assertion did fail. Please send this "
                                                   "error.\n\n\tExpr:  !!(1 + 1 == 3)\n\tFile:  <test_log.cpp:")));
    EXPECT_TRUE(lines[0].message.contains(QStringLiteral("\n\tFunc:  ")));
    EXPECT_TRUE(lines[0].message.contains(QStringLiteral("\n\tStack: ")));
    EXPECT_TRUE(lines[1].message.startsWith(
        QStringLiteral("Code running outside of main thread.\n\n\tExpr:  !!([ZimQueue isMain])")));
}

TEST(ZimLog, WritesFileAndKeepsPreviousRun)
{
    QTemporaryDir dir;
    auto& shared = ZimLog::sharedObject();
    const QString before = shared.getLogFolder();
    shared.setLogFolder(dir.path());
    log().warn(QStringLiteral("#test first run"));
    // Setting the same folder again is enough to start a new run: the file with the first message
    // becomes the previous one.
    shared.setLogFolder(dir.path()); // a new run of the log
    log().warn(QStringLiteral("#test second run"));
    QFile current(shared.pathOfCurrentLogFile());
    QFile previous(shared.pathOfPreviousLogFile());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_TRUE(current.readAll().contains("#test second run"));
    EXPECT_TRUE(previous.readAll().contains("#test first run"));
    shared.setLogFolder(before);
}

TEST(ZimLog, KeepsFivePreviousRunsAndAnotherProgramLeavesThemAlone)
{
    QTemporaryDir dir;
    auto& shared = ZimLog::sharedObject();
    const QString before = shared.getLogFolder();
    // A file that cannot be opened yields a marker text, so a missing log fails the content
    // checks.
    const auto contentOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    };
    // Seven runs are one more than the current file and five previous ones can hold, so run 1
    // drops out. Going back 0 finds run 7 and going back 5 finds run 7 - 5 = 2.
    for (int run = 1; run <= 7; ++run) {
        shared.setLogFolder(dir.path()); // a new run of the log
        log().warn(QStringLiteral("#test run %1").arg(run));
    }
    for (int back = 0; back <= 5; ++back)
        EXPECT_TRUE(contentOf(shared.pathOfLogFile(back)).contains(QStringLiteral("#test run %1").arg(7 - back)))
            << back;
    EXPECT_EQ(shared.pathOfLogFile(1), dir.filePath(QStringLiteral("quorvel.previous.log")));

    // A helper program writing into the same folder under its own name.
    const QStringList appFiles = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // From here on the shared object plays the helper: another base name must give it its own
    // current and previous file.
    shared.setLogFileName(QStringLiteral("quorvel-share"));
    log().warn(QStringLiteral("#test helper"));
    shared.setLogFolder(dir.path());
    log().warn(QStringLiteral("#test helper again"));
    EXPECT_TRUE(contentOf(dir.filePath(QStringLiteral("quorvel-share.log"))).contains("#test helper again"));
    EXPECT_TRUE(contentOf(dir.filePath(QStringLiteral("quorvel-share.previous.log"))).contains("#test helper"));
    // A null name leads back to the default file, which must still end with the app's own last
    // run.
    shared.setLogFileName(QString());
    EXPECT_TRUE(contentOf(dir.filePath(QStringLiteral("quorvel.log"))).contains("#test run 7"));
    QStringList after = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    after.removeAll(QStringLiteral("quorvel-share.log"));
    after.removeAll(QStringLiteral("quorvel-share.previous.log"));
    // With the helper's two files taken out, the listing must equal the one made before it ran, so
    // its new run has neither shifted nor removed an app log.
    EXPECT_EQ(after, appFiles);
    shared.setLogFolder(before);
}

TEST(ZimLog, DebugFlagIsReadOnce)
{
    const bool first = debugEnabled();
    QSettings settings;
    const QVariant before = settings.value(QStringLiteral("Debug"));
    // Storing the opposite of the first answer makes sure that a second read of the settings would
    // show.
    settings.setValue(QStringLiteral("Debug"), !first);
    settings.sync();
    EXPECT_EQ(debugEnabled(), first) << "a changed default takes effect at the next launch";
    if (before.isValid())
        settings.setValue(QStringLiteral("Debug"), before);
    else
        settings.remove(QStringLiteral("Debug"));
}
