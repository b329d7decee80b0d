// Framed PDF pages with four corner stamps: every source page is placed, shrunk when it is larger,
// into a frame on a page of the chosen paper, and a grey frame and the stamp texts are drawn over it.
// qpdf places the source pages as form XObjects; QPdfWriter draws the frame and the texts (font
// "Helvetica", 10 pt) on an overlay that is merged over them.
//
// Threads: the GUI thread (QPdfWriter and fonts need the QGuiApplication).
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

/// The areas of a framed page, in PDF coordinates (origin bottom left, points).
struct ZRStampGeometry {
    QRectF frame; ///< the area a source page is fitted into, outlined by the frame
    QRectF topLine; ///< the 20 points directly above the frame
    QRectF bottomLine; ///< from 24 points below the frame up to 4 points below it
};

/// The geometry on a paper rectangle at the origin: margins of 2 cm left, 1 cm right and 1.5 cm at
/// top and bottom.
ZRStampGeometry zrStampGeometry(const QRectF& paper);

/// The four corner texts of one document; an empty text draws nothing.
struct ZRStampTexts {
    QString topLeft;
    QString topRight;
    QString bottomLeft;
    QString bottomRight;
};

/// One document of a framed PDF.
struct ZRStampedDocument {
    QString pdfPath; ///< its PDF; empty for a document without one, which gets the blank page
    ZRStampTexts stamps;
};

struct ZRStampedPdfOptions {
    QRectF paper; ///< the media box of every page
    bool duplex = false; ///< pad each document with an empty page to an even page count
    bool numbers = true; ///< frame and stamps; without, pages are fitted to the whole paper
    QString title;
    QString creator;
};

struct ZRStampedPdfResult {
    bool written = false;
    int pageCount = 0;
    QList<int> unreadable; ///< indexes of documents whose PDF could not be read (no pages from them)
};

/// Writes the framed pages of `documents`, in order, to `target` (replaced atomically). Nothing is
/// written when no page results (no documents, or none readable).
ZRStampedPdfResult writeStampedPDF(
    const QString& target, const QList<ZRStampedDocument>& documents, const ZRStampedPdfOptions& options);

/// The bytes of the bundled blank PDF (one empty A4 page).
QByteArray zrBlankPdfData();
