// The rows that sort strictly after (or before) one row of an order, as a predicate: a long list
// reads its next page from where the last one ended (keyset paging), and finds a row's place by
// counting the rows before it, with indexed conditions instead of an OFFSET that reads and drops
// every row in front of it.
//
// The order is the one fetches give: each key ascending or descending, absent values first when
// ascending and last when descending, decimals by value. It should end in a key that no two rows
// share (the uid), or rows of equal keys are neither before nor after each other.
#pragma once

#include "store/predicate.h"

#include <QList>
#include <QVariantList>

/// Rows after `anchor` (one value per sort descriptor, in order) when `after`, else rows before it:
/// one condition, for counting.
Predicate keysetPredicate(const QList<SortDescriptor>& order, const QVariantList& anchor, bool after);

/// The rows after `anchor` as conditions to read one after the other (each to its end before the
/// next), for reading the next rows in order: each is a range of the first key joined by AND, which
/// an index on that key serves in its order, so that reading a page costs the page and not the
/// rows before it (one condition with OR makes SQLite sort every row after the anchor).
QList<Predicate> keysetSegmentsAfter(const QList<SortDescriptor>& order, const QVariantList& anchor);
