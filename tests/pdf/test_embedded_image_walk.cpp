/*
 * Runs the image walk over whole pages and checks which images it delivers, under which names, in
 * which form, and what it logs on the way. Pages are put together in memory, written out for an
 * external lister to read, or painted with Qt's PDF writer. Two kinds of failure are kept apart: a
 * broken image is logged and skipped while the walk goes on, whereas a page that cannot be read
 * returns an error and delivers nothing. An image arrives either as decoded pixels or as its coded
 * bytes, so checks look at the kind first.
 */
#include "embedded_image_fixtures.h"

#include "foundation/log.h"
#include "pdf/encoded_image_reader.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

namespace {

/// Collects the messages logged at one level while it lives.
class LoggedLines {
public:
    // The handler holds a pointer to this object, so a collector has to stay where it was
    // constructed until its destructor runs.
    explicit LoggedLines(int level)
        : m_token(ZimLog::sharedObject().addLogHandler([this, level](const ZimLogLine& line) {
            // The levels are compared for equality, so a trace collector does not pick up warnings
            // as well.
            if (line.level == level)
                m_lines.append(line.message);
        }))
    {
    }
    // The handler is removed before the list it appends to is destroyed.
    ~LoggedLines() { ZimLog::sharedObject().removeLogHandler(m_token); }
    const QStringList& lines() const { return m_lines; }

private:
    // This is declared ahead of the token so that the list exists by the time the handler is
    // registered. Swapping the two would let a message arrive before the list is constructed.
    QStringList m_lines;
    int m_token;
};

// Two 8-bit grey samples make a row of 2 bytes, which is the length of the data used with it.
const std::string gray2x1 = "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray";

} // namespace

