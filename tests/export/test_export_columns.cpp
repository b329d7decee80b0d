/*
 * Tests the column list of the export and the row of values it makes from a document. The list
 * tests go from the defaults over the merge with a stored list to moving a record; the row tests
 * add documents to a library of their own and compare the resulting map key by key. Columns are
 * variant maps keyed by text, so the helpers reduce a list to its ids or find one record in it.
 */
#include "export/export_columns.h"
#include "export_library.h"

#include <gtest/gtest.h>

namespace {

QStringList ids(const ZRColumnList& list)
{
    QStringList result;
    for (const QVariant& column : list)
        result.append(column.toMap().value(QStringLiteral("id")).toString());
    return result;
}

QStringList visibleIds(const ZRColumnList& list) { return ids(ZRColumns::visibleColumns(list)); }

std::optional<JsonValue> json(const char* text) { return JsonValue::parse(QByteArrayView(text)); }

// An id that is not in the list gives an empty record, so a comparison with its values fails while
// the test runs on. Of two records with one id the first counts.
ZRColumnRecord columnWithId(const ZRColumnList& list, const QString& id)
{
    for (const QVariant& column : list)
        if (column.toMap().value(QStringLiteral("id")).toString() == id)
            return column.toMap();
    return {};
}

TEST(ExportColumns, TheDefaultListHoldsEighteenColumnsAndOnePerTaxRate)
{
    // A rate enters id and title as its short text: 19 gives "tax19", 7.7 gives "tax7.7" and "Tax
    // 7.7%". The currency goes into the title of the amount column.
    const ZRColumnList list = ZRColumns::defaultColumns({ 19, 7.7 }, QStringLiteral("EUR"));
    EXPECT_EQ(ids(list),
        QStringList({ "reference", "date", "paid", "provider", "category", "tags", "title", "filename", "note",
            "currency", "tax", "gross", "taxNorm", "netNorm", "amount", "exchangeRate", "exchangeRateDate", "credit",
            "tax19", "tax7.7" }));
    // The hidden flags leave ten of the twenty columns, still in list order. The rate columns
    // start out visible.
    EXPECT_EQ(visibleIds(list),
        QStringList(
            { "date", "provider", "category", "tags", "note", "taxNorm", "netNorm", "amount", "tax19", "tax7.7" }));
    EXPECT_EQ(columnWithId(list, "amount").value("title"), QStringLiteral("Amount in EUR"));
    EXPECT_EQ(columnWithId(list, "tax7.7").value("title"), QStringLiteral("Tax 7.7%"));
    // Fixed columns carry no width factor, flexible ones no "fixed".
    const ZRColumnRecord note = columnWithId(list, "note");
    EXPECT_EQ(note.value("col").toInt(), 3);
    EXPECT_FALSE(note.contains("fixed"));
    EXPECT_TRUE(note.value("wrapped").toBool());
    const ZRColumnRecord gross = columnWithId(list, "gross");
    EXPECT_TRUE(gross.value("fixed").toBool());
    EXPECT_FALSE(gross.contains("col"));
    EXPECT_EQ(gross.value("align").toInt(), 1);
    EXPECT_TRUE(gross.value("sum").toBool());
    EXPECT_EQ(ids(ZRColumns::defaultColumns({}, QStringLiteral("EUR"))).size(), 18);
}

// The merge takes order, title and visibility from the stored records, but fixed, align and sum
// from the default record with the same id. Default columns that the stored list lacks go to the
// end, so a list saved earlier still gains new ones.
TEST(ExportColumns, AStoredListKeepsOrderTitlesAndVisibilityWhileLayoutFollowsTheDefaults)
{
    const ZRColumnList defaults = ZRColumns::defaultColumns({ 19 }, QStringLiteral("EUR"));
    const struct {
        const char* name;
        const char* stored; // nullptr: no stored list
        QStringList order; // the first ids of the result
        // 19 is the eighteen built-in columns plus one tax rate; the case with an unknown column
        // ends at 20, as that column is kept in addition.
        int size;
    } cases[] = {
        { "none", nullptr, { "reference", "date" }, 19 },
        { "not a list", "{\"id\":\"date\"}", { "reference", "date" }, 19 },
        { "empty list", "[]", { "reference", "date" }, 19 },
        { "own order first, missing ones appended", "[{\"id\":\"gross\"},{\"id\":\"date\"}]",
            { "gross", "date", "reference" }, 19 },
        { "an unknown column stays in place",
            "[{\"id\":\"date\"},{\"id\":\"tax16\",\"title\":\"Old\"},{\"id\":\"gross\"}]",
            { "date", "tax16", "gross", "reference" }, 20 },
    };
    for (const auto& c : cases) {
        // A stored value that is absent, not an array or empty counts as no list, and the defaults
        // come back in their own order.
        const ZRColumnList list = ZRColumns::effectiveColumns(c.stored ? json(c.stored) : std::nullopt, defaults);
        EXPECT_EQ(ids(list).mid(0, c.order.size()), c.order) << c.name;
        EXPECT_EQ(list.size(), c.size) << c.name;
    }

    // The stored gross record contradicts its default on fixed, align and sum and adds a col that
    // the default has not, so each check below shows which side wins.
    const ZRColumnList merged = ZRColumns::effectiveColumns(
        json(R"([{"id":"gross","title":"Brutto","hidden":false,"fixed":false,"col":9,"align":0,"sum":false},
                 {"id":"tax16","title":"Old","hidden":false,"sum":true}])"),
        defaults);
    const ZRColumnRecord gross = merged.first().toMap();
    EXPECT_EQ(gross.value("title"), QStringLiteral("Brutto"));
    EXPECT_FALSE(gross.value("hidden").toBool());
    EXPECT_TRUE(gross.value("fixed").toBool());
    EXPECT_EQ(gross.value("align").toInt(), 1);
    EXPECT_TRUE(gross.value("sum").toBool());
    EXPECT_EQ(gross.value("col").toInt(), 9) << "a key the default lacks is left alone";
    // The lookup by id returns the second record, so the unknown column kept its place right after
    // gross.
    EXPECT_EQ(merged.at(1).toMap(), columnWithId(merged, "tax16"));
    EXPECT_EQ(merged.at(1).toMap().value("title"), QStringLiteral("Old"));
    // The rate column new to the stored list comes at the end, visible as its default says.
    EXPECT_EQ(ids(merged).last(), QStringLiteral("tax19"));
    EXPECT_FALSE(merged.last().toMap().value("hidden").toBool());
}

