#pragma once

namespace wvk {

class GeometryBuilder;

// Unit glyphs of vector plots along +z, total length 1: a cylindrical shaft
// with cone heads. Sizes are relative to the glyph length; each glyph is
// scaled and oriented per vector when drawn.
class ArrowGlyphGenerator {
public:
    ArrowGlyphGenerator();

    void setShaftRelativeRadius(float radius);
    void setHeadRelativeRadius(float radius);
    void setHeadRelativeLength(float length);
    void setNumSlices(unsigned int numSlices);

    // One head, from z = 0 to the apex at z = 1; appends to any builder.
    void generateArrow(GeometryBuilder* builder) const;
    // Heads pointing outward at z = +-0.5, halved sizes. Moves every vertex
    // of the builder, so it expects an empty one.
    void generateSymmetricArrow(GeometryBuilder* builder) const;
    // Heads pointing inward with their bases at z = +-0.5; expects an empty builder.
    void generateSymmetricReverseArrow(GeometryBuilder* builder) const;

private:
    float m_shaftRadius;
    float m_headRadius;
    float m_headLength;
    unsigned int m_numSlices;
};

} // namespace wvk