TEST(EmbeddedImageWalk, SkipsTheBrokenImageBetweenTwoGoodOnes)
{
    ImagePage page;
    page.add("Im1", page.image(gray2x1, QByteArray("\x00\xff", 2)));
    // The data have the right length, 2 pixels of 3 bytes each, so the colour space alone makes
    // this image fail.
    page.add("Im2",
        page.image("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/CalRGB << /WhitePoint [0.95 1 1.09] >>] "
                   "/Filter /FlateDecode",
            zlibBytes(QByteArray(6, '\x40'))));
    const QByteArray jpeg = jpegBytes(QImage(8, 8, QImage::Format_RGB32));
    page.add("Im3", page.image("/Width 8 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode", jpeg));
    // Neither a form XObject (nor the image inside it) nor an entry that is no stream yields anything.
    QPDFObjectHandle form = page.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "/Inner Do");
    QPDFObjectHandle formResources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle formImages = QPDFObjectHandle::newDictionary();
    // The image inside the form is a valid one. If the walk went down into forms, it would show up
    // as a further delivery.
    formImages.replaceKey("/Inner", page.image(gray2x1, QByteArray("\x00\xff", 2)));
    formResources.replaceKey("/XObject", formImages);
    form.getDict().replaceKey("/Resources", formResources);
    page.add("Fm1", form);
    page.add("Number", QPDFObjectHandle::newInteger(4));

    // Both collectors are created before the walk starts, since they see only what is logged
    // during their lifetime.
    const LoggedLines warnings(ZimLogLevelWarning);
    const LoggedLines traces(ZimLogLevelTrace);
    std::optional<PDFReadError> error;
    const std::vector<ImagePage::Delivered> delivered = page.extract(&error);
    // A skipped image does not count as a failure of the page, so the walk reports no error.
    EXPECT_FALSE(error);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].name, QStringLiteral("Im1"));
    EXPECT_EQ(delivered[0].image.kind, EmbeddedImage::Kind::raw);
    EXPECT_EQ(delivered[0].image.image.size(), QSize(2, 1));
    EXPECT_EQ(delivered[1].name, QStringLiteral("Im3"));
    EXPECT_EQ(delivered[1].image.kind, EmbeddedImage::Kind::jpg);
    EXPECT_EQ(delivered[1].image.bytes, jpeg);
    // Comparing the full list shows that one warning was logged, for the broken image, and that
    // neither the form nor the number caused another.
    EXPECT_EQ(warnings.lines(), QStringList { QStringLiteral("Error unkownColorSpace(CalRGB)") });
    // The resource names stay at trace level.
    EXPECT_TRUE(traces.lines().contains(QStringLiteral("Error unkownColorSpace(CalRGB) in image XObject Im2")))
        << traces.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(EmbeddedImageWalk, PageLevelFailuresComeBeforeAnyImage)
{
    QPDF pdf;
    pdf.emptyPDF();
    // The length is passed explicitly because the data begin with a zero byte, which would
    // otherwise end the string.
    QPDFObjectHandle image = pdf.newStream(std::string("\x00\xff", 2));
    image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image " + gray2x1 + " >>"));
    QPDFObjectHandle withImages = QPDFObjectHandle::parse("<< /XObject << >> >>");
    withImages.getKey("/XObject").replaceKey("/Im1", image);
    // The page tree node is as small as the test needs: the page points up to it, and its own list
    // of kids stays empty.
    QPDFObjectHandle parent = QPDFObjectHandle::parse("<< /Type /Pages /Kids [] /Count 1 >>");
    // The parent's resources hold a valid image. The case built on it expects an error and no
    // delivery, which pins down that resources are taken from the page's own dictionary and not
    // inherited.
    parent.replaceKey("/Resources", withImages);
    QPDFObjectHandle inheriting = QPDFObjectHandle::parse("<< /Type /Page >>");
    inheriting.replaceKey("/Parent", parent);

    struct Case {
        const char* what;
        QPDFObjectHandle page;
        std::optional<PDFReadError> error;
    };
    // Having resources without an /XObject entry is an ordinary page with nothing to deliver, so
    // no error is expected. A null page and a page of the wrong type have separate errors.
    const Case cases[] = {
        { "a page without images", QPDFObjectHandle::parse("<< /Type /Page /Resources << /Font << >> >> >>"),
            std::nullopt },
        { "a page without resources", QPDFObjectHandle::parse("<< /Type /Page >>"),
            PDFReadError::couldNotReadResources },
        { "resources that are no dictionary", QPDFObjectHandle::parse("<< /Type /Page /Resources 3 >>"),
            PDFReadError::couldNotReadResources },
        { "resources only in the page tree", inheriting, PDFReadError::couldNotReadResources },
        { "a page object that is no dictionary", QPDFObjectHandle::newInteger(3),
            PDFReadError::couldNotOpenPageDictionary },
        { "no page object", QPDFObjectHandle::newNull(), PDFReadError::couldNotGetPageReference },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter starts again for each case, and it has to remain 0 even where no error is
        // expected.
        int calls = 0;
        const std::optional<PDFReadError> error
            = extractImages(QPDFPageObjectHelper(c.page), [&](const EmbeddedImage&, const QString&) { ++calls; });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(calls, 0);
    }
}

