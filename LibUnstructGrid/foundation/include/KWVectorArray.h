#pragma once

// Growable array of double vectors: vector results and other vector data.
// A vector with a component above 1e308 is undefined.

#include "KWArray.h"
#include "KWVector.h"

class KWFloatArray;
class KWMatrix4;

struct KWVectorArrayPolicy : KWArrayPolicy<KWVector> {
    // Copies start automatic; an assigned array keeps its own step.
    static constexpr bool kCopyTakesGrowBy = false;
};

class KWVectorArray : public KWTypedArray<KWVector, KWVectorArrayPolicy> {
    typedef KWTypedArray<KWVector, KWVectorArrayPolicy> Base;

public:
    KWVectorArray() {}
    KWVectorArray(const KWVectorArray& source) : Base(source) {}
    KWVectorArray& operator=(const KWVectorArray& source)
    {
        Base::operator=(source);
        return *this;
    }
    // Same count and every vector exactly equal.
    bool operator==(const KWVectorArray& other) const;
    bool operator!=(const KWVectorArray& other) const { return !(*this == other); }

    using Base::Set;
    void Set(int i, double x, double y, double z)
    {
        KWVector& v = m_pData[i];
        v.x = x;
        v.y = y;
        v.z = z;
    }

    // n vectors from 3n doubles (x, y, z of each in turn).
    void AppendValues(const double* xyz, int n);
    void AppendValuesNoGrow(const double* xyz, int n);
    using Base::SetData;
    void SetData(const double* xyz, int n, int at);
    // n vectors from 3n floats.
    void SetDataFromFloats(const float* xyz, int n, int at);
    // One coordinate (0 x, 1 y, 2 z) of existing vectors at .. from
    // source[from ..] (n = -1: the rest of source); never past the count.
    void SetComponent(int component, const KWFloatArray& source, int n, int at, int from);

    // First index from start whose vector equals v, exactly or within the
    // relative tolerance 1e-12; -1 when none.
    int Find(const KWVector& v, bool exact, int start = 0) const;
    int FindUndefined(int start = 0) const;
    // New buffer (array delete) of capacity entries whose first count list
    // the positions sorted by the components in the given order (null:
    // x, y, z); null without capacity.
    int* GetSortedIndices(const int* order) const;

    // With skipUndefined, undefined vectors are left alone.
    void Translate(bool skipUndefined, double dx, double dy, double dz);
    void ScaleComponents(bool skipUndefined, double sx, double sy, double sz);
    void Scale(bool skipUndefined, double factor);
    // Vectors start .. start + n - 1 (n < 1: up to the last).
    void TransformPoints(const KWMatrix4& m, int start = 0, int n = -1);
    void TransformVectors(const KWMatrix4& m, int start = 0, int n = -1);

    KWVector Sum(int start = 0, int n = -1, bool checkUndefined = false) const;
    KWVector Mean(int start = 0, int n = -1) const;
    // This array becomes a + (b - a) * t; with resize it takes a's count
    // first. The operands hold at least this array's count vectors.
    void Interpolate(const KWVectorArray& a, const KWVectorArray& b, bool checkUndefined, bool resize, double t);

    static bool IsUndefined(const KWVector& v) { return v.x > 1e308 || v.y > 1e308 || v.z > 1e308; }
};

// An array holding v alone: capacity 4, automatic growth step.
KWVectorArray KWVectorArrayFromVector(const KWVector& v);
