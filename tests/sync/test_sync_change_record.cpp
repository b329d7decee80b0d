/*
 * Checks how attribute changes become members of a sync record and how those members become values
 * again. Tables of cases go through the name maps, syncJsonDifference, syncRecordMember and
 * syncValueFromRecord, and one test chains the last two, so a written value has to survive
 * serialising and parsing. Reading gives an outcome (store, clear or drop) next to the value. The
 * last test switches the process's time zone and reads day numbers on four threads that share one
 * cache, so it puts TZ back when it ends.
 */
#include "foundation/decimal.h"
#include "library/sync_engine_field_pairs.h"
#include "sync/change_record.h"
#include "zimkit/date.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTimeZone>

#include <thread>
#include <vector>

namespace {

QByteArray json(const char* text) { return QByteArray(text); }

// Gives an absent member a marker text of its own, so that a case can tell "no member" from a
// member holding JSON null, which comes out as "null".
QString text(const std::optional<JsonValue>& value)
{
    return value ? qvJSONSafeValue(*value) : QStringLiteral("<no member>");
}

} // namespace

TEST(SyncChangeRecord, NameTablesMapBothWays)
{
    ASSERT_EQ(syncTypeNames().size(), 8);
    EXPECT_EQ(syncMapKind().toExt(QStringLiteral("DocumentSchema")), QStringLiteral("doc"));
    EXPECT_EQ(syncMapKind().toInt(QStringLiteral("doctype")), QStringLiteral("DocumentTypeSchema"));
    EXPECT_EQ(syncMapKind().toExt(QStringLiteral("OtherSchema")), QStringLiteral("OtherSchema"));

    EXPECT_EQ(syncEngineFieldWritePairs().size(), 9);
    EXPECT_EQ(syncEngineFieldReadPairs().size(), 10);
    const struct {
        const char* attribute;
        const char* key;
    } pairs[] = { { "archived", "hide" }, { "urlString", "url" }, { "currencyCode", "currency" },
        { "dateCreated", "created" }, { "dateUpdated", "updated" }, { "deleted_", "_deleted" }, { "tagsJson", "tags" },
        { "taxDetailsJson", "taxDetails" }, { "sTaxRatesJson", "sTaxRates" }, { "title", "title" } };
    for (const auto& p : pairs) {
        EXPECT_EQ(syncMapFieldWrite().toExt(QLatin1String(p.attribute)), QLatin1String(p.key));
        EXPECT_EQ(syncMapFieldRead().toInt(QLatin1String(p.key)), QLatin1String(p.attribute));
    }
    // Reading takes both "ibanString" and "iban" to the attribute iban, while writing gives
    // "iban". The read direction is therefore not a plain inverse of the write direction.
    EXPECT_EQ(syncMapFieldRead().toInt(QStringLiteral("ibanString")), QStringLiteral("iban"));
    EXPECT_EQ(syncMapFieldRead().toInt(QStringLiteral("iban")), QStringLiteral("iban"));
    EXPECT_EQ(syncMapFieldWrite().toExt(QStringLiteral("iban")), QStringLiteral("iban"));

    // "updated" is in this list although the table above maps dateUpdated to it, so having a key
    // does not mean that an attribute is written. The check takes the outside key, such as "hide",
    // not the attribute name "archived".
    for (const char* key :
        { "syncHistory_", "syncTime_", "uid", "statusCode", "documents", "document", "updated", "source" })
        EXPECT_TRUE(syncIsNeverWrittenKey(QLatin1String(key))) << key;
    EXPECT_FALSE(syncIsNeverWrittenKey(QStringLiteral("created")));
    EXPECT_FALSE(syncIsNeverWrittenKey(QStringLiteral("hide")));
}

