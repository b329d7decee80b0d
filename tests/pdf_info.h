// The document information of a written PDF as qpdf reads it (producer, creator, title), for the
// tests of every writer that names the application there.
#pragma once

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <memory>

/// The text under `key` ("/Producer") of the PDF's document information; "<none>" without one,
/// "<unreadable>" when qpdf cannot read the bytes.
inline QString pdfInfoText(const QByteArray& pdf, const char* key)
{
    try {
        auto* buffer = new Buffer(size_t(pdf.size()));
        if (!pdf.isEmpty())
            std::memcpy(buffer->getBuffer(), pdf.constData(), size_t(pdf.size()));
        QPDF qpdf;
        qpdf.processInputSource(std::make_shared<BufferInputSource>("written", buffer, true));
        QPDFObjectHandle info = qpdf.getTrailer().getKey("/Info");
        if (!info.isDictionary() || !info.getKey(key).isString())
            return QStringLiteral("<none>");
        return QString::fromStdString(info.getKey(key).getUTF8Value());
    } catch (const std::exception&) {
        return QStringLiteral("<unreadable>");
    }
}

inline QString pdfInfoTextOfFile(const QString& path, const char* key)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pdfInfoText(file.readAll(), key) : QStringLiteral("<unreadable>");
}
