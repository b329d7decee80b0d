/*
 * Checks what goes into a support request and, above all, what stays out: log files are picked
 * from a folder, preferences become a property list without personal values, and a library package
 * is zipped without its documents. Each test builds its input in memory or in a temporary folder
 * and compares the outcome with the entries that may appear.
 */
#include "export/support_attachments.h"
#include "file_fixture.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

TEST(SupportAttachments, LogFilesAreTheDotLogFilesOnly)
{
    QTemporaryDir folder;
    for (const char* name : { "a.log", "b.txt", "c.log" })
        putFile(folder.filePath(QString::fromLatin1(name)), "line\n");
    // A directory with a matching name shows that the suffix alone is not enough to be listed.
    QDir().mkpath(folder.filePath(QStringLiteral("d.log")));
    // The lists are compared in order, so the result has to come back sorted by name.
    EXPECT_EQ(zrSupportLogFiles(folder.path()),
        QStringList({ folder.filePath(QStringLiteral("a.log")), folder.filePath(QStringLiteral("c.log")) }));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(zrSupportLogFiles(folder.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(SupportAttachments, PreferencesLeaveOutIdentifiersAndPaths)
{
    const QVariantMap values {
        { "ReminderActive", true },
        { "recoPages", 3 },
        { "VisionLanguage", "de-DE" },
        { "cid", "client" },
        { "did", "device" },
        { "AppUserID", "user" },
        { "ZRPrefLastOpenDocumentURL", "file:///home/someone/Library.quorvel" },
        { "LastFolder", "/home/someone/Scans" },
        { "NotRegistered", "kept out" },
    };
    // "NotRegistered" is missing here although it has a value, so it must be dropped. The
    // identifiers and paths are listed and must be dropped all the same, which shows that being in
    // this list is not sufficient.
    const QStringList keys { "ReminderActive", "recoPages", "VisionLanguage", "cid", "did", "AppUserID",
        "ZRPrefLastOpenDocumentURL", "LastFolder" };
    const QByteArray plist = zrSupportPreferencesPlist(values, keys);
    EXPECT_TRUE(plist.startsWith("<?xml"));
    for (const char* kept : { "<key>ReminderActive</key>", "<true/>", "<key>recoPages</key>", "<integer>3</integer>",
             "<string>de-DE</string>" })
        EXPECT_TRUE(plist.contains(kept)) << kept;
    // The search runs over the whole text, keys and values alike. "someone" occurs in both path
    // values, so one word covers the document URL and the folder.
    for (const char* left : { "cid", "client", "device", "AppUserID", "someone", "NotRegistered" })
        EXPECT_FALSE(plist.contains(left)) << left;
}

TEST(SupportAttachments, LibraryZipHoldsTheChangeLogOnly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "needs unzip";
    QTemporaryDir folder;
    const QString package = folder.filePath(QStringLiteral("My Books.quorvel"));
    putFile(package + QStringLiteral("/info.json"), "{}");
    putFile(package + QStringLiteral("/transactions/abc/0.dat"), "change");
    putFile(package + QStringLiteral("/assets/0/0/receipt.pdf"), "%PDF-1.4");
    const QString zip = folder.filePath(QStringLiteral("library.zip"));
    QString error;
    ASSERT_TRUE(zrZipLibraryLog(package, zip, &error)) << error.toStdString();

    QProcess unzip;
    // With -Z1 unzip prints just the entry names, one per line, which can be split without parsing
    // a table.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-Z1"), zip });
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0);
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    // Directories are entries of their own, with a trailing slash. Nothing below assets may show
    // up, so the receipt is left out together with its folders.
    EXPECT_EQ(names,
        QStringList({ "My Books.quorvel/info.json", "My Books.quorvel/transactions/",
            "My Books.quorvel/transactions/abc/", "My Books.quorvel/transactions/abc/0.dat" }))
        << "the change log below the package's name, no document files";

    EXPECT_FALSE(zrZipLibraryLog(folder.filePath(QStringLiteral("none.quorvel")), zip, &error));
}
