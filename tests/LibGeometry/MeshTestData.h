#pragma once

#include "wvk/Array.h"
#include "wvk/Vector3.h"

#include <vector>

// Small meshes and array helpers shared by the geometry tests.
namespace meshtest {

using UInts = std::vector<unsigned int>;

inline wvk::ref<wvk::Array<unsigned int>> uints(const UInts& values) {
    return new wvk::Array<unsigned int>(values);
}

inline wvk::ref<wvk::Array<wvk::Vec3f>> points(const std::vector<wvk::Vec3f>& values) {
    return new wvk::Array<wvk::Vec3f>(values);
}

template <typename T>
std::vector<T> contents(const wvk::Array<T>& a) {
    return std::vector<T>(a.ptr(), a.ptr() + a.size());
}

// Unit cube, vertex x + 2y + 4z at (x, y, z).
inline std::vector<wvk::Vec3f> cubeVertices() {
    std::vector<wvk::Vec3f> v;
    for (int i = 0; i < 8; ++i) v.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    return v;
}

// The six faces, counter-clockwise seen from outside, in the order
// -z, +z, -y, +y, -x, +x.
inline std::vector<UInts> cubeQuads() {
    return {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
}

// Each face as the triangles (a b c) and (a c d); face f gives triangles
// 2f and 2f + 1.
inline UInts cubeTriangles() {
    UInts t;
    for (const UInts& q : cubeQuads()) {
        t.insert(t.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return t;
}

// 3 x 3 grid of points in the plane z = 0 (vertex x + 3y), its four quads
// each split by the diagonal from its lower left to its upper right corner.
inline UInts gridTriangles() {
    UInts t;
    for (unsigned int y = 0; y < 2; ++y) {
        for (unsigned int x = 0; x < 2; ++x) {
            const unsigned int a = x + 3 * y, b = a + 1, c = a + 4, d = a + 3;
            t.insert(t.end(), {a, b, c, a, c, d});
        }
    }
    return t;
}

inline std::vector<wvk::Vec3f> gridVertices() {
    std::vector<wvk::Vec3f> v;
    for (int i = 0; i < 9; ++i) v.emplace_back(float(i % 3), float(i / 3), 0.0f);
    return v;
}

} // namespace meshtest
