// What the library window accepts when something is dropped on it, and the entry that hands it
// to the library's import.
#pragma once

#include "store/object_id.h"

#include <QStringList>

#include <optional>

class QMimeData;
class ZRQuorvelLibrary;

namespace ZRPasteboardHelper {
/// The MIME types a drop may carry: files and URLs, PDF and the readable image types.
QStringList supportedTypes();
/// Whether `data` carries one of the supported types.
bool containsSupportedType(const QMimeData* data);
/// Hands the dropped items to the import of `library` as one manual batch: files, folders and
/// addresses as they are, else the first supported content (PDF, image) as data, selected once
/// imported. Answers whether anything was handed over. With `existing`, every file or address
/// becomes the new content of that document instead of a new document (content is still new).
bool readWithPboard(
    const QMimeData* data, ZRQuorvelLibrary* library, const std::optional<ObjectId>& existing = std::nullopt);
} // namespace ZRPasteboardHelper
