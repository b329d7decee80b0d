/*
 * Holds one PDF together with a list of page models, kept in page order, from which single pages
 * can be rebuilt with their image, text layer, rotation and annotations. Loading or replacing the
 * document refreshes the models and the byte counts. State is read and changed under a lock that
 * the same thread may take again. Notices and undo registrations are queued with toMain() while it
 * is held, and deliver() runs them on the GUI thread once the outermost section has ended. The
 * queue is shared with pending deliveries, so it can outlive the manager.
 */
#include "pdf/document_manager.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "pdf/image_recompression.h"
#include "pdf/pdfa_writer.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdf/smart_pdf_text.h"
#include "store/undo_manager.h"
#include "zimkit/defaults.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QUuid>

#include <deque>
#include <exception>

namespace {

QString byteCount(qint64 bytes) { return QLocale::system().formattedDataSize(bytes, 2, QLocale::DataSizeSIFormat); }

// Flattens a model for debugInfo(): pages, images and found text appear just as present or not,
// annotations as a count.
QVariantMap metaInfo(const SmartPDFPageMeta& meta)
{
    return {
        { QStringLiteral("id"), meta.id },
        { QStringLiteral("fresh"), meta.fresh },
        { QStringLiteral("originalPage"), bool(meta.originalPage) },
        { QStringLiteral("originalPageHasText"), meta.originalPageHasText },
        { QStringLiteral("originalPageRotation"), meta.originalPageRotation },
        { QStringLiteral("originalAnnotations"), meta.originalAnnotations ? meta.originalAnnotations->size() : 0 },
        { QStringLiteral("originalImage"), bool(meta.originalImage) },
        { QStringLiteral("foundPage"), bool(meta.foundPage) },
        { QStringLiteral("squeeze"), meta.squeeze ? meta.squeeze->id() : QString() },
        { QStringLiteral("rotation"), meta.rotation },
        { QStringLiteral("textRotation"), meta.textRotation },
    };
}

} // namespace

// The original is kept when it is strictly smaller: 80,000 against 120,000 bytes keeps it, while
// equal sizes or an unknown page size choose the image.
bool smartPrefersOriginalPage(std::optional<qint64> pageBytes, qint64 imageBytes, bool imageWhatever)
{
    return !imageWhatever && pageBytes && *pageBytes < imageBytes;
}

QString smartPDFProducer()
{
    // A stored default replaces the built-in text if it is a non-empty string; a value of another
    // type is ignored.
    const QVariant value = zrDefaultsValue(QLatin1String(SmartPDFProducerDefaultsKey));
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        return value.toString();
    return QStringLiteral("Quorvel/%1 (OCR)").arg(QCoreApplication::applicationVersion());
}

// Work for the GUI thread, run in the order queued. Only one thread drains at a time; a drain
// started from inside a delivery leaves the rest to the running one.
struct SmartPDFDocumentManager::Deliveries {
    // Guards the queue and the flag, and is not held while a piece of work runs, so that work may
    // itself queue more or call drain().
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool draining = false;

    void drain()
    {
        {
            std::lock_guard lock(mutex);
            if (draining)
                return;
            draining = true;
        }
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) {
                    // Cleared under the same lock that found the queue empty. Work added later
                    // therefore meets a cleared flag, and its own drain() picks it up.
                    draining = false;
                    return;
                }
                work = std::move(queue.front());
                queue.pop_front();
            }
            try {
                work();
            } catch (const std::exception&) {
                // One failing notice is logged and the loop goes on, so the notices behind it
                // still run and the flag is still cleared at the end.
                log().error(QStringLiteral("#pdf A queued PDF notice failed"));
            }
        }
    }
};

// Starts with an empty document rather than none. The setter and the loaders refuse null, so the
// methods here use m_pdfDoc without a check.
SmartPDFDocumentManager::SmartPDFDocumentManager()
    : m_deliveries(std::make_shared<Deliveries>())
    , m_pdfDoc(std::make_shared<SmartPDFDocument>())
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_pdfProducer(smartPDFProducer())
{
}

