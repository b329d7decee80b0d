// What the library window, the sidebar and the PDF drop target accept from the clipboard or a drop,
// and the two whole-clipboard imports the clipboard reader falls back on: files another application
// promises to write, and plain PDF or image content. Main thread.
#pragma once

#include "store/object_id.h"

#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;
class ZRQuorvelLibrary;

namespace ZRPasteboardHelper {
/// The formats a drop may carry: the documents of another library, invoices and bank transactions of
/// other applications, file lists and links, PDF, TIFF and PNG content, and mail messages as mail
/// clients drag them. Made once.
const QStringList& supportedTypes();
/// Whether `data` carries one of the supported types (JPEG content alone does not: only the standard
/// import below takes it, when it is asked).
bool containsSupportedType(const QMimeData* data);
/// Files promised by the source application and written only once dropped. The desktop offers no way
/// to receive them (Wayland has no such transfer and Qt does not take X11's), so this answers false
/// and `handleImportFiles` is never called.
bool handlePasteboard(const QMimeData* data, ZRQuorvelLibrary* library,
    const std::function<void(const QStringList& paths)>& handleImportFiles);
/// Imports the first of PDF, TIFF and JPEG content in a session of its own whose documents are
/// selected once made; false when there is none (or no import module).
bool handleStandardPasteboard(const QMimeData* data, ZRQuorvelLibrary* library);
/// Hands a clipboard or drop to the library's import (the clipboard reader); `existing` is the
/// document whose content dropped files replace.
bool readWithPboard(
    const QMimeData* data, ZRQuorvelLibrary* library, const std::optional<ObjectId>& existing = std::nullopt);
} // namespace ZRPasteboardHelper
