#pragma once
// A small map that keeps its keys in insertion order. Track configurations and their boxes are few
// (a handful per take), and their order is part of what the panels show and the engine files list, so a
// vector with linear lookup serves better than a hash or a sorted map.

#include <QList>

#include <algorithm>
#include <utility>
#include <vector>

namespace vorn {

template <typename K, typename V> class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    bool contains(const K& key) const { return find(key) != nullptr; }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    V* find(const K& key) {
        auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        return it == m_entries.end() ? nullptr : &it->second;
    }
    const V* find(const K& key) const { return const_cast<OrderedMap*>(this)->find(key); }

    // Replaces the value of a present key in its place; a new key goes to the end.
    void insert(const K& key, V value) {
        if (V* v = find(key))
            *v = std::move(value);
        else
            m_entries.emplace_back(key, std::move(value));
    }

    bool remove(const K& key) {
        auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        if (it == m_entries.end())
            return false;
        m_entries.erase(it);
        return true;
    }

    void clear() { m_entries.clear(); }

    QList<K> keys() const {
        QList<K> out;
        out.reserve(size());
        for (const Entry& e : m_entries)
            out.append(e.first);
        return out;
    }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }

    bool operator==(const OrderedMap& o) const { return m_entries == o.m_entries; }

private:
    std::vector<Entry> m_entries;
};

} // namespace vorn
