// The e-invoice script interface: the application's script with the native reader and renderer, and a test
// script for answers the native side never gives.
#include "import/einvoice_pdf.h"
#include "import/einvoice_reader.h"
#include "import/einvoice_script.h"
#include "import/feature_script.h"

#include "einvoice_files.h"
#include "import_fixture.h"
#include "log_capture.h"
#include "model/document_values.h"
#include "worker_thread.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

class AnswersScript : public JavascriptEInvoiceAPI {
public:
    AnswersScript()
        : JavascriptEInvoiceAPI(QStringLiteral("test_einvoice"), QStringLiteral("js-test"))
    {
    }
};

QStringList taxLines(const DocumentSchema& document)
{
    QStringList lines;
    for (const TaxDetail& line : qvTaxDetailsList(document))
        lines.append(QStringLiteral("%1=%2").arg(line.percent()).arg(line.amount().toString()));
    lines.sort();
    return lines;
}

Decimal decimal(const char* text) { return *Decimal::fromString(QString::fromLatin1(text)); }

} // namespace

TEST(EInvoiceScript, XmlInvoicesRenderAndFillTheDocument)
{
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    DocumentSchema::setDefaultCurrencyCode(moc, QStringLiteral("USD"));
    ZRImportOperation op;
    auto* document = qvMakeDocumentSchemaWithMOC(moc);
    auto* untouched = qvMakeDocumentSchemaWithMOC(moc);
    untouched->setCurrencyCode(QStringLiteral("CHF"));
    const QString xml = QString::fromUtf8(einvoiceFixture("cii_invoice.xml"));
    std::optional<QByteArray> pdf;
    std::optional<QByteArray> none;
    onWorker([&] {
        JavascriptEInvoiceAPI api;
        pdf = api.pdfFromXml(xml, op, *document);
        none = api.pdfFromXml(QStringLiteral("<Invoice><ID>1</ID>"), op, *untouched);
    });
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(passesQpdfCheck(*pdf));
    EXPECT_TRUE(pdfText(*pdf).contains(QStringLiteral("RE-2024-0815")));
    EXPECT_EQ(document->gross(), decimal("134.45"));
    EXPECT_EQ(document->tax(), decimal("19.45"));
    EXPECT_EQ(taxLines(*document), (QStringList { QStringLiteral("19=18.05"), QStringLiteral("7=1.4") }));
    EXPECT_EQ(document->iban(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(document->currencyCode(), QStringLiteral("EUR"));
    EXPECT_TRUE(document->content().startsWith(QStringLiteral("Lindenhof Druckerei GmbH\nHauptstraße 5\n")));
    EXPECT_FALSE(document->ocr());

    EXPECT_FALSE(none);
    EXPECT_EQ(untouched->gross(), std::nullopt);
    EXPECT_EQ(untouched->currencyCode(), QStringLiteral("CHF"));
}

/// The paginated PDF of a UBL invoice, and the same PDF with a cross industry invoice embedded as a
/// hybrid PDF carries it; empty when the fixture cannot be read.
std::pair<QByteArray, QByteArray> plainAndHybridPdf()
{
    const std::optional<EInvoice> visible = readEInvoiceXml(einvoiceFixture("ubl_invoice.xml"));
    if (!visible)
        return {};
    const QByteArray plain = renderEInvoicePdf(makeEInvoiceSheet(*visible, QStringLiteral("en")));
    return { plain,
        withEmbeddedFile(plain, einvoiceFixture("cid_invoice.xml"), { "ZUGFeRD-invoice.xml", "", true, false }) };
}

TEST(EInvoiceScript, HybridPdfsFillTheDocumentAndOtherPdfsDoNot)
{
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    ZRImportOperation op;
    const auto [plain, hybrid] = plainAndHybridPdf();
    ASSERT_FALSE(plain.isEmpty());
    auto* filled = qvMakeDocumentSchemaWithMOC(moc);
    auto* untouched = qvMakeDocumentSchemaWithMOC(moc);
    bool recognised = false;
    bool plainRecognised = true;
    onWorker([&] {
        JavascriptEInvoiceAPI api;
        recognised = api.parseEInvoice(hybrid, op, *filled);
        plainRecognised = api.parseEInvoice(plain, op, *untouched);
    });
    EXPECT_TRUE(recognised);
    EXPECT_EQ(filled->gross(), decimal("130.90"));
    EXPECT_EQ(filled->iban(), QStringLiteral("DE89370400440532013000"));
    EXPECT_TRUE(filled->content().startsWith(QStringLiteral("Alte Mühle OHG\nMühlweg 3\n")));
    EXPECT_FALSE(plainRecognised);
    EXPECT_EQ(untouched->gross(), std::nullopt);
}

TEST(EInvoiceScript, InvoiceRecordsRender)
{
    const QVariantMap seller { { QStringLiteral("name"), QStringLiteral("Demo Bakery") },
        { QStringLiteral("street"), QStringLiteral("Baker Street 1") },
        { QStringLiteral("city"), QStringLiteral("Bern") } };
    const QVariantMap record { { QStringLiteral("number"), QStringLiteral("D-2024-17") },
        { QStringLiteral("issueDate"), QStringLiteral("2024-02-29") },
        { QStringLiteral("currency"), QStringLiteral("CHF") }, { QStringLiteral("seller"), seller },
        { QStringLiteral("buyer"), QVariantMap { { QStringLiteral("name"), QStringLiteral("You") } } },
        { QStringLiteral("lines"),
            QVariantList { QVariantMap { { QStringLiteral("description"), QStringLiteral("Sourdough loaf") },
                { QStringLiteral("quantity"), 2.0 }, { QStringLiteral("unitPrice"), 6.5 },
                { QStringLiteral("taxRate"), 2.6 }, { QStringLiteral("net"), 13.0 } } } },
        { QStringLiteral("taxes"),
            QVariantList { QVariantMap {
                { QStringLiteral("rate"), 2.6 }, { QStringLiteral("net"), 13.0 }, { QStringLiteral("tax"), 0.34 } } } },
        { QStringLiteral("totals"),
            QVariantMap { { QStringLiteral("net"), 13.0 }, { QStringLiteral("tax"), 0.34 },
                { QStringLiteral("gross"), 13.34 } } },
        { QStringLiteral("iban"), QStringLiteral("CH93 0076 2011 6238 5295 7") } };
    std::optional<QByteArray> pdf;
    std::optional<QByteArray> incomplete;
    onWorker([&] {
        JavascriptEInvoiceAPI api;
        pdf = api.pdfFromJson(record);
        QVariantMap withoutNumber = record;
        withoutNumber.remove(QStringLiteral("number"));
        incomplete = api.pdfFromJson(withoutNumber);
    });
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(passesQpdfCheck(*pdf));
    const QString text = pdfText(*pdf);
    for (const char* expected : { "D-2024-17", "Demo Bakery", "Sourdough loaf", "13.34 CHF", "CH9300762011623852957" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(incomplete);
}

TEST(EInvoiceScript, AnswersWithoutUsablePdfDataGiveNoBytes)
{
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    ZRImportOperation op;
    auto* noPdf = qvMakeDocumentSchemaWithMOC(moc);
    auto* lineBreak = qvMakeDocumentSchemaWithMOC(moc);
    auto* rejected = qvMakeDocumentSchemaWithMOC(moc);
    auto* notObject = qvMakeDocumentSchemaWithMOC(moc);
    std::optional<QByteArray> results[4];
    bool parsed = true;
    const QLocale previous;
    QLocale::setDefault(QLocale::c()); // no language code: the script receives "en"
    onWorker([&] {
        AnswersScript api;
        results[0] = api.pdfFromXml(QStringLiteral("no pdf"), op, *noPdf);
        results[1] = api.pdfFromXml(QStringLiteral("line break"), op, *lineBreak);
        results[2] = api.pdfFromXml(QStringLiteral("other"), op, *rejected);
        results[3] = api.pdfFromXml(QStringLiteral("language"), op, *rejected);
        parsed = api.parseEInvoice(QByteArray("%PDF"), op, *notObject);
    });
    QLocale::setDefault(previous);
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(noPdf->gross(), std::nullopt); // no "pdfData": the document keeps its values
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(lineBreak->gross(), decimal("12.5")); // filled before the bytes failed to decode
    EXPECT_FALSE(results[2]);
    EXPECT_EQ(results[3], QByteArray("en"));
    EXPECT_FALSE(parsed);
    EXPECT_EQ(notObject->gross(), std::nullopt);
}

TEST(EInvoiceScript, TheMainThreadGetsNothing)
{
    OpenLibrary open;
    ZRImportOperation op;
    auto* document = qvMakeDocumentSchemaWithMOC(open.library.moc());
    LogCapture capture;
    JavascriptEInvoiceAPI api;
    EXPECT_FALSE(api.parseEInvoice(QByteArray("%PDF"), op, *document));
    EXPECT_FALSE(api.pdfFromXml(QString::fromUtf8(einvoiceFixture("cii_invoice.xml")), op, *document));
    EXPECT_FALSE(api.pdfFromJson({}));
    EXPECT_EQ(document->gross(), std::nullopt);
    EXPECT_EQ(capture.messages(ZimLogLevelWarning)
                  .count(QStringLiteral("#js callBlockingReturningString should not be called on the main thread!")),
        3);
}

TEST(EInvoiceScript, PdfDataIsStrictBase64)
{
    const struct {
        const char* text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        { "JVBERi0x", QByteArray("%PDF-1") },
        { "ZW4=", QByteArray("en") },
        { "", QByteArray() },
        { "JVBE\nRi0x", std::nullopt },
        { "JVBE Ri0x", std::nullopt },
        { "JVBERi0", std::nullopt },
        { "ZW4=ZW4=", std::nullopt },
        { "ZW-_", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JavascriptEInvoiceAPI::decodeStrictBase64(QString::fromLatin1(c.text)), c.bytes);
    }
}

TEST(EInvoiceScript, HybridPdfsAreReadEveryTimeBetweenTheAnalysisScriptsOnOneWorker)
{
    // An import runs the analysis script and then the e-invoice script for each document on the
    // worker's kept engines; neither may ever find its native helper missing.
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    ZRImportOperation op;
    const auto [plain, hybrid] = plainAndHybridPdf();
    ASSERT_FALSE(plain.isEmpty());
    constexpr int documents = 300;
    LogCapture log;
    int analysed = 0;
    int recognised = 0;
    onWorker([&] {
        for (int document = 0; document < documents; ++document) {
            auto* filled = qvMakeDocumentSchemaWithMOC(moc);
            {
                JavascriptFeaturesAPI features;
                analysed += features.parseFeaturesForImportWithData(plain, std::nullopt).has_value();
            }
            JavascriptEInvoiceAPI api;
            recognised += api.parseEInvoice(hybrid, op, *filled);
        }
    });
    EXPECT_EQ(analysed, documents);
    EXPECT_EQ(recognised, documents);
    EXPECT_FALSE(log.messages().join(u'\n').contains(QStringLiteral("TypeError")));
}
