#pragma once

#include <numeric>
#include <vector>

namespace letravo::ocrtool {

// Items 0..n-1 joined into groups, one pair at a time.
class DisjointSets {
public:
    explicit DisjointSets(int n) : m_parent(size_t(n)) {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }

    void join(int a, int b) { m_parent[size_t(find(a))] = find(b); }

    // The groups, each in increasing order, ordered by their root item.
    std::vector<std::vector<int>> groups() {
        std::vector<std::vector<int>> byRoot(m_parent.size());
        for (int i = 0; i < int(m_parent.size()); ++i)
            byRoot[size_t(find(i))].push_back(i);
        std::erase_if(byRoot, [](const std::vector<int>& g) { return g.empty(); });
        return byRoot;
    }

private:
    int find(int i) {
        while (m_parent[size_t(i)] != i)
            i = m_parent[size_t(i)] = m_parent[size_t(m_parent[size_t(i)])];
        return i;
    }

    std::vector<int> m_parent;
};

} // namespace letravo::ocrtool
