// The feature analysis on small receipts and invoices in several languages and layouts, made as text PDFs
// and read back through poppler: the document's date, gross, tax, rates, IBAN and currency, and the
// positioned values of a page.
#include "import/feature_analysis.h"
#include "receipt_pdf.h"
#include "zimkit/date.h"

#include <QDate>

#include <gtest/gtest.h>

#include <optional>

namespace {

// One document and the facts expected from it. Each row is a line of the page, with "|" between
// its cells. An empty optional means that the key must be missing from the result, not that it is
// zero.
struct GoldenCase {
    const char* name;
    QStringList rows;
    // The currency in the options is only a fallback. The British receipt is read with EUR and
    // still gives GBP because of its "£", while the cafe receipt names no currency and takes the
    // GBP of its options.
    FeatureAnalysisOptions options;
    QDate date;
    std::optional<double> gross;
    // The sum over all rates: the Spanish invoice has 168.00 at 21 % and 20.00 at 10 %, so 188.00
    // is expected here.
    std::optional<double> tax;
    QList<std::pair<double, double>> taxes; ///< rate, amount; highest rate first
    QString iban;
    QString currency;
};

// Without further arguments an ambiguous date is read day first and no tax rates are known
// beforehand. Fields that are not set here, such as maxPages, keep the defaults of
// FeatureAnalysisOptions.
FeatureAnalysisOptions options(const QString& currency, bool preferMDY = false, QList<double> rates = {})
{
    FeatureAnalysisOptions o;
    o.currency = currency;
    o.preferMDY = preferMDY;
    o.taxRates = std::move(rates);
    return o;
}

// Most documents carry figures that could be mistaken for the wanted ones, such as due dates, cash
// given, discounts or net totals. Their amounts fit together, which matters when a row is changed:
// in the Skonto invoice 19 % of 275,90 is 52,42, and both add up to 328,32. The American receipt
// writes no rate, and 1.94 on 23.50 is about 8.255 %, for which 8.25 is expected. The cafe receipt
// knows the rate 20 from its options but must report no tax, since none is printed.
const QList<GoldenCase>& goldenCases()
{
    // Built on the first call and kept for the whole run, so the reference returned below stays
    // valid.
    static const QList<GoldenCase> cases {
        { "GermanSupermarketReceiptTwoRates",
            { "Frischmarkt Müller", "Hauptstr. 12, 10115 Berlin", "Milch 1,5%|1,29 B", "Brot|3,49 B", "Kaffee|6,00 A",
                "Nudeln|0,59 B", "SUMME|EUR 11,37", "Geg. BAR|20,00", "Rückgeld|8,63", "MwSt%|Netto|MwSt|Brutto",
                "A 19%|5,04|0,96|6,00", "B 7%|5,02|0,35|5,37", "12.03.2024|14:33", "Vielen Dank für Ihren Einkauf" },
            options(QStringLiteral("EUR")), QDate(2024, 3, 12), 11.37, 1.31, { { 19, 0.96 }, { 7, 0.35 } }, {},
            QStringLiteral("EUR") },
        { "GermanInvoiceWithDueAndDeliveryDates",
            { "Beratung Schmidt GmbH", "Rechnung", "Rechnungsnummer:|RE-2024-0815", "Lieferdatum:|01.02.2024",
                "Rechnungsdatum:|05.02.2024", "Beratung 10 Std.|95,00|950,00", "Konzept|300,00|300,00",
                "Nettobetrag||1.250,00 €", "zzgl. 19% MwSt||237,50 €", "Gesamtbetrag||1.487,50 €",
                "Zahlbar bis 19.02.2024 ohne Abzug", "IBAN: DE89 3704 0044 0532 0130 00" },
            options(QStringLiteral("EUR")), QDate(2024, 2, 5), 1487.50, 237.50, { { 19, 237.50 } },
            QStringLiteral("DE89370400440532013000"), QStringLiteral("EUR") },
        { "AmericanInvoiceMonthFirst",
            { "ACME Supplies Inc.", "INVOICE", "Invoice #: 10023", "Date:|03/04/2024", "Due Date:|04/03/2024",
                "Widgets|10|$120.00|$1,200.00", "Subtotal|||$1,200.00", "Sales Tax (8.25%)|||$99.00",
                "Total due|||$1,299.00" },
            options(QStringLiteral("USD"), true), QDate(2024, 3, 4), 1299.00, 99.00, { { 8.25, 99.00 } }, {},
            QStringLiteral("USD") },
        { "BritishReceiptDayFirst",
            { "The Corner Shop", "Date 14/03/2024 10:12", "Tea|£2.40", "Cake|£3.20", "Books|£44.40", "Subtotal|£41.67",
                "VAT 20%|£8.33", "Total|£50.00", "Card|£50.00" },
            options(QStringLiteral("EUR")), QDate(2024, 3, 14), 50.00, 8.33, { { 20, 8.33 } }, {},
            QStringLiteral("GBP") },
        { "FrenchInvoiceGroupedByBlanks",
            { "Atelier Dupont SARL", "Facture N° F-2024-117", "Date de facture : 15 mars 2024",
                "Date d'échéance : 14 avril 2024", "Prestation|||1 000,00 €", "Total HT|||1 000,00 €",
                "TVA 20 %|||200,00 €", "Montant TTC|||1 200,00 €", "IBAN FR76 3000 6000 0112 3456 7890 189" },
            options(QStringLiteral("EUR")), QDate(2024, 3, 15), 1200.00, 200.00, { { 20, 200.00 } },
            QStringLiteral("FR7630006000011234567890189"), QStringLiteral("EUR") },
        { "ItalianInvoice",
            { "Studio Rossi S.r.l.", "Fattura n. 45/2024", "Data fattura: 20/01/2024", "Consulenza|||500,00",
                "Imponibile|||500,00", "IVA 22%|||110,00", "Totale documento|||€ 610,00", "Scadenza: 19/02/2024",
                "IBAN IT60 X054 2811 1010 0000 0123 456" },
            options(QStringLiteral("EUR")), QDate(2024, 1, 20), 610.00, 110.00, { { 22, 110.00 } },
            QStringLiteral("IT60X0542811101000000123456"), QStringLiteral("EUR") },
        { "SpanishInvoiceTwoRates",
            { "Distribuciones García S.L.", "Factura nº 2024/033", "Fecha de factura: 07/02/2024",
                "Fecha de vencimiento: 07/03/2024", "Base imponible 21%|||800,00 €", "IVA 21%|||168,00 €",
                "Base imponible 10%|||200,00 €", "IVA 10%|||20,00 €", "Importe total|||1.188,00 €",
                "IBAN ES91 2100 0418 4502 0005 1332" },
            options(QStringLiteral("EUR")), QDate(2024, 2, 7), 1188.00, 188.00, { { 21, 168.00 }, { 10, 20.00 } },
            QStringLiteral("ES9121000418450200051332"), QStringLiteral("EUR") },
        { "CafeReceiptWithoutTaxOrCurrency",
            { "Harbour Cafe", "15 Mar 2024", "Coffee|3.50", "Sandwich|6.50", "TOTAL|10.00", "VISA|10.00",
                "Thank you!" },
            options(QStringLiteral("GBP"), false, { 20 }), QDate(2024, 3, 15), 10.00, std::nullopt, {}, {},
            QStringLiteral("GBP") },
        { "RecognitionNoise",
            { "BAECKEREI KORN", "O3.O4.2O24 O8:15", "Brezel|2,5O", "Kuchen|8,OO", "SUMME|EUR 1O,5O", "MwSt 19%|1,68" },
            options(QStringLiteral("EUR")), QDate(2024, 4, 3), 10.50, 1.68, { { 19, 1.68 } }, {},
            QStringLiteral("EUR") },
        { "SwissApostropheGrouping",
            { "Velo Huber AG", "Zürich, 1. Februar 2024", "Velo|CHF 1'234.50", "Total|CHF 1'234.50",
                "inkl. MWST 7.7%|CHF 88.26" },
            options(QStringLiteral("EUR")), QDate(2024, 2, 1), 1234.50, 88.26, { { 7.7, 88.26 } }, {},
            QStringLiteral("CHF") },
        { "GermanHeadingsAboveValuesAndLibraryRates",
            { "Druckerei Weber", "Lieferdatum: 20.02.2024", "Rechnungsnr.|Kundennr.|Datum", "2024-117|4711|28.02.2024",
                "Visitenkarten|100,00", "Netto 100,00|MwSt 19,00|Brutto 119,00" },
            options(QStringLiteral("EUR"), false, { 19, 7 }), QDate(2024, 2, 28), 119.00, 19.00, { { 19, 19.00 } }, {},
            QStringLiteral("EUR") },
        { "GermanInvoiceWithSkontoAndShipping",
            { "Bürobedarf Schulz KG", "Rechnung", "Kundennummer: 10442", "Rechnungsnummer: 2024-3391",
                "Datum: 18.04.2024", "Pos|Artikel|Menge|Gesamt", "1|Papier A4|10|45,90", "2|Toner|2|159,80",
                "3|Ordner|20|39,80", "4|Stifte|50|24,50", "Warenwert netto|||270,00", "Versandkosten|||5,90",
                "Zwischensumme|||275,90", "MwSt 19%|||52,42", "Gesamtsumme|||328,32",
                "Bei Zahlung bis 28.04.2024 2% Skonto = 6,57 EUR",
                "Bankverbindung: Sparkasse IBAN DE02 1203 0000 0000 2020 51" },
            options(QStringLiteral("EUR")), QDate(2024, 4, 18), 328.32, 52.42, { { 19, 52.42 } },
            QStringLiteral("DE02120300000000202051"), QStringLiteral("EUR") },
        { "HotelBillWithTaxesIncludedAtTwoRates",
            { "Hotel Bellevue", "Rechnung Nr. 88231", "Anreise: 10.06.2024   Abreise: 12.06.2024",
                "Rechnungsdatum 12.06.2024", "Übernachtung 2x 120,00|240,00", "Frühstück 2x 15,00|30,00",
                "Summe brutto|270,00 EUR", "enthaltene MwSt. 7% auf 240,00|15,70",
                "enthaltene MwSt. 19% auf 30,00|4,79" },
            options(QStringLiteral("EUR")), QDate(2024, 6, 12), 270.00, 20.49, { { 19, 4.79 }, { 7, 15.70 } }, {},
            QStringLiteral("EUR") },
        { "MarketplaceInvoiceWithRateColumns",
            { "Marketplace EU S.a.r.l.", "Invoice", "Invoice date / Delivery date 12 March 2024",
                "Invoice # DE4ABCD123", "Total payable €47.98",
                "Item|Qty|Unit price (excl. VAT)|VAT rate|Unit price (incl. VAT)|Item subtotal (incl. VAT)",
                "USB cable|2|€10.08|19%|€11.99|€23.98", "Charger|1|€20.17|19%|€24.00|€24.00",
                "VAT rate|Item subtotal (excl. VAT)|VAT", "19%|€40.32|€7.66", "Total|€40.32|€7.66" },
            options(QStringLiteral("USD")), QDate(2024, 3, 12), 47.98, 7.66, { { 19, 7.66 } }, {},
            QStringLiteral("EUR") },
        { "DutchInvoice",
            { "Bakkerij de Vries B.V.", "Factuurnummer: 2024-0117", "Factuurdatum: 14-03-2024",
                "Vervaldatum: 28-03-2024", "Subtotaal|€ 200,00", "BTW 21%|€ 42,00", "Totaal te betalen|€ 242,00",
                "IBAN NL91 ABNA 0417 1643 00" },
            options(QStringLiteral("EUR")), QDate(2024, 3, 14), 242.00, 42.00, { { 21, 42.00 } },
            QStringLiteral("NL91ABNA0417164300"), QStringLiteral("EUR") },
        { "TotalUnderItsLabelAfterADiscount",
            { "Zu zahlen", "23,45 EUR", "Rabatt 10%|-2,61", "Summe vor Rabatt|26,06", "inkl. MwSt. 19%|3,74",
                "Datum: 17.09.2024" },
            options(QStringLiteral("EUR")), QDate(2024, 9, 17), 23.45, 3.74, { { 19, 3.74 } }, {},
            QStringLiteral("EUR") },
        { "AmericanReceiptWithoutWrittenRate",
            { "CORNER DELI", "04/02/2024 12:31", "SANDWICH|9.50", "SOUP|6.00", "COOKIES|8.00", "SUBTOTAL|23.50",
                "TAX|1.94", "TOTAL|25.44", "VISA|25.44", "CHANGE DUE|0.00" },
            options(QStringLiteral("USD"), true), QDate(2024, 4, 2), 25.44, 1.94, { { 8.25, 1.94 } }, {},
            QStringLiteral("USD") },
    };
    return cases;
}

// GoogleTest finds this through the namespace of GoldenCase and prints the case's name in
// messages. Without it the parameter would be shown as a dump of its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenDocuments : public ::testing::TestWithParam<GoldenCase> { };

// Reads each document three times, laid out and layered differently, and expects the same facts
// from every reading. A change that helps one layout and harms another therefore fails under the
// trace of the reading it harmed.
TEST_P(GoldenDocuments, FindsTheDocumentsFacts)
{
    const GoldenCase& c = GetParam();
    ReceiptLayout joined;
    // Puts the cells of a row into running text, so that the wide gaps between columns cannot help
    // to tell a label from its value.
    joined.joinCells = true;
    const struct {
        const char* what;
        QByteArray pdf;
        // Handed to receiptRecords: true asks for line layers, false for word layers.
        bool lines;
    } readings[] {
        { "cells in columns, word layers", receiptPdf(c.rows), false },
        { "cells in running text, word layers", receiptPdf(c.rows, joined), false },
        { "cells in running text, line layers", receiptPdf(c.rows, joined), true },
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.what);
        const QVariantMap result = parseFeaturesAnalysis(receiptRecords(reading.pdf, reading.lines), c.options);
        // Everything below reads from "info", so a failed analysis ends the test here instead of
        // adding a row of misleading mismatches.
        ASSERT_EQ(result.value(QStringLiteral("success")), QVariant(true));
        const QVariantMap info = result.value(QStringLiteral("info")).toMap();

        // A missing key would read as day 0 below and be compared as if it were a real date. Every
        // case in the table has a date, so this needs no condition.
        ASSERT_TRUE(info.contains(QStringLiteral("date")));
        // The analysis gives the date as a day number, which dateFromDays turns back into a
        // calendar date.
        EXPECT_EQ(dateFromDays(info.value(QStringLiteral("date")).toLongLong()).date(), c.date);
        if (c.gross)
            EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), *c.gross);
        else
            EXPECT_FALSE(info.contains(QStringLiteral("gross")));
        if (c.tax)
            EXPECT_DOUBLE_EQ(info.value(QStringLiteral("tax")).toDouble(), *c.tax);
        else
            EXPECT_FALSE(info.contains(QStringLiteral("tax")));

        // Each entry is a list of rate and amount. value() gives an invalid variant for a missing
        // element, so a short entry turns into zeros and fails the comparison instead of reading
        // out of bounds.
        QList<std::pair<double, double>> taxes;
        for (const QVariant& entry : info.value(QStringLiteral("taxes")).toList())
            taxes.append({ entry.toList().value(0).toDouble(), entry.toList().value(1).toDouble() });
        // The order counts too: the hotel bill prints 7 % before 19 %, yet { 19, 4.79 } has to
        // come before { 7, 15.70 }.
        EXPECT_EQ(taxes, c.taxes);
        // A single rate for the whole document exists only if exactly one was found. With two
        // rates, as on the Spanish invoice, or with none, as on the cafe receipt, the key must be
        // missing.
        if (c.taxes.size() == 1)
            EXPECT_DOUBLE_EQ(info.value(QStringLiteral("taxRate")).toDouble(), c.taxes.first().first);
        else
            EXPECT_FALSE(info.contains(QStringLiteral("taxRate")));

        // Expected without the blanks it is printed with. A missing key reads as an empty string,
        // which equals the empty iban of the cases that have none.
        EXPECT_EQ(info.value(QStringLiteral("iban")).toString(), c.iban);
        EXPECT_EQ(info.value(QStringLiteral("currency")).toString(), c.currency);
        EXPECT_EQ(info.value(QStringLiteral("ocr")), QVariant(false));
        // The positioned values are given twice, inside "info" and beside it, and both lists must
        // agree.
        EXPECT_EQ(info.value(QStringLiteral("found")), result.value(QStringLiteral("found")));
    }
}

