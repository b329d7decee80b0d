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

/// Rows after `anchor` (one value per sort descriptor, in order) when `after`, else rows before it.
Predicate keysetPredicate(const QList<SortDescriptor>& order, const QVariantList& anchor, bool after);
