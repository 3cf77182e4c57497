#include "qen/Color3f.h"
#include "qen/Color4f.h"
#include "qen/Convert.h"
#include "qen/Mat4d.h"
#include "qen/Vec3d.h"
#include "wvk/Color.h"
#include "wvk/Matrix4.h"
#include "wvk/Vector3.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qen::Convert;

TEST(ConvertValues, Vectors) {
    EXPECT_EQ(Convert::toVec3d(wvk::Vec3d(0.1, -2, 3e300)), qen::Vec3d(0.1, -2, 3e300));
    EXPECT_EQ(Convert::toVec3d(wvk::Vec3f(0.1f, 1, 2)), qen::Vec3d(static_cast<double>(0.1f), 1, 2));
    EXPECT_EQ(Convert::toWvkVec3d(qen::Vec3d(0.1, 2, 3)), wvk::Vec3d(0.1, 2, 3));
    EXPECT_EQ(Convert::toWvkVec3f(qen::Vec3d(0.1, 2, 3)), wvk::Vec3f(0.1f, 2, 3));
}

TEST(ConvertValues, MatrixKeepsEveryElementInPlace) {
    const qen::Mat4d m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const wvk::Mat4d w = Convert::toWvkMat4d(m);
    EXPECT_EQ(w, wvk::Mat4d(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(w.ptr()[i], m.rawPointer()[i]);
    // Both sides apply a translation the same way.
    const wvk::Vec3d p =
        wvk::Vec3d(1, 1, 1).getTransformedPoint(Convert::toWvkMat4d(qen::Mat4d::fromTranslation(qen::Vec3d(5, 6, 7))));
    EXPECT_EQ(p, wvk::Vec3d(6, 7, 8));
}

TEST(ConvertValues, Colours) {
    AssertRecorder rec;
    const qen::Color3f fromInvalid = Convert::toColor3f(wvk::Color3f(1.5f, 0, 0));
    EXPECT_EQ(fromInvalid.r(), 1.5f);
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(Convert::toColor3f(wvk::Color3f(0.1f, 0.2f, 0.3f)), qen::Color3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(Convert::toWvkColor3f(qen::Color3f(0.1f, 0.2f, 0.3f)), wvk::Color3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(Convert::toWvkColor4f(qen::Color4f(0.1f, 0.2f, 0.3f, 0.4f)), wvk::Color4f(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(Convert::toColor4f(wvk::Color4f(0.1f, 0.2f, 0.3f, 0.4f)).a(), 0.4f);
    EXPECT_TRUE(rec.take().empty());

    const qen::Color4f reported = Convert::toColor4f(wvk::Color4f(1.5f, 0, 0, 1));
    EXPECT_EQ(rec.take(), (std::vector<std::string>{
                              "ASSERT:  (r >= 0.0f && r <= 1.0f) 'Red component must be in the 0.0 -> 1.0 range'"}));
    EXPECT_EQ(reported.r(), 1.5f);
}

} // namespace
