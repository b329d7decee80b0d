// The page edits of the document manager. Three primitives change the document and the models
// together, each registering its opposite as an undo step: a replacement, an insertion and a
// removal. Every other edit is made of them; the batches run as one undo group and one notice.
// The document owns its pages, so an undo step keeps a copy of its own of a page it takes out.
#include "pdf/document_manager.h"

#include "foundation/log.h"
#include "pdf/embedded_images.h"
#include "pdf/encoded_image_reader.h"
#include "pdf/image_encoders.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "store/undo_manager.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

QString number(qint64 value) { return QString::number(value); }

/// The last image embedded in the page, taken as 300 dpi when decoded from samples; none when
/// the page holds none or the walk fails (logged).
std::optional<QImage> sidecarImage(const SmartPDFPage& page)
{
    // Each image overwrites the one before. One that cannot be decoded clears it, so an earlier
    // image is not taken in place of the last.
    std::optional<QImage> last;
    const std::optional<PDFReadError> error
        = extractImages(page.pageObject(), [&last](const EmbeddedImage& embedded, const QString&) {
              if (embedded.kind == EmbeddedImage::Kind::jpg) {
                  const QImage decoded = readEncodedImage(embedded.bytes);
                  last = decoded.isNull() ? std::nullopt : std::optional(decoded);
                  return;
              }
              QImage image = embedded.image;
              // 0.24 is 72 ÷ 300: 2480 pixels become 595 points, the fraction cut off. JPEG images
              // above keep the resolution the reader gives them.
              setSmartPointSize(image, QSizeF(std::trunc(image.width() * 0.24), std::trunc(image.height() * 0.24)));
              last = image.isNull() ? std::nullopt : std::optional(image);
          });
    if (error) {
        log().warn(QStringLiteral("Problem extracting images ") + describe(*error));
        return std::nullopt;
    }
    return last;
}

/// The model of an inserted PDF page: the page (a copy of its own) and its annotations.
void takeOriginalPage(SmartPDFPageMeta& meta, const SmartPDFPage& page)
{
    // The annotations are read from the copy, so each has the copy as its owner and does not
    // depend on the page passed in. When the copy fails they stay unset, which differs from an
    // empty list.
    meta.originalPage = smartDetachedPage(page);
    meta.originalAnnotations = meta.originalPage ? std::optional(smartPageAnnotations(meta.originalPage))
                                                 : std::optional<QList<SmartPDFAnnotation>>();
}

} // namespace

// Primitives

void SmartPDFDocumentManager::replace(qint64 index, const SmartPDFPage& page, const SmartPDFPageMeta& meta, bool force)
{
    {
        Lock lock(*this);
        replaceLocked(index, page, meta, force);
    }
    deliver();
}

void SmartPDFDocumentManager::replaceLocked(
    qint64 index, const SmartPDFPage& page, const SmartPDFPageMeta& meta, bool force)
{
    log().trace(QStringLiteral("Replace at:") + number(index));
    if (index < 0 || index > m_pdfDoc->pageCount() || index >= m_pagesMeta.size())
        return;
    SmartPDFPage* current = m_pdfDoc->smartPage(index);
    if (!current)
        return;
    if (current == &page) {
        log().trace(QStringLiteral("Replacing pages only allowed with different page object, not equal ones!"));
        return;
    }
    const SmartPDFPage* incoming = &page;
    // Declared outside the block because incoming may point into this document until the
    // insertion.
    std::shared_ptr<SmartPDFDocument> passed;
    if (force) {
        // Through PDF bytes: the text layer is drawn into the content once, and the page read
        // back carries none of its own.
        const QByteArray bytes = page.singlePageDocument()->dataRepresentation();
        passed = bytes.isEmpty() ? nullptr : readDocument(bytes);
        // When the bytes are empty or cannot be read back, the page goes in as it was passed.
        if (passed && passed->smartPage(0))
            incoming = passed->smartPage(0);
    }
    // Copied while the page is still in the document, which owns it. Without an undo manager no
    // copy is made, and without a copy no undo step is registered.
    std::shared_ptr<SmartPDFPage> previous = m_undoManager ? smartDetachedPage(*current) : nullptr;
    const SmartPDFPageMeta previousMeta = m_pagesMeta.at(index);

    // Inserted before the old page is taken out, so a failed copy changes nothing.
    if (!m_pdfDoc->insertPage(*incoming, index)) {
        log().warn(QStringLiteral("#pdf Cannot replace the page at %1").arg(index));
        return;
    }
    m_pdfDoc->removePage(index + 1);
    m_pagesMeta[index] = meta;
    // The step holds its own copies and calls replace, which registers the opposite step in turn;
    // that is what makes redo work.
    if (previous)
        registerUndo([index, previous, previousMeta, force](SmartPDFDocumentManager& manager) {
            log().trace(QStringLiteral("Undo step replace at:") + number(index));
            manager.replace(index, *previous, previousMeta, force);
        });
    didChangeDocumentLocked();
}

