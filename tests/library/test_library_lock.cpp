/*
 * Tries the lock on a library folder both inside this process and from a second copy of this same
 * test program. The parent hands the folder over in an environment variable and filters the child
 * down to one test, which tries the lock, prints the message and ends with an exit code for the
 * parent to judge. The cases are a live holder, a dead one, left-over or altered lock files, a
 * link in the lock file's place and a folder that cannot be made. A QCoreApplication has to exist
 * first, because the child is started from its applicationFilePath().
 */
#include "library/library_lock.h"

#include "file_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The helper sets this for the child alone, so its presence tells the second process from a normal
// run.
const char* kChildFolderVariable = "QUORVEL_TEST_LOCK_FOLDER";

/// Runs this test program again as a second process that tries to lock `folder`; gives its exit
/// code (0 locked, 3 refused) and what it printed.
std::pair<int, QString> tryLockInAnotherProcess(const QString& folder)
{
    QProcess child;
    // setProcessEnvironment replaces what the child would inherit, so the full system environment
    // is copied first and the folder added to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFolderVariable), folder);
    child.setProcessEnvironment(environment);
    // The filter also keeps the child from running the other tests, which would start children of
    // their own.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=LibraryLockChild.TryLock"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    // A child that does not finish within 60 seconds gives -1. That is neither 0 nor 3, so the
    // callers' comparisons fail instead of taking it for an answer.
    if (!child.waitForFinished(60000))
        return { -1, QString() };
    // The output also holds what the test framework prints, so callers look for a part of it and
    // do not compare the whole.
    return { child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()) };
}

} // namespace

// The body of the second process; does nothing in a normal run.
TEST(LibraryLockChild, TryLock)
{
    const QByteArray folder = qgetenv(kChildFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as the second process of LibraryLock tests";
    QString message;
    auto lock = LibraryLock::tryLock(QString::fromUtf8(folder), &message);
    std::printf("MESSAGE:%s\n", message.toUtf8().constData());
    // _Exit need not flush C streams, and output to a pipe is usually buffered, so without this
    // the message could be lost.
    std::fflush(stdout);
    // No destructors run here, so the lock object never releases and its file stays behind as
    // after a crash; the test of a dead holder depends on that. A refusal gives 3 because a failed
    // test run already gives 1.
    std::_Exit(lock ? 0 : 3);
}

TEST(LibraryLock, ASecondProcessIsRefusedWithAClearMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither data nor ws.hash exists yet, so tryLock has to make the whole path before it can
    // lock.
    const QString folder = dir.filePath(QStringLiteral("data/ws.hash"));
    QString message;
    auto lock = LibraryLock::tryLock(folder, &message);
    ASSERT_NE(lock, nullptr) << message.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(LibraryLock::lockFileName())));

    const auto [refusedCode, refusedOutput] = tryLockInAnotherProcess(folder);
    EXPECT_EQ(refusedCode, 3);
    EXPECT_TRUE(refusedOutput.contains(QStringLiteral("already open in another running Quorvel Space")))
        << refusedOutput.toStdString();
    // The child is the one refused, so the process id in its message has to be that of this
    // process, the holder.
    EXPECT_TRUE(refusedOutput.contains(QString::number(QCoreApplication::applicationPid())));

    // The same process cannot take it twice either.
    EXPECT_EQ(LibraryLock::tryLock(folder, &message), nullptr);
    EXPECT_FALSE(message.isEmpty());

    lock.reset();
    EXPECT_EQ(tryLockInAnotherProcess(folder).first, 0);
}

TEST(LibraryLock, ALockOfADeadProcessIsTakenOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    // The child locks and exits without unlocking (it ends with _Exit), leaving its lock file.
    ASSERT_EQ(tryLockInAnotherProcess(folder).first, 0);
    // Secures the premise: without a file left behind, the next line would show no more than a
    // first lock.
    ASSERT_TRUE(QFile::exists(QDir(folder).filePath(LibraryLock::lockFileName())));
    EXPECT_NE(LibraryLock::tryLock(folder), nullptr);
}

// Only a live holder keeps a library: whatever a lock file left behind holds is at most a message.
TEST(LibraryLock, LeftOverLockFilesNeverLockAnyoneOut)
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const struct {
        const char* name;
        // The garbage case passes its length, 14 (3 bytes, 8 characters of text, 3 line ends),
        // because it starts with a zero byte and would otherwise be read as an empty C string.
        QByteArray content;
    } cases[] = {
        { "empty", QByteArray() },
        { "garbage", QByteArray("\x00\xff\x01 no lock\n\n\n", 14) },
        { "a holder on another machine", "4242\nquorvel\nanother-machine\n" },
        { "a live process of this machine that holds nothing", self + '\n' + program + '\n' + host + '\n' },
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        putFile(dir.filePath(LibraryLock::lockFileName()), c.content);
        QString message;
        auto lock = LibraryLock::tryLock(dir.path(), &message);
        EXPECT_NE(lock, nullptr) << c.name << ": " << message.toStdString();
        if (lock) {
            EXPECT_EQ(tryLockInAnotherProcess(dir.path()).first, 3) << c.name << ": the lock taken holds";
        }
    }
}

TEST(LibraryLock, TheHoldersTextIsOnlyTheMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto lock = LibraryLock::tryLock(dir.path());
    ASSERT_NE(lock, nullptr);
    // Emptied or overwritten meanwhile, the file still stands for a live holder.
    putFile(dir.filePath(LibraryLock::lockFileName()), "garbage");
    QString message;
    EXPECT_EQ(LibraryLock::tryLock(dir.path(), &message), nullptr);
    EXPECT_TRUE(message.contains(QStringLiteral("already open in another running Quorvel Space")))
        << message.toStdString();
    EXPECT_EQ(tryLockInAnotherProcess(dir.path()).first, 3);
    lock.reset();
    // An orderly release takes the file away, unlike the _Exit of the child, which leaves it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(LibraryLock::lockFileName()))) << "released locks are removed";
    EXPECT_NE(LibraryLock::tryLock(dir.path()), nullptr);
}

TEST(LibraryLock, APlantedLinkIsRefusedAndItsTargetLeftAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    putFile(target, "keep");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    // The link sits exactly where the lock file would go. If it were followed, the holder's text
    // would replace "keep" in the target, which the last check would show.
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("data/")) + LibraryLock::lockFileName()));
    QString message;
    EXPECT_EQ(LibraryLock::tryLock(dir.filePath(QStringLiteral("data")), &message), nullptr);
    EXPECT_TRUE(message.contains(QStringLiteral("cannot be locked"))) << message.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray("keep"));
}

TEST(LibraryLock, AFolderThatCannotBeMadeIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file cannot have children, so making file/sub fails whatever rights the user has; a
    // folder without write permission would not stop a superuser.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString message;
    EXPECT_EQ(LibraryLock::tryLock(dir.filePath(QStringLiteral("file/sub")), &message), nullptr);
    EXPECT_TRUE(message.contains(QStringLiteral("cannot be created")));
}
