/*
 * Serialises a qpdf document into memory and puts the finished bytes in place in one step, and
 * turns "file:" URL texts into plain paths.
 */
#include "export/pdf_output.h"

#include "foundation/log.h"
#include "pdf/pdf_producer.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QSaveFile>
#include <QUrl>

bool zrWritePdfAtomically(QPDF& pdf, const QString& target)
{
    std::shared_ptr<Buffer> bytes;
    smartSetPDFProducer(pdf);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        bytes = writer.getBufferSharedPointer();
    } catch (const std::exception& error) {
        log().warn(QStringLiteral("#export Cannot make the PDF bytes: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
    // The bytes go to a temporary file that replaces the target only at the commit. On the early
    // return the uncommitted file is discarded with `file`, and an existing target stays as it
    // was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(bytes->getBuffer()), qint64(bytes->getSize()))
            != qint64(bytes->getSize())
        || !file.commit()) {
        log().warn(QStringLiteral("#export Cannot write the PDF (%1)").arg(file.errorString()));
        return false;
    }
    return true;
}

QString zrLocalPath(const QString& pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}
