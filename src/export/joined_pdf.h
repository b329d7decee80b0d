// Joining PDF files page by page into one file, optionally padded for two-sided printing. qpdf copies
// the pages unchanged. Any thread; the files are the caller's.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// What a join wrote and which inputs it could not use.
struct ZRJoinedPdfResult {
    bool written = false; ///< a file stands at the target
    int pageCount = 0; ///< pages of the written file
    QList<int> unreadable; ///< indexes of the inputs that could not be opened as PDFs
};

/// Joins the PDFs at `sources` (paths or "file:" URL texts), in order, into `target`, which is
/// replaced atomically. With `duplex`, every input with an odd page count is followed by an empty
/// page of the size of its last page. Inputs that cannot be read are skipped (logged by index);
/// when none can be read nothing is written and `written` is false.
ZRJoinedPdfResult writeJoinedPDF(const QString& target, const QStringList& sources, bool duplex);