bool SmartPDFDocumentManager::insertLocked(const SmartPDFPage& page, qint64 index, const SmartPDFPageMeta& meta)
{
    log().trace(QStringLiteral("Insert at: ") + number(index));
    const qint64 at = index == -1 ? m_pdfDoc->pageCount() : index;
    // Page i and model i belong together, so the position has to fit both lists.
    if (at < 0 || at > m_pdfDoc->pageCount() || at > m_pagesMeta.size()) {
        log().trace(QStringLiteral("Tried to insert a page out of index: ") + number(index));
        return false;
    }
    SmartPDFPageMeta settled = meta;
    settled.resolveOriginalPage();
    // The document goes first: if it refuses the page, the models are untouched and the two stay
    // in step.
    if (!m_pdfDoc->insertPage(page, at))
        return false;
    m_pagesMeta.insert(at, std::move(settled));
    // Captures the resolved position; index may be -1, which removePage could not use.
    registerUndo([at](SmartPDFDocumentManager& manager) {
        log().trace(QStringLiteral("Undo step insert at:") + number(at));
        manager.removePage(at);
    });
    didChangeDocumentLocked();
    return true;
}

void SmartPDFDocumentManager::removeLocked(qint64 index)
{
    log().trace(QStringLiteral("Remove at: ") + number(index));
    SmartPDFPage* page = index < m_pagesMeta.size() ? m_pdfDoc->smartPage(index) : nullptr;
    if (!page) {
        log().trace(QStringLiteral("Tried to remove a page out of index: ") + number(index));
        return;
    }
    std::shared_ptr<SmartPDFPage> removed = m_undoManager ? smartDetachedPage(*page) : nullptr;
    const SmartPDFPageMeta meta = m_pagesMeta.at(index);
    if (!m_pdfDoc->removePage(index))
        return;
    m_pagesMeta.removeAt(index);
    // Puts the model back through insertLocked, not insertPage, which would replace the original
    // page of a model without an image by a copy of the removed one.
    if (removed)
        registerUndo([index, removed, meta](SmartPDFDocumentManager& manager) {
            log().trace(QStringLiteral("Undo step remove at:") + number(index));
            {
                Lock lock(manager);
                manager.insertLocked(*removed, index, meta);
            }
            manager.deliver();
        });
    didChangeDocumentLocked();
}

// Built edits

QString SmartPDFDocumentManager::insertPage(const SmartPDFPage& page, qint64 index, SmartPDFPageMeta meta)
{
    {
        Lock lock(*this);
        // A page that comes with an image keeps that as its original; otherwise a copy of the page
        // as it is now becomes the original.
        if (!meta.originalImage)
            takeOriginalPage(meta, page);
        insertLocked(page, index, meta);
    }
    deliver();
    return meta.id;
}

QString SmartPDFDocumentManager::appendPage(const SmartPDFPage& page)
{
    return insertPage(page, -1, SmartPDFPageMeta());
}

// The page shown is made from image, but an original image already in meta is kept, so the two may
// differ. An image no page can be made of leaves the document unchanged, and the id is returned
// all the same.
QString SmartPDFDocumentManager::insertPage(const QImage& image, qint64 index, SmartPDFPageMeta meta)
{
    {
        Lock lock(*this);
        if (!meta.originalImage)
            meta.originalImage = image;
        if (std::shared_ptr<SmartPDFPage> page = smartPageWithImage(image))
            insertLocked(*page, index, meta);
    }
    deliver();
    return meta.id;
}

QString SmartPDFDocumentManager::appendPage(const QImage& image, SmartPDFPageMeta meta)
{
    return insertPage(image, -1, std::move(meta));
}

void SmartPDFDocumentManager::removePage(qint64 index)
{
    {
        Lock lock(*this);
        removeLocked(index);
    }
    deliver();
}

void SmartPDFDocumentManager::removePage(const SmartPDFPage& page)
{
    {
        Lock lock(*this);
        // An index of another document would name an unrelated page here, so the owner is compared
        // first.
        if (&page.document() != m_pdfDoc.get()) {
            log().trace(QStringLiteral("Tried to remove a page out of index: -1"));
            return;
        }
        removeLocked(page.index());
    }
    deliver();
}

