/*
 * Generates meshes for patches, boxes, discs, cones, spheres and cylinder frustums, and offers
 * helpers for grid indices, vertex compaction, normals and viewport projection. Most generators
 * fill a point array, pass it to addVertices and offset their face indices by the returned number,
 * so a builder may already hold other geometry. Round shapes share one slice order, starting on +y
 * and running counter-clockwise seen from +z, and the winding of their faces depends on it. A null
 * builder or a zero slice count adds nothing.
 */
#include "wvk/GeometryUtils.h"

#include "ArrayReader.h"

#include "wvk/Assert.h"
#include "wvk/GeometryBuilder.h"
#include "wvk/Math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvk {

namespace {

// The source name the failed checks of the shape generators report.
const char* const kAssertSource = "LibGeometry/wvkGeometryUtils";

// A failed check is only reported, so the functions test critical conditions again and return by
// themselves.
#define GEOMETRY_UTILS_ASSERT(cond)                                                                                    \
    do {                                                                                                               \
        if (!(cond)) ::wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, #cond, nullptr);                       \
    } while (0)

const double kTwoPi = 6.283185307179586;
const double kPi = 3.141592653589793;
const float kPiFloat = 3.1415927f;

// Slice k of a ring of radius r on z = 0: slice 0 on +y, counter-clockwise
// seen from +z. Computed in double, each coordinate narrowed once.
Vec3f rimPoint(double angle, double r) {
    // With four slices and radius r the points are (0,r), (-r,0), (0,-r) and (r,0).
    return Vec3f(static_cast<float>(-Math::sin(angle) * r), static_cast<float>(Math::cos(angle) * r), 0.0f);
}

// Point of slice k on the frustum ring at parameter t (0 bottom, 1 top).
Vec3f frustumPoint(double angle, float r, float t, float topOffsetX, float topOffsetY, float height) {
    // The offset grows linearly with t, so the axis leans while every ring stays parallel to the z
    // = 0 plane.
    return Vec3f(static_cast<float>(-Math::sin(angle) * r + static_cast<double>(t) * topOffsetX),
                 static_cast<float>(Math::cos(angle) * r + static_cast<double>(t) * topOffsetY), height * t);
}

// Expects p[0] to p[3] counter-clockwise round the bottom, seen from above, and p[4] to p[7]
// directly after them in the same order round the top. The faces then wind counter-clockwise seen
// from outside. Each face adds its own four vertices, 24 in all, so faces share none along the
// edges.
void addBoxFaces(const Vec3f* p, GeometryBuilder* builder) {
    builder->addQuadByVertices(p[0], p[3], p[2], p[1]);
    builder->addQuadByVertices(p[4], p[5], p[6], p[7]);
    builder->addQuadByVertices(p[4], p[0], p[1], p[5]);
    builder->addQuadByVertices(p[5], p[1], p[2], p[6]);
    builder->addQuadByVertices(p[6], p[2], p[3], p[7]);
    builder->addQuadByVertices(p[7], p[3], p[0], p[4]);
}

// The first corner must be the lower one on each axis; swapping the bounds of a single axis
// mirrors the box and turns its faces inward.
void addAxisAlignedBox(float x0, float y0, float z0, float x1, float y1, float z1, GeometryBuilder* builder) {
    const Vec3f p[8] = {Vec3f(x0, y0, z0), Vec3f(x1, y0, z0), Vec3f(x1, y1, z0), Vec3f(x0, y1, z0),
                        Vec3f(x0, y0, z1), Vec3f(x1, y0, z1), Vec3f(x1, y1, z1), Vec3f(x0, y1, z1)};
    addBoxFaces(p, builder);
}

// Caps of both frustum forms: they face outward whatever the side does.
void addFrustumCaps(float bottomRadius, float topRadius, float height, float topOffsetX, float topOffsetY,
                    unsigned int numSlices, bool closedBottom, bool closedTop, GeometryBuilder* builder) {
    if (closedBottom) {
        // A disc already faces -z, which is outward for the bottom, so it needs no transform.
        GeometryUtils::createDisc(bottomRadius, numSlices, builder);
    }
    if (closedTop) {
        // The vertex counts before and after the call bracket exactly the disc's vertices, so the
        // transform leaves the side and the bottom cap alone.
        const unsigned int a = builder->vertexCount();
        GeometryUtils::createDisc(topRadius, numSlices, builder);
        const unsigned int b = builder->vertexCount();
        // If the disc added no vertices, b - 1 would no longer name a vertex of the cap and could
        // wrap below zero.
        if (b > a) {
            // Turned over to face +z, then lifted onto the top ring.
            Mat4f m = Mat4f::fromRotation(Vec3f(0.0f, 1.0f, 0.0f), kPiFloat);
            // The half turn about y also negates x, so vertex k of the cap's rim lands at slice (n
            // - k) % n of the side ring.
            m.translatePostMultiply(Vec3f(topOffsetX, topOffsetY, height));
            builder->transformVertexRange(a, b - 1, m);
        }
    }
}

// Point (r, j) has the number indexOffset + r * pointCountU + j, so rows must be stored one after
// another with pointCountU points each. The new indices go after those already in the array.
void appendGridIndices(unsigned int pointCountU, unsigned int pointCountV, unsigned int indexOffset,
                       bool counterClockwise, bool quads, Array<unsigned int>* indices) {
    GEOMETRY_UTILS_ASSERT(pointCountU >= 2);
    GEOMETRY_UTILS_ASSERT(pointCountV >= 2);
    // A grid without a cell adds nothing (and must not wrap the cell count).
    if (!indices || pointCountU < 2 || pointCountV < 2) return;

    // The cast comes before the multiplication so that the product is formed in size_t rather than
    // in unsigned int.
    const size_t cellCount = static_cast<size_t>(pointCountV - 1) * (pointCountU - 1);
    const size_t needed = indices->size() + cellCount * (quads ? 4 : 6);
    if (needed > indices->capacity()) indices->reserve(needed);

    for (unsigned int r = 1; r < pointCountV; ++r) {
        const unsigned int row = indexOffset + r * pointCountU;
        const unsigned int prevRow = row - pointCountU;
        // With pointCountU 3, indexOffset 10 and r = 1, the first cell has a = 13, b = 10, c = 11
        // and d = 14. Stopping at j + 1 < pointCountU keeps the right-hand neighbours inside the
        // row.
        for (unsigned int j = 0; j + 1 < pointCountU; ++j) {
            const unsigned int a = row + j; // p(r, j)
            const unsigned int b = prevRow + j; // p(r-1, j)
            const unsigned int c = prevRow + j + 1; // p(r-1, j+1)
            const unsigned int d = row + j + 1; // p(r, j+1)
            if (quads) {
                // With u running right and v running up, a, b, c, d goes counter-clockwise; b, a,
                // d, c is the same outline walked the other way.
                if (counterClockwise) {
                    indices->add(a);
                    indices->add(b);
                    indices->add(c);
                    indices->add(d);
                } else {
                    indices->add(b);
                    indices->add(a);
                    indices->add(d);
                    indices->add(c);
                }
            } else if (counterClockwise) {
                indices->add(a);
                indices->add(b);
                indices->add(c);
                indices->add(a);
                indices->add(c);
                indices->add(d);
            } else {
                // The clockwise form cuts the cell along b-d while the counter-clockwise one cuts
                // along a-c, so on a curved grid the two differ in shape as well as in facing.
                indices->add(b);
                indices->add(a);
                indices->add(d);
                indices->add(b);
                indices->add(d);
                indices->add(c);
            }
        }
    }
}

} // namespace

