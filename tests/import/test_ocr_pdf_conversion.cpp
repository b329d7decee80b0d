/*
 * Runs images and PDFs through convertToOCRPDF and inspects the result with outside readers: the
 * poppler command-line tools, qpdf and lcms. The scans are made here as pages of pure pixels, so
 * any text found in a result must come from recognition. The input type chooses the route, a
 * progress object counts the pages and carries cancellation, and a failure text explains why no
 * PDF came back. The SaveAsPDFA default is process-wide and decides whether the result is an
 * archival PDF, so the test that sets it also removes it.
 */
#include "import/ocr_pdf_conversion.h"
#include "invoice_page_image.h"
#include "pdf/document_manager.h"
#include "pdf/image_encoders.h"
#include "pdf/smart_pdf_document.h"
#include "pdf_tools.h"
#include "zimkit/defaults.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <lcms2.h>

#include <gtest/gtest.h>

namespace {

// The text of page `page` (1-based) as pdftotext reads it.
QString pageText(const QByteArray& pdf, int page)
{
    // The same number as first and last page limits pdftotext to that single page.
    const QString number = QString::number(page);
    return pdftotextOf(pdf, { QStringLiteral("-f"), number, QStringLiteral("-l"), number });
}

// A scan: `pages` A4 pages, each one image of the invoice with its page number, and no text.
QByteArray scannedPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    // The image is made with the same figure and drawn at its own pixel size, so one image pixel
    // is one unit of the page. With the margins at zero, (0, 0) is the corner of the sheet.
    writer.setResolution(150);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with its first page already open; a newPage() there would put a blank
        // page in front and shift the numbering.
        if (page > 1)
            writer.newPage();
        QImage image = invoicePageImage(150);
        {
            // The number is painted into the picture, not into the PDF, so it too has to be
            // recognised. The block ends this painter before the image is drawn onto the page.
            QPainter label(&image);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(40);
            label.setFont(font);
            label.drawText(QPointF(150, 1500), QStringLiteral("Seite %1").arg(page));
        }
        painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    }
    // The end of the PDF is only written when painting ends, so without this call the returned
    // bytes would be an incomplete file.
    painter.end();
    return bytes;
}

// The "emb" column of every font pdffonts lists.
QStringList embeddedColumn(const QByteArray& pdf)
{
    QStringList column;
    const QStringList lines = QString::fromUtf8(runOnPdf(QStringLiteral("pdffonts"), {}, pdf).output).split(u'\n');
    // The first two lines are the column titles and the rule beneath them.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // The column is counted from the right, because a font type such as "CID TrueType"
        // contains a space and shifts the count from the left. A row ends in emb, sub, uni and the
        // two numbers of the object ID, so emb is the fifth field from the end.
        const QStringList fields = lines[i].split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 5)
            column << fields.at(fields.size() - 5);
    }
    return column;
}

// Holds the setting for one scope. The destructor also runs when an ASSERT leaves the test early,
// so the setting cannot leak into other tests.
struct ArchivalSetting {
    ArchivalSetting() { zrSetDefault(QStringLiteral("SaveAsPDFA"), true); }
    ~ArchivalSetting() { zrRemoveDefault(QStringLiteral("SaveAsPDFA")); }
};

} // namespace

