// A document's tags: the uids of its TagSchema records, kept as a small JSON object of uid → true in
// `tagsJson`, read and written as records, uids, titles or one tag at a time. Call on the thread of
// the document's context; nothing is cached, every read parses `tagsJson` again.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class DocumentSchema;
class TagSchema;

/// The uids whose value is true, in the stored object's member order. Unreadable content, or an
/// object holding anything but booleans, reads as no tags.
QStringList qvTagsUIDList(const DocumentSchema& document);
/// The live (not soft-deleted) tag records of the uids, in store order. Logs "#tags …" warnings when
/// the document has no context or when some uids name no live tag.
QList<TagSchema*> qvTags(const DocumentSchema& document);
/// Replaces the tags with these records (records without uid are skipped).
void setQvTags(DocumentSchema& document, const QList<TagSchema*>& tags);
/// Replaces the tags with these uids (a repeated uid counts once); an empty list stores "{}".
void qvTagsSetByUID(DocumentSchema& document, const QStringList& uids);
/// Replaces the tags with the tags of these titles (matched ignoring case and diacritics), creating a
/// missing tag with the exact title and saving the context at once, so a repeated title finds it.
/// Without a context the tags are cleared.
void qvTagsSetByString(DocumentSchema& document, const QStringList& titles);
/// Turns one tag on or off; unreadable content is replaced by an object holding only that tag.
void qvSetTag(DocumentSchema& document, const QString& uid, bool active);
/// The titles of `qvTags`, sorted case-insensitively for the user's locale, joined with ", ".
QString qvTagsAsCommaSeparatedString(const DocumentSchema& document);

/// The JSON object of booleans in `data` (an empty one when absent or unreadable) with every key set to
/// true (`active`) or removed; the compact text, or none when it cannot be written.
std::optional<QByteArray> qvUpdateFlagsJSON(
    const std::optional<QByteArray>& data, const QStringList& keys, bool active);

/// The stored keys the three tag values depend on: "tagsJson" and "deleted_".
const QStringList& keyPathsForValuesAffectingQvTags();
const QStringList& keyPathsForValuesAffectingQvTagsUIDList();
const QStringList& keyPathsForValuesAffectingQvTagsAsCommaSeparatedString();

class DocumentSchema;

/// Tag members received from another machine (tag uid → on or off), applied as that machine
/// applied them. With no members, `emptyObject` (the record carried {}) turns a document without
/// tags into one with the empty set, as the writer holds it; tags already held stay. `silent`: no
/// change notices (a store being filled). On the thread of the document's context.
void qvApplyReceivedTagMembers(
    DocumentSchema& document, const std::vector<std::pair<QString, bool>>& members, bool emptyObject, bool silent);
