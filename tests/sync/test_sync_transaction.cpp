/*
 * Pins down the byte form of a transaction file: a JSON header line with checksum c, payload
 * length s, t and version v, then a payload holding one JSON record per line. Files come either
 * from writeTransaction or from headers built by hand around a chosen payload, and go back through
 * readTransaction or, record by record, through SyncTransactionRecords. Hand-built headers carry
 * the payload's true checksum and length where a test needs the reader to get past those checks to
 * a later one. The remaining tests cover where a file lies for its index and how a package's first
 * transaction is completed and written.
 */
#include "log_capture.h"
#include "sync/transaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The exact payload for twoRecords(): keys sorted, the slash left unescaped, and a line feed
// between the records but none after the last. That makes 58 + 1 + 49 = 108 bytes, the s value
// expected in the header.
const QByteArray kTwoRecordPayload = "{\"_id\":\"t1\",\"_type\":\"tag\",\"_v\":1,\"title\":\"Travel \\\"A/B\\\"\"}\n"
                                     "{\"_deleted\":true,\"_id\":\"d1\",\"_type\":\"doc\",\"_v\":7}";

// The keys are listed out of order on purpose, so a match with kTwoRecordPayload shows that the
// written order does not depend on the order given here.
std::vector<JsonValue> twoRecords()
{
    return {
        JsonValue(JsonObject { { QStringLiteral("title"), JsonValue(QStringLiteral("Travel \"A/B\"")) },
            { QStringLiteral("_v"), JsonValue(qint64(1)) }, { QStringLiteral("_type"), JsonValue("tag") },
            { QStringLiteral("_id"), JsonValue("t1") } }),
        JsonValue(
            JsonObject { { QStringLiteral("_v"), JsonValue(qint64(7)) }, { QStringLiteral("_type"), JsonValue("doc") },
                { QStringLiteral("_deleted"), JsonValue(true) }, { QStringLiteral("_id"), JsonValue("d1") } }),
    };
}

// Joins the parts without checking them, so a test can pair a payload with a header that does not
// fit it. Nothing is added after the payload, since one extra byte would no longer match s.
QByteArray fileWithHeader(const QByteArray& header, const QByteArray& payload) { return header + '\n' + payload; }

} // namespace

// With no records the line feed after the header still has to be there; a header without it is
// refused as invalidHeader in ReaderRefusesBrokenFiles.
TEST(SyncTransaction, EmptyTransactionIsHeaderAndLineFeed)
{
    const QByteArray file = writeTransaction({}, 1700000000);
    EXPECT_EQ(
        file, QByteArray("{\"c\":\"47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU\",\"s\":0,\"t\":1700000000,\"v\":1}\n"));
    SyncTransactionReadError error;
    const auto read = readTransaction(file, &error);
    ASSERT_TRUE(read) << qPrintable(error.toString());
    EXPECT_TRUE(read->changes.empty());
    EXPECT_EQ(read->header.t, 1700000000);
    EXPECT_EQ(read->header.s, 0);
}

TEST(SyncTransaction, TwoRecordsHaveTheirExactBytesAndReadBack)
{
    const QByteArray file = writeTransaction(twoRecords(), 1712345678);
    // Compares whole files rather than parsed values, so a change in key order, escaping or
    // checksum encoding fails here even if reading back still works.
    EXPECT_EQ(file,
        fileWithHeader("{\"c\":\"XuwBFrAjriHqIC55WKTs4S0Ph0xU5WyQzjPBdlLMYrA\",\"s\":108,\"t\":1712345678,\"v\":1}",
            kTwoRecordPayload));
    const auto read = readTransaction(file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->changes.size(), 2u);
    EXPECT_EQ(read->changes[0], twoRecords()[0]);
    EXPECT_EQ(read->changes[1], twoRecords()[1]);
    EXPECT_EQ(read->changes[0]["title"].toString(), QStringLiteral("Travel \"A/B\""));
}

// Records are split at line feeds, so a raw one inside a text would cut its record in two. The
// writer has to escape it, and the reader has to restore the same text.
TEST(SyncTransaction, LineBreaksInsideTextsStayInsideTheirLine)
{
    const std::vector<JsonValue> records { JsonValue(
        JsonObject { { QStringLiteral("notes"), JsonValue(QStringLiteral("one\ntwo\r\nthree\u2028")) } }) };
    const QByteArray file = writeTransaction(records, 1);
    // The single line feed is the one ending the header: one record needs no separator, and the
    // breaks inside the note are escaped.
    EXPECT_EQ(file.count('\n'), 1);
    const auto read = readTransaction(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->changes, records);
}

