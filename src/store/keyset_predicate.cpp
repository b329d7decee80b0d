#include "store/keyset_predicate.h"

namespace {

bool absent(const QVariant& v) { return !v.isValid() || v.isNull(); }

/// Rows whose value of `key` comes after (`later`) or before `value` in the key's direction.
Predicate beyond(const QString& key, const QVariant& value, bool ascending, bool later)
{
    // Absent values are the smallest: first going up, last going down.
    const bool upwards = ascending == later;
    if (absent(value))
        return upwards ? !Predicate::isNull(key) : Predicate::constant(false);
    if (upwards)
        return Predicate::compare(key, Predicate::Op::Greater, value);
    return Predicate::compare(key, Predicate::Op::Less, value) || Predicate::isNull(key);
}

/// Rows that share the value. BETWEEN compares as the order does (decimals by value: "10" = "10.00"),
/// where = would compare decimal texts.
Predicate same(const QString& key, const QVariant& value)
{
    return absent(value) ? Predicate::isNull(key) : Predicate::between(key, value, value);
}

} // namespace

Predicate keysetPredicate(const QList<SortDescriptor>& order, const QVariantList& anchor, bool after)
{
    QList<Predicate> alternatives;
    QList<Predicate> equalBefore;
    for (qsizetype i = 0; i < order.size() && i < anchor.size(); ++i) {
        const SortDescriptor& s = order[i];
        QList<Predicate> parts = equalBefore;
        parts.append(beyond(s.key, anchor[i], s.ascending, after));
        alternatives.append(Predicate::all(parts));
        equalBefore.append(same(s.key, anchor[i]));
    }
    return alternatives.isEmpty() ? Predicate::constant(false) : Predicate::any(alternatives);
}

QList<Predicate> keysetSegmentsAfter(const QList<SortDescriptor>& order, const QVariantList& anchor)
{
    if (order.isEmpty() || anchor.isEmpty())
        return {};
    const SortDescriptor& first = order.first();
    const QVariant& value = anchor.first();
    const Predicate restAfter
        = order.size() > 1 ? keysetPredicate(order.mid(1), anchor.mid(1), true) : Predicate::constant(false);
    const Predicate present = Predicate::notEqual(first.key, QVariant());
    if (absent(value)) {
        // Absent values first going up: the rest of them, then every present one; last going down.
        const Predicate rest = Predicate::isNull(first.key) && restAfter;
        return first.ascending ? QList<Predicate> { rest, present } : QList<Predicate> { rest };
    }
    const Predicate range = Predicate::compare(
        first.key, first.ascending ? Predicate::Op::GreaterOrEqual : Predicate::Op::LessOrEqual, value);
    // Past the anchor in its first key (absent values, read by the second condition going down, left
    // out), or level with it and past it in the others.
    const Predicate within = range
        && ((beyond(first.key, value, first.ascending, true) && present) || (same(first.key, value) && restAfter));
    if (first.ascending)
        return { within };
    return { within, Predicate::isNull(first.key) };
}
