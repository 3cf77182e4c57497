/*
 * Translates primitive types to OpenGL modes and splits a set's indices into faces, where a face
 * is a point, a line segment or a triangle. The number of faces follows from indexCount() and the
 * type alone, and getFaceIndices uses that number as its bound before it reads any corner through
 * index().
 */
#include "wvk/PrimitiveSet.h"

#include "wvk/Assert.h"

namespace wvk {

// The numbers are OpenGL's own mode values, GL_POINTS to GL_TRIANGLE_FAN; the indexed sets cast
// them straight to GLenum when drawing.
int PrimitiveSet::primitiveTypeOpenGL() const {
    switch (m_primitiveType) {
    case POINTS:
        return 0;
    case LINES:
        return 1;
    case LINE_LOOP:
        return 2;
    case LINE_STRIP:
        return 3;
    case TRIANGLES:
        return 4;
    case TRIANGLE_STRIP:
        return 5;
    case TRIANGLE_FAN:
        return 6;
    }
    WVK_FAIL_MSG("Unhandled primitive type");
    return -1;
}

// Counts plain triangle lists only: strips and fans give 0 here, although faceCount() counts their
// triangles.
size_t PrimitiveSet::triangleCount() const {
    if (m_primitiveType != TRIANGLES) return 0;
    WVK_ASSERT_TEXT(indexCount() % 3 == 0, "indexCount()%3 == 0");
    return indexCount() / 3;
}

// Strips and fans of too few indices have no face (never a wrapped count).
size_t PrimitiveSet::faceCountOf(size_t n) const {
    // For seven indices this gives 3 faces for LINES, 6 for LINE_STRIP, 2 for TRIANGLES and 5 for
    // a strip or fan. Leftover indices are dropped by the division.
    switch (m_primitiveType) {
    case POINTS:
        return n;
    case LINES:
        return n / 2;
    case LINE_LOOP:
        return n;
    case LINE_STRIP:
        return n >= 1 ? n - 1 : 0;
    case TRIANGLES:
        return n / 3;
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        return n >= 2 ? n - 2 : 0;
    }
    return 0;
}

size_t PrimitiveSet::faceCount() const {
    switch (m_primitiveType) {
    case POINTS:
    case LINES:
    case LINE_LOOP:
    case LINE_STRIP:
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        return faceCountOf(indexCount());
    case TRIANGLES:
        WVK_ASSERT_TEXT(indexCount() % 3 == 0, "indexCount()%3 == 0");
        return faceCountOf(indexCount());
    }
    WVK_FAIL_MSG("Unhandled primitive type");
    return 0;
}

// The output is emptied first, so a face index out of range leaves an empty array and not the
// corners of an earlier call.
void PrimitiveSet::getFaceIndices(size_t faceIndex, Array<uint32_t>* indices) const {
    WVK_ASSERT(indices);
    if (!indices) return;
    indices->setSizeZero();
    // Room for a triangle, so that the appends below never fall off the end.
    if (indices->capacity() < 3 && !indices->isSharedData()) indices->reserve(3);

    const size_t faceTotal = faceCountOf(indexCount());
    const size_t f = faceIndex;
    switch (m_primitiveType) {
    case POINTS:
    case LINES:
    case LINE_LOOP:
    case LINE_STRIP:
    case TRIANGLES:
    case TRIANGLE_STRIP:
    case TRIANGLE_FAN:
        // An index past the last face would read beyond the indices.
        if (f >= faceTotal) return;
        break;
    default:
        WVK_FAIL_MSG("Not implemented");
        return;
    }

    switch (m_primitiveType) {
    case POINTS:
        indices->add(index(f));
        break;
    case LINES:
        indices->add(index(2 * f));
        indices->add(index(2 * f + 1));
        break;
    case LINE_LOOP:
        indices->add(index(f));
        // The last segment closes the loop: with four indices, face 3 joins index(3) to index(0).
        indices->add(index(f + 1 < faceTotal ? f + 1 : 0));
        break;
    case LINE_STRIP:
        indices->add(index(f));
        indices->add(index(f + 1));
        break;
    case TRIANGLES:
        indices->add(index(3 * f));
        indices->add(index(3 * f + 1));
        indices->add(index(3 * f + 2));
        break;
    case TRIANGLE_STRIP:
        // Odd faces swap their first two corners to keep the strip's winding.
        if (f % 2 == 0) {
            indices->add(index(f));
            indices->add(index(f + 1));
        } else {
            // Face 1 takes the corners 2, 1, 3, where face 0 took 0, 1, 2.
            indices->add(index(f + 1));
            indices->add(index(f));
        }
        indices->add(index(f + 2));
        break;
    case TRIANGLE_FAN:
        // All faces of a fan share the first index; face 2 has the corners 0, 3, 4.
        indices->add(index(0));
        indices->add(index(f + 1));
        indices->add(index(f + 2));
        break;
    }
}

} // namespace wvk
