// The export's PDF of a set of documents: their stored PDFs joined, or drawn framed and stamped with
// the library's four corner templates. Used by the export run, the list's formatted printing and the
// report. GUI thread, on documents of the main context.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

class DocumentSchema;
class SettingsSchema;

/// What a PDF export wrote.
struct ZRPdfExportResult {
    QString path; ///< the written file; empty when nothing was written
    QStringList unreadableUids; ///< documents whose stored PDF could not be read
};

/// Writes one PDF of `documents` to `target`, or to a new ".pdf" file of the private temporary
/// folder when `target` is empty. Not formatted: the stored PDFs joined (documents without one are
/// left out); formatted: each page framed and stamped on the default paper (a document without a
/// stored PDF gives the blank page). `duplex` pads every document to an even page count. The stamp
/// templates come from `shared` (none: no stamps).
ZRPdfExportResult zrExportPDFForPositions(const QList<DocumentSchema*>& documents, const QString& target,
    bool formatted, bool duplex, const SettingsSchema* shared);

/// The framed PDF of `documents` at `target` on `paper`; with `numbers` the frame and stamps are
/// drawn, without it the pages fill the paper.
ZRPdfExportResult zrPdfForPositions(const QList<DocumentSchema*>& documents, bool duplex, bool numbers,
    const QString& target, const SettingsSchema* shared, const QRectF& paper);

/// The stored PDF files of `documents` joined into `target`.
ZRPdfExportResult zrJoinedPdfForPositions(const QList<DocumentSchema*>& documents, const QString& target, bool duplex);

/// The title of a framed file ("Quorvel - <today, medium date>") and its creator
/// ("Quorvel/<version> (EXPORT)").
QString zrFormattedPdfTitle();
QString zrFormattedPdfCreator();
