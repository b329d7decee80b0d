/*
 * Converts between tag records and the titles that stand for them, and filters tags for
 * completion. Going to titles loses the record, so the way back looks each title up in the context
 * and makes a tag where none matches. Completion is a separate path that works on a list the
 * caller already holds, without a fetch.
 */
#include "browse/tags_transformer.h"

#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "store/predicate.h"

#include <algorithm>

QStringList QvTagsTransformer::transformedValue(const QList<TagSchema*>& tags)
{
    QStringList titles;
    for (const TagSchema* tag : tags)
        if (tag && !tag->title().isEmpty())
            titles.append(tag->title());
    // Stable, so titles the locale ranks as equal keep the order of their records.
    std::stable_sort(titles.begin(), titles.end(),
        [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    return titles;
}

std::optional<QList<TagSchema*>> QvTagsTransformer::reverseTransformedValue(
    ObjectContext* moc, const QStringList& titles)
{
    if (!moc)
        return std::nullopt;
    QList<TagSchema*> tags;
    for (const QString& title : titles) {
        // Exact on purpose: "tax" and "Tax" are two tags. A deleted tag is never taken back.
        const auto found = qvFetch(moc, TagSchema::schemaEntityName(), [&](FetchRequest& request) {
            request.predicate = Predicate::equal(QStringLiteral("title"), title)
                && Predicate::notEqual(QStringLiteral("deleted_"), true);
            request.fetchLimit = 1;
        });
        // A failed fetch is kept apart from an empty result: making a tag here could duplicate one
        // that exists.
        if (!found) {
            log().warn(QStringLiteral("Error fetching tags: the lookup of one title failed"));
            continue;
        }
        auto* tag = found->isEmpty() ? nullptr : dynamic_cast<TagSchema*>(found->first());
        if (!tag) {
            tag = TagSchema::qvCreateRecordWithMoc(moc, QString(), title);
            if (!tag)
                continue;
            log().info(QStringLiteral("#tags New tag %1").arg(tag->uid()));
        }
        tags.append(tag);
    }
    return tags;
}

QList<TagSchema*> zrTagCompletions(const QList<ManagedObject*>& arranged, const QString& substring)
{
    QList<TagSchema*> tags;
    for (ManagedObject* object : arranged) {
        auto* tag = dynamic_cast<TagSchema*>(object);
        // Archived tags are not offered, yet reverseTransformedValue still finds one when its
        // exact title is given.
        if (!tag || tag->deleted_() || tag->archived())
            continue;
        // Typing "cafe" offers "Café au lait".
        if (Predicate::matchText(
                int(Predicate::Op::BeginsWith), Predicate::CaseDiacriticInsensitive, tag->title(), substring))
            tags.append(tag);
    }
    return tags;
}

// Expects no null entries; zrTagCompletions puts none in its list.
QStringList zrTagTitles(const QList<TagSchema*>& tags)
{
    QStringList titles;
    for (const TagSchema* tag : tags)
        titles.append(tag->title());
    return titles;
}