TEST(SyncTransaction, ReaderRefusesBrokenFiles)
{
    const QByteArray good = writeTransaction(twoRecords(), 5);
    const QByteArray header = good.left(good.indexOf('\n'));
    QByteArray changedByte = good;
    // The file ends in "_v":7} so the third byte from the end is the colon. Overwriting it keeps
    // the length at 108, which lets the file pass the length check and fail on the checksum,
    // before the broken JSON is reported.
    changedByte[changedByte.size() - 3] = 'X';
    const QByteArray payloadBadJson = "{\"a\":1}\n{broken";

    struct Case {
        const char* name;
        QByteArray data;
        SyncTransactionError error;
    };
    // Gives a header whose checksum and length fit the payload, so the bad record line or the
    // version is the one thing left to refuse.
    auto headerFor = [](const QByteArray& payload, int version) {
        return QByteArray("{\"c\":\"") + syncTransactionChecksum(payload).toLatin1()
            + "\",\"s\":" + QByteArray::number(payload.size()) + ",\"t\":1,\"v\":" + QByteArray::number(version) + "}";
    };
    // Each case pins one error code. A length that differs from s is dataCorruption, whether
    // longer (109 bytes against 108) or shorter (98), while the right length with other bytes is
    // invalidChecksum.
    const Case cases[] = {
        { "missing data", QByteArray(), SyncTransactionError::missingData },
        { "no line feed at all", header, SyncTransactionError::invalidHeader },
        { "only line feeds", "\n\n\n", SyncTransactionError::invalidHeader },
        { "header is no JSON", fileWithHeader("{c:1}", ""), SyncTransactionError::invalidHeader },
        { "header lacks a key", fileWithHeader("{\"c\":\"x\",\"s\":0,\"t\":1}", ""),
            SyncTransactionError::invalidHeader },
        { "header key of the wrong kind", fileWithHeader("{\"c\":1,\"s\":0,\"t\":1,\"v\":1}", ""),
            SyncTransactionError::invalidHeader },
        { "trailing line feed", good + '\n', SyncTransactionError::dataCorruption },
        { "truncated payload", good.left(good.size() - 10), SyncTransactionError::dataCorruption },
        { "one changed byte", changedByte, SyncTransactionError::invalidChecksum },
        { "record line that is no JSON", fileWithHeader(headerFor(payloadBadJson, 1), payloadBadJson),
            SyncTransactionError::invalidRecord },
        { "version 2", fileWithHeader(headerFor(kTwoRecordPayload, 2), kTwoRecordPayload),
            SyncTransactionError::unsupportedVersion },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a code left by the previous case cannot satisfy this
        // one.
        SyncTransactionReadError error;
        EXPECT_FALSE(readTransaction(c.data, &error));
        EXPECT_EQ(error.error, c.error) << qPrintable(error.toString());
    }
}

TEST(SyncTransaction, ReaderHoldsToItsSizeAndRecordLimits)
{
    // `records` lines of "1"; blank lines between the first ones do not count as records.
    auto fileOf = [](qsizetype records, int blankLines) {
        // The first blankLines separators are doubled. For example, fileOf(3, 1) gives "1", two
        // line feeds, "1", one line feed, "1": 6 bytes and 3 records.
        QByteArray payload;
        payload.reserve(2 * records + blankLines);
        for (qsizetype i = 0; i < records; ++i) {
            if (i > 0)
                payload += i <= blankLines ? "\n\n" : "\n";
            payload += '1';
        }
        return QByteArray("{\"c\":\"") + syncTransactionChecksum(payload).toLatin1()
            + "\",\"s\":" + QByteArray::number(payload.size()) + ",\"t\":1,\"v\":1}\n" + payload;
    };
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<SyncTransactionError> error;
    };
    // The limits are inclusive: exactly kSyncTransactionMaxRecords is read and one more is
    // refused. The oversized file is nothing but line feeds, which at a small size would give
    // invalidHeader, so tooLarge shows which check comes first.
    const Case cases[] = {
        { "as many records as allowed", fileOf(kSyncTransactionMaxRecords, 0), std::nullopt },
        { "blank lines are no records", fileOf(kSyncTransactionMaxRecords, 10), std::nullopt },
        { "one record more", fileOf(kSyncTransactionMaxRecords + 1, 0), SyncTransactionError::tooManyRecords },
        // Refused before its header is looked at.
        { "one byte over the size", QByteArray(kSyncTransactionMaxFileBytes + 1, '\n'),
            SyncTransactionError::tooLarge },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncTransactionReadError error;
        const auto read = readTransaction(c.data, &error);
        // A case without an error must be read, and a case with one must not.
        EXPECT_EQ(read.has_value(), !c.error) << qPrintable(error.toString());
        if (c.error) {
            EXPECT_EQ(error.error, *c.error);
        } else if (read) {
            // Holds for both accepted cases, so the ten blank lines added nothing to the count.
            EXPECT_EQ(qsizetype(read->changes.size()), kSyncTransactionMaxRecords);
        }
    }
}

