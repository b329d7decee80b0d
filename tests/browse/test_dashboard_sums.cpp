#include "browse/dashboard_sums.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

Decimal dec(const char* text) { return *Decimal::fromString(QString::fromLatin1(text)); }

/// What adding the values one after another with Decimal::add gives (a sum leaving the range
/// keeps what was summed before).
std::optional<Decimal> addedOneByOne(const QList<Decimal>& values)
{
    std::optional<Decimal> sum;
    for (const Decimal& value : values) {
        if (!sum)
            sum = value;
        else if (const std::optional<Decimal> next = sum->add(value))
            sum = next;
    }
    return sum;
}

} // namespace

TEST(DashboardSums, AnExactSumEqualsAddingOneByOne)
{
    const QString nines38 = QString(38, QLatin1Char('9'));
    const QString ones37 = QString(37, QLatin1Char('1'));
    const QList<QList<Decimal>> cases {
        {}, { dec("0") }, { dec("100"), dec("0.01"), dec("-5.5"), dec("1e3"), dec("84.03") },
        { dec("10"), dec("-10") }, // back to zero
        { dec("-0.001"), dec("0.001"), dec("-7") },
        { dec("1e100"), dec("1e-100") }, // exponents too far apart for one whole number
        { dec("1e-100"), dec("1e100"), dec("5") },
        { *Decimal::fromString(ones37), *Decimal::fromString(ones37) }, // past 37 digits
        { *Decimal::fromString(nines38), dec("1") }, // a value beyond 37 digits from the start
        { dec("1"), *Decimal::fromString(nines38), dec("0.5") },
        { *Decimal::fromString(nines38 + QStringLiteral("e127")),
            *Decimal::fromString(nines38 + QStringLiteral("e127")),
            dec("1") }, // leaves the range: the sum keeps what it had
        { dec("0.1"), dec("0.2"), dec("0.3"), dec("12345678901234567890.123456789") },
        { dec("1e29"), dec("1e-7"), dec("-1e29") }, // 37 digits at the smaller exponent
        { dec("1e30"), dec("1e-7"), dec("-1e30") }, // 38: past the whole numbers
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        ZRExactSum sum;
        for (const Decimal& value : cases[i])
            sum.add(value);
        const std::optional<Decimal> expected = addedOneByOne(cases[i]);
        ASSERT_EQ(sum.value().has_value(), expected.has_value()) << "case " << i;
        if (expected) {
            EXPECT_EQ(sum.value()->toString(), expected->toString()) << "case " << i;
        }
    }
    ZRExactSum none;
    none.add(std::optional<Decimal>());
    EXPECT_FALSE(none.value()) << "no value added is no sum";
}

TEST(DashboardSums, TheUidIndexKeepsTheFirstPositionOfEachTextWhateverItsStorage)
{
    // Enough uids to make the table grow several times; one the empty text, some alike but for
    // their last character.
    QStringList uids { QString(), QStringLiteral("\u00e9") };
    for (int i = 0; i < 300; ++i)
        uids << QStringLiteral("0123456789abcdefghjkmnpq%1").arg(i, 3, 10, QLatin1Char('0'));
    ZRUidIndex index;
    for (qsizetype i = 0; i < uids.size(); ++i)
        EXPECT_EQ(index.insert(uids[i], int(i)), int(i));
    EXPECT_EQ(index.size(), uids.size());
    for (qsizetype i = 0; i < uids.size(); ++i) {
        const QString copy(uids[i].constData(), uids[i].size()); // other storage
        EXPECT_EQ(index.value(copy), int(i)) << i;
        EXPECT_EQ(index.insert(copy, 9999), int(i)) << "a second insert keeps the first position";
    }
    EXPECT_EQ(index.size(), uids.size());
    EXPECT_EQ(index.value(u"cat2"), -1);
    EXPECT_EQ(ZRUidIndex().value(u"cat2"), -1);
}
