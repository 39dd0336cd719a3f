#pragma once
// A map that keeps its keys in insertion order. Most are small (track configurations, the cameras of a
// take) and their order is part of what the panels show and the engine files list, so the entries are a
// vector searched linearly; past a few dozen entries a hash index finds keys instead, so that filling a
// map from a file of many entries stays linear. The index is kept up to date by every change, so that
// reading a map shared between threads changes nothing. Keys must not be changed through iterators.

#include <QHash>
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
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &m_entries[std::size_t(i)].second;
    }
    const V* find(const K& key) const { return const_cast<OrderedMap*>(this)->find(key); }

    // Replaces the value of a present key in its place; a new key goes to the end.
    void insert(const K& key, V value) {
        if (V* v = find(key)) {
            *v = std::move(value);
            return;
        }
        m_entries.emplace_back(key, std::move(value));
        if (!m_index.isEmpty())
            m_index.insert(key, qsizetype(m_entries.size() - 1));
        else if (m_entries.size() > LinearLimit)
            rebuildIndex();
    }

    bool remove(const K& key) {
        const qsizetype i = indexOf(key);
        if (i < 0)
            return false;
        m_entries.erase(m_entries.begin() + i);
        rebuildIndex();
        return true;
    }

    void clear() {
        m_entries.clear();
        m_index.clear();
    }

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
    static constexpr std::size_t LinearLimit = 32;

    qsizetype indexOf(const K& key) const {
        if (!m_index.isEmpty())
            return m_index.value(key, -1);
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].first == key)
                return qsizetype(i);
        return -1;
    }
    void rebuildIndex() {
        m_index.clear();
        if (m_entries.size() <= LinearLimit)
            return;
        m_index.reserve(qsizetype(m_entries.size()));
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].first, qsizetype(i));
    }

    std::vector<Entry> m_entries;
    QHash<K, qsizetype> m_index; // empty while the map is small
};

} // namespace vorn
