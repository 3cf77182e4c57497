/*
 * Turns a triangle builder's contents into plain vectors and derives normals and centroids from
 * them, so that tests can compare results by value. The index and vertex lists are used as a pair
 * and must come from the same builder state. LoggingBuilder writes down a call before handing it
 * to the base class, so it still builds geometry.
 */
#pragma once

#include "wvk/GeometryBuilderTriangles.h"

#include <string>
#include <vector>

// Plain copies of what a triangle builder holds, for comparisons.
inline std::vector<unsigned int> triangleIndices(const wvk::GeometryBuilderTriangles& b) {
    // The ref holds the array during the copy; the returned vector no longer follows later changes
    // to the builder.
    wvk::ref<wvk::Array<unsigned int>> t = b.triangles();
    return std::vector<unsigned int>(t->ptr(), t->ptr() + t->size());
}

inline std::vector<wvk::Vec3f> vertexList(const wvk::GeometryBuilderTriangles& b) {
    wvk::ref<wvk::Array<wvk::Vec3f>> v = b.vertices();
    return std::vector<wvk::Vec3f>(v->ptr(), v->ptr() + v->size());
}

inline wvk::ref<wvk::Array<unsigned int>> uintArray(const std::vector<unsigned int>& values) {
    return wvk::ref<wvk::Array<unsigned int>>(new wvk::Array<unsigned int>(values));
}

// Unnormalised normal of triangle t (counter-clockwise winding).
inline wvk::Vec3f triangleNormal(const std::vector<wvk::Vec3f>& v, const std::vector<unsigned int>& idx, size_t t) {
    const wvk::Vec3f& a = v[idx[3 * t]];
    const wvk::Vec3f& b = v[idx[3 * t + 1]];
    const wvk::Vec3f& c = v[idx[3 * t + 2]];
    // The length is twice the triangle's area, so a triangle with coinciding or collinear corners
    // gives a zero vector.
    return (b - a) ^ (c - a);
}

inline wvk::Vec3f triangleCentroid(const std::vector<wvk::Vec3f>& v, const std::vector<unsigned int>& idx, size_t t) {
    return (v[idx[3 * t]] + v[idx[3 * t + 1]] + v[idx[3 * t + 2]]) / 3.0f;
}

// A triangle builder that also logs the composite calls it receives, in order.
class LoggingBuilder : public wvk::GeometryBuilderTriangles {
public:
    // Since logging comes before forwarding, a composite call stands ahead of the logged calls its
    // base implementation makes: a fan, then its triangles.
    std::vector<std::string> calls;

    unsigned int addVertices(const wvk::Array<wvk::Vec3f>& vertices) override {
        calls.push_back("vertices " + std::to_string(vertices.size()));
        return GeometryBuilderTriangles::addVertices(vertices);
    }
    void addTriangleFan(const wvk::Array<unsigned int>& indices) override {
        calls.push_back("fan " + std::to_string(indices.size()));
        GeometryBuilderTriangles::addTriangleFan(indices);
    }
    void addQuadStrip(const wvk::Array<unsigned int>& indices) override {
        calls.push_back("quadStrip " + std::to_string(indices.size()));
        GeometryBuilderTriangles::addQuadStrip(indices);
    }
    void addQuad(unsigned int i0, unsigned int i1, unsigned int i2, unsigned int i3) override {
        calls.push_back("quad");
        GeometryBuilderTriangles::addQuad(i0, i1, i2, i3);
    }
    void addTriangle(unsigned int i0, unsigned int i1, unsigned int i2) override {
        calls.push_back("triangle");
        GeometryBuilderTriangles::addTriangle(i0, i1, i2);
    }
};
