/*
 * Checks how a number is spread over nested folders: qvDigits splits it into digits of a chosen
 * base with their count in front, and qvNestedDirectoryURL turns the base 1000 digits into a path
 * below a root folder. One table of numbers feeds both functions, so the split and the path are
 * held to the same rows. The tests run in temporary folders and keep computing a path apart from
 * creating its folders.
 */
#include <gtest/gtest.h>

#include "foundation/index_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct PathCase {
    quint64 number;
    const char* digits;
    const char* path;
};

// 1234567 is 1 * 1000 * 1000 + 234 * 1000 + 567, three digits, hence "3 1 234 567": the last digit
// names the file and the parts before it are folders. The rows step over the places where the
// count grows (999 to 1000) and end at the largest quint64.
const PathCase kCases[] = {
    { 0, "1 0", "1/0.dat" },
    { 7, "1 7", "1/7.dat" },
    { 999, "1 999", "1/999.dat" },
    { 1000, "2 1 0", "2/1/0.dat" },
    { 1001, "2 1 1", "2/1/1.dat" },
    { 1000000, "3 1 0 0", "3/1/0/0.dat" },
    { 1000001, "3 1 0 1", "3/1/0/1.dat" },
    { 1234567, "3 1 234 567", "3/1/234/567.dat" },
    { 123456789, "3 123 456 789", "3/123/456/789.dat" },
    { 18446744073709551615ull, "7 18 446 744 73 709 551 615", "7/18/446/744/73/709/551/615.dat" },
};

} // namespace

TEST(IndexPath, DigitsInOtherBases)
{
    EXPECT_EQ(qvDigits(0, 2), QStringList({ "1", "0" }));
    // 6 is 110 in binary, so the count 3 comes first and then 1, 1, 0.
    EXPECT_EQ(qvDigits(6, 2), QStringList({ "3", "1", "1", "0" }));
    EXPECT_EQ(qvDigits(255, 16), QStringList({ "2", "15", "15" }));
    EXPECT_EQ(qvDigits(100, 10), QStringList({ "3", "1", "0", "0" }));
}

TEST(IndexPath, WorkedExamplesWithAndWithoutCreating)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(qvDigits(c.number, 1000).join(QLatin1Char(' ')), QString::fromLatin1(c.digits));
        const QString expected = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.path);
        const QString folder = QFileInfo(expected).path();

        QString error;
        const auto computed = qvNestedDirectoryURL(c.number, dir.path(), QStringLiteral(".dat"), true, &error);
        ASSERT_TRUE(computed.has_value());
        EXPECT_EQ(*computed, expected);

        for (int round = 0; round < 2; ++round) { // an existing folder is no error
            const auto created = qvNestedDirectoryURL(c.number, dir.path(), QStringLiteral(".dat"), false, &error);
            ASSERT_TRUE(created.has_value()) << qPrintable(error);
            EXPECT_EQ(*created, expected);
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_FALSE(QFileInfo::exists(expected)) << "only the folders are made";
        }
    }
}

TEST(IndexPath, NoCreateLeavesTheDiskAlone)
{
    QTemporaryDir dir;
    const auto path
        = qvNestedDirectoryURL(1234567, dir.path() + QStringLiteral("/assets/"), QStringLiteral(".dat"), true);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, dir.path() + QStringLiteral("/assets/3/1/234/567.dat"));
    // Looks at the root itself, not just the file, since a single folder made on the way would
    // already break the rule.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/assets")));
}

TEST(IndexPath, FileInTheWayIsAnError)
{
    QTemporaryDir dir;
    // 1000 maps to 2/1/0.dat, so a plain file named "2" stands where the first folder has to go.
    QFile blocker(dir.path() + QStringLiteral("/2"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(qvNestedDirectoryURL(1000, dir.path(), QStringLiteral(".dat"), false, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile()) << "nothing is removed";
    // Readers only compute the path, so they are not affected.
    EXPECT_TRUE(qvNestedDirectoryURL(1000, dir.path(), QStringLiteral(".dat"), true).has_value());
}
