// What the library window accepts when something is dropped on it, and the entry that hands it
// to the import. The import itself is not part of this build yet: the entry says so and imports
// nothing.
#pragma once

#include <QStringList>

class QMimeData;
class ZRQuorvelLibrary;

namespace ZRPasteboardHelper {
/// The MIME types a drop may carry: files and URLs, PDF and the readable image types.
QStringList supportedTypes();
/// Whether `data` carries one of the supported types.
bool containsSupportedType(const QMimeData* data);
/// Hands the dropped items to the import of `library`. Answers false while no import exists: it
/// logs how many items were offered and that none was imported.
bool readWithPboard(const QMimeData* data, ZRQuorvelLibrary* library);
} // namespace ZRPasteboardHelper