// The case's name becomes the end of the test's name. GoogleTest accepts only ASCII letters,
// digits and underscores there and wants each name once, so a new case needs a unique name without
// blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Receipts, GoldenDocuments, ::testing::ValuesIn(goldenCases()),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

/// A recognised page as text recognition gives it: words in image points (300 dpi), a confidence on each, rows
/// slanting a little as on a scan that was fed in askew, and cells that the recogniser split or misread.
SmartFoundDocument recognisedReceipt(const QStringList& rows)
{
    // An A4 page: 210 mm / 25.4 * 300 is about 2480, and 297 mm gives about 3508.
    SmartFoundPage page(SmartFoundSize(QSizeF(2480, 3508)));
    std::vector<SmartFoundItem> words;
    double y = 300;
    for (const QString& row : rows) {
        double x = 200;
        for (const QString& word : row.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Every character is 24 wide, so a word's box follows from its length alone: "Kaffee"
            // is 144 wide.
            const double width = 24.0 * double(word.size());
            // The slant grows with x. In the row "Datum: 1O.O5.2O24 O7:55" the label starts at x =
            // 200 and is shifted down by 4, while the time starts at x = 1204 and is shifted by
            // about 24, more than half the height of its box. Words of one row therefore do not
            // share one y.
            SmartFoundItem item(word, SmartFoundBox(QRectF(x, y + 0.02 * x, width, 40), false));
            item.cf = 0.8;
            words.push_back(item);
            // A word ending in a colon is followed by a wide gap, which sets its value into a
            // column of its own: "Datum:" ends at 344 and the date starts at 944. Other words are
            // only 20 apart.
            x += width + (word.endsWith(QLatin1Char(':')) ? 600 : 20);
        }
        // The boxes are 40 high, so 30 remain free between rows. The slant must stay below the row
        // distance, or the end of one row would reach the height of the next.
        y += 70;
    }
    page.items = std::move(words);
    SmartFoundDocument document;
    document.pages = std::vector<SmartFoundPage> { page };
    return document;
}

