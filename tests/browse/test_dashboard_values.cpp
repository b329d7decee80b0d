/*
 * Checks the JSON object the dashboard page is fed with. Most tests build a ZRDashboardInput by
 * hand, run it through ZRDashboardValues and compare totals, groups, tags, chart periods and tax
 * texts with sums worked out in the test. One test fills the input from stored records through
 * zrDashboardInput instead, and another sends inputs through ZRDashboardRenderer, whose results
 * arrive by signal and need a running event loop. Amounts shown to the reader come as texts, while
 * those the page computes with come as numbers, so both forms are checked.
 */
#include "browse_fixture.h"
#include "event_wait.h"

#include "browse/dashboard_render_job.h"
#include "browse/dashboard_values.h"
#include "decimal_text.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "zimkit/string.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// A receipt in the input's plain form: EUR unless told otherwise, amounts as given.
ZRDashboardDocument receipt(const char* gross, bool credit, const QDateTime& date, const QString& category = {},
    const QString& contact = {}, const char* tax = nullptr, const QString& currency = QStringLiteral("EUR"))
{
    // The money is already converted: amount equals gross at a rate of 1, even with a foreign
    // currency code. A test about missing rates has to reset the rate itself. The payment date is
    // left unset and the significant date is the document date, so a test about payments has to
    // set both.
    ZRDashboardDocument d;
    d.money.gross = dec(gross);
    // A null tax means that no tax is known, while "0" is a known tax of zero.
    d.money.tax = tax ? std::optional(dec(tax)) : std::nullopt;
    d.money.currencyCode = currency;
    d.money.defaultCurrencyCode = QStringLiteral("EUR");
    d.money.amount = d.money.gross;
    d.money.exchangeRate = dec("1");
    d.money.credit = credit;
    d.date = date;
    d.significantDate = date;
    d.categoryUid = category;
    // Titles are derived from the uids, so category "a" is expected as "Category a". An empty uid
    // leaves the title empty too, which makes the document count as unassigned.
    d.categoryTitle = category.isEmpty() ? QString() : QStringLiteral("Category ") + category;
    d.contactUid = contact;
    d.contactTitle = contact.isEmpty() ? QString() : QStringLiteral("Contact ") + contact;
    return d;
}

ZRDashboardInput input(QList<ZRDashboardDocument> documents)
{
    ZRDashboardInput in;
    // The locale is fixed, so that dates such as 3/4/24 and amounts such as 69.00 come out alike
    // on machines with other settings.
    in.context.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    in.context.currencyCode = QStringLiteral("EUR");
    in.documents = std::move(documents);
    return in;
}

JsonObject compute(const ZRDashboardInput& in)
{
    // No cancel callback is passed, so a missing result is a failure. The empty object returned in
    // that case lets the caller's own checks run on instead of reading an empty optional.
    const std::optional<JsonObject> object = ZRDashboardValues(in).calculateValuesWithTitle();
    EXPECT_TRUE(object);
    return object.value_or(JsonObject());
}

