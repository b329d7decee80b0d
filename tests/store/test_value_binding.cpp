// What a save makes of an attribute's value: whether it accepts the value for its kind, and that
// binding it by its kind stores what the general conversion stores (the same SQLite type and the
// same value), for values held in their kind's own type and for others.
#include "foundation/decimal.h"
#include "store/sqlite_connection.h"
#include "store/store_value.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One value to bind as the given kind. It carries no expected result, since the two ways of
// binding are compared with each other.
struct BindCase {
    const char* name;
    AttributeKind kind;
    QVariant value;
};

/// typeof() and quote() of the bound parameter: the stored type and the exact value.
QString stored(SqliteConnection& connection, const QVariant& value, AttributeKind kind, bool direct)
{
    StoreError error;
    // ?1 names one parameter twice, so a single bind feeds both halves. An integer 3 gives
    // "integer:3" and a double 3 gives "real:3.0", so a change of type shows even where the
    // numbers are equal. quote() turns NULL into the word NULL; without it the whole concatenation
    // would be NULL.
    SqliteStatement st = connection.prepare(QStringLiteral("SELECT typeof(?1) || ':' || quote(?1)"), error);
    if (!st.isValid())
        return QStringLiteral("prepare failed");
    // The direct way binds the value by its kind in one call. The other coerces it to the kind,
    // converts that to its storage form and binds the result, which serves as the reference.
    if (direct)
        st.bindValue(1, value, kind);
    else
        st.bind(1, storevalue::toStorage(storevalue::coerce(value, kind), kind));
    if (!st.step())
        return QStringLiteral("step failed");
    return st.column(0).toString();
}

// Agreement is all that is asked, so a change to what coerce() or toStorage() yields for these
// values has to be matched in bindValue().
TEST(ValueBinding, StoresWhatTheGeneralConversionStores)
{
    QTemporaryDir dir;
    SqliteConnection connection;
    StoreError error;
    ASSERT_TRUE(connection.open(dir.filePath(QStringLiteral("binding.sqlite")), error));
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // Mixes values in their kind's own type with ones that need converting, such as 2.5 as a flag,
    // and with null, invalid and mismatched ones. -9007199254740993 is -(2^53 + 1), which no
    // double holds: a detour through double would give -9007199254740992. The data case passes its
    // length, 3, because its first byte is zero and would otherwise end the literal.
    const BindCase cases[] = {
        { "text", AttributeKind::Text, QStringLiteral("Café \U0001F600") },
        { "empty text", AttributeKind::Text, QString(QLatin1String("")) },
        { "null text", AttributeKind::Text, QVariant(QMetaType::fromType<QString>()) },
        { "number as text", AttributeKind::Text, QVariant(qlonglong(42)) },
        { "bytes as text", AttributeKind::Text, QByteArray("ab\xc3\xa9") },
        { "flag", AttributeKind::Flag, true },
        { "false flag", AttributeKind::Flag, false },
        { "number as flag", AttributeKind::Flag, QVariant(2.5) },
        { "int64", AttributeKind::Int64, QVariant(qlonglong(-9007199254740993LL)) },
        { "int32 of an int", AttributeKind::Int32, QVariant(int(7)) },
        { "int16", AttributeKind::Int16, QVariant(qlonglong(-3)) },
        { "whole double as integer", AttributeKind::Int64, QVariant(3.0) },
        { "double", AttributeKind::Double, QVariant(0.1) },
        { "integer as double", AttributeKind::Double, QVariant(qlonglong(3)) },
        { "decimal", AttributeKind::Decimal, QVariant::fromValue(*Decimal::fromString(QStringLiteral("-12.50"))) },
        { "text as decimal", AttributeKind::Decimal, QStringLiteral(" 3.10 ") },
        { "date", AttributeKind::Date, date },
        { "local date", AttributeKind::Date, date.toLocalTime() },
        { "invalid date", AttributeKind::Date, QDateTime() },
        { "data", AttributeKind::Data, QByteArray("\0\x01\xff", 3) },
        { "text as data", AttributeKind::Data, QStringLiteral("é") },
        { "absent", AttributeKind::Int64, QVariant() },
        { "wrong kind", AttributeKind::Date, QStringLiteral("yesterday") },
    };
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stored(connection, c.value, c.kind, true), stored(connection, c.value, c.kind, false));
    }
}

