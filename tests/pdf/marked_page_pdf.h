// A one-page PDF made with qpdf for the rendering tests: a media box of the given size, the
// page's /Rotate, and a black square of 50 points in the unrotated page's top-left corner, so a
// render shows which way the page was turned.
#pragma once

// qpdf's current pointer interface, without its transition warning.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>
#include <QString>

#include <memory>

inline QByteArray markedPagePdf(double width, double height, int rotation, bool marked = true)
{
    QPDF pdf;
    pdf.emptyPDF();
    const QString dictionary = QStringLiteral("<< /Type /Page /MediaBox [0 0 %1 %2] /Rotate %3 /Resources << >> >>")
                                   .arg(width)
                                   .arg(height)
                                   .arg(rotation);
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(dictionary.toStdString()));
    const QString content = marked ? QStringLiteral("0 g 0 %1 50 50 re f\n").arg(height - 50) : QString();
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

inline std::unique_ptr<Poppler::Document> markedPageDocument(
    double width, double height, int rotation, bool marked = true)
{
    return Poppler::Document::loadFromData(markedPagePdf(width, height, rotation, marked));
}
