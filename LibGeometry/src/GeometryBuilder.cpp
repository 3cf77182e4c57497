/*
 * Breaks triangle lists, fans, strips, quads and polygons down into addTriangle calls, with quad
 * forms passing through addQuad. GeometryBuilderTriangles supplies addVertices and addTriangle,
 * which store the result. The index forms refer to vertices by number, while the ByVertices forms
 * first add their own corners and then use the returned first number. Malformed counts are
 * reported, after which the loops handle whatever complete primitives remain.
 */
#include "wvk/GeometryBuilder.h"

#include "wvk/Assert.h"

#include <cstddef>

namespace wvk {

namespace {

// The source name the failed checks of the builder report.
const char* const kAssertSource = "LibGeometry/wvkGeometryBuilder";

// The do/while wrapper makes the macro a single statement, so it can stand after an if without
// braces. The condition's source text becomes the reported message, so its spacing shows up in the
// report.
#define GEOMETRY_BUILDER_ASSERT(cond)                                                                                  \
    do {                                                                                                               \
        if (!(cond)) ::wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, #cond, nullptr);                       \
    } while (0)

// Reports negative indices; they are still passed on, reinterpreted as unsigned.
void checkNonNegative(const Array<int>& indices, size_t count) {
    const int* idx = indices.ptr();
    for (size_t i = 0; i < count; ++i) {
        // The scan does not stop at the first negative entry, so one bad array can produce several
        // reports.
        if (idx[i] < 0) {
            Assert::reportFailedAssert(kAssertSource, __LINE__, "indices[i] >= 0", nullptr);
        }
    }
}

} // namespace

void GeometryBuilder::addTriangles(const Array<unsigned int>& indices) {
    const size_t numIndices = indices.size();
    // Integer division drops an incomplete triangle: 7 indices give 2 triangles and the seventh is
    // never read.
    const size_t numTriangles = numIndices / 3;
    GEOMETRY_BUILDER_ASSERT(numIndices >= 3);
    GEOMETRY_BUILDER_ASSERT(numIndices % 3 == 0);
    GEOMETRY_BUILDER_ASSERT(numTriangles >= 1);
    // clang-format off
    GEOMETRY_BUILDER_ASSERT(3*numTriangles == numIndices);
    // clang-format on

    const unsigned int* idx = indices.ptr();
    for (size_t t = 0; t < numTriangles; ++t) {
        addTriangle(idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]);
    }
}

void GeometryBuilder::addTriangles(const Array<int>& indices) {
    const size_t numIndices = indices.size();
    const size_t numTriangles = numIndices / 3;
    GEOMETRY_BUILDER_ASSERT(numIndices >= 3);
    GEOMETRY_BUILDER_ASSERT(numIndices % 3 == 0);
    GEOMETRY_BUILDER_ASSERT(numTriangles >= 1);
    // clang-format off
    GEOMETRY_BUILDER_ASSERT(3*numTriangles == numIndices);
    // clang-format on
    checkNonNegative(indices, numIndices);

    const int* idx = indices.ptr();
    for (size_t t = 0; t < numTriangles; ++t) {
        // The conversion wraps, so -1 becomes the largest unsigned value.
        addTriangle(static_cast<unsigned int>(idx[3 * t]), static_cast<unsigned int>(idx[3 * t + 1]),
                    static_cast<unsigned int>(idx[3 * t + 2]));
    }
}

void GeometryBuilder::addTriangleFan(const Array<unsigned int>& indices) {
    const size_t numIndices = indices.size();
    // Signed, so that fewer than two indices give no triangle.
    const ptrdiff_t numTriangles = static_cast<ptrdiff_t>(numIndices) - 2;
    GEOMETRY_BUILDER_ASSERT(numIndices >= 3);
    GEOMETRY_BUILDER_ASSERT(numTriangles >= 1);

    const unsigned int* idx = indices.ptr();
    // The first index is shared by all triangles: indices 0 to 4 give (0,1,2), (0,2,3) and
    // (0,3,4).
    for (ptrdiff_t k = 0; k < numTriangles; ++k) {
        addTriangle(idx[0], idx[k + 1], idx[k + 2]);
    }
}

void GeometryBuilder::addTriangleStrip(const Array<unsigned int>& indices) {
    const size_t numIndices = indices.size();
    const ptrdiff_t numTriangles = static_cast<ptrdiff_t>(numIndices) - 2;
    GEOMETRY_BUILDER_ASSERT(numIndices >= 3);
    GEOMETRY_BUILDER_ASSERT(numTriangles >= 1);

    // Every other triangle swaps its first two corners so that all of them
    // face the way the first one does.
    const unsigned int* idx = indices.ptr();
    // Indices 0 to 4 give (0,1,2), (2,1,3) and (2,3,4).
    for (ptrdiff_t k = 0; k < numTriangles; ++k) {
        if (k % 2 == 0) {
            addTriangle(idx[k], idx[k + 1], idx[k + 2]);
        } else {
            addTriangle(idx[k + 1], idx[k], idx[k + 2]);
        }
    }
}

