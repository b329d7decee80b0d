#include "ui/zr_pasteboard_helper.h"

#include "foundation/zim_log.h"

#include <QImageReader>
#include <QMimeData>

QStringList ZRPasteboardHelper::supportedTypes()
{
    QStringList types = { QStringLiteral("text/uri-list"), QStringLiteral("application/pdf") };
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        types.append(QString::fromLatin1(type));
    return types;
}

bool ZRPasteboardHelper::containsSupportedType(const QMimeData* data)
{
    if (!data)
        return false;
    for (const QString& type : supportedTypes()) {
        if (data->hasFormat(type))
            return true;
    }
    return false;
}

bool ZRPasteboardHelper::readWithPboard(const QMimeData* data, ZRQuorvelLibrary* library)
{
    if (!data || !library)
        return false;
    const qsizetype items = data->hasUrls() ? data->urls().size() : 1;
    log().warn(QStringLiteral("#import The import is not available in this build: %1 dropped item(s) not imported")
                   .arg(items));
    return false;
}
