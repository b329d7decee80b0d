/*
 * Derives a document's contact and category from what other stored documents already hold, and
 * passes a choice on to documents that lack one. Guesses come from a vote: matching documents are
 * fetched and the most frequent value of one attribute wins. The assigning functions change the
 * given document first, then fetch the candidates and write through their setters. The title
 * variants resolve a title to a record and continue through the uid variants.
 */
#include "model/smart_assignment.h"

#include "model/context_helpers.h"
#include "model/document_links.h"
#include "model/document_values.h"
#include "model/schema.h"

#include <algorithm>

namespace {

Predicate live()
{
    return Predicate::notEqual(QStringLiteral("deleted_"), true)
        && Predicate::notEqual(QStringLiteral("archived"), true);
}

Predicate present(const QString& key) { return !Predicate::isNull(key); }

// An empty token string is no signature at all: matching it would reach every unlinked document
// whose text gave none.
std::optional<QString> tokenString(const DocumentSchema& document)
{
    const QString token = tokenStringForPosition(document);
    return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
}

// A failed fetch gives an empty list, so the spreading below then changes no other document and
// reports nothing.
QList<DocumentSchema*> documentsMatching(ObjectContext* moc, const Predicate& predicate)
{
    QList<DocumentSchema*> out;
    if (const auto fetched = qvFetch(moc, DocumentSchema::schemaEntityName(), predicate))
        for (ManagedObject* o : *fetched)
            if (auto* d = dynamic_cast<DocumentSchema*>(o))
                out.append(d);
    return out;
}

QString orNull(const std::optional<QString>& value) { return value.value_or(QString()); }

} // namespace

std::optional<QString> qvMostFrequentValue(
    const DocumentSchema& document, const QString& keyPath, const Predicate& predicate)
{
    ObjectContext* moc = document.context();
    if (!moc)
        return std::nullopt;
    // The predicate is used as given: a caller that wants deleted and archived documents kept out
    // of the vote must say so in it.
    FetchRequest request(DocumentSchema::schemaEntityName(), predicate);
    request.propertiesToFetch = { keyPath };
    const auto rows = qvFetchRequest(moc, request);
    if (!rows)
        return std::nullopt;
    // Counted here rather than grouped in SQL, so a child context's unsaved links take part too; only
    // the one attribute is loaded.
    struct Group {
        QVariant value;
        qint64 count = 0;
    };
    std::vector<Group> groups;
    // Holds positions in `groups` rather than pointers, because the vector moves its elements as
    // it grows.
    QHash<QString, size_t> indexOf;
    for (const ManagedObject* row : *rows) {
        const QVariant value = row->value(keyPath);
        // A missing value and an empty text share one group under the empty key; the callers here
        // exclude missing values with present().
        const QString key = value.toString();
        const auto it = indexOf.constFind(key);
        if (it == indexOf.cend()) {
            indexOf.insert(key, groups.size());
            groups.push_back({ value, 1 });
        } else {
            ++groups[*it].count;
        }
    }
    // A stable sort keeps first-seen order among equal counts: rows A, B, B, A, C give A 2, B 2, C
    // 1, and A is returned.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
    if (groups.empty() || groups.front().value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return groups.front().value.toString();
}

std::optional<QString> qvGuessContact(const DocumentSchema& document)
{
    const std::optional<QString> token = tokenString(document);
    const QString uid = document.uid();
    // Without a uid the document could not be excluded from its own vote.
    if (!token || uid.isNull())
        return std::nullopt;
    return qvMostFrequentValue(document, QStringLiteral("contact"),
        live() && Predicate::notEqual(QStringLiteral("uid"), uid) && present(QStringLiteral("contact"))
            && Predicate::equal(QStringLiteral("metaData"), *token));
}

void qvAssignSmartContactWithUid(
    DocumentSchema& document, const std::optional<QString>& uid, bool updateOtherCandidates, bool updateCategory)
{
    std::optional<QString> category;
    if (updateCategory && uid) {
        // Counted before the contact is set below. Unsaved links count too, so in the other order
        // this document's present category would vote for the new contact.
        category = qvMostFrequentValue(document, QStringLiteral("category"),
            live() && Predicate::equal(QStringLiteral("contact"), *uid) && present(QStringLiteral("category")));
        if (category)
            document.setCategory(*category);
    }
    document.setContact(orNull(uid));
    if (!updateOtherCandidates)
        return;
    const std::optional<QString> token = tokenString(document);
    ObjectContext* moc = document.context();
    if (!token || !moc)
        return;
    // Both attributes must be missing, so a choice already made on another document is not
    // overwritten.
    const QList<DocumentSchema*> similar = documentsMatching(moc,
        live() && Predicate::isNull(QStringLiteral("contact")) && Predicate::isNull(QStringLiteral("category"))
            && Predicate::equal(QStringLiteral("metaData"), *token));
    for (DocumentSchema* other : similar) {
        other->setContact(orNull(uid));
        // Without a category from the vote this writes null, which changes nothing: the candidates
        // were fetched as having none.
        other->setCategory(orNull(category));
    }
}

void qvAssignSmartCategoryWithUid(
    DocumentSchema& document, const std::optional<QString>& uid, bool updateOtherCandidates)
{
    document.setCategory(orNull(uid));
    const QString contact = document.contact();
    ObjectContext* moc = document.context();
    // Unsetting the category stays with this document; it is not spread to the contact's others.
    if (!updateOtherCandidates || contact.isNull() || !uid || !moc)
        return;
    const QList<DocumentSchema*> unsorted = documentsMatching(moc,
        live() && Predicate::equal(QStringLiteral("contact"), contact)
            && Predicate::isNull(QStringLiteral("category")));
    for (DocumentSchema* other : unsorted)
        other->setCategory(*uid);
}

void qvAssignContactWithTitle(DocumentSchema& document, const QString& title)
{
    const BaseSchema* contact = qvAssignByTitleWithEntityName(document, ContactSchema::schemaEntityName(), title);
    if (contact && !contact->uid().isEmpty())
        qvAssignSmartContactWithUid(document, contact->uid(), true, true);
}

void qvAssignCategoryWithTitle(DocumentSchema& document, const QString& title)
{
    const BaseSchema* category = qvAssignByTitleWithEntityName(document, CategorySchema::schemaEntityName(), title);
    if (category && !category->uid().isEmpty())
        qvAssignSmartCategoryWithUid(document, category->uid(), true);
}