// The corners are added anew on each call, so neighbouring triangles built this way share no
// vertices. The indexing relies on addVertices numbering its vertices consecutively from the value
// it returns.
void GeometryBuilder::addTriangleByVertices(const Vec3f& v0, const Vec3f& v1, const Vec3f& v2) {
    Array<Vec3f> vertices(3);
    vertices[0] = v0;
    vertices[1] = v1;
    vertices[2] = v2;
    const unsigned int f = addVertices(vertices);
    addTriangle(f, f + 1, f + 2);
}

// The quad is cut along the diagonal from i0 to i2, and both halves keep its winding. Corners must
// therefore run round the outline, and for a non-planar quad the choice of the first corner
// decides where the crease lies.
void GeometryBuilder::addQuad(unsigned int i0, unsigned int i1, unsigned int i2, unsigned int i3) {
    addTriangle(i0, i1, i2);
    addTriangle(i0, i2, i3);
}

void GeometryBuilder::addQuads(const Array<unsigned int>& indices) {
    const size_t numIndices = indices.size();
    // As with triangles, up to three leftover indices are ignored: 10 indices give 2 quads.
    const size_t numQuads = numIndices / 4;
    GEOMETRY_BUILDER_ASSERT(numIndices >= 4);
    GEOMETRY_BUILDER_ASSERT(numIndices % 4 == 0);
    GEOMETRY_BUILDER_ASSERT(numQuads >= 1);
    // clang-format off
    GEOMETRY_BUILDER_ASSERT(4*numQuads == numIndices);
    // clang-format on

    const unsigned int* idx = indices.ptr();
    for (size_t q = 0; q < numQuads; ++q) {
        addQuad(idx[4 * q], idx[4 * q + 1], idx[4 * q + 2], idx[4 * q + 3]);
    }
}

void GeometryBuilder::addQuads(const Array<int>& indices) {
    const size_t numIndices = indices.size();
    const size_t numQuads = numIndices / 4;
    GEOMETRY_BUILDER_ASSERT(numIndices >= 4);
    GEOMETRY_BUILDER_ASSERT(numIndices % 4 == 0);
    GEOMETRY_BUILDER_ASSERT(numQuads >= 1);
    // clang-format off
    GEOMETRY_BUILDER_ASSERT(4*numQuads == numIndices);
    // clang-format on
    checkNonNegative(indices, numIndices);

    const int* idx = indices.ptr();
    for (size_t q = 0; q < numQuads; ++q) {
        addQuad(static_cast<unsigned int>(idx[4 * q]), static_cast<unsigned int>(idx[4 * q + 1]),
                static_cast<unsigned int>(idx[4 * q + 2]), static_cast<unsigned int>(idx[4 * q + 3]));
    }
}

void GeometryBuilder::addQuadStrip(const Array<unsigned int>& indices) {
    const size_t numIndices = indices.size();
    // Signed: fewer than two indices give no quad rather than a huge count.
    const ptrdiff_t numQuads = (static_cast<ptrdiff_t>(numIndices) - 2) / 2;
    GEOMETRY_BUILDER_ASSERT(numIndices >= 4);
    GEOMETRY_BUILDER_ASSERT(numIndices % 2 == 0);
    GEOMETRY_BUILDER_ASSERT(numQuads >= 1);

    const unsigned int* idx = indices.ptr();
    for (ptrdiff_t q = 0; q < numQuads; ++q) {
        // Indices come in pairs across the strip, so the second pair is swapped to walk round the
        // outline instead of crossing it. Indices 0 to 5 give the quads (0,1,3,2) and (2,3,5,4).
        addQuad(idx[2 * q], idx[2 * q + 1], idx[2 * q + 3], idx[2 * q + 2]);
    }
}

// The four corners must follow the outline, because addQuad splits them between the first and the
// third.
void GeometryBuilder::addQuadByVertices(const Vec3f& v0, const Vec3f& v1, const Vec3f& v2, const Vec3f& v3) {
    Array<Vec3f> vertices(4);
    vertices[0] = v0;
    vertices[1] = v1;
    vertices[2] = v2;
    vertices[3] = v3;
    const unsigned int f = addVertices(vertices);
    addQuad(f, f + 1, f + 2, f + 3);
}

// Larger polygons are fanned out from the first corner, which covers a convex outline exactly; a
// concave one needs a first corner that sees the whole interior. Fewer than three indices add
// nothing.
void GeometryBuilder::addPolygon(const Array<unsigned int>& indices) {
    const size_t numIndices = indices.size();
    GEOMETRY_BUILDER_ASSERT(numIndices >= 3);

    const unsigned int* idx = indices.ptr();
    if (numIndices == 3) {
        addTriangle(idx[0], idx[1], idx[2]);
    } else if (numIndices == 4) {
        addQuad(idx[0], idx[1], idx[2], idx[3]);
    } else if (numIndices > 4) {
        // Writing the bound as k + 2 < numIndices avoids an unsigned subtraction. Five corners
        // give three triangles.
        for (size_t k = 0; k + 2 < numIndices; ++k) {
            addTriangle(idx[0], idx[k + 1], idx[k + 2]);
        }
    }
}

} // namespace wvk
