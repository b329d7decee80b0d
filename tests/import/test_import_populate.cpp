/*
 * Feeds analysis results to importPopulateDocWithInfo and checks which document fields they reach.
 * The values sit in a map under the key "info"; without that map the call leaves the document
 * alone, and with it the recognition flag and the currency are settled even when the map is empty.
 * A value of the wrong kind is passed over rather than converted. The operations need no library
 * or private context for this, since the document is handed in and lives in the library's context.
 */
#include "import/import_operation.h"

#include "import_fixture.h"
#include "model/document_values.h"
#include "zimkit/date.h"

#include <gtest/gtest.h>

namespace {

// The result is dereferenced unchecked, so the text must be a valid number.
Decimal decimal(const char* text) { return *Decimal::fromString(QString::fromLatin1(text)); }

QVariantMap withInfo(const QVariantMap& info) { return { { QStringLiteral("info"), info } }; }

/// The tax lines of a document as (rate, amount) texts, in rate order.
QStringList taxLines(const DocumentSchema& document)
{
    QStringList lines;
    for (const TaxDetail& line : qvTaxDetailsList(document))
        lines.append(QStringLiteral("%1=%2").arg(line.percent()).arg(line.amount().toString()));
    // The sort compares text, not numbers, so "19=1.9" comes before "7=0.7". Expected lists have
    // to be written in that order.
    lines.sort();
    return lines;
}

} // namespace

TEST(ImportPopulate, AnalysisValuesFillTheDocument)
{
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    DocumentSchema::setDefaultCurrencyCode(moc, QStringLiteral("EUR"));
    ZRImportOperation op;

    // Without an "info" map nothing changes, not even the flag or the currency.
    auto* untouched = qvMakeDocumentSchemaWithMOC(moc);
    // Both values differ from what a run with an "info" map would leave, so an unwanted write
    // shows up.
    untouched->setOcr(true);
    untouched->setCurrencyCode(QStringLiteral("CHF"));
    // The two results cover a missing "info" and one that is a text instead of a map.
    for (const QVariantMap& result :
        { QVariantMap(), QVariantMap { { QStringLiteral("info"), QStringLiteral("x") } } }) {
        op.importPopulateDocWithInfo(result, *untouched);
        EXPECT_TRUE(untouched->ocr());
        EXPECT_EQ(untouched->currencyCode(), QStringLiteral("CHF"));
    }

    // An empty map: not recognised, the library's currency, nothing else.
    op.importPopulateDocWithInfo(withInfo({}), *untouched);
    EXPECT_FALSE(untouched->ocr());
    EXPECT_EQ(untouched->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(untouched->gross(), std::nullopt);

    auto* document = qvMakeDocumentSchemaWithMOC(moc);
    // With a rate but no "taxes" list, the single tax line is built from "taxRate" and "tax". The
    // tax of 19.004 is rounded to 19 first, which gives the line "19=19": rate 19, amount 19.
    op.importPopulateDocWithInfo(
        withInfo({ { QStringLiteral("text"), QStringLiteral("Invoice 2024 Total") }, { QStringLiteral("ocr"), true },
            { QStringLiteral("date"), 19794 }, { QStringLiteral("gross"), 119 }, { QStringLiteral("tax"), 19.004 },
            { QStringLiteral("taxRate"), 19 }, { QStringLiteral("iban"), QStringLiteral("DE02120300000000202051") },
            { QStringLiteral("currency"), QStringLiteral("USD") } }),
        *document);
    EXPECT_EQ(document->content(), QStringLiteral("Invoice 2024 Total"));
    // Compared with the tokens computed from the finished document, so metaData must match the
    // content that was just filled in.
    EXPECT_EQ(document->metaData(), tokenStringForPosition(*document));
    EXPECT_TRUE(document->ocr());
    EXPECT_EQ(document->date(), dateFromDays(19794));
    EXPECT_EQ(document->gross(), decimal("119"));
    EXPECT_EQ(document->tax(), decimal("19"));
    EXPECT_EQ(taxLines(*document), QStringList { QStringLiteral("19=19") });
    EXPECT_EQ(document->iban(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(document->currencyCode(), QStringLiteral("USD"));
}

TEST(ImportPopulate, TaxLinesAndValuesOfTheWrongKind)
{
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    ZRImportOperation op;
    struct Case {
        const char* what;
        QVariantMap info;
        std::optional<Decimal> tax;
        QStringList lines;
    };
    // Only the first two pairs survive. The others fall out for a zero rate, a zero amount, a
    // missing amount and a rate given as text.
    const QVariantList taxes { QVariantList { 19, 1.90 }, QVariantList { 7, 0.70 }, QVariantList { 0, 5 },
        QVariantList { 16, 0 }, QVariantList { 5 }, QVariantList { QStringLiteral("10"), 1 } };
    // The first tax equals the sum of its surviving lines, 1.9 + 0.7 = 2.6. In the second row a
    // zero tax also suppresses the line that "taxRate" would otherwise produce.
    const QList<Case> cases {
        { "lines from the list", { { QStringLiteral("tax"), 2.6 }, { QStringLiteral("taxes"), taxes } }, decimal("2.6"),
            { QStringLiteral("19=1.9"), QStringLiteral("7=0.7") } },
        { "a zero tax sets nothing", { { QStringLiteral("tax"), 0 }, { QStringLiteral("taxRate"), 19 } }, std::nullopt,
            {} },
        { "a tax as text is no tax", { { QStringLiteral("tax"), QStringLiteral("19") } }, std::nullopt, {} },
    };
    for (const Case& c : cases) {
        auto* document = qvMakeDocumentSchemaWithMOC(moc);
        op.importPopulateDocWithInfo(withInfo(c.info), *document);
        EXPECT_EQ(document->tax(), c.tax) << c.what;
        EXPECT_EQ(taxLines(*document), c.lines) << c.what;
    }

    auto* document = qvMakeDocumentSchemaWithMOC(moc);
    // A date set beforehand tells "left alone" apart from "cleared": 19794.5 must neither be cut
    // to 19794 nor erase day 100.
    document->setDate(dateFromDays(100));
    op.importPopulateDocWithInfo(withInfo({ { QStringLiteral("date"), 19794.5 }, { QStringLiteral("gross"), true },
                                     { QStringLiteral("currency"), 978 }, { QStringLiteral("text"), 12 } }),
        *document);
    EXPECT_EQ(document->date(), dateFromDays(100)) << "a fraction is no day";
    EXPECT_EQ(document->gross(), std::nullopt) << "a flag is no number";
    // A currency that is not text counts as absent, so the default is used, just as for an empty
    // map.
    EXPECT_EQ(document->currencyCode(), defaultCurrencyCode(*document));
    EXPECT_TRUE(document->content().isNull());

    // Text this import recognised keeps the document marked as recognised.
    ZRImportOperation recognised;
    // The operation's own flag wins over the false in the map.
    recognised.textRecognized = true;
    recognised.importPopulateDocWithInfo(withInfo({ { QStringLiteral("ocr"), false } }), *document);
    EXPECT_TRUE(document->ocr());
}
