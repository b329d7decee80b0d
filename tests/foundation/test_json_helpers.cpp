/*
 * Checks the JSON helpers layered over JsonValue: texts for arbitrary QVariant values, conversion
 * of variant trees, the keyed encoder and decoder, and two small helpers for names and app
 * information. Header and Outer supply the encode and decode methods that the coders call, and
 * sampleHeader gives the record that the round-trip and error tests share. The error test encodes
 * that record once and then damages the text one member at a time, so its cases depend on the
 * exact output that the round-trip test pins down.
 */
#include <gtest/gtest.h>

#include "foundation/json_helpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSize>
#include <QUrl>

namespace {

// A value that reaches the helpers inside a QVariant. It must be registered with
// qvRegisterJSONEncodable first, which is why each test using it does that before building its
// input.
struct TestRate : QvJSONEncodable {
    Decimal rate;
    JsonValue jsonObject() const override { return JsonObject { { QStringLiteral("rate"), rate } }; }
};

// One member for each kind the coders are tested with. The plain fields have defaults because
// decode fills an object that already exists, field by field.
struct Header {
    QString apiVersion;
    qint64 count = 0;
    Decimal amount;
    double ratio = 0;
    bool active = false;
    QDateTime createDate;
    QByteArray data;
    std::optional<QString> note;
    std::vector<Decimal> rates;
    QMap<QString, qint64> index;

    // The order of calls does not show in the text, as the test encoder sorts its keys. The key
    // strings must match those in decode, otherwise a record would not read back.
    void encode(QvJSONKeyedEncoder& e) const
    {
        e.encode(QStringLiteral("apiVersion"), apiVersion);
        e.encode(QStringLiteral("count"), count);
        e.encode(QStringLiteral("amount"), amount);
        e.encode(QStringLiteral("ratio"), ratio);
        e.encode(QStringLiteral("active"), active);
        e.encode(QStringLiteral("createDate"), createDate);
        e.encode(QStringLiteral("data"), data);
        // An empty optional leaves the key out altogether, so the expected text below has no
        // "note" member.
        e.encodeIfPresent(QStringLiteral("note"), note);
        e.encode(QStringLiteral("rates"), rates);
        e.encode(QStringLiteral("index"), index);
    }
    void decode(QvJSONKeyedDecoder& d)
    {
        d.decode(QStringLiteral("apiVersion"), apiVersion);
        d.decode(QStringLiteral("count"), count);
        d.decode(QStringLiteral("amount"), amount);
        d.decode(QStringLiteral("ratio"), ratio);
        d.decode(QStringLiteral("active"), active);
        d.decode(QStringLiteral("createDate"), createDate);
        d.decode(QStringLiteral("data"), data);
        // Unlike the other members, this one may be absent or null without an error.
        d.decodeIfPresent(QStringLiteral("note"), note);
        d.decode(QStringLiteral("rates"), rates);
        d.decode(QStringLiteral("index"), index);
    }
};

// Nests records in a list, so that the coders have to call Header's methods from inside another
// record.
struct Outer {
    std::vector<Header> headers;
    void encode(QvJSONKeyedEncoder& e) const { e.encode(QStringLiteral("headers"), headers); }
    void decode(QvJSONKeyedDecoder& d) { d.decode(QStringLiteral("headers"), headers); }
};

// The values are picked for their edge cases: a trailing zero in 19.90, a negative count, a
// fraction of a second in the date, bytes that differ between the two base64 alphabets, and index
// keys that are out of order in the initializer.
Header sampleHeader()
{
    Header h;
    h.apiVersion = QStringLiteral("a/1");
    h.count = -3;
    h.amount = *Decimal::fromString(u"19.90");
    h.ratio = 1.9;
    h.active = true;
    h.createDate = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 250), Qt::UTC);
    h.data = QByteArray("\xfb\xff", 2);
    h.rates = { *Decimal::fromString(u"19"), *Decimal::fromString(u"5.5") };
    h.index = { { QStringLiteral("b"), 2 }, { QStringLiteral("a"), 1 } };
    return h;
}

} // namespace

