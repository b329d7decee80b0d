// The import's conversion of an image, or of a PDF without text, into a PDF with recognised text:
// the operation's bytes are replaced by the new PDF and its document is marked as recognised.
#pragma once

#include <QString>

#include <optional>

class ZRImportOperation;

/// Converts the operation's `data` of type `uti`. Answers "Data missing" or "UTI missing" (changing
/// nothing) without them, and "Text recognition conversion did fail" when no PDF came out; then
/// the bytes stay and the document is not marked. On success `data` is the new PDF, and
/// `textRecognized` and the document's `ocr` are set. Runs on the operation's worker thread.
std::optional<QString> convertImageToPDF(ZRImportOperation& operation);
