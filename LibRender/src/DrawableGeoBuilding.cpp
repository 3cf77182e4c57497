// Building and rewriting the geometry of a DrawableGeo: normals, face lists,
// vertex-array builders, transformation, merging, 16-bit narrowing, welding.

#include "PrimitiveSetIndexReader.h"
#include "wvk/Assert.h"
#include "wvk/DrawableGeo.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUIntScoped.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/PrimitiveSetIndexedUShortScoped.h"
#include "wvk/VertexWelder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace wvk {

using primitive_set_detail::withIndexReader;

namespace {

// Largest index a 16-bit set may hold; 65535 is never stored.
const uint32_t MAX_USHORT_INDEX = 65534;

// Calls onTriangle(a, b, c) for every triangle of the set, strips and fans
// wound as getFaceIndices winds them. Point and line sets have none. False
// for a type without a triangle rule.
template <typename OnTriangle>
bool forEachTriangle(const PrimitiveSet& set, OnTriangle onTriangle) {
    const PrimitiveType type = set.primitiveType();
    switch (type) {
    case POINTS:
    case LINES:
    case LINE_LOOP:
    case LINE_STRIP:
        // True without a single call: these types are supported and simply have no triangles, so
        // callers raise no failure for them.
        return true;
    case TRIANGLES:
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        break;
    default:
        return false;
    }
    const size_t n = set.indexCount();
    withIndexReader(set, [&](auto i) {
        if (type == TRIANGLES) {
            // Leftover indices at the end are dropped: 7 indices give two triangles.
            for (size_t t = 0; t + 3 <= n; t += 3) onTriangle(i(t), i(t + 1), i(t + 2));
        } else if (n >= 3 && type == TRIANGLE_FAN) {
            const uint32_t centre = i(0);
            // A fan of n indices gives n - 2 triangles; five indices 0 to 4 give (0,1,2), (0,2,3)
            // and (0,3,4).
            for (size_t k = 2; k < n; ++k) onTriangle(centre, i(k - 1), i(k));
        } else if (n >= 3) {
            for (size_t k = 1; k + 1 < n; ++k) {
                // Every second triangle of a strip runs the other way round, so its last two
                // corners are swapped to keep one facing. Indices 0 1 2 3 give (0,1,2) and
                // (1,3,2).
                if (k % 2 == 1) {
                    onTriangle(i(k - 1), i(k), i(k + 1));
                } else {
                    onTriangle(i(k - 1), i(k + 1), i(k));
                }
            }
        }
    });
    return true;
}

// An owned index array of n elements (none for n = 0).
template <typename IndexT>
ref<Array<IndexT>> newIndexArray(size_t n) {
    ref<Array<IndexT>> indices = new Array<IndexT>;
    if (n > 0) indices->resize(n);
    return indices;
}

// A 16-bit copy of a 32-bit index array (empty without one). False when an
// index does not fit, which only a set indexing beyond its vertices has.
bool narrowIndices(const Array<uint32_t>* source, ref<Array<uint16_t>>* narrowed) {
    // The output is assigned only at the very end, so after a failure the caller's reference is
    // unchanged. convertIndicesToUShort relies on this when it tests for null.
    const size_t n = source ? source->size() : 0;
    ref<Array<uint16_t>> result = newIndexArray<uint16_t>(n);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t value = (*source)[k];
        if (value > MAX_USHORT_INDEX) return false;
        (*result)[k] = static_cast<uint16_t>(value);
    }
    *narrowed = result;
    return true;
}

// Copies count positions to merged[offset ...], transformed as points when a
// matrix is given (widened to double and narrowed back).
void copyPositions(const Array<Vec3f>& source, size_t count, const Mat4d* transformation, Array<Vec3f>* merged,
                   size_t offset) {
    if (!transformation) {
        merged->copyData(source, count, offset);
        return;
    }
    const Vec3f* src = source.ptr();
    // merged must already have room for offset + count elements; nothing is resized here.
    Vec3f* dst = merged->ptr() + offset;
    for (size_t k = 0; k < count; ++k) {
        dst[k] = Vec3f(Vec3d(src[k]).transformPoint(*transformation));
    }
}