// uUnit and vUnit are the steps of one cell, not the full edges, so the patch spans uUnit *
// uCellCount by vUnit * vCellCount. Its faces point along the cross product of uUnit and vUnit.
void GeometryUtils::createPatch(const Vec3f& origin, const Vec3f& uUnit, const Vec3f& vUnit, unsigned int uCellCount,
                                unsigned int vCellCount, GeometryBuilder* builder) {
    GEOMETRY_UTILS_ASSERT(uCellCount > 0);
    GEOMETRY_UTILS_ASSERT(vCellCount > 0);
    if (!builder || uCellCount == 0 || vCellCount == 0) return;

    const size_t rowLength = static_cast<size_t>(uCellCount) + 1;
    // There is one more point than cells in each direction: 2 by 1 cells need 3 * 2 = 6 points,
    // and neighbouring cells share them.
    Array<Vec3f> points(rowLength * (static_cast<size_t>(vCellCount) + 1));
    size_t i = 0;
    for (unsigned int v = 0; v <= vCellCount; ++v) {
        for (unsigned int u = 0; u <= uCellCount; ++u) {
            points[i++] = (uUnit * static_cast<float>(u) + origin) + vUnit * static_cast<float>(v);
        }
    }
    const unsigned int f = builder->addVertices(points);

    Array<unsigned int> quads(4 * static_cast<size_t>(uCellCount) * vCellCount);
    i = 0;
    for (unsigned int r = 1; r <= vCellCount; ++r) {
        // For 2 cells per row and f = 0, the first quad is 3, 0, 1, 4. Its winding matches the
        // counter-clockwise order of appendGridIndices.
        const unsigned int row = f + r * static_cast<unsigned int>(rowLength);
        const unsigned int prevRow = row - static_cast<unsigned int>(rowLength);
        for (unsigned int j = 0; j < uCellCount; ++j) {
            quads[i++] = row + j;
            quads[i++] = prevRow + j;
            quads[i++] = prevRow + j + 1;
            quads[i++] = row + j + 1;
        }
    }
    builder->addQuads(quads);
}

