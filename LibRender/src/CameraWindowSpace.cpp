// Camera queries in window coordinates: projection, unprojection, pick rays,
// cutting planes, sizes on screen and selection volumes.
#include "wvk/Camera.h"

#include "wvk/Assert.h"
#include "wvk/GeometryUtils.h"
#include "wvk/PolygonTriangulator.h"

#include <limits>

namespace wvk {

namespace {

const double PI = 3.141592653589793;
// Pick size of points and lines on screen.
const double PICK_SIZE_PIXELS = 5.0;

// Depth 0 is the near plane and depth 1 the far plane.
Vec3d windowPoint(const Vec2d& p, double depth) {
    return Vec3d(p.x(), p.y(), depth);
}

// The order of p, q and r decides which side of the plane is positive; swapping two of them turns
// the plane's test around.
void addMandatoryPlane(Partitioner* partitioner, const Vec3d& p, const Vec3d& q, const Vec3d& r,
                       unsigned int positionMask) {
    partitioner->addPlane(PartitionPlane(Plane(p, q, r), positionMask, true));
}

} // namespace

bool Camera::project(const Vec3d& point, Vec3d* windowCoord) const {
    return GeometryUtils::project(m_projectionMultViewMatrix, m_viewport->x(), m_viewport->y(), m_viewport->width(),
                                  m_viewport->height(), point, windowCoord);
}

// Inverts the matrix on each call. Code that needs many points inverts once and calls
// unprojectWith directly.
bool Camera::unproject(const Vec3d& windowCoord, Vec3d* out) const {
    WVK_ASSERT(out);
    if (!out) return false;
    Mat4d inverse = m_projectionMultViewMatrix;
    if (!inverse.invert()) return false;
    return unprojectWith(inverse, windowCoord, out);
}

// Undoes the viewport mapping, then the projection and view together. inverse must be the inverse
// of the current projection times view matrix; on false, out is left untouched.
bool Camera::unprojectWith(const Mat4d& inverse, const Vec3d& windowCoord, Vec3d* out) const {
    const double width = static_cast<double>(m_viewport->width());
    const double height = static_cast<double>(m_viewport->height());
    // An empty viewport maps no window point back into the scene.
    if (width == 0.0 || height == 0.0) return false;

    // Window positions map to -1..1 across the viewport: with origin 0 and width 800, x = 600
    // gives 2 * 600 / 800 - 1 = 0.5.
    const double nx = 2.0 * (windowCoord.x() - m_viewport->x()) / width - 1.0;
    const double ny = 2.0 * (windowCoord.y() - m_viewport->y()) / height - 1.0;
    const double nz = 2.0 * windowCoord.z() - 1.0;
    const Mat4d& m = inverse;
    const double X = m(0, 0) * nx + m(0, 1) * ny + m(0, 2) * nz + m(0, 3);
    const double Y = m(1, 0) * nx + m(1, 1) * ny + m(1, 2) * nz + m(1, 3);
    const double Z = m(2, 0) * nx + m(2, 1) * ny + m(2, 2) * nz + m(2, 3);
    const double W = m(3, 0) * nx + m(3, 1) * ny + m(3, 2) * nz + m(3, 3);
    // A zero W stands for a point at infinity, which has no position to return.
    if (W == 0.0) return false;
    *out = Vec3d(X / W, Y / W, Z / W);
    return true;
}

// Joins the points under the pixel on the near and far planes, which works for perspective and
// parallel projection alike. Null when either point cannot be unprojected.
ref<Ray> Camera::rayFromWindowCoordinates(int x, int y) const {
    Vec3d nearPoint, farPoint;
    if (!unproject(Vec3d(x, y, 0.0), &nearPoint) || !unproject(Vec3d(x, y, 1.0), &farPoint)) return nullptr;

    ref<Ray> ray(new Ray);
    ray->setOrigin(nearPoint);
    ray->setDirection((farPoint - nearPoint).getNormalized());

    Ray::PixelSizeInfo info;
    info.isPerspective = m_projectionType == PERSPECTIVE;
    // World height of one pixel on the front plane: a height of 2 over 1000 pixels gives 0.002.
    // The viewport height cannot be 0 here, since unprojection has already failed in that case.
    info.pixelSize = m_frontPlaneFrustumHeight / static_cast<double>(m_viewport->height());
    info.nearDistance = m_nearPlane;
    info.viewDirection = direction().getNormalized();
    info.pointAndLineSizeInPixels = PICK_SIZE_PIXELS;
    ray->setPixelSizeInfo(info);
    return ray;
}

// The plane holds both window points at the near plane and the second one at the far plane, so it
// cuts straight along the line of sight. Null when a point cannot be unprojected or the three
// points span no plane.
ref<Plane> Camera::planeFromLineWindowCoordinates(const Vec2i& p1, const Vec2i& p2) const {
    Vec3d q1, q2, q3;
    const bool ok1 = unproject(Vec3d(p1.x(), p1.y(), 0.0), &q1);
    const bool ok2 = unproject(Vec3d(p2.x(), p2.y(), 0.0), &q2);
    const bool ok3 = unproject(Vec3d(p2.x(), p2.y(), 1.0), &q3);
    if (!ok1 || !ok2 || !ok3) return nullptr;

    ref<Plane> plane(new Plane);
    if (!plane->setFromPoints(q1, q2, q3)) return nullptr;
    return plane;
}

// Measures the upright window rectangle around the projected corners, so the result is at least
// the area of their outline. Nothing here cuts the rectangle to the viewport.
double Camera::computeProjectedBoundingBoxArea(const BoundingBox& boundingBox) const {
    Vec3d corners[8];
    boundingBox.cornerVertices(corners);
    BoundingBox projected;
    for (const Vec3d& corner : corners) {
        Vec3d windowCoord;
        // A corner that cannot be projected is left out, and the rectangle covers the remaining
        // ones.
        if (project(corner, &windowCoord)) projected.add(windowCoord);
    }
    // With no corner projected the extents are -infinity: the area is +infinity.
    const Vec3d extent = projected.extent();
    return extent.x() * extent.y();
}

// Scales the radius to the near plane by near / distance and divides by the height of a pixel
// there. Radius 2, near 1, distance 10 and pixel height 0.01 give 20 pixels, an area of about
// 1257.
double Camera::computeProjectedSphereArea(const Vec3d& center, double radius) const {
    const double h = m_frontPlanePixelHeight;
    if (h <= 0.0) return 0.0;
    const double d = (position() - center).length();
    // With the eye at the center the ratio would divide by zero; the largest double stands for a
    // sphere that fills the view.
    if (d <= 0.0) return std::numeric_limits<double>::max();
    const double r = radius * m_nearPlane / d / h;
    return PI * r * r;
}

// The distance at which an extent covers the given number of pixels. With near 1 and pixel height
// 0.01, an extent of 4 covers 40 pixels at distance 4 * 1 / (0.01 * 40) = 10.
double Camera::distanceForPixelExtent(double objectExtentWorld, double objectExtentPixels) const {
    WVK_ASSERT(objectExtentPixels > 0);
    const double h = m_frontPlanePixelHeight;
    if (h <= 0.0) return 0.0;
    return objectExtentWorld * m_nearPlane / (h * objectExtentPixels);
}

// Treats the box as its bounding sphere and adds the radius to the distance, which makes the test
// stricter. For radius 2 and a distance of 10 the eye must be more than 12 from the center.
// Comparing squares saves a root.
bool Camera::isBoundingBoxBelowPixelExtent(const BoundingBox& boundingBox, double objectExtentPixels) const {
    const double radius = boundingBox.radius();
    const double D = distanceForPixelExtent(2.0 * radius, objectExtentPixels);
    const double limit = radius + D;
    return position().pointDistanceSquared(boundingBox.center()) > limit * limit;
}

ref<Partitioner> Camera::computeRegionPartitioner(int x, int y, unsigned int width, unsigned int height,
                                                  unsigned int positionMask) const {
    Mat4d inverse = m_projectionMultViewMatrix;
    if (!inverse.invert()) return nullptr;

    // Summed wide, so a rectangle left of or below the window stays there.
    const double x0 = x;
    const double y0 = y;
    // An int plus an unsigned width would wrap: x = -10 and width 5 would give 4294967291 instead
    // of -5.
    const double x1 = x0 + width;
    const double y1 = y0 + height;
    // Seven corners are enough, as each plane needs three and no plane needs the far corner above
    // FBL.
    Vec3d NBL, NBR, NTR, NTL, FBL, FBR, FTR;
    if (!unprojectWith(inverse, Vec3d(x0, y0, 0.0), &NBL) || !unprojectWith(inverse, Vec3d(x1, y0, 0.0), &NBR) ||
        !unprojectWith(inverse, Vec3d(x1, y1, 0.0), &NTR) || !unprojectWith(inverse, Vec3d(x0, y1, 0.0), &NTL) ||
        !unprojectWith(inverse, Vec3d(x0, y0, 1.0), &FBL) || !unprojectWith(inverse, Vec3d(x1, y0, 1.0), &FBR) ||
        !unprojectWith(inverse, Vec3d(x1, y1, 1.0), &FTR)) {
        return nullptr;
    }

    // All normals point into the volume.
    ref<Partitioner> partitioner(new Partitioner);
    addMandatoryPlane(partitioner.p(), NTL, NBL, FBL, positionMask); // left
    addMandatoryPlane(partitioner.p(), NBR, NTR, FTR, positionMask); // right
    addMandatoryPlane(partitioner.p(), NTR, NTL, FTR, positionMask); // top
    addMandatoryPlane(partitioner.p(), NBL, NBR, FBL, positionMask); // bottom
    // With x to the right, y up and the view along -z, take NBR = (1,0,0), NBL = (0,0,0), NTR =
    // (1,1,0). The edges (-1,0,0) and (0,1,0) have the cross product (0,0,-1), which points away
    // from the eye and into the volume.
    addMandatoryPlane(partitioner.p(), NBR, NBL, NTR, positionMask); // near
    addMandatoryPlane(partitioner.p(), FTR, FBL, FBR, positionMask); // far
    return partitioner;
}

// Planes that must all hold can describe only a convex volume, so the polygon is split into
// triangles and each gets its own prism. The partitioners are appended to the lists, and a false
// result can leave those of earlier triangles or edges in them.
bool Camera::computePolygonPartitioners(const ValueArray<Vec2d>* windowPolygon,
                                        std::vector<ref<Partitioner>>* trianglePartitioners,
                                        std::vector<ref<Partitioner>>* edgePartitioners) const {
    WVK_ASSERT(trianglePartitioners);
    if (!trianglePartitioners) return false;

    std::vector<Vec2d> triangles;
    if (!PolygonTriangulator(windowPolygon).triangulate(&triangles)) return false;

    Mat4d inverse = m_projectionMultViewMatrix;
    if (!inverse.invert()) return false;
    // Geometry lying across a plane counts as touching the volume, not just geometry wholly
    // inside.
    const unsigned int touching = PartitionPlane::POSITIVE_SIDE | PartitionPlane::ON_PLANE;

    // One prism per counter-clockwise triangle, normals inwards.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        Vec3d A0, B0, C0, A1, B1, C1;
        if (!unprojectWith(inverse, windowPoint(triangles[t], 0.0), &A0) ||
            !unprojectWith(inverse, windowPoint(triangles[t + 1], 0.0), &B0) ||
            !unprojectWith(inverse, windowPoint(triangles[t + 2], 0.0), &C0) ||
            !unprojectWith(inverse, windowPoint(triangles[t], 1.0), &A1) ||
            !unprojectWith(inverse, windowPoint(triangles[t + 1], 1.0), &B1) ||
            !unprojectWith(inverse, windowPoint(triangles[t + 2], 1.0), &C1)) {
            return false;
        }
        ref<Partitioner> prism(new Partitioner);
        addMandatoryPlane(prism.p(), A0, B0, B1, touching);
        addMandatoryPlane(prism.p(), B0, C0, C1, touching);
        addMandatoryPlane(prism.p(), C0, A0, A1, touching);
        // The near and far faces are wound in opposite senses so that both normals point inwards.
        // For A (0,0), B (1,0), C (0,1) seen from +z, the near face gets -z and the far face +z.
        addMandatoryPlane(prism.p(), B0, A0, C0, touching);
        addMandatoryPlane(prism.p(), C1, A1, B1, touching);
        trianglePartitioners->push_back(prism);
    }

