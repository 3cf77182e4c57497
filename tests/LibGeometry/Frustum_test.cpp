#include "wvk/Frustum.h"

#include "AssertRecorder.h"
#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frustum_test {
namespace {

using Strings = std::vector<std::string>;
using wvk::BoundingBox;
using wvk::Frustum;
using wvk::Plane;
using wvk::Vec3d;

// The cube [-1, 1]^3 with inward normals; the planes are scaled by 2 on
// purpose, since the frustum never normalises them.
Frustum cube() {
    Frustum f;
    f.setPlane(Frustum::BOTTOM, Plane(0, 2, 0, 2));
    f.setPlane(Frustum::TOP, Plane(0, -2, 0, 2));
    f.setPlane(Frustum::LEFT, Plane(2, 0, 0, 2));
    f.setPlane(Frustum::RIGHT, Plane(-2, 0, 0, 2));
    f.setPlane(Frustum::FRONT, Plane(0, 0, 2, 2));
    f.setPlane(Frustum::BACK, Plane(0, 0, -2, 2));
    return f;
}

TEST(Frustum, EmptyFrustumHasNothingOutsideAndReportsItsSize) {
    AssertRecorder rec(0);
    const Frustum f;
    EXPECT_FALSE(f.isOutside(Vec3d(1e300, 0, 0)));
    EXPECT_FALSE(f.isOutside(BoundingBox(Vec3d(5, 5, 5), Vec3d(6, 6, 6))));
    EXPECT_EQ(rec.take(), (Strings{"m_planes.size() == 6", "m_planes.size() == 6"}));

    const Plane none = f.plane(Frustum::TOP);
    EXPECT_FALSE(none.isValid());
    expectPlane(none, 0, 0, 0, 0);
}

TEST(Frustum, PointOutsideAnySideAndOnAPlaneInside) {
    AssertRecorder rec(0);
    const Frustum f = cube();
    const struct {
        Vec3d point;
        bool outside;
    } cases[] = {
        {{0, 0, 0}, false}, {{1, 1, 1}, false}, {{-1, -1, -1}, false}, {{0, -1.5, 0}, true}, {{0, 1.0000001, 0}, true},
        {{-2, 0, 0}, true}, {{2, 0, 0}, true},  {{0, 0, -1.5}, true},  {{0, 0, 3}, true},    {{0.5, 0.5, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.isOutside(c.point), c.outside) << c.point.x() << " " << c.point.y() << " " << c.point.z();
    }

    // Six planes through the origin: its value is exactly 0 on each.
    Frustum pinched;
    const Plane planes[6] = {Plane(0, 1, 0, 0),  Plane(0, -1, 0, 0), Plane(1, 0, 0, 0),
                             Plane(-1, 0, 0, 0), Plane(0, 0, 1, 0),  Plane(0, 0, -1, 0)};
    for (int side = 0; side < Frustum::COUNT; ++side) pinched.setPlane(static_cast<Frustum::Side>(side), planes[side]);
    EXPECT_FALSE(pinched.isOutside(Vec3d(0, 0, 0)));
    EXPECT_TRUE(pinched.isOutside(Vec3d(0, 1e-300, 0)));
    EXPECT_TRUE(rec.take().empty());
}

TEST(Frustum, BoxOutsideOnlyWhenWhollyBehindOnePlane) {
    AssertRecorder rec(0);
    const Frustum f = cube();
    const struct {
        Vec3d min, max;
        bool outside;
    } cases[] = {
        {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, false}, // inside
        {{-5, -5, -5}, {5, 5, 5}, false}, // encloses the volume
        {{0.5, 0.5, 0.5}, {3, 3, 3}, false}, // straddles three planes
        {{1, -0.5, -0.5}, {2, 0.5, 0.5}, false}, // touches the right plane
        {{1.5, -0.5, -0.5}, {2, 0.5, 0.5}, true}, // right
        {{-3, -0.5, -0.5}, {-1.5, 0.5, 0.5}, true}, // left
        {{-0.5, 1.5, -0.5}, {0.5, 2, 0.5}, true}, // top
        {{-0.5, -9, -0.5}, {0.5, -1.01, 0.5}, true}, // bottom
        {{-0.5, -0.5, -9}, {0.5, 0.5, -2}, true}, // front
        {{-0.5, -0.5, 1.25}, {0.5, 0.5, 9}, true}, // back
        // Beyond the edge x = 1, y = 1 but not wholly behind either plane:
        // the conservative test keeps it.
        {{0.5, 0.5, -0.5}, {1.5, 1.5, 0.5}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.isOutside(BoundingBox(c.min, c.max)), c.outside)
            << c.min.x() << " " << c.min.y() << " " << c.min.z() << " / " << c.max.x() << " " << c.max.y() << " "
            << c.max.z();
    }

    // A slanted plane: the corner farthest along the normal decides.
    Frustum slanted = cube();
    slanted.setPlane(Frustum::RIGHT, Plane(-1, -1, 0, 1)); // x + y <= 1
    EXPECT_FALSE(slanted.isOutside(BoundingBox(Vec3d(0.4, 0.4, 0), Vec3d(0.6, 0.6, 0.1))));
    EXPECT_TRUE(slanted.isOutside(BoundingBox(Vec3d(0.55, 0.55, 0), Vec3d(0.6, 0.6, 0.1))));
    EXPECT_TRUE(rec.take().empty());
}

TEST(Frustum, SettingAPlaneReplacesItAndReportsBadInput) {
    AssertRecorder rec(0);
    Frustum f = cube();
    f.setPlane(Frustum::TOP, Plane(0, -1, 0, 5));
    expectPlane(f.plane(Frustum::TOP), 0, -1, 0, 5);
    EXPECT_FALSE(f.isOutside(Vec3d(0, 4, 0)));
    EXPECT_TRUE(rec.take().empty());

    // Both reports return here, and the plane is stored all the same.
    f.setPlane(Frustum::TOP, Plane());
    EXPECT_EQ(rec.take(), Strings{"plane.isValid()"});
    EXPECT_FALSE(f.plane(Frustum::TOP).isValid());
    f.setPlane(Frustum::COUNT, Plane(1, 0, 0, 0));
    EXPECT_EQ(rec.take(), Strings{"side < COUNT"});
    expectPlane(f.plane(Frustum::COUNT), 1, 0, 0, 0);
}

TEST(Frustum, CopiesCompareEqualUntilOneCoefficientDiffers) {
    const Frustum a = cube();
    Frustum b(a);
    EXPECT_EQ(b.refCount(), 0);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    b.setPlane(Frustum::BACK, Plane(0, 0, -2, 2.0000000001));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);

    // Assignment drops the planes the source lacks.
    Frustum partial;
    partial.setPlane(Frustum::LEFT, Plane(1, 0, 0, 1));
    b = partial;
    EXPECT_TRUE(b == partial);
    EXPECT_FALSE(b.plane(Frustum::BACK).isValid());
    EXPECT_TRUE(Frustum() != partial);

    // Same coefficients under another side are not the same frustum.
    Frustum other;
    other.setPlane(Frustum::RIGHT, Plane(1, 0, 0, 1));
    EXPECT_TRUE(other != partial);
}

TEST(Frustum, TransformMovesEveryPlane) {
    AssertRecorder rec(0);
    Frustum f = cube();
    f.transform(wvk::Mat4d::fromTranslation(Vec3d(5, 0, 0)));
    EXPECT_FALSE(f.isOutside(Vec3d(5.5, 0, 0)));
    EXPECT_TRUE(f.isOutside(Vec3d(0, 0, 0)));
    expectPlane(f.plane(Frustum::LEFT), 2, 0, 0, -8); // x >= 4
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace frustum_test