// The letter O stands in for zeros in the date, the amounts and the IBAN, and "4, 9O" is an amount
// broken into two words. The figures still agree: 2 x 1,20 + 3,50 + 4,90 is 10,80, and the 7 %
// contained in it are 0,71.
TEST(FeatureAnalysisRecognised, ReadsANoisySlantedScan)
{
    const QVariantMap result = parseFeaturesAnalysis(
        recognisedReceipt({ "BACKSTUBE KORN", "Datum: 1O.O5.2O24 O7:55", "Brezel 2x 1,2O", "Kaffee 3,5O",
            "Kuchen 4, 9O", "SUMME: 1O,8O", "enth. MwSt 7% O,71", "IBAN DE89 37O4 OO44 O532 O13O OO" }),
        options(QStringLiteral("EUR")));
    const QVariantMap info = result.value(QStringLiteral("info")).toMap();
    // The PDFs made from text expect false here; this page of recognised words must be reported as
    // true.
    EXPECT_EQ(info.value(QStringLiteral("ocr")), QVariant(true));
    EXPECT_EQ(dateFromDays(info.value(QStringLiteral("date")).toLongLong()).date(), QDate(2024, 5, 10));
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), 10.80);
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("tax")).toDouble(), 0.71);
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("taxRate")).toDouble(), 7);
    EXPECT_EQ(info.value(QStringLiteral("currency")), QVariant(QStringLiteral("EUR")));
    EXPECT_EQ(info.value(QStringLiteral("iban")), QVariant(QStringLiteral("DE89370400440532013000")));
}

