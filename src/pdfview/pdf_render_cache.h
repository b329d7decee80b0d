// Rendered pages of one PDF for the view: pages are painted on a worker thread of the cache's own and
// kept, most recently used first, within a byte budget. The view asks for a page at a pixel size; the
// cache answers at once with the best image it holds (possibly of another size, to be stretched while
// the exact one renders) and announces each finished render with `pageRendered`.
//
// Threads: the cache is a QObject of the GUI thread; call it there. The worker owns its own poppler
// reader of the bytes, so poppler is never used from two threads. Requests that are no longer wanted
// (`keepOnly`) or belong to earlier bytes (`setDocument`) are dropped before rendering or when their
// result arrives.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>

#include <list>
#include <memory>

class PDFRenderWorker;

class PDFRenderCache : public QObject {
    Q_OBJECT
public:
    /// Default budget: a few dozen screen-sized pages.
    static constexpr qint64 defaultBudgetBytes = 256LL * 1024 * 1024;

    explicit PDFRenderCache(QObject* parent = nullptr, qint64 budgetBytes = defaultBudgetBytes);
    ~PDFRenderCache() override;

    /// Shows these PDF bytes from now on: drops every image and pending request.
    void setDocument(const QByteArray& pdf);

    /// The image of `page` at exactly `pixels`, or else the largest held image of the page (null when
    /// none); asks the worker for the exact size when it is not held.
    QImage image(int page, const QSize& pixels);
    /// True when the page is held at exactly that size.
    bool contains(int page, const QSize& pixels) const;
    /// Drops pending requests for pages outside `first` ... `last`.
    void keepOnly(int first, int last);
    /// Bytes of the images held.
    qint64 heldBytes() const { return m_heldBytes; }

Q_SIGNALS:
    /// A requested page finished rendering and is held now.
    void pageRendered(int page);

private:
    struct Entry {
        int page;
        QSize pixels;
        QImage image;
    };
    void received(quint64 generation, int page, QSize pixels, QImage image);
    void evict();

    std::shared_ptr<PDFRenderWorker> m_worker;
    std::list<Entry> m_entries; ///< most recently used first
    qint64 m_budget;
    qint64 m_heldBytes = 0;
    quint64 m_generation = 0;
};
