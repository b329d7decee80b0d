#include "library/asset_url.h"

#include "log_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kClient = QStringLiteral("0a1b2c3d4e5f6g7h8j9k0m1n2p");
const QString kAbcChecksum = QStringLiteral("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");

// Replaces every capital C, not only the first, so a pattern must not hold another one; a
// lower-case c, as in "scan.pdf", is left alone.
QString withClient(const char* pattern) { return QString::fromUtf8(pattern).replace(QStringLiteral("C"), kClient); }

// A fatal check here ends only this helper, not the test that called it. The file is closed on
// return, so the bytes are flushed before they are read back.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(AssetUrlParse, ValidUrls)
{
    // Without t the type is application/octet-stream, index 0 and a leading plus sign are
    // accepted, and the name may be empty. Slashes in a name are kept, with a doubled one made
    // single, and a plus in d stays a plus rather than becoming a space.
    struct Case {
        const char* url; // "C" stands for a client identifier
        qint64 index;
        qint64 size;
        const char* type;
        const char* checksum;
        const char* name;
    } cases[] = {
        { "asset:///C/5/scan.pdf?t=application/pdf&s=10&d=X", 5, 10, "application/pdf", "X", "scan.pdf" },
        { "asset:///C/5/scan.pdf?s=10&d=X", 5, 10, "application/octet-stream", "X", "scan.pdf" },
        { "asset:///C/17/Scan%20March.pdf?t=application/pdf&s=48213&d=X", 17, 48213, "application/pdf", "X",
            "Scan March.pdf" },
        { "asset:///C/3/a%3Fb.pdf?s=1&d=X", 3, 1, "application/octet-stream", "X", "a?b.pdf" },
        { "asset:///C/3/dir/sub//file.pdf?s=1&d=X", 3, 1, "application/octet-stream", "X", "dir/sub/file.pdf" },
        { "asset:///C/4?s=1&d=X", 4, 1, "application/octet-stream", "X", "" },
        { "asset:///C/0/?s=1&d=X", 0, 1, "application/octet-stream", "X", "" },
        { "asset:///C/+8/n?s=1&d=X", 8, 1, "application/octet-stream", "X", "n" },
        // a name holding "%" is decoded once and survives
        { "asset:///C/2/50%25%20off.pdf?s=1&d=X", 2, 1, "application/octet-stream", "X", "50% off.pdf" },
        // a repeated item: the last value wins
        { "asset:///C/2/n?s=1&s=2&d=X", 2, 2, "application/octet-stream", "X", "n" },
        { "asset:///C/2/n?t=text/plain;%20charset%3Dutf-8&s=1&d=a+b", 2, 1, "text/plain; charset=utf-8", "a+b", "n" },
    };
    for (const Case& c : cases) {
        const std::optional<AssetInfo> info = assetInfoFromAssetUrl(withClient(c.url));
        ASSERT_TRUE(info.has_value()) << c.url;
        EXPECT_EQ(info->clientId, kClient) << c.url;
        EXPECT_EQ(info->index, c.index) << c.url;
        EXPECT_EQ(info->size, c.size) << c.url;
        EXPECT_EQ(info->type, QString::fromUtf8(c.type)) << c.url;
        EXPECT_EQ(info->checksum, QString::fromUtf8(c.checksum)) << c.url;
        EXPECT_EQ(info->name, QString::fromUtf8(c.name)) << c.url;
    }
}