void GeometryUtils::createBox(const Vec3f& min, const Vec3f& max, GeometryBuilder* builder) {
    if (!builder) return;
    addAxisAlignedBox(min.x(), min.y(), min.z(), max.x(), max.y(), max.z(), builder);
}

// The extents are full edge lengths, halved here: centre 5 with extent 2 spans 4 to 6.
void GeometryUtils::createBox(const Vec3f& centre, float extentX, float extentY, float extentZ,
                              GeometryBuilder* builder) {
    if (!builder) return;
    addAxisAlignedBox(centre.x() - extentX * 0.5f, centre.y() - extentY * 0.5f, centre.z() - extentZ * 0.5f,
                      centre.x() + extentX * 0.5f, centre.y() + extentY * 0.5f, centre.z() + extentZ * 0.5f, builder);
}

// Takes arbitrary corners, so the box may be skewed or rotated, but they must come in the order
// addBoxFaces expects for the faces to look outward.
void GeometryUtils::createBox(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4,
                              const Vec3f& p5, const Vec3f& p6, const Vec3f& p7, GeometryBuilder* builder) {
    if (!builder) return;
    const Vec3f p[8] = {p0, p1, p2, p3, p4, p5, p6, p7};
    addBoxFaces(p, builder);
}

void GeometryUtils::createDisc(double radius, unsigned int numSlices, GeometryBuilder* builder) {
    GEOMETRY_UTILS_ASSERT(numSlices >= 4);
    GEOMETRY_UTILS_ASSERT(builder);
    // Fewer than four slices are reported yet still built; zero has to stop here because the angle
    // step divides by it.
    if (!builder || numSlices == 0) return;

    const unsigned int n = numSlices;
    const double delta = kTwoPi / n;
    Array<Vec3f> points(static_cast<size_t>(n) + 1);
    points[0] = Vec3f(0.0f, 0.0f, 0.0f);
    for (unsigned int k = 0; k < n; ++k) points[k + 1] = rimPoint(k * delta, radius);
    const unsigned int f = builder->addVertices(points);

    // Centre, next rim point, this rim point: the disc faces -z.
    for (unsigned int k = n; k-- > 0;) {
        // The modulo joins the last slice to the first. With n = 4 and f = 0, k = 3 gives (0,1,4)
        // and k = 0 gives (0,2,1).
        builder->addTriangle(f, f + 1 + (k + 1) % n, f + 1 + k);
    }
}

