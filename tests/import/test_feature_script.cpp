// The feature script's interface over PDFs made here: with a script that answers what it received (to see
// what is sent), and with the application's own script and the analysis behind it.
#include "import/feature_script.h"

#include "import_fixture.h"
#include "model/settings_schema.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/text_pdf_builder.h"
#include "receipt_pdf.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Builds small PDFs in memory, hands them to a feature script by the document path or the page
// path, and checks the map that comes back. Most tests use the class below, whose script answers
// with the page count, record, text and configuration it was given, so what is sent can be checked
// apart from analysis results. Library settings travel as a FeatureScriptLibrary, which
// featureScriptConfiguration turns into the configuration the script sees; two tests check that
// step without running a script. The last test runs the default-constructed API on a receipt with
// known amounts.
class EchoFeatures : public JavascriptFeaturesAPI {
public:
    EchoFeatures()
        : JavascriptFeaturesAPI(QStringLiteral("test_features"), QStringLiteral("js-features"))
    {
    }
};

// The info argument is the raw text of a PDF dictionary, such as "<< /Author (someone) >>". Page
// numbers in the text start at 1, so a test can tell from a page's words which page it got.
QByteArray pagesPdf(int count, const QByteArray& info = {})
{
    std::vector<TextPdfPage> pages;
    for (int i = 1; i <= count; ++i)
        pages.push_back({ {}, {}, 0, "1 0 0 1 72 700 Tm (Page " + QByteArray::number(i) + " of the text) Tj" });
    return buildTextPdf(pages, info);
}

TEST(FeatureScript, ATenPageDocumentSendsThreePagesAndAnswersWithTheWholeText)
{
    EchoFeatures script;
    // Without a library the configured page limit is null, and three of the ten pages are sent.
    const std::optional<QVariantMap> answer = script.parseFeaturesForImportWithData(pagesPdf(10), std::nullopt);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("pages")), QVariant(qint64(3)));
    const QVariantMap record = answer->value(QStringLiteral("record")).toMap();
    EXPECT_EQ(record.value(QStringLiteral("source")), QStringLiteral("pdf"));
    EXPECT_EQ(record.value(QStringLiteral("author")), QString(""));
    EXPECT_EQ(record.value(QStringLiteral("creator")), QString(""));
    // The text holds lines from ten pages although three were sent, so it is not limited by the
    // page count checked above.
    const QString text = answer->value(QStringLiteral("text")).toString();
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected.append(QStringLiteral("Page %1 of the text").arg(i));
    EXPECT_EQ(text, expected.join(u'\n'));
}

TEST(FeatureScript, OnlyASuccessAnswerCounts)
{
    struct Case {
        const char* info;
        bool answers;
    };
    // The Author entry steers the test script: "answer false" and "answer text" make it return
    // something that is not accepted as a success, while another author gets the normal answer.
    // Both refusals must surface as an empty optional, not as an empty map.
    const Case cases[] = {
        { "<< /Author (answer false) >>", false },
        { "<< /Author (answer text) >>", false },
        { "<< /Author (someone) >>", true },
    };
    EchoFeatures script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        EXPECT_EQ(script.parseFeaturesForImportWithData(pagesPdf(1, c.info), std::nullopt).has_value(), c.answers);
    }
    // Input that cannot be opened as a PDF, and a null page, end in an empty optional too, so
    // callers have one failure case to handle.
    EXPECT_FALSE(script.parseFeaturesForImportWithData("no PDF at all", std::nullopt));
    EXPECT_FALSE(script.parseFeaturesFromPdfPage(nullptr, std::nullopt));
}

