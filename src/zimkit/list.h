// List and dictionary helpers: map, filter, group, sort, bounded access and counters.
#pragma once

#include <QHash>
#include <QList>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zimkit_detail {
template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

/// `from` and `to` of a slice of `length` elements as `sliceFrom` reads them, clipped to [0, length].
inline std::pair<qsizetype, qsizetype> sliceBounds(qsizetype length, qsizetype from, qsizetype to)
{
    if (from < 0)
        from += length;
    if (to <= 0)
        to += length;
    return { std::clamp<qsizetype>(from, 0, length), std::clamp<qsizetype>(to, 0, length) };
}
} // namespace zimkit_detail

/// Each element mapped, in order. When the block answers a std::optional, the none results are left
/// out (the callers that map to "value or nothing"); otherwise none is dropped.
template <typename T, typename F> auto zrMap(const QList<T>& list, F&& block)
{
    using R = std::invoke_result_t<F, const T&>;
    if constexpr (zimkit_detail::IsOptional<R>::value) {
        QList<typename R::value_type> result;
        result.reserve(list.size());
        for (const T& element : list)
            if (auto mapped = block(element))
                result.append(std::move(*mapped));
        return result;
    } else {
        QList<R> result;
        result.reserve(list.size());
        for (const T& element : list)
            result.append(block(element));
        return result;
    }
}

/// The elements the block accepts, in order.
template <typename T, typename F> QList<T> zrFilter(const QList<T>& list, F&& accept)
{
    QList<T> result;
    for (const T& element : list)
        if (accept(element))
            result.append(element);
    return result;
}

/// Sorted ascending by the key the block gives; equal keys keep their order.
template <typename T, typename F> QList<T> zrSortBy(const QList<T>& list, F&& key)
{
    QList<T> result = list;
    std::stable_sort(result.begin(), result.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return result;
}

/// One call of `block(key, elements)` per group of elements with equal keys, the groups in the order
/// their first element appears; answers the block results in that order.
template <typename T, typename K, typename B> auto zrGroupBy(const QList<T>& list, K&& key, B&& block)
{
    using Key = std::decay_t<std::invoke_result_t<K, const T&>>;
    using R = std::invoke_result_t<B, const Key&, const QList<T>&>;
    QList<Key> order;
    QList<QList<T>> groups;
    for (const T& element : list) {
        const Key k = key(element);
        const auto it = std::find(order.begin(), order.end(), k);
        if (it == order.end()) {
            order.append(k);
            groups.append({ element });
        } else {
            groups[it - order.begin()].append(element);
        }
    }
    QList<R> result;
    for (qsizetype g = 0; g < order.size(); ++g)
        result.append(block(order.at(g), groups.at(g)));
    return result;
}

/// The element at `index`, or none outside the bounds.
template <typename T> std::optional<T> at(const QList<T>& list, qsizetype index)
{
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

/// The elements from `from` up to, not including, `to`; negative indexes count from the end, an end
/// of 0 means the end, indexes past either end are clipped.
template <typename T> QList<T> sliceFrom(const QList<T>& list, qsizetype from, qsizetype to)
{
    const auto [start, end] = zimkit_detail::sliceBounds(list.size(), from, to);
    return end > start ? list.mid(start, end - start) : QList<T>();
}

/// Adds 1 to the count of `key` (absent counts as 0) and answers the new count.
template <typename K> int incrementCounterForKey(QHash<K, int>& counters, const K& key) { return ++counters[key]; }