/// A recognised page whose amounts stand right-aligned in a column of their own, as on a photographed or
/// skewed page where recognition reads that column a little higher than the labels: each row's amount (after
/// "|") is a row above its label.
SmartFoundDocument recognisedAmountColumnAbove(const QStringList& rows)
{
    SmartFoundPage page(SmartFoundSize(QSizeF(2480, 3508)));
    std::vector<SmartFoundItem> words;
    // The loop needs the row's index, because the heights of label and amount are both worked out
    // from it.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const double y = 300 + 70 * double(r);
        double x = 200;
        // Only the part before the first "|" is split into words. The amount is added further down
        // as one item.
        for (const QString& word :
            rows.at(r).section(QLatin1Char('|'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            SmartFoundItem item(word, SmartFoundBox(QRectF(x, y, 24.0 * double(word.size()), 40), false));
            item.cf = 0.8;
            words.push_back(item);
            x += 24.0 * double(word.size()) + 20;
        }
        // Empty for a row without "|", such as "Vielen Dank", which then gets its label only.
        const QString amount = rows.at(r).section(QLatin1Char('|'), 1);
        if (amount.isEmpty())
            continue;
        const double width = 24.0 * double(amount.size());
        // The right edge is always at x = 2000, so "4,18" with its width of 96 starts at 1904.
        // Taking 70 off y, exactly one row distance, puts the amount level with the label of the
        // row before. Both numbers have to change together with the 70 used for y above.
        SmartFoundItem item(amount, SmartFoundBox(QRectF(2000 - width, y - 70, width, 40), false));
        item.cf = 0.8;
        words.push_back(item);
    }
    page.items = std::move(words);
    SmartFoundDocument document;
    document.pages = std::vector<SmartFoundPage> { page };
    return document;
}

// With the amounts a row off their labels, the tax label stands beside the net: the rate written there says
// how much tax the total holds, and a "tax" larger than that is no tax at that rate.
TEST(FeatureAnalysisRecognised, AnAmountColumnReadARowHigherKeepsTaxAndNetApart)
{
    // The items add up to 49,80 + 9,92 = 59,72 net. 7 % of that is 4,18, which makes the total of
    // 63,90 used in each case below.
    const QStringList items
        = { "Feinkost Klaus", "Rechnungsdatum 12.03.2024", "Präsentkorb 2 x 24,90|49,80", "Olivenöl 4 x 2,48|9,92" };
    struct Case {
        const char* what;
        QStringList totals;
    };
    // In the first case 59,72 lands beside "MwSt 7 %", 63,90 beside "Netto" and nothing beside
    // "Summe", while 4,18 moves up to the last item. In the second the tax label again meets
    // 59,72, but "Summe" meets 4,18. The closing row has no amount, so the last label of the
    // totals is left without a neighbour.
    const Case cases[] = {
        { "tax before net", { "MwSt 7 %|4,18", "Netto|59,72", "Summe|63,90", "Vielen Dank" } },
        { "total, tax, net", { "Summe|63,90", "MwSt 7 %|4,18", "Netto|59,72", "Vielen Dank" } },
        { "tax included, net after it",
            { "Gesamt|63,90", "enthaltene USt 7 %|4,18", "Nettobetrag|59,72", "Vielen Dank" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantMap info = parseFeaturesAnalysis(
            recognisedAmountColumnAbove(items + c.totals), options(QStringLiteral("EUR"), false, { 19, 7 }))
                                     .value(QStringLiteral("info"))
                                     .toMap();
        // All orders of the totals must lead to the same three facts, although no label stands
        // beside its own amount.
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), 63.90);
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("tax")).toDouble(), 4.18);
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("taxRate")).toDouble(), 7);
    }
}

