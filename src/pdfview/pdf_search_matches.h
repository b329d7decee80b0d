// Where a search text stands among a page's words, for the yellow highlights of the library's search in
// the PDF view. Matching ignores case; a text of several words matches a run of words: the first word
// ending with the text's first word, the middle ones equal, the last one starting with its last word.
// A single word matches every word that contains it.
//
// Threads: plain values; any thread.
#pragma once

#include "pdf/found_records.h"

#include <QList>
#include <QString>

#include <vector>

/// The highlight colour of search matches.
inline constexpr double pdfSearchHighlightRed = 1.0, pdfSearchHighlightGreen = 0.896, pdfSearchHighlightBlue = 0.0;

/// Each match as the indexes of its first and last word, in text order; none for an empty text.
QList<std::pair<int, int>> pdfSearchMatches(const std::vector<SmartFoundItem>& words, const QString& search);
