// The bytes the PDF worker answers with, written by the child and read by the application: a
// rendered page as a header (magic, width, height, image format, bytes per line, each a 32-bit
// little-endian integer) and its lines, its resolution left to the reader as for a render made
// in the application (poppler sets none); a text as the words
// record and the lines record, each a 64-bit little-endian length and its JSON.
#pragma once

#include "pdf/pdf_worker.h"

#include <QByteArray>
#include <QImage>

#include <optional>

QByteArray pdfWorkerImageData(const QImage& image);
/// None for bytes that are not a whole image of at most pageRenderMaximumPixels.
std::optional<QImage> pdfWorkerImageFromData(const QByteArray& data);

/// None when a record cannot be written (a number that is not finite).
std::optional<QByteArray> pdfWorkerTextData(const ZRWorkerText& text);
std::optional<ZRWorkerText> pdfWorkerTextFromData(const QByteArray& data);
