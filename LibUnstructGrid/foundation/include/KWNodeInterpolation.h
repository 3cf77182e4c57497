#pragma once

// Inverse-distance interpolation of node results at a point, for a scalar
// result, a vector result or both.

#include "KWVector.h"
#include "wvk/Array.h"
#include "wvk/Vector3.h"

// At most the first 16 of the count node indices are used. Scalars hold one
// value and vectors three values per node index. power 1 weights by 1/d^2,
// any other power by 1/d^4; a node at the point gives its own values. A
// result is produced only when both its input and its output are given;
// without coords, nodes or point nothing is touched.
void KWInterpolateNodeValues(const KWVector* coords, const int* nodes, int count, const double* scalars,
                             const double* vectors, int power, const KWVector* point, double* outScalar,
                             double* outVector);
// The same with single-precision coordinates.
void KWInterpolateNodeValues(const wvk::Array<wvk::Vec3f>& coords, const int* nodes, int count, const double* scalars,
                             const double* vectors, int power, const KWVector* point, double* outScalar,
                             double* outVector);
