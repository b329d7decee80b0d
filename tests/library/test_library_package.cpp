/*
 * Covers the helpers for a library package on disk: the read-me text put into its folder, which
 * texts count as identifiers, how a path becomes a library URL and whether one path lies under
 * another. The helpers are called directly with literal inputs, without opening a library. The
 * read-me tests work in temporary folders, while the others compare text alone.
 */
#include "library/library_package.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(LibraryReadme, WritesTheExactBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeReadmeFile(dir.path());
    QFile file(dir.filePath(QStringLiteral("README.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so this compares bytes: the spaces before some
    // line ends count, and the last line has no line end.
    const QByteArray expected = "****************************************************\n"
                                "*** DO NOT MODIFY FILES IN THIS FOLDER MANUALLY! ***\n"
                                "****************************************************\n"
                                "\n"
                                "This is a library package from Quorvel Space. \n"
                                "\n"
                                "Technical details can be found here: \n"
                                "\n"
                                "https://quorvel.example/docs\n"
                                "\n"
                                "All data in this package is managed by the Quorvl Space application, \n"
                                "so please do not change anything manually as this will cause \n"
                                "data corruption and may result in data loss!";
    EXPECT_EQ(file.readAll(), expected);
}

TEST(LibraryReadme, ReplacesAnOldFileAndIgnoresMissingFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile old(dir.filePath(QStringLiteral("README.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // 5000 bytes are more than the read-me has, so a write that did not truncate would leave x
    // characters at the end and the size at 5000.
    old.write(QByteArray(5000, 'x'));
    old.close();
    writeReadmeFile(dir.path());
    EXPECT_EQ(QFileInfo(old.fileName()).size(), readmeFileText().toUtf8().size());

    // Neither having no path nor naming a missing folder may fail, and the second must not create
    // the folder on the way.
    writeReadmeFile(std::nullopt);
    writeReadmeFile(dir.filePath(QStringLiteral("missing/folder")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(LibraryPackageNames, IdentifierText)
{
    // The long valid text is the whole alphabet: 10 digits and 22 lower-case letters, 32
    // characters. Dots and both kinds of slash, which have a meaning in paths, are refused, and so
    // is empty text.
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        { "0123456789abcdefghjkmnpqrtuvwxyz", true },
        { "a", true },
        { "", false },
        { "..", false },
        { ".", false },
        { "a/b", false },
        { "ABC", false }, // upper case is not in the alphabet
        { "ilos", false }, // nor are i, l, o, s
        { "abc def", false },
        { "a\\b", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isIdentifierText(QString::fromUtf8(c.text)), c.valid) << c.text;
    // The limit lies between these two lines: 64 characters pass, 65 do not.
    EXPECT_TRUE(isIdentifierText(QString(64, QLatin1Char('a'))));
    EXPECT_FALSE(isIdentifierText(QString(65, QLatin1Char('a'))));
}

TEST(LibraryPackageNames, LibraryUrlIsCleanedEncodedAndEndsWithSlash)
{
    EXPECT_EQ(libraryUrlForPath(QStringLiteral("/home/u/My Books.quorvel")).toString(QUrl::FullyEncoded),
        QStringLiteral("file:///home/u/My%20Books.quorvel/"));
    // Here "./" and "x/.." fall away, and the slash already at the end is not doubled.
    EXPECT_EQ(libraryUrlForPath(QStringLiteral("/home/u/./x/../Lib.quorvel/")).toString(QUrl::FullyEncoded),
        QStringLiteral("file:///home/u/Lib.quorvel/"));
    // The letter ü is two bytes in UTF-8, C3 and BC, and each is percent-encoded on its own.
    EXPECT_EQ(libraryUrlForPath(QStringLiteral("/home/u/Bücher.quorvel")).toString(QUrl::FullyEncoded),
        QStringLiteral("file:///home/u/B%C3%BCcher.quorvel/"));
}

TEST(LibraryPackageNames, PathLiesUnder)
{
    // Dots are resolved before comparing: in /data/x/../../etc the first ".." cancels x and the
    // second leaves /data, which gives /etc. The folder itself counts as lying under itself.
    struct Case {
        const char* path;
        bool under;
    } cases[] = {
        { "/data/x", true },
        { "/data/x/y/z.dat", true },
        { "/data", true },
        { "/data/x/../../etc", false },
        { "/database", false }, // a common prefix is not a parent folder
        { "/etc/passwd", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathLiesUnder(QString::fromUtf8(c.path), QStringLiteral("/data")), c.under) << c.path;
}