SmartPDFDocumentManager::SmartPDFDocumentManager(const QString& path)
    : SmartPDFDocumentManager()
{
    // The result is not passed on: after a failed load the manager simply keeps its empty
    // document.
    loadFile(path);
}

SmartPDFDocumentManager::~SmartPDFDocumentManager()
{
    Lock lock(*this);
    // Undo steps hold a weak reference to this flag; once it is gone they do nothing instead of
    // calling into a destroyed manager.
    m_alive.reset();
}

void SmartPDFDocumentManager::setDelegate(std::weak_ptr<SmartPDFDocumentManagerDelegate> delegate)
{
    Lock lock(*this);
    m_delegate = std::move(delegate);
}

void SmartPDFDocumentManager::setUndoManager(ZRUndoManager* undoManager)
{
    Lock lock(*this);
    // Queued work captures this raw pointer, so the undo manager must live until that work has
    // run, even if another one is set meanwhile.
    m_undoManager = undoManager;
}

ZRUndoManager* SmartPDFDocumentManager::undoManager() const
{
    Lock lock(*this);
    return m_undoManager;
}

QString SmartPDFDocumentManager::pdfProducer() const
{
    Lock lock(*this);
    return m_pdfProducer;
}

void SmartPDFDocumentManager::setPdfProducer(const QString& producer)
{
    Lock lock(*this);
    m_pdfProducer = producer;
}

std::shared_ptr<SmartPDFDocument> SmartPDFDocumentManager::pdfDoc() const
{
    Lock lock(*this);
    return m_pdfDoc;
}

// Swaps the document alone. Page models, byte counts and undo steps stay as they are and no notice
// is queued; load() and replaceDocument() are the ways that keep them in step.
void SmartPDFDocumentManager::setPdfDoc(std::shared_ptr<SmartPDFDocument> document)
{
    if (!document)
        return;
    Lock lock(*this);
    m_pdfDoc = std::move(document);
}

QList<SmartPDFPageMeta> SmartPDFDocumentManager::pagesMeta() const
{
    Lock lock(*this);
    return m_pagesMeta;
}

qint64 SmartPDFDocumentManager::pageCount() const
{
    Lock lock(*this);
    return m_pdfDoc->pageCount();
}

qint64 SmartPDFDocumentManager::silent() const
{
    Lock lock(*this);
    return m_silent;
}

qint64 SmartPDFDocumentManager::originalBytes() const
{
    Lock lock(*this);
    return m_originalBytes;
}

void SmartPDFDocumentManager::setOriginalBytes(qint64 bytes)
{
    Lock lock(*this);
    m_originalBytes = bytes;
}

qint64 SmartPDFDocumentManager::documentBytes() const
{
    Lock lock(*this);
    return m_documentBytes;
}

bool SmartPDFDocumentManager::needsUpdateDocumentBytes() const
{
    Lock lock(*this);
    return m_needsUpdateDocumentBytes;
}

// Loading

std::shared_ptr<SmartPDFDocument> SmartPDFDocumentManager::readDocument(const QByteArray& bytes)
{
    return SmartPDFDocument::fromData(bytes);
}

namespace {

// Whether each page has text, read by one reader for all (each reader writes the whole document
// once); in the PDF worker with `isolated`, where a cancel leaves every page without text.
std::vector<bool> pagesWithText(SmartPDFDocument& document, const ZRPdfWorkerCancel* isolated)
{
    std::vector<bool> hasText(size_t(std::max<qint64>(document.pageCount(), 0)), false);
    if (isolated && zrPdfWorkerAvailable()) {
        const std::variant<ZRWorkerText, ZRPdfWorkerStop> read
            = zrWorkerReadText(document.structureData(), 0, *isolated);
        const ZRWorkerText* text = std::get_if<ZRWorkerText>(&read);
        // When the worker was stopped there is no text result, and the empty list leaves each page
        // marked as having no text.
        const std::vector<SmartFoundPage> pages
            = text ? text->lines.pages.value_or(std::vector<SmartFoundPage>()) : std::vector<SmartFoundPage>();
        // Bounded by both lists, since the worker's page count need not equal the document's.
        for (size_t i = 0; i < pages.size() && i < hasText.size(); ++i) {
            QStringList lines;
            for (const SmartFoundItem& item : pages[i].items.value_or(std::vector<SmartFoundItem>()))
                lines.append(item.text.value_or(QString()));
            hasText[i] = smartHasText(lines.join(u'\n'));
        }
        return hasText;
    }
    std::unique_ptr<Poppler::Document> reader = document.popplerDocument();
    // Without a reader the loop is skipped and the pages count as having no text.
    for (size_t i = 0; reader && i < hasText.size(); ++i)
        hasText[i] = smartHasText(smartPageString(*reader, int(i)));
    return hasText;
}

} // namespace

