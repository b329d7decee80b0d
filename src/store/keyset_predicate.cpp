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
