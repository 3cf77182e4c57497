// Surfaces of beam elements with their cross sections: the plate-built
// sections as prisms between the profile at both end nodes, the circular
// ones from the framework's generators turned onto the element axis.

#include "KWElementExpansion.h"
#include "KWWvkConvert.h"

#include "wvk/GeometryBuilderTriangles.h"
#include "wvk/GeometryUtils.h"
#include "wvk/Matrix4.h"

#include <cmath>

namespace {

// The displaced end points and the profile frame of a plate-built section.
class PlateFrame {
public:
    // W is orientation x axis and V is axis x W, which leaves V as the part of the orientation
    // vector perpendicular to the axis. With the axis along (1,0,0) and orientation (0,0,1), W is
    // (0,1,0) and V is (0,0,1). The ends must differ after displacement and the orientation must
    // not run parallel to the axis, because either case makes a cross product vanish and leaves
    // the profile without directions.
    PlateFrame(const KWVector& start, const KWVector& end, const KWVector& orientation,
               const KWVector& startDisplacement, const KWVector& endDisplacement, float displacementScale,
               float offsetW, float offsetV)
    {
        const double s = displacementScale;
        m_p0 = start + startDisplacement * s;
        m_p1 = end + endDisplacement * s;
        // Taken between the displaced ends, so the profile stays perpendicular to the deformed
        // axis. The orientation vector itself is not displaced, and one frame serves both ends, so
        // the section never twists along the element.
        KWVector x = m_p1 - m_p0;
        x.Normalize();
        m_w = orientation.Cross(x);
        m_w.Normalize();
        // Needs no normalising: the axis and W are unit vectors at right angles, so their product
        // already has length 1.
        m_v = x.Cross(m_w);
        // Kept as a world vector that AddPlate subtracts, so the element line runs through the
        // profile point (offsetW, offsetV) instead of the profile origin. With offsetW = 2, a
        // corner at w = 5 ends up 3 from the line along W.
        m_offset = m_w * static_cast<double>(offsetW) + m_v * static_cast<double>(offsetV);
    }

