/*
 * Decides whether dropped or pasted data can be imported and passes it to the library's import
 * module. URLs take precedence over raw content, and everything from one call shares one import
 * session. A true result means that something was handed over, not that the import succeeded.
 */
#include "ui/zr_pasteboard_helper.h"

#include "foundation/zim_log.h"
#include "import/import_session.h"
#include "library/quorvel_library.h"
#include "zimkit/zim.h"

#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <memory>

QStringList ZRPasteboardHelper::supportedTypes()
{
    // The order matters to readWithPboard, which takes the first match: data offering both PDF and
    // an image goes in as PDF.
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

bool ZRPasteboardHelper::readWithPboard(
    const QMimeData* data, ZRQuorvelLibrary* library, const std::optional<ObjectId>& existing)
{
    if (!data || !library || !library->importModule())
        return false;
    ZRImport* import = library->importModule();
    auto session = std::make_shared<ZRImportSession>();
    session->isManualMode = true;
    if (data->hasUrls()) {
        QVariantList items;
        for (const QUrl& url : data->urls())
            if (url.isValid() && !url.isEmpty())
                items.append(url);
        // URLs that are all invalid or empty end the call here; raw content carried beside them is
        // not tried.
        if (items.isEmpty())
            return false;
        log().info(QStringLiteral("#import %1 dropped item(s)").arg(items.size()));
        if (existing) {
            // Each item is added singly with the same target id, whereas new documents go to the
            // import as one list.
            for (const QVariant& item : std::as_const(items))
                import->addImportFromURL(item.toUrl(), session, existing);
            return true;
        }
        import->importFiles(items, session, {});
        return true;
    }
    // Content without a file: the document is selected once it is made.
    session->selectAfterImport = true;
    for (const QString& type : supportedTypes()) {
        if (type == QLatin1String("text/uri-list") || !data->hasFormat(type))
            continue;
        const std::optional<QString> uti = Zim::utiForMIME(type);
        // A type without a known identifier is passed over, so a later format in the data can
        // still be used.
        if (!uti)
            continue;
        log().info(QStringLiteral("#import Dropped content of type %1").arg(*uti));
        import->addImportWithData(data->data(type), *uti, session);
        return true;
    }
    return false;
}
