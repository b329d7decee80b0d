// One page of a SmartPDFDocument: the qpdf page object plus the engine's fields. The text layer
// (`foundPage`) is drawn invisibly over the page whenever the document is written, turned by
// `textRotation` about the page centre, independent of the page's own rotation.
//
// Threads: as its document (one thread at a time).
#pragma once

#include "pdf/found_records.h"
#include "pdf/pdf_worker.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class SmartPDFDocument;
namespace Poppler {
class Document;
}

class SmartPDFPage {
public:
    /// A page of `document` over its qpdf page object; made by the document.
    SmartPDFPage(SmartPDFDocument& document, QPDFPageObjectHelper page);

    /// An identifier slot; nothing reads it and clone() does not copy it.
    const std::optional<QString>& id() const { return m_id; }
    void setId(std::optional<QString> id) { m_id = std::move(id); }
    /// When true the text layer is painted visibly by draw(); written PDFs always carry it invisibly.
    bool debug() const { return m_debug; }
    void setDebug(bool debug) { m_debug = debug; }
    /// Degrees the text layer is turned (counter-clockwise in PDF space) when drawn.
    int textRotation() const { return m_textRotation; }
    void setTextRotation(int degrees) { m_textRotation = degrees; }
    /// The text layer: its size and items, top-left origin.
    const std::optional<SmartFoundPage>& foundPage() const { return m_foundPage; }
    void setFoundPage(std::optional<SmartFoundPage> page) { m_foundPage = std::move(page); }

    SmartPDFDocument& document() const { return *m_document; }
    QPDFPageObjectHelper& pageObject() { return m_page; }
    const QPDFPageObjectHelper& pageObject() const { return m_page; }
    /// The page's position in its document, or -1 when it is no longer there.
    qint64 index() const;
    /// The media box in PDF user space (bottom-left origin, y up), normalised.
    QRectF mediaBox() const;
    /// The page's own rotation (/Rotate), a multiple of 90 in 0 ..< 360.
    int rotation() const;

    /// A new document holding a copy of this page (with its fields) at index 0.
    std::unique_ptr<SmartPDFDocument> singlePageDocument() const;
    /// An independent copy made through PDF bytes, with debug, textRotation and foundPage (not id).
    /// The result keeps its own one-page document alive. When copying fails (logged at trace
    /// level) it points to this page itself, without owning it.
    std::shared_ptr<SmartPDFPage> clone();
    /// A thumbnail of the media box fitting `size` points, with one pixel per point (72 dpi);
    /// rendered at the primary screen's device-pixel ratio, 1 without a screen.
    QImage thumbnail72DPI(const QSizeF& size) const;
    /// The same at an explicit device-pixel ratio.
    QImage thumbnail72DPI(const QSizeF& size, double scale) const;
    /// The same, rendered in the PDF worker when `isolated` is set: it stops the render (a null
    /// image) when it answers true.
    QImage thumbnail72DPI(const QSizeF& size, double scale, const ZRPdfWorkerCancel* isolated) const;
    /// The images embedded in the page's own resources, in walk order; decoded bitmaps are taken
    /// as 300 dpi. A failing walk is logged and answers what was found before it.
    QList<QImage> extractEmbeddedImages() const;

    /// Paints the page (rendered by poppler, page rotation applied) at `scale` device pixels per
    /// point, its top-left corner at the painter's origin; with `debug` on (or the "debug" user
    /// default, which switches it on for good) the text layer is painted visibly over it.
    void draw(QPainter& painter, double scale);

private:
    SmartPDFDocument* m_document;
    QPDFPageObjectHelper m_page;
    std::optional<QString> m_id;
    bool m_debug = false;
    int m_textRotation = 0;
    std::optional<SmartFoundPage> m_foundPage;
};

/// Page `pageIndex` of `document` as poppler renders it at `dpi`, antialiased, the resolution
/// lowered to stay within pageRenderMaximumPixels; null on failure. Sets the document's
/// antialiasing hints.
QImage smartRenderedPopplerPage(Poppler::Document& document, int pageIndex, double dpi);