void GeometryUtils::createDiscWithRings(double radius, unsigned int numSectors, unsigned int numRings,
                                        GeometryBuilder* builder) {
    GEOMETRY_UTILS_ASSERT(numSectors >= 4);
    if (numSectors == 0) GEOMETRY_UTILS_ASSERT(numSectors >= 1);
    GEOMETRY_UTILS_ASSERT(builder);
    if (!builder || numSectors == 0 || numRings == 0) return;

    const unsigned int n = numSectors;
    const double delta = kTwoPi / n;
    // One centre point is followed by numRings rings of n points, from the innermost outward.
    Array<Vec3f> points(1 + static_cast<size_t>(n) * numRings);
    points[0] = Vec3f(0.0f, 0.0f, 0.0f);
    size_t i = 1;
    for (unsigned int j = 1; j <= numRings; ++j) {
        // Rings are evenly spaced: radius 6 with 3 rings gives 2, 4 and 6. Starting j at 1 keeps
        // the centre from being repeated as a ring of radius zero.
        const double r = j * radius / numRings;
        for (unsigned int k = 0; k < n; ++k) points[i++] = rimPoint(k * delta, r);
    }
    const unsigned int f = builder->addVertices(points);

    for (unsigned int k = n; k-- > 0;) {
        builder->addTriangle(f, f + 1 + (k + 1) % n, f + 1 + k);
    }
    for (unsigned int j = 1; j < numRings; ++j) {
        // Ring j starts at f + 1 + (j - 1) * n, the 1 skipping the centre. With n = 4, f = 0 and j
        // = 1, the closing quad for k = 3 is (4,1,5,8), which faces -z like the central fan.
        const unsigned int in = f + 1 + (j - 1) * n;
        const unsigned int out = in + n;
        for (unsigned int k = 0; k < n; ++k) {
            const unsigned int next = (k + 1) % n;
            builder->addQuad(in + k, in + next, out + next, out + k);
        }
    }
}

void GeometryUtils::createAnnulus(double outerRadius, double innerRadius, unsigned int numSlices,
                                  GeometryBuilder* builder) {
    GEOMETRY_UTILS_ASSERT(numSlices >= 4);
    GEOMETRY_UTILS_ASSERT(builder);
    if (!builder || numSlices == 0) return;

    const unsigned int n = numSlices;
    const double delta = kTwoPi / n;
    // Inner and outer points alternate, so slice k owns the numbers f + 2k and f + 2k + 1; the two
    // lambdas below rely on this layout.
    Array<Vec3f> points(2 * static_cast<size_t>(n));
    for (unsigned int k = 0; k < n; ++k) {
        points[2 * static_cast<size_t>(k)] = rimPoint(k * delta, innerRadius);
        points[2 * static_cast<size_t>(k) + 1] = rimPoint(k * delta, outerRadius);
    }
    const unsigned int f = builder->addVertices(points);

    auto in = [f](unsigned int k) { return f + 2 * k; };
    auto out = [f](unsigned int k) { return f + 2 * k + 1; };
    // The loop stops before the last slice, whose neighbour is slice 0 and which is closed after
    // it.
    for (unsigned int k = 0; k + 1 < n; ++k) {
        builder->addTriangle(in(k), out(k + 1), out(k));
        builder->addTriangle(in(k + 1), out(k + 1), in(k));
    }
    // The closing segment is cut along the diagonal from in(0) to out(n - 1), the opposite one to
    // the other segments, but it still faces -z.
    builder->addTriangle(in(0), out(0), out(n - 1));
    builder->addTriangle(in(0), out(n - 1), in(n - 1));
}

