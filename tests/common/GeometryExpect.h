#pragma once

#include <gtest/gtest.h>

// Checks for the framework's and the public vectors and planes alike: any
// type with x(), y(), z() (or A() to D()) accessors.
template <typename V>
void expectVec(const V& v, double x, double y, double z, double tol = 0.0) {
    EXPECT_NEAR(v.x(), x, tol);
    EXPECT_NEAR(v.y(), y, tol);
    EXPECT_NEAR(v.z(), z, tol);
}

template <typename P>
void expectPlane(const P& p, double A, double B, double C, double D) {
    EXPECT_EQ(p.A(), A);
    EXPECT_EQ(p.B(), B);
    EXPECT_EQ(p.C(), C);
    EXPECT_EQ(p.D(), D);
}
