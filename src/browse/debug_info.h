// The debug panel's text: a document's stored values as pretty-printed JSON with sorted keys, for
// support and diagnosis. GUI thread, with the library's main context.
#pragma once

#include <QString>
#include <QStringList>

class DocumentSchema;

/// The JSON object of the document's 20 shown members, values as stored (absent ones null, dates
/// as "2024-03-12 10:00:00 +0000", the tag and tax-line JSON as objects or null when unreadable),
/// pretty-printed with sorted keys and slashes as they are. Empty without a document.
QString zrDebugInfo(const DocumentSchema* document);
/// The stored keys whose change makes the text change.
const QStringList& zrDebugInfoAffectingKeys();