void GeometryUtils::createCone(float bottomRadius, float height, unsigned int numSlices, bool withSides,
                               bool closedBottom, bool singleApex, GeometryBuilder* builder) {
    if (!builder || numSlices == 0) return;

    const unsigned int n = numSlices;
    const double delta = kTwoPi / n;
    // Without a single apex, each slice gets its own tip vertex at the same position, so side
    // triangles do not share one. With n = 4 that makes 8 points instead of 5.
    const size_t apexCount = singleApex ? 1 : n;
    Array<Vec3f> points(n + apexCount);
    for (unsigned int k = 0; k < n; ++k) points[k] = rimPoint(k * delta, bottomRadius);
    for (size_t a = 0; a < apexCount; ++a) points[n + a] = Vec3f(0.0f, 0.0f, height);
    const unsigned int f = builder->addVertices(points);

    // The ring and apex vertices are added even without sides, so a caller may then be left with
    // vertices that no face uses.
    if (withSides) {
        for (unsigned int k = 0; k < n; ++k) {
            const unsigned int apex = singleApex ? f + n : f + n + k;
            builder->addTriangle(f + k, f + (k + 1) % n, apex);
        }
    }
    // The base gets vertices of its own rather than reusing the ring, so the edge between side and
    // base is not shared. It faces -z, outward for a positive height.
    if (closedBottom) createDisc(bottomRadius, n, builder);
}

// Faces are added before the vertices they index, so the numbers are predicted from vertexCount.
// The builder must accept indices of vertices still to come and number the final batch from that
// count.
void GeometryUtils::createSphere(double radius, unsigned int numSlices, unsigned int numStacks,
                                 GeometryBuilder* builder) {
    // One stack would leave no ring for the pole fans to index.
    if (!builder || numSlices == 0 || numStacks < 2) return;

    const unsigned int n = numSlices;
    const double step = kPi / numStacks;
    const double delta = kTwoPi / n;
    const unsigned int b = builder->vertexCount();
    const unsigned int ringCount = numStacks - 1;
    // Rings count from 1 at the north pole's side, and j must already lie in 0 to n - 1, as it is
    // not wrapped here.
    auto ring = [b, n](unsigned int k, unsigned int j) { return b + 1 + (k - 1) * n + j; };
    // With n = 8 and numStacks = 4 there are 3 rings, so the south pole is b + 25, the last of 26
    // points. The points must be filled in just this order: north pole, rings, south pole.
    const unsigned int southPole = b + 1 + ringCount * n;

    Array<Vec3f> points(2 + static_cast<size_t>(ringCount) * n);
    size_t i = 0;
    points[i++] = Vec3f(0.0f, 0.0f, static_cast<float>(radius));
    for (unsigned int k = 1; k <= ringCount; ++k) {
        // The angle k * step is measured from the +z pole, so its sine scales the ring's radius
        // and its cosine gives the height.
        const double s = Math::sin(k * step);
        const double z = Math::cos(k * step) * radius;
        for (unsigned int j = 0; j < n; ++j) {
            points[i++] = Vec3f(static_cast<float>(-Math::sin(j * delta) * s * radius),
                                static_cast<float>(Math::cos(j * delta) * s * radius), static_cast<float>(z));
        }
    }
    points[i++] = Vec3f(0.0f, 0.0f, static_cast<float>(-radius));

    Array<unsigned int> fan(static_cast<size_t>(n) + 2);
    fan[0] = b;
    for (unsigned int j = 0; j < n; ++j) fan[j + 1] = ring(1, j);
    // Repeating the first ring point closes the fan: n + 2 indices give n triangles.
    fan[static_cast<size_t>(n) + 1] = ring(1, 0);
    builder->addTriangleFan(fan);

    // Two stacks have a single ring, so the pole fans meet there and no band is needed in between.
    if (ringCount >= 2) {
        Array<unsigned int> strip(2 * static_cast<size_t>(n) + 2);
        for (unsigned int k = 1; k < ringCount; ++k) {
            for (unsigned int j = 0; j < n; ++j) {
                strip[2 * static_cast<size_t>(j)] = ring(k, j);
                strip[2 * static_cast<size_t>(j) + 1] = ring(k + 1, j);
            }
            // The first pair is repeated to close the band, so 2n + 2 indices give n quads.
            strip[2 * static_cast<size_t>(n)] = ring(k, 0);
            strip[2 * static_cast<size_t>(n) + 1] = ring(k + 1, 0);
            builder->addQuadStrip(strip);
        }
    }

    fan[0] = southPole;
    // The ring is walked backwards because the south pole is seen from below; the same order as in
    // the north would turn these triangles inward.
    for (unsigned int j = 0; j < n; ++j) fan[j + 1] = ring(ringCount, n - 1 - j);
    fan[static_cast<size_t>(n) + 1] = ring(ringCount, n - 1);
    builder->addTriangleFan(fan);

    // These must be the first vertices added since b was read, or the faces above would refer to
    // the wrong ones.
    builder->addVertices(points);
}

