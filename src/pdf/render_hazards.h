// What makes a PDF too costly to draw or to read the text of, found before poppler sees it: a
// renderer scales every image to its declared pixel size and expands every content stream in
// full, so a few hundred bytes that declare a gigapixel image, or a few kilobytes of stacked
// compression that expand to gigabytes, keep it busy for minutes or for good.
//
// Threads: pure, any thread; the bytes are read by a qpdf object of its own.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The largest image (declared width × height) a page may draw: 100 megapixels, the largest
/// picture that is imported at all.
inline constexpr qint64 smartMaximumImagePixels = 100'000'000;
/// The most bytes one content stream (of a page or of a form it draws) may expand to.
inline constexpr qint64 smartMaximumStreamBytes = qint64(256) << 20;
/// The most content bytes of all pages together.
inline constexpr qint64 smartMaximumContentBytes = qint64(1) << 30;

/// What drawing and reading the PDF will cost poppler, gathered by the same walk as the bounds:
/// each page's content (its streams and those of the forms it draws; a stream several pages draw
/// counts for each) and the declared size of its images.
struct SmartRenderCost {
    qint64 pages = 0;
    qint64 contentBytes = 0; ///< expanded content of all pages
    qint64 largestPageContentBytes = 0; ///< expanded content of the page with the most
    qint64 largestImagePixels = 0; ///< declared width × height of the largest image drawn
    bool complete = true; ///< false when qpdf could not read the file or walk a page: cost unknown
};

/// The bounds, and the cost of a PDF within them.
struct SmartRenderCheck {
    std::optional<QString> hazard; ///< as smartRenderHazard; the cost is then partial
    SmartRenderCost cost;
};

/// Above these a PDF is drawn and read in the PDF worker, below them in the caller's own process,
/// where Cancel waits for the step in poppler. Measured on the build machine (poppler 22.12, one
/// US Letter page, render at 300 dpi / whole-document text read):
///   content of text operators: 256 KiB 1.0 s / 0.53 s, 1 MiB 4.3 s / 12.5 s (the read grows
///   faster than the content); short strokes: 1 MiB 0.54 s / 0.06 s; spaces: 4 MiB 0.11 s / 0.05 s,
///   16 MiB 0.27 s / 0.21 s; page-long strokes: 64 KiB 6.8 s / 4 ms (the worst content per byte);
///   images: 16 MP 0.25 s, 36 MP 0.36 s, 100 MP 0.66 s (declared size, data left out).
/// So a page of at most 32 KiB of text operators is drawn in about 0.13 s and read in 0.07 s, and
/// the whole document's read stays near 0.5 s at 256 KiB; an ordinary invoice page holds 2–20 KiB.
inline constexpr qint64 smartInProcessPageContentBytes = qint64(32) << 10;
inline constexpr qint64 smartInProcessContentBytes = qint64(256) << 10;
inline constexpr qint64 smartInProcessImagePixels = 25'000'000;
inline constexpr qint64 smartInProcessPages = 64;

/// Whether a PDF of this cost goes to the PDF worker: any figure above its in-process bound, or a
/// cost that is not known.
bool smartRenderNeedsWorker(const SmartRenderCost& cost);

/// The bounds and the cost in one walk of the PDF. Bytes qpdf cannot read at all have no hazard
/// and an incomplete cost (poppler may still read what qpdf cannot).
SmartRenderCheck smartRenderCheck(const QByteArray& pdf);

/// Whether smartRenderNeedsWorker finds the PDF cheap, walked only as far as the in-process bounds
/// (a costly PDF is found in about the time drawing a cheap one takes).
bool smartCheapToRender(const QByteArray& pdf);

/// Why the PDF must not be drawn or read: an image of a page (or of a form it draws) declaring
/// more than smartMaximumImagePixels, or content expanding past smartMaximumStreamBytes in one
/// stream or smartMaximumContentBytes in all; the reason names the page and the size, never
/// content. None for a PDF within these bounds, and for bytes qpdf cannot read at all (the readers
/// refuse those themselves). Expansion stops at the bound, so the check itself stays cheap.
std::optional<QString> smartRenderHazard(const QByteArray& pdf);
