/*
 * Checks a reader that takes typed members out of a JSON object and keeps the first reason for
 * refusing it. One helper makes the same sequence of reads for every input and copies the values,
 * the verdict and the error into a plain struct. The reads go on after a failure, so the verdict
 * is asked for once, at the end.
 */
#include "library/json_record.h"

#include <gtest/gtest.h>

namespace {

// Reads the members the description and status files have, in their order, as those readers do.
struct Read {
    QString text;
    qint64 integer = 0;
    QMap<QString, qint64> map;
    std::optional<QString> optionalText;
    std::optional<qint64> optionalInteger;
    bool ok = false;
    QString error;
};

// The order of the reads decides which error is reported: with "text" as 1 and "integer" as "1",
// both are wrong, but "text" is read first and is the one named. The input must be valid JSON,
// because the parse result is used unchecked.
Read readRecord(const QByteArray& json)
{
    const JsonValue value = *JsonValue::parse(QByteArrayView(json));
    JsonRecordReader reader(value);
    Read read;
    read.text = reader.requiredString(QStringLiteral("text"));
    read.integer = reader.requiredInteger(QStringLiteral("integer"));
    read.map = reader.requiredIntegerMap(QStringLiteral("map"));
    read.optionalText = reader.optionalString(QStringLiteral("optionalText"));
    read.optionalInteger = reader.optionalInteger(QStringLiteral("optionalInteger"));
    read.ok = reader.ok();
    read.error = reader.error();
    return read;
}

} // namespace

TEST(JsonRecordReader, ReadsMembersOfTheirKinds)
{
    // A number counts as an integer by its value, not its spelling, so 1e3 gives 1000 and 3.0
    // gives 3. The largest qint64 must arrive exact, which a detour through double would not
    // allow. The unknown member "later" is ignored.
    const Read read = readRecord(R"({"text":"t","integer":1e3,"map":{"a":-2,"b":3.0},"optionalText":"o",)"
                                 R"("optionalInteger":9223372036854775807,"later":[true]})");
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.text, QStringLiteral("t"));
    EXPECT_EQ(read.integer, 1000);
    EXPECT_EQ(read.map, (QMap<QString, qint64> { { QStringLiteral("a"), -2 }, { QStringLiteral("b"), 3 } }));
    EXPECT_EQ(read.optionalText, QStringLiteral("o"));
    EXPECT_EQ(read.optionalInteger, std::numeric_limits<qint64>::max());

    // A null optional member reads the same as an absent one. For a required member null counts as
    // missing.
    const Read absent = readRecord(R"({"text":"t","integer":1,"map":{},"optionalText":null})");
    ASSERT_TRUE(absent.ok) << absent.error.toStdString();
    EXPECT_EQ(absent.optionalText, std::nullopt);
    EXPECT_EQ(absent.optionalInteger, std::nullopt);
}

TEST(JsonRecordReader, RefusesTheRecordWithTheFirstReason)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // 1.5 fails because of its fraction, while 1e30 is whole but far above the qint64 limit of
    // about 9.2e18. Both give the same message.
    const Case cases[] = {
        { R"([1])", "the file holds no JSON object" },
        { R"({"integer":1,"map":{}})", "the member \"text\" is missing" },
        { R"({"text":null,"integer":1,"map":{}})", "the member \"text\" is missing" },
        { R"({"text":1,"integer":"1","map":{}})", "the member \"text\" is not a string" },
        { R"({"text":"t","integer":1.5,"map":{}})", "the member \"integer\" is not an integer" },
        { R"({"text":"t","integer":1e30,"map":{}})", "the member \"integer\" is not an integer" },
        { R"({"text":"t","integer":1,"map":[]})", "the member \"map\" is not an object" },
        { R"({"text":"t","integer":1,"map":{"a":"1"}})", "a value of \"map\" is not an integer" },
        { R"({"text":"t","integer":1,"map":{},"optionalText":2})", "the member \"optionalText\" is not a string" },
        { R"({"text":"t","integer":1,"map":{},"optionalInteger":"2"})",
            "the member \"optionalInteger\" is not an integer" },
    };
    for (const Case& c : cases) {
        const Read read = readRecord(c.json);
        EXPECT_FALSE(read.ok) << c.json;
        EXPECT_EQ(read.error, QString::fromUtf8(c.error)) << c.json;
    }
}