TEST(JsonHelpers, SafeValueWritesEveryKind)
{
    // The comma expression registers the type and yields true, and the static makes it run once
    // per process for this test. The JsonValue test has its own copy, so either of them can run
    // alone.
    static const bool registered = (qvRegisterJSONEncodable<TestRate>(), true);
    ASSERT_TRUE(registered);
    TestRate rate;
    rate.rate = Decimal::fromInt(19);

    struct Case {
        QVariant value;
        const char* expected;
    };
    // Bytes come out as base64 in the URL alphabet without padding: 0xfb 0xff splits into the
    // six-bit groups 62, 63 and 60, written "-", "_" and "8". A Decimal loses its trailing zero
    // (12.50 gives 12.5) while a number literal keeps its text (12.50). NaN has no JSON form and
    // becomes null, and a kind without a JSON form of its own, such as QSize, ends up as a quoted
    // description.
    const Case cases[] = {
        { QVariant(), "null" },
        { QVariant::fromValue(nullptr), "null" },
        { QVariantMap(), "{}" },
        { QVariantList(), "[]" },
        { QVariantList { QVariant(), 1 }, "[null,1]" },
        { true, "true" },
        { false, "false" },
        { 3, "3" },
        { -1, "-1" },
        { 12.5, "12.5" },
        { 3.0, "3" },
        { 1.9, "1.9" },
        { qulonglong(18446744073709551615ULL), "18446744073709551615" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { QVariant::fromValue(*Decimal::fromString(u"12.50")), "12.5" },
        { QVariant::fromValue(*JsonValue::fromNumberLiteral(u"12.50")), "12.50" },
        { QByteArray(), "\"\"" },
        { QByteArray("\xfb"), "\"-w\"" }, // 4k+1 bytes: "+w==" standard
        { QByteArray("\xfb\xff"), "\"-_8\"" }, // 4k+2 bytes: "+/8=" standard
        { QByteArray("abc"), "\"YWJj\"" },
        { QUrl(QStringLiteral("https://example.org/a b?q=1")), "\"https://example.org/a%20b?q=1\"" },
        { QStringLiteral("a/b \"q\" \\ \n\t\x01\x1f"), R"("a/b \"q\" \\ \n\t\u0001\u001f")" },
        { QString::fromUtf8("\u00e9\U0001F600"), "\"\u00e9\U0001F600\"" },
        { QVariant::fromValue(rate), R"({"rate":19})" },
        { QStringList { QStringLiteral("x") }, R"(["x"])" },
        { QVariant(QSize(1, 2)), "\"QSize(1, 2)\"" },
        { QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC), R"("2024-01-02T03:04:05.000Z")" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvJSONSafeValue(c.value), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(JsonHelpers, SafeValueSortsEntriesByTheirWholeText)
{
    QVariantHash hash;
    hash[QStringLiteral("b")] = 1;
    hash[QStringLiteral("a")] = 2;
    hash[QStringLiteral("a!")] = 3;
    hash[QStringLiteral("B")] = 4;
    hash[QString::fromUtf8("\u00e9")] = 5;
    hash[QString::fromUtf8("\U0001F600")] = 6;
    hash[QString::fromUtf8("\uFF21")] = 7; // sorts before the emoji in UTF-8, after it in UTF-16
    hash[QStringLiteral("n")] = QVariant::fromValue(nullptr);
    hash[QStringLiteral("m")] = QVariantMap { { QStringLiteral("z"), 1 }, { QStringLiteral("y"), QVariantList {} } };
    // The order is that of the whole entry with its quotes, which is why "a!" stands before "a":
    // after the shared letter, "!" (0x21) meets the closing quote (0x22). Sorting the bare keys
    // would put "a" first.
    const QString expected
        = QString::fromUtf8(R"({"B":4,"a!":3,"a":2,"b":1,"m":{"y":[],"z":1},"n":null,"é":5,"Ａ":7,"😀":6})");
    EXPECT_EQ(qvJSONSafeValue(hash), expected);
    // The detour through JsonValue has to give the same text as the variant itself, for nested
    // maps and nulls too.
    EXPECT_EQ(qvJSONSafeValue(JsonValue::fromVariant(hash)), expected);
    // Equal values give equal texts whatever the insertion order.
    JsonObject forward { { QStringLiteral("x"), 1 }, { QStringLiteral("y"), 2 } };
    JsonObject backward { { QStringLiteral("y"), 2 }, { QStringLiteral("x"), 1 } };
    EXPECT_EQ(qvJSONSafeValue(JsonValue(forward)), qvJSONSafeValue(JsonValue(backward)));
    // A key needing an escape sorts by its escaped text.
    JsonObject escaped { { QStringLiteral("a\""), 1 }, { QStringLiteral("a"), 2 } };
    // After the letter a, the closing quote (0x22) of the short key is compared with the backslash
    // (0x5C) of the escaped one, so the short key comes first.
    EXPECT_EQ(qvJSONSafeValue(JsonValue(escaped)), QStringLiteral(R"({"a":2,"a\"":1})"));
}

TEST(JsonHelpers, QuoteEscapesAsRfc8259)
{
    EXPECT_EQ(qvJSONQuote(QStringLiteral("a/b")), QStringLiteral("\"a/b\""));
    EXPECT_EQ(qvJSONQuote(QStringLiteral("say \"hi\"")), QStringLiteral(R"("say \"hi\"")"));
    EXPECT_EQ(qvJSONQuote(QStringLiteral("back\\slash")), QStringLiteral(R"("back\\slash")"));
    // The control characters with a short escape use it, while 0x7f is written as it is, because
    // JSON requires escapes only below 0x20.
    EXPECT_EQ(qvJSONQuote(QStringLiteral("\b\f\n\r\t\x7f")), QStringLiteral("\"\\b\\f\\n\\r\\t\x7f\""));
    EXPECT_EQ(qvJSONQuote(QString(QChar(0))), QStringLiteral(R"("\u0000")"));
    EXPECT_EQ(qvJSONQuote(QString()), QStringLiteral("\"\""));
}

TEST(JsonHelpers, JsonValueDropsNullsAndConvertsKinds)
{
    static const bool registered = (qvRegisterJSONEncodable<TestRate>(), true);
    ASSERT_TRUE(registered);
    TestRate rate;
    rate.rate = *Decimal::fromString(u"5.5");
    QVariantMap map;
    // Both forms of null go in, a variant holding nullptr and an invalid variant, and neither key
    // may be left in the result.
    map[QStringLiteral("n")] = QVariant::fromValue(nullptr);
    map[QStringLiteral("gone")] = QVariant();
    map[QStringLiteral("data")] = QByteArray("\xfb\xff");
    map[QStringLiteral("url")] = QUrl(QStringLiteral("file:///tmp/a"));
    map[QStringLiteral("list")] = QVariantList { QVariant(), 1, QVariant::fromValue(nullptr) };
    map[QStringLiteral("rate")] = QVariant::fromValue(rate);
    const QDateTime when = QDateTime::currentDateTimeUtc();
    map[QStringLiteral("when")] = when;
    const QVariantMap result = qvJSONValue(map).toMap();
    EXPECT_EQ(result.keys(),
        (QStringList { QStringLiteral("data"), QStringLiteral("list"), QStringLiteral("rate"), QStringLiteral("url"),
            QStringLiteral("when") }));
    EXPECT_EQ(result[QStringLiteral("data")], QVariant(QStringLiteral("-_8")));
    EXPECT_EQ(result[QStringLiteral("url")], QVariant(QStringLiteral("file:///tmp/a")));
    // Nulls are dropped from lists as well, so three elements shrink to one and the indexes of
    // later elements move.
    EXPECT_EQ(result[QStringLiteral("list")].toList(), QVariantList { 1 });
    // The registered type becomes a map, with its rate still readable as a Decimal instead of a
    // rounded double.
    EXPECT_EQ(result[QStringLiteral("rate")].toMap()[QStringLiteral("rate")].value<Decimal>(), rate.rate);
    EXPECT_EQ(result[QStringLiteral("when")].toDateTime(), when);
    EXPECT_FALSE(qvJSONValue(QVariant()).isValid());
    EXPECT_FALSE(qvJSONValue(QVariant::fromValue(nullptr)).isValid());
}

TEST(JsonHelpers, JsonStringIsSortedWithUnescapedSlashesOrNone)
{
    const QVariantList columns { QVariantMap { { QStringLiteral("key"), QStringLiteral("a/b") },
        { QStringLiteral("width"), 120 }, { QStringLiteral("asc"), true } } };
    // The columns are listed as key, width, asc in the source, and the text has them in sorted
    // order with the slash left bare.
    EXPECT_EQ(qvJSONString(columns), QStringLiteral(R"([{"asc":true,"key":"a/b","width":120}])"));
    // None is returned for whatever cannot be written as strict JSON: an invalid variant, a bare
    // text at the top, raw bytes or an infinite number. This differs from qvJSONSafeValue, which
    // finds a text for such values.
    EXPECT_FALSE(qvJSONString(QVariant()).has_value());
    EXPECT_FALSE(qvJSONString(QVariant(QStringLiteral("top-level text"))).has_value());
    EXPECT_FALSE(qvJSONString(QVariantList { QByteArray("x") }).has_value());
    EXPECT_FALSE(qvJSONString(QVariantList { std::numeric_limits<double>::infinity() }).has_value());
    // A nullptr inside a list is kept as null here, whereas qvJSONValue removes it.
    EXPECT_EQ(qvJSONString(QVariantList { QVariant::fromValue(nullptr) }), QStringLiteral("[null]"));
}

TEST(JsonHelpers, EncoderWritesRecordsSortedAndDecoderReadsThemBack)
{
    const Header header = sampleHeader();
    QString error;
    const auto bytes = qvJSONEncoder().encode(header, &error);
    ASSERT_TRUE(bytes.has_value()) << error.toStdString();
    // Dates are written as seconds since the start of 2001 in UTC: one day is 86400 seconds, and
    // 1.25 more gives 86401.25. Bytes use the standard base64 alphabet with padding here, so 0xfb
    // 0xff is "+/8=" and not "-_8". The amount 19.90 appears as 19.9.
    EXPECT_EQ(*bytes,
        QByteArray(R"({"active":true,"amount":19.9,"apiVersion":"a/1","count":-3,"createDate":86401.25,)"
                   R"("data":"+/8=","index":{"a":1,"b":2},"rates":[19,5.5],"ratio":1.9})"));
    const auto back = qvJSONDecoder().decode<Header>(QByteArrayView(*bytes), &error);
    ASSERT_TRUE(back.has_value()) << error.toStdString();
    EXPECT_EQ(back->apiVersion, header.apiVersion);
    EXPECT_EQ(back->count, -3);
    EXPECT_EQ(back->amount, header.amount);
    // An exact comparison is fine, since the shortest text of a double reads back as the same
    // double.
    EXPECT_EQ(back->ratio, 1.9);
    EXPECT_TRUE(back->active);
    EXPECT_EQ(back->createDate, header.createDate);
    EXPECT_EQ(back->data, header.data);
    EXPECT_FALSE(back->note.has_value());
    EXPECT_EQ(back->rates, header.rates);
    EXPECT_EQ(back->index, header.index);

    Outer outer;
    outer.headers = { header, header };
    // Only the second record gets a note, so a decoder that carried an optional over from one
    // element to another or lost it would be noticed.
    outer.headers[1].note = QStringLiteral("n");
    const auto nested = qvJSONDecoder().decode<Outer>(QByteArrayView(*qvJSONEncoder().encode(outer)));
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(nested->headers.size(), 2u);
    EXPECT_EQ(nested->headers[1].note, QStringLiteral("n"));
    // Pretty, sorted, unescaped: the layout of the files that people may read.
    const QvJSONEncoder pretty(JsonWritePretty | JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
    // Checking the start is enough to fix the layout: two spaces of indent, a space on both sides
    // of the colon and one member per line.
    EXPECT_TRUE(pretty.encode(header)->startsWith("{\n  \"active\" : true,\n  \"amount\" : 19.9,\n"));
}

TEST(JsonHelpers, EncoderAndDecoderReportErrors)
{
    Header header = sampleHeader();
    // NaN cannot be written as a JSON number, and the encoder refuses it instead of writing null
    // as qvJSONSafeValue does.
    header.ratio = std::numeric_limits<double>::quiet_NaN();
    QString error;
    EXPECT_FALSE(qvJSONEncoder().encode(header, &error).has_value());
    // The message has to name the member, or the cause would be hard to find in a large record.
    EXPECT_TRUE(error.contains(QStringLiteral("ratio"))) << error.toStdString();

    const QByteArray good = *qvJSONEncoder().encode(sampleHeader());
    // Replaces "from" with "to" in a good text; the error must then contain the given part.
    struct Case {
        QByteArray from;
        QByteArray to;
        const char* expectedInError;
    };
    // The first case takes the comma out with the member, so the text stays valid JSON and only
    // the missing key can fail. The type cases show that nothing is converted silently: -3.5 and
    // "-3" are no integers, and 1 is no bool. Elements are named by their path, with list
    // positions counted from zero, so the second rate is rates[1] and an entry of the map is
    // index.b.
    const Case cases[] = {
        { R"("count":-3,)", "", "missing key \"count\"" },
        { R"("count":-3)", R"("count":-3.5)", "count" },
        { R"("count":-3)", R"("count":"-3")", "count" },
        { R"("count":-3)", R"("count":null)", "count" },
        { R"("active":true)", R"("active":1)", "active" },
        { R"("data":"+/8=")", R"("data":"**")", "data" },
        { R"("rates":[19,5.5])", R"("rates":[19,"5.5"])", "rates[1]" },
        { R"("index":{"a":1,"b":2})", R"("index":{"a":1,"b":true})", "index.b" },
        { R"("createDate":86401.25)", R"("createDate":"yesterday")", "createDate" },
        { "}", ",}", "at line 1" },
    };
    for (const Case& c : cases) {
        QByteArray text = good;
        // If the encoder's output changed, the replacement would do nothing and the case would
        // decode an undamaged text; this check points to the real cause.
        ASSERT_TRUE(text.contains(c.from)) << c.from.constData();
        text.replace(c.from, c.to);
        // Without clearing, a message left from the case before could satisfy the check below.
        error.clear();
        EXPECT_FALSE(qvJSONDecoder().decode<Header>(QByteArrayView(text), &error).has_value()) << text.constData();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expectedInError))) << error.toStdString();
    }
    // Members the record does not name are ignored; a null optional reads as none.
    const QByteArray extra = R"({"unknown":[1],"note":null,)" + good.mid(1);
    EXPECT_TRUE(qvJSONDecoder().decode<Header>(QByteArrayView(extra)).has_value());
}

TEST(JsonHelpers, StringMapperMapsBothWays)
{
    // "tag" and "tag2" share the external name "t", which makes the two directions differ: both
    // internal names map outward, but "t" can lead back to only one of them.
    const QVStringMapper mapper({ { QStringLiteral("doc"), QStringLiteral("d") },
        { QStringLiteral("tag"), QStringLiteral("t") }, { QStringLiteral("tag2"), QStringLiteral("t") } });
    EXPECT_EQ(mapper.toExt(QStringLiteral("doc")), QStringLiteral("d"));
    EXPECT_EQ(mapper.toInt(QStringLiteral("d")), QStringLiteral("doc"));
    // Names without a pair pass through unchanged in both directions.
    EXPECT_EQ(mapper.toExt(QStringLiteral("other")), QStringLiteral("other"));
    EXPECT_EQ(mapper.toInt(QStringLiteral("other")), QStringLiteral("other"));
    // A later pair replaces an earlier one in each direction separately.
    EXPECT_EQ(mapper.toExt(QStringLiteral("tag")), QStringLiteral("t"));
    // The pair for "tag2" comes last, so it owns the way back from "t".
    EXPECT_EQ(mapper.toInt(QStringLiteral("t")), QStringLiteral("tag2"));
}

TEST(JsonHelpers, AppNameAndVersionHaveFallbacks)
{
    // The application's name and version are global to the process. They are saved here and put
    // back before the first expectation, so other tests see them unchanged whatever this one
    // finds.
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName(QString());
    QCoreApplication::setApplicationVersion(QString());
    // The results are captured while the names are empty, as the calls below change what the
    // helpers return.
    const QString fallbackName = qvAppName();
    const QString fallbackVersion = qvAppShortVersion();
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel Space"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
    const QString setName = qvAppName();
    const QString setVersion = qvAppShortVersion();
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    EXPECT_EQ(fallbackVersion, QStringLiteral("0.0"));
    EXPECT_EQ(setName, QStringLiteral("Quorvel Space"));
    EXPECT_EQ(setVersion, QStringLiteral("2.1"));
    // Qt falls back to the executable's name when no name was set; the text is never empty.
    EXPECT_FALSE(fallbackName.isEmpty());
}
