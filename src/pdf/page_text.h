// The text lines and words of a PDF page, read from the PDF's own text by poppler, as text layer records.
//
// Poppler gives each word's box relative to the page's crop box, in the page as turned by its rotation, with
// the origin at the top-left corner. The records want the unrotated page measured from the media box's
// top-left corner: x = left − media left, y = media top − top, which is where the text layer puts its items
// back, wherever the media box starts.
//
// Lines: poppler's word list runs in reading order; consecutive words with the same writing direction that
// share a baseline band (their boxes overlap across the writing direction by at least half the smaller height)
// and move forward along it form one line, joined by a blank where poppler saw a space after the word.
//
// Threads: a poppler document is not safe for use from several threads at once; call these for one document
// from one thread at a time. They only read the page and never fail or log; each returns a record.
#pragma once

#include "pdf/found_records.h"

#include <QByteArray>
#include <QRectF>

#include <optional>
#include <vector>

namespace poppler {
class document;
class page;
}

/// Where poppler places a page's text: the page's media box and crop box in unrotated PDF user space, as
/// (left, bottom, width, height), and its rotation (0, 90, 180 or 270 degrees clockwise).
struct PageTextFrame {
    QRectF mediaBox;
    QRectF cropBox;
    int rotation = 0;
};

/// The frame poppler uses for `page` (its crop box already clipped to the media box).
PageTextFrame pageTextFrame(const poppler::page& page);

/// A text box as poppler gives it on a page with `frame` (top-left origin, relative to the crop box, in the
/// turned page), as (left, bottom, width, height) in unrotated user space.
QRectF unrotatedPageRect(const QRectF& textBox, const PageTextFrame& frame);

/// The record box of a poppler text box on a page with `frame`.
SmartFoundBox foundBox(const QRectF& textBox, const PageTextFrame& frame);

/// The page's text lines; size = the media box's width and height. Poppler reads only the text inside the
/// crop box, and drops blanks (they only separate words).
SmartFoundPage foundLines(const poppler::page& page);

/// The page's words (runs of characters other than white space), each with its box; size as for lines.
/// Items are absent when poppler finds no word on the page; it breaks words at every Unicode space (the
/// no-break space too), so a page of nothing but white space has none.
SmartFoundPage foundWords(const poppler::page& page);

/// A document record (source "pdf", author and creator from the document's information, "" when it has
/// none) with `foundLines` of every page.
SmartFoundDocument foundLinesDocument(const poppler::document& document);

/// As `foundLinesDocument`, with `foundWords` of the first `maxPages` pages (none for 0 or less).
SmartFoundDocument foundWordsDocument(const poppler::document& document, int maxPages);

/// As `foundLinesDocument`, but a page whose stored text layer (`storedLayers[index]`, when there is one)
/// holds at least one item is taken as stored.
SmartFoundDocument foundDocument(
    const poppler::document& document, const std::vector<std::optional<SmartFoundPage>>& storedLayers);

/// Sends poppler's diagnostics to the log at trace level ("#pdf poppler: " and the message with every byte
/// outside printable ASCII as \xNN, since they may quote PDF bytes) instead of stderr. Process-wide, made once;
/// every function here calls it before reading.
void routePopplerDiagnostics();

/// `foundWordsDocument` of PDF bytes; none when poppler cannot open them (damaged or encrypted).
std::optional<SmartFoundDocument> foundWordsDocument(const QByteArray& pdf, int maxPages);
