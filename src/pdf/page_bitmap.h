// Painting a PDF page into a bitmap at a chosen resolution: upright as the page is shown, on
// white, through poppler. The page size used is the page as shown (poppler's crop box, width and
// height exchanged for a quarter-turned page).
//
// Threads: a Poppler::Document must not be used from two threads at once; the functions change
// the document's render hints and paper colour for the call and put them back before returning.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <variant>

namespace Poppler {
class Document;
}

enum class SmartPDFPageError {
    cannotCreateBitmap, ///< the bitmap of the requested pixel size cannot be made
    cannotGetPageAndContext, ///< the page is missing or cannot be drawn
    couldNotOpenPageDictionary, ///< not raised here
    couldNotReadResources, ///< not raised here
    cannotCopyData, ///< not raised here
};

/// The case name ("cannotCreateBitmap").
QString describe(SmartPDFPageError error);

/// Longest side of any page render, in pixels; a finer resolution is lowered to fit.
inline constexpr int pageRenderMaximumSide = 10'000;
/// Most pixels of any page render (160 MB of RGBA); a finer resolution is lowered to fit. A page of
/// the largest size at a fine resolution would take gigabytes.
inline constexpr double pageRenderMaximumPixels = 40'000'000;

/// The size in points of page `pageIndex` as shown (rotation applied); none when there is no
/// such page.
std::variant<QSizeF, SmartPDFPageError> smartPageSize(const Poppler::Document& document, int pageIndex);

/// A white RGBA bitmap (8 bits per sample) of the given pixel counts, truncated toward zero.
/// `cannotCreateBitmap` for counts that are not finite, below 1 or above pageRenderMaximumSide,
/// or when the memory cannot be had.
std::variant<QImage, SmartPDFPageError> emptyBitmap(double pixelsWide, double pixelsHigh);

/// The page drawn into a bitmap of exactly the given pixel counts (stretched to fill it), white
/// where the page is transparent, antialiasing off.
std::variant<QImage, SmartPDFPageError> smartBitmap(
    Poppler::Document& document, int pageIndex, double pixelsWide, double pixelsHigh);

/// The page at `dpi` pixels per inch (pixel counts truncated toward zero): its resolution, as
/// dots per metre, makes its size in points the page's size. Above the render caps the
/// resolution is lowered so the longer side is pageRenderMaximumSide pixels and the pixels are
/// no more than pageRenderMaximumPixels.
std::variant<QImage, SmartPDFPageError> smartImage(Poppler::Document& document, int pageIndex, int dpi);
