/*
 * Answers two questions about clipboard or drag data: whether it carries a listed format, and
 * whether one of the whole-clipboard imports takes it. The acceptance check only looks at format
 * names and reads no content. The actual import goes through readWithPboard to the shared
 * PasteboardHelper, whose read method calls back into handlePasteboard and
 * handleStandardPasteboard when its own readers take nothing.
 */
#include "import/pasteboard_acceptance.h"

#include "foundation/log.h"
#include "import/import_session.h"
#include "import/pasteboard_formats.h"
#include "import/pasteboard_helper.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"

#include <QMimeData>

#include <memory>

const QStringList& ZRPasteboardHelper::supportedTypes()
{
    // Of the own formats only the third is listed, because it is the one the reader parses. A
    // format added to the reader needs an entry here too, or data carrying nothing else fails
    // containsSupportedType.
    static const QStringList types = { ZRPasteboardType::quorvel3(), ZRPasteboardType::moneyMoney(),
        ZRPasteboardType::grandTotal(), ZRPasteboardType::uriList(), ZRPasteboardType::gnomeCopiedFiles(),
        ZRPasteboardType::mozUrl(), QStringLiteral("application/pdf"), QStringLiteral("image/tiff"),
        QStringLiteral("image/png"), QStringLiteral("message/rfc822") };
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

bool ZRPasteboardHelper::handlePasteboard(const QMimeData* data, ZRQuorvelLibrary* library,
    const std::function<void(const QStringList& paths)>& handleImportFiles)
{
    Q_UNUSED(data)
    Q_UNUSED(library)
    Q_UNUSED(handleImportFiles)
    return false;
}

bool ZRPasteboardHelper::handleStandardPasteboard(const QMimeData* data, ZRQuorvelLibrary* library)
{
    if (!data || !library || !library->importModule())
        return false;
    // The order is the preference: data with both PDF and TIFF imports the PDF alone. When
    // PasteboardHelper::read asks, PDF and TIFF have already been taken by its own content reader,
    // so JPEG is what remains.
    static const QList<QPair<QString, QString>> kinds = { { QStringLiteral("application/pdf"), "com.adobe.pdf" },
        { QStringLiteral("image/tiff"), "public.tiff" }, { QStringLiteral("image/jpeg"), "public.jpeg" } };
    for (const auto& [mime, uti] : kinds) {
        if (!data->hasFormat(mime))
            continue;
        auto session = std::make_shared<ZRImportSession>();
        session->selectAfterImport = true;
        const QByteArray content = data->data(mime);
        log().info(QStringLiteral("#import Standard clipboard content %1, %2 bytes").arg(uti).arg(content.size()));
        library->importModule()->addImportWithData(content, uti, session);
        return true;
    }
    return false;
}

bool ZRPasteboardHelper::readWithPboard(
    const QMimeData* data, ZRQuorvelLibrary* library, const std::optional<ObjectId>& existing)
{
    return PasteboardHelper::shared().read(data, library, existing);
}
