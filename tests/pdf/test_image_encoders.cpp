// qpdf's current pointer interface, without its transition warning.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include "pdf/image_encoders.h"

#include "log_capture.h"
#include "pdf/page_bitmap.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

namespace {

// Four quadrants of distinct colours, so a decoded image shows its pixels came back in place.
QImage quadrants(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    const int half = side / 2;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // With a side of 64 the split is at 32, so (50, 10) lies top right and is green.
            const QRgb colour = y < half ? (x < half ? qRgb(220, 30, 30) : qRgb(30, 200, 40))
                                         : (x < half ? qRgb(30, 40, 210) : qRgb(240, 240, 20));
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// A page of `side` points showing the JPEG 2000 bytes as its only image, read back by poppler.
QImage renderedJpeg2000(const QByteArray& jp2, int side)
{
    QPDF pdf;
    pdf.emptyPDF();
    // The bytes go in unchanged, and /JPXDecode in the dictionary below tells the reader how to
    // decode them. No colour space is given, since PDF lets a JPEG 2000 image supply its own.
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, jp2.toStdString());
    image.replaceDict(QPDFObjectHandle::parse(
        QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %1 /Filter /JPXDecode >>")
            .arg(side)
            .toStdString()));
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse(QStringLiteral("<< /Type /Page /MediaBox [0 0 %1 %1] >>").arg(side).toStdString()));
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/Im0", image);
    page.replaceKey("/Resources", resources);
    // An image fills a unit square in PDF, so the matrix stretches it to the whole page. At the 72
    // dpi used below one point is one pixel, which lets rendered and source pixels be compared at
    // the same coordinates.
    page.replaceKey("/Contents",
        QPDFObjectHandle::newStream(&pdf, QStringLiteral("q %1 0 0 %1 0 0 cm /Im0 Do Q").arg(side).toStdString()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf);
    // The memory target has to be set before write(), and the buffer can be fetched only
    // afterwards.
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // This QByteArray constructor copies the bytes, so the document does not depend on the
    // writer's buffer.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(
        QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize())));
    if (!document)
        return {};
    // Any result other than an image becomes a null QImage, which the callers notice by its size
    // or isNull().
    const auto rendered = smartImage(*document, 0, 72);
    return std::holds_alternative<QImage>(rendered) ? std::get<QImage>(rendered) : QImage();
}

// The limit holds for each channel separately, not for the sum: with a tolerance of 12, being off
// by 10 in all three still passes.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(ImageEncoders, EncodingsDecodeToTheSamePixels)
{
    const QImage image = quadrants(64);
    const std::optional<QByteArray> png = smartDataForPNGRepresentation(image);
    ASSERT_TRUE(png);
    // PNG is lossless, so whole images are compared. The conversion is needed because QImage
    // equality also looks at the format, and the decoder picks its own.
    EXPECT_EQ(QImage::fromData(*png, "png").convertToFormat(QImage::Format_RGB32), image);

    const std::optional<QByteArray> jpg = smartDataForJPGRepresentation(image, 0.9);
    ASSERT_TRUE(jpg);
    const QImage fromJpg = QImage::fromData(*jpg, "jpeg");
    ASSERT_EQ(fromJpg.size(), image.size());
    // One point well inside each quadrant: lossy coding blurs colours near the borders, where a
    // tolerance of 12 could fail.
    for (const QPoint point : { QPoint(10, 10), QPoint(50, 10), QPoint(10, 50), QPoint(50, 50) })
        EXPECT_TRUE(near(fromJpg.pixel(point), image.pixel(point), 12)) << point.x() << "," << point.y();

    for (const double quality : { 1.0, 0.5 }) {
        SCOPED_TRACE(quality);
        const std::optional<QByteArray> jp2 = smartDataForJPG2000(image, quality);
        ASSERT_TRUE(jp2);
        EXPECT_TRUE(jp2->startsWith(QByteArray::fromHex("0000000c6a5020200d0a870a"))) << "a JP2 file";
        const QImage fromJp2 = renderedJpeg2000(*jp2, 64);
        ASSERT_EQ(fromJp2.size(), image.size());
        for (const QPoint point : { QPoint(10, 10), QPoint(50, 10), QPoint(10, 50), QPoint(50, 50) })
            EXPECT_TRUE(near(fromJp2.pixel(point), image.pixel(point), 12)) << point.x() << "," << point.y();
    }
    // Quality must really reach the JPEG 2000 encoder: if it were ignored, both results would be
    // equally long.
    EXPECT_LT(smartDataForJPG2000(image, 0.2)->size(), smartDataForJPG2000(image, 1)->size());
}

TEST(ImageEncoders, TransparentAreasOfLossyEncodingsAreWhite)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so an encoder that merely dropped the alpha
    // channel would give black. White appears only if the image is laid over a white ground first.
    image.fill(Qt::transparent);
    const QImage fromJpg = QImage::fromData(*smartDataForJPGRepresentation(image, 0.8), "jpeg");
    EXPECT_TRUE(near(fromJpg.pixel(16, 16), qRgb(255, 255, 255), 2));
    const QImage fromJp2 = renderedJpeg2000(*smartDataForJPG2000(image, 0.8), 32);
    ASSERT_FALSE(fromJp2.isNull());
    EXPECT_TRUE(near(fromJp2.pixel(16, 16), qRgb(255, 255, 255), 2));
}

TEST(ImageEncoders, NullImagesGiveNoBytesAndQualityIsChecked)
{
    LogCapture capture;
    EXPECT_FALSE(smartDataForPNGRepresentation(QImage()));
    EXPECT_FALSE(smartDataForJPGRepresentation(QImage(), 0.5));
    EXPECT_FALSE(smartDataForJPG2000(QImage(), 0.5));
    // Null images fail quietly. This has to be checked before the next call, which adds a warning
    // to the same capture.
    EXPECT_TRUE(capture.messages(ZimLogLevelWarning).isEmpty());
    // A quality above 1 is reported but still gives bytes. The exact list below also shows that
    // the warning comes only once.
    EXPECT_TRUE(smartDataForJPG2000(quadrants(8), 2));
    EXPECT_EQ(capture.messages(ZimLogLevelWarning),
        QStringList { QStringLiteral("Only values between >0 and <=1 allowed, received 2.0") });
}