void GeometryUtils::createCylinderFrustum(float bottomRadius, float topRadius, float height, float topOffsetX,
                                          float topOffsetY, unsigned int numSlices, bool outward, bool closedBottom,
                                          bool closedTop, unsigned int numSegments, GeometryBuilder* builder) {
    if (!builder || numSlices == 0) return;

    const unsigned int n = numSlices;
    const double delta = kTwoPi / n;
    // Without segments there is no side at all (1/0 would make every ring NaN).
    if (numSegments > 0) {
        // The step is kept in double and narrowed after the multiplication, which brings the last
        // t to exactly 1 and puts the final ring at the top radius and height.
        const double segmentStep = 1.0 / numSegments;
        Array<Vec3f> ringPoints(n);
        // The 64-bit counter lets s <= numSegments end even for the largest unsigned count.
        for (uint64_t s = 0; s <= numSegments; ++s) {
            const float t = static_cast<float>(s * segmentStep);
            const float r = (topRadius - bottomRadius) * t + bottomRadius;
            for (unsigned int k = 0; k < n; ++k) {
                ringPoints[k] = frustumPoint(k * delta, r, t, topOffsetX, topOffsetY, height);
            }
            // Adjacent segments share a ring, so the side has n * (numSegments + 1) vertices.
            const unsigned int q = builder->addVertices(ringPoints);
            if (s == 0) continue;
            // The previous ring lies directly below in number, which holds because nothing but
            // rings is added within this loop.
            const unsigned int p = q - n;
            for (unsigned int k = 0; k < n; ++k) {
                const unsigned int next = (k + 1) % n;
                if (outward) {
                    builder->addQuad(p + k, p + next, q + next, q + k);
                } else {
                    // Swapping the two slices reverses the winding, so the side faces the axis.
                    builder->addQuad(p + next, p + k, q + k, q + next);
                }
            }
        }
    }
    // The caps do not depend on the segments: with numSegments 0 they are still added if
    // requested.
    addFrustumCaps(bottomRadius, topRadius, height, topOffsetX, topOffsetY, n, closedBottom, closedTop, builder);
}

