// The import's conversion of an image, or of a PDF without text, into a PDF with recognised text:
// the operation's bytes are replaced by the new PDF and its document is marked as recognised.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ZRImportOperation;

/// Converts the operation's `data` of type `uti`, guessing the language with those of the library's
/// country first. Answers "Data missing" or "UTI missing" (changing nothing) without them, and
/// "Text recognition conversion did fail: " with the reason ("the image cannot be read") when no
/// PDF came out; then the bytes stay and the document is not marked. On success `data` is the new PDF, and
/// `textRecognized` and the document's `ocr` are set. Runs on the operation's worker thread.
std::optional<QString> convertImageToPDF(ZRImportOperation& operation);

/// The recognition languages (traineddata names) of a library's country, read from its tax rates
/// (the defaults of a region) and from a currency of one country; empty when they tell nothing.
QStringList libraryRecognitionLanguages(const QList<double>& taxRates, const QString& currency);