TEST(SyncChangeRecord, JsonDifferenceKeepsOnlyWhatChanged)
{
    // A removed member is written as null, so {"a":true,"b":true} becoming {"a":true} gives
    // {"b":null}; leaving it out would look like no change. Nested objects are compared member by
    // member. An old value that is missing, unreadable or no object counts as empty. A new value
    // that is missing or no object gives no difference object, which is not the same as the empty
    // one for "nothing changed".
    const struct {
        const char* name;
        std::optional<QByteArray> oldValue;
        std::optional<QByteArray> newValue;
        const char* expected; // nullptr: no difference object
    } cases[] = {
        { "added tag", json(R"({"b":true})"), json(R"({"a":true,"b":true})"), R"({"a":true})" },
        { "dropped tag", json(R"({"a":true,"b":true})"), json(R"({"a":true})"), R"({"b":null})" },
        { "nothing changed", json(R"({"a":true})"), json(R"({"a":true})"), "{}" },
        { "number equal by value", json(R"({"19":1.50})"), json(R"({"19":1.5})"), "{}" },
        { "text is no number", json(R"({"a":1})"), json(R"({"a":"1"})"), R"({"a":"1"})" },
        { "nested member", json(R"({"r19":{"rate":19,"n":"x"}})"), json(R"({"r19":{"rate":20,"n":"x"}})"),
            R"({"r19":{"rate":20}})" },
        { "nested unchanged", json(R"({"r":{"rate":19}})"), json(R"({"r":{"rate":19}})"), "{}" },
        { "new null over missing", json(R"({})"), json(R"({"a":null})"), "{}" },
        { "new null over value", json(R"({"a":1})"), json(R"({"a":null})"), R"({"a":null})" },
        { "no old value", std::nullopt, json(R"({"a":true})"), R"({"a":true})" },
        { "old value no object", json("[1]"), json(R"({"a":true})"), R"({"a":true})" },
        { "old value no JSON", json("{broken"), json(R"({"a":true})"), R"({"a":true})" },
        { "new value is an array", json("{}"), json("[1,2]"), nullptr },
        { "no new value", json(R"({"a":true})"), std::nullopt, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diff = syncJsonDifference(c.oldValue, c.newValue);
        if (!c.expected) {
            EXPECT_FALSE(diff);
            continue;
        }
        ASSERT_TRUE(diff);
        EXPECT_EQ(qvJSONSafeValue(JsonValue(*diff)), QString::fromUtf8(c.expected));
    }
}

TEST(SyncChangeRecord, WriterPutsEachKindInItsForm)
{
    const QDateTime march1(QDate(2024, 3, 1), QTime(15, 30), QTimeZone::systemTimeZone());
    // With 999 ms on top, rounding to the nearest second would give 1709300001; the case below
    // expects 1709300000.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1709300000, Qt::UTC).addMSecs(999);
    // The declared kind picks the form: an integer 1 stays 1 and does not turn into true. Binary
    // data uses the base64 alphabet with - and _: the bytes fb ff 01 split into the six-bit groups
    // 62, 63, 60 and 1, which gives "-_8B". Text that is no date yields no member, while an empty
    // QVariant yields null.
    const struct {
        const char* name;
        SyncAttributeKind kind;
        QVariant value;
        QString expected;
    } cases[] = {
        { "flag true", SyncAttributeKind::flag, true, QStringLiteral("true") },
        { "flag false", SyncAttributeKind::flag, false, QStringLiteral("false") },
        { "integer one stays a number", SyncAttributeKind::integer, qlonglong(1), QStringLiteral("1") },
        { "integer zero stays a number", SyncAttributeKind::integer, 0, QStringLiteral("0") },
        { "decimal one stays a number", SyncAttributeKind::decimal, QVariant::fromValue(Decimal::fromInt(1)),
            QStringLiteral("1") },
        { "decimal keeps its digits", SyncAttributeKind::decimal, QVariant::fromValue(*Decimal::fromString(u"12.34")),
            QStringLiteral("12.34") },
        { "text is escaped", SyncAttributeKind::text, QStringLiteral("a\"b/c\n"), QStringLiteral("\"a\\\"b/c\\n\"") },
        { "day number", SyncAttributeKind::days, march1, QString::number(days(march1)) },
        { "seconds rounded down", SyncAttributeKind::seconds, created, QStringLiteral("1709300000") },
        { "seconds of no date", SyncAttributeKind::seconds, QStringLiteral("x"), QStringLiteral("<no member>") },
        { "binary data", SyncAttributeKind::data, QByteArray("\xfb\xff\x01", 3), QStringLiteral("\"-_8B\"") },
        { "reference", SyncAttributeKind::reference, QStringLiteral("uid1"), QStringLiteral("\"uid1\"") },
        { "no value", SyncAttributeKind::text, QVariant(), QStringLiteral("null") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncRecordMember member = syncRecordMember(QStringLiteral("attr"), c.kind, c.value, QVariant());
        EXPECT_EQ(text(member.value), c.expected);
        // The history key is the attribute's own name in each of these cases, also where no member
        // was produced, as for the seconds of "x".
        EXPECT_EQ(member.historyKeys, QStringList { QStringLiteral("attr") });
    }
    // The table computes its expected day number with days() itself, so this fixed number is what
    // pins it down: 1 January 2024 is day 19723 counted from 1970-01-01, and 31 + 29 days later is
    // 19783.
    EXPECT_EQ(days(march1), 19783);
}

TEST(SyncChangeRecord, JsonAttributesGiveTheirDifferenceAndMemberHistoryKeys)
{
    // The new value comes before the old one in the call. t1 is in both and drops out, t2 is only
    // in the old value and becomes null, and t3 is only in the new one and is kept.
    const SyncRecordMember tags = syncRecordMember(QStringLiteral("tagsJson"), SyncAttributeKind::json,
        QByteArray(R"({"t1":true,"t3":true})"), QByteArray(R"({"t1":true,"t2":true})"));
    EXPECT_EQ(text(tags.value), QStringLiteral(R"({"t2":null,"t3":true})"));
    // Sorted so that the check does not depend on the order of the keys. Each changed member has a
    // key of its own.
    QStringList keys = tags.historyKeys;
    keys.sort();
    EXPECT_EQ(keys, (QStringList { QStringLiteral("tagsJson.t2"), QStringLiteral("tagsJson.t3") }));

    const SyncRecordMember array
        = syncRecordMember(QStringLiteral("tagsJson"), SyncAttributeKind::json, QByteArray("[1]"), QVariant());
    EXPECT_FALSE(array.value);
    EXPECT_TRUE(array.historyKeys.isEmpty());
}

TEST(SyncChangeRecord, ReaderConvertsByDeclaredKindAndDropsWrongKinds)
{
    using Outcome = SyncReadValue::Outcome;
    // Null clears, and a JSON value of a kind the attribute does not take is dropped. Values of a
    // fitting kind can be unusable too: decimal text such as "abc" and day numbers outside the
    // calendar clear, whereas a day of 1.5 and data that is no base64 are dropped. The two extreme
    // day numbers are the limits of qint64, so the conversion has to check the range before it
    // calculates.
    const struct {
        const char* name;
        SyncAttributeKind kind;
        const char* json;
        Outcome outcome;
        QVariant value;
    } cases[] = {
        { "text", SyncAttributeKind::text, R"("abc")", Outcome::store, QStringLiteral("abc") },
        { "text of wrong kind", SyncAttributeKind::text, "12", Outcome::drop, {} },
        { "null clears", SyncAttributeKind::text, "null", Outcome::clear, {} },
        { "flag", SyncAttributeKind::flag, "true", Outcome::store, true },
        { "flag from number", SyncAttributeKind::flag, "0", Outcome::store, false },
        { "flag from text", SyncAttributeKind::flag, R"("yes")", Outcome::drop, {} },
        { "integer", SyncAttributeKind::integer, "42", Outcome::store, qlonglong(42) },
        { "integer from old boolean", SyncAttributeKind::integer, "true", Outcome::store, qlonglong(1) },
        { "integer from object", SyncAttributeKind::integer, "{}", Outcome::drop, {} },
        { "decimal", SyncAttributeKind::decimal, "12.50", Outcome::store,
            QVariant::fromValue(*Decimal::fromString(u"12.50")) },
        { "decimal text", SyncAttributeKind::decimal, R"("12.50")", Outcome::store,
            QVariant::fromValue(*Decimal::fromString(u"12.50")) },
        { "decimal text that is no number", SyncAttributeKind::decimal, R"("abc")", Outcome::clear, {} },
        { "decimal from old boolean", SyncAttributeKind::decimal, "false", Outcome::store,
            QVariant::fromValue(Decimal::fromInt(0)) },
        { "decimal from object", SyncAttributeKind::decimal, R"({"a":1})", Outcome::drop, {} },
        { "day number", SyncAttributeKind::days, "19783", Outcome::store, dateFromDays(19783) },
        { "the next day number", SyncAttributeKind::days, "19784", Outcome::store, dateFromDays(19784) },
        { "day number as text", SyncAttributeKind::days, R"("19783")", Outcome::drop, {} },
        { "day number with a fraction", SyncAttributeKind::days, "1.5", Outcome::drop, {} },
        { "day number past the calendar", SyncAttributeKind::days, "9223372036854775807", Outcome::clear, {} },
        { "day number before the calendar", SyncAttributeKind::days, "-9223372036854775808", Outcome::clear, {} },
        { "seconds", SyncAttributeKind::seconds, "1709300000", Outcome::store,
            QDateTime::fromSecsSinceEpoch(1709300000, Qt::UTC) },
        { "seconds as text", SyncAttributeKind::seconds, R"("1709300000")", Outcome::drop, {} },
        { "data", SyncAttributeKind::data, R"("-_8B")", Outcome::store, QByteArray("\xfb\xff\x01", 3) },
        { "data that is no base64", SyncAttributeKind::data, R"("**")", Outcome::drop, {} },
        { "reference", SyncAttributeKind::reference, R"("u1")", Outcome::store, QStringLiteral("u1") },
    };
    // The same without and with the days a round keeps, twice over (taken the second time).
    SyncDayDates days;
    // The cast gives the list one element type; a bare nullptr next to SyncDayDates pointers would
    // not compile.
    for (SyncDayDates* kept : { static_cast<SyncDayDates*>(nullptr), &days, &days }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (kept ? " (days kept)" : ""));
            const auto parsed = JsonValue::parse(QByteArrayView(c.json));
            ASSERT_TRUE(parsed);
            const SyncReadValue read = syncValueFromRecord(c.kind, *parsed, kept);
            EXPECT_EQ(read.outcome, c.outcome);
            if (c.outcome == Outcome::store) {
                EXPECT_EQ(read.value, c.value);
            }
            // A dropped value has to come with a problem text that does not repeat the record's
            // content. The quotes are removed first, so for "yes" the text is searched for yes.
            // The value {} is exempt from the search.
            if (c.outcome == Outcome::drop) {
                EXPECT_FALSE(read.problem.isEmpty());
                EXPECT_FALSE(
                    read.problem.contains(QString::fromUtf8(c.json).remove(u'"')) && QByteArray(c.json) != "{}");
            }
        }
    }
}