// The destination counts gaps in the list as it was before the move. 1 to 4 takes "2" out and puts
// it in front of "5", which by then sits at index 3; 6 is the gap after the last record. Moves
// into either gap beside the record itself (2 to 2, 2 to 3) and indexes out of range give the list
// unchanged.
TEST(ExportColumns, ReArrangeMovesOneRecordIntoTheGapBeforeTheDestination)
{
    const ZRColumnList six { "1", "2", "3", "4", "5", "6" };
    const struct {
        int source;
        int destination;
        ZRColumnList expected;
    } cases[] = {
        { 4, 1, { "1", "5", "2", "3", "4", "6" } },
        { 1, 4, { "1", "3", "4", "2", "5", "6" } },
        { 0, 6, { "2", "3", "4", "5", "6", "1" } },
        { 2, 2, six },
        { 2, 3, six },
        { 6, 0, six },
        { 0, 7, six },
        { -1, 0, six },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZRColumns::reArrange(six, c.source, c.destination), c.expected) << c.source << "→" << c.destination;
}

// An absent amount is expected as an empty text and not as an invalid variant.
QVariant shown(const std::optional<Decimal>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant(QStringLiteral(""));
}

TEST(ExportColumns, ValueRowsOfReceiptsCreditsAndDocuments)
{
    ExportLibrary fixture;
    // The four documents differ only in their title and in the flag under test, so a difference
    // between their rows comes from that flag.
    DocumentFacts expense;
    expense.title = QStringLiteral("Expense");
    expense.gross = dec("119");
    expense.tax = dec("19");
    expense.credit = false;
    DocumentFacts credit = expense;
    credit.title = QStringLiteral("Credit");
    credit.credit = true;
    DocumentFacts unflagged = expense;
    unflagged.title = QStringLiteral("Unflagged");
    unflagged.credit.reset();
    DocumentFacts typed = expense;
    typed.title = QStringLiteral("Typed");
    typed.document = true;

    const struct {
        const char* name;
        DocumentFacts facts;
        bool sign;
        // Four separate amounts, because they do not follow one sign rule: without a flag the
        // signed row keeps tax at 19 but turns tax19 to -19, and a typed document leaves amount
        // and tax19 empty with and without sign.
        std::optional<Decimal> gross, tax, amount, tax19; // none: the empty text
        const char* credit;
    } cases[] = {
        { "expense", expense, false, dec("119"), dec("19"), dec("119"), dec("19"), "export.doctype.debit" },
        { "expense signed", expense, true, dec("-119"), dec("-19"), dec("-119"), dec("-19"), "export.doctype.debit" },
        { "credit signed", credit, true, dec("119"), dec("19"), dec("119"), dec("19"), "export.doctype.credit" },
        // Without a flag (as records synced from elsewhere may come) the signed values keep their
        // sign, while the tax-rate columns and the type count it as no credit.
        { "no flag signed", unflagged, true, dec("119"), dec("19"), dec("119"), dec("-19"), "export.doctype.debit" },
        { "typed", typed, false, {}, {}, {}, {}, "export.doctype.document" },
        { "typed signed", typed, true, dec("-119"), dec("-19"), {}, {}, "export.doctype.document" },
    };
    for (const auto& c : cases) {
        DocumentSchema* d = fixture.add(c.facts);
        // The facts set here carry just the tax sum, so the 19% line is put on the document
        // itself. It feeds the tax19 column.
        qvSetTaxDetailWithPercent(*d, 19, dec("19"));
        const QVariantMap row = ZRColumns::valuesForDocumentSchema(*d, c.sign);
        EXPECT_EQ(row.value("type"), QStringLiteral("row")) << c.name;
        EXPECT_EQ(row.value("gross"), shown(c.gross)) << c.name;
        EXPECT_EQ(row.value("tax"), shown(c.tax)) << c.name;
        EXPECT_EQ(row.value("amount"), shown(c.amount)) << c.name;
        EXPECT_EQ(row.value("tax19"), shown(c.tax19)) << c.name;
        EXPECT_EQ(row.value("tax7"), QStringLiteral("")) << c.name << ": no line at that rate";
        EXPECT_EQ(row.value("credit"), QString::fromLatin1(c.credit)) << c.name;
        EXPECT_EQ(row.value("exchangeRate"), QStringLiteral("")) << c.name;
        EXPECT_EQ(row.value("title"), c.facts.title) << c.name;
        EXPECT_EQ(row.value("provider"), QStringLiteral("")) << c.name;
        EXPECT_EQ(row.value("filename"), c.facts.title + QStringLiteral(".pdf")) << c.name;
    }
}

