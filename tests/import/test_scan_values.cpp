// Values read from scanned and photographed pages of the scan set: the page is spoiled as real scans
// are, recognised by the engine and analysed as the import does; the values must be what the page says.
#include "import/feature_analysis.h"
#include "receipt_pdf.h"
#include "scan_import.h"
#include "zimkit/defaults.h"

#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The list is static, so the returned reference stays valid for the whole run. An unknown name
// records a test failure and gives an empty document, so the caller still has something to refer
// to.
const ScanDocument& documentNamed(const QString& name)
{
    static const QList<ScanDocument> all = scanset::invoices() + scanset::receipts();
    for (const ScanDocument& d : all) {
        if (d.name == name)
            return d;
    }
    static const ScanDocument none;
    ADD_FAILURE() << "no document " << name.toStdString();
    return none;
}

// The German invoice with a 7 % rate: tax 4,18 and net 59,72 of a total of 63,90.
ScanDocument reducedRateInvoice()
{
    ScanDocument d = scanset::invoice(scanset::invoiceWords().first(), 1, 1);
    // A bar parts the cells of a row. The sums must agree, as they are what the page says: 49,80 +
    // 9,92 = 59,72 net, 7 % of that is 4,18, and together they make 63,90.
    d.lines = { QStringLiteral("Feinkost Klaus Bäcker"), QStringLiteral("Müllerstraße 12, 80331 München"), QString(),
        QStringLiteral("Rechnung Nr. RE-2024-0815"), QStringLiteral("Rechnungsdatum: 12.03.2024"), QString(),
        QStringLiteral("Beschreibung|Menge|Preis|Betrag"), QStringLiteral("Präsentkorb|2|24,90|49,80 €"),
        QStringLiteral("Olivenöl|4|2,48|9,92 €"), QString(), QStringLiteral("|Nettobetrag||59,72 €"),
        QStringLiteral("|MwSt 7 %||4,18 €"), QStringLiteral("|Gesamtbetrag||63,90 €"), QString(),
        QStringLiteral("IBAN: DE89 3704 0044 0532 0130 00") };
    // Amounts are in cents and the rate in hundredths of a percent: 6390 is 63,90, 418 is 4,18 and
    // 700 is 7 %. Change these together with the lines above, or the expected values no longer
    // match the page.
    d.values = { QDate(2024, 3, 12), 6390, 418, 700, QStringLiteral("DE89370400440532013000"), QStringLiteral("EUR") };
    return d;
}

// The damage shared by the 300 dpi tests. Callers that encode the image themselves pass the
// quality again to imageFile, as the same 45.
ScanDamage scan300()
{
    ScanDamage damage;
    damage.dpi = 300;
    damage.angle = 1.8;
    damage.jpegQuality = 45;
    damage.noise = 10;
    damage.blur = 0.2;
    return damage;
}

// Settings and the default locale belong to the whole process, so each test starts from a known
// state and clears up after itself.
class ScanPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        // As the application registers them at start; the user's locale says nothing of the page.
        zrRegisterDefaults(
            { { QStringLiteral("VisionBest"), true }, { QStringLiteral("VisionLangCorrection"), false } });
        // US conventions conflict with the German pages, where 63,90 has a decimal comma and
        // 12.03.2024 puts the day first, so a reading that leaned on the locale would show up
        // here.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // Without this, tests that run later in the same process would keep the US locale.
        QLocale::setDefault(QLocale::system());
        QSettings().clear();
    }
};

} // namespace

TEST_F(ScanPages, AnA4PageScannedAt600DpiIsImported)
{
    ScanDamage damage;
    damage.dpi = 600;
    damage.colour = true;
    damage.jpegQuality = 50;
    damage.noise = 8;
    const ScanDocument& d = documentNamed(QStringLiteral("invoice-deu-1"));
    const QImage image = scanset::damagedImage(d, damage, 3);
    // A4 is 210 x 297 mm: 210 / 25.4 * 600 gives 4960.6 and 297 / 25.4 * 600 gives 7015.7, rounded
    // to whole pixels. This proves the import gets the full-size page.
    ASSERT_EQ(image.size(), QSize(4961, 7016));
    const ScanImport imported
        = importScan(d, scanset::imageFile(image, damage.jpegQuality), QStringLiteral("public.jpeg"));
    ASSERT_TRUE(imported.pdf) << imported.failure.toStdString();
    const std::map<std::string, bool> right = scanFieldsRight(d, imported.info);
    for (const auto& [field, ok] : right)
        EXPECT_TRUE(ok) << field << ": " << scanFound(imported.info);
}

TEST_F(ScanPages, AGermanPageIsReadInGermanWithoutAnyLanguageSetOrHinted)
{
    const ScanDocument& d = documentNamed(QStringLiteral("invoice-deu-1"));
    const QImage image = scanset::damagedImage(d, scan300(), 5);
    QString failure;
    // Conversion and text extraction are called directly instead of through importScan, so that
    // the recognised text itself can be checked and not just the values drawn from it.
    const std::optional<QByteArray> pdf
        = convertToOCRPDF(scanset::imageFile(image, 45), QStringLiteral("public.jpeg"), nullptr, &failure);
    ASSERT_TRUE(pdf) << failure.toStdString();
    const std::optional<FeatureScriptInput> input = featureScriptInput(*pdf);
    ASSERT_TRUE(input);
    // Each word holds an ä, ü or ß, letters that a reading as English text would be likely to
    // lose.
    for (const char* word : { "München", "Bäcker", "Müllerstraße", "Jürgen", "Weiß" })
        EXPECT_TRUE(input->text.contains(QString::fromUtf8(word))) << word << " in " << input->text.toStdString();
}

