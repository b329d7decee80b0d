// The reading layout of one page for the feature analysis: its text pieces split into words, grouped into
// rows by their vertical overlap and ordered left to right, and one page text in which every character
// knows its word and row, so that a match in the text finds its box on the page.
//
// Threads: plain values built by a pure function; any thread.
#pragma once

#include "pdf/found_records.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

/// One word with its box (top-left origin, the record's units).
struct LayoutWord {
    QString text;
    QRectF box;
};

/// One row of words, left to right.
struct LayoutRow {
    QList<int> words; ///< indexes into `LayoutPage::words`
    qsizetype start = 0; ///< of the row in `LayoutPage::text`
    qsizetype length = 0;
    QRectF box;
};

/// A page read for the analysis.
struct LayoutPage {
    int index = 0;
    std::optional<QSizeF> size;
    bool recognized = false; ///< some piece carries a recognition confidence
    QList<LayoutWord> words;
    QList<LayoutRow> rows;
    /// The rows joined by line feeds. Words of a row are joined by one space, or by two where the gap between
    /// them is wide enough to part columns, so a pattern that allows one blank never reaches across columns.
    QString text;
    QList<int> charWord; ///< per character of `text`: its word, or −1 for blanks and line feeds
    QList<int> charRow; ///< per character of `text`: its row

    /// The union of the boxes of the words that the range touches; empty when it touches none.
    QRectF boxOfRange(qsizetype start, qsizetype length) const;
    /// The page's text with every run of blanks as one blank.
    QString plainText() const;
};

/// Reads one page record. Pieces without text or box are left out; a piece holding several words (a line)
/// is split, each word getting the share of the box its characters take.
LayoutPage layoutPage(const SmartFoundPage& page, int index);