// Appends one model per page, even for a page that cannot be fetched, so that index i means the
// same page in the list and in the document. The caller holds the lock and clears the list first
// if it has old entries.
void SmartPDFDocumentManager::appendModels(SmartPDFDocument& document, const ZRPdfWorkerCancel* isolated)
{
    const std::vector<bool> hasText = pagesWithText(document, isolated);
    for (qint64 i = 0; i < document.pageCount(); ++i) {
        SmartPDFPageMeta meta;
        meta.fresh = false;
        if (SmartPDFPage* page = document.smartPage(i)) {
            // The model keeps a detached copy, from which buildPageLocked() can later start again;
            // the annotations are read from that copy.
            meta.originalPage = smartDetachedPage(*page);
            if (meta.originalPage)
                meta.originalAnnotations = smartPageAnnotations(meta.originalPage);
            meta.originalPageHasText = size_t(i) < hasText.size() && hasText[size_t(i)];
            meta.originalPageRotation = page->rotation();
        }
        m_pagesMeta.append(std::move(meta));
    }
}

void SmartPDFDocumentManager::load(std::shared_ptr<SmartPDFDocument> document, const ZRPdfWorkerCancel* isolated)
{
    if (!document)
        return;
    {
        Lock lock(*this);
        // The recorded steps belong to the document being replaced. Clearing is queued like other
        // GUI work, so it runs ahead of any step registered later.
        if (ZRUndoManager* undo = m_undoManager)
            toMain([undo] { undo->removeAllActions(); });
        m_pdfDoc = std::move(document);
        m_pdfDoc->setProducer(m_pdfProducer);
        // The models of an earlier document would pair with the wrong pages.
        m_pagesMeta.clear();
        appendModels(*m_pdfDoc, isolated);
    }
    deliver();
}

bool SmartPDFDocumentManager::load(const QByteArray& bytes)
{
    {
        Lock lock(*this);
        std::shared_ptr<SmartPDFDocument> document = readDocument(bytes);
        // Unreadable bytes leave the current document, its models and both byte counts untouched.
        if (!document)
            return false;
        m_originalBytes = bytes.size();
        // The deliver() inside this call finds the lock still held and returns, so its notices go
        // out together with the byte count's from the call below.
        load(std::move(document));
        setDocumentBytesLocked(m_originalBytes);
    }
    deliver();
    return true;
}

bool SmartPDFDocumentManager::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log().warn(QStringLiteral("Error loading document from ") + path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll() can return the part read before an error, so the error state has to be asked
    // separately or a truncated file would be loaded.
    if (file.error() != QFileDevice::NoError) {
        log().warn(QStringLiteral("Error loading document from ") + path);
        return false;
    }
    return load(bytes);
}

void SmartPDFDocumentManager::replaceDocument(const QByteArray& bytes)
{
    {
        Lock lock(*this);
        std::shared_ptr<SmartPDFDocument> document = readDocument(bytes);
        if (!document)
            return;
        m_originalBytes = bytes.size();
        if (m_undoManager) {
            // The undo step keeps the old document as bytes. Undoing calls replaceDocument()
            // again, which registers the opposite step in turn; a document that cannot be written
            // gets no step.
            const QByteArray current = m_pdfDoc->dataRepresentation();
            if (!current.isEmpty())
                registerUndo([current](SmartPDFDocumentManager& manager) { manager.replaceDocument(current); });
        }
        // Compared before m_pdfDoc is overwritten. With an equal count, say 3 and 3, the models
        // stay, and with them their ids, found text and squeeze settings.
        const bool samePageCount = document->pageCount() == m_pdfDoc->pageCount();
        m_pdfDoc = std::move(document);
        m_pdfDoc->setProducer(m_pdfProducer);
        // Models of another page count would pair with the wrong pages.
        if (!samePageCount) {
            m_pagesMeta.clear();
            appendModels(*m_pdfDoc, nullptr);
        }
        setDocumentBytesLocked(m_originalBytes);
    }
    deliver();
}

