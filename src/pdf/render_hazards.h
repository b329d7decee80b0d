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

/// Why the PDF must not be drawn or read: an image of a page (or of a form it draws) declaring
/// more than smartMaximumImagePixels, or content expanding past smartMaximumStreamBytes in one
/// stream or smartMaximumContentBytes in all; the reason names the page and the size, never
/// content. None for a PDF within these bounds, and for bytes qpdf cannot read at all (the readers
/// refuse those themselves). Expansion stops at the bound, so the check itself stays cheap.
std::optional<QString> smartRenderHazard(const QByteArray& pdf);