TEST(OcrPdfConversion, WithTheArchivalSettingRecognisedPdfsArePDFA2b)
{
    const ArchivalSetting archival;
    const std::optional<QByteArray> jpeg = smartDataForJPGRepresentation(invoicePageImage(300), 0.9);
    ASSERT_TRUE(jpeg);
    // One case for each route: an image that is turned into a page, and a PDF whose page already
    // exists.
    const struct {
        const char* label;
        QByteArray data;
        const char* uti;
    } cases[] = { { "photo", *jpeg, "public.jpeg" }, { "scan", scannedPdf(1), "com.adobe.pdf" } };
    for (const auto& c : cases) {
        const std::optional<QByteArray> pdf = convertToOCRPDF(c.data, QString::fromLatin1(c.uti));
        ASSERT_TRUE(pdf) << c.label;
        const ToolRun check = qpdfCheck(*pdf);
        EXPECT_EQ(check.exitCode, 0) << c.label << check.output.toStdString();
        EXPECT_FALSE(check.output.contains("WARNING")) << c.label;
        EXPECT_TRUE(pageText(*pdf, 1).contains(QLatin1String("Rechnung"))) << c.label;
        const QStringList embedded = embeddedColumn(*pdf);
        // An empty list would pass the next check without proving anything. PDF/A wants fonts
        // embedded, and that includes the font of the recognised text.
        EXPECT_FALSE(embedded.isEmpty()) << c.label << ": the text layer's font";
        EXPECT_FALSE(embedded.contains(QStringLiteral("no"))) << c.label;

        // The XMP as a reader finds it, and the output intent with its sRGB profile.
        const QString xmp
            = QString::fromUtf8(runOnPdf(QStringLiteral("pdfinfo"), { QStringLiteral("-meta") }, *pdf).output);
        EXPECT_TRUE(xmp.contains(QLatin1String("<pdfaid:part>2</pdfaid:part>"))) << c.label << xmp.toStdString();
        EXPECT_TRUE(xmp.contains(QLatin1String("<pdfaid:conformance>B</pdfaid:conformance>"))) << c.label;
        EXPECT_TRUE(
            xmp.contains(QStringLiteral("<pdf:Producer>%1</pdf:Producer>").arg(smartPDFProducer().toHtmlEscaped())))
            << c.label;
        QPDF read;
        read.processMemoryFile("archival", pdf->constData(), size_t(pdf->size()));
        // PDF/A-2 builds on PDF 1.7, so the header may not claim a later version. Comparing as
        // text works here, as "2.0" sorts after "1.7".
        EXPECT_LE(read.getPDFVersion(), std::string("1.7")) << c.label;
        EXPECT_FALSE(read.isEncrypted());
        QPDFObjectHandle root = read.getRoot();
        QPDFObjectHandle metadata = root.getKey("/Metadata");
        ASSERT_TRUE(metadata.isStream()) << c.label;
        EXPECT_FALSE(metadata.getDict().hasKey("/Filter")) << c.label << ": XMP stays readable";
        QPDFObjectHandle intents = root.getKey("/OutputIntents");
        ASSERT_TRUE(intents.isArray() && intents.getArrayNItems() == 1) << c.label;
        QPDFObjectHandle intent = intents.getArrayItem(0);
        // PDF/A-2 keeps the intent name that the first part of the standard introduced, so the 1
        // in it is no contradiction to part 2 in the XMP.
        EXPECT_TRUE(intent.getKey("/S").isNameAndEquals("/GTS_PDFA1"));
        EXPECT_EQ(intent.getKey("/OutputConditionIdentifier").getUTF8Value(), "sRGB IEC61966-2.1");
        const std::shared_ptr<Buffer> profile = intent.getKey("/DestOutputProfile").getStreamData();
        // Opening the stream with lcms shows that it holds a real colour profile and not just
        // bytes under the right key.
        cmsHPROFILE opened = cmsOpenProfileFromMem(profile->getBuffer(), cmsUInt32Number(profile->getSize()));
        ASSERT_TRUE(opened) << c.label;
        EXPECT_EQ(cmsGetColorSpace(opened), cmsSigRgbData);
        EXPECT_EQ(cmsGetDeviceClass(opened), cmsSigDisplayClass);
        EXPECT_LT(cmsGetProfileVersion(opened), 4.0);
        cmsCloseProfile(opened);
        // The document info says what the XMP says.
        QPDFObjectHandle info = read.getTrailer().getKey("/Info");
        EXPECT_EQ(QString::fromStdString(info.getKey("/Producer").getUTF8Value()), smartPDFProducer());
        const QString created = QString::fromStdString(info.getKey("/CreationDate").getUTF8Value());
        // A PDF date in UTC is "D:", fourteen digits and "Z", which makes 17 characters. The cuts
        // below start at 2 to skip the prefix: four digits for the year, then two each for month,
        // day, hour, minute and second, giving the form XMP uses.
        ASSERT_EQ(created.size(), 17) << created.toStdString();
        const QString iso = QStringLiteral("%1-%2-%3T%4:%5:%6Z")
                                .arg(created.mid(2, 4), created.mid(6, 2), created.mid(8, 2), created.mid(10, 2),
                                    created.mid(12, 2), created.mid(14, 2));
        EXPECT_TRUE(xmp.contains(QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>").arg(iso))) << c.label;
    }

    // Without the setting the same photo is a plain PDF.
    zrRemoveDefault(QStringLiteral("SaveAsPDFA"));
    const std::optional<QByteArray> plain = convertToOCRPDF(*jpeg, QStringLiteral("public.jpeg"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(runOnPdf(QStringLiteral("pdfinfo"), { QStringLiteral("-meta") }, *plain).output.contains("pdfaid"));
}

TEST(OcrPdfConversion, APhotoBecomesAOnePagePdfWithItsWordsAsText)
{
    const std::optional<QByteArray> jpeg = smartDataForJPGRepresentation(invoicePageImage(300), 0.9);
    ASSERT_TRUE(jpeg);
    const std::optional<QByteArray> pdf = convertToOCRPDF(*jpeg, QStringLiteral("public.jpeg"));
    ASSERT_TRUE(pdf);
    std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(*pdf);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 1);
    const QString text = pageText(*pdf, 1);
    // The words are looked up one by one, so the test does not depend on how recognition splits
    // lines and spaces. They include a number and an amount with a decimal point.
    for (const char* word : { "Quorvel", "Rechnung", "4711", "1234.56", "zehn" })
        EXPECT_TRUE(text.contains(QLatin1String(word))) << word << " in " << text.toStdString();
}

TEST(OcrPdfConversion, OnlyTheFirstThreePagesOfAScanAreRecognised)
{
    SmartConversionProgress progress;
    const std::optional<QByteArray> pdf = convertToOCRPDF(scannedPdf(5), QStringLiteral("com.adobe.pdf"), &progress);
    ASSERT_TRUE(pdf);
    // A page counts 100 units. Five pages make 500, of which the three recognised ones complete
    // 300, so a finished conversion can stay below its total and reaching the total is no test for
    // being done.
    EXPECT_EQ(progress.totalUnitCount(), 500);
    EXPECT_EQ(progress.completedUnitCount(), 300);
    std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(*pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 5);
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        // The number painted on each page shows that recognised text lands on its own page. Pages
        // 4 and 5 must still be there, only without text.
        const QString text = pageText(*pdf, page);
        if (page <= 3) {
            EXPECT_TRUE(text.contains(QStringLiteral("Seite %1").arg(page))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Rechnung"))) << text.toStdString();
        } else {
            EXPECT_TRUE(text.trimmed().isEmpty()) << text.toStdString();
        }
    }
}

TEST(OcrPdfConversion, APageWhoseRecognitionFailsIsKeptWithoutText)
{
    // A single pixel gives recognition nothing to work with. The conversion must still return a
    // PDF with the page in it instead of failing as a whole.
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    const std::optional<QByteArray> png = smartDataForPNGRepresentation(dot);
    ASSERT_TRUE(png);
    const std::optional<QByteArray> pdf = convertToOCRPDF(*png, QStringLiteral("public.png"));
    ASSERT_TRUE(pdf);
    std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(*pdf);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 1);
}

TEST(OcrPdfConversion, InputsThatGiveNoPdf)
{
    const std::optional<QByteArray> png = smartDataForPNGRepresentation(invoicePageImage(72));
    ASSERT_TRUE(png);
    struct Case {
        const char* name;
        QByteArray data;
        QString uti;
        bool cancelled;
        const char* failure;
    };
    QImage huge(10001, 10001, QImage::Format_Mono);
    huge.fill(0);
    // The first two cases pass a valid PNG under a type that is no image, so it is the type and
    // not the bytes that gets them refused.
    const std::vector<Case> cases {
        { "unknown type", *png, QStringLiteral("com.example.unknown"), false,
            "the content is neither an image nor a PDF" },
        { "neither PDF nor image", *png, QStringLiteral("public.plain-text"), false,
            "the content is neither an image nor a PDF" },
        { "image bytes that do not decode", QByteArray("not an image"), QStringLiteral("public.jpeg"), false,
            "the image cannot be read" },
        { "an image above 100 megapixels", smartDataForPNGRepresentation(huge).value_or(QByteArray()),
            QStringLiteral("public.png"), false, "the image is larger than 100000000 pixels" },
        { "cancelled", *png, QStringLiteral("public.png"), true, "the conversion was cancelled" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartConversionProgress progress;
        // Cancelled before the call, with an input that would otherwise convert, so the refusal
        // can only come from the progress object.
        if (c.cancelled)
            progress.cancel();
        QString failure;
        EXPECT_FALSE(convertToOCRPDF(c.data, c.uti, &progress, &failure));
        EXPECT_EQ(failure, QLatin1String(c.failure));
    }
}

TEST(OcrPdfConversion, PdfBytesWithoutAReadablePageGiveNoResult)
{
    // An empty PDF would stand in for the file as if it had been recognised.
    for (const QByteArray& bytes :
        { QByteArray("%PDF-1.7 broken"), QByteArray("%PDF-1.7\n"), QByteArray("no PDF at all\n") }) {
        // The type says PDF in all three rounds, so even the bytes without a PDF header are
        // reported as a PDF with no readable page and not as unknown content.
        SmartConversionProgress progress;
        QString failure;
        EXPECT_FALSE(convertToOCRPDF(bytes, QStringLiteral("com.adobe.pdf"), &progress, &failure)) << bytes.constData();
        EXPECT_EQ(failure, QStringLiteral("no page of the PDF can be read")) << bytes.constData();
        // No page could be counted, so no units were announced either.
        EXPECT_EQ(progress.totalUnitCount(), 0) << bytes.constData();
    }
}

TEST(OcrPdfConversion, ACancelledSourceStopsTheRecognitionAndGivesNoResult)
{
    const std::optional<QByteArray> jpeg = smartDataForJPGRepresentation(invoicePageImage(300), 0.9);
    ASSERT_TRUE(jpeg);
    SmartConversionProgress progress;
    // Atomic because the question may be asked from a thread other than the test's.
    std::atomic_int asked = 0;
    // The import operation's cancel is such a source: asked again and again while a page is read.
    progress.setCancelSource([&] { return ++asked > 2; });
    QString failure;
    EXPECT_FALSE(convertToOCRPDF(*jpeg, QStringLiteral("public.jpeg"), &progress, &failure));
    EXPECT_EQ(failure, QStringLiteral("the conversion was cancelled"));
    // More than two questions prove that the source was asked repeatedly and that its yes was
    // reached.
    EXPECT_GT(asked.load(), 2);
}
