// The page menu's edits of the PDF shown (turn a page, remove it, append a PDF or an image) and the
// store of the edited PDF as the document's new PDF asset; dropping the document's PDF altogether.
//
// Threads: the edits work on a document of the calling thread; the store and the removal are for
// documents of the main context and call back on the GUI thread.
#pragma once

#include <QString>

#include <functional>

class DocumentSchema;
class SmartPDFDocument;

/// Turns page `index` a quarter to the left or right; false when there is no such page.
bool pdfRotatePage(SmartPDFDocument& pdf, qint64 index, bool left);
/// Removes page `index` when the document has two pages or more; false (nothing changed) otherwise.
bool pdfRemovePage(SmartPDFDocument& pdf, qint64 index);
/// Appends the file's pages after the last page: every page of a PDF (told by its name's type), one page
/// made from any other file as an image. The number of pages added; 0 when the file cannot be read.
qint64 pdfAppendFile(SmartPDFDocument& pdf, const QString& path);

/// Stores the edited PDF as a new asset of the document's library and makes it the document's PDF once
/// it is on disk. `done` runs on the GUI thread with whether the document now shows the new asset;
/// false when the PDF has no pages or cannot be written, there is no library, or the store failed (the document keeps
/// its former PDF).
void pdfStoreEditedDocument(DocumentSchema& document, const SmartPDFDocument& pdf, std::function<void(bool)> done);

/// Clears the document's PDF and original references (no file is deleted); one undo step named
/// "Remove PDF document" when the context has an undo manager. Not saved.
void pdfRemoveDocumentPDF(DocumentSchema& document);
