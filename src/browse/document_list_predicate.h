// The predicate of the document list: what the sidebar node, the search field and the filter bar
// each let through, and never a soft-deleted record.
#pragma once

#include "store/predicate.h"

#include <QString>

#include <optional>

class ObjectContext;

/// "(deleted_ <> TRUE)", the part every list predicate ends with.
Predicate zrNotDeletedPredicate();

/// The search text translated over the live records of `moc`; none for an empty text or one that
/// yields no term.
std::optional<Predicate> zrDocumentSearchPredicate(ObjectContext* moc, const QString& searchText);

/// The parts that are given, in the order node, search, filter bar, then "(deleted_ <> TRUE)":
/// the only part alone when there is one, else their AND.
Predicate zrDocumentListPredicate(const std::optional<Predicate>& node, const std::optional<Predicate>& search,
    const std::optional<Predicate>& filter);
