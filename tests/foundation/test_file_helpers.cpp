/*
 * Checks how URLs, path text and bookmark bytes are turned into one another, and what is logged
 * when that fails. The fixture supplies a real folder and captures warnings, and the tables run
 * each kind of input through the helpers. The type of the variant decides how its content is read,
 * so the same characters can give different results as text and as bytes. Warnings are collected
 * after each failing case, so a line can be matched to the call that caused it.
 */
#include <gtest/gtest.h>

#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "log_capture.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

class FileHelpers : public ::testing::Test {
protected:
    // The folder name has a space and a non-ASCII letter, so a slip in URL escaping or UTF-8
    // conversion changes the result.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/watched ü");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QTemporaryDir dir;
    QString folder;
    LogCapture warnings;
};

} // namespace

TEST_F(FileHelpers, UrlAndPathFromEachKindOfObject)
{
    const QString missing = dir.path() + QStringLiteral("/not there.pdf");
    const QUrl web(QStringLiteral("https://example.com/a.pdf"));
    struct Case {
        const char* what;
        QVariant object;
        QUrl url;
        QString path;
    };
    // A missing path still resolves, as existence isn't checked here. The bookmark holds the same
    // characters as the path text, but as a byte array: it yields a URL and no path. Unsupported
    // input gives empty results without a warning.
    const Case cases[] = {
        { "file URL", QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder), folder },
        { "path text", folder, QUrl::fromLocalFile(folder), folder },
        { "missing path", missing, QUrl::fromLocalFile(missing), missing },
        { "web URL", web, QUrl(), QString() },
        { "bookmark", folder.toUtf8(), QUrl::fromLocalFile(folder), QString() },
        { "number", 42, QUrl(), QString() },
        { "null", QVariant(), QUrl(), QString() },
        { "empty text", QString(), QUrl(), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qvFileURL(c.object), c.url);
        EXPECT_EQ(qvFilePath(c.object), c.path);
    }
    EXPECT_TRUE(warnings.takeMessages(ZimLogLevelWarning).isEmpty());

    const QString relative = QStringLiteral("some/file.txt");
    // Relative text is resolved against the current directory, unlike relative bookmark data,
    // which is refused.
    EXPECT_EQ(qvFileURL(relative), QUrl::fromLocalFile(QDir::current().absoluteFilePath(relative)));
}

TEST_F(FileHelpers, BookmarksRoundTripAndStaleOnesStillResolve)
{
    const QByteArray secure = qvFileSecureBookmark(QUrl::fromLocalFile(folder));
    const QByteArray alias = qvFileBookmark(folder);
    // Both kinds of bookmark are simply the UTF-8 bytes of the path, which is why they compare
    // equal.
    EXPECT_EQ(secure, folder.toUtf8());
    EXPECT_EQ(alias, secure);
    EXPECT_EQ(qvFileBookmark(secure), secure) << "bookmark data is accepted like any file reference";
    // Must follow the creation of the bookmarks, because making one for a missing file fails,
    // whereas resolving an existing one does not.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(qvFileURL(secure), QUrl::fromLocalFile(folder)) << "a stale bookmark still resolves";
    EXPECT_TRUE(warnings.takeMessages(ZimLogLevelWarning).isEmpty());
}

TEST_F(FileHelpers, FailuresGiveEmptyResultsAndOneWarning)
{
    const QUrl web(QStringLiteral("https://example.com/"));
    const QString missing = dir.path() + QStringLiteral("/gone");
    struct Case {
        const char* what;
        std::function<bool()> emptyResult;
        const char* linePrefix; // nullptr: no line
    };
    // The calls are wrapped in functions so that each runs, and logs, inside its own loop step.
    // Bookmark data appears in the warning as hex: "a/b" becomes 612f62. The secure variant takes
    // file URLs; text and bytes give an empty result silently, while a web URL is logged.
    const Case cases[] = {
        { "garbage bookmark", [] { return qvFileURL(QByteArray("\xff\xfe", 2)).isEmpty(); },
            "qvFileURL bookmark extraction for <fffe> failed: " },
        { "relative bookmark", [] { return qvFileURL(QByteArray("a/b")).isEmpty(); },
            "qvFileURL bookmark extraction for <612f62> failed: " },
        { "empty bookmark", [] { return qvFileURL(QByteArray()).isEmpty(); },
            "qvFileURL bookmark extraction for <> failed: " },
        { "secure from text", [&] { return qvFileSecureBookmark(folder).isEmpty(); }, nullptr },
        { "secure from data", [&] { return qvFileSecureBookmark(folder.toUtf8()).isEmpty(); }, nullptr },
        { "secure from web URL", [&] { return qvFileSecureBookmark(web).isEmpty(); },
            "qvFileSecureBookmark creation for https://example.com/ failed: " },
        { "secure of missing file", [&] { return qvFileSecureBookmark(QUrl::fromLocalFile(missing)).isEmpty(); },
            "qvFileSecureBookmark creation for file://" },
        { "alias of missing file", [&] { return qvFileBookmark(missing).isEmpty(); }, "qvFileBookmark creation for /" },
        { "alias of a number", [] { return qvFileBookmark(7).isEmpty(); },
            "qvFileBookmark creation for (int) failed: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.emptyResult());
        // Expecting at most one line per case relies on this call also clearing what it returns;
        // otherwise earlier warnings would be counted again.
        const QStringList lines = warnings.takeMessages(ZimLogLevelWarning);
        if (!c.linePrefix) {
            EXPECT_TRUE(lines.isEmpty()) << qPrintable(lines.join(QLatin1Char('\n')));
            continue;
        }
        // Stops here on a wrong count, since the checks below index the first line.
        ASSERT_EQ(lines.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.linePrefix))) << qPrintable(lines[0]);
        EXPECT_GT(lines[0].size() - lines[0].indexOf(QStringLiteral("failed: ")), 8) << "the reason is given";
    }
}