    if (edgePartitioners) {
        // The surface each polygon edge sweeps through the view, capped at
        // both ends of the edge.
        const size_t n = windowPolygon->size();
        for (size_t i = 0; i < n; ++i) {
            const Vec2d a = windowPolygon->val(i);
            // The last vertex joins back to the first, closing the polygon.
            const Vec2d b = windowPolygon->val(i + 1 < n ? i + 1 : 0);
            Vec3d Ea0, Eb0, Ea1, Eb1;
            if (!unprojectWith(inverse, windowPoint(a, 0.0), &Ea0) ||
                !unprojectWith(inverse, windowPoint(b, 0.0), &Eb0) ||
                !unprojectWith(inverse, windowPoint(a, 1.0), &Ea1) ||
                !unprojectWith(inverse, windowPoint(b, 1.0), &Eb1)) {
                return false;
            }
            // The cross product is perpendicular to the swept surface, so Qa lies off it. The
            // plane through Ea0, Ea1 and Qa then stands upright on the surface at end a, facing b;
            // Qb does the same at end b, facing a.
            const Vec3d Qa = Ea0 + ((Ea0 - Ea1) ^ (Eb0 - Ea0));
            const Vec3d Qb = Eb0 + ((Eb0 - Eb1) ^ (Ea0 - Eb0));
            ref<Partitioner> edge(new Partitioner);
            // Only ON_PLANE is accepted here: geometry must meet the surface itself, while the two
            // end planes merely limit it to the length of the edge.
            addMandatoryPlane(edge.p(), Eb0, Ea0, Ea1, PartitionPlane::ON_PLANE);
            addMandatoryPlane(edge.p(), Ea0, Ea1, Qa, touching);
            addMandatoryPlane(edge.p(), Eb0, Eb1, Qb, touching);
            edgePartitioners->push_back(edge);
        }
    }
    return true;
}

} // namespace wvk
