// Small text PDFs made with qpdf for the page text tests: pages of a given media box, crop box and rotation
// showing text in Helvetica 12, whose widths poppler takes from the standard metrics, so boxes are predictable.
#pragma once

#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Helvetica at 12 points: poppler takes the widths from the standard font metrics, so boxes are predictable.
constexpr double kTextPdfFontSize = 12;

struct TextPdfPage {
    QString mediaBox; // US Letter from 0, 0 when empty
    QString cropBox; // none when empty
    int rotate = 0;
    QByteArray content; // between BT /F1 12 Tf and ET
};

/// A font that maps code 0x80 to an emoji outside the basic plane and 0xA0 to a no-break space.
inline QPDFObjectHandle textPdfFont(QPDF& pdf)
{
    const char* cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Test-UCS def /CMapType 2 def\n"
                       "1 begincodespacerange <00> <FF> endcodespacerange\n"
                       "2 beginbfchar <80> <D83DDE00> <A0> <00A0> endbfchar\n"
                       "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    QPDFObjectHandle font
        = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, cmap));
    return pdf.makeIndirectObject(font);
}

inline QByteArray buildTextPdf(const std::vector<TextPdfPage>& pages, const QByteArray& info = {})
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", textPdfFont(pdf));
    resources.replaceKey("/Font", fonts);
    QPDFPageDocumentHelper helper(pdf);
    for (const TextPdfPage& wanted : pages) {
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            QStringLiteral("<< /Type /Page /MediaBox [%1] >>")
                .arg(wanted.mediaBox.isEmpty() ? QStringLiteral("0 0 612 792") : wanted.mediaBox)
                .toStdString());
        if (!wanted.cropBox.isEmpty())
            page.replaceKey("/CropBox", QPDFObjectHandle::parse("[" + wanted.cropBox.toStdString() + "]"));
        if (wanted.rotate != 0)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(wanted.rotate));
        page.replaceKey("/Resources", resources);
        const QByteArray content = "BT /F1 12 Tf " + wanted.content + " ET";
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    if (!info.isEmpty())
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(QPDFObjectHandle::parse(info.toStdString())));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

/// A PDF and its poppler document, kept together because poppler reads the bytes in place.
struct OpenTextPdf {
    explicit OpenTextPdf(QByteArray bytes)
        : bytes(std::move(bytes))
        , document(poppler::document::load_from_raw_data(this->bytes.constData(), int(this->bytes.size())))
    {
    }
    std::unique_ptr<poppler::page> page(int index) const
    {
        return std::unique_ptr<poppler::page>(document->create_page(index));
    }

    QByteArray bytes;
    std::unique_ptr<poppler::document> document;
};
