// A memory with a limit: values by key, each at the cost it names. With a
// cost of 1 the limit counts entries; a memory of listings may count their
// bytes. Putting a value in forgets the least recently used first while the
// kept ones and the new one would cost more than the limit; the new one is
// kept even when it alone costs more, as the latest is the one a caller is
// about to use. A look that counts as a use (host_bounded_use) makes an
// entry the most recent; one that does not (host_bounded_find) leaves the
// order alone, for a memory that forgets the oldest put in. Its start is
// HostBounded<...>{}, so it resets with the state block that holds it.
#ifndef PLATFORM_HOST_HOST_BOUNDED_H
#define PLATFORM_HOST_HOST_BOUNDED_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <type_traits>
#include <unordered_map>
#include <utility>

template <class Key, class Value, size_t LIMIT, class Hash = std::hash<Key>> struct HostBounded {
    struct Kept {
        Value value;
        size_t cost;
        uint64_t used;   // the clock at its last use
    };
    std::unordered_map<Key, Kept, Hash> kept;
    std::map<uint64_t, Key> by_use;   // the least recently used first
    uint64_t clock = 0;
    size_t cost = 0;   // of everything kept
};

// The value kept under key, or null.
template <class K, class V, size_t L, class H>
V* host_bounded_find(HostBounded<K, V, L, H>& m, const std::type_identity_t<K>& key)
{
    auto it = m.kept.find(key);
    return it == m.kept.end() ? nullptr : &it->second.value;
}

// The same, and the entry is the most recently used from now on.
template <class K, class V, size_t L, class H>
V* host_bounded_use(HostBounded<K, V, L, H>& m, const std::type_identity_t<K>& key)
{
    auto it = m.kept.find(key);
    if (it == m.kept.end())
        return nullptr;
    m.by_use.erase(it->second.used);
    it->second.used = ++m.clock;
    m.by_use.emplace(it->second.used, key);
    return &it->second.value;
}

template <class K, class V, size_t L, class H>
void host_bounded_erase(HostBounded<K, V, L, H>& m, const std::type_identity_t<K>& key)
{
    auto it = m.kept.find(key);
    if (it == m.kept.end())
        return;
    m.cost -= it->second.cost;
    m.by_use.erase(it->second.used);
    m.kept.erase(it);
}

// A kept entry costs this from now on (its listing grew or shrank); what it
// adds is forgotten at the next put.
template <class K, class V, size_t L, class H>
void host_bounded_recost(HostBounded<K, V, L, H>& m, const std::type_identity_t<K>& key, size_t cost)
{
    auto it = m.kept.find(key);
    if (it == m.kept.end())
        return;
    m.cost = m.cost - it->second.cost + cost;
    it->second.cost = cost;
}

// Keeps value under key in place of what was kept there, as the most
// recently used; forgot(key, value) sees each entry forgotten to make room,
// before it goes (a descriptor it holds to close, say).
template <class K, class V, size_t L, class H, class Forgot>
V& host_bounded_put(HostBounded<K, V, L, H>& m, const std::type_identity_t<K>& key, V value, size_t cost, Forgot forgot)
{
    host_bounded_erase(m, key);
    while (!m.kept.empty() && m.cost + cost > L) {
        K oldest = m.by_use.begin()->second;
        forgot(oldest, m.kept.find(oldest)->second.value);
        host_bounded_erase(m, oldest);
    }
    uint64_t used = ++m.clock;
    m.by_use.emplace(used, key);
    m.cost += cost;
    return m.kept.emplace(key, typename HostBounded<K, V, L, H>::Kept{std::move(value), cost, used})
        .first->second.value;
}

template <class K, class V, size_t L, class H>
V& host_bounded_put(HostBounded<K, V, L, H>& m, const std::type_identity_t<K>& key, V value, size_t cost = 1)
{
    return host_bounded_put(m, key, std::move(value), cost, [](const K&, V&) {});
}

#endif
