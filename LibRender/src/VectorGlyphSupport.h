#pragma once

// What the two vector drawables share: the glyph matrix of one vector, the
// checks of the position and vector arrays, the fixed-function drawing loop
// and the picking loop.

#include "OpenGLConstants.h"
#include "wvk/Array.h"
#include "wvk/Assert.h"
#include "wvk/BoundingBox.h"
#include "wvk/Color.h"
#include "wvk/DrawableGeo.h"
#include "wvk/DrawableVectors.h"
#include "wvk/HitDetail.h"
#include "wvk/Matrix4.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/Ray.h"
#include "wvk/Vector3.h"

#include <cmath>
#include <cstddef>

namespace wvk {
namespace vector_glyph_detail {

// p moved from anchor a by the provider's factor: a + (p - a) * f. Without
// both, or for an index past the anchors, p stays.
inline Vec3f scaledPosition(const Array<Vec3f>* anchors, const VectorPositionScaleProvider* scaleFactorSource,
                            size_t index, const Vec3f& position) {
    if (!anchors || !scaleFactorSource || index >= anchors->size()) return position;
    const float f = scaleFactorSource->positionScaleFactor();
    const Vec3f& a = (*anchors)[index];
    return a + (position - a) * f;
}

// Column-major matrix placing the unit +Z glyph at p along v, scaled by |v|;
// all in single precision.
inline void glyphMatrix(const Vec3f& p, const Vec3f& v, Mat4f* out) {
    const float vx = v.x(), vy = v.y(), vz = v.z();
    const float length = std::sqrt(vx * vx + vy * vy + vz * vz);

    float r00 = 1, r01 = 0, r02 = 0;
    float r10 = 0, r11 = 1, r12 = 0;
    float r20 = 0, r21 = 0, r22 = 1;
    bool halfTurn = vz < 0.0f && std::fabs(vx) < 1e-10f && std::fabs(vy) < 1e-10f;
    if (!(length > 0.0f)) {
        // No direction: a glyph of zero size at its position.
        r00 = r11 = r22 = 0;
    } else if (!halfTurn) {
        const float dx = vx / length, dy = vy / length, dz = vz / length;
        const float hx = 0.0f + dx, hy = 0.0f + dy, hz = 1.0f + dz;
        const float x = hy * dz - hz * dy;
        const float y = hz * dx - hx * dz;
        const float z = hx * dy - hy * dx;
        const float w = hx * dx + hy * dy + hz * dz;
        const float n = x * x + y * y + z * z + w * w;
        if (n > 0.0f) {
            const float s = 2.0f / n;
            if (std::isinf(s)) {
                // |Z + d| underflows only for d along -Z within float precision.
                halfTurn = true;
            } else {
                r00 = 1.0f - s * (y * y + z * z);
                r01 = s * (x * y - w * z);
                r02 = s * (x * z + w * y);
                r10 = s * (x * y + w * z);
                r11 = 1.0f - s * (x * x + z * z);
                r12 = s * (y * z - w * x);
                r20 = s * (x * z - w * y);
                r21 = s * (y * z + w * x);
                r22 = 1.0f - s * (x * x + y * y);
            }
        }
    }
    if (halfTurn && length > 0.0f) {
        // A half turn about Y.
        r00 = -1, r01 = 0, r02 = 0;
        r10 = 0, r11 = 1, r12 = 0;
        r20 = 0, r21 = 0, r22 = -1;
    }

    float* m = out->ptr();
    m[0] = length * r00;
    m[1] = length * r10;
    m[2] = length * r20;
    m[3] = 0;
    m[4] = length * r01;
    m[5] = length * r11;
    m[6] = length * r21;
    m[7] = 0;
    m[8] = length * r02;
    m[9] = length * r12;
    m[10] = length * r22;
    m[11] = 0;
    m[12] = p.x();
    m[13] = p.y();
    m[14] = p.z();
    m[15] = 1;
}

// The checks of setVectors.
inline void checkVectorArrays(const Array<Vec3f>* vertexArray, const Array<Vec3f>* vectorArray) {
    WVK_ASSERT(vertexArray && vectorArray);
    if (!vertexArray || !vectorArray) return;
    WVK_ASSERT(vertexArray->size() && vectorArray->size());
    WVK_ASSERT(vertexArray->size() == vectorArray->size());
}

// The number of glyphs that can be drawn: 0 without either array, the
// shorter count when they differ. The draw calls report a missing array too.
inline size_t glyphCount(const Array<Vec3f>* vertexArray, const Array<Vec3f>* vectorArray, bool reportMissing) {
    if (!vertexArray || !vectorArray) {
        if (reportMissing) WVK_ASSERT_TEXT(false, "m_vertexArray->size() == m_vectorArray->size()");
        return 0;
    }
    const size_t positions = vertexArray->size();
    const size_t vectors = vectorArray->size();
    WVK_ASSERT_TEXT(positions == vectors, "m_vertexArray->size() == m_vectorArray->size()");
    return positions < vectors ? positions : vectors;
}

// The colour array when it has one colour per vector, else null (single colour).
inline const Array<Color3f>* usableColors(const Array<Color3f>* colors, const Array<Vec3f>* vectorArray) {
    if (!colors || !vectorArray || colors->size() != vectorArray->size()) return nullptr;
    return colors;
}

// The fixed-function loop: colour material on, GL_NORMALIZE on for the
// scaled glyphs and off again; GL_COLOR_MATERIAL stays on.
// matrixOf(i, scratch) yields the 16 floats of glyph i.
template <typename MatrixOf>
void renderGlyphsFixedFunction(OpenGLContext* oglContext, OpenGLFunctions_FF* glff, DrawableGeo* glyph, size_t count,
                               const Color3f& singleColor, const Array<Color3f>* colors, const MatrixState& matrixState,
                               MatrixOf matrixOf) {
    OpenGLFunctions* gl = oglContext->functions();
    gl->glEnable(GL_NORMALIZE);
    glff->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl->glEnable(GL_COLOR_MATERIAL);
    if (!colors) glff->glColor3fv(singleColor.ptr());

    Mat4f scratch;
    for (size_t i = 0; i < count; ++i) {
        const float* matrix = matrixOf(i, &scratch);
        glff->glPushMatrix();
        glff->glMultMatrixf(matrix);
        if (colors) glff->glColor3fv((*colors)[i].ptr());
        glyph->renderNonShader(oglContext, matrixState, nullptr);
        glff->glPopMatrix();
    }
    gl->glDisable(GL_NORMALIZE);
}

// The nearest glyph the ray hits, in world coordinates. matrixOf(i, scratch)
// yields the 16 floats of glyph i. Outputs are written only on a hit.
template <typename MatrixOf>
bool pickGlyphs(const Ray& ray, size_t count, const DrawableGeo& glyph, const BoundingBox& glyphBoundingBox,
                MatrixOf matrixOf, Vec3d* intersectionPoint, ref<HitDetail>* hitDetail) {
    double nearest = 1e30;
    bool hit = false;
    size_t hitIndex = 0;
    Vec3d hitPoint;
    Mat4f scratch;
    for (size_t i = 0; i < count; ++i) {
        Mat4f single;
        const float* values = matrixOf(i, &scratch);
        for (int k = 0; k < 16; ++k) single.ptr()[k] = values[k];
        const Mat4d matrix(single);

        BoundingBox box(glyphBoundingBox);
        box.transform(matrix);
        if (!ray.boxIntersect(box)) continue;

        Mat4d inverse(matrix);
        if (!inverse.invert()) inverse = Mat4d::ZERO;
        Ray glyphRay(ray);
        glyphRay.transform(inverse);

        Vec3d glyphPoint;
        if (!glyph.rayIntersect(glyphRay, &glyphPoint, nullptr, nullptr)) continue;
        Vec3d worldPoint(glyphPoint);
        worldPoint.transformPoint(matrix);
        const double distanceSquared = (worldPoint - ray.origin()).lengthSquared();
        if (distanceSquared < nearest) {
            nearest = distanceSquared;
            hitPoint = worldPoint;
            hitIndex = i;
            hit = true;
        }
    }
    if (hit) {
        if (intersectionPoint) *intersectionPoint = hitPoint;
        if (hitDetail) *hitDetail = new HitDetailDrawableVectors(hitIndex);
    }
    return hit;
}

} // namespace vector_glyph_detail
} // namespace wvk
