#pragma once

// Tensor results of the kernel: von Mises values, principal values and
// principal directions, and the small linear-algebra helpers behind them.
//
// Tensors come as six components (xx, yy, zz, xy, yz, zx) or, for plane
// states, three (xx, yy, xy). Principal values are ordered largest first;
// for a plane state the third value is exactly 0.

#include "KWTypes.h"
#include "KWVector.h"

// The largest double for an undefined input (any component at or above 1e308,
// or NaN).
double KWComputeVonMises(const double* s, int count);

// Returns principal value number which (0 or 1 for count 3; 0, 1 or 2 for
// count 6) and fills values[3] and directions[3] when they are given. Another
// which is reported as "Unhandled case" and gives the largest double.
double KWComputePrincipalValues(const double* s, int count, int which, double* values, KWVector* directions);
double KWComputePrincipalValue(const double* s, int count, int which);
void KWComputePrincipalValues2D(const double* s, double* values, KWVector* directions);
void KWComputePrincipalValues3D(const double* s, double* values, KWVector* directions);

// Real roots of a*t^2 + b*t + c (a != 0); both 0 when there are none.
void KWSolveQuadratic(double* rootMax, double* rootMin, double a, double b, double c);

// Eigenvalues (l1 >= l2) and unit eigenvectors of [[a, b], [c, d]].
void KWComputeEigen2D(double* l1, double* l2, KWVector* e1, KWVector* e2, double a, double b, double c, double d);

// 3x3 matrices are nine doubles, row-major.
void KWCopyMatrix3(const double* src, double* dst);
// out(i, j) = cofactor (i, j) of m.
void KWComputeCofactors3(const double* m, double* out);
// An eigenvector (not normalised) of m for lambda; false, v unchanged, when
// none can be found (lambda repeated).
KWbool KWComputeEigenvector3(const double* m, double* v, double lambda);
