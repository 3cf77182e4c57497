#pragma once

#include <cstdint>

namespace wvk {

// An undirected edge between two vertex indices, the smaller one first.
class EdgeKey {
public:
    EdgeKey(unsigned int vertexIndex1, unsigned int vertexIndex2)
        : m_index1(vertexIndex1 < vertexIndex2 ? vertexIndex1 : vertexIndex2),
          m_index2(vertexIndex1 < vertexIndex2 ? vertexIndex2 : vertexIndex1) {}

    unsigned int index1() const { return m_index1; }
    unsigned int index2() const { return m_index2; }

    bool operator==(const EdgeKey& other) const { return m_index1 == other.m_index1 && m_index2 == other.m_index2; }
    bool operator!=(const EdgeKey& other) const { return !(*this == other); }
    bool operator<(const EdgeKey& other) const {
        return m_index1 < other.m_index1 || (m_index1 == other.m_index1 && m_index2 < other.m_index2);
    }

    // (index1 << 32) | index2 as a signed value: key order is the order the
    // mesh edge extractor gives its edges in.
    int64_t toKey() const {
        return static_cast<int64_t>((static_cast<uint64_t>(m_index1) << 32) | static_cast<uint64_t>(m_index2));
    }
    static EdgeKey fromKey(int64_t key) {
        const uint64_t bits = static_cast<uint64_t>(key);
        return EdgeKey(static_cast<unsigned int>(bits >> 32), static_cast<unsigned int>(bits & 0xFFFFFFFFu));
    }

private:
    unsigned int m_index1;
    unsigned int m_index2;
};

} // namespace wvk