TEST(SyncTransaction, ReaderAcceptsLeadingLineFeedsAndSkipsBlankPayloadLines)
{
    const QByteArray good = writeTransaction(twoRecords(), 5);
    // The two extra line feeds come before the header and are not part of the payload, so s and
    // the checksum still fit.
    const auto leading = readTransaction("\n\n" + good);
    ASSERT_TRUE(leading);
    EXPECT_EQ(leading->changes.size(), 2u);

    // A hand-made payload with a blank line: still read, the blank line counted in the length.
    const QByteArray payload = "{\"a\":1}\n\n[2]";
    // Here s is 12: 7 bytes for the object, 2 line feeds and 3 bytes for the array.
    const QByteArray header = QByteArray("{\"c\":\"") + syncTransactionChecksum(payload).toLatin1()
        + "\",\"s\":" + QByteArray::number(payload.size()) + ",\"t\":3,\"v\":1}";
    const auto blank = readTransaction(header + '\n' + payload);
    ASSERT_TRUE(blank);
    ASSERT_EQ(blank->changes.size(), 2u);
    // A record may be any JSON value here, not just an object; the reader leaves that judgement to
    // its caller.
    EXPECT_TRUE(blank->changes[1].isArray());

    // The only line feed is the last byte: an empty payload that matches s = 0.
    EXPECT_TRUE(readTransaction(writeTransaction({}, 9)));
}

// The index is split into groups of three digits, written without leading zeros, and the number of
// groups comes first. So 1000005 becomes 3, then 1, 0 and 5. Without the leading count, index 1
// with no suffix would be a file named 1 just where index 1000 needs a directory named 1.
TEST(SyncTransaction, FilesLieAtTheirNestedIndexPath)
{
    const struct {
        qint64 index;
        const char* path;
    } cases[] = { { 0, "/c/1/0.dat" }, { 999, "/c/1/999.dat" }, { 1000, "/c/2/1/0.dat" }, { 1000005, "/c/3/1/0/5.dat" },
        { 1234567, "/c/3/1/234/567.dat" } };
    for (const auto& c : cases)
        EXPECT_EQ(syncTransactionPath(QStringLiteral("/c"), c.index, QStringLiteral(".dat")), QLatin1String(c.path));
    EXPECT_EQ(syncTransactionPath(QStringLiteral("/c"), 7, QString()), QStringLiteral("/c/1/7"));
}