// Borrows both pointers, so the drawable and the matrix must outlive the merge. A null
// transformation copies the positions as they are.
struct MergeSource {
    const DrawableGeo* drawable;
    const Mat4d* transformation;
};

// The positions a drawable offers: its vertex count, limited to its array.
size_t positionCount(const DrawableGeo& drawable, const Array<Vec3f>* vertices) {
    // The bundle's vertex count and the length of the position array need not agree; the smaller
    // one keeps every later copy inside the array.
    return vertices ? std::min(drawable.vertexCount(), vertices->size()) : 0;
}

// missingVertices: the check reported for a source with vertices but no array.
void mergeInto(DrawableGeo* target, const std::vector<MergeSource>& sources, const char* missingVertices) {
    // Only decides whether there is anything to merge at all; the real total is summed again below
    // from the positions on hand.
    size_t total = target->vertexCount();
    for (const MergeSource& source : sources) total += source.drawable->vertexCount();
    if (total == 0) return;

    // Held here: the target may be among the sources and loses its arrays below.
    const ref<Array<Vec3f>> ownVertices = target->vertexArray();
    const size_t ownCount = positionCount(*target, ownVertices.p());
    std::vector<ref<Array<Vec3f>>> sourceVertices;
    std::vector<size_t> sourceCounts;
    total = ownCount;
    // Arrays and counts are gathered before anything is written, so the merged array can be
    // allocated once at its final size.
    for (const MergeSource& source : sources) {
        ref<Array<Vec3f>> vertices = source.drawable->vertexArray();
        if (source.drawable->vertexCount() > 0) WVK_ASSERT_TEXT(vertices.notNull(), missingVertices);
        const size_t count = positionCount(*source.drawable, vertices.p());
        sourceVertices.push_back(vertices);
        sourceCounts.push_back(count);
        total += count;
    }

    ref<Array<Vec3f>> merged = new Array<Vec3f>;
    if (total > 0) merged->resize(total);
    // The target's own positions stay in front with their old numbers, so its existing primitive
    // sets remain valid as they are.
    if (ownCount > 0) merged->copyData(*ownVertices, ownCount, 0);
    size_t offset = ownCount;

    // Collected first: the target's own list must not grow while it is read.
    std::vector<ref<PrimitiveSet>> appended;
    for (size_t s = 0; s < sources.size(); ++s) {
        // Without positions its sets could index nothing.
        if (sourceCounts[s] == 0) continue;
        const DrawableGeo& other = *sources[s].drawable;
        // Each source's indices move up by the number of positions already placed. With 100 own
        // positions and a first source of 40, the second source starts at 140 and its index 3
        // becomes 143.
        const uint32_t base = static_cast<uint32_t>(offset);
        for (size_t p = 0; p < other.primitiveSetCount(); ++p) {
            const PrimitiveSet* primSet = other.primitiveSet(p);
            WVK_ASSERT(primSet);
            if (!primSet) continue;
            const size_t n = primSet->indexCount();
            ref<Array<uint32_t>> indices = newIndexArray<uint32_t>(n);
            withIndexReader(*primSet, [&](auto i) {
                uint32_t* out = indices->ptr();
                for (size_t k = 0; k < n; ++k) out[k] = i(k) + base;
            });
            // The result is a 32-bit set whatever width the source had, because shifted indices
            // can outgrow 16 bits. The source's set is not changed.
            appended.push_back(new PrimitiveSetIndexedUInt(primSet->primitiveType(), indices.p()));
        }
        copyPositions(*sourceVertices[s], sourceCounts[s], sources[s].transformation, merged.p(), offset);
        offset += sourceCounts[s];
    }

    for (const ref<PrimitiveSet>& set : appended) target->addPrimitiveSet(set.p());
    // Only positions and primitive sets are merged. The other attribute arrays no longer match the
    // new vertex numbers and go with the clear, which must come before the new positions are set.
    // Setting them also renews the bounding box.
    target->vertexBundle()->clear();
    target->setVertexArray(merged.p());
}

} // namespace