TEST(AssetUrlParse, RefusedUrlsLogTheReason)
{
    // A URL with neither s nor d warns only of the size, so the size is checked before the
    // checksum. A negative or non-numeric size counts as missing, and 99999999999999999999 does
    // not fit into a qint64, so it is no index.
    struct Case {
        const char* url;
        const char* warning; // "" when the refusal is silent
    } cases[] = {
        { "asset:///C/5/scan.pdf?t=application/pdf&s=10", "Checksum is missing!" },
        { "asset:///C/5/scan.pdf?t=application/pdf&d=X", "Size is missing!" },
        { "asset:///C/5/scan.pdf?s=ten&d=X", "Size is missing!" },
        { "asset:///C/5/scan.pdf?s=1&s&d=X", "Size is missing!" }, // the last s item has no value
        { "asset:///C/5/scan.pdf?s=-1&d=X", "Size is missing!" }, { "asset:///C/5/scan.pdf", "Size is missing!" },
        { "asset:///C/five/scan.pdf?s=1&d=X", "index is missing or wrong type" },
        { "asset:///C/-1/scan.pdf?s=1&d=X", "index is missing or wrong type" },
        { "asset:///C/99999999999999999999/n?s=1&d=X", "index is missing or wrong type" },
        { "asset:///C?s=1&d=X", "only 1 parts found" }, { "asset:///?s=1&d=X", "only 0 parts found" },
        { "file:///C/5/scan.pdf?s=1&d=X", "Expected protocol 'asset', found 'file'" },
        { "/C/5/scan.pdf?s=1&d=X", "Expected protocol 'asset', found ''" },
        // outside input must not lead out of the asset folder
        { "asset:///../5/scan.pdf?s=1&d=X", "client id is not an identifier" },
        { "asset:///%2E%2E/5/scan.pdf?s=1&d=X", "client id is not an identifier" },
        { "asset:///UPPER/5/scan.pdf?s=1&d=X", "client id is not an identifier" },
        { "asset:///C/5/bad%zz?s=1&d=X", "" }, // not a URL at all
    };
    for (const Case& c : cases) {
        LogCapture capture;
        EXPECT_FALSE(assetInfoFromAssetUrl(withClient(c.url)).has_value()) << c.url;
        const QStringList warnings = capture.messages(ZimLogLevelWarning);
        // Tests the first character, so an empty text means that silence is expected. Otherwise
        // the whole list is compared, and a second warning would fail the case as well.
        if (*c.warning)
            EXPECT_EQ(warnings, QStringList { QString::fromUtf8(c.warning) }) << c.url;
        else
            EXPECT_TRUE(warnings.isEmpty()) << c.url;
    }
    LogCapture capture;
    EXPECT_FALSE(assetInfoFromAssetUrl(std::nullopt).has_value());
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(AssetUrlBuild, RoundTripsNamesTypesAndChecksums)
{
    const AssetContentInfo pdf { 48213, QStringLiteral("application/pdf"), QStringLiteral("Scan March.pdf"),
        kAbcChecksum };
    EXPECT_EQ(assetUrlFromAssetInfo(kClient, 17, pdf),
        QStringLiteral("asset:///") + kClient + QStringLiteral("/17/Scan%20March.pdf?t=application/pdf&s=48213&d=")
            + kAbcChecksum);

    const QString names[] = { QStringLiteral("Scan March.pdf"), QStringLiteral("what?.pdf"),
        QStringLiteral("50% off.pdf"), QStringLiteral("a#b&c=d.pdf"), QStringLiteral("Rechnung Müller.pdf"),
        QStringLiteral("dir/file.pdf"), QString() };
    // Characters with a meaning in URLs have to be escaped to survive: a bare "#" in "a#b&c=d.pdf"
    // would start the fragment and cut off the query, and the "%" of "50% off.pdf" must become
    // "%25".
    for (const QString& name : names) {
        const AssetInfo info { kClient, 1234567, 3, QStringLiteral("text/plain; charset=utf-8"), kAbcChecksum, name };
        const QString url = assetUrlFromAssetInfo(info);
        EXPECT_EQ(assetInfoFromAssetUrl(url), info) << url.toStdString();
    }
    // A parsed URL's type and checksum may hold query delimiters; built again, they stay values.
    const QString values[]
        = { QStringLiteral("a&d=X"), QStringLiteral("a&t=text/html"), QStringLiteral("F&"), QStringLiteral("x=y"),
              QStringLiteral("50%"), QStringLiteral("a#b"), QStringLiteral("a+b"), QStringLiteral("?") };
    // The value serves as type and checksum at once. Unescaped, the checksum "a&d=X" would read as
    // two d items, and since the last one wins the result would be "X".
    for (const QString& value : values) {
        const AssetInfo info { kClient, 2, 3, value, value, QStringLiteral("n") };
        const QString url = assetUrlFromAssetInfo(info);
        EXPECT_EQ(assetInfoFromAssetUrl(url), info) << url.toStdString();
    }
}

TEST(AssetUrlQuery, Items)
{
    EXPECT_FALSE(queryDictionary(QStringLiteral("asset:///C/1/n")).has_value());
    EXPECT_FALSE(queryDictionary(QStringLiteral("asset:///C/1/n?")).has_value());
    const auto items = queryDictionary(QStringLiteral("asset:///C/1/n?a=1&b=x%20y&a=2&c&d="));
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->value(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(items->value(QStringLiteral("b")), QStringLiteral("x y"));
    // An item without "=" is as good as absent, while "d=" is present with an empty value.
    EXPECT_FALSE(items->contains(QStringLiteral("c")));
    EXPECT_TRUE(items->contains(QStringLiteral("d")));
}

TEST(AssetChecksum, DataAndFilesAgree)
{
    EXPECT_EQ(assetChecksumOfData("abc"), kAbcChecksum);
    const AssetContentInfo info = assetInfoFromData("abc", std::nullopt, std::nullopt);
    EXPECT_EQ(info, (AssetContentInfo { 3, QStringLiteral("application/octet-stream"), QString(), kAbcChecksum }));
    EXPECT_EQ(assetInfoFromData("abc", QStringLiteral("x.pdf"), QStringLiteral("application/pdf")).type,
        QStringLiteral("application/pdf"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 mebibyte = 1048576;
    // The chunk boundary: one chunk, one chunk plus a byte, and more than two chunks.
    for (qint64 size : { qint64(0), qint64(3), mebibyte - 1, mebibyte, mebibyte + 1, 2 * mebibyte + 17 }) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide 1048576, so neighbouring
        // chunks differ and one read twice or skipped would change the checksum.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) % 251);
        // This size takes the text with the known checksum, which the check of f3.bin after the
        // loop relies on.
        if (size == 3)
            bytes = "abc";
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(size));
        writeFile(path, bytes);
        const QString checksum = assetChecksumOfFile(path);
        EXPECT_EQ(checksum, assetChecksumOfData(bytes)) << size;
        // The length holds for 0 bytes too, so an empty file has a checksum, unlike an unreadable
        // one, which gives an empty string.
        EXPECT_EQ(checksum.size(), 43) << size;
        EXPECT_EQ(assetInfoFromFileUrl(path), assetInfoFromData(bytes, QFileInfo(path).fileName(), std::nullopt))
            << size;
    }
    EXPECT_EQ(assetChecksumOfFile(dir.filePath(QStringLiteral("f3.bin"))), kAbcChecksum);
    EXPECT_EQ(assetChecksumOfFile(dir.filePath(QStringLiteral("missing"))), QString());
    // A missing file still yields size 0, its name and a type taken from the extension; only the
    // empty checksum tells it from an empty file that was read.
    EXPECT_EQ(assetInfoFromFileUrl(dir.filePath(QStringLiteral("missing.pdf"))),
        (AssetContentInfo { 0, QStringLiteral("application/pdf"), QStringLiteral("missing.pdf"), QString() }));
    EXPECT_EQ(assetChecksumOfFile(dir.path()), QString()); // a folder cannot be read
}
