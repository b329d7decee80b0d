/*
 * Renders PDF pages on a background thread and keeps the finished images in a list bounded by
 * bytes. A miss in PDFRenderCache::image queues a request, the worker's run loop renders it, and
 * the image returns through a queued call to received, which stores it, evicts old ones and
 * signals. The worker's mutex guards the queue, the bytes and the generation; the cache's own list
 * needs no lock because it is touched only on the cache's thread. A generation number travels with
 * each request, so results for earlier bytes can be recognised.
 */
#include "pdfview/pdf_render_cache.h"

#include "pdf/page_bitmap.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

/// The render thread: one queue of requests, one poppler reader per generation of bytes.
class PDFRenderWorker {
public:
    using Deliver = std::function<void(quint64 generation, int page, QSize pixels, QImage image)>;

    explicit PDFRenderWorker(Deliver deliver)
        : m_deliver(std::move(deliver))
        , m_thread([this] { run(); })
    {
    }
    ~PDFRenderWorker()
    {
        {
            // The flag is set under the lock so that the worker cannot miss it between testing the
            // condition and going to sleep. A render already under way is finished before join()
            // returns.
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void setDocument(quint64 generation, const QByteArray& pdf)
    {
        // Bytes, generation and queue change under one lock, so a queued request always belongs to
        // the bytes in m_pdf.
        std::lock_guard lock(m_mutex);
        m_generation = generation;
        m_pdf = pdf;
        m_queue.clear();
    }
    /// False when the request is already queued.
    bool request(int page, QSize pixels)
    {
        std::lock_guard lock(m_mutex);
        // Only waiting requests are compared. The one being rendered has left the queue and can be
        // queued again; received then discards the second result.
        for (const Request& r : m_queue)
            if (r.page == page && r.pixels == pixels)
                return false;
        m_queue.push_back({ m_generation, page, pixels });
        m_wake.notify_one();
        return true;
    }
    void keepOnly(int first, int last)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_queue, [&](const Request& r) { return r.page < first || r.page > last; });
    }

private:
    struct Request {
        quint64 generation;
        int page;
        QSize pixels;
    };

    void run()
    {
        quint64 readerGeneration = 0;
        std::unique_ptr<Poppler::Document> reader;
        for (;;) {
            Request request;
            QByteArray pdf;
            {
                std::unique_lock lock(m_mutex);
                // The condition also covers requests that arrived while the worker was rendering
                // and not waiting.
                m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                request = m_queue.front();
                m_queue.pop_front();
                // The bytes are taken under the lock, but parsing and rendering happen outside it,
                // so callers on the GUI thread do not wait for poppler.
                if (request.generation != readerGeneration || !reader)
                    pdf = m_pdf;
            }
            if (request.generation != readerGeneration || !reader) {
                reader = Poppler::Document::loadFromData(pdf);
                readerGeneration = request.generation;
            }
            QImage image;
            if (reader) {
                auto bitmap = smartBitmap(*reader, request.page, request.pixels.width(), request.pixels.height());
                if (QImage* made = std::get_if<QImage>(&bitmap))
                    image = std::move(*made);
            }
            // A failed load or render is delivered as a null image, which received drops without a
            // signal.
            m_deliver(request.generation, request.page, request.pixels, std::move(image));
        }
    }

    Deliver m_deliver;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_queue;
    QByteArray m_pdf;
    quint64 m_generation = 0;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the fields above exist
};

PDFRenderCache::PDFRenderCache(QObject* parent, qint64 budgetBytes)
    : QObject(parent)
    , m_budget(budgetBytes)
{
    // Results arrive through a child object: it lives until the QObject base is torn down, after the
    // worker (a member) has been joined, so a queued result never reaches a destroyed cache.
    auto* receiver = new QObject(this);
    m_worker
        = std::make_shared<PDFRenderWorker>([this, receiver](quint64 generation, int page, QSize pixels, QImage image) {
              // The worker thread calls this; the queued connection moves the work to the
              // receiver's thread, where m_entries may be changed.
              QMetaObject::invokeMethod(
                  receiver,
                  [this, generation, page, pixels, image = std::move(image)]() mutable {
                      received(generation, page, pixels, std::move(image));
                  },
                  Qt::QueuedConnection);
          });
}

PDFRenderCache::~PDFRenderCache() { m_worker.reset(); }

void PDFRenderCache::setDocument(const QByteArray& pdf)
{
    // Results already on their way carry the old number and fail the test in received.
    ++m_generation;
    m_entries.clear();
    m_heldBytes = 0;
    m_worker->setDocument(m_generation, pdf);
}

QImage PDFRenderCache::image(int page, const QSize& pixels)
{
    const Entry* best = nullptr;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->page != page)
            continue;
        if (it->pixels == pixels) {
            // Splicing moves the list node to the front without copying the entry, which marks it
            // as the most recently used.
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().image;
        }
        if (!best || it->pixels.width() > best->pixels.width())
            best = &*it;
    }
    if (pixels.width() > 0 && pixels.height() > 0)
        m_worker->request(page, pixels);
    return best ? best->image : QImage();
}

bool PDFRenderCache::contains(int page, const QSize& pixels) const
{
    return std::any_of(
        m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.page == page && e.pixels == pixels; });
}

void PDFRenderCache::keepOnly(int first, int last) { m_worker->keepOnly(first, last); }

void PDFRenderCache::received(quint64 generation, int page, QSize pixels, QImage image)
{
    if (generation != m_generation || image.isNull() || contains(page, pixels))
        return;
    // The size is read before the image is moved into the entry; afterwards `image` no longer
    // holds the pixels.
    m_heldBytes += image.sizeInBytes();
    m_entries.push_front({ page, pixels, std::move(image) });
    // Eviction comes before the signal and spares the front entry, so a slot that asks for this
    // page at this size finds it.
    evict();
    Q_EMIT pageRendered(page);
}

void PDFRenderCache::evict()
{
    // The newest image always stays, even when it alone is over the budget.
    while (m_heldBytes > m_budget && m_entries.size() > 1) {
        m_heldBytes -= m_entries.back().image.sizeInBytes();
        m_entries.pop_back();
    }
}
