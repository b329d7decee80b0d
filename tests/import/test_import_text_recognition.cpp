#include "import/import_text_recognition.h"
#include "import_fixture.h"
#include "pdf/image_encoders.h"

#include <QImage>

#include <gtest/gtest.h>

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
            QStringLiteral("Text recognition conversion did fail") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZRImportOperation> op = open.operation();
        op->doc = qvMakeDocumentSchemaWithMOC(op->privateMOC.get());
        op->data = c.data;
        op->uti = c.uti;
        EXPECT_EQ(convertImageToPDF(*op), c.error);
        EXPECT_EQ(op->data, c.data);
        EXPECT_FALSE(op->textRecognized);
        EXPECT_FALSE(op->doc->ocr());
    }
}

TEST(ImportTextRecognition, AnImageBecomesARecognisedPdf)
{
    OpenLibrary open;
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