// A package's first transaction is written at index 0 of the given creator. Missing fields are
// filled in, given ones are kept, and a second write to the same place fails.
TEST(SyncTransaction, InitialChangesAreCompletedAndNeverReplaced)
{
    QTemporaryDir package;
    ASSERT_TRUE(package.isValid());
    // One record lacks its bookkeeping fields, one entry is no object, and one brings its own _id,
    // _v and created.
    const std::vector<JsonValue> changes {
        JsonValue(
            JsonObject { { QStringLiteral("_type"), JsonValue("tag") }, { QStringLiteral("title"), JsonValue("A") } }),
        JsonValue(JsonArray { JsonValue(1) }),
        JsonValue(JsonObject { { QStringLiteral("_type"), JsonValue("doc") },
            { QStringLiteral("_id"), JsonValue("d1") }, { QStringLiteral("_v"), JsonValue(qint64(3)) },
            { QStringLiteral("created"), JsonValue(qint64(100)) } }),
    };
    ASSERT_TRUE(transactionWriteInitalChanges(package.path(), QStringLiteral("w"), QStringLiteral("creator"), changes));
    const QString path = package.filePath(QStringLiteral("transactions/creator/1/0.dat"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const auto read = readTransaction(written);
    ASSERT_TRUE(read);
    // Three entries went in and two come out: the array is dropped, so changes[1] below is the
    // third entry.
    ASSERT_EQ(read->changes.size(), 2u);
    const JsonValue& first = read->changes[0];
    // toInt64 gives an optional, and an empty one does not equal 0, so this shows that _v was
    // really written.
    EXPECT_EQ(first["_v"].toInt64(), 0);
    EXPECT_EQ(first["_id"].toString().size(), 26);
    EXPECT_EQ(first["_deleted"], JsonValue(false));
    // The value is filled in during the write, so it can only be held against a lower bound.
    EXPECT_GT(first["created"].toInt64().value_or(0), 1600000000);
    EXPECT_EQ(read->changes[1]["_id"].toString(), QStringLiteral("d1"));
    EXPECT_EQ(read->changes[1]["_v"].toInt64(), 3);
    EXPECT_EQ(read->changes[1]["created"].toInt64(), 100);

    LogCapture logs;
    // Even an empty list of changes is refused, because the file at index 0 already exists.
    EXPECT_FALSE(transactionWriteInitalChanges(package.path(), QStringLiteral("w"), QStringLiteral("creator"), {}));
    EXPECT_TRUE(logs.contains(QStringLiteral("Error writing changes: "), ZimLogLevelError));
    // The earlier readAll left the position at the end, so without the rewind this would read
    // nothing.
    file.seek(0);
    EXPECT_EQ(file.readAll(), written);
}

// Reading record by record must give what readTransaction gives. The difference is when a bad line
// shows: here the good records before it are handed out first.
TEST(SyncTransaction, RecordsAreGivenOneAtATimeAsTheWholeReaderReadsThem)
{
    std::vector<JsonValue> records = twoRecords();
    records.push_back(JsonValue(QStringLiteral("not an object")));
    const QByteArray file = writeTransaction(records, 5);
    SyncTransactionReadError error;
    std::optional<SyncTransactionRecords> stream = SyncTransactionRecords::open(file, &error);
    ASSERT_TRUE(stream) << qPrintable(error.toString());
    EXPECT_EQ(stream->header().t, 5);
    EXPECT_EQ(stream->recordCount(), 3);
    std::vector<JsonValue> given;
    // next() returns nothing both on failure and after the last record, so the loop asks atEnd()
    // and treats an empty result as an error.
    while (!stream->atEnd()) {
        std::optional<JsonValue> record = stream->next(&error);
        ASSERT_TRUE(record) << qPrintable(error.toString());
        given.push_back(std::move(*record));
    }
    EXPECT_EQ(given, readTransaction(file)->changes);
    EXPECT_FALSE(stream->next()) << "nothing after the end";

    // A line that is no JSON is found when it is reached, and ends the records.
    const QByteArray payload = kTwoRecordPayload + "\n\n{\"_id\":";
    const QByteArray damaged = fileWithHeader("{\"c\":\"" + syncTransactionChecksum(payload).toLatin1()
            + "\",\"s\":" + QByteArray::number(payload.size()) + ",\"t\":1,\"v\":1}",
        payload);
    stream = SyncTransactionRecords::open(damaged, &error);
    ASSERT_TRUE(stream) << "the file's frame is sound";
    // The blank line is not counted but the broken one is, so the count says how many lines hold
    // something, not how many will parse.
    EXPECT_EQ(stream->recordCount(), 3);
    EXPECT_TRUE(stream->next());
    EXPECT_TRUE(stream->next());
    EXPECT_FALSE(stream->next(&error));
    EXPECT_EQ(error.error, SyncTransactionError::invalidRecord);
    EXPECT_TRUE(error.detail.startsWith(QStringLiteral("payload line 4: "))) << qPrintable(error.detail);
    // A failed record ends the stream, so a loop on atEnd() stops instead of meeting the same line
    // again.
    EXPECT_TRUE(stream->atEnd());
    // A header lacking c, s and t already fails in open(), unlike a bad record line, which waits
    // for next().
    EXPECT_FALSE(SyncTransactionRecords::open(QByteArray("{\"v\":1}\n"), &error));
    EXPECT_EQ(error.error, SyncTransactionError::invalidHeader);
}