// Each written form stands alone in a small document, so the expected day can come from no other
// row.
TEST(FeatureAnalysisDates, WrittenFormsAndTheLibrarysOrder)
{
    const struct {
        const char* written;
        // Decides only where both readings are possible: "03/12/2024" is 12 March with true and 3
        // December with false. "13/03/2024" stays 13 March even with true, since there is no
        // thirteenth month.
        bool preferMDY;
        QDate date;
    } cases[] {
        { "Datum: 12.03.2024", false, QDate(2024, 3, 12) },
        { "Datum: 12.03.24", false, QDate(2024, 3, 12) },
        { "Datum: 12. März 2024", false, QDate(2024, 3, 12) },
        { "Date : 12 mars 2024", false, QDate(2024, 3, 12) },
        { "Date : 3 décembre 2024", false, QDate(2024, 12, 3) },
        { "Le 14 août 2024", false, QDate(2024, 8, 14) },
        { "Date : 1er février 2024", false, QDate(2024, 2, 1) },
        { "Data: 12 marzo 2024", false, QDate(2024, 3, 12) },
        { "Fecha: 12 de marzo de 2024", false, QDate(2024, 3, 12) },
        { "Date: March 12, 2024", false, QDate(2024, 3, 12) },
        { "Date: March 12 2024", false, QDate(2024, 3, 12) },
        { "Date: 12-Mar-2024", false, QDate(2024, 3, 12) },
        { "Date: 2024-03-12", false, QDate(2024, 3, 12) },
        { "Date: 2024/03/12", false, QDate(2024, 3, 12) },
        { "Date: 03/12/2024", true, QDate(2024, 3, 12) },
        { "Date: 03/12/2024", false, QDate(2024, 12, 3) },
        { "Date: 13/03/2024", true, QDate(2024, 3, 13) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // The texts hold letters such as "ä" and "é", so they are decoded as UTF-8.
        const QByteArray pdf = receiptPdf({ QString::fromUtf8(c.written), "Total|12,00 €" });
        const QVariantMap result
            = parseFeaturesAnalysis(receiptRecords(pdf, false), options(QStringLiteral("EUR"), c.preferMDY));
        const QVariant day = result.value(QStringLiteral("info")).toMap().value(QStringLiteral("date"));
        // Does not end the test, so one form that is not read leaves the remaining ones to be
        // checked.
        EXPECT_TRUE(day.isValid());
        EXPECT_EQ(dateFromDays(day.toLongLong()).date(), c.date);
    }
}

/// The entries of one type, keyed by their value's text.
QMap<QString, QVariantMap> entriesOf(const QVariantList& found, const QString& type)
{
    // Inserting a value that is already there replaces it, so of several entries with the same
    // value only the last is kept. The keys are the variants' texts: an amount of 119.0 is found
    // under "119", not "119,00".
    QMap<QString, QVariantMap> entries;
    for (const QVariant& entry : found) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("type")) == type)
            entries.insert(map.value(QStringLiteral("value")).toString(), map);
    }
    return entries;
}

