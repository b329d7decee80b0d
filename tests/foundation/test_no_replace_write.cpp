/*
 * Checks writing files inside a given folder: an existing file stays unless replacing is asked
 * for, links and paths leading outside are refused, and no temporary file remains. The tests build
 * small trees in temporary folders, call writeFileInside and compare its result with the file
 * contents and with a full listing from entriesBelow. Removing the leftovers of interrupted writes
 * and the lower-level write to a descriptor have tests of their own.
 */
#include <gtest/gtest.h>

#include "foundation/no_replace_write.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The marker for a file that cannot be opened keeps a missing file apart from an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sets up files directly, without the code under test. The file closes as the function returns, so
// the caller can look at it at once.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Hidden entries have to be listed because the temporary names start with a dot, and the System
// flag adds links whose target does not exist. Links are listed but not entered. Sorting is needed
// since the iterator promises no order.
QStringList entriesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

TEST(NoReplaceWrite, CreatesOnceAndNeverReplaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // None of the three parent folders exists yet, so the write has to create them. The space and
    // the umlaut put the encoding of file names to the test.
    const QString to = dir.filePath(QStringLiteral("client/2/1/record ü.dat"));
    QString error;
    EXPECT_EQ(writeFileInside(dir.path(), to, "first", false, &error), ContainedWriteResult::written)
        << error.toStdString();
    EXPECT_EQ(contents(to), QByteArray("first"));
    // With replace off, the existing file is reported and its first content stays; the same call
    // with replace on succeeds.
    EXPECT_EQ(writeFileInside(dir.path(), to, "second", false, &error), ContainedWriteResult::exists);
    EXPECT_EQ(contents(to), QByteArray("first"));
    EXPECT_EQ(writeFileInside(dir.path(), to, "third", true, &error), ContainedWriteResult::written);
    EXPECT_EQ(contents(to), QByteArray("third"));
    EXPECT_EQ(writeFileInside(dir.path(), dir.filePath(QStringLiteral("empty")), QByteArray(), false, &error),
        ContainedWriteResult::written);
    // Without a containing folder the path is taken by itself, and its missing parent is still
    // created.
    EXPECT_EQ(writeFileInside(QString(), dir.filePath(QStringLiteral("loose/x")), "x", false, &error),
        ContainedWriteResult::written);
    // No temporary file is ever left beside what was written.
    EXPECT_EQ(entriesBelow(dir.path()),
        QStringList({ QStringLiteral("client"), QStringLiteral("client/2"), QStringLiteral("client/2/1"),
            QStringLiteral("client/2/1/record ü.dat"), QStringLiteral("empty"), QStringLiteral("loose"),
            QStringLiteral("loose/x") }));
}

TEST(NoReplaceWrite, NeverWritesThroughALinkOrOutsideItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("package"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/transactions")) && QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/transactions/client")));
    // The target of this link does not exist, so a write that followed the link would create it
    // and show up in the listing of the outside folder.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/target"), root + QStringLiteral("/planted.dat")));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/assets")));
    struct Case {
        const char* name;
        QString path;
    };
    // The climbing path begins with the root's own text, so comparing prefixes would accept it:
    // from package/transactions the two steps up lead to the temporary folder, and from there into
    // outside.
    const Case cases[] = {
        { "own folder replaced by a link", root + QStringLiteral("/transactions/client/1/0.dat") },
        { "a link at the file's own name", root + QStringLiteral("/planted.dat") },
        { "a linked folder with new folders below", root + QStringLiteral("/assets/client/2/1/5.dat") },
        { "a path that climbs out", root + QStringLiteral("/transactions/../../outside/x.dat") },
        { "a path elsewhere", outside + QStringLiteral("/y.dat") },
    };
    for (const Case& c : cases) {
        // Permission to replace a file is no permission to leave the folder, so both settings must
        // fail alike.
        for (const bool replace : { false, true }) {
            QString error;
            EXPECT_EQ(writeFileInside(root, c.path, "data", replace, &error), ContainedWriteResult::failed) << c.name;
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
    }
    EXPECT_EQ(entriesBelow(outside), QStringList()) << "nothing reached the folder outside";
    QString error;
    // The result was checked in the loop above; this call is made for its error text, which has to
    // name the link as the cause.
    writeFileInside(root, root + QStringLiteral("/transactions/client/1/0.dat"), "data", false, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
}

TEST(NoReplaceWrite, LeftoversOfInterruptedWritesAreRecognisedAndRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("1"))));
    // A leftover is known by a leading dot together with the .tmp ending. One lies in a subfolder
    // and one at the top, while notes.tmp lacks the dot and must stay.
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("1/.0.dat.a1b2c3.tmp")), "half"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral(".asset-Xy12Ab.tmp")), "half"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("1/0.dat")), "kept"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("1/notes.tmp")), "kept"));
    QTemporaryDir other;
    ASSERT_TRUE(writeFile(other.filePath(QStringLiteral(".x.tmp")), "elsewhere"));
    ASSERT_TRUE(QFile::link(other.path(), dir.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(isContainedWriteTemporaryName(QStringLiteral(".0.dat.a1b2c3.tmp")));
    EXPECT_FALSE(isContainedWriteTemporaryName(QStringLiteral("0.dat")));
    // The two are 1/.0.dat.a1b2c3.tmp and .asset-Xy12Ab.tmp. Entering the linked folder would make
    // it three.
    EXPECT_EQ(removeContainedWriteLeftovers(dir.path()), 2);
    EXPECT_EQ(entriesBelow(dir.path()),
        QStringList(
            { QStringLiteral("1"), QStringLiteral("1/0.dat"), QStringLiteral("1/notes.tmp"), QStringLiteral("link") }));
    EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral(".x.tmp")))) << "links are not followed";
}

TEST(NoReplaceWrite, WritesEverythingAndReportsTheErrno)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data"));
    // One write call may accept just a part of a block this large, so comparing the whole content
    // shows that the rest was sent on as well.
    const QByteArray data(3 * 1024 * 1024, 'q');
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    int code = 0;
    EXPECT_TRUE(writeAllAndSync(fd, data, &code));
    ::close(fd);
    EXPECT_EQ(contents(path), data);

    // Writing to a descriptor opened for reading fails with EBADF on every run, which makes the
    // error easy to predict. The code comes back through the parameter, so the close before the
    // check cannot change it.
    const int readOnly = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(writeAllAndSync(readOnly, "x", &code));
    ::close(readOnly);
    EXPECT_EQ(code, EBADF);
}