// The written file, read by poppler's image lister, has the images the walk delivers, with the
// same sizes and codings.
TEST(EmbeddedImageWalk, AgreesWithAnotherReaderOfTheFile)
{
    const QString lister = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
    if (lister.isEmpty())
        GTEST_SKIP() << "pdfimages is not installed";
    ImagePage page;
    QImage picture(24, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // A JPEG in a colour space that is not decoded here, and the same JPEG in one that is.
    page.add("Im1",
        page.image("/Width 24 /Height 12 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace [/CalRGB << /WhitePoint "
                   "[0.9505 1 1.089] >>]",
            jpegBytes(picture)));
    page.add("Im2",
        page.image(
            "/Width 24 /Height 12 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace /DeviceRGB", jpegBytes(picture)));
    page.add("Im3",
        page.image("/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode",
            j2kBytes(picture.scaled(8, 8))));
    // Ten 1-bit pixels take 2 bytes per row, so three rows need the 6 bytes given here.
    page.add("Im4",
        page.image("/Width 10 /Height 3 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
            zlibBytes(QByteArray(6, '\x5a'))));
    // Five 4-bit indices take 3 bytes per row. The first row, 01 01 00, reads as the indices 0, 1,
    // 0, 1, 0 and leaves half a byte unused.
    page.add("Im5",
        page.image("/Width 5 /Height 2 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>]",
            QByteArray("\x01\x01\x00\x10\x10\x00", 6)));
    std::string content;
    // The images are drawn in the order of their names. This lets the comparison below pair a
    // listed line with a delivered image by position.
    for (const char* name : { "Im1", "Im2", "Im3", "Im4", "Im5" })
        content += std::string("q 20 0 0 20 0 0 cm /") + name + " Do Q\n";
    page.page().getObjectHandle().replaceKey("/Contents", page.pdf.newStream(content));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("images.pdf"));
    QPDFWriter writer(page.pdf, path.toLocal8Bit().constData());
    // A fixed document ID keeps the written file from varying between runs. It has to be set
    // before write().
    writer.setStaticID(true);
    writer.write();

    QProcess process;
    process.start(lister, { QStringLiteral("-list"), path });
    ASSERT_TRUE(process.waitForFinished(60'000));
    ASSERT_EQ(process.exitCode(), 0);
    // page num type width height color comp bpc enc …, one line per drawn image, in drawing order.
    std::vector<QStringList> listed;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The first two lines are the column titles and a rule of dashes.
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Column 8 is read below, so shorter lines, such as the empty one after the last line
        // break, are dropped.
        if (columns.size() > 8)
            listed.push_back(columns);
    }

    const std::vector<ImagePage::Delivered> delivered = page.extract();
    ASSERT_EQ(delivered.size(), 5u);
    ASSERT_EQ(listed.size(), delivered.size()) << lines.join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE(delivered[i].name.toStdString());
        const EmbeddedImage& image = delivered[i].image;
        const QString coding = listed[i][8];
        if (image.kind == EmbeddedImage::Kind::jpg) {
            EXPECT_TRUE(coding == QLatin1String("jpeg") || coding == QLatin1String("jpx")) << coding.toStdString();
            // Coded images carry bytes and no decoded pixels, so there is no size to compare.
            continue;
        }
        EXPECT_EQ(QString::number(image.image.width()), listed[i][3]);
        EXPECT_EQ(QString::number(image.image.height()), listed[i][4]);
    }
    // The first two images hold the same JPEG. The first is handed over coded because of its
    // colour space, and the second is decoded because /DeviceRGB is supported.
    EXPECT_EQ(listed[0][8], QLatin1String("jpeg"));
    EXPECT_EQ(delivered[0].image.kind, EmbeddedImage::Kind::jpg);
    EXPECT_EQ(delivered[1].image.kind, EmbeddedImage::Kind::raw);
    EXPECT_EQ(listed[2][8], QLatin1String("jpx"));
    EXPECT_EQ(delivered[2].image.kind, EmbeddedImage::Kind::jpg);
}

// A PDF that another producer wrote: Qt's PDF writer stores a painted image as an image XObject.
TEST(EmbeddedImageWalk, ReadsTheImageOfAPdfWrittenByQt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("painted.pdf"));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(250, 120, 10));
    {
        // The inner scope ends the painter first and then the writer, so the file is complete
        // before it is opened again.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        // The picture is painted much larger than its 40 by 20 pixels. The size expected below is
        // still the stored one, not the painted one.
        painter.drawImage(QRect(0, 0, 2000, 1000), picture);
    }
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    std::vector<QImage> images;
    const std::optional<PDFReadError> error = extractImages(
        QPDFPageDocumentHelper(pdf).getAllPages().at(0), [&](const EmbeddedImage& image, const QString&) {
            // Which coding Qt's writer picks does not matter here: decoded pixels are taken as
            // they are, and coded bytes are decoded first.
            images.push_back(image.kind == EmbeddedImage::Kind::raw ? image.image : readEncodedImage(image.bytes));
        });
    EXPECT_FALSE(error);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].size(), picture.size());
    const QRgb pixel = images[0].pixel(20, 10);
    // The tolerance leaves room for the losses of JPEG coding.
    EXPECT_NEAR(qRed(pixel), 250, 8);
    EXPECT_NEAR(qGreen(pixel), 120, 8);
    EXPECT_NEAR(qBlue(pixel), 10, 8);
}
