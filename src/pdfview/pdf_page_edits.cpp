/*
 * Changes the pages of an open PDF in memory and moves the result into, or out of, the document
 * that owns it. Rotating, removing and appending touch only the SmartPDFDocument passed in; the
 * DocumentSchema learns of them when pdfStoreEditedDocument serialises the PDF and hands the bytes
 * to the asset store. A caller therefore makes its edits first and stores afterwards.
 */
#include "pdfview/pdf_page_edits.h"

#include "foundation/log.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "pdf/page_assembly.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "store/object_context.h"

#include <QImage>
#include <QMimeDatabase>

bool pdfRotatePage(SmartPDFDocument& pdf, qint64 index, bool left)
{
    SmartPDFPage* page = pdf.smartPage(index);
    if (!page)
        return false;
    smartSetPageRotation(*page, page->rotation() + (left ? -90 : 90));
    return true;
}

bool pdfRemovePage(SmartPDFDocument& pdf, qint64 index)
{
    // The last page is refused, because pdfStoreEditedDocument treats a PDF without pages as a
    // failure.
    if (pdf.pageCount() < 2)
        return false;
    return pdf.removePage(index);
}

qint64 pdfAppendFile(SmartPDFDocument& pdf, const QString& path)
{
    qint64 added = 0;
    // MatchExtension decides by the file name alone, so a PDF named scan.png takes the image
    // branch.
    if (QMimeDatabase()
            .mimeTypeForFile(path, QMimeDatabase::MatchExtension)
            .inherits(QStringLiteral("application/pdf"))) {
        const std::unique_ptr<SmartPDFDocument> other = SmartPDFDocument::fromFile(path);
        if (!other)
            return 0;
        // The position is read anew for each page, which keeps the source order; a page that fails
        // to insert is left out of the count.
        for (const SmartPDFPage* page : other->smartPages())
            if (pdf.insertPage(*page, pdf.pageCount()))
                ++added;
        return added;
    }
    const QImage image(path);
    if (image.isNull())
        return 0;
    const std::shared_ptr<SmartPDFPage> page = smartPageWithImage(image);
    return page && pdf.insertPage(*page, pdf.pageCount()) ? 1 : 0;
}

void pdfStoreEditedDocument(DocumentSchema& document, const SmartPDFDocument& pdf, std::function<void(bool)> done)
{
    // A PDF without pages would replace the document's PDF by nothing.
    const QByteArray data = pdf.pageCount() > 0 ? pdf.dataRepresentation() : QByteArray();
    if (data.isEmpty()) {
        log().warn(QStringLiteral("#pdf edited PDF of %1 could not be written").arg(document.uid()));
        // On this path `done` runs before the function returns.
        if (done)
            done(false);
        return;
    }
    storeAssetAsync(document, data, QString(""), QStringLiteral("application/pdf"), std::move(done));
}

void pdfRemoveDocumentPDF(DocumentSchema& document)
{
    ZRUndoManager* undo = document.context() ? document.context()->undoManager() : nullptr;
    // Both references are cleared inside one group, so a single undo brings back both.
    if (undo)
        undo->beginUndoGrouping();
    setQvAsset(document, std::nullopt);
    setQvAssetOriginal(document, std::nullopt);
    if (undo) {
        undo->setActionName(QStringLiteral("Remove PDF document"));
        undo->endUndoGrouping();
    }
    log().info(QStringLiteral("#pdf Removed the PDF of %1").arg(document.uid()));
}
