/*
 * Checks the JSON value type from text to tree and back: parsing with error positions and a depth
 * limit, writing in compact, sorted and pretty form, lookup in objects, and conversion to and from
 * QVariant. Numbers are the recurring concern, since they keep their literal text and are turned
 * into integers, decimals or doubles only on request. Several tests write a value and parse the
 * result again, so the parser and the writer also check each other. The helper parsed serves the
 * tests that expect valid input.
 */
#include <gtest/gtest.h>

#include "foundation/json_value.h"

#include <QDateTime>
#include <QUrl>

namespace {

// For texts that must be valid. A failure is reported with its position, and a null value is
// returned so that the caller's own checks can carry on. EXPECT is used because gtest's fatal
// ASSERT needs a function returning void.
JsonValue parsed(const char* utf8)
{
    JsonParseError error;
    const auto value = JsonValue::parse(QByteArrayView(utf8), &error);
    EXPECT_TRUE(value.has_value()) << utf8 << ": " << error.toString().toStdString();
    return value.value_or(JsonValue());
}

} // namespace

TEST(JsonValue, ParsesEveryKindAndKeepsNumberLiterals)
{
    const JsonValue v = parsed(R"( {"b": [1, -0.50, 1e3, 2E-2, 12345678901234567890123456789012345678901234],
        "a": {"s": "x\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "t": true, "f": false, "n": null}, "e": "", "o": {}, "l": []} )");
    ASSERT_TRUE(v.isObject());
    // The keys come in the order of the text, b before a; sorting happens only when a writer is
    // asked for it.
    EXPECT_EQ(v.toObject().keys(), (QStringList { u"b"_qs, u"a"_qs, u"e"_qs, u"o"_qs, u"l"_qs }));
    const JsonArray& numbers = v["b"].toArray();
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(numbers[1].numberLiteral(), u"-0.50");
    EXPECT_EQ(numbers[1].toDecimal(), Decimal::fromString(u"-0.5"));
    // An exponent does not stop a number from being an integer: 1e3 is exactly 1000.
    EXPECT_EQ(numbers[2].toInt64(), 1000);
    EXPECT_EQ(numbers[3].toDecimal()->toString(), u"0.02");
    EXPECT_EQ(numbers[4].numberLiteral(), u"12345678901234567890123456789012345678901234");
    // The literal has 44 digits, far beyond qint64, so the conversion gives none while the text
    // above stays complete.
    EXPECT_FALSE(numbers[4].toInt64().has_value());
    EXPECT_EQ(v["a"]["s"].toString(), QString::fromUtf8("x\"\\/\b\f\n\r\t\u00e9\U0001F600"));
    EXPECT_TRUE(v["a"]["t"].toBool());
    EXPECT_TRUE(v["a"]["f"].isBool());
    EXPECT_TRUE(v["a"]["n"].isNull());
    // Lookups never fail: a key that is absent and an index past the end both give null, which
    // also means that null alone does not tell whether a member exists.
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_TRUE(v["b"][99].isNull());
    // A number written again is the same text, not a double's digits.
    EXPECT_EQ(numbers[1].toJson(), "-0.50");
    EXPECT_EQ(parsed("0.1").toJson(), "0.1");
    EXPECT_EQ(parsed("\"top\"").toString(), u"top");
    // The three bytes EF BB BF before the top-level value are a byte order mark and are skipped.
    EXPECT_EQ(parsed("\xEF\xBB\xBF[1]").toArray().size(), 1u);
}

TEST(JsonValue, ByteOrderMarksInsideTextsAreCharacters)
{
    // Only a mark before the top-level value is skipped; in a text it is the character U+FEFF,
    // wherever it stands: first, after an escape, twice, or in a member name.
#define BOM "\xEF\xBB\xBF"
    // The mark is a macro of its own so that its last hex escape ends before the next literal
    // starts. Written in one literal, the "a" or "b" that follows would be taken as a further hex
    // digit.
    const struct {
        const char* json;
        const char* text; // "#" for U+FEFF
    } cases[] = {
        { "\"" BOM "a\"", "#a" },
        { "\"\\/" BOM "\"", "/#" },
        { "\"\\n" BOM BOM "b\"", "\n##b" },
        { BOM "\"" BOM "\"", "#" },
    };
    for (const auto& c : cases) {
        const JsonValue value = parsed(c.json);
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.text).replace(u'#', QChar(0xFEFF))) << c.json;
        // A mark inside a text must also survive writing and reading, even when it is the first
        // character.
        EXPECT_EQ(JsonValue::parse(QByteArrayView(value.toJson())), value) << c.json;
    }
    EXPECT_EQ(parsed("{\"" BOM "k\":1}").toObject().keys(), QStringList { QChar(0xFEFF) + QStringLiteral("k") });
