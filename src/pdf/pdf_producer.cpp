/*
 * Puts the producer setting into a PDF at three levels: an open QPDF object, bytes, and a file.
 * The file version goes through the bytes version, which returns its input when it cannot do the
 * work, so comparing the bytes tells whether there is anything to write.
 */
#include "pdf/pdf_producer.h"

#include "foundation/log.h"
#include "pdf/document_manager.h"
#include "pdf/smart_pdf_document.h"

#include <qpdf/QPDF.hh>

#include <QFile>
#include <QSaveFile>

bool smartSetPDFProducer(QPDF& pdf)
{
    // qpdf reports problems by throwing; they end here as a logged false.
    try {
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing or malformed entry is replaced by a new dictionary, made indirect because the
        // PDF format wants the trailer to refer to it that way.
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(smartPDFProducer().toStdString()));
        return true;
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#pdf Cannot set the producer: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
}

QByteArray smartPDFWithProducer(const QByteArray& pdf)
{
    const std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(pdf);
    if (!document) {
        log().warn(QStringLiteral("#pdf Cannot set the producer of a PDF of %1 bytes").arg(pdf.size()));
        return pdf;
    }
    document->setProducer(smartPDFProducer());
    const QByteArray written = document->structureData();
    // An empty result counts as failure, so the caller keeps the original PDF.
    return written.isEmpty() ? pdf : written;
}

bool smartSetPDFProducerOfFile(const QString& path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        log().warn(QStringLiteral("#pdf Cannot read the PDF to set its producer (%1)").arg(input.errorString()));
        return false;
    }
    const QByteArray before = input.readAll();
    input.close();
    const QByteArray after = smartPDFWithProducer(before);
    // Equal bytes mean either a failure or a producer already in place; both answer false and
    // leave the file untouched.
    if (after == before)
        return false;
    QSaveFile output(path);
    // Each step runs only if the one before succeeded. Without commit, QSaveFile discards its
    // temporary file and the old PDF stays.
    if (!output.open(QIODevice::WriteOnly) || output.write(after) != after.size() || !output.commit()) {
        log().warn(QStringLiteral("#pdf Cannot write the PDF with its producer (%1)").arg(output.errorString()));
        return false;
    }
    return true;
}