    // Adds the plate with profile corners (w[i], v[i]).
    void AddPlate(const float (&w)[4], const float (&v)[4], wvk::GeometryBuilder* builder, unsigned int startId,
                  unsigned int endId, std::vector<unsigned int>& tags) const
    {
        // Corner i of the start face and corner i of the end face come from the same (w, v) pair,
        // so they are joined by an edge parallel to the axis. The four pairs must go round the
        // outline in sequence, since neighbours in the arrays become neighbouring corners of the
        // prism.
        KWVector s[4], e[4];
        for (int i = 0; i < 4; ++i) {
            const double wi = w[i];
            const double vi = v[i];
            s[i] = m_p0 + m_w * wi + m_v * vi - m_offset;
            e[i] = m_p1 + m_w * wi + m_v * vi - m_offset;
        }
        // Also appends this plate's vertex tags, so the order of AddPlate calls on one builder
        // fixes the order of both vertices and tags.
        KWAddPlatePrism(s[0], s[1], s[2], s[3], e[0], e[1], e[2], e[3], builder, startId, endId, tags);
    }

private:
    // End points with the scaled displacements already added.
    KWVector m_p0, m_p1;
    // Unit directions across the section, perpendicular to the axis and to each other.
    KWVector m_w, m_v;
    KWVector m_offset;
};

// The element axis of a circular section: start point, length and unit
// direction, in the precision the body is built in.
struct CircularAxis {
    // Start point after displacement; Placement moves the body's origin here.
    KWVector p0;
    float length;
    wvk::Vec3f direction;
};

// The length is measured between the displaced ends, so the circular body stretches or shrinks
// with the deformation. A start at x = 0 and an end at x = 10 displaced by 0.5 at scale 2 give a
// length of 11.
CircularAxis MakeAxis(const KWVector& start, const KWVector& end, const KWVector& startDisplacement,
                      const KWVector& endDisplacement, float displacementScale)
{
    const double s = displacementScale;
    CircularAxis axis;
    axis.p0 = start + startDisplacement * s;
    // The difference is formed before anything is narrowed to float, so a short element far from
    // the origin keeps its length and direction.
    const KWVector d = (end + endDisplacement * s) - axis.p0;
    axis.length = static_cast<float>(d.GetLength());
    axis.direction = KWToWvkVec3f(d.GetNormalized());
    return axis;
}

// Carries the body built along +Z from the origin onto the element: the
// rotation of +Z onto the axis, then the translation to the start point.
wvk::Mat4f Placement(const CircularAxis& axis)
{
    // The turn axis is z x a and the angle is acos(z . a). For an element along +X the turn axis
    // is (0,1,0) and the cosine is 0, giving a quarter turn about Y that carries +Z onto +X.
    const wvk::Vec3f z(0.0f, 0.0f, 1.0f);
    const wvk::Vec3f& a = axis.direction;
    wvk::Vec3f turnAxis = wvk::Vec3f::cross(z, a);
    float c = wvk::Vec3f::dot(z, a);
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // returns NaN and would spoil the whole matrix.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);

    wvk::Mat4f rotation;
    // This copy is normalised only to find out whether the cross product vanished, which happens
    // for elements along +Z as well as -Z. The sign of c tells them apart: along +Z, c is 1 and
    // the general branch turns by an angle of 0.
    wvk::Vec3f unitAxis(turnAxis);
    if (!unitAxis.normalize() && c < 0.0f) {
        // Along -Z there is no turn axis: turn by pi about X. Cos(pi) on the
        // diagonal would mirror the body and turn its faces inside out.
        rotation = wvk::Mat4f(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f,
                              0.0f, 1.0f);
    } else {
        rotation = wvk::Mat4f::fromRotation(turnAxis, std::acos(c));
    }
    // The right-hand factor acts first. Swapping the two would rotate the start point about the
    // world origin and move the body off its element.
    return wvk::Mat4f::fromTranslation(KWToWvkVec3f(axis.p0)) * rotation;
}

// Appends the builder's triangles (offset by the vertices already there) and
// its vertices, each placed by the matrix when one is given.
void AppendBody(const wvk::GeometryBuilderTriangles& builder, const wvk::Mat4f* placement,
                std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices)
{
    // Must be read before any vertex is appended, because the builder numbers its vertices from 0.
    // With 24 vertices already present, builder index 3 becomes 27.
    const unsigned int base = static_cast<unsigned int>(vertices.size());
    const wvk::ref<wvk::Array<unsigned int>> triangles = builder.triangles();
    const wvk::ref<wvk::Array<wvk::Vec3f>> points = builder.vertices();
    const size_t numIndices = triangles->size();
    const size_t numPoints = points->size();

    triangleIndices.reserve(triangleIndices.size() + numIndices);
    for (size_t i = 0; i < numIndices; ++i)
        triangleIndices.push_back((*triangles)[i] + base);
    vertices.reserve(vertices.size() + numPoints);
    for (size_t i = 0; i < numPoints; ++i) {
        wvk::Vec3f p = (*points)[i];
        // Plate-built bodies pass null since their corners are already in world coordinates;
        // circular bodies are still in their local frame along +Z.
        if (placement)
            p.transformPoint(*placement);
        vertices.push_back(p);
    }
}

// Tags of side quads with four vertices each: two start, two end.
unsigned int QuadSideTag(size_t i, unsigned int startId, unsigned int endId)
{
    // Vertices 0 and 1 get the start id, 2 and 3 the end id, then the pattern repeats: vertex 7
    // has remainder 3 and gets the end id. It holds only when the quads begin at index 0 of the
    // builder.
    return (i % 4) < 2 ? startId : endId;
}

} // namespace

// Pushes 24 tags, 4 for the start face, 4 for the end face and 16 for the sides, one for each
// vertex of the box. The vertices stay in the builder until the caller appends them, so the tag
// array runs ahead of the vertex array until then, and the builder has to be appended exactly once
// for the two to match again.
void KWAddPlatePrism(const KWVector& s0, const KWVector& s1, const KWVector& s2, const KWVector& s3, const KWVector& e0,
                     const KWVector& e1, const KWVector& e2, const KWVector& e3, wvk::GeometryBuilder* builder,
                     unsigned int startId, unsigned int endId, std::vector<unsigned int>& vertexTags)
{
    // Corners are narrowed to float only here, after frame, offset and displacement have been
    // combined.
    wvk::GeometryUtils::createBox(KWToWvkVec3f(s0), KWToWvkVec3f(s1), KWToWvkVec3f(s2), KWToWvkVec3f(s3),
                                  KWToWvkVec3f(e0), KWToWvkVec3f(e1), KWToWvkVec3f(e2), KWToWvkVec3f(e3), builder);
    // Face by face in the builder's vertex order: the start quad, the end
    // quad, then four sides of the form (e, s, s, e).
    for (int i = 0; i < 4; ++i)
        vertexTags.push_back(startId);
    for (int i = 0; i < 4; ++i)
        vertexTags.push_back(endId);
    // Side faces have their own copies of the corner vertices, so start and end ids alternate
    // within a face instead of forming two blocks.
    for (int face = 0; face < 4; ++face) {
        vertexTags.push_back(endId);
        vertexTags.push_back(startId);
        vertexTags.push_back(startId);
        vertexTags.push_back(endId);
    }
}