// Builds the same surface as createCylinderFrustum but with four separate vertices per side quad,
// 4 * n * numSegments in all, so no two quads share a corner.
void GeometryUtils::createCylinderFrustumQuads(float bottomRadius, float topRadius, float height, float topOffsetX,
                                               float topOffsetY, unsigned int numSlices, bool outward,
                                               bool closedBottom, bool closedTop, unsigned int numSegments,
                                               GeometryBuilder* builder) {
    if (!builder || numSlices == 0) return;

    const unsigned int n = numSlices;
    const double delta = kTwoPi / n;
    if (numSegments > 0) {
        const double segmentStep = 1.0 / numSegments;
        for (uint64_t s = 0; s < numSegments; ++s) {
            const float t0 = static_cast<float>(s * segmentStep);
            // This is the same product the next segment uses for its t0, so the corners of
            // neighbouring segments coincide exactly although they are separate vertices.
            const float t1 = static_cast<float>((s + 1) * segmentStep);
            const float r0 = (topRadius - bottomRadius) * t0 + bottomRadius;
            const float r1 = (topRadius - bottomRadius) * t1 + bottomRadius;
            for (unsigned int k = 0; k < n; ++k) {
                // The closing slice takes the angle n * delta, not 0.
                const double a0 = k * delta;
                const double a1 = (k + 1.0) * delta;
                const Vec3f q0 = frustumPoint(a0, r0, t0, topOffsetX, topOffsetY, height);
                const Vec3f q1 = frustumPoint(a1, r0, t0, topOffsetX, topOffsetY, height);
                const Vec3f q2 = frustumPoint(a1, r1, t1, topOffsetX, topOffsetY, height);
                const Vec3f q3 = frustumPoint(a0, r1, t1, topOffsetX, topOffsetY, height);
                if (outward) {
                    builder->addQuadByVertices(q0, q1, q2, q3);
                } else {
                    // Starting from the same corner in reverse order turns the quad inward and
                    // makes the builder cut it along the same diagonal, q0 to q2.
                    builder->addQuadByVertices(q0, q3, q2, q1);
                }
            }
        }
    }
    addFrustumCaps(bottomRadius, topRadius, height, topOffsetX, topOffsetY, n, closedBottom, closedTop, builder);
}

// Appends four indices per cell, so a grid of 3 by 3 points adds 16.
void GeometryUtils::appendGridQuadIndices(unsigned int pointCountU, unsigned int pointCountV, unsigned int indexOffset,
                                          bool counterClockwise, Array<unsigned int>* indices) {
    appendGridIndices(pointCountU, pointCountV, indexOffset, counterClockwise, true, indices);
}

// Appends six indices per cell, so a grid of 3 by 3 points adds 24.
void GeometryUtils::appendGridTriangleIndices(unsigned int pointCountU, unsigned int pointCountV,
                                              unsigned int indexOffset, bool counterClockwise,
                                              Array<unsigned int>* indices) {
    appendGridIndices(pointCountU, pointCountV, indexOffset, counterClockwise, false, indices);
}

// Renumbers the used vertices without gaps, keeping their relative order. Indices 5, 2, 5, 9
// become 1, 0, 1, 2, and newToOldMapping becomes 2, 5, 9, which tells where to fetch each
// remaining vertex.
void GeometryUtils::removeUnusedVertices(const ValueArray<unsigned int>& indices, Array<unsigned int>* newIndices,
                                         Array<unsigned int>* newToOldMapping, unsigned int maxVertexCount) {
    const size_t count = indices.size();
    if (count == 0 || maxVertexCount == 0 || !newIndices || !newToOldMapping) return;

    // Plain arrays are read through their buffer, other views element by element.
    const Array<unsigned int>* plain = dynamic_cast<const Array<unsigned int>*>(&indices);
    // The buffer pointer is fetched on each read, because resizing newIndices may move the buffer
    // when it is also the input.
    auto at = [&indices, plain](size_t i) { return plain ? plain->ptr()[i] : indices.val(i); };

    // Checked before anything is written: an index out of range leaves the
    // outputs untouched. The scratch table is sized by the largest index used.
    unsigned int maxIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned int index = at(i);
        if (index >= maxVertexCount) {
            Assert::reportFailedAssert(kAssertSource, __LINE__, "indices[i] < maxVertexCount", nullptr);
            return;
        }
        if (index > maxIndex) maxIndex = index;
    }

    // This marker cannot clash with a real number: accepted indices are below maxVertexCount, so
    // neither they nor the new numbers reach the largest unsigned value.
    const unsigned int unused = static_cast<unsigned int>(-1);
    std::vector<unsigned int> newNumber(static_cast<size_t>(maxIndex) + 1, unused);
    // Zero merely marks a vertex as used; the next loop replaces it with the final number.
    for (size_t i = 0; i < count; ++i) newNumber[at(i)] = 0;
    unsigned int usedCount = 0;
    for (unsigned int& number : newNumber) {
        if (number != unused) number = usedCount++;
    }

    // The new indices first: an output that is also the input keeps its
    // values through resize until they are replaced one by one.
    newIndices->resize(count);
    for (size_t i = 0; i < count; ++i) (*newIndices)[i] = newNumber[at(i)];

    // The input is no longer read from here on, so newToOldMapping may be the same array as
    // indices.
    newToOldMapping->resize(usedCount);
    for (unsigned int old = 0; old <= maxIndex; ++old) {
        if (newNumber[old] != unused) (*newToOldMapping)[newNumber[old]] = old;
    }
}