// Compares the box of each found value with the place where receiptPdf drew its cell. The two
// count heights from opposite edges of the page, so one has to be converted first.
TEST(FeatureAnalysisFound, PageValuesStandWhereTheyAreDrawnInPageSpace)
{
    // Filled by receiptPdf with the text and position of each cell it draws, which serves as the
    // reference for the boxes.
    QList<DrawnCell> drawn;
    const QByteArray pdf = receiptPdf(
        { "Rechnung Nr. 2024-117", "Datum:|12.03.2024", "Summe|119,00 €", "IBAN|DE89 3704 0044 0532 0130 00" }, {},
        &drawn);
    SmartFoundDocument page = receiptRecords(pdf, false);
    // Leaves the analysis with what stands on the page, without the document's own details.
    page.author.reset();
    page.creator.reset();
    page.source.reset();
    const QVariantMap result = parseFoundAnalysis(page, options(QStringLiteral("EUR")));
    ASSERT_EQ(result.value(QStringLiteral("success")), QVariant(true));
    const QVariantList found = result.value(QStringLiteral("info")).toMap().value(QStringLiteral("found")).toList();
    EXPECT_EQ(found, result.value(QStringLiteral("found")).toList());

    // 842 points. The drawn baselines are measured from the top: one at 100 lies 742 above the
    // bottom edge.
    const double pageHeight = QPageSize(QPageSize::A4).size(QPageSize::Point).height();
    const struct {
        const char* type;
        QString value;
        QString drawnText;
    } expected[] {
        { "amount", QStringLiteral("119"), QStringLiteral("119,00 €") },
        { "day", QString::number(days(QDateTime(QDate(2024, 3, 12), QTime(12, 0)))), QStringLiteral("12.03.2024") },
        { "iban", QStringLiteral("DE89370400440532013000"), QStringLiteral("DE89 3704 0044 0532 0130 00") },
        { "identifier", QStringLiteral("2024-117"), QStringLiteral("Rechnung Nr. 2024-117") },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.type);
        const QMap<QString, QVariantMap> entries = entriesOf(found, QString::fromLatin1(e.type));
        // Prints the values that were found for this type, which shows whether the value is
        // missing or was only read differently.
        ASSERT_TRUE(entries.contains(e.value)) << entries.keys().join(u' ').toStdString();
        const QVariantMap box = entries.value(e.value).value(QStringLiteral("box")).toMap();
        const auto cell
            = std::find_if(drawn.begin(), drawn.end(), [&](const DrawnCell& d) { return d.text == e.drawnText; });
        // The search gives end() if the text no longer matches a drawn row, and the lines below
        // dereference it.
        ASSERT_NE(cell, drawn.end());
        // The box's bottom edge lies at the baseline (descenders a little below), measured upwards.
        const double baselineUp = pageHeight - cell->baseline;
        EXPECT_NEAR(box.value(QStringLiteral("y")).toDouble(), baselineUp, 4.0);
        EXPECT_GT(box.value(QStringLiteral("h")).toDouble(), 5.0);
        EXPECT_GE(box.value(QStringLiteral("x")).toDouble(), cell->x - 1.0);
        // The value may start further right than its cell, because "2024-117" follows "Rechnung
        // Nr. " in the same cell. The range of 200 points allows for that but still ties the value
        // to its column.
        EXPECT_LT(box.value(QStringLiteral("x")).toDouble(), cell->x + 200.0);
        // Pages are counted from 0.
        EXPECT_EQ(entries.value(e.value).value(QStringLiteral("page")), QVariant(0));
    }
}

