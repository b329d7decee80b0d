/*
 * Joins the chosen parts of a document list query into one predicate. Every list predicate built
 * here ends with the not-deleted test, so no combination of node, search and filter lets a
 * soft-deleted document through.
 */
#include "browse/document_list_predicate.h"

#include "browse/data_search_predicate.h"

Predicate zrNotDeletedPredicate()
{
    static const Predicate p = Predicate::notEqual(QStringLiteral("deleted_"), true);
    return p;
}

std::optional<Predicate> zrDocumentSearchPredicate(ObjectContext* moc, const QString& searchText)
{
    if (searchText.isEmpty())
        return std::nullopt;
    // A fresh translator each time: the linked titles it looks up may have changed since.
    return ZRDataSearchPredicate(moc).predicateFromSearchString(searchText);
}

Predicate zrDocumentListPredicate(const std::optional<Predicate>& node, const std::optional<Predicate>& search,
    const std::optional<Predicate>& filter)
{
    QList<Predicate> parts;
    // Absent and empty parts are both skipped; with none left, the not-deleted test is returned
    // without an AND.
    for (const std::optional<Predicate>* part : { &node, &search, &filter })
        if (*part && !(*part)->isEmpty())
            parts.append(**part);
    parts.append(zrNotDeletedPredicate());
    return parts.size() == 1 ? parts.first() : Predicate::all(parts);
}