// ---------------------------------------------------------------------------
// Plate-built sections. Profile sums and differences are formed in single
// precision, as the dimensions are stored.

void KWBeamCrossSectionBar::BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                                         const KWVector& startDisplacement, const KWVector& endDisplacement,
                                         unsigned int startId, unsigned int endId,
                                         std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                                         std::vector<unsigned int>& vertexTags, bool, float displacementScale) const
{
    // The profile is laid out around its own middle and the frame applies the offsets, so the half
    // dimensions below need no shift.
    const PlateFrame frame(start, end, orientation, startDisplacement, endDisplacement, displacementScale, m_fOffsetY,
                           m_fOffsetZ);
    const float h = m_afValues[HEIGHT] / 2;
    const float wt = m_afValues[WIDTH_TOP] / 2;
    const float wb = m_afValues[WIDTH_BOTTOM] / 2;

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    // A single trapezoid: bottom edge first, then the top edge in the opposite direction so the
    // outline does not cross itself. Height 10, top width 4 and bottom width 6 give (3,-5),
    // (-3,-5), (-2,5), (2,5).
    frame.AddPlate({wb, -wb, -wt, wt}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
    AppendBody(*builder, nullptr, triangleIndices, vertices);
}

void KWBeamCrossSectionIORH::BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                                          const KWVector& startDisplacement, const KWVector& endDisplacement,
                                          unsigned int startId, unsigned int endId,
                                          std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                                          std::vector<unsigned int>& vertexTags, bool, float displacementScale) const
{
    const PlateFrame frame(start, end, orientation, startDisplacement, endDisplacement, displacementScale, m_fOffsetY,
                           m_fOffsetZ);
    const float h = m_afValues[HEIGHT] / 2;
    const float wt = m_afValues[WIDTH_TOP] / 2;
    const float wb = m_afValues[WIDTH_BOTTOM] / 2;
    const float tw = m_afValues[THICKNESS_WEB] / 2;
    // Flange thicknesses are measured inwards from the outer faces, so they are part of the
    // height. Height 20 with a bottom flange of 2 and a top flange of 3 gives inner faces at -8
    // and 7.
    const float bottomInner = -h + m_afValues[THICKNESS_BOTTOM];
    const float topInner = h - m_afValues[THICKNESS_TOP];

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    frame.AddPlate({wb, -wb, -wb, wb}, {-h, -h, bottomInner, bottomInner}, builder.p(), startId, endId, vertexTags);
    frame.AddPlate({wt, -wt, -wt, wt}, {topInner, topInner, h, h}, builder.p(), startId, endId, vertexTags);
    // The web runs the full height, through both flanges, and not just between their inner faces.
    // The three plates share one builder, so the section contributes 72 vertices and 72 tags.
    frame.AddPlate({tw, -tw, -tw, tw}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
    AppendBody(*builder, nullptr, triangleIndices, vertices);
}

// The frame subtracts its offsets, so handing it the negated m_fOffsetY moves the profile by
// +m_fOffsetY along W, while the offset along V is treated as in the other plate-built sections.
void KWBeamCrossSectionUnsymmetricI::BuildSurface(const KWVector& start, const KWVector& end,
                                                  const KWVector& orientation, const KWVector& startDisplacement,
                                                  const KWVector& endDisplacement, unsigned int startId,
                                                  unsigned int endId, std::vector<unsigned int>& triangleIndices,
                                                  std::vector<wvk::Vec3f>& vertices,
                                                  std::vector<unsigned int>& vertexTags, bool,
                                                  float displacementScale) const
{
    // This section's offset along W counts the other way.
    const PlateFrame frame(start, end, orientation, startDisplacement, endDisplacement, displacementScale, -m_fOffsetY,
                           m_fOffsetZ);
    const float h = m_afValues[HEIGHT] / 2;
    const float tw = m_afValues[THICKNESS_WEB] / 2;
    const float wtp = m_afValues[WIDTH_TOP_POS];
    // Flanges need not be centred on the web: the stored position is the edge on the +W side, and
    // the opposite edge follows from the full width. Width 10 with a position of 6 reaches from 6
    // down to -4.
    const float wtn = wtp - m_afValues[WIDTH_TOP];
    const float wbp = m_afValues[WIDTH_BOTTOM_POS];
    const float wbn = wbp - m_afValues[WIDTH_BOTTOM];
    const float bottomOuter = -h - m_afValues[THICKNESS_BOTTOM];
    const float topInner = h - m_afValues[THICKNESS_TOP];

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    frame.AddPlate({wbp, wbn, wbn, wbp}, {-h, -h, bottomOuter, bottomOuter}, builder.p(), startId, endId, vertexTags);
    frame.AddPlate({wtp, wtn, wtn, wtp}, {h, h, topInner, topInner}, builder.p(), startId, endId, vertexTags);
    frame.AddPlate({tw, -tw, -tw, tw}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
    AppendBody(*builder, nullptr, triangleIndices, vertices);
}

void KWBeamCrossSectionBox::BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                                         const KWVector& startDisplacement, const KWVector& endDisplacement,
                                         unsigned int startId, unsigned int endId,
                                         std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                                         std::vector<unsigned int>& vertexTags, bool, float displacementScale) const
{
    const PlateFrame frame(start, end, orientation, startDisplacement, endDisplacement, displacementScale, m_fOffsetY,
                           m_fOffsetZ);
    const float h = m_afValues[HEIGHT] / 2;
    const float w = m_afValues[WIDTH] / 2;
    // Width 10 with webs of 1 puts the inner web faces at 4 and -4. The webs together must be
    // thinner than the width, or the two faces pass each other and the horizontal plates turn
    // inside out.
    const float webInner = w - m_afValues[THICKNESS_WEBS];
    const float webInnerNeg = -w + m_afValues[THICKNESS_WEBS];
    const float topInner = h - m_afValues[THICKNESS_TOP];
    const float bottomInner = -h + m_afValues[THICKNESS_BOTTOM];

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    frame.AddPlate({w, webInner, webInner, w}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
    frame.AddPlate({webInnerNeg, -w, -w, webInnerNeg}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
    // The webs take the full height and the top and bottom plates fill only the gap between them,
    // so the four plates meet without overlapping and the inside stays hollow.
    frame.AddPlate({webInner, webInnerNeg, webInnerNeg, webInner}, {topInner, topInner, h, h}, builder.p(), startId,
                   endId, vertexTags);
    frame.AddPlate({webInner, webInnerNeg, webInnerNeg, webInner}, {-h, -h, bottomInner, bottomInner}, builder.p(),
                   startId, endId, vertexTags);
    AppendBody(*builder, nullptr, triangleIndices, vertices);
}

void KWBeamCrossSectionL::BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                                       const KWVector& startDisplacement, const KWVector& endDisplacement,
                                       unsigned int startId, unsigned int endId,
                                       std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                                       std::vector<unsigned int>& vertexTags, bool, float displacementScale) const
{
    const PlateFrame frame(start, end, orientation, startDisplacement, endDisplacement, displacementScale, m_fOffsetY,
                           m_fOffsetZ);
    const float h = m_afValues[HEIGHT] / 2;
    const float w = m_afValues[WIDTH] / 2;
    // Used whole, not halved as for a centred web, because this web is measured inwards from one
    // edge of the section.
    const float tw = m_afValues[THICKNESS_WEB];
    const float flangeTop = -h + m_afValues[THICKNESS_FLANGE];

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    // Orientation 1 puts the web at the +W edge, any other value at the -W edge; the flange is at
    // the bottom in both. It begins at the web's inner face, so the plates do not overlap. With
    // width 8 and web 2, orientation 1 gives a web from 4 to 2 and a flange from 2 to -4.
    if (m_iOrientation == 1) {
        const float webInner = w - tw;
        frame.AddPlate({w, webInner, webInner, w}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
        frame.AddPlate({webInner, -w, -w, webInner}, {flangeTop, flangeTop, -h, -h}, builder.p(), startId, endId,
                       vertexTags);
    } else {
        const float webInner = -w + tw;
        frame.AddPlate({webInner, -w, -w, webInner}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
        frame.AddPlate({w, webInner, webInner, w}, {flangeTop, flangeTop, -h, -h}, builder.p(), startId, endId,
                       vertexTags);
    }
    AppendBody(*builder, nullptr, triangleIndices, vertices);
}

void KWBeamCrossSectionChannel::BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                                             const KWVector& startDisplacement, const KWVector& endDisplacement,
                                             unsigned int startId, unsigned int endId,
                                             std::vector<unsigned int>& triangleIndices,
                                             std::vector<wvk::Vec3f>& vertices, std::vector<unsigned int>& vertexTags,
                                             bool, float displacementScale) const
{
    const PlateFrame frame(start, end, orientation, startDisplacement, endDisplacement, displacementScale, m_fOffsetY,
                           m_fOffsetZ);
    const float h = m_afValues[HEIGHT] / 2;
    const float w = m_afValues[WIDTH] / 2;
    const float tw = m_afValues[THICKNESS_WEB];
    // One thickness serves both flanges, measured inwards from the top and bottom faces.
    const float topInner = h - m_afValues[THICKNESS_FLANGE];
    const float bottomInner = -h + m_afValues[THICKNESS_FLANGE];

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    // With orientation 1 the web stands at the +W edge and the channel opens towards -W; any other
    // value mirrors this. Both flanges start at the web's inner face, which runs the full height.
    if (m_iOrientation == 1) {
        const float webInner = w - tw;
        frame.AddPlate({w, webInner, webInner, w}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
        frame.AddPlate({webInner, -w, -w, webInner}, {topInner, topInner, h, h}, builder.p(), startId, endId,
                       vertexTags);
        frame.AddPlate({webInner, -w, -w, webInner}, {-h, -h, bottomInner, bottomInner}, builder.p(), startId, endId,
                       vertexTags);
    } else {
        const float webInner = -w + tw;
        frame.AddPlate({-w, webInner, webInner, -w}, {-h, -h, h, h}, builder.p(), startId, endId, vertexTags);
        frame.AddPlate({w, webInner, webInner, w}, {topInner, topInner, h, h}, builder.p(), startId, endId, vertexTags);
        frame.AddPlate({w, webInner, webInner, w}, {-h, -h, bottomInner, bottomInner}, builder.p(), startId, endId,
                       vertexTags);
    }
    AppendBody(*builder, nullptr, triangleIndices, vertices);
}

// ---------------------------------------------------------------------------
// Circular sections: built along +Z from the origin to the element length,
// then placed on the element. Offsets and the orientation vector do not
// enter.

void KWBeamCrossSectionCylinder::BuildSurface(const KWVector& start, const KWVector& end, const KWVector&,
                                              const KWVector& startDisplacement, const KWVector& endDisplacement,
                                              unsigned int startId, unsigned int endId,
                                              std::vector<unsigned int>& triangleIndices,
                                              std::vector<wvk::Vec3f>& vertices, std::vector<unsigned int>& vertexTags,
                                              bool quads, float displacementScale) const
{
    const CircularAxis axis = MakeAxis(start, end, startDisplacement, endDisplacement, displacementScale);
    const float r = 0.5f * m_afValues[OUTER_DIAMETER];
    const unsigned int n = m_uSliceCount;

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    // The two generators order their vertices differently, so the tagging below has to follow the
    // same flag: four separate vertices per slice for quads, or two shared rings of n.
    if (quads)
        wvk::GeometryUtils::createCylinderFrustumQuads(r, r, axis.length, 0.0f, 0.0f, n, true, false, false, 1,
                                                       builder.p());
    else
        wvk::GeometryUtils::createCylinderFrustum(r, r, axis.length, 0.0f, 0.0f, n, true, false, false, 1, builder.p());

    // Only this cylinder is in the builder, so the count covers exactly the vertices AppendBody
    // will add, and tags and vertices stay in step.
    const size_t count = builder->vertexCount();
    vertexTags.reserve(vertexTags.size() + count);
    // Without quads the first n vertices form the ring at the start and the rest the ring at the
    // end: for n = 8, vertices 0 to 7 and 8 to 15.
    for (size_t i = 0; i < count; ++i)
        vertexTags.push_back(quads ? QuadSideTag(i, startId, endId) : (i < n ? startId : endId));

    const wvk::Mat4f placement = Placement(axis);
    AppendBody(*builder, &placement, triangleIndices, vertices);
}

void KWBeamCrossSectionPipe::BuildSurface(const KWVector& start, const KWVector& end, const KWVector&,
                                          const KWVector& startDisplacement, const KWVector& endDisplacement,
                                          unsigned int startId, unsigned int endId,
                                          std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                                          std::vector<unsigned int>& vertexTags, bool quads,
                                          float displacementScale) const
{
    const CircularAxis axis = MakeAxis(start, end, startDisplacement, endDisplacement, displacementScale);
    const float outer = 0.5f * m_afValues[OUTER_DIAMETER];
    // The wall grows inwards from the outer diameter: diameter 10 with thickness 1 gives radii 5
    // and 4. The thickness must stay below the outer radius to leave an opening.
    const float inner = outer - m_afValues[THICKNESS];
    const unsigned int n = m_uSliceCount;

    // Both sides face away from the axis: the inner one into the wall.
    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    // The outer side comes first, then the inner, then the two caps; the tag loop depends on this
    // order.
    for (const float r : {outer, inner}) {
        if (quads)
            wvk::GeometryUtils::createCylinderFrustumQuads(r, r, axis.length, 0.0f, 0.0f, n, true, false, false, 1,
                                                           builder.p());
        else
            wvk::GeometryUtils::createCylinderFrustum(r, r, axis.length, 0.0f, 0.0f, n, true, false, false, 1,
                                                      builder.p());
    }
    // Generated at the origin end of the body, so this first ring closes the start as it stands.
    wvk::GeometryUtils::createAnnulus(outer, inner, n, builder.p());
    // Remembered before the second ring is added, so that only that ring is shifted to the far
    // end.
    const unsigned int endCapFirst = builder->vertexCount();
    wvk::GeometryUtils::createAnnulus(outer, inner, n, builder.p());
    // The vertex range includes its last index, and the check that follows keeps count - 1 from
    // describing an empty range when the second ring added nothing.
    const unsigned int count = builder->vertexCount();
    // The end cap keeps the start cap's winding.
    if (count > endCapFirst)
        builder->transformVertexRange(endCapFirst, count - 1,
                                      wvk::Mat4f::fromTranslation(wvk::Vec3f(0.0f, 0.0f, axis.length)));

    // Two sides of 4n vertices each with quads, or of two rings of n each without.
    const size_t sides = static_cast<size_t>(quads ? 8 : 4) * n;
    // Each cap holds 2n vertices. For n = 8 without quads, the sides take 0 to 31, the start cap
    // 32 to 47 and the end cap 48 to 63.
    const size_t startCapEnd = sides + 2 * static_cast<size_t>(n);
    vertexTags.reserve(vertexTags.size() + count);
    for (size_t i = 0; i < count; ++i) {
        unsigned int tag;
        // Without quads the rings alternate: outer start, outer end, inner start, inner end. For n
        // = 8, vertex 20 is in ring 2 and gets the start id, vertex 27 in ring 3 and gets the end
        // id. With n = 0 there are no side vertices, so the division by n is not reached.
        if (i < sides)
            tag = quads ? QuadSideTag(i, startId, endId) : ((i / n) % 2 == 0 ? startId : endId);
        else
            tag = i < startCapEnd ? startId : endId;
        vertexTags.push_back(tag);
    }

    const wvk::Mat4f placement = Placement(axis);
    AppendBody(*builder, &placement, triangleIndices, vertices);
}

void KWBeamCrossSectionCone::BuildSurface(const KWVector& start, const KWVector& end, const KWVector&,
                                          const KWVector& startDisplacement, const KWVector& endDisplacement,
                                          unsigned int startId, unsigned int endId,
                                          std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                                          std::vector<unsigned int>& vertexTags, bool, float displacementScale) const
{
    // The base sits at the start point and the tip at the end, so swapping the end points reverses
    // the cone. The unnamed flag has no effect here: the same mesh is built either way.
    const CircularAxis axis = MakeAxis(start, end, startDisplacement, endDisplacement, displacementScale);
    const unsigned int n = m_uSliceCount;

    wvk::ref<wvk::GeometryBuilderTriangles> builder(new wvk::GeometryBuilderTriangles);
    wvk::GeometryUtils::createCone(0.5f * m_afValues[OUTER_DIAMETER_1], axis.length, n, true, false, false,
                                   builder.p());

    const size_t count = builder->vertexCount();
    vertexTags.reserve(vertexTags.size() + count);
    // The first n vertices are the base ring at the start; whatever follows belongs to the tip and
    // takes the end id.
    for (size_t i = 0; i < count; ++i)
        vertexTags.push_back(i < n ? startId : endId);

    // Tags depend only on vertex order, which the placement leaves unchanged, so they can be
    // written before the body is moved.
    const wvk::Mat4f placement = Placement(axis);
    AppendBody(*builder, &placement, triangleIndices, vertices);
}