bool GeometryUtils::isConvexQuad(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
    // Convex when each diagonal separates the other two corners.
    const Vec3f bd = d - b;
    // The two cross products point in opposite directions when a and c lie on different sides of
    // b-d, which makes their dot product negative. For the unit square it is -1. Zero, as with a
    // corner lying on the diagonal, counts as not convex.
    if (((bd ^ (a - b)) * (bd ^ (c - b))) >= 0.0f) return false;
    const Vec3f ac = c - a;
    return ((ac ^ (d - a)) * (ac ^ (b - a))) < 0.0f;
}

Vec3f GeometryUtils::quadNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c, const Vec3f& d) {
    // The cross product of the diagonals uses all four corners, so it also gives an average
    // direction for a non-planar quad. Corners running counter-clockwise to the viewer give a
    // normal towards the viewer; for the unit square it is (0,0,2) before normalizing.
    Vec3f n = (c - a) ^ (d - b);
    n.normalize();
    return n;
}

Vec3f GeometryUtils::polygonNormal(const ValueArray<Vec3f>& vertices, const unsigned int* indices, unsigned int count) {
    // Newell's method: robust for non-planar and concave polygons.
    Vec3f n(0.0f, 0.0f, 0.0f);
    if (!indices || count == 0) return n;
    const internal::ArrayReader<Vec3f> reader(&vertices);
    // Starting from the last corner brings in the closing edge without a special case.
    Vec3f p = reader[indices[count - 1]];
    for (unsigned int i = 0; i < count; ++i) {
        const Vec3f q = reader[indices[i]];
        // Each edge adds its share of twice the projected area. For the unit square (0,0), (1,0),
        // (1,1), (0,1) only the edge from (1,1) to (0,1) contributes to z, with 1 * 2 = 2, which
        // normalizes to (0,0,1).
        n += Vec3f((p.y() - q.y()) * (p.z() + q.z()), (p.z() - q.z()) * (p.x() + q.x()),
                   (p.x() - q.x()) * (p.y() + q.y()));
        p = q;
    }
    n.normalize();
    return n;
}

// Expects m to take the point all the way to clip coordinates. There is no clipping: a point
// outside the view or with negative W is still converted and reported as true.
bool GeometryUtils::project(const Mat4d& m, int viewportOriginX, int viewportOriginY, unsigned int viewportWidth,
                            unsigned int viewportHeight, const Vec3d& point, Vec3d* out) {
    GEOMETRY_UTILS_ASSERT(out);
    if (!out) return false;

    const double x = point.x(), y = point.y(), z = point.z();
    const double X = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3);
    const double Y = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3);
    const double Z = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3);
    const double W = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
    // The division is impossible here; out keeps its old value.
    if (W == 0.0) return false;

    // After division, -1 to 1 maps to the viewport: X / W = 0 with width 800 and origin 10 gives
    // 410. Y / W = -1 lands on viewportOriginY, and depth is mapped to 0 to 1.
    out->set((X / W * 0.5 + 0.5) * viewportWidth + viewportOriginX,
             (Y / W * 0.5 + 0.5) * viewportHeight + viewportOriginY, Z / W * 0.5 + 0.5);
    return true;
}

} // namespace wvk