TEST_F(ScanPages, ATaxOfAReducedRateIsTheSameOnTheScanAsInTheTextPdf)
{
    const ScanDocument d = reducedRateInvoice();
    const ScanImport text = importScan(d, scanset::textPdf(d), QStringLiteral("com.adobe.pdf"));
    const QImage image = scanset::damagedImage(d, scan300(), 7);
    const ScanImport scan = importScan(d, scanset::imageFile(image, 45), QStringLiteral("public.jpeg"));
    ASSERT_TRUE(scan.pdf) << scan.failure.toStdString();
    // Both imports are compared with the document's own values, not with each other, so the same
    // mistake in both still fails. The pairs hold pointers to avoid copying the imports.
    for (const auto& [name, imported] : { std::pair { "text PDF", &text }, std::pair { "scan", &scan } }) {
        SCOPED_TRACE(name);
        for (const auto& [field, ok] : scanFieldsRight(d, imported->info))
            EXPECT_TRUE(ok) << field << ": " << scanFound(imported->info);
    }
}

// The misreadings are typed into the receipt line instead of coming from a spoiled image, so each
// case is exact and repeatable. That is why this test needs no fixture.
TEST(ScanDates, ReceiptDatesAsRecognitionWritesThem)
{
    struct Case {
        const char* line;
        QDate date;
    };
    // The cases cover S for 5, O for 0, l for 1, stray spaces, and a year run together with the
    // time, as in 201814:32. A two-digit 18 means 2018. The last case could be read either way
    // round and must give 3 November, so the day comes first.
    const std::vector<Case> cases {
        { "25/12/2018 14:32", QDate(2018, 12, 25) },
        { "DATE: 25/12/18", QDate(2018, 12, 25) },
        { "25-12-18 14:32", QDate(2018, 12, 25) },
        { "25.12.2018 14:32", QDate(2018, 12, 25) },
        { "25 DEC 2018", QDate(2018, 12, 25) },
        { "2018-12-25", QDate(2018, 12, 25) },
        { "2S/12/2O18", QDate(2018, 12, 25) },
        { "25/l2/2018", QDate(2018, 12, 25) },
        { "25/ 12/2018", QDate(2018, 12, 25) },
        { "25 .12.2018", QDate(2018, 12, 25) },
        { "25.12.201814:32", QDate(2018, 12, 25) },
        { "DATE:25/12/2018", QDate(2018, 12, 25) },
        { "O3/11/18 20:14", QDate(2018, 11, 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray pdf = receiptPdf({ QStringLiteral("KOPI CORNER"), QString::fromLatin1(c.line),
            QStringLiteral("LATTE|5.50"), QStringLiteral("TOTAL|5.50") });
        FeatureAnalysisOptions options;
        options.currency = QStringLiteral("SGD");
        const QVariantMap info
            = parseFeaturesAnalysis(receiptRecords(pdf, false), options).value(QStringLiteral("info")).toMap();
        // Checked before the conversion below, because a missing entry would turn into day number
        // 0 and be compared as if it were a real date.
        ASSERT_TRUE(info.contains(QStringLiteral("date"))) << scanFound(info);
        EXPECT_EQ(dateFromDays(info.value(QStringLiteral("date")).toLongLong()).date(), c.date);
    }
}

TEST_F(ScanPages, ReceiptTotalsAndDatesArePickedAsAPersonWould)
{
    // Cash given, change, rounding and subtotal lines stand beside the totals.
    const QList<ScanPage> pages = scanset::pages();
    for (const char* name : { "receipt-my-restaurant", "receipt-sg-cafe", "receipt-au-hardware", "receipt-my-grocery",
             "receipt-de-bakery", "receipt-fr-restaurant" }) {
        SCOPED_TRACE(name);
        // Both name and kind must match, so a page of the same document with another kind is
        // passed over.
        const auto page = std::find_if(pages.begin(), pages.end(), [&](const ScanPage& p) {
            return p.document.name == QLatin1String(name) && p.kind == QLatin1String("receipt");
        });
        // Stops here if the set has no such page, since the iterator is dereferenced next.
        ASSERT_NE(page, pages.end());
        const auto [data, uti] = scanset::importedFile(*page);
        const ScanImport imported = importScan(page->document, data, uti);
        ASSERT_TRUE(imported.pdf) << imported.failure.toStdString();
        const std::map<std::string, bool> right = scanFieldsRight(page->document, imported.info);
        // Only the total and the date are required here; the other fields may differ. Using at()
        // makes a missing field throw instead of passing unnoticed.
        EXPECT_TRUE(right.at("gross")) << scanFound(imported.info) << "\n" << imported.text.toStdString();
        EXPECT_TRUE(right.at("date")) << scanFound(imported.info) << "\n" << imported.text.toStdString();
    }
}