// Byte count and notices

void SmartPDFDocumentManager::setDocumentBytes(qint64 bytes)
{
    {
        Lock lock(*this);
        setDocumentBytesLocked(bytes);
    }
    deliver();
}

// Needs the lock held, and a later deliver() by the caller. The pending-update flag is cleared
// even if the size is the same, but a notice is queued just for a different size.
void SmartPDFDocumentManager::setDocumentBytesLocked(qint64 bytes)
{
    m_needsUpdateDocumentBytes = false;
    log().trace(QStringLiteral("setDocumentBytes ") + byteCount(bytes));
    if (bytes == m_documentBytes)
        return;
    m_documentBytes = bytes;
    // Captures copies of the id and size instead of the manager, so the notice can still run after
    // the manager is gone.
    toMain([id = m_id, bytes] {
        log().trace(QStringLiteral("notify setDocumentBytes ") + byteCount(bytes));
        QVNotificationCenter::defaultCenter().post(QLatin1String(SmartPDFDocumentBytesChanged), id);
    });
}

void SmartPDFDocumentManager::didChangeDocument()
{
    {
        Lock lock(*this);
        didChangeDocumentLocked();
    }
    deliver();
}

void SmartPDFDocumentManager::didChangeDocumentLocked()
{
    // Set before the silent check: silence holds back the notices, not the need to measure the
    // size again.
    m_needsUpdateDocumentBytes = true;
    log().trace(QStringLiteral("Did change document ")
        + (m_silent > 0 ? QStringLiteral("(silently)") : QStringLiteral("(will notify!)")));
    if (m_silent > 0)
        return;
    // The delegate is held weakly and looked up at delivery, so one destroyed in the meantime is
    // skipped while the notification is still posted.
    toMain([id = m_id, delegate = m_delegate] {
        if (std::shared_ptr<SmartPDFDocumentManagerDelegate> target = delegate.lock())
            target->pdfDocumentDidChange();
        QVNotificationCenter::defaultCenter().post(QLatin1String(SmartPDFDocumentContentChanged), id);
    });
}

void SmartPDFDocumentManager::updateDocumentBytesIfNeeded()
{
    {
        Lock lock(*this);
        if (!m_needsUpdateDocumentBytes)
            return;
        const QByteArray bytes = documentDataLocked(false, nullptr);
        // If the document cannot be written the flag stays set, and the next call tries again.
        if (!bytes.isEmpty())
            setDocumentBytesLocked(bytes.size());
    }
    deliver();
}

QByteArray SmartPDFDocumentManager::documentData(bool pdfA, QString* error)
{
    Lock lock(*this);
    return documentDataLocked(pdfA, error);
}

// Needs the lock held. Empty bytes mean failure, with the reason in `error` if one was given.
QByteArray SmartPDFDocumentManager::documentDataLocked(bool pdfA, QString* error)
{
    m_pdfDoc->setProducer(m_pdfProducer);
    m_pdfDoc->setCreator(m_pdfProducer);
    QByteArray bytes = m_pdfDoc->dataRepresentation();
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("The document cannot be written");
        return bytes;
    }
    if (!pdfA)
        return bytes;
    // A document that cannot be archival gets no bytes: a plain file must never pass for one.
    QString reason;
    QByteArray archival = smartPDFAData(bytes, m_pdfProducer, m_pdfProducer, QDateTime::currentDateTimeUtc(), &reason);
    if (archival.isEmpty()) {
        log().warn(QStringLiteral("#pdf No PDF/A: ") + reason);
        if (error)
            *error = reason;
    }
    return archival;
}

