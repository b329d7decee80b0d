// Writing a qpdf document to a file: the bytes are made in memory and replace the target atomically,
// so a failed write never leaves half a PDF. Shared by the PDF writers of the export.
#pragma once

#include <QString>

class QPDF;

/// Writes `pdf` to `target` (temporary file, then rename) with the application as its producer;
/// false after a logged failure.
bool zrWritePdfAtomically(QPDF& pdf, const QString& target);
/// A path for a text that may be a "file:" URL.
QString zrLocalPath(const QString& pathOrUrl);