TEST(ValueBinding, AcceptsTheValuesOfEachKindAndRefusesOthers)
{
    struct Acceptance {
        const char* name;
        AttributeKind kind;
        QVariant value;
        bool accepted;
    };
    // Bounds are inclusive: 32767 is the largest 16-bit integer and passes, 32768 does not, and
    // -2147483649 is one below the smallest 32-bit integer. An absent value passes even for a
    // date, while a QDateTime that is present but invalid is refused.
    const Acceptance cases[] = {
        { "text", AttributeKind::Text, QStringLiteral("a"), true },
        { "number as text", AttributeKind::Text, QVariant(qlonglong(1)), true },
        { "date as text", AttributeKind::Text, QDateTime::currentDateTimeUtc(), false },
        { "flag", AttributeKind::Flag, false, true },
        { "text as flag", AttributeKind::Flag, QStringLiteral("yes"), false },
        { "int16 at its bound", AttributeKind::Int16, QVariant(qlonglong(32767)), true },
        { "int16 beyond its bound", AttributeKind::Int16, QVariant(qlonglong(32768)), false },
        { "int32 beyond its bound", AttributeKind::Int32, QVariant(qlonglong(-2147483649LL)), false },
        { "int64", AttributeKind::Int64, QVariant(qlonglong(-1)), true },
        { "fraction as integer", AttributeKind::Int64, QVariant(1.5), false },
        { "double", AttributeKind::Double, QVariant(1.5), true },
        { "decimal", AttributeKind::Decimal, QVariant::fromValue(*Decimal::fromString(QStringLiteral("1.5"))), true },
        { "no number as decimal", AttributeKind::Decimal, QStringLiteral("x"), false },
        { "date", AttributeKind::Date, QDateTime::currentDateTimeUtc(), true },
        { "invalid date", AttributeKind::Date, QDateTime(), false },
        { "data", AttributeKind::Data, QByteArray("x"), true },
        { "absent", AttributeKind::Date, QVariant(), true },
    };
    for (const Acceptance& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a reason left by an earlier refusal cannot be taken for this
        // one's.
        QString reason;
        EXPECT_EQ(storevalue::isAcceptable(c.value, c.kind, &reason), c.accepted);
        // A refusal must say why, and an accepted value must leave the reason empty.
        EXPECT_EQ(reason.isEmpty(), c.accepted);
    }
}

// Sets two ways of reading the same column against each other, over texts that range from plain
// decimals to exponents, numbers beyond 64 bits and strings that are no number.
TEST(ValueBinding, ReadsDecimalTextAsTheGeneralConversionReadsIt)
{
    QTemporaryDir dir;
    SqliteConnection connection;
    StoreError error;
    ASSERT_TRUE(connection.open(dir.filePath(QStringLiteral("reading.sqlite")), error));
    // Plain text the store writes, forms it reads as well, and text that is no decimal.
    const char* const texts[] = { "12.5", "-12.50", "100", "0", "-0", "0.000", "007.10", ".5", "5.", "-.25",
        "123456789012345678", "-12345678901234567.8", "1234567890123456789", "99999999999999999999999.5", "1e3",
        "2.5E-2", "+1", "", ".", "-", "1.2.3", "1-", "12a", " 1", "1 " };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        SqliteStatement st = connection.prepare(QStringLiteral("SELECT ?1"), error);
        ASSERT_TRUE(st.isValid());
        // Bound as text, so the column holds the characters as listed, with outer spaces and
        // leading zeros, and not a number already normalized.
        st.bind(1, QString::fromLatin1(text));
        ASSERT_TRUE(st.step());
        const QVariant read = st.value(0, AttributeKind::Decimal);
        const QVariant general = storevalue::fromStorage(st.column(0), AttributeKind::Decimal);
        // Both must agree on whether the text is a decimal at all. A mismatch ends the test here,
        // since the comparisons below need a value on each side.
        ASSERT_EQ(read.isValid(), general.isValid());
        if (read.isValid()) {
            EXPECT_EQ(read.value<Decimal>(), general.value<Decimal>());
            // The printed form is compared besides the value, so that a difference such as 12.50
            // against 12.5 shows even if the two count as equal.
            EXPECT_EQ(read.value<Decimal>().toString(), general.value<Decimal>().toString());
        }
    }
}

} // namespace