// Gives each vertex the normalized sum of the unit normals of its triangles, which smooths the
// shading across shared vertices. Vertices that are not shared keep the flat normal of their
// triangle.
void DrawableGeo::computeNormals() {
    if (m_vertexBundle->vertexCount() == 0) {
        // Without vertices an older normal array would match nothing, so it is removed.
        m_vertexBundle->setNormalArray(nullptr);
        return;
    }
    ref<Array<Vec3f>> vertexArr = m_vertexBundle->vertexArray();
    WVK_ASSERT(vertexArr.notNull());
    if (vertexArr.isNull()) return;

    const size_t vertexTotal = m_vertexBundle->vertexCount();
    // The normals must match the vertex count, but only indices within the position array can be
    // read.
    const size_t positionTotal = std::min(vertexTotal, vertexArr->size());
    const Vec3f* positions = vertexArr->ptr();
    std::vector<Vec3f> sums(vertexTotal, Vec3f::ZERO);

    // Every triangle weighs the same, whatever its area; a degenerate one adds zero.
    auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        if (a >= positionTotal || b >= positionTotal || c >= positionTotal) return;
        // The corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), towards a
        // viewer who sees them counter-clockwise.
        Vec3f n = (positions[b] - positions[a]) ^ (positions[c] - positions[a]);
        const float length = n.length();
        // Dividing by a zero length would produce NaN, which would then spread to every triangle
        // sharing one of these vertices.
        if (length > 0.0f) {
            n /= length;
        } else {
            n = Vec3f::ZERO;
        }
        // A vertex shared by faces with normals (0,0,1) and (1,0,0) collects (1,0,1), which is
        // scaled to about (0.71, 0, 0.71) at the end.
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    };

    for (const ref<PrimitiveSet>& prim : m_primitiveSets) {
        WVK_ASSERT_TEXT(prim.notNull(), "prim");
        if (prim.isNull()) continue;
        if (prim->primitiveType() == TRIANGLES) {
            WVK_ASSERT_TEXT(prim->indexCount() % 3 == 0, "indexCount%3 == 0");
        }
        if (!forEachTriangle(*prim, addTriangle)) WVK_FAIL_MSG("Unhandled primitive for normal calculation");
    }

    for (Vec3f& n : sums) {
        const float length = n.length();
        // Vertices used by no triangle, and those whose normals cancel out, keep a zero normal.
        if (length > 0.0f) {
            n /= length;
        } else {
            n = Vec3f::ZERO;
        }
    }
    m_vertexBundle->setNormalArray(new Array<Vec3f>(sums));
}

// Writes one record per triangle, the count 3 followed by three indices, in the form
// setFromFaceList reads. Strips and fans come out as single triangles; points and lines add
// nothing.
ref<Array<uint32_t>> DrawableGeo::createFaceList() const {
    std::vector<uint32_t> faceList;
    for (const ref<PrimitiveSet>& prim : m_primitiveSets) {
        WVK_ASSERT_TEXT(prim.notNull(), "prim");
        if (prim.isNull()) continue;
        const bool handled = forEachTriangle(*prim, [&](uint32_t a, uint32_t b, uint32_t c) {
            faceList.push_back(3);
            faceList.push_back(a);
            faceList.push_back(b);
            faceList.push_back(c);
        });
        if (!handled) WVK_FAIL_MSG("Unhandled primitive for normal calculation");
    }
    return new Array<uint32_t>(faceList);
}