QStringList sortedKeys(const JsonObject& object)
{
    // Sorting makes the comparison independent of the order in which the object keeps its keys.
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QStringList titles(const JsonArray& entries)
{
    QStringList list;
    for (const JsonValue& e : entries)
        list.append(e.toObject().value(QStringLiteral("title")).toString());
    return list;
}

QStringList modes(const JsonArray& entries)
{
    // One text is added per entry, whether or not the entry has a mode, so a position in this list
    // is also the position in the array. The folding test relies on that when it looks for
    // "others" at index 9.
    QStringList list;
    for (const JsonValue& e : entries)
        list.append(e.toObject().value(QStringLiteral("mode")).toString());
    return list;
}

// An entry without a number makes value() throw, so a missing value fails the test instead of
// passing for zero.
Decimal valueOf(const JsonValue& entry) { return entry.toObject().value(QStringLiteral("value")).toDecimal().value(); }

TEST(DashboardValuesTest, TheObjectsHaveTheirKeysWithNumbersUnderValuesAndCounts)
{
    // The credit has a net of 119.00 - 19.00 = 100.00 and the debit one of 50.00 - 3.27 = 46.73.
    // The signed totals expected below follow from these two.
    ZRDashboardInput in = input({ receipt("119.00", true, day(2024, 3, 4), "a", "x", "19.00"),
        receipt("50.00", false, day(2024, 4, 9), "b", "y", "3.27") });
    in.title = QStringLiteral("All documents");
    in.documents[0].tagUids = { QStringLiteral("t1") };
    in.tags = { { QStringLiteral("t1"), QStringLiteral("Travel") } };
    const JsonObject object = compute(in);

    // The key lists are compared whole, so a key added to the result or dropped from it has to be
    // changed here as well. The same holds for the nested objects below.
    EXPECT_EQ(sortedKeys(object),
        QStringList({ "barChart", "count", "credit", "currency", "debit", "gross", "locale", "maxDate", "minDate",
            "net", "strings", "tags", "tax", "title", "unconverted" }));
    const JsonObject credit = object.value(QStringLiteral("credit")).toObject();
    EXPECT_EQ(sortedKeys(credit),
        QStringList(
            { "category", "contact", "count", "gross", "grossValue", "maxDate", "minDate", "net", "netValue", "tax" }));
    const JsonObject tag = object.value(QStringLiteral("tags")).toArray().at(0).toObject();
    EXPECT_EQ(sortedKeys(tag),
        QStringList({ "creditSum", "creditValue", "debitSum", "debitValue", "sum", "title", "value" }));
    const JsonObject chart = object.value(QStringLiteral("barChart")).toObject();
    EXPECT_EQ(sortedKeys(chart), QStringList({ "items", "labels", "title" }));
    const JsonObject period = chart.value(QStringLiteral("items")).toArray().at(0).toObject();
    EXPECT_EQ(sortedKeys(period),
        QStringList({ "creditSum", "creditValue", "debitSum", "debitValue", "revenueTitle", "revenueValue" }));
    const JsonObject strings = object.value(QStringLiteral("strings")).toObject();
    EXPECT_EQ(strings.size(), 13);
    // The key and the text differ here: the page asks for "Net" and gets the translation of
    // "Subtotal".
    EXPECT_EQ(strings.value(QStringLiteral("Net")).toString(), lc(QStringLiteral("Subtotal")));

    // Numbers where the page computes, texts where it shows.
    EXPECT_TRUE(object.value(QStringLiteral("count")).isNumber());
    for (const char* key : { "grossValue", "netValue", "count" })
        EXPECT_TRUE(credit.value(QString::fromLatin1(key)).isNumber()) << key;
    for (const char* key : { "value", "creditValue", "debitValue" })
        EXPECT_TRUE(tag.value(QString::fromLatin1(key)).isNumber()) << key;
    for (const char* key : { "creditValue", "debitValue", "revenueValue" })
        EXPECT_TRUE(period.value(QString::fromLatin1(key)).isNumber()) << key;
    EXPECT_TRUE(
        credit.value(QStringLiteral("category")).toArray().at(0).toObject().value(QStringLiteral("value")).isNumber());

    EXPECT_EQ(object.value(QStringLiteral("title")).toString(), QStringLiteral("All documents"));
    EXPECT_EQ(object.value(QStringLiteral("currency")).toString(), QStringLiteral("EUR"));
    // The page gets the locale by name, with an underscore, taken from the context of the input.
    EXPECT_EQ(object.value(QStringLiteral("locale")).toString(), QStringLiteral("en_US"));
    EXPECT_EQ(object.value(QStringLiteral("count")).toDecimal(), Decimal::fromInt(2));
    EXPECT_EQ(object.value(QStringLiteral("gross")).toString(), QStringLiteral("69.00")) << "signed: 119 - 50";
    EXPECT_EQ(object.value(QStringLiteral("net")).toString(), QStringLiteral("53.27")) << "100 - 46.73";
    EXPECT_EQ(object.value(QStringLiteral("minDate")).toString(), QStringLiteral("3/4/24"));
    EXPECT_EQ(object.value(QStringLiteral("maxDate")).toString(), QStringLiteral("4/9/24"));
    EXPECT_EQ(credit.value(QStringLiteral("gross")).toString(), QStringLiteral("119.00"));
    EXPECT_EQ(credit.value(QStringLiteral("netValue")).toDecimal(), dec("100"));
    EXPECT_EQ(object.value(QStringLiteral("debit")).toObject().value(QStringLiteral("gross")).toString(),
        QStringLiteral("50.00"))
        << "the side sums are unsigned";
    // The tag is on the credit document alone, so its credit sum is that document's gross.
    EXPECT_EQ(tag.value(QStringLiteral("title")).toString(), QStringLiteral("Travel"));
    EXPECT_EQ(tag.value(QStringLiteral("creditSum")).toString(), QStringLiteral("119.00"));
}

TEST(DashboardValuesTest, GroupsBeyondTenFoldIntoOthersAndTheRestIsUnassigned)
{
    // Up to ten groups are listed as they are. From eleven on, the nine largest stay, an "others"
    // entry follows at index 9, and the folded groups come after it in mode "next". Thirty groups
    // give 9 + 1 + 21 = 31 entries and eleven give 9 + 1 + 2 = 12. What the groups do not cover is
    // one more entry, so ten groups and a shortfall give 11.
    struct Case {
        const char* label;
        int groups;
        int withoutCategory; ///< documents of 1.00 without a category
        int entries;
        bool others;
        bool unassigned;
    } cases[] = {
        { "thirty categories", 30, 0, 31, true, false },
        { "exactly ten", 10, 0, 10, false, false },
        { "eleven", 11, 0, 12, true, false },
        { "ten and a shortfall", 10, 2, 11, false, true },
    };
    for (const Case& c : cases) {
        QList<ZRDashboardDocument> documents;
        // Group i holds (i + 1) × 10.00, so the largest come last in the input.
        for (int i = 0; i < c.groups; ++i)
            documents.append(receipt(
                QByteArray::number((i + 1) * 10).constData(), true, day(2024, 1, 2), QStringLiteral("c%1").arg(i)));
        // These receipts add to the side total but to no category. The difference of 2 × 1.00 is
        // what the "unassigned" entry must show.
        for (int i = 0; i < c.withoutCategory; ++i)
            documents.append(receipt("1.00", true, day(2024, 1, 2)));
        const JsonObject object = compute(input(documents));
        const JsonArray list
            = object.value(QStringLiteral("credit")).toObject().value(QStringLiteral("category")).toArray();
        ASSERT_EQ(int(list.size()), c.entries) << c.label;
        // The largest group is the last one put in, worth groups × 10, so finding it in front
        // proves the sorting.
        EXPECT_EQ(valueOf(list.front()), Decimal::fromInt(c.groups * 10)) << c.label << ": largest first";
        const QStringList m = modes(list);
        EXPECT_EQ(m.contains(QStringLiteral("others")), c.others) << c.label;
        EXPECT_EQ(m.contains(QStringLiteral("unassigned")), c.unassigned) << c.label;
        if (c.others) {
            EXPECT_EQ(m.indexOf(QStringLiteral("others")), 9) << c.label;
            // The folded groups are the smallest ones, and those are the first of the input. With
            // eleven groups, two are folded and the rest is 10 + 20 = 30; with thirty, 21 are
            // folded and it is 10 + 20 + ... + 210 = 2310.
            const int folded = c.groups - 9;
            EXPECT_EQ(m.count(QStringLiteral("next")), folded) << c.label;
            Decimal rest;
            for (int i = 0; i < folded; ++i)
                rest += Decimal::fromInt((i + 1) * 10);
            EXPECT_EQ(valueOf(list[9]), rest) << c.label << ": the sum of the folded groups";
            EXPECT_EQ(list[9].toObject().value(QStringLiteral("title")).toString(), lc(QStringLiteral("Others")));
        }
        if (c.unassigned) {
            // The unassigned entry stands last, behind the groups.
            EXPECT_EQ(valueOf(list.back()), dec("2.00")) << c.label;
        }
    }
}

TEST(DashboardValuesTest, UnassignedIsNeverNegativeAndGroupsAreByContactToo)
{
    // A credit note without category lowers the side total below the groups' sum.
    const JsonObject object = compute(input({ receipt("100.00", true, day(2024, 1, 2), "a", "x"),
        receipt("40.00", true, day(2024, 1, 3), "b", "x"), receipt("-30.00", true, day(2024, 1, 4)) }));
    const JsonObject credit = object.value(QStringLiteral("credit")).toObject();
    const JsonArray categories = credit.value(QStringLiteral("category")).toArray();
    // The side total is 100 + 40 - 30 = 110, while the two categories add up to 140. The remainder
    // of -30 must not appear as an entry, so just the two groups are listed.
    EXPECT_EQ(titles(categories), QStringList({ "Category a", "Category b" }));
    const JsonArray contacts = credit.value(QStringLiteral("contact")).toArray();
    EXPECT_EQ(titles(contacts), QStringList({ "Contact x" }));
    // Both receipts with a contact share the same one and fall into one group: 100 + 40. The
    // credit note has no contact and does not lower it.
    EXPECT_EQ(valueOf(contacts.at(0)), dec("140.00"));
    EXPECT_EQ(contacts.at(0).toObject().value(QStringLiteral("sum")).toString(), QStringLiteral("140.00"));
}

TEST(DashboardValuesTest, TheChartIsByMonthsBelowFourHundredDaysAndByYearsFromThere)
{
    // From 1 January 2023 to 1 January 2024 is 365 days, so 4 February 2024 is day 399 and still
    // gives months, 14 of them over two years. One day later the chart changes to years. In the
    // last case the end is the first moment of 2024, and that year still gets its own period.
    struct Case {
        const char* label;
        QDateTime first, last;
        QStringList labels; ///< month labels; empty for years
        QList<int> years;
    } cases[] = {
        { "399 days", day(2023, 1, 1), day(2024, 2, 4),
            { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb" }, {} },
        { "one month", day(2024, 5, 3), day(2024, 5, 28), { "May" }, {} },
        { "400 days", day(2023, 1, 1), day(2024, 2, 5), {}, { 2023, 2024 } },
        { "March 2022 to New Year 2024", day(2022, 3, 15), QDateTime(QDate(2024, 1, 1), QTime(0, 0)), {},
            { 2022, 2023, 2024 } },
    };
    // The labels are looked up as "short-Jan" and so on. Adding the strings here gives the lookups
    // known texts to compare with.
    lcAddStrings({ { "short-Jan", "Jan" }, { "short-Feb", "Feb" }, { "short-Mar", "Mar" }, { "short-Apr", "Apr" },
        { "short-May", "May" }, { "short-Jun", "Jun" }, { "short-Jul", "Jul" }, { "short-Aug", "Aug" },
        { "short-Sep", "Sep" }, { "short-Oct", "Oct" }, { "short-Nov", "Nov" }, { "short-Dec", "Dec" } });
    for (const Case& c : cases) {
        const JsonObject chart = compute(input({ receipt("10.00", true, c.first), receipt("4.00", false, c.last) }))
                                     .value(QStringLiteral("barChart"))
                                     .toObject();
        const JsonArray labels = chart.value(QStringLiteral("labels")).toArray();
        const JsonArray items = chart.value(QStringLiteral("items")).toArray();
        EXPECT_EQ(items.size(), labels.size()) << c.label;
        if (c.years.isEmpty()) {
            EXPECT_EQ(chart.value(QStringLiteral("title")).toString(), lc(QStringLiteral("Months"))) << c.label;
            QStringList shown;
            for (const JsonValue& l : labels) {
                // Month labels are texts and year labels are numbers, so the type is checked
                // together with the value.
                EXPECT_EQ(l.type(), JsonValue::Type::String) << c.label;
                shown.append(l.toString());
            }
            EXPECT_EQ(shown, c.labels) << c.label;
        } else {
            EXPECT_EQ(chart.value(QStringLiteral("title")).toString(), lc(QStringLiteral("Years"))) << c.label;
            QList<int> shown;
            for (const JsonValue& l : labels) {
                EXPECT_TRUE(l.isNumber()) << c.label;
                // A label that is no whole number turns into 0 here, which then fails the
                // comparison with the expected years.
                shown.append(int(l.toDecimal().value_or(Decimal()).toInt64().value_or(0)));
            }
            EXPECT_EQ(shown, c.years) << c.label;
        }
        // The first period holds the credit, the last the debit.
        const JsonObject first = items.front().toObject();
        // With a single period, first and last are the same object, and it holds both amounts.
        const JsonObject last = items.back().toObject();
        EXPECT_EQ(first.value(QStringLiteral("creditValue")).toDecimal(), dec("10.00")) << c.label;
        EXPECT_EQ(last.value(QStringLiteral("debitValue")).toDecimal(), dec("4.00")) << c.label;
        if (items.size() == 1) {
            // Revenue is the credit less the debit of the period: 10.00 - 4.00. The title joins
            // the translated word and the formatted amount with a space.
            EXPECT_EQ(first.value(QStringLiteral("revenueValue")).toDecimal(), dec("6.00")) << c.label;
            EXPECT_EQ(first.value(QStringLiteral("revenueTitle")).toString(),
                lc(QStringLiteral("Profit:")) + QStringLiteral(" 6.00"))
                << c.label;
        }
    }
}

TEST(DashboardValuesTest, PeriodsFollowThePaymentDateWhereTheLibraryCountsIt)
{
    // The document is dated January but paid in February. Counted by its document date, the chart
    // would start in January and have three periods.
    ZRDashboardDocument paid = receipt("10.00", true, day(2024, 1, 10));
    paid.paymentDate = day(2024, 2, 1);
    // The significant date has to be set along with the payment date, as this input is made by
    // hand and nothing derives one from the other.
    paid.significantDate = paid.paymentDate;
    ZRDashboardInput in = input({ paid, receipt("5.00", true, day(2024, 3, 1)) });
    in.paymentDateSignificant = true;
    const JsonArray items
        = compute(in).value(QStringLiteral("barChart")).toObject().value(QStringLiteral("items")).toArray();
    // The second receipt has no payment date, yet its date of 1 March still stretches the chart to
    // March. Its amount of 5.00 is in neither period.
    ASSERT_EQ(items.size(), 2u) << "February and March";
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("creditValue")).toDecimal(), dec("10.00"));
    EXPECT_TRUE(items[1].toObject().value(QStringLiteral("creditValue")).toDecimal()->isZero())
        << "an unpaid document falls in no payment period";
}

TEST(DashboardValuesTest, TaxTextsPerCurrencyWithTheDefaultFirstAndTheDebitSideFlipped)
{
    const ZRDashboardDocument eurCredit = receipt("119.00", true, day(2024, 1, 2), {}, {}, "19.00");
    const ZRDashboardDocument eurDebit = receipt("23.80", false, day(2024, 1, 3), {}, {}, "3.80");
    // The dollar receipt is placed before the euro debit in the second case, so that euros coming
    // first cannot be put down to the order of the input.
    const ZRDashboardDocument usdDebit
        = receipt("10.70", false, day(2024, 1, 4), {}, {}, "0.70", QStringLiteral("USD"));
    const ZRDashboardDocument untaxed = receipt("5.00", false, day(2024, 1, 5), {}, {}, "0");
    // The total takes debit tax as negative: 19.00 - 3.80 = 15.20. The debit side shows the same
    // tax as positive. With one currency the amount stands alone; with two, each amount has its
    // code and ends in a line break, the default currency first. A tax of zero gives an empty
    // text, not "0.00".
    struct Case {
        const char* label;
        QList<ZRDashboardDocument> documents;
        const char* top;
        const char* debit;
    } cases[] = {
        { "EUR only", { eurCredit, eurDebit, untaxed }, "15.20", "3.80" },
        { "EUR and USD", { eurCredit, usdDebit, eurDebit }, "15.20 EUR<br>-0.70 USD<br>", "3.80 EUR<br>0.70 USD<br>" },
        { "debit input tax", { eurDebit }, "-3.80", "3.80" },
        { "no tax", { untaxed }, "", "" },
    };
    for (const Case& c : cases) {
        const JsonObject object = compute(input(c.documents));
        EXPECT_EQ(object.value(QStringLiteral("tax")).toString(), QString::fromUtf8(c.top)) << c.label;
        EXPECT_EQ(object.value(QStringLiteral("debit")).toObject().value(QStringLiteral("tax")).toString(),
            QString::fromUtf8(c.debit))
            << c.label;
    }
}

TEST(DashboardValuesTest, EveryLiveTagIsListedByTitleWithItsSideTotals)
{
    ZRDashboardInput in = input({ receipt("100.00", true, day(2024, 1, 2)), receipt("30.00", false, day(2024, 1, 3)),
        receipt("8.00", false, day(2024, 1, 4)) });
    in.documents[0].tagUids = { QStringLiteral("work") };
    in.documents[1].tagUids = { QStringLiteral("work") };
    in.documents[2].tagUids = { QStringLiteral("home") };
    // A tag without a title is listed as "?", which sorts before the letters. "Home" before "work"
    // would hold in a case-sensitive order too, but "idle" has no document and must still be
    // listed.
    in.tags = { { QStringLiteral("work"), QStringLiteral("work") }, { QStringLiteral("home"), QStringLiteral("Home") },
        { QStringLiteral("idle"), QStringLiteral("Idle") }, { QStringLiteral("blank"), QString() } };
    const JsonArray tags = compute(in).value(QStringLiteral("tags")).toArray();
    EXPECT_EQ(titles(tags), QStringList({ "?", "Home", "Idle", "work" })) << "case-insensitive order";
    const JsonObject work = tags[3].toObject();
    EXPECT_EQ(work.value(QStringLiteral("creditValue")).toDecimal(), dec("100.00"));
    EXPECT_EQ(work.value(QStringLiteral("debitValue")).toDecimal(), dec("30.00"));
    // The value is signed, credit less debit: 100.00 - 30.00. The two side values stay positive.
    EXPECT_EQ(work.value(QStringLiteral("value")).toDecimal(), dec("70.00"));
    EXPECT_EQ(work.value(QStringLiteral("sum")).toString(), QStringLiteral("70.00"));
    const JsonObject idle = tags[2].toObject();
    EXPECT_TRUE(idle.value(QStringLiteral("value")).toDecimal()->isZero());
    // A tag without documents shows a formatted zero, not an empty text.
    EXPECT_EQ(idle.value(QStringLiteral("creditSum")).toString(), QStringLiteral("0.00"));
    // The only document of this tag is a debit of 8.00, so its signed value falls below zero.
    EXPECT_EQ(tags[1].toObject().value(QStringLiteral("value")).toDecimal(), dec("-8.00"));
}

TEST(DashboardValuesTest, TheNetSwitchChangesTheSideTotalsOnly)
{
    ZRDashboardInput in = input({ receipt("119.00", true, day(2024, 1, 2), "a", {}, "19.00") });
    in.documents[0].tagUids = { QStringLiteral("t") };
    in.tags = { { QStringLiteral("t"), QStringLiteral("T") } };
    const JsonObject gross = compute(in);
    // The same input is computed twice and differs in this switch alone, so a difference between
    // the two results comes from it.
    in.amountsNet = true;
    const JsonObject net = compute(in);
    // These three read the places the switch must reach: the category group, the tag and the chart
    // period. With a tax of 19.00 they go from 119.00 to 100.00.
    auto group = [](const JsonObject& o) {
        return valueOf(o.value(QStringLiteral("credit")).toObject().value(QStringLiteral("category")).toArray().at(0));
    };
    auto tag = [](const JsonObject& o) { return valueOf(o.value(QStringLiteral("tags")).toArray().at(0)); };
    auto bar = [](const JsonObject& o) {
        return o.value(QStringLiteral("barChart"))
            .toObject()
            .value(QStringLiteral("items"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("creditValue"))
            .toDecimal()
            .value();
    };
    EXPECT_EQ(group(gross), dec("119.00"));
    EXPECT_EQ(group(net), dec("100.00"));
    EXPECT_EQ(tag(net), dec("100.00"));
    EXPECT_EQ(bar(net), dec("100.00"));
    EXPECT_EQ(bar(gross), dec("119.00"));
    // Gross, net and tax of the whole are named amounts of their own and must be the same in both
    // results. So must the gross value of the credit side, compared below.
    for (const char* key : { "gross", "net", "tax" })
        EXPECT_EQ(gross.value(QString::fromLatin1(key)), net.value(QString::fromLatin1(key))) << key;
    EXPECT_EQ(gross.value(QStringLiteral("credit")).toObject().value(QStringLiteral("grossValue")),
        net.value(QStringLiteral("credit")).toObject().value(QStringLiteral("grossValue")));
}

TEST(DashboardValuesTest, ACancelledComputationAnswersNothing)
{
    const ZRDashboardInput in = input({ receipt("1.00", true, day(2024, 1, 2)) });
    // The callback asks for a stop from the first call on. The result must then be an empty
    // optional, which a caller can tell from the filled object that an empty input gives.
    EXPECT_FALSE(ZRDashboardValues(in, [] { return true; }).calculateValuesWithTitle());
}

// These tests need stored records, so they use the fixture's object context instead of inputs made
// by hand.
class DashboardRecordsTest : public BrowseTest { };

TEST_F(DashboardRecordsTest, TypedDocumentsNeverCountAndTagsComeFromTheStore)
{
    // Both records are marked as plain documents, not receipts, so the input must leave them out
    // although they are passed in.
    auto* typed = document(QStringLiteral("typed"), at(2024, 2, 3));
    setQvIsDocument(*typed, true);
    auto* alsoTyped = document(QStringLiteral("typed2"), at(2024, 5, 3));
    setQvIsDocument(*alsoTyped, true);
    auto* tag = record<TagSchema>(QStringLiteral("tag1"), QStringLiteral("Office"));
    auto* archivedTag = record<TagSchema>(QStringLiteral("tag2"), QStringLiteral("Old"));
    // An archived tag must not reach the input; that leaves "Office" as the one tag expected.
    archivedTag->setArchived(true);
    save();
    ASSERT_TRUE(tag);

    ZRValueContext context;
    context.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    context.currencyCode = QStringLiteral("EUR");
    const ZRDashboardInput in = zrDashboardInput(moc.get(), QString(), { typed, alsoTyped }, context, false, false);
    EXPECT_TRUE(in.documents.isEmpty());
    ASSERT_EQ(in.tags.size(), 1);
    EXPECT_EQ(in.tags[0].title, QStringLiteral("Office"));

    const JsonObject object = compute(in);
    // An input without receipts still gives a complete object: a count of zero, empty texts for
    // dates and sums, and a title that is a string.
    EXPECT_EQ(object.value(QStringLiteral("count")).toDecimal(), Decimal());
    EXPECT_EQ(object.value(QStringLiteral("title")).type(), JsonValue::Type::String);
    EXPECT_EQ(object.value(QStringLiteral("minDate")).toString(), QString());
    EXPECT_EQ(object.value(QStringLiteral("gross")).toString(), QString());
    const JsonObject chart = object.value(QStringLiteral("barChart")).toObject();
    // The chart keeps one period with an empty label and zero amounts even when there are no dates
    // to span.
    ASSERT_EQ(chart.value(QStringLiteral("labels")).toArray().size(), 1u);
    EXPECT_EQ(chart.value(QStringLiteral("labels")).toArray()[0].toString(), QString());
    EXPECT_TRUE(chart.value(QStringLiteral("items"))
                    .toArray()[0]
                    .toObject()
                    .value(QStringLiteral("creditValue"))
                    .toDecimal()
                    ->isZero());

    // A receipt's values are read from the record.
    auto* kept = document(QStringLiteral("kept"), at(2024, 2, 3));
    setQvIsCredit(*kept, true);
    setQvGross(*kept, dec("12.50"));
    // The flag, the amount and the tag are set on the record and saved first, since the input is
    // then read from the store's context. The typed document is passed along again to show that it
    // is dropped next to a receipt that stays.
    qvSetTag(*kept, QStringLiteral("tag1"), true);
    save();
    const ZRDashboardInput withReceipt = zrDashboardInput(moc.get(), QString(), { typed, kept }, context, false, false);
    ASSERT_EQ(withReceipt.documents.size(), 1);
    EXPECT_EQ(withReceipt.documents[0].money.gross, dec("12.50"));
    EXPECT_TRUE(withReceipt.documents[0].isCredit());
    EXPECT_EQ(withReceipt.documents[0].tagUids, QStringList({ "tag1" }));
}

TEST(DashboardValuesTest, DocumentsInOtherCurrenciesWithoutARateStayOutOfEverySumAndAreCounted)
{
    // The pounds have neither a rate nor a converted amount. The francs below have an amount but
    // no rate, and the dollars have both: 20.00 × 0.9 = 18.00. Only the last can be added to the
    // euros.
    ZRDashboardDocument pounds = receipt("50.00", false, day(2024, 3, 5), "a", "x", "8.33", QStringLiteral("GBP"));
    pounds.money.exchangeRate.reset();
    pounds.money.amount.reset();
    ZRDashboardDocument francs = receipt("30.00", true, day(2024, 3, 6), "a", "x", nullptr, QStringLiteral("CHF"));
    francs.money.exchangeRate.reset();
    francs.money.amount = francs.money.gross; // a converted amount without a rate counts no more than the rest
    ZRDashboardDocument dollars = receipt("20.00", false, day(2024, 3, 7), "a", "x", nullptr, QStringLiteral("USD"));
    dollars.money.exchangeRate = dec("0.9");
    dollars.money.amount = dec("18.00");
    ZRDashboardInput in
        = input({ receipt("119.00", false, day(2024, 3, 4), "a", "x", "19.00"), pounds, francs, dollars });
    // The tag is on the pounds and the francs, the two documents without a rate, so its sums must
    // stay at zero.
    in.documents[1].tagUids = { QStringLiteral("t1") };
    in.documents[2].tagUids = { QStringLiteral("t1") };
    in.tags = { { QStringLiteral("t1"), QStringLiteral("Travel") } };

    // The switch between gross and net must not bring the documents without a rate back in, so the
    // whole set of checks runs for both settings.
    for (bool amountsNet : { false, true }) {
        in.amountsNet = amountsNet;
        const JsonObject object = compute(in);
        // Both counted documents are debits, which makes the totals negative: -(119 + 18) and
        // -(100 + 18). The dollars have no tax, so their net equals their gross.
        EXPECT_EQ(object.value(QStringLiteral("gross")).toString(), QStringLiteral("-137.00")) << "119 + 18";
        EXPECT_EQ(object.value(QStringLiteral("net")).toString(), QStringLiteral("-118.00")) << "100 + 18";
        // The count covers the two documents that are missing from the sums as well; the note
        // below tells the reader of the gap.
        EXPECT_EQ(object.value(QStringLiteral("count")).toDecimal(), Decimal::fromInt(4));
        EXPECT_EQ(object.value(QStringLiteral("unconverted")).toString(),
            QStringLiteral("2 documents in other currencies without a rate are not included"));
        EXPECT_EQ(object.value(QStringLiteral("tax")).toString(), QStringLiteral("-19.00 EUR<br>-8.33 GBP<br>"))
            << "tax stays per currency, unconverted";

        const JsonObject credit = object.value(QStringLiteral("credit")).toObject();
        const JsonObject debit = object.value(QStringLiteral("debit")).toObject();
        // The francs are the one credit document. Its side keeps a gross of zero but still counts
        // it.
        EXPECT_EQ(credit.value(QStringLiteral("grossValue")).toDecimal(), Decimal()) << amountsNet;
        EXPECT_EQ(credit.value(QStringLiteral("count")).toDecimal(), Decimal::fromInt(1));
        EXPECT_EQ(debit.value(QStringLiteral("grossValue")).toDecimal(), dec("137.00"));
        EXPECT_EQ(debit.value(QStringLiteral("netValue")).toDecimal(), dec("118.00"));
        // The category follows the switch, while the side's own gross and net values checked above
        // do not.
        const Decimal side = amountsNet ? dec("118.00") : dec("137.00");
        const JsonArray categories = debit.value(QStringLiteral("category")).toArray();
        ASSERT_EQ(categories.size(), 1u) << "no Unassigned entry for the pounds";
        EXPECT_EQ(valueOf(categories.at(0)), side);

        const JsonObject tag = object.value(QStringLiteral("tags")).toArray().at(0).toObject();
        EXPECT_EQ(tag.value(QStringLiteral("creditValue")).toDecimal(), Decimal());
        EXPECT_EQ(tag.value(QStringLiteral("debitValue")).toDecimal(), Decimal());
        // The dates all fall in March, so the chart has one period, and its debit must equal the
        // category's sum.
        const JsonObject march = object.value(QStringLiteral("barChart"))
                                     .toObject()
                                     .value(QStringLiteral("items"))
                                     .toArray()
                                     .at(0)
                                     .toObject();
        EXPECT_EQ(march.value(QStringLiteral("debitValue")).toDecimal(), side);
        EXPECT_EQ(march.value(QStringLiteral("creditValue")).toDecimal(), Decimal());
    }

    // Nothing left out: no note.
    EXPECT_EQ(compute(input({ dollars })).value(QStringLiteral("unconverted")).toString(), QString());
}

TEST(DashboardRendererTest, EqualResultsAreHandedBackOnceUntilTheMemoryIsCleared)
{
    ZRDashboardRenderer renderer;
    // Results come through this signal after render() has returned, so the test waits for the
    // count instead of reading it at once.
    QSignalSpy spy(&renderer, &ZRDashboardRenderer::jsonReady);
    const ZRDashboardInput in = input({ receipt("7.00", true, day(2024, 1, 2)) });
    renderer.render(in);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    const QString first = spy.at(0).at(0).toString();
    EXPECT_EQ(renderer.previousJSON(), first);
    EXPECT_EQ(JsonValue::parse(QStringView(first))->toObject().value(QStringLiteral("gross")).toString(),
        QStringLiteral("7.00"));

    renderer.render(in);
    // That no signal comes can be checked only once the work is done and the events it queued have
    // been handled. Without these two steps the count could still be 1 merely because the second
    // result had not arrived.
    renderer.waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1) << "the same text is not sent again";

    // Forgetting the last text makes the same result count as new, so it is sent a second time.
    renderer.clearPrevious();
    renderer.render(in);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_EQ(spy.at(1).at(0).toString(), first);

    // A different result needs no clearing: its text differs from the remembered one and is sent.
    renderer.render(input({ receipt("8.00", true, day(2024, 1, 2)) }));
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 3; }));
}

} // namespace