#undef BOM
}

TEST(JsonValue, RefusesInvalidTextWithPosition)
{
    struct Case {
        const char* text;
        int line;
        int column;
    };
    const Case cases[] = {
        { "", 1, 1 },
        { "   ", 1, 4 },
        { "[1,]", 1, 4 },
        { "{\"a\":1,}", 1, 8 },
        { "{\"a\" 1}", 1, 6 },
        { "{a:1}", 1, 2 },
        { "[01]", 1, 3 },
        { "[-]", 1, 2 },
        { "[1.]", 1, 2 },
        { "[.5]", 1, 2 },
        { "[+1]", 1, 2 },
        { "[1e]", 1, 2 },
        { "[NaN]", 1, 2 },
        { "[tru]", 1, 2 },
        { "[1]\n[2]", 2, 1 },
        { "// c\n1", 1, 1 },
        { "[\"a\nb\"]", 1, 4 },
        { "[\"\\x\"]", 1, 4 },
        { "[\"\\u12G4\"]", 1, 4 },
        { "[\"\\ud83d\"]", 1, 4 },
        { "[\"\\ude00\"]", 1, 4 },
        { "[\"\xC3\x28\"]", 1, 3 }, // malformed UTF-8
        { "[\"\xC0\xAF\"]", 1, 3 }, // overlong
        { "[\"\xED\xA0\x80\"]", 1, 3 }, // encoded surrogate
        { "[\"abc", 1, 6 },
        { "{\"a\":\n  [1,\n   2", 3, 5 },
        { "'a'", 1, 1 },
    };
    for (const Case& c : cases) {
        JsonParseError error;
        EXPECT_FALSE(JsonValue::parse(QByteArrayView(c.text), &error).has_value()) << c.text;
        // Every refusal needs a message as well as a position, since both are shown to the user of
        // the text.
        EXPECT_FALSE(error.message.isEmpty()) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << " " << error.toString().toStdString();
        EXPECT_EQ(error.column, c.column) << c.text << " " << error.toString().toStdString();
    }
}

TEST(JsonValue, LimitsNestingDepth)
{
    // Ten arrays inside each other need a limit of exactly ten: the limit is the deepest level
    // still allowed, so nine refuses the same text.
    const QByteArray ok = QByteArray(10, '[') + QByteArray(10, ']');
    EXPECT_TRUE(JsonValue::parse(QByteArrayView(ok), nullptr, 10).has_value());
    JsonParseError error;
    EXPECT_FALSE(JsonValue::parse(QByteArrayView(ok), &error, 9).has_value());
    EXPECT_EQ(error.message, u"nesting too deep");
    // The default limit protects the stack against hostile input.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // No limit is passed, so this relies on the default one; the call has to return none instead
    // of recursing through 100000 levels.
    EXPECT_FALSE(JsonValue::parse(QByteArrayView(deep)).has_value());
}