// Replaces the primitive sets by one triangle set and leaves the vertex arrays alone. The indices
// are not compared with the vertex count, so the list must fit the positions in use.
void DrawableGeo::setFromFaceList(const Array<uint32_t>& faceList) {
    removeAllPrimitiveSets();

    const size_t size = faceList.size();
    const uint32_t* f = faceList.ptr();
    std::vector<uint32_t> triangles;
    // A record of c entries gives at most 3 (c - 2) indices.
    triangles.reserve(3 * size);
    uint32_t largest = 0;
    auto add = [&](uint32_t index) {
        triangles.push_back(index);
        if (index > largest) largest = index;
    };

    size_t pos = 0;
    // pos stands on the count of a record at the start of each round. The record 4, 0, 1, 2, 3 is
    // split as a fan from its first corner into (0,1,2) and (0,2,3), which suits convex faces.
    while (pos < size) {
        const size_t numConnects = f[pos];
        WVK_ASSERT(numConnects >= 3);
        if (numConnects >= 3) {
            // A record cut short by the end of the list is not read.
            if (numConnects > size - pos - 1) break;
            for (size_t j = 0; j + 3 <= numConnects; ++j) {
                add(f[pos + 1]);
                add(f[pos + 2 + j]);
                add(f[pos + 3 + j]);
            }
        }
        // Also steps over records with fewer than three corners. Even a count of 0 advances by
        // one, so the loop ends.
        pos += numConnects + 1;
    }

    // A single index above the limit makes the whole set 32-bit. An empty list leaves largest at 0
    // and gives an empty 16-bit set.
    if (largest > MAX_USHORT_INDEX) {
        addPrimitiveSet(new PrimitiveSetIndexedUInt(TRIANGLES, new Array<uint32_t>(triangles)));
        return;
    }
    ref<Array<uint16_t>> narrowed = newIndexArray<uint16_t>(triangles.size());
    for (size_t k = 0; k < triangles.size(); ++k) (*narrowed)[k] = static_cast<uint16_t>(triangles[k]);
    addPrimitiveSet(new PrimitiveSetIndexedUShort(TRIANGLES, narrowed.p()));
}

// Takes each three consecutive vertices as a triangle, so no vertex is shared and the indices
// simply count up. weldVertices can join equal corners afterwards.
void DrawableGeo::setFromTriangleVertexArray(Array<Vec3f>* vertexArray) {
    WVK_ASSERT(vertexArray);
    m_vertexBundle->setVertexArray(vertexArray);
    removeAllPrimitiveSets();

    const size_t n = vertexArray ? vertexArray->size() : 0;
    ref<Array<uint32_t>> indices = newIndexArray<uint32_t>(n);
    for (size_t k = 0; k < n; ++k) (*indices)[k] = static_cast<uint32_t>(k);
    addPrimitiveSet(new PrimitiveSetIndexedUInt(TRIANGLES, indices.p()));
    // The array went straight to the bundle, which leaves the stored box as it was, so it has to
    // be renewed here.
    recomputeBoundingBox();
}

