// An image, or a PDF without text, turned into a PDF whose first pages carry an invisible text
// layer made by text recognition: the document is built through a document manager of its own,
// each of the first three pages is recognised and rebuilt with its layer, and the document is
// written. Later pages stay as they were: recognition costs seconds a page, and the first pages
// hold what the analysis reads.
//
// Threads: any thread, typically an import worker; the call blocks it while pages are recognised.
// The progress may be read and cancelled from any thread meanwhile.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

/// How far a conversion got: 100 units a page. Cancelling stops it before the next page.
class SmartConversionProgress {
public:
    qint64 totalUnitCount() const { return m_total.load(); }
    qint64 completedUnitCount() const { return m_completed.load(); }
    void setTotalUnitCount(qint64 units) { m_total.store(units); }
    void setCompletedUnitCount(qint64 units) { m_completed.store(units); }
    /// Cancelled by cancel() or when the source (set before the conversion starts) says so.
    bool isCancelled() const { return m_cancelled.load() || (m_cancelSource && m_cancelSource()); }
    void cancel() { m_cancelled.store(true); }
    /// Asked by isCancelled() from the converting thread, also while a page is recognised.
    void setCancelSource(std::function<bool()> source) { m_cancelSource = std::move(source); }

private:
    std::function<bool()> m_cancelSource;
    std::atomic<qint64> m_total { 0 };
    std::atomic<qint64> m_completed { 0 };
    std::atomic_bool m_cancelled { false };
};

/// The largest image recognised, in pixels: an A4 page scanned at 1200 dpi stays below it.
inline constexpr qint64 maximumRecognisedPixels = 100'000'000;

/// The PDF made from `data` of type `uti` (a PDF or any image type) with the first three pages
/// recognised. None when the type is not known or neither PDF nor image, when an image does not
/// decode (or exceeds `maximumRecognisedPixels`), when PDF bytes do not read or hold no page, when
/// `progress` is cancelled, or when the document cannot be written; then `failure`, when given,
/// says why in a few words ("the image cannot be read"). A page without an image to recognise, or
/// whose recognition fails, is kept without text. `languageHints` (traineddata names) are the
/// languages the page likely is in, tried first when the language is guessed. With `inWorker` a
/// PDF's pages are drawn and asked for text in the PDF worker, which a cancel ends at once; without
/// it, in this process (for a PDF that smartRenderNeedsWorker finds cheap).
std::optional<QByteArray> convertToOCRPDF(const QByteArray& data, const QString& uti,
    SmartConversionProgress* progress = nullptr, QString* failure = nullptr, const QStringList& languageHints = {},
    bool inWorker = true);