TEST(JsonValue, WritesCompactSortedAndPretty)
{
    JsonObject inner { { u"z"_qs, 1 }, { u"y"_qs, JsonArray { JsonValue(true), JsonValue() } } };
    JsonObject object;
    object.insert(u"path"_qs, u"a/b"_qs);
    object.insert(u"b"_qs, inner);
    object.insert(u"a"_qs, JsonArray {});
    object.insert(u"\u00e9"_qs, JsonObject {});
    // A Decimal has no trailing zeros to keep, so 1.50 is written as 1.5; only a parsed literal
    // would keep its text.
    object.insert(u"A"_qs, *Decimal::fromString(u"1.50"));
    object.insert(u"ctl"_qs, QString(QChar(1)) + u"\"\\\n\t"_qs);
    const JsonValue value(object);

    EXPECT_EQ(value.toJson(JsonWriteCompact),
        QByteArray(R"({"path":"a\/b","b":{"z":1,"y":[true,null]},"a":[],")") + "\xC3\xA9"
            + R"(":{},"A":1.5,"ctl":"\u0001\"\\\n\t"})");
    // Sorting reaches into nested objects (y before z), while arrays keep their order because it
    // is part of their value. Capitals come before small letters, as their codes are lower.
    EXPECT_EQ(value.toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes),
        QByteArray(R"({"A":1.5,"a":[],"b":{"y":[true,null],"z":1},"ctl":"\u0001\"\\\n\t","path":"a/b",")") + "\xC3\xA9"
            + R"(":{}})");
    // Empty arrays and objects stay on one line as [] and {}, and there is no line break after the
    // last brace.
    EXPECT_EQ(value.toJson(JsonWritePretty | JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes),
        QByteArray("{\n"
                   "  \"A\" : 1.5,\n"
                   "  \"a\" : [],\n"
                   "  \"b\" : {\n"
                   "    \"y\" : [\n"
                   "      true,\n"
                   "      null\n"
                   "    ],\n"
                   "    \"z\" : 1\n"
                   "  },\n"
                   "  \"ctl\" : \"\\u0001\\\"\\\\\\n\\t\",\n"
                   "  \"path\" : \"a/b\",\n"
                   "  \"\xC3\xA9\" : {}\n"
                   "}"));
    // Every writer's output reads back as the same value.
    for (int options : { 0, 2, 8, 11 })
        EXPECT_EQ(JsonValue::parse(QByteArrayView(value.toJson(options))), value) << options;
}