// Lookups

SmartPDFPage* SmartPDFDocumentManager::page(qint64 index) const
{
    Lock lock(*this);
    return m_pdfDoc->smartPage(index);
}

std::optional<SmartPDFPageMeta> SmartPDFDocumentManager::meta(qint64 index) const
{
    Lock lock(*this);
    if (index < 0 || index >= m_pagesMeta.size())
        return std::nullopt;
    return m_pagesMeta.at(index);
}

qint64 SmartPDFDocumentManager::indexOfMeta(const QString& id) const
{
    Lock lock(*this);
    for (qsizetype i = 0; i < m_pagesMeta.size(); ++i)
        if (m_pagesMeta.at(i).id == id)
            return i;
    return notFound;
}

std::optional<SmartPDFPageMeta> SmartPDFDocumentManager::meta(const QString& id) const
{
    Lock lock(*this);
    // The outer lock spans both the search and the read, so the index cannot come to mean another
    // page between them.
    const qint64 index = indexOfMeta(id);
    return index == notFound ? std::nullopt : meta(index);
}

SmartFoundDocument SmartPDFDocumentManager::metaFoundDocument() const
{
    Lock lock(*this);
    SmartFoundDocument document;
    std::vector<SmartFoundPage> pages;
    // A model without found text adds an empty page, which keeps positions aligned: with text on
    // the second of three pages the result is empty, found, empty.
    for (const SmartPDFPageMeta& meta : m_pagesMeta)
        pages.push_back(meta.foundPage.value_or(SmartFoundPage()));
    document.pages = std::move(pages);
    return document;
}

QVariantMap SmartPDFDocumentManager::debugInfo() const
{
    Lock lock(*this);
    std::unique_ptr<Poppler::Document> reader = m_pdfDoc->popplerDocument();
    QVariantList pages;
    for (qint64 i = 0; i < m_pdfDoc->pageCount(); ++i) {
        // An empty entry stands in for a page or model that is absent, so the position in the list
        // remains the page number.
        if (!m_pdfDoc->smartPage(i) || i >= m_pagesMeta.size()) {
            pages.append(QVariantMap());
            continue;
        }
        const qsizetype characters = reader ? smartPageString(*reader, int(i)).size() : 0;
        pages.append(QVariantMap {
            { QStringLiteral("meta"), metaInfo(m_pagesMeta.at(i)) },
            { QStringLiteral("page"), QVariantMap { { QStringLiteral("stringCount"), qint64(characters) } } },
        });
    }
    return { { QStringLiteral("count"), m_pdfDoc->pageCount() }, { QStringLiteral("pages"), pages } };
}

// Page building

std::shared_ptr<SmartPDFPage> SmartPDFDocumentManager::buildPage(const SmartPDFPageMeta& meta)
{
    Lock lock(*this);
    return buildPageLocked(meta);
}

