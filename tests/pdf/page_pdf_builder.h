// Builds small PDFs with qpdf for the page and text layer tests: pages of a given media box and
// rotation whose content is a drawn image, some text or nothing.
#pragma once

#include "pdf/found_records.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

// Describes one page for buildTestPdf. The three kinds of content can be combined: image is drawn
// first, jpeg over it and text last, so the text stays on top.
struct TestPage {
    QRectF mediaBox = QRectF(0, 0, 612, 792); ///< PDF space, bottom-left origin
    int rotate = 0;
    QImage image; ///< drawn over the whole media box when not null
    QByteArray text; ///< shown in Helvetica at the media box's lower-left corner when not empty
    QImage jpeg; ///< stored as JPEG bytes and drawn over the whole media box when not null
};

// Leaves jpeg null, so a caller that wants a JPEG page sets that field on the result.
inline TestPage testPage(QRectF mediaBox, int rotate = 0, QImage image = {}, QByteArray text = {})
{
    TestPage page;
    page.mediaBox = mediaBox;
    page.rotate = rotate;
    page.image = std::move(image);
    page.text = std::move(text);
    return page;
}

// Writes a box in the order PDF expects: lower-left corner, then upper-right. QRectF calls its
// smaller y top(), which in PDF space is the lower edge, so top() comes before bottom() here.
// QRectF(0, 0, 612, 792) gives 0 0 612 792, each number with six decimals.
inline std::string rectArray(const QRectF& r)
{
    return "[" + std::to_string(r.left()) + " " + std::to_string(r.top()) + " " + std::to_string(r.right()) + " "
        + std::to_string(r.bottom()) + "]";
}

// Collects the resources and drawing operators of a page while walking its spec, then creates the
// page object from them. Pages keep the order of the vector. A spec without content still gets an
// empty stream and so becomes a blank page.
inline QByteArray buildTestPdf(const std::vector<TestPage>& pages, const QString& title = {})
{
    QPDF qpdf;
    qpdf.emptyPDF();
    QPDFPageDocumentHelper helper(qpdf);
    for (const TestPage& spec : pages) {
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        std::string content;
        if (!spec.image.isNull()) {
            const QImage rgb = spec.image.convertToFormat(QImage::Format_RGB888);
            std::string samples;
            // QImage pads its scan lines to a multiple of four bytes, while PDF samples must
            // follow each other without gaps. A row 5 pixels wide holds 15 sample bytes in a
            // 16-byte line, and only those 15 are copied.
            for (int y = 0; y < rgb.height(); ++y)
                samples.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), size_t(rgb.width()) * 3);
            QPDFObjectHandle image = qpdf.newStream(samples);
            image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(rgb.width()));
            image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(rgb.height()));
            image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
            resources.getKey("/XObject").replaceKey("/Im0", image);
            const QRectF& b = spec.mediaBox;
            // An image fills the unit square, so the matrix scales it to the box and moves it to
            // the lower-left corner. The q and Q around it keep that scale from reaching what is
            // drawn later.
            content += "q " + std::to_string(b.width()) + " 0 0 " + std::to_string(b.height()) + " "
                + std::to_string(b.left()) + " " + std::to_string(b.top()) + " cm /Im0 Do Q\n";
        }
        if (!spec.jpeg.isNull()) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // Converted to RGB first, so the encoded components match the /DeviceRGB declared
            // below.
            spec.jpeg.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 90);
            QPDFObjectHandle image = qpdf.newStream(std::string(bytes.constData(), size_t(bytes.size())));
            // The bytes are already encoded, so /DCTDecode has to be named here; without it a
            // reader would take them for raw samples.
            image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width "
                + std::to_string(spec.jpeg.width()) + " /Height " + std::to_string(spec.jpeg.height())
                + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>"));
            // The image branch may have made this dictionary already; replacing it would lose
            // /Im0.
            if (!resources.hasKey("/XObject"))
                resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
            resources.getKey("/XObject").replaceKey("/Jp0", image);
            const QRectF& b = spec.mediaBox;
            content += "q " + std::to_string(b.width()) + " 0 0 " + std::to_string(b.height()) + " "
                + std::to_string(b.left()) + " " + std::to_string(b.top()) + " cm /Jp0 Do Q\n";
        }
        if (!spec.text.isEmpty()) {
            resources.replaceKey(
                "/Font", QPDFObjectHandle::parse("<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"));
            // The text goes into a PDF literal string unescaped: a backslash starts a PDF escape,
            // which the blank page tests use, and parentheses have to be balanced. It starts 72
            // points in from both edges, so at 72 72 for a box whose corner is 0 0.
            content += "BT /F1 12 Tf " + std::to_string(spec.mediaBox.left() + 72) + " "
                + std::to_string(spec.mediaBox.top() + 72) + " Td (" + spec.text.toStdString() + ") Tj ET\n";
        }
        QPDFObjectHandle page = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox "
            + rectArray(spec.mediaBox) + " /Rotate " + std::to_string(spec.rotate) + " >>"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", qpdf.newStream(content));
        // False appends the page after those already added.
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    // Without a title no /Info dictionary is added here.
    if (!title.isEmpty()) {
        QPDFObjectHandle info = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
        qpdf.getTrailer().replaceKey("/Info", info);
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // QByteArray copies the bytes, so the result outlives the writer and its buffer.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

/// A text layer item with all four box values.
inline SmartFoundBox foundBox(
    std::optional<double> x, std::optional<double> y, std::optional<double> w, std::optional<double> h)
{
    SmartFoundBox box;
    box.x = x;
    box.y = y;
    box.w = w;
    box.h = h;
    return box;
}

// Either part may be absent, which allows items with text but no box and the reverse.
inline SmartFoundItem foundItem(std::optional<QString> text, std::optional<SmartFoundBox> box)
{
    SmartFoundItem item;
    item.text = std::move(text);
    item.box = std::move(box);
    return item;
}

// Shorthand for an item with its text and all four box values present.
inline SmartFoundItem foundItem(const QString& text, double x, double y, double w, double h)
{
    return foundItem(text, foundBox(x, y, w, h));
}

inline SmartFoundPage foundPage(double w, double h, std::vector<SmartFoundItem> items)
{
    SmartFoundPage page;
    // The size is optional, so it has to exist before its fields are assigned.
    page.size.emplace();
    page.size->h = h;
    page.size->w = w;
    page.items = std::move(items);
    return page;
}