TEST(JsonValue, SortedKeysFollowScalarOrderAndTextsKeepTheirEscapesInEveryScript)
{
    // Keys with a surrogate pair sort after the last characters below it, as in UTF-8, not
    // between them as UTF-16 units would; texts with and without non-ASCII characters are
    // escaped alike.
    JsonObject object;
    // Inserted in the wrong order on purpose: the UTF-16 form of U+1F600 starts with the unit
    // D83D, below E000, so comparing units would put it ahead of U+E000.
    object.insert(u"\U0001F600"_qs, 1);
    object.insert(u"\uE000"_qs, 2);
    object.insert(u"z"_qs, 3);
    // The two texts differ only in their first letter, é against e, so an ASCII shortcut in the
    // writer that escaped differently would show.
    object.insert(u"t"_qs, u"\u00e9/\"\n\x1f"_qs);
    object.insert(u"u"_qs, u"e/\"\n\x1f"_qs);
    const QByteArray sorted = JsonValue(object).toJson(JsonWriteSortedKeys);
    EXPECT_EQ(sorted,
        QByteArray(R"({"t":")") + "\xC3\xA9" + R"(\/\"\n\u001f","u":"e\/\"\n\u001f","z":3,")" + "\xEE\x80\x80"
            + R"(":2,")" + "\xF0\x9F\x98\x80" + R"(":1})");
    // No key here needs a surrogate pair, so this covers the plain case: B (0x42), a (0x61), b
    // (0x62), and then é, whose first UTF-8 byte is 0xC3.
    JsonObject plain { { u"b"_qs, 1 }, { u"B"_qs, 2 }, { u"\u00e9"_qs, 3 }, { u"a"_qs, 4 } };
    EXPECT_EQ(
        JsonValue(plain).toJson(JsonWriteSortedKeys), QByteArray(R"({"B":2,"a":4,"b":1,")") + "\xC3\xA9" + R"(":3})");
}

// Sorted keys follow UTF-8 byte order, which differs from UTF-16 unit order where a character
// beyond U+FFFF (a surrogate pair) meets one from U+E000 up; texts keep their characters.
TEST(JsonValue, SortedKeysAndTextsBeyondTheBasicPlane)
{
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString fullwidthA = QString::fromUtf8("\xEF\xBC\xA1");
    const QString e = QString::fromUtf8("\xC3\xA9");
    // Stands for broken input: it is followed once by an ASCII letter and once by é, so the writer
    // has to replace it without swallowing the character after it.
    const QString lone = QString(QChar(0xD83D)); // half a pair: written as the replacement the UTF-8 form has
    JsonObject object;
    for (const QString& key : { smiley, u"z"_qs, fullwidthA, e, u"ab"_qs, u"a"_qs, smiley + u"a"_qs })
        object.insert(key, JsonValue(key + u"/\""_qs + e + smiley + u"x"_qs + lone + u"y"_qs + lone + e));
    const QByteArray written = JsonValue(object).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
    QStringList keys = object.keys();
    // Builds the expected order independently of the writer, by comparing the UTF-8 bytes of the
    // keys: U+FF21 starts with EF and U+1F600 with F0, so the first goes ahead.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QByteArray expected = "{";
    for (const QString& key : keys) {
        if (expected.size() > 1)
            expected += ',';
        // The text is converted in pieces that never cut a surrogate pair, so their bytes joined
        // together equal those of the whole text.
        expected += '"' + key.toUtf8() + "\":\"" + key.toUtf8() + "/\\\"" + (e + smiley + u"x"_qs).toUtf8()
            + (lone + u"y"_qs).toUtf8() + (lone + e).toUtf8() + '"';
    }
    expected += '}';
    EXPECT_EQ(written, expected);
    // Quote, key, quote and colon together match only the member's name, not the same characters
    // in a value or the longer key that ends in "a".
    EXPECT_LT(written.indexOf('"' + fullwidthA.toUtf8() + "\":"), written.indexOf('"' + smiley.toUtf8() + "\":"))
        << "U+FF21 before U+1F600";
}

TEST(JsonValue, ObjectKeepsOrderAndLooksUpKeys)
{
    JsonObject object;
    object.insert(u"b"_qs, 1);
    object.insert(u"a"_qs, 2);
    object.insert(u"c"_qs, 3);
    object.insert(u"b"_qs, 4); // replaced where it stands
    EXPECT_EQ(object.keys(), (QStringList { u"b"_qs, u"a"_qs, u"c"_qs }));
    EXPECT_EQ(object.value(u"b"_qs).toInt64(), 4);
    // The result tells whether the key was there, so removing it a second time gives false.
    EXPECT_TRUE(object.remove(u"a"_qs));
    EXPECT_FALSE(object.remove(u"a"_qs));
    // The members after a removed one move up; looking up c shows that its position was updated
    // with them.
    EXPECT_EQ(object.value(u"c"_qs).toInt64(), 3);
    EXPECT_EQ(object.keys(), (QStringList { u"b"_qs, u"c"_qs }));
    // A repeated key is no error, and the last value wins.
    EXPECT_EQ(parsed(R"({"k":1,"k":2})")["k"].toInt64(), 2);
    // Equality ignores member order and compares numbers by value.
    EXPECT_EQ(parsed(R"({"a":1.50,"b":[null]})"), parsed(R"({"b":[null],"a":1.5})"));
    // The number 1 and the text "1" are different kinds and never equal.
    EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"a":"1"})"));
}

