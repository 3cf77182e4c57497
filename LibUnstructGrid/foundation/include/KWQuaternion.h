#pragma once

// Unit quaternions as four doubles (x, y, z, w): vector part first, scalar
// part last; the identity is (0, 0, 0, 1).

#include "KWTypes.h"
#include "KWVector.h"

class KWMatrix4;

// q = (axis·sin(angle/2), cos(angle/2)) with the axis normalised (a copy); a
// zero axis gives the vector part (0, 0, 0).
void KWQuaternionFromAxisAngle(KWVector axis, double* q, double angle);
void KWQuaternionFromAxisAngle(double* q, double x, double y, double z, double angle);
// angle = 2·acos(w). Only the direction of the axis is meaningful: it is not
// rescaled to unit length.
void KWQuaternionToAxisAngle(const double* q, KWVector* axis, double* angle);
// Divides by the length unless that is below 1e-60.
void KWQuaternionNormalize(double* q);
// out = a ⊗ b, normalised; out may be a or b.
void KWQuaternionMultiply(const double* a, const double* b, double* out);

// m becomes the rotation turning the frame from (direction, up) onto the
// frame to, followed by the translation moving fromPoint onto toPoint when
// both points are given. Always true.
KWbool KWComputeFrameAlignment(const KWVector* from, const KWVector* to, const KWVector* fromPoint,
                               const KWVector* toPoint, KWMatrix4* m);