// A page without any total still offers its amounts, the negative discount included. Finding
// nothing is a success with missing keys, so callers have to look for each key and cannot rely on
// "success" alone.
TEST(FeatureAnalysisFound, EveryAmountIsOfferedAndNothingFoundIsNoFailure)
{
    const QByteArray pdf = receiptPdf({ "Tee|2,40", "Kuchen|3,20", "Rabatt|-0,60" });
    const QVariantMap result = parseFoundAnalysis(receiptRecords(pdf, false), options(QStringLiteral("EUR")));
    QStringList amounts = entriesOf(result.value(QStringLiteral("found")).toList(), QStringLiteral("amount")).keys();
    amounts.sort();
    EXPECT_EQ(amounts, QStringList({ QStringLiteral("-0.6"), QStringLiteral("2.4"), QStringLiteral("3.2") }));

    // A document without pages: only the currency is filled in, taken from the options.
    const QVariantMap empty = parseFeaturesAnalysis(SmartFoundDocument(), options(QStringLiteral("EUR")));
    EXPECT_EQ(empty.value(QStringLiteral("success")), QVariant(true));
    const QVariantMap info = empty.value(QStringLiteral("info")).toMap();
    EXPECT_FALSE(info.contains(QStringLiteral("gross")));
    EXPECT_FALSE(info.contains(QStringLiteral("date")));
    EXPECT_EQ(info.value(QStringLiteral("currency")), QVariant(QStringLiteral("EUR")));
}