TEST(JsonValue, ObjectsOfFewAndManyMembersFindEveryKeyAfterInsertsReplacementsAndRemovals)
{
    // Sizes on both sides of where an object starts to keep an index of its keys; removals that
    // take a large object below it and back.
    for (const int members : { 1, 5, 11, 12, 13, 40 }) {
        SCOPED_TRACE(members);
        JsonObject object;
        // A plain list of the expected keys, kept in step with the object so that the order can be
        // compared after the removals.
        QStringList order;
        for (int i = 0; i < members; ++i) {
            object.insert(QStringLiteral("k%1").arg(i), i);
            order.append(QStringLiteral("k%1").arg(i));
        }
        object.insert(u"k0"_qs, 100); // replaced where it stands
        // Removes each key with an even number: of 13 members, k0 to k12, seven go and six stay.
        for (int i = 0; i < members; i += 2) {
            EXPECT_TRUE(object.remove(QStringLiteral("k%1").arg(i)));
            order.removeOne(QStringLiteral("k%1").arg(i));
        }
        EXPECT_FALSE(object.remove(u"k0"_qs));
        EXPECT_EQ(object.keys(), order);
        for (int i = 0; i < members; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            EXPECT_EQ(object.contains(key), i % 2 == 1) << key.toStdString();
            // A removed key gives a null value, and a null value gives no integer, so the expected
            // result for even numbers is none.
            EXPECT_EQ(object.value(key).toInt64(), i % 2 == 1 ? std::optional<qint64>(i) : std::nullopt);
        }
        // Grown again past the index's start, every key still at its value.
        for (int i = 0; i < members; i += 2)
            object.insert(QStringLiteral("k%1").arg(i), -i);
        // Each even key must have been added exactly once; a stale entry in the index could lead
        // to a lost or doubled member.
        ASSERT_EQ(object.size(), members);
        for (int i = 0; i < members; ++i)
            EXPECT_EQ(object.value(QStringLiteral("k%1").arg(i)).toInt64(), i % 2 == 1 ? i : -i);
        // The copy is compared after removals and additions, so it has to carry over an index that
        // has already changed.
        const JsonObject copy = object;
        EXPECT_EQ(copy, object);
        EXPECT_FALSE(object.contains(u"absent"_qs));
    }
}

TEST(JsonValue, CopiesAreIndependent)
{
    JsonValue a(JsonArray { JsonValue(1) });
    JsonValue b = a;
    // asArray gives write access, so changing b must leave the elements of a as they were, even if
    // both shared storage until now.
    b.asArray().push_back(JsonValue(2));
    EXPECT_EQ(a.toArray().size(), 1u);
    EXPECT_EQ(b.toArray().size(), 2u);
    JsonValue o;
    // A null value turns into an empty object when asked for one, which allows building a tree
    // without setting the kind first.
    o.asObject().insert(u"k"_qs, u"v"_qs);
    JsonValue p = o;
    p.asObject().insert(u"k"_qs, u"w"_qs);
    EXPECT_EQ(o["k"].toString(), u"v");
    EXPECT_EQ(p["k"].toString(), u"w");
}