QStringList SmartPDFDocumentManager::insertDocument(const SmartPDFDocument& document, qint64 index)
{
    QStringList ids;
    {
        Lock lock(*this);
        log().trace(QStringLiteral("Insert document at: ") + number(index));
        const bool sidecar = document.userInfo().contains(QStringLiteral("sidecar"));
        qint64 at = index == -1 ? m_pdfDoc->pageCount() : index;
        // Refused before the undo group opens, so the early return leaves no group unclosed and
        // m_silent unchanged.
        if (at < 0 || at > m_pdfDoc->pageCount()) {
            log().trace(QStringLiteral("Tried to insert a page out of index: ") + number(index));
            return ids;
        }
        // Each insertLocked reports a change of its own; the raised counter holds these back, and
        // it is lowered again before the one report for the whole batch.
        ++m_silent;
        if (ZRUndoManager* undo = m_undoManager)
            toMain([undo] { undo->beginUndoGrouping(); });
        const qint64 count = document.pageCount();
        for (qint64 i = 0; i < count; ++i) {
            SmartPDFPage* page = document.smartPage(i);
            if (!page)
                continue;
            bool inserted = false;
            SmartPDFPageMeta meta;
            if (std::optional<QImage> image = sidecar ? sidecarImage(*page) : std::nullopt) {
                meta.originalImage = image;
                if (std::shared_ptr<SmartPDFPage> imagePage = smartPageWithImage(*image))
                    inserted = insertLocked(*imagePage, at, meta);
                if (!inserted)
                    meta = SmartPDFPageMeta();
            }
            // Without an image, or when no page can be made of it, the page itself goes in.
            if (!inserted) {
                takeOriginalPage(meta, *page);
                inserted = insertLocked(*page, at, meta);
            }
            if (inserted) {
                ++at;
                ids.append(meta.id);
            }
        }
        if (ZRUndoManager* undo = m_undoManager)
            toMain([undo] { undo->endUndoGrouping(); });
        --m_silent;
        didChangeDocumentLocked();
    }
    deliver();
    return ids;
}

QStringList SmartPDFDocumentManager::appendDocument(const SmartPDFDocument& document)
{
    return insertDocument(document, -1);
}

// Works in three passes: copy the pages, remove them, insert the copies at the target in the order
// of indices. With pages A B C D E, indices 1 and 4 and target 3, one index lies below the target,
// so it becomes 2 and the result is A C B E D. Indices without a page are passed over.
bool SmartPDFDocumentManager::movePages(const QList<qint64>& indices, qint64 target)
{
    // A repeated index would copy one page twice, and its second removal would hit the page that
    // moved into its place.
    if (std::set<qint64>(indices.begin(), indices.end()).size() != size_t(indices.size())) {
        log().warn(QStringLiteral("#pdf Refused to move %1 pages: an index is repeated").arg(indices.size()));
        return false;
    }
    {
        Lock lock(*this);
        ++m_silent;
        if (ZRUndoManager* undo = m_undoManager)
            toMain([undo] { undo->beginUndoGrouping(); });

        struct Moving {
            std::shared_ptr<SmartPDFPage> page;
            SmartPDFPageMeta meta;
        };
        std::vector<Moving> moving;
        // Holds only the indices that gave a copy, so a page that could not be copied is not
        // removed.
        QList<qint64> present;
        for (qint64 index : indices) {
            SmartPDFPage* page = index < m_pagesMeta.size() ? m_pdfDoc->smartPage(index) : nullptr;
            std::shared_ptr<SmartPDFPage> copy = page ? smartDetachedPage(*page) : nullptr;
            if (!copy)
                continue;
            moving.push_back({ copy, m_pagesMeta.at(index) });
            present.append(index);
        }
        // The target counts the pages that stay in front of it once the moved ones are out.
        target -= std::count_if(present.begin(), present.end(), [target](qint64 index) { return index < target; });
        // Highest first, so a removal does not shift the indices still to come: after taking out
        // 1, the page at 4 would be found at 3.
        std::sort(present.begin(), present.end(), std::greater<>());
        for (qint64 index : present)
            removeLocked(index);
        for (Moving& item : moving) {
            if (!item.meta.originalImage)
                takeOriginalPage(item.meta, *item.page);
            if (insertLocked(*item.page, target, item.meta))
                ++target;
        }

        if (ZRUndoManager* undo = m_undoManager)
            toMain([undo] { undo->endUndoGrouping(); });
        --m_silent;
        didChangeDocumentLocked();
    }
    deliver();
    return true;
}

// Builds the page from the model before anything changes, and finds the place by the model's id,
// so meta may be an edited copy of the one in the list. Nothing happens when no page can be built.
void SmartPDFDocumentManager::rebuildPage(const SmartPDFPageMeta& meta, bool force)
{
    {
        Lock lock(*this);
        std::shared_ptr<SmartPDFPage> page = buildPageLocked(meta);
        if (!page)
            return;
        replaceLocked(indexOfMeta(meta.id), *page, meta, force);
    }
    deliver();
}

void SmartPDFDocumentManager::rotatePage(qint64 index, bool left)
{
    {
        Lock lock(*this);
        if (index < 0 || index >= m_pdfDoc->pageCount() || index >= m_pagesMeta.size())
            return;
        SmartPDFPageMeta meta = m_pagesMeta.at(index);
        // Adds up without being reduced: from 0, four turns to the right leave 360.
        meta.rotation += left ? -90 : 90;
        // Locks a second time on the same thread and calls deliver inside this scope, so both have
        // to bear nesting. Passing true sends the page through PDF bytes in replaceLocked.
        rebuildPage(meta, true);
    }
    deliver();
}