TEST(SyncChangeRecord, WrittenValuesReadBackAsTheSameValue)
{
    // Starts from a day number because only a local midnight survives: a date with a time of day
    // would come back without it and compare unequal.
    const QDateTime date = dateFromDays(20000);
    const struct {
        SyncAttributeKind kind;
        QVariant value;
    } cases[] = {
        { SyncAttributeKind::text, QStringLiteral("Zürich \"1\"") },
        { SyncAttributeKind::flag, true },
        { SyncAttributeKind::integer, qlonglong(1) },
        { SyncAttributeKind::decimal, QVariant::fromValue(*Decimal::fromString(u"-0.05")) },
        { SyncAttributeKind::days, date },
        { SyncAttributeKind::data, QByteArray("\x00\x01\x02\xff", 4) },
    };
    for (const auto& c : cases) {
        const SyncRecordMember member = syncRecordMember(QStringLiteral("a"), c.kind, c.value, QVariant());
        ASSERT_TRUE(member.value);
        const auto line = JsonValue::parse(QStringView(qvJSONSafeValue(*member.value)));
        ASSERT_TRUE(line);
        const SyncReadValue read = syncValueFromRecord(c.kind, *line);
        EXPECT_EQ(read.outcome, SyncReadValue::Outcome::store);
        EXPECT_EQ(read.value, c.value) << qPrintable(qvJSONSafeValue(*member.value));
    }
}