TEST(JsonValue, NumbersFromLiteralsAndDoubles)
{
    EXPECT_TRUE(JsonValue::fromNumberLiteral(u"-0.5e+10").has_value());
    // JSON's number syntax is narrower than what many number parsers take: no plus sign, no
    // leading zeros, and digits needed on both sides of the point. The last entry is a digit
    // outside ASCII, which a check based on Unicode digits would let through.
    for (const char16_t* bad : { u"", u"+1", u".5", u"01", u"1.", u"0x1", u"1e", u"NaN", u"١" })
        EXPECT_FALSE(JsonValue::fromNumberLiteral(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    // The shortest text that reads back as the same double is used, so 1.9 does not become
    // 1.8999999999999999.
    EXPECT_EQ(JsonValue::fromDouble(1.9)->numberLiteral(), u"1.9");
    EXPECT_EQ(JsonValue::fromDouble(-3.0)->numberLiteral(), u"-3");
    EXPECT_EQ(JsonValue::fromDouble(1e300)->numberLiteral(), u"1e+300");
    EXPECT_FALSE(JsonValue::fromDouble(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_DOUBLE_EQ(parsed("2.5e-3").toDouble(), 0.0025);
    // The value decides, not the spelling: 3.0 is a whole number and converts, while 3.5 gives
    // none instead of being cut to 3.
    EXPECT_EQ(parsed("3.0").toInt64(), 3);
    EXPECT_FALSE(parsed("3.5").toInt64().has_value());
    // The lowest qint64 has no positive counterpart, so reading the digits first and negating them
    // afterwards would overflow.
    EXPECT_EQ(parsed("-9223372036854775808").toInt64(), std::numeric_limits<qint64>::min());
}

TEST(JsonValue, ConvertsToAndFromQVariant)
{
    // Mixes kinds that JSON has with kinds it lacks (bytes, URL, date, NaN), so that the lenient
    // and the strict conversion part ways on the same map.
    QVariantMap map;
    map[u"n"_qs] = QVariant::fromValue(nullptr);
    map[u"i"_qs] = 42;
    map[u"d"_qs] = 1.9;
    map[u"nan"_qs] = std::numeric_limits<double>::quiet_NaN();
    map[u"dec"_qs] = QVariant::fromValue(*Decimal::fromString(u"0.10"));
    map[u"s"_qs] = u"x"_qs;
    map[u"l"_qs] = QStringList { u"p"_qs, u"q"_qs };
    map[u"data"_qs] = QByteArray("\xfb\xff");
    map[u"url"_qs] = QUrl(u"https://example.org/a b"_qs);
    map[u"when"_qs] = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const JsonValue value = JsonValue::fromVariant(map);
    // The lenient conversion finds a form for everything: NaN becomes null, the URL is
    // percent-encoded, the date is ISO text with milliseconds, and bytes are standard base64 with
    // padding.
    EXPECT_EQ(value.toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes),
        QByteArray(R"({"d":1.9,"data":"+/8=","dec":0.1,"i":42,"l":["p","q"],"n":null,"nan":null,"s":"x",)"
                   R"("url":"https://example.org/a%20b","when":"2024-01-02T03:04:05.000Z"})"));
    // The strict form refuses the whole map and does not leave out single members. Once the four
    // entries below are gone it succeeds, with the nullptr, the Decimal and the string list still
    // inside.
    EXPECT_FALSE(JsonValue::fromVariantStrict(map).has_value());
    map.remove(u"data"_qs);
    map.remove(u"url"_qs);
    map.remove(u"when"_qs);
    map.remove(u"nan"_qs);
    EXPECT_TRUE(JsonValue::fromVariantStrict(map).has_value());

    const QVariant back = parsed(R"({"a":[1,2.50,null,"s",true],"big":1e40})").toVariant();
    const QVariantMap m = back.toMap();
    const QVariantList list = m[u"a"_qs].toList();
    ASSERT_EQ(list.size(), 5);
    // Whole numbers come back as LongLong, while 2.50 is read as a Decimal so that no digits pass
    // through a double.
    EXPECT_EQ(list[0].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(list[1].value<Decimal>(), Decimal::fromString(u"2.5"));
    // A JSON null stays a variant holding nullptr, so the list keeps its five elements and their
    // positions.
    EXPECT_EQ(list[2].metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(list[3].toString(), u"s");
    EXPECT_EQ(list[4].toBool(), true);
    // 1e40 is whole but too large for qint64, so it has to be available as a Decimal.
    EXPECT_EQ(m[u"big"_qs].value<Decimal>(), Decimal::fromString(u"1e40"));
}
