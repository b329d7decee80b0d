/*
 * Converts between the JSON flag object in `tagsJson` and tag uids, records and titles. Reads go
 * from the stored bytes to uids, then through one fetch to records and their titles. Setting by
 * title or by record ends in `qvTagsSetByUID`, which replaces the whole object, while `qvSetTag`
 * and `qvApplyReceivedTagMembers` edit the held object through `qvUpdateFlagsJSON`.
 */
#include "model/document_tags.h"

#include "foundation/json_value.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/schema.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

// Compact JSON without options: member order kept, "/" escaped, the form stored flags have.
QByteArray writeFlags(const JsonObject& object) { return JsonValue(object).toJson(JsonWriteCompact); }

// Null bytes stand for an absent attribute and differ from a stored "{}"; callers test with
// `isNull()`, not `isEmpty()`.
QByteArray storedTags(const DocumentSchema& document)
{
    return document.isAbsent(QStringLiteral("tagsJson")) ? QByteArray() : document.tagsJson();
}

} // namespace

QStringList qvTagsUIDList(const DocumentSchema& document)
{
    QStringList uids;
    if (const std::optional<JsonObject> object = jsonFlagMap(storedTags(document)))
        for (const auto& member : *object)
            if (member.second.toBool())
                uids.append(member.first);
    return uids;
}

QList<TagSchema*> qvTags(const DocumentSchema& document)
{
    // Records always belong to a context here; one that lost it cannot be read at all.
    ObjectContext* moc = document.context();
    if (!moc) {
        log().warn(QStringLiteral("#tags no moc found for "));
        return {};
    }
    if (storedTags(document).isNull())
        return {};
    const QStringList uids = qvTagsUIDList(document);
    if (uids.isEmpty())
        return {};
    QVariantList keys;
    for (const QString& uid : uids)
        keys.append(uid);
    const auto fetched = qvFetch(moc, TagSchema::schemaEntityName(),
        Predicate::in(QStringLiteral("uid"), keys) && Predicate::notEqual(QStringLiteral("deleted_"), true));
    QList<TagSchema*> tags;
    if (fetched)
        for (ManagedObject* object : *fetched)
            if (auto* tag = dynamic_cast<TagSchema*>(object))
                tags.append(tag);
    // Uids of deleted tags stay in the JSON, so the counts can differ: three uids with one tag
    // soft-deleted give two records and a warning, and those two are still returned.
    if (tags.size() != uids.size())
        log().warn(QStringLiteral("#tags uid count %1 does not match tags count %2").arg(uids.size()).arg(tags.size()));
    return tags;
}

void setQvTags(DocumentSchema& document, const QList<TagSchema*>& tags)
{
    QStringList uids;
    // Null pointers are skipped too, so a list with no usable tag ends as "{}".
    for (const TagSchema* tag : tags)
        if (tag && !tag->uid().isNull())
            uids.append(tag->uid());
    qvTagsSetByUID(document, uids);
}

void qvTagsSetByUID(DocumentSchema& document, const QStringList& uids)
{
    JsonObject object;
    for (const QString& uid : uids)
        object.insert(uid, JsonValue(true));
    document.setTagsJson(writeFlags(object));
}

void qvTagsSetByString(DocumentSchema& document, const QStringList& titles)
{
    QList<TagSchema*> tags;
    if (ObjectContext* moc = document.context()) {
        for (const QString& title : titles) {
            TagSchema* tag = TagSchema::qvGetRecordWithMocTitle(moc, title);
            if (!tag) {
                tag = TagSchema::qvCreateRecordWithMoc(moc, QString(), title.isNull() ? QStringLiteral("") : title);
                qvSaveAndHandleError(moc);
            }
            // Titles such as "Travel" and "travel" can find the same record, which is kept once at
            // its first position.
            if (tag && !tags.contains(tag))
                tags.append(tag);
        }
    }
    setQvTags(document, tags);
}

void qvSetTag(DocumentSchema& document, const QString& uid, bool active)
{
    const QByteArray current = storedTags(document);
    // Null bytes are passed as no data, so the edit starts from an empty object; turning a tag off
    // on a document without tags therefore stores "{}".
    const std::optional<QByteArray> updated
        = qvUpdateFlagsJSON(current.isNull() ? std::nullopt : std::optional<QByteArray>(current), { uid }, active);
    document.setTagsJson(updated.value_or(QByteArray()));
}

// Turning a flag off removes its key and does not store false: {"a":true,"b":true} with "a" off
// becomes {"b":true}. Members not named in `keys` are carried over, and an empty key list just
// writes the object again.
std::optional<QByteArray> qvUpdateFlagsJSON(const std::optional<QByteArray>& data, const QStringList& keys, bool active)
{
    JsonObject object = data ? jsonFlagMap(*data).value_or(JsonObject()) : JsonObject();
    for (const QString& key : keys) {
        if (active)
            object.insert(key, JsonValue(true));
        else
            object.remove(key);
    }
    return writeFlags(object);
}

QString qvTagsAsCommaSeparatedString(const DocumentSchema& document)
{
    QStringList titles;
    for (const TagSchema* tag : qvTags(document))
        if (!tag->isAbsent(QStringLiteral("title")))
            titles.append(tag->title());
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps titles that differ only in case in the order `qvTags` gave them.
    std::stable_sort(
        titles.begin(), titles.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return titles.join(QStringLiteral(", "));
}

namespace {
const QStringList& tagKeyPaths()
{
    static const QStringList keys { QStringLiteral("tagsJson"), QStringLiteral("deleted_") };
    return keys;
}
} // namespace

const QStringList& keyPathsForValuesAffectingQvTags() { return tagKeyPaths(); }
const QStringList& keyPathsForValuesAffectingQvTagsUIDList() { return tagKeyPaths(); }
const QStringList& keyPathsForValuesAffectingQvTagsAsCommaSeparatedString() { return tagKeyPaths(); }

void qvApplyReceivedTagMembers(
    DocumentSchema& document, const std::vector<std::pair<QString, bool>>& members, bool emptyObject, bool silent)
{
    const QString attribute = QStringLiteral("tagsJson");
    const QByteArray data = document.dataValue(attribute);
    // An empty object: the writer's document went from no tags to the empty set (a tag turned off
    // where none was on); the same value here, and tags already held stay.
    if (members.empty() && !(emptyObject && data.isNull()))
        return;
    std::optional<QByteArray> updated = data.isNull() ? std::nullopt : std::optional<QByteArray>(data);
    // The guard above lets an empty member list through only when nothing is stored, so this turns
    // the absent value into "{}".
    if (members.empty())
        updated = qvUpdateFlagsJSON(updated, {}, false);
    // Each step works on the result of the one before, so a uid listed first as on and later as
    // off ends up removed.
    for (const auto& [tag, on] : members)
        updated = qvUpdateFlagsJSON(updated, { tag }, on);
    if (!updated)
        return;
    if (silent)
        document.setSilentPrimitiveValue(*updated, attribute);
    else
        document.setKVOPrimitiveValue(*updated, attribute);
}