TEST(ExportColumns, ForeignReceiptsShowTheirRateAndLinksShowTheirTitles)
{
    ExportLibrary fixture;
    DocumentFacts facts;
    facts.title = QStringLiteral("Hotel");
    facts.gross = dec("100");
    facts.currency = QStringLiteral("USD");
    facts.exchangeRate = dec("0.9");
    facts.amount = dec("90");
    facts.date = QDateTime(QDate(2024, 3, 15), QTime(0, 0));
    DocumentSchema* d = fixture.add(facts);
    // One day before the receipt's own date, so a row that mixed up the two dates would fail.
    d->setExchangeRateDate(QDateTime(QDate(2024, 3, 14), QTime(0, 0)));
    BaseSchema* contact = qvAssignByTitleWithEntityName(*d, QStringLiteral("ContactSchema"), QStringLiteral("ACME"));
    ASSERT_NE(contact, nullptr);
    d->setValue(QStringLiteral("contact"), contact->uid());
    // Set as b, A and expected as "A, b": the row sorts the tags and does not keep the order they
    // were given in.
    qvTagsSetByString(*d, { QStringLiteral("b"), QStringLiteral("A") });
    const QVariantMap row = ZRColumns::valuesForDocumentSchema(*d, false);
    EXPECT_EQ(row.value("exchangeRate"), shown(dec("0.9")));
    EXPECT_EQ(row.value("exchangeRateDate").toDateTime().date(), QDate(2024, 3, 14));
    EXPECT_EQ(row.value("amount"), shown(dec("90")));
    EXPECT_EQ(row.value("currency"), QStringLiteral("USD"));
    EXPECT_EQ(row.value("date"), QStringLiteral("3/15/24"));
    EXPECT_EQ(row.value("tags"), QStringLiteral("A, b"));
    EXPECT_EQ(row.value("provider"), QStringLiteral("ACME"));
    EXPECT_EQ(row.value("paid"), QStringLiteral(""));
}

TEST(ExportColumns, WithoutARateTheColumnsInTheDefaultCurrencyStayEmpty)
{
    ExportLibrary fixture;
    DocumentFacts facts;
    facts.title = QStringLiteral("London hotel");
    facts.gross = dec("119");
    facts.tax = dec("19");
    facts.currency = QStringLiteral("GBP");
    facts.credit = false;
    // The second pass adds a typed amount equal to the gross, and the columns still stay empty:
    // without an exchange rate 119 GBP says nothing about the default currency.
    for (bool withTypedAmount : { false, true }) {
        if (withTypedAmount)
            facts.amount = dec("119");
        DocumentSchema* d = fixture.add(facts);
        for (bool sign : { false, true }) {
            const QVariantMap row = ZRColumns::valuesForDocumentSchema(*d, sign);
            for (const char* key : { "netNorm", "taxNorm", "amount" })
                EXPECT_EQ(row.value(QString::fromLatin1(key)), QStringLiteral("")) << key << sign << withTypedAmount;
            // The document is no credit, so the signed row turns its gross to -119 even while the
            // converted columns are empty.
            EXPECT_EQ(row.value("gross"), shown(sign ? dec("-119") : dec("119"))) << "its own currency stays";
        }
    }
}

} // namespace