// Builds from the scanned image if the model has one, else from the original page, else returns
// null. Needs the lock held. Rotation, annotations and the delegate's turn follow for either
// source.
std::shared_ptr<SmartPDFPage> SmartPDFDocumentManager::buildPageLocked(const SmartPDFPageMeta& meta)
{
    std::shared_ptr<SmartPDFPage> page;
    if (meta.originalImage) {
        const SmartImageMeta squeezed = optimizeImage(*meta.originalImage, meta.squeeze);
        page = smartPageWithImage(squeezed.image);
        if (!page)
            return nullptr;
        page->setFoundPage(meta.foundPage);
        page->setTextRotation(int(meta.textRotation));
    } else if (meta.originalPage) {
        SmartPDFPage& original = *meta.originalPage;
        if (meta.squeeze) {
            // With both found text and text of its own, the page is replaced by its image whatever
            // the sizes, so the original is not written out to measure it.
            const bool imageWhatever = meta.foundPage && meta.originalPageHasText;
            std::optional<SmartImageMeta> squeezed;
            if (std::unique_ptr<Poppler::Document> reader = original.document().popplerDocument())
                squeezed = optimizeImage(*reader, int(original.index()), *meta.squeeze);
            if (squeezed && !squeezed->image.isNull()) {
                std::optional<qint64> pageBytes;
                if (!imageWhatever) {
                    // The page is written as a document of its own to get a size comparable with
                    // the image's; if that fails the size stays unknown and the image wins.
                    const QByteArray data = original.singlePageDocument()->dataRepresentation();
                    if (!data.isEmpty())
                        pageBytes = data.size();
                }
                if (!smartPrefersOriginalPage(pageBytes, squeezed->count, imageWhatever)) {
                    page = smartPageWithImage(squeezed->image);
                    if (page) {
                        // Without found text in the model, the lines are read from the original
                        // page, since the image alone carries no text.
                        page->setFoundPage(meta.foundPage ? meta.foundPage : std::optional(foundLines(original)));
                        // The render shows the page already turned by its own rotation.
                        page->setTextRotation(int(meta.textRotation - meta.originalPageRotation));
                    }
                }
            }
        }
        // Reached without a squeeze, when rendering or building the image page failed, or when the
        // original was smaller.
        if (!page) {
            page = smartDetachedPage(original);
            if (!page)
                return nullptr;
            // The model's text layer replaces the copy's (none clears it); its annotations are
            // the model's, added below, so the copy's own would come twice.
            page->setFoundPage(meta.foundPage);
            page->setTextRotation(int(meta.textRotation));
            smartRemoveAnnotations(*page);
        }
    } else {
        return nullptr;
    }

    // Added to the rotation the page already has: a page at 90 with a model rotation of 90 ends at
    // 180.
    smartSetPageRotation(*page, page->rotation() + meta.rotation);
    if (meta.originalAnnotations)
        for (const SmartPDFAnnotation& annotation : *meta.originalAnnotations)
            smartAddAnnotation(*page, annotation);
    // Called directly on the building thread with the lock held, not queued, so the delegate can
    // still change the page before the caller receives it.
    if (std::shared_ptr<SmartPDFDocumentManagerDelegate> delegate = m_delegate.lock())
        delegate->pdfDocumentDidBuild(*page);
    return page;
}

// Delivery to the GUI thread

void SmartPDFDocumentManager::toMain(std::function<void()> work)
{
    // Uses the queue's own mutex and runs nothing; the work waits until deliver() or wait() drains
    // the queue.
    std::lock_guard lock(m_deliveries->mutex);
    m_deliveries->queue.push_back(std::move(work));
}

void SmartPDFDocumentManager::deliver()
{
    // Called from inside a locked section (a delegate calling back), the outer call delivers.
    if (m_mutex.try_lock()) {
        const bool nested = m_lockDepth > 0;
        m_mutex.unlock();
        if (nested)
            return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    // A copy of the shared pointer keeps the queue alive if the manager is destroyed before the
    // posted call runs.
    std::shared_ptr<Deliveries> deliveries = m_deliveries;
    // On the GUI thread, or without an application object to post to, the work runs before this
    // returns; otherwise it is posted and this returns at once.
    if (!application || qvIsMainThread()) {
        deliveries->drain();
        return;
    }
    QMetaObject::invokeMethod(
        application, [deliveries] { deliveries->drain(); }, Qt::QueuedConnection);
}

void SmartPDFDocumentManager::wait()
{
    std::shared_ptr<Deliveries> deliveries = m_deliveries;
    qvSyncOnMain([deliveries] {
        log().trace(QStringLiteral("Wait until PDF manipulations are done"));
        // Called from inside a delivery this returns immediately, leaving the remaining work to
        // the drain already running.
        deliveries->drain();
    });
}

void SmartPDFDocumentManager::registerUndo(std::function<void(SmartPDFDocumentManager&)> action)
{
    ZRUndoManager* undo = m_undoManager;
    if (!undo)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // Two steps: the registration itself is queued for the GUI thread, and the registered action
    // later checks that the manager still exists before using `self`.
    toMain([undo, alive, self = this, action = std::move(action)] {
        undo->registerUndo([alive, self, action] {
            if (alive.lock())
                action(*self);
        });
    });
}
