/*
 * Turns a selection of documents into clipboard or drag data: three private payloads that describe
 * the documents, and a list of PDF copies to be made later. The copies are only planned here; the
 * returned mime data object takes over the plan. Without a library the payloads are still written,
 * but no copies are planned.
 */
#include "import/pasteboard_helper.h"

#include "foundation/log.h"
#include "import/promised_pdf_mime_data.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/schema.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

// The export name's last component without ".pdf": the copy gets it back with the extension.
QString copyNameTorso(const DocumentSchema& document)
{
    // fileName() drops any folder part, and the extension check ignores case, so "2023/Rent.PDF"
    // gives "Rent". A name that is only ".pdf" leaves nothing, and the document's uid stands in.
    QString name = QFileInfo(promisedFileName(document)).fileName();
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    return name.isEmpty() ? document.uid() : name;
}

} // namespace

PasteboardHelper& PasteboardHelper::shared()
{
    static PasteboardHelper helper;
    return helper;
}

ZRPasteboardItem PasteboardHelper::writerWithItem(
    const DocumentSchema* item, const QList<DocumentSchema*>& items, ZRQuorvelLibrary* library) const
{
    return zrPasteboardItem(item, items, library ? std::optional<QString>(library->uid()) : std::nullopt);
}

std::unique_ptr<QMimeData> PasteboardHelper::mimeDataWithItems(
    const QList<DocumentSchema*>& items, ZRQuorvelLibrary* library) const
{
    QList<ZRTmpAssetCopy> copies;
    if (library) {
        for (const DocumentSchema* document : items) {
            // A document without an asset is passed over silently, and a failed plan is only
            // logged; both stay in the payloads below.
            const QString asset = qvAsset(*document);
            if (asset.isNull())
                continue;
            if (const std::optional<ZRTmpAssetCopy> copy
                = library->assetStore().plannedAssetCopyInTmpFolder(asset, copyNameTorso(*document)))
                copies.append(*copy);
            else
                log().warn(QStringLiteral("#pasteboard No PDF copy of %1").arg(document->uid()));
        }
    }
    // Counted before the move, which hands the list over to the mime data.
    const qsizetype files = copies.size();
    auto data = std::make_unique<ZRPromisedPdfMimeData>(std::move(copies));
    if (items.isEmpty())
        return data;
    const ZRPasteboardItem payloads = writerWithItem(items.first(), items, library);
    data->setData(ZRPasteboardType::quorvel1(), payloads.r1);
    data->setData(ZRPasteboardType::quorvel2(), payloads.r2);
    data->setData(ZRPasteboardType::quorvel3(), payloads.r3);
    log().info(QStringLiteral("#pasteboard Wrote %1 document(s), %2 PDF file(s)").arg(items.size()).arg(files));
    return data;
}