TEST(FeatureScript, ConfigurationFromTheLibrary)
{
    struct Case {
        const char* name;
        std::optional<FeatureScriptLibrary> library;
        bool documentPath;
        QVariantMap expected;
    };
    // The fallback currency follows the locale of the machine running the test, so the expectation
    // is computed the same way here. A locale without an ISO currency code gives USD.
    const QString defaultCurrency = QLocale().currencySymbol(QLocale::CurrencyIsoCode).isEmpty()
        ? QStringLiteral("USD")
        : QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    // A null page limit is an explicit entry holding nullptr, which differs from a missing key
    // when the maps are compared.
    const QVariant null = QVariant::fromValue(nullptr);
    // With hasSettings false, the rates, date order and page count are ignored, yet the currency
    // CHF still gets through. With settings, 5 pages stay 5 but 0 becomes 3. The page path drops
    // taxRates, currency and maxPages altogether, leaving the date order and the debug flag.
    const Case cases[] = {
        { "no library", std::nullopt, true,
            { { "taxRates", QVariantList() }, { "currency", defaultCurrency }, { "preferMDY", false },
                { "maxPages", null }, { "debug", false } } },
        { "library without settings", FeatureScriptLibrary { false, { 19 }, "CHF", true, 5 }, true,
            { { "taxRates", QVariantList() }, { "currency", "CHF" }, { "preferMDY", false }, { "maxPages", null },
                { "debug", false } } },
        { "library with settings", FeatureScriptLibrary { true, { 7, 19 }, "EUR", true, 5 }, true,
            { { "taxRates", QVariantList { 7.0, 19.0 } }, { "currency", "EUR" }, { "preferMDY", true },
                { "maxPages", 5 }, { "debug", false } } },
        { "feature pages 0", FeatureScriptLibrary { true, {}, "EUR", false, 0 }, true,
            { { "taxRates", QVariantList() }, { "currency", "EUR" }, { "preferMDY", false }, { "maxPages", 3 },
                { "debug", false } } },
        { "page path", FeatureScriptLibrary { true, { 19 }, "EUR", true, 5 }, false,
            { { "preferMDY", true }, { "debug", false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole maps are compared, so an extra key fails the test just as a missing or wrong one
        // does.
        EXPECT_EQ(featureScriptConfiguration(c.library, c.documentPath), c.expected);
    }
}

TEST(FeatureScript, TheConfigurationReachesTheScript)
{
    EchoFeatures script;
    const std::optional<QVariantMap> answer = script.parseFeaturesForImportWithData(
        pagesPdf(1), FeatureScriptLibrary { true, { 19 }, QStringLiteral("EUR"), false, 2 });
    ASSERT_TRUE(answer);
    const QVariantMap configuration = answer->value(QStringLiteral("config")).toMap();
    EXPECT_EQ(configuration.value(QStringLiteral("maxPages")), QVariant(qint64(2)));
    // The rate goes in as the double 19 and is compared as an integer after its trip through the
    // script.
    EXPECT_EQ(configuration.value(QStringLiteral("taxRates")), QVariant(QVariantList { qint64(19) }));

    // The same script object is used again without a library: the limit of 2 from the first call
    // must not linger. isNull() holds for a null entry and for an absent one.
    const std::optional<QVariantMap> none = script.parseFeaturesForImportWithData(pagesPdf(1), std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->value(QStringLiteral("config")).toMap().value(QStringLiteral("maxPages")).isNull());
}

TEST(FeatureScript, AnOpenLibrarysSettings)
{
    OpenLibrary open;
    SettingsSchema* shared = open.library.settingsShare();
    ASSERT_TRUE(shared);
    // The rates are entered as 19, then 7, and are expected back in ascending order as 7, 19.
    shared->setQvTaxRates({ { qvKeyForTaxRate(19), TaxRate(19) }, { qvKeyForTaxRate(7), TaxRate(7) } });
    shared->setSFeatureDateFormatMDY(true);
    // Set after the rates and the date order, so that the save comes once those are in place. Zero
    // is chosen because the configuration replaces it with 3, as the last check shows.
    shared->setQvFeaturePages(0); // saves
    const FeatureScriptLibrary settings = FeatureScriptLibrary::of(open.library);
    EXPECT_TRUE(settings.hasSettings);
    EXPECT_EQ(settings.taxRates, (QList<double> { 7, 19 }));
    EXPECT_TRUE(settings.preferMDY);
    EXPECT_EQ(settings.currency, open.library.currency());
    EXPECT_EQ(featureScriptConfiguration(settings, true).value(QStringLiteral("maxPages")), QVariant(3));
}

TEST(FeatureScript, ThePagePathSendsOnePage)
{
    // Kept in a named variable declared before the document, so the bytes outlive it; a temporary
    // would not give that guarantee.
    const QByteArray bytes = pagesPdf(4); // qpdf reads the bytes in place
    const auto document = SmartPDFDocument::fromData(bytes);
    ASSERT_TRUE(document);
    EchoFeatures script;
    // Page indexes start at 0, so smartPage(2) is the page reading "Page 3 of the text". The
    // library's limit of 3 has no effect here, as one page is sent.
    const std::optional<QVariantMap> answer
        = script.parseFeaturesFromPdfPage(document->smartPage(2), FeatureScriptLibrary { true, {}, "EUR", true, 3 });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("pages")), QVariant(qint64(1)));
    const QVariantMap record = answer->value(QStringLiteral("record")).toMap();
    EXPECT_FALSE(record.contains(QStringLiteral("source")));
    const QVariantList items
        = record.value(QStringLiteral("pages")).toList().first().toMap().value(QStringLiteral("items")).toList();
    ASSERT_FALSE(items.isEmpty());
    // The text arrives split into items, and the one at index 1 is the page number. Finding "3"
    // there proves that the requested page was sent rather than the first.
    EXPECT_EQ(items.at(1).toMap().value(QStringLiteral("text")), QStringLiteral("3"));
    // QVariantMap keeps its keys sorted, so the expected list is in alphabetical order.
    EXPECT_EQ(answer->value(QStringLiteral("config")).toMap().keys(),
        (QStringList { QStringLiteral("debug"), QStringLiteral("preferMDY") }));
}

TEST(FeatureScript, TheApplicationsScriptAnswersWithTheAnalysis)
{
    // The amounts agree with each other: 19 % of 100,00 is 19,00, and together they make 119,00.
    // The IBAN is printed in groups with spaces and must come back without them.
    const QByteArray pdf = receiptPdf({ "Rechnungsdatum: 14.03.2026", "Nettobetrag|100,00 €", "MwSt. 19 %|19,00 €",
        "Gesamtbetrag|119,00 €", "IBAN DE02 1203 0000 0000 2020 51" });
    JavascriptFeaturesAPI script;
    // Stops here if the application's script is unavailable, so that this is not mistaken for a
    // failed analysis.
    ASSERT_TRUE(script.hasScript());
    const std::optional<QVariantMap> answer
        = script.parseFeaturesForImportWithData(pdf, FeatureScriptLibrary { true, { 7, 19 }, "EUR", false, 3 });
    ASSERT_TRUE(answer);
    const QVariantMap info = answer->value(QStringLiteral("info")).toMap();
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("gross")).toDouble(), 119.0);
    EXPECT_DOUBLE_EQ(info.value(QStringLiteral("tax")).toDouble(), 19.0);
    EXPECT_EQ(info.value(QStringLiteral("iban")), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(info.value(QStringLiteral("currency")), QStringLiteral("EUR"));
    EXPECT_FALSE(info.value(QStringLiteral("found")).toList().isEmpty());
    EXPECT_TRUE(answer->value(QStringLiteral("text")).toString().contains(QStringLiteral("Gesamtbetrag")));

    // The overlay's page path: positioned values, each with its kind, box and value.
    const auto document = SmartPDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    const std::optional<QVariantMap> page = script.parseFeaturesFromPdfPage(document->smartPage(0), std::nullopt);
    ASSERT_TRUE(page);
    const QVariantList found = page->value(QStringLiteral("found")).toList();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(found.isEmpty());
    for (const QVariant& entry : found) {
        const QVariantMap value = entry.toMap();
        EXPECT_TRUE(QStringList({ "amount", "day", "iban", "identifier" }).contains(value.value("type").toString()));
        // Keys come out sorted, hence h, w, x, y; the comparison also rules out further keys in
        // the box.
        EXPECT_EQ(value.value(QStringLiteral("box")).toMap().keys(), (QStringList { "h", "w", "x", "y" }));
        EXPECT_TRUE(value.contains(QStringLiteral("value")));
    }
}

} // namespace
