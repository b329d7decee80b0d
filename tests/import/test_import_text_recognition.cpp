/*
 * Drives the image-to-PDF step of an import on a hand-filled operation: each test sets doc, data
 * and uti, calls convertImageToPDF and reads the outcome back from the same operation. A returned
 * string is the error and nullopt means success, so a failing call must leave the data and both
 * recognition flags as they were. A separate table checks which languages
 * libraryRecognitionLanguages derives from tax rates and a currency.
 */
#include "import/import_text_recognition.h"
#include "import_fixture.h"
#include "pdf/image_encoders.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// 10001 × 10001 pixels at one bit a pixel: a small file for an image too large to take.
QByteArray hugePng()
{
    // 10001 × 10001 is 100020001 pixels, just over the limit of 100000000 that a side of 10000
    // would meet exactly.
    QImage huge(10001, 10001, QImage::Format_Mono);
    huge.fill(1);
    return smartDataForPNGRepresentation(huge).value_or(QByteArray());
}

} // namespace

TEST(ImportTextRecognition, MissingOrUnconvertibleContentIsAnErrorAndChangesNothing)
{
    OpenLibrary open;
    struct Case {
        const char* name;
        std::optional<QByteArray> data;
        std::optional<QString> uti;
        QString error;
    };
    const std::vector<Case> cases {
        { "no bytes", std::nullopt, QStringLiteral("public.png"), QStringLiteral("Data missing") },
        { "no type", QByteArray("bytes"), std::nullopt, QStringLiteral("UTI missing") },
        { "bytes that do not decode", QByteArray("not an image"), QStringLiteral("public.png"),
            QStringLiteral("Text recognition conversion did fail: the image cannot be read") },
        { "an image above 100 megapixels", hugePng(), QStringLiteral("public.png"),
            QStringLiteral("Text recognition conversion did fail: the image is larger than 100000000 pixels") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZRImportOperation> op = open.operation();
        op->doc = qvMakeDocumentSchemaWithMOC(op->privateMOC.get());
        op->data = c.data;
        op->uti = c.uti;
        EXPECT_EQ(convertImageToPDF(*op), c.error);
        // For the case without bytes this compares with nullopt, so even an empty array put in its
        // place would count as a change.
        EXPECT_EQ(op->data, c.data);
        EXPECT_FALSE(op->textRecognized);
        EXPECT_FALSE(op->doc->ocr());
    }
}

TEST(ImportTextRecognition, AnImageBecomesARecognisedPdf)
{
    OpenLibrary open;
    // A page without a single word still has to end up flagged as recognised: the flags tell that
    // recognition ran, not that it found text.
    QImage blank(600, 800, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const std::optional<QByteArray> png = smartDataForPNGRepresentation(blank);
    ASSERT_TRUE(png);
    std::unique_ptr<ZRImportOperation> op = open.operation();
    op->doc = qvMakeDocumentSchemaWithMOC(op->privateMOC.get());
    op->data = *png;
    op->uti = QStringLiteral("public.png");
    EXPECT_EQ(convertImageToPDF(*op), std::nullopt);
    ASSERT_TRUE(op->data);
    EXPECT_TRUE(op->data->startsWith("%PDF-"));
    EXPECT_TRUE(op->textRecognized);
    EXPECT_TRUE(op->doc->ocr());
}

TEST(ImportTextRecognition, ALibrarysCountryGivesTheLanguagesToTryFirst)
{
    struct Case {
        const char* name;
        QList<double> rates;
        const char* currency;
        QStringList languages;
    };
    // Rates match as a set, whatever their order. 19 and 7 with the euro give German, while 19
    // alone gives no language; the franc needs no rates at all.
    const std::vector<Case> cases {
        { "German rates", { 19, 7 }, "EUR", { QStringLiteral("deu") } },
        { "French rates in another order", { 5.5, 20, 2.1, 10 }, "EUR", { QStringLiteral("fra") } },
        { "Swiss francs", {}, "CHF", { QStringLiteral("deu"), QStringLiteral("fra"), QStringLiteral("ita") } },
        { "Polish zloty with Polish rates", { 23, 8, 5 }, "PLN", { QStringLiteral("pol") } },
        { "rates of no region", { 19 }, "EUR", {} },
        { "dollars", {}, "USD", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libraryRecognitionLanguages(c.rates, QLatin1String(c.currency)), c.languages);
    }
}