TEST(DashboardValuesTest, AReceiptWithoutCreditFlagAddsToTheTotalButSitsOnTheDebitSide)
{
    // As records synced from other machines may come: no flag at all.
    ZRDashboardDocument unflagged = receipt("30.00", false, day(2024, 1, 3));
    // A reset flag is a third state next to true and false, and the total and the sides treat it
    // differently.
    unflagged.money.credit.reset();
    const JsonObject object = compute(
        input({ receipt("50.00", false, day(2024, 1, 1)), receipt("119.00", true, day(2024, 1, 2)), unflagged }));
    // The signed total keeps the unflagged amount's sign: -50 + 119 + 30.
    EXPECT_EQ(object.value(QStringLiteral("gross")).toString(), QStringLiteral("99.00"));
    // The sides split by "credit == YES", so the unflagged receipt is a debit there.
    EXPECT_EQ(object.value(QStringLiteral("credit")).toObject().value(QStringLiteral("gross")).toString(),
        QStringLiteral("119.00"));
    // The debit side is 50 + 30 = 80. The credit side less this one would be 39, not 99, so the
    // total cannot be worked out from the two sides.
    EXPECT_EQ(object.value(QStringLiteral("debit")).toObject().value(QStringLiteral("gross")).toString(),
        QStringLiteral("80.00"));
}

