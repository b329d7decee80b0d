// A small ordered map from attribute index to a value, for the few changed attributes an object
// tracks: a sorted vector (a third of an empty std::map's size, and one allocation once used).
// The subset of std::map's interface the tracking uses, with the same meaning.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

template <class V> class AttributeMap {
public:
    using value_type = std::pair<int, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }

    iterator find(int key)
    {
        const iterator it = lower(key);
        return it != m_items.end() && it->first == key ? it : m_items.end();
    }
    const_iterator find(int key) const
    {
        const const_iterator it = lower(key);
        return it != m_items.end() && it->first == key ? it : m_items.end();
    }
    size_t count(int key) const { return find(key) != end() ? 1 : 0; }
    const V& at(int key) const
    {
        const const_iterator it = find(key);
        if (it == end())
            throw std::out_of_range("AttributeMap::at");
        return it->second;
    }
    V& operator[](int key)
    {
        const iterator it = lower(key);
        if (it != m_items.end() && it->first == key)
            return it->second;
        return m_items.insert(it, value_type(key, V()))->second;
    }
    /// Inserts unless the key is present (as std::map::emplace).
    void emplace(int key, V value)
    {
        const iterator it = lower(key);
        if (it == m_items.end() || it->first != key)
            m_items.insert(it, value_type(key, std::move(value)));
    }
    void erase(iterator it) { m_items.erase(it); }
    void erase(int key)
    {
        if (const iterator it = find(key); it != m_items.end())
            m_items.erase(it);
    }

private:
    iterator lower(int key)
    {
        return std::lower_bound(
            m_items.begin(), m_items.end(), key, [](const value_type& item, int k) { return item.first < k; });
    }
    const_iterator lower(int key) const
    {
        return std::lower_bound(
            m_items.begin(), m_items.end(), key, [](const value_type& item, int k) { return item.first < k; });
    }

    std::vector<value_type> m_items;
};