// Goes through the entry points that take the records as JSON text and the options as a map, so
// the conversion of both is covered along with the analysis.
TEST(FeatureAnalysisEntryPoints, ReadTheRecordsJsonAndTheConfiguration)
{
    // The form feed starts a second page, whose "$5.00" is there to show whether maxPages is kept.
    const QByteArray pdf = receiptPdf({ "Invoice date: 03/04/2024", "Total due|$1,299.00", "\f", "Total|$5.00" });
    const SmartFoundDocument document = receiptRecords(pdf, false);
    // The rates mix an integer and a floating-point number, as a map built from JSON or script
    // values may.
    const QVariantMap configuration { { QStringLiteral("currency"), QStringLiteral("CAD") },
        { QStringLiteral("preferMDY"), true }, { QStringLiteral("taxRates"), QVariantList { 5, 13.0 } },
        { QStringLiteral("maxPages"), 1 }, { QStringLiteral("debug"), false } };

    const QVariantMap result = swiftParseFeatures(document.toJSONString(false), configuration);
    ASSERT_EQ(result.value(QStringLiteral("success")), QVariant(true));
    const QVariantMap info = result.value(QStringLiteral("info")).toMap();
    // preferMDY arrives through the map: 03/04/2024 is 4 March here and would be 3 April day
    // first.
    EXPECT_EQ(dateFromDays(info.value(QStringLiteral("date")).toLongLong()).date(), QDate(2024, 3, 4));
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), 1299.0);
    EXPECT_EQ(info.value(QStringLiteral("currency")), QVariant(QStringLiteral("CAD"))); // "$" in the library's dollars
    EXPECT_FALSE(result.value(QStringLiteral("text")).toString().contains(QStringLiteral("5.00"))); // one page read

    const QVariantMap page = swiftParseFound(document.toJSONString(false), configuration);
    EXPECT_EQ(page.value(QStringLiteral("success")), QVariant(true));
    EXPECT_FALSE(page.value(QStringLiteral("found")).toList().isEmpty());

    // The first text is no JSON at all; the second is valid JSON whose "pages" is a number instead
    // of a list. For both the whole map is compared, so a failure carries "success" alone, without
    // an empty "info" or "found".
    for (const QString& notARecord : { QStringLiteral("not json"), QStringLiteral("{\"pages\": 3}") }) {
        EXPECT_EQ(swiftParseFeatures(notARecord, configuration), QVariantMap({ { QStringLiteral("success"), false } }));
        EXPECT_EQ(swiftParseFound(notARecord, configuration), QVariantMap({ { QStringLiteral("success"), false } }));
    }
}

// QVariant would gladly convert 5 to "5" and the text "true" to true, so these values show that
// the kind is checked before a value is taken. In the list only the unfit element is dropped: 19
// and 7.5 stay, the text "7" goes.
TEST(FeatureAnalysisOptions, ConfigurationKeysOfTheWrongKindKeepTheDefaults)
{
    const FeatureAnalysisOptions read = FeatureAnalysisOptions::fromConfiguration(
        { { QStringLiteral("currency"), 5 }, { QStringLiteral("preferMDY"), QStringLiteral("true") },
            { QStringLiteral("taxRates"), QVariantList { 19, QStringLiteral("7"), 7.5 } },
            { QStringLiteral("maxPages"), QVariant::fromValue(nullptr) } });
    EXPECT_EQ(read.currency, QStringLiteral("USD"));
    EXPECT_FALSE(read.preferMDY);
    EXPECT_EQ(read.taxRates, QList<double>({ 19, 7.5 }));
    // A null counts as not given and leaves the optional empty.
    EXPECT_EQ(read.maxPages, std::nullopt);
}

} // namespace
