// The stored text form of templates: a keyed archive of the template (or of one copied token) in a
// binary property list, written as Base64 without "=" fill. Shared settings, the pasteboard of the
// token fields and the default-template builders all use this form.
#pragma once

#include "settings/token.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

/// What a stored text holds at its root: a template, a single token, or a text.
using ZRArchivedObject = std::variant<ZRTemplate, ZRTokenPtr, QString>;

/// The stored text form of the object; the empty text for none, or when archiving fails (logged).
QString qvQuorvelDataSerialize(const std::optional<ZRArchivedObject>& object);
QString qvQuorvelDataSerialize(const ZRToken& token);

/// Decodes a stored text, standard or URL-safe Base64, with or without "=" fill. None for none, the empty
/// text and text that is not Base64 (silently); none with a level-2 log line when the bytes are not a
/// keyed archive of arrays, texts and tokens only.
std::optional<ZRArchivedObject> qvQuorvelDataUnserialize(const std::optional<QString>& text);

/// The template a stored text holds, or none when it holds none (or something that is not a template).
std::optional<ZRTemplate> zrTemplateFromStoredText(const std::optional<QString>& text);

/// The keyed-archive bytes of the object (no Base64), or empty with `error` set.
QByteArray zrArchiveData(const ZRArchivedObject& object, QString* error);
/// Decodes keyed-archive bytes; none with `error` set. Only NSArray/NSMutableArray (of texts and tokens),
/// NSString/NSMutableString, "$null" and the token classes are read; depth and object count are bounded.
std::optional<ZRArchivedObject> zrUnarchive(const QByteArray& data, QString* error);

/// Value transformer between the stored text and a template, for settings views.
struct QvTemplateTokenTransformer {
    /// The template, or none when the text does not decode to one.
    static std::optional<ZRTemplate> transformedValue(const std::optional<QString>& storedText);
    /// The stored text of the template; the empty text for none.
    static QString reverseTransformedValue(const std::optional<ZRTemplate>& elements);
};
