// Small receipts and invoices for the analysis tests, written as text PDFs by Qt's PDF writer and read back
// through poppler as the import reads them. A document is a list of rows, each row a list of cells; cell i of
// a row starts at column i of the layout.
#pragma once

#include "pdf/page_text.h"

#include <poppler-document.h>

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include <memory>

struct ReceiptLayout {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QList<double> columns { 40, 250, 360, 470 }; ///< left edges of the cells, in points
    double top = 60; ///< baseline of the first row, in points from the top
    double rowHeight = 16;
    double fontSize = 10;
    /// Each row drawn as one text, its cells parted by three blanks, instead of one text per cell at its column.
    bool joinCells = false;
};

/// One cell's place on the page as drawn: its left edge and its baseline, in points from the top-left.
struct DrawnCell {
    QString text;
    double x = 0;
    double baseline = 0;
};

/// Writes the rows (cells separated by "|") one per row height; a page break where a row is "\f".
inline QByteArray receiptPdf(
    const QStringList& rows, const ReceiptLayout& layout = {}, QList<DrawnCell>* drawn = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(layout.pageSize);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(layout.fontSize));
        painter.setFont(font);
        double y = layout.top;
        for (const QString& row : rows) {
            if (row == QLatin1String("\f")) {
                writer.newPage();
                y = layout.top;
                continue;
            }
            QStringList cells = row.split(QLatin1Char('|'));
            if (layout.joinCells) {
                cells.removeAll(QString());
                cells = QStringList { cells.join(QStringLiteral("   ")) };
            }
            for (qsizetype i = 0; i < cells.size() && i < layout.columns.size(); ++i) {
                if (cells.at(i).isEmpty())
                    continue;
                painter.drawText(QPointF(layout.columns.at(i), y), cells.at(i));
                if (drawn)
                    drawn->append({ cells.at(i), layout.columns.at(i), y });
            }
            y += layout.rowHeight;
        }
    }
    return bytes;
}

/// The PDF's word layers (of at most `maxPages` pages) or line layers, as the analysis receives them.
inline SmartFoundDocument receiptRecords(const QByteArray& pdf, bool lines, int maxPages = 3)
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    if (!document)
        return {};
    return lines ? foundLinesDocument(*document) : foundWordsDocument(*document, maxPages);
}
