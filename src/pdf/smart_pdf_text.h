// The text lines and words of the engine's pages and documents, read by poppler from the document's PDF
// structure as held (without the pages' own text layers) into text layer records; page_text.h says how
// boxes and lines are made.
//
// Threads: as the document (one thread at a time). Each call writes the document's structure once and
// opens it in poppler, so read a whole document with the document functions rather than page by page.
// Nothing here fails or logs: a document poppler cannot open gives pages of the media box's size with no
// lines (an empty list) and no words (absent).
#pragma once

#include "pdf/found_records.h"

class SmartPDFDocument;
class SmartPDFPage;

/// The page's text lines.
SmartFoundPage foundLines(const SmartPDFPage& page);
/// The page's words.
SmartFoundPage foundWords(const SmartPDFPage& page);

/// Source "pdf", the document's author and creator ("" when it has none) and `foundLines` of every page.
SmartFoundDocument foundLinesDocument(const SmartPDFDocument& document);
/// As `foundLinesDocument`, but a page whose stored text layer holds at least one item is taken as stored.
SmartFoundDocument foundDocument(const SmartPDFDocument& document);
/// As `foundLinesDocument`, with `foundWords` of the first `maxPages` pages (none for 0 or less).
SmartFoundDocument foundWordsDocument(const SmartPDFDocument& document, int maxPages);