TEST(DashboardValuesTest, OfDatesAtOneMomentTheFirstDocumentsShowsWhicheverSideItIsOn)
{
    // The whole range is joined from the two sides' ranges; dates of one moment in other time
    // specs can fall on different days, and the one of the first document must show, as a pass
    // over all documents in their order gives.
    const QDateTime ahead(QDate(2024, 3, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600);
    // The first date is 1 March, 00:30, one hour ahead of UTC. The two compare as equal, so
    // neither is earlier, but their day texts differ.
    const QDateTime utc = ahead.toUTC(); // 29 February, 23:30
    // Uses the same context as the computed input, so the expected text has the same format as the
    // result.
    const ZRShortDateTransformer dates(input({}).context);
    for (const bool creditFirst : { true, false }) {
        const QList<ZRDashboardDocument> documents = creditFirst
            ? QList<ZRDashboardDocument> { receipt("1", true, ahead), receipt("2", false, utc) }
            : QList<ZRDashboardDocument> { receipt("2", false, utc), receipt("1", true, ahead) };
        const JsonObject object = compute(input(documents));
        // Whichever date belongs to the first document must show as both minimum and maximum.
        // Running both orders catches a join that favours one side on a tie.
        const QString shown = dates.transformedValue(creditFirst ? ahead : utc).toString();
        EXPECT_EQ(object.value(QStringLiteral("minDate")).toString(), shown) << creditFirst;
        EXPECT_EQ(object.value(QStringLiteral("maxDate")).toString(), shown) << creditFirst;
        // If the two texts were equal, the checks above would pass with either date and prove
        // nothing.
        EXPECT_NE(dates.transformedValue(ahead).toString(), dates.transformedValue(utc).toString());
    }
}
