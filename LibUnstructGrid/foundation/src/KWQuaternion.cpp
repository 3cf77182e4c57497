/*
 * Builds, normalizes and multiplies rotation quaternions stored as four doubles, with x, y, z
 * first and w last, and uses them to turn one coordinate frame onto another. The frame alignment
 * composes two rotations and then adds a translation.
 */
#include "KWQuaternion.h"

#include "KWMath.h"
#include "KWMatrix4.h"

#include <cmath>

void KWQuaternionFromAxisAngle(KWVector axis, double* q, double angle)
{
    axis.Normalize();
    // Quaternions hold half the angle: a quarter turn about z gives (0, 0, 0.7071, 0.7071).
    const double s = std::sin(angle / 2.0);
    q[0] = axis.x * s;
    q[1] = axis.y * s;
    q[2] = axis.z * s;
    q[3] = std::cos(angle / 2.0);
}

void KWQuaternionFromAxisAngle(double* q, double x, double y, double z, double angle)
{
    KWQuaternionFromAxisAngle(KWVector(x, y, z), q, angle);
}

void KWQuaternionToAxisAngle(const double* q, KWVector* axis, double* angle)
{
    *angle = 2.0 * std::acos(q[3]);
    const double root = std::sqrt(1.0 - q[3] * q[3]);
    *axis = KWVector(q[0], q[1], q[2]);
    // Callers normalise the axis; only its direction matters here.
    if (root >= 0.0005) {
        *axis *= root;
    }
}

void KWQuaternionNormalize(double* q)
{
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A quaternion of almost no length has no usable direction and is left as it is.
    if (length < 1e-60) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        q[i] /= length;
    }
}

void KWQuaternionMultiply(const double* a, const double* b, double* out)
{
    // Copying the inputs first allows out to be a or b; KWComputeFrameAlignment relies on this.
    const double ax = a[0];
    const double ay = a[1];
    const double az = a[2];
    const double aw = a[3];
    const double bx = b[0];
    const double by = b[1];
    const double bz = b[2];
    const double bw = b[3];
    out[0] = aw * bx + ax * bw + ay * bz - az * by;
    out[1] = aw * by + ay * bw + az * bx - ax * bz;
    out[2] = aw * bz + az * bw + ax * by - ay * bx;
    out[3] = aw * bw - ax * bx - ay * by - az * bz;
    KWQuaternionNormalize(out);
}

KWbool KWComputeFrameAlignment(const KWVector* from, const KWVector* to, const KWVector* fromPoint,
                               const KWVector* toPoint, KWMatrix4* m)
{
    // The first rotation brings from[0] onto to[0], and the second brings the already turned
    // from[1] onto to[1]. This expects the two vectors in a pair to be perpendicular, so that the
    // second turn runs about to[0] and keeps the first alignment.
    const KWVector& d1 = from[0];
    const KWVector& u1 = from[1];
    const KWVector& d2 = to[0];
    const KWVector& u2 = to[1];

    // The plain quaternion layout turns points by the negative of the
    // quaternion's angle, hence the negated angles.
    double q1[4] = {0.0, 0.0, 0.0, 1.0};
    const double angle1 = d1.GetAngle(d2);
    if (!KWIsZero(angle1)) {
        KWVector axis = d1.Cross(d2);
        if (axis.IsZero(true)) {
            axis = u2; // opposite directions
        }
        KWQuaternionFromAxisAngle(axis, q1, -angle1);
    }

    m->SetFromQuaternion(q1);
    KWVector up = u1;
    up.TransformVector(*m);

    const double angle2 = up.GetAngle(u2);
    if (!KWIsZero(angle2)) {
        KWVector axis = up.Cross(u2);
        if (axis.IsZero(true)) {
            // A half turn has no unique cross-product axis; turning about d2 leaves the aligned
            // direction in place.
            axis = d2;
        }
        double q2[4];
        KWQuaternionFromAxisAngle(axis, q2, -angle2);
        KWQuaternionMultiply(q1, q2, q1);
    }
    m->SetFromQuaternion(q1);

    if (fromPoint && toPoint) {
        // The translation is what still separates the rotated fromPoint from toPoint, so it has to
        // be computed after the rotation is final.
        KWVector p = *fromPoint;
        p.TransformPoint(*m);
        m->Translate(*toPoint - p);
    }
    return true;
}
