/*
 * Assembles arrow glyphs from parts built at the origin. A generate method notes the builder's
 * vertex count, appends a shaft or head, then moves the vertices from that count on, so parts
 * already placed stay put. Triangles refer to vertices by index and follow these moves.
 */
#include "wvk/ArrowGlyphGenerator.h"

#include "wvk/GeometryBuilder.h"
#include "wvk/GeometryUtils.h"

namespace wvk {

namespace {

const float kPiFloat = 3.1415927f;

// Tube from z = 0 to z = height, closed at z = 0.
void addShaft(float radius, float height, unsigned int numSlices, GeometryBuilder* builder) {
    // The top stays open because a head's closed base covers it or the shaft ends inside a cone.
    GeometryUtils::createCylinderFrustum(radius, radius, height, 0.0f, 0.0f, numSlices, true, true, false, 1, builder);
}

// Cone with its base on z = 0 and the apex at (0, 0, height).
void addHead(float radius, float height, unsigned int numSlices, GeometryBuilder* builder) {
    GeometryUtils::createCone(radius, height, numSlices, true, true, true, builder);
}

void translateFrom(unsigned int first, float z, GeometryBuilder* builder) {
    const unsigned int end = builder->vertexCount();
    // The range is inclusive, so an empty one must be skipped: with no vertices, end - 1 would
    // wrap around.
    if (end > first) builder->transformVertexRange(first, end - 1, Mat4f::fromTranslation(Vec3f(0.0f, 0.0f, z)));
}

// Half turn about +y: (x, y, z) -> (-x, y, -z).
void flipFrom(unsigned int first, GeometryBuilder* builder) {
    const unsigned int end = builder->vertexCount();
    if (end > first) {
        // A rotation, unlike a mirroring in z, keeps the triangle winding, so faces still point
        // outward.
        builder->transformVertexRange(first, end - 1, Mat4f::fromRotation(Vec3f(0.0f, 1.0f, 0.0f), kPiFloat));
    }
}

} // namespace

ArrowGlyphGenerator::ArrowGlyphGenerator()
    : m_shaftRadius(0.025f), m_headRadius(0.085f), m_headLength(0.25f), m_numSlices(20) {}

void ArrowGlyphGenerator::setShaftRelativeRadius(float radius) {
    m_shaftRadius = radius;
}

void ArrowGlyphGenerator::setHeadRelativeRadius(float radius) {
    m_headRadius = radius;
}

// Also sets the shaft length, which is what the heads leave of 1; a length below 1 keeps it
// positive.
void ArrowGlyphGenerator::setHeadRelativeLength(float length) {
    m_headLength = length;
}

void ArrowGlyphGenerator::setNumSlices(unsigned int numSlices) {
    m_numSlices = numSlices;
}

void ArrowGlyphGenerator::generateArrow(GeometryBuilder* builder) const {
    if (!builder) return;
    addShaft(m_shaftRadius, 1.0f - m_headLength, m_numSlices, builder);
    const unsigned int s = builder->vertexCount();
    addHead(m_headRadius, m_headLength, m_numSlices, builder);
    // With the default head length 0.25 the shaft ends at z = 0.75 and the head spans 0.75 to 1.
    translateFrom(s, 1.0f - m_headLength, builder);
}

void ArrowGlyphGenerator::generateSymmetricArrow(GeometryBuilder* builder) const {
    if (!builder) return;
    const float hh = m_headLength * 0.5f;
    const float shaftLength = 1.0f - (hh + hh);

    addShaft(m_shaftRadius * 0.5f, shaftLength, m_numSlices, builder);
    translateFrom(0, -shaftLength * 0.5f, builder);

    unsigned int s = builder->vertexCount();
    addHead(m_headRadius * 0.5f, hh, m_numSlices, builder);
    translateFrom(s, shaftLength * 0.5f, builder);

    s = builder->vertexCount();
    addHead(m_headRadius * 0.5f, hh, m_numSlices, builder);
    // Flip before moving: the turn is about the origin and would carry a placed head to the other
    // end.
    flipFrom(s, builder);
    translateFrom(s, -shaftLength * 0.5f, builder);
}

void ArrowGlyphGenerator::generateSymmetricReverseArrow(GeometryBuilder* builder) const {
    if (!builder) return;
    const float hh = m_headLength * 0.5f;
    // Each shaft end reaches 0.35 head lengths past its cone's base.
    const float shaftLength = 1.0f - (0.7f * hh + 0.7f * hh);

    addShaft(m_shaftRadius * 0.5f, shaftLength, m_numSlices, builder);
    translateFrom(0, -shaftLength * 0.5f, builder);

    unsigned int s = builder->vertexCount();
    addHead(m_headRadius * 0.5f, hh, m_numSlices, builder);
    flipFrom(s, builder);
    // By default the base lands at 0.5 and the apex at 0.375. The shaft ends at 0.4125, where the
    // cone's radius, 0.01275, just hides the shaft's 0.0125.
    translateFrom(s, 0.5f, builder);

    s = builder->vertexCount();
    addHead(m_headRadius * 0.5f, hh, m_numSlices, builder);
    translateFrom(s, -0.5f, builder);
}

} // namespace wvk
