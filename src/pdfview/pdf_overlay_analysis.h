// The found values of a PDF's first pages for the overlay buttons: the words of each page go to the
// feature script's page entry, and its answer becomes a list of plain values with their page-space
// boxes. A page is analysed once per PDF file: the cache runs the analysis on a worker thread and keeps
// the answers for as long as the same file is shown, so hovering and redrawing only lay the buttons out.
//
// Threads: analysePdfPages may run on any thread (it makes its own poppler reader and script object).
// PDFOverlayCache is a QObject of the GUI thread; its analysis runs on the global thread pool and the
// result is applied on the GUI thread, where `analysed` is emitted.
#pragma once

#include <atomic>

#include "import/feature_script.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

/// Pages from the first on that get overlays; later pages are never analysed.
inline constexpr int pdfOverlayPageLimit = 3;

/// One value the script found on a page.
struct PDFFoundValue {
    int page = 0;
    QString type; ///< "amount", "day", "iban" or "identifier"
    QRectF box; ///< in page space (bottom-left origin of the media box, y upwards)
    QVariant value; ///< as the script gave it; checked when the button is made
};

/// The values of one page's script answer, in answer order. None when the answer is missing, its
/// "success" is not true, or "info" or its "found" list is missing. Elements without a text "type" or a
/// "box" of four numbers are left out one by one.
std::optional<QList<PDFFoundValue>> foundValuesOfAnswer(const std::optional<QVariantMap>& answer, int page);

/// Every analysed page's values (pages 0 ... min(pages, limit) − 1; a page whose answer was unusable
/// has none). None when the bytes are no PDF poppler can open, once `cancelled` (checked before each
/// page) is set, and when no application object exists (the script engine needs one).
std::optional<QList<QList<PDFFoundValue>>> analysePdfPages(const QByteArray& pdf,
    const std::optional<FeatureScriptLibrary>& library, int limit = pdfOverlayPageLimit,
    const std::atomic<bool>* cancelled = nullptr);

class PDFOverlayCache : public QObject {
    Q_OBJECT
public:
    explicit PDFOverlayCache(QObject* parent = nullptr);
    ~PDFOverlayCache() override;

    /// Starts the analysis of the file's bytes unless `key` (the file) is the one already analysed or
    /// being analysed. An empty key forgets the values.
    void setDocument(const QString& key, const QByteArray& pdf, const std::optional<FeatureScriptLibrary>& library);
    const QString& key() const { return m_key; }
    /// The values per analysed page; none while the analysis runs or after it failed.
    const std::optional<QList<QList<PDFFoundValue>>>& pages() const { return m_pages; }
    /// How many analyses this cache started (one per file shown).
    int runs() const { return m_runs; }

Q_SIGNALS:
    /// The analysis of the file `key` finished; `pages()` holds its values (none when it failed).
    void analysed(const QString& key);

private:
    QString m_key;
    std::optional<QList<QList<PDFFoundValue>>> m_pages;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    /// Set when the running analysis is no longer wanted (another file, the cache going); any thread.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    int m_runs = 0;
};