// Day numbers read by the readers of a round, on several threads and through one cache, give the
// local midnight of their day exactly as converting each one alone does: in a zone whose days
// around its clock changes are 23 and 25 hours long, in one whose midnight is skipped once a year,
// and in one without changes. A later round in another zone sees that zone.
TEST(SyncChangeRecord, DayNumbersGiveTheirLocalMidnightAcrossClockChanges)
{
    // TZ belongs to the whole process, so its value is kept here for the tests that run after this
    // one.
    const QByteArray oldZone = qgetenv("TZ");
    struct Case {
        const char* zone;
        QDate day;
        QTime start; ///< the day's first local time
    };
    // In Berlin 31 March 2024 has 23 hours and 27 October has 25, so counting 24 hours per day
    // from a known midnight would miss the following days by an hour. In São Paulo clocks went
    // from 00:00 to 01:00 on 4 November 2018, so that day starts at 01:00. 31 December 1969 gives
    // the negative day number -1.
    const std::vector<Case> cases {
        { "Europe/Berlin", QDate(2024, 3, 30), QTime(0, 0) },
        { "Europe/Berlin", QDate(2024, 3, 31), QTime(0, 0) },
        { "Europe/Berlin", QDate(2024, 4, 1), QTime(0, 0) },
        { "Europe/Berlin", QDate(2024, 10, 26), QTime(0, 0) },
        { "Europe/Berlin", QDate(2024, 10, 27), QTime(0, 0) },
        { "Europe/Berlin", QDate(2024, 10, 28), QTime(0, 0) },
        { "Europe/Berlin", QDate(1970, 1, 1), QTime(0, 0) },
        { "Europe/Berlin", QDate(1980, 4, 6), QTime(0, 0) },
        { "America/Sao_Paulo", QDate(2018, 11, 3), QTime(0, 0) },
        { "America/Sao_Paulo", QDate(2018, 11, 4), QTime(1, 0) },
        { "America/Sao_Paulo", QDate(2019, 2, 16), QTime(0, 0) },
        { "America/Sao_Paulo", QDate(2019, 2, 17), QTime(0, 0) },
        { "Asia/Tokyo", QDate(2024, 3, 31), QTime(0, 0) },
        { "Asia/Tokyo", QDate(2024, 10, 27), QTime(0, 0) },
        { "Asia/Tokyo", QDate(1969, 12, 31), QTime(0, 0) },
    };
    for (const char* zone : { "Europe/Berlin", "America/Sao_Paulo", "Asia/Tokyo" }) {
        SCOPED_TRACE(zone);
        // Set before this round's threads start and after those of the previous round were joined,
        // because changing the environment while another thread reads it is a data race.
        qputenv("TZ", zone);
        tzset();
        // One round: its readers share the cache, each on its own thread, twice over.
        auto round = std::make_shared<SyncDayDateCache>();
        // All four vectors exist before a thread starts, so the references to them stay valid, and
        // each thread appends to its own without a lock.
        std::vector<std::vector<QDateTime>> read(4);
        std::vector<std::thread> readers;
        for (auto& dates : read)
            readers.emplace_back([&, round] {
                SyncDayDates days(round);
                for (int pass = 0; pass < 2; ++pass)
                    for (const Case& c : cases)
                        dates.push_back(syncValueFromRecord(
                            SyncAttributeKind::days, JsonValue(c.day.toJulianDay() - 2440588), &days)
                                            .value.toDateTime());
            });
        for (std::thread& t : readers)
            t.join();
        for (const auto& dates : read) {
            ASSERT_EQ(dates.size(), 2 * cases.size());
            for (size_t i = 0; i < dates.size(); ++i) {
                const Case& c = cases[i % cases.size()];
                const qint64 number = c.day.toJulianDay() - 2440588;
                SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
                EXPECT_EQ(dates[i], dateFromDays(number));
                EXPECT_EQ(dates[i].toMSecsSinceEpoch(), dateFromDays(number).toMSecsSinceEpoch());
                EXPECT_EQ(days(dates[i]), number);
                // Each zone reads the days of all three, but the start times hold only for the
                // zone of the case: 4 November 2018 starts at 00:00 in Berlin.
                if (QByteArray(zone) == c.zone) {
                    EXPECT_EQ(dates[i].toLocalTime().date(), c.day);
                    EXPECT_EQ(dates[i].toLocalTime().time(), c.start);
                }
            }
        }
    }
    // qgetenv gives an empty array for an unset variable, so TZ is removed then; setting it to an
    // empty text would not bring back the system's zone.
    if (oldZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
}
