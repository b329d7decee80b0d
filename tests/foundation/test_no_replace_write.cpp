#include <gtest/gtest.h>

#include "foundation/no_replace_write.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

TEST(NoReplaceWrite, MovesOnceAndNeverReplaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString from = dir.filePath(QStringLiteral(".new.tmp"));
    const QString to = dir.filePath(QStringLiteral("record ü.dat"));
    ASSERT_TRUE(writeFile(from, "first"));
    int code = 0;
    EXPECT_EQ(
        moveFileNoReplace(QFile::encodeName(from), QFile::encodeName(to), "first", &code), NoReplaceMoveResult::moved);
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(contents(to), QByteArray("first"));

    ASSERT_TRUE(writeFile(from, "second"));
    EXPECT_EQ(moveFileNoReplace(QFile::encodeName(from), QFile::encodeName(to), "second", &code),
        NoReplaceMoveResult::exists);
    EXPECT_EQ(contents(from), QByteArray("second")) << "the source stays for the caller";
    EXPECT_EQ(contents(to), QByteArray("first"));

    EXPECT_EQ(moveFileNoReplace(QFile::encodeName(dir.filePath(QStringLiteral("gone"))),
                  QFile::encodeName(dir.filePath(QStringLiteral("no folder/x"))), "x", &code),
        NoReplaceMoveResult::failed);
    EXPECT_EQ(code, ENOENT);
}

TEST(NoReplaceWrite, WritesEverythingAndReportsTheErrno)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data"));
    const QByteArray data(3 * 1024 * 1024, 'q');
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    int code = 0;
    EXPECT_TRUE(writeAllAndSync(fd, data, &code));
    ::close(fd);
    EXPECT_EQ(contents(path), data);

    const int readOnly = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(writeAllAndSync(readOnly, "x", &code));
    ::close(readOnly);
    EXPECT_EQ(code, EBADF);
}
