/*
 * Estimates a scalar and a vector at a point from values at nearby nodes, weighting each node by
 * inverse distance. Both public functions check their pointers, wrap the coordinates in a small
 * adapter and run the same template, so double and float coordinates share one algorithm. A first
 * pass gathers the weights and their sum, and a second adds up the weighted values. Node numbers
 * index coords, scalars and vectors alike.
 */
#include "KWNodeInterpolation.h"

#include <cmath>

namespace {

// The weights live in a fixed table, which bounds the node count.
constexpr int kMaxNodes = 16;

struct DoubleCoords {
    const KWVector* coords;
    KWVector at(int node) const { return coords[node]; }
};

struct FloatCoords {
    const wvk::Vec3f* coords;
    KWVector at(int node) const
    {
        const wvk::Vec3f& c = coords[node];
        return KWVector(static_cast<double>(c.x()), static_cast<double>(c.y()), static_cast<double>(c.z()));
    }
};

double axisDelta(double p, double c)
{
    const double d = p - c;
    return std::fabs(d) < 1e-18 ? 0.0 : d;
}

// Vectors are packed three doubles per node. Each output is filled only if both its source and its
// target are given.
void takeNodeValues(int node, const double* scalars, const double* vectors, double* outScalar, double* outVector)
{
    if (scalars && outScalar) {
        *outScalar = scalars[node];
    }
    if (vectors && outVector) {
        outVector[0] = vectors[3 * node];
        outVector[1] = vectors[3 * node + 1];
        outVector[2] = vectors[3 * node + 2];
    }
}

template <typename Coords>
void interpolate(const Coords& coords, const int* nodes, int count, const double* scalars, const double* vectors,
                 int power, const KWVector& point, double* outScalar, double* outVector)
{
    // Outputs are cleared before anything else, so an empty node list yields zeros.
    if (outScalar) {
        *outScalar = 0.0;
    }
    if (outVector) {
        outVector[0] = outVector[1] = outVector[2] = 0.0;
    }
    // Nodes after the first 16 are ignored.
    const int n = count < kMaxNodes ? count : kMaxNodes;
    if (n < 1) {
        return;
    }

    double w[kMaxNodes];
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const int k = nodes[i];
        const KWVector c = coords.at(k);
        const double dx = axisDelta(point.x, c.x);
        const double dy = axisDelta(point.y, c.y);
        const double dz = axisDelta(point.z, c.z);
        const double q = dx * dx + dy * dy + dz * dz;
        bool atPoint;
        // A power of 1 weights by the inverse squared distance; any other value weights by the
        // inverse fourth power.
        if (power == 1) {
            atPoint = std::fabs(q) < 1e-60;
            w[i] = q;
        } else {
            const double q2 = q * q;
            atPoint = std::fabs(q) < 1e-18 || std::fabs(q2) < 1e-60;
            w[i] = q2;
        }
        // A node at the point itself supplies the result alone, which also avoids dividing by zero
        // below. Values already present in the outputs are only the zeros from above.
        if (atPoint) {
            takeNodeValues(k, scalars, vectors, outScalar, outVector);
            return;
        }
        sum += 1.0 / w[i];
    }

    const bool wantScalar = scalars && outScalar;
    const bool wantVector = vectors && outVector;
    for (int i = 0; i < n; ++i) {
        const int k = nodes[i];
        // The factors add up to 1. For distances 1 and 2 with power 1, w is 1 and 4, the sum is
        // 1.25 and the factors are 0.8 and 0.2.
        const double f = 1.0 / (w[i] * sum);
        if (wantScalar) {
            *outScalar += f * scalars[k];
        }
        if (wantVector) {
            outVector[0] += f * vectors[3 * k];
            outVector[1] += f * vectors[3 * k + 1];
            outVector[2] += f * vectors[3 * k + 2];
        }
    }
}

} // namespace

void KWInterpolateNodeValues(const KWVector* coords, const int* nodes, int count, const double* scalars,
                             const double* vectors, int power, const KWVector* point, double* outScalar,
                             double* outVector)
{
    // Returning here leaves the outputs as they were, not zeroed.
    if (!coords || !nodes || !point) {
        return;
    }
    interpolate(DoubleCoords{coords}, nodes, count, scalars, vectors, power, *point, outScalar, outVector);
}

void KWInterpolateNodeValues(const wvk::Array<wvk::Vec3f>& coords, const int* nodes, int count, const double* scalars,
                             const double* vectors, int power, const KWVector* point, double* outScalar,
                             double* outVector)
{
    if (!nodes || !point) {
        return;
    }
    interpolate(FloatCoords{coords.ptr()}, nodes, count, scalars, vectors, power, *point, outScalar, outVector);
}
