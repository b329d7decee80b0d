// The clipboard and drag side of a library: the writer that turns documents into one clipboard or drag
// payload (the own formats plus copies of their PDFs for file managers and mail), and the reader that
// imports what a paste or drop brings. It keeps no state; `shared` is the one instance. Main thread.
#pragma once

#include "import/pasteboard_formats.h"
#include "store/object_id.h"

#include <QList>

#include <memory>
#include <optional>

class DocumentSchema;
class QMimeData;
class ZRQuorvelLibrary;

/// Where a clipboard comes from: the clipboard or a drag, or the desktop action that imports the
/// clipboard. It decides which whole-clipboard import is asked first when no item is taken.
enum class ZRPasteboardOrigin {
    standard,
    desktopAction,
};

class PasteboardHelper {
public:
    static PasteboardHelper& shared();

    /// The payloads over `items` and the file facts of `item` for documents of `library` (or of none).
    ZRPasteboardItem writerWithItem(
        const DocumentSchema* item, const QList<DocumentSchema*>& items, ZRQuorvelLibrary* library) const;

    /// One clipboard or drag payload for the documents, in order: the three own formats listing all of
    /// them, and, for every document with a PDF, a copy of it in the library's temporary folder named
    /// by the last component of its export name, listed as a file for file managers and mail. A
    /// document without PDF lists no file. No documents give an empty payload.
    std::unique_ptr<QMimeData> mimeDataWithItems(const QList<DocumentSchema*>& items, ZRQuorvelLibrary* library) const;

    /// Imports what the clipboard or drop carries into `library` in one manual session: documents of
    /// another library, invoice records, bank transactions, PDF, TIFF or PNG content, a mail message,
    /// files and web addresses; else the whole-clipboard imports decide. Every file or address import carries
    /// `existing` (the document whose content it replaces). True when anything was taken, also when
    /// taking it imports nothing (documents of this very library); then the sidebar is asked to show
    /// the recent imports. False, with nothing posted, without an import module. The imports run later
    /// on the library's import queue.
    bool read(const QMimeData* pboard, ZRQuorvelLibrary* library,
        const std::optional<ObjectId>& existing = std::nullopt,
        ZRPasteboardOrigin origin = ZRPasteboardOrigin::standard) const;

private:
    PasteboardHelper() = default;
};
