/*
 * Turns a search term into a predicate over documents. A domain or a leading sign picks the key
 * paths; the default list then becomes a free-text search, and other lists go to the base class's
 * translation, which works one key path at a time through the overrides here. Titles of linked
 * records are resolved first by a fetch in the given context, and only the uids found end up in
 * the predicate. The result is therefore a snapshot: a record renamed later does not change a
 * predicate already built.
 */
#include "browse/data_search_predicate.h"

#include "model/context_helpers.h"
#include "model/library_environment.h"
#include "model/schema.h"

namespace {

const QString kCategoryTitle = QStringLiteral("qvCategoryTitle");
const QString kContactTitle = QStringLiteral("qvContactTitle");
const QString kTagTitles = QStringLiteral("qvTagsAsCommaSeparatedString");

// The agreed value for "no linked record matches". freeTextPredicate recognises such a part by
// comparing with it, so keyPathPredicate has to return this and not some equivalent, such as a
// test against an empty list.
const Predicate& falsePredicate()
{
    static const Predicate p = Predicate::constant(false);
    return p;
}

} // namespace

ZRDataSearchPredicate::ZRDataSearchPredicate(ObjectContext* moc)
    : m_moc(moc)
{
}

const QStringList& ZRDataSearchPredicate::defaultKeyPaths()
{
    static const QStringList keys { QStringLiteral("content"), QStringLiteral("notes"), QStringLiteral("title"),
        QStringLiteral("name"), QStringLiteral("currencyCode"), kCategoryTitle, kContactTitle, kTagTitles };
    return keys;
}

QStringList ZRDataSearchPredicate::attributeNamesForDomain(const QString& domain, QString& value) const
{
    QString effective = domain;
    // Only a null domain looks at the sign. An empty domain that is not null passes by this block,
    // matches none of the prefixes below and ends with the empty list.
    if (effective.isNull()) {
        if (value.startsWith(QLatin1Char('#')))
            effective = QStringLiteral("tag");
        else if (value.startsWith(QLatin1Char('@')))
            effective = QStringLiteral("contact");
        else if (value.startsWith(QLatin1Char('$')))
            effective = QStringLiteral("category");
        else
            return defaultKeyPaths();
        // Changes the caller's string: "#rent" comes back as "rent", with the tag domain chosen.
        value.remove(0, 1);
    }
    // Two letters are needed here because category and contact share the "c"; a bare "c" selects
    // neither. The comparison is case-sensitive.
    if (effective.startsWith(QLatin1String("ca")))
        return { kCategoryTitle };
    if (effective.startsWith(QLatin1Char('p')) || effective.startsWith(QLatin1String("co")))
        return { kContactTitle };
    if (effective.startsWith(QLatin1Char('t')))
        return { kTagTitles };
    return {};
}

std::optional<Predicate> ZRDataSearchPredicate::predicateForOption(const QString&) const { return std::nullopt; }

ZRValueContext ZRDataSearchPredicate::valueContext() const { return zrValueContext(m_moc); }

Predicate ZRDataSearchPredicate::textPredicate(const QStringList& keyPaths, const QString& text) const
{
    // Compares contents and order, not identity, so the same eight paths passed by another caller
    // also take the free-text route.
    if (keyPaths == defaultKeyPaths())
        return freeTextPredicate(text);
    return ZRSearchPredicate::textPredicate(keyPaths, text);
}

Predicate ZRDataSearchPredicate::freeTextPredicate(const QString& text) const
{
    // The document's own fields are one search of the store's text index; linked titles that
    // match nothing are left out.
    QStringList own;
    QList<Predicate> parts;
    for (const QString& keyPath : defaultKeyPaths()) {
        if (keyPath != kCategoryTitle && keyPath != kContactTitle && keyPath != kTagTitles) {
            own.append(keyPath);
            continue;
        }
        // Each linked title costs a fetch of its own, made while the predicate is being built.
        Predicate part = keyPathPredicate(keyPath, Predicate::Op::Contains, text);
        if (part != falsePredicate())
            parts.append(std::move(part));
    }
    // The own-field search stands first and is present even when no title matched; it is then the
    // only part and is returned without a wrapper. With one matching category and no contact or
    // tag there are two parts, joined by "any".
    parts.prepend(Predicate::containsText(own, text));
    return parts.size() == 1 ? parts.front() : Predicate::any(parts);
}

Predicate ZRDataSearchPredicate::keyPathPredicate(const QString& keyPath, Predicate::Op op, const QString& text) const
{
    QString entity;
    QString key;
    if (keyPath == kCategoryTitle) {
        entity = CategorySchema::schemaEntityName();
        key = QStringLiteral("category");
    } else if (keyPath == kContactTitle) {
        entity = ContactSchema::schemaEntityName();
        key = QStringLiteral("contact");
    } else if (keyPath == kTagTitles) {
        entity = TagSchema::schemaEntityName();
        key = QStringLiteral("tagsJson");
    } else {
        return ZRSearchPredicate::keyPathPredicate(keyPath, op, text);
    }
    const QStringList uids = liveUidsWithTitle(entity, op, text);
    if (uids.isEmpty())
        return falsePredicate();
    // A document can hold several tags, so the test counts how many of the uids it carries and
    // asks for at least one.
    if (keyPath == kTagTitles)
        return Predicate::flagCount(key, Predicate::Op::GreaterOrEqual, 1, uids);
    // One match gives a plain equality; two contacts A and B give a membership test on [A, B].
    if (uids.size() == 1)
        return Predicate::equal(key, uids.front());
    return Predicate::in(key, QVariantList(uids.begin(), uids.end()));
}

QStringList ZRDataSearchPredicate::liveUidsWithTitle(
    const QString& entityName, Predicate::Op op, const QString& text) const
{
    if (!m_moc)
        return {};
    const auto found = qvFetch(m_moc, entityName, [&](FetchRequest& request) {
        // A text anywhere in the title is one query of the entity's text index (the same rows as
        // CONTAINS[cd]); a prefix is a range of the folded-title index.
        const QString title = QStringLiteral("title");
        request.predicate = Predicate::all(
            { op == Predicate::Op::Contains ? Predicate::containsText({ title }, text)
                                            : Predicate::compare(title, op, text, Predicate::CaseDiacriticInsensitive),
                Predicate::notEqual(QStringLiteral("deleted_"), true) });
        // A fixed order makes the same matches yield the same uid list, and so the same predicate.
        request.sortDescriptors = { { QStringLiteral("uid"), true } };
        request.propertiesToFetch = { QStringLiteral("uid") };
    });
    QStringList uids;
    // A failed fetch leaves the list empty and is treated like a title that matches nothing.
    if (found)
        for (const ManagedObject* record : *found) {
            const QString uid = record->textValue(QStringLiteral("uid"));
            // Repeated uids are dropped, so two records sharing one uid still lead to the equality
            // test in keyPathPredicate.
            if (!uid.isEmpty() && !uids.contains(uid))
                uids.append(uid);
        }
    return uids;
}