void DrawableGeo::setFromQuadVertexArray(Array<Vec3f>* vertexArray) {
    WVK_ASSERT(vertexArray);
    m_vertexBundle->setVertexArray(vertexArray);
    removeAllPrimitiveSets();

    const size_t numVertices = vertexArray ? vertexArray->size() : 0;
    // clang-format off
    WVK_ASSERT(numVertices%4 == 0);
    // clang-format on
    const size_t quads = numVertices / 4;
    // Each quad of four vertices becomes two triangles, hence six indices. Vertices after the last
    // full quad stay in the array without being indexed.
    ref<Array<uint32_t>> indices = newIndexArray<uint32_t>(6 * quads);
    uint32_t* out = indices->ptr();
    for (size_t q = 0; q < quads; ++q) {
        const uint32_t b = static_cast<uint32_t>(4 * q);
        // Both halves share the diagonal from b to b + 2 and keep the quad's winding. Quad 1 has b
        // = 4 and gives 4, 5, 6 and 4, 6, 7.
        const uint32_t quad[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        for (int k = 0; k < 6; ++k) out[6 * q + k] = quad[k];
    }
    addPrimitiveSet(new PrimitiveSetIndexedUInt(TRIANGLES, indices.p()));
    recomputeBoundingBox();
}

// Moves the positions only. Normals are not turned with them, so a caller who needs them to match
// runs computeNormals afterwards.
void DrawableGeo::transform(const Mat4d& matrix) {
    if (m_vertexBundle->vertexCount() == 0) return;
    ref<Array<Vec3f>> sourceVertexArray = m_vertexBundle->vertexArray();
    WVK_ASSERT(sourceVertexArray.notNull());
    if (sourceVertexArray.isNull()) return;

    const size_t n = sourceVertexArray->size();
    // The result goes into a new array, so another holder of the old one, such as a shallow copy,
    // keeps its positions.
    ref<Array<Vec3f>> transformed = new Array<Vec3f>;
    if (n > 0) {
        transformed->resize(n);
        copyPositions(*sourceVertexArray, n, &matrix, transformed.p(), 0);
    }
    m_vertexBundle->setVertexArray(transformed.p());
    recomputeBoundingBox();
}

// Appends all drawables in one pass with a single allocation, without transforming them. Null
// entries are skipped, and this drawable may itself be in the collection.
void DrawableGeo::merge(const Collection<DrawableGeo>& drawables) {
    std::vector<MergeSource> sources;
    for (size_t k = 0; k < drawables.size(); ++k) {
        const DrawableGeo* drawable = drawables.at(k);
        if (drawable) sources.push_back(MergeSource{drawable, nullptr});
    }
    mergeInto(this, sources, "otherVertices");
}

void DrawableGeo::merge(const DrawableGeo& drawable, const Mat4d* transformation) {
    mergeInto(this, std::vector<MergeSource>{MergeSource{&drawable, transformation}}, "srcVertices");
}

// Replaces 32-bit index sets by 16-bit ones where the indices allow it and returns how many were
// replaced. Order, primitive types and vertex arrays stay the same.
int DrawableGeo::convertIndicesToUShort() {
    // At most 65534 vertices means that valid indices end at 65533, within the 16-bit limit.
    // Larger geometry keeps all its sets and the result is 0.
    const bool fits = m_vertexBundle->vertexCount() < 65535;
    int converted = 0;
    std::vector<ref<PrimitiveSet>> sets;
    sets.reserve(m_primitiveSets.size());
    // Scoped sets sharing one index array keep sharing its 16-bit copy.
    std::vector<std::pair<const Array<uint32_t>*, ref<Array<uint16_t>>>> sharedCopies;

    for (const ref<PrimitiveSet>& set : m_primitiveSets) {
        if (fits) {
            if (const auto* uintSet = dynamic_cast<const PrimitiveSetIndexedUInt*>(set.p())) {
                ref<Array<uint16_t>> narrowed;
                // When an index does not fit, control falls through to the end of the loop, where
                // the original set is kept.
                if (narrowIndices(uintSet->indices(), &narrowed)) {
                    sets.push_back(new PrimitiveSetIndexedUShort(set->primitiveType(), narrowed.p()));
                    ++converted;
                    continue;
                }
            } else if (const auto* scoped = dynamic_cast<const PrimitiveSetIndexedUIntScoped*>(set.p())) {
                const Array<uint32_t>* source = scoped->indices();
                if (source && source->size() > 0) {
                    ref<Array<uint16_t>> narrowed;
                    // Looks the source up by address, so sets that use the same array find the
                    // copy made for the first of them.
                    for (const auto& copy : sharedCopies) {
                        if (copy.first == source) narrowed = copy.second;
                    }
                    if (narrowed.isNull() && narrowIndices(source, &narrowed)) {
                        sharedCopies.emplace_back(source, narrowed);
                    }
                    if (narrowed.notNull()) {
                        ref<PrimitiveSetIndexedUShortScoped> narrowSet =
                            new PrimitiveSetIndexedUShortScoped(set->primitiveType());
                        // The copy has the same length and order as its source, so the first
                        // element and the count carry over unchanged.
                        narrowSet->setIndices(narrowed.p(), scoped->firstElement(), scoped->elementCount());
                        sets.push_back(narrowSet.p());
                        ++converted;
                        continue;
                    }
                }
            }
        }
        // Sets that were not converted, including those of other types, keep their place in the
        // list.
        sets.push_back(set);
    }
    m_primitiveSets.swap(sets);
    return converted;
}

// Joins vertices closer than the welding distance and rebuilds the sets on the joined ones.
// Vertices that no set uses disappear. Index counts stay the same, so a triangle whose corners
// fall together remains, for example as (5, 5, 8). The new sets are 32-bit; convertIndicesToUShort
// can narrow them afterwards.
void DrawableGeo::weldVertices(double weldingDistance) {
    if (m_vertexBundle->vertexCount() == 0 || m_primitiveSets.empty()) return;
    ref<Array<Vec3f>> sourceVertexArray = m_vertexBundle->vertexArray();
    WVK_ASSERT(sourceVertexArray.notNull());
    if (sourceVertexArray.isNull()) return;
    // No cell size holds an infinite distance.
    if (std::isinf(weldingDistance)) return;

    const size_t n = sourceVertexArray->size();
    const Vec3f* positions = sourceVertexArray->ptr();
    // Taken from the positions themselves: the stored box may be stale or given.
    BoundingBox box;
    double largestCoordinate = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Vec3d p(positions[k]);
        for (int axis = 0; axis < 3; ++axis) {
            // A NaN or infinite coordinate has no cell in the welding grid, so the geometry is
            // left as it is.
            if (!std::isfinite(p[axis])) return;
            largestCoordinate = std::max(largestCoordinate, std::fabs(p[axis]));
        }
        box.add(p);
    }

    // Cells wider than twice the welding distance (the welder needs that),
    // and few enough that every cell number fits an int.
    double cellSize = std::max(box.isValid() ? box.radius() / 100.0 : 0.0, 2.1 * weldingDistance);
    // Keeps the largest coordinate divided by the cell size at or below 2^30, about half of what
    // an int can hold.
    cellSize = std::max(cellSize, largestCoordinate / 1073741824.0);
    // Reached when all points lie at the origin and the distance is zero; any positive size serves
    // then.
    if (!(cellSize > 0.0)) cellSize = 1.0;

    // One bucket per position, limited to what the parameter type can hold. An empty array still
    // gets one bucket below.
    const unsigned int buckets = static_cast<unsigned int>(std::min<size_t>(n, UINT_MAX));
    VertexWelder welder;
    welder.initialize(weldingDistance, cellSize, buckets > 0 ? buckets : 1);
    welder.reserveVertices(buckets);

    std::vector<ref<PrimitiveSet>> welded;
    welded.reserve(m_primitiveSets.size());
    for (const ref<PrimitiveSet>& set : m_primitiveSets) {
        const size_t count = set->indexCount();
        ref<Array<uint32_t>> indices = newIndexArray<uint32_t>(count);
        bool ok = true;
        withIndexReader(*set, [&](auto i) {
            uint32_t* out = indices->ptr();
            for (size_t k = 0; k < count && ok; ++k) {
                const uint32_t source = i(k);
                // Vertices are welded in the order the sets use them. UINT_MAX serves as the mark
                // for an index out of range or a vertex the welder could not place, and it stops
                // the loop.
                const unsigned int target = source < n ? welder.weldVertex(positions[source], nullptr) : UINT_MAX;
                ok = target != UINT_MAX;
                out[k] = target;
            }
        });
        // An index beyond the positions: nothing sound to weld, so nothing changes.
        if (!ok) return;
        welded.push_back(new PrimitiveSetIndexedUInt(set->primitiveType(), indices.p()));
    }

    // The buffers belong to the old arrays and sets, so they are released before both are
    // replaced.
    releaseBufferObjectsGPU();
    // Normals, colors and other attributes follow the old vertex numbers and cannot be matched to
    // the welded ones, so only the positions are put back.
    m_vertexBundle->clear();
    m_vertexBundle->setVertexArray(welder.createVertexArray().p());
    m_primitiveSets.swap(welded);
    recomputeBoundingBox();
}

} // namespace wvk
