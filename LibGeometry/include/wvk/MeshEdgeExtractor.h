#pragma once

#include "wvk/Array.h"
#include "wvk/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvk {

// Collects the distinct edges of indexed primitives (each edge once,
// whatever its direction and however many primitives share it).
class MeshEdgeExtractor {
public:
    MeshEdgeExtractor();

    // indexCount / verticesPerPrimitive primitives, one after the other.
    void addPrimitives(unsigned int verticesPerPrimitive, const unsigned int* indices, size_t indexCount);
    void addPrimitives(unsigned int verticesPerPrimitive, const Array<unsigned int>& indices);
    // Faces written as a vertex count followed by that many indices. A
    // malformed list is refused as a whole.
    void addFaceList(const Array<unsigned int>& faceList);

    // Two indices per edge, smaller first, edges in ascending key order.
    // May be asked again after more primitives were added.
    ref<Array<unsigned int>> lineIndices();

private:
    void addPrimitive(const unsigned int* vertexIndices, unsigned int vertexCount);
    void compact();
    void compactIfGrown();

    // Key values; sorted and made unique when the lines are asked for.
    std::vector<int64_t> m_edgeKeys;
    size_t m_numSortedKeys;
};

} // namespace wvk
