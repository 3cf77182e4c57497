#pragma once

#include "wvk/Array.h"
#include "wvk/Matrix4.h"
#include "wvk/Vector3.h"

namespace wvk {

class GeometryBuilder;

// Tessellation of simple shapes into a GeometryBuilder, plus index helpers.
// Shapes are built around the origin with +z as their axis; callers place
// them with GeometryBuilder::transformVertexRange. Slice k of a curved shape
// lies at angle k * 2pi/n counter-clockwise from +y, seen from +z.
class GeometryUtils {
public:
    static void createPatch(const Vec3f& origin, const Vec3f& uUnit, const Vec3f& vUnit, unsigned int uCellCount,
                            unsigned int vCellCount, GeometryBuilder* builder);

    // Six faces of four vertices each, facing outward.
    static void createBox(const Vec3f& min, const Vec3f& max, GeometryBuilder* builder);
    static void createBox(const Vec3f& centre, float extentX, float extentY, float extentZ, GeometryBuilder* builder);
    // Corners 0-3 are the bottom face and 4-7 the top face, in the order of
    // the axis-aligned forms.
    static void createBox(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4,
                          const Vec3f& p5, const Vec3f& p6, const Vec3f& p7, GeometryBuilder* builder);

    // Flat shapes on z = 0, facing -z.
    static void createDisc(double radius, unsigned int numSlices, GeometryBuilder* builder);
    static void createDiscWithRings(double radius, unsigned int numSectors, unsigned int numRings,
                                    GeometryBuilder* builder);
    static void createAnnulus(double outerRadius, double innerRadius, unsigned int numSlices, GeometryBuilder* builder);

    static void createCone(float bottomRadius, float height, unsigned int numSlices, bool withSides, bool closedBottom,
                           bool singleApex, GeometryBuilder* builder);
    static void createSphere(double radius, unsigned int numSlices, unsigned int numStacks, GeometryBuilder* builder);
    // Rings share their vertices between neighbouring segments.
    static void createCylinderFrustum(float bottomRadius, float topRadius, float height, float topOffsetX,
                                      float topOffsetY, unsigned int numSlices, bool outward, bool closedBottom,
                                      bool closedTop, unsigned int numSegments, GeometryBuilder* builder);
    // Every side quad has four vertices of its own.
    static void createCylinderFrustumQuads(float bottomRadius, float topRadius, float height, float topOffsetX,
                                           float topOffsetY, unsigned int numSlices, bool outward, bool closedBottom,
                                           bool closedTop, unsigned int numSegments, GeometryBuilder* builder);

    // Append the quads or triangles of a grid of pointCountU x pointCountV
    // points numbered row by row from indexOffset.
    static void appendGridQuadIndices(unsigned int pointCountU, unsigned int pointCountV, unsigned int indexOffset,
                                      bool counterClockwise, Array<unsigned int>* indices);
    static void appendGridTriangleIndices(unsigned int pointCountU, unsigned int pointCountV, unsigned int indexOffset,
                                          bool counterClockwise, Array<unsigned int>* indices);

    // Numbers the vertices that the indices use densely, in ascending order
    // of their old index. Every index must be below maxVertexCount.
    static void removeUnusedVertices(const ValueArray<unsigned int>& indices, Array<unsigned int>* newIndices,
                                     Array<unsigned int>* newToOldMapping, unsigned int maxVertexCount);

    static bool isConvexQuad(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d);
    // Unit normals; the zero vector for degenerate input.
    static Vec3f quadNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d);
    static Vec3f polygonNormal(const ValueArray<Vec3f>& vertices, const unsigned int* indices, unsigned int count);

    // Window coordinates of a point (origin bottom left, depth 0 to 1);
    // false, out unchanged, when the point maps to w = 0.
    static bool project(const Mat4d& matrix, int viewportOriginX, int viewportOriginY, unsigned int viewportWidth,
                        unsigned int viewportHeight, const Vec3d& point, Vec3d* out);
};

} // namespace wvk
