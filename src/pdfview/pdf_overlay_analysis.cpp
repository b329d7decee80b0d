/*
 * Runs the feature script over a PDF's first pages in the background and hands the found values to
 * the GUI thread. `setDocument` cancels the previous run and starts a worker, which calls
 * `analysePdfPages`; that reads the words, asks the script page by page and filters each answer
 * through `foundValuesOfAnswer`. The worker does not touch the cache object: it posts its result
 * to the GUI thread, where the result is stored if the cache still exists and still shows the same
 * file.
 */
#include "pdfview/pdf_overlay_analysis.h"

#include "foundation/log.h"
#include "foundation/meta_type_kinds.h"
#include "pdf/page_text.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <cmath>

namespace {

std::optional<double> finiteNumber(const QVariant& value)
{
    // The type is tested first because QVariant would also convert a text such as "12" to a
    // number. NaN and infinities are refused as well.
    if (!isBuiltInNumberType(value.typeId()))
        return std::nullopt;
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

std::optional<QRectF> boxOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap box = value.toMap();
    const auto x = finiteNumber(box.value(QStringLiteral("x")));
    const auto y = finiteNumber(box.value(QStringLiteral("y")));
    const auto w = finiteNumber(box.value(QStringLiteral("w")));
    const auto h = finiteNumber(box.value(QStringLiteral("h")));
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}

} // namespace

// Types are compared strictly, so a "success" holding the number 1 or the text "true" counts as
// failure. An empty "found" list is a usable answer and gives an empty list, not none.
std::optional<QList<PDFFoundValue>> foundValuesOfAnswer(const std::optional<QVariantMap>& answer, int page)
{
    if (!answer)
        return std::nullopt;
    const QVariant success = answer->value(QStringLiteral("success"));
    if (success.typeId() != QMetaType::Bool || !success.toBool())
        return std::nullopt;
    const QVariant info = answer->value(QStringLiteral("info"));
    if (info.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant found = info.toMap().value(QStringLiteral("found"));
    if (found.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<PDFFoundValue> values;
    for (const QVariant& element : found.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = element.toMap();
        const QVariant type = map.value(QStringLiteral("type"));
        const std::optional<QRectF> box = boxOf(map.value(QStringLiteral("box")));
        if (type.typeId() != QMetaType::QString || !box)
            continue;
        // "value" is passed on unchecked and is an invalid QVariant when the key is missing;
        // `pdfOverlaySpec` decides whether it fits the type.
        values.append({ page, type.toString(), *box, map.value(QStringLiteral("value")) });
    }
    return values;
}

std::optional<QList<QList<PDFFoundValue>>> analysePdfPages(const QByteArray& pdf,
    const std::optional<FeatureScriptLibrary>& library, int limit, const std::atomic<bool>* cancelled)
{
    // A null `cancelled` means the run cannot be cancelled; the application object is still looked
    // for at each check.
    const auto stopped = [cancelled] { return (cancelled && cancelled->load()) || !QCoreApplication::instance(); };
    if (stopped())
        return std::nullopt;
    const std::optional<SmartFoundDocument> words = foundWordsDocument(pdf, limit);
    if (!words || stopped())
        return std::nullopt;
    JavascriptFeaturesAPI script;
    QList<QList<PDFFoundValue>> pages;
    const std::vector<SmartFoundPage> wordPages = words->pages.value_or(std::vector<SmartFoundPage>());
    for (int i = 0; i < int(wordPages.size()) && i < limit; ++i) {
        if (stopped())
            return std::nullopt;
        // Each page is sent as a request of its own, so every value in the answer belongs to page
        // `i`.
        SmartFoundDocument request;
        request.author = QString();
        request.creator = QString();
        request.source = QString();
        request.pages = std::vector<SmartFoundPage> { wordPages.at(i) };
        // An unusable answer becomes an empty list instead of being skipped, so an index in
        // `pages` stays the page number.
        pages.append(foundValuesOfAnswer(script.parseFound(request, library), i).value_or(QList<PDFFoundValue>()));
    }
    return pages;
}

PDFOverlayCache::PDFOverlayCache(QObject* parent)
    : QObject(parent)
{
}

// Does not wait for the worker. The cancel flag stops it at its next check, and the alive flag
// makes a delivery already queued return without touching the destroyed cache.
PDFOverlayCache::~PDFOverlayCache()
{
    *m_alive = false;
    *m_cancelled = true;
}

void PDFOverlayCache::setDocument(
    const QString& key, const QByteArray& pdf, const std::optional<FeatureScriptLibrary>& library)
{
    // Only the key is compared, so new bytes or another library under the same key start nothing.
    if (key == m_key)
        return;
    m_key = key;
    m_pages.reset();
    // The analysis of the file shown before is of no use any more.
    *m_cancelled = true;
    // Each run gets its own flag. Setting the old one back to false would revive the earlier
    // worker, which still holds it.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    if (key.isEmpty())
        return;
    ++m_runs;
    auto* receiver = this;
    std::shared_ptr<bool> alive = m_alive;
    // Everything is captured by value, so the worker has its own copies and shares of what it
    // needs, whatever happens to the cache.
    QThreadPool::globalInstance()->start([receiver, alive, key, pdf, library, cancelled = m_cancelled] {
        std::optional<QList<QList<PDFFoundValue>>> pages
            = analysePdfPages(pdf, library, pdfOverlayPageLimit, cancelled.get());
        if (cancelled->load())
            return;
        log().debug(QStringLiteral("#pdf overlay analysis: %1 pages").arg(pages ? pages->size() : -1));
        // Delivered through the application object, which outlives every cache; the flag, read and
        // written only on the GUI thread, tells whether this cache still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, alive, key, pages = std::move(pages)]() mutable {
                // The alive flag must be tested first, because `receiver` may dangle otherwise.
                // The key test drops a result that was queued before another file was shown.
                if (!*alive || receiver->m_key != key)
                    return;
                // Stored before the signal, so a slot that calls `pages()` sees the new values. A
                // failed run stores none and is announced too.
                receiver->m_pages = std::move(pages);
                Q_EMIT receiver->analysed(key);
            },
            Qt::QueuedConnection);
    });
}
