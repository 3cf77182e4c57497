#pragma once

// Growable array of float vectors: node coordinates as the archive stores them.

#include "KWArray.h"
#include "KWVector.h"

class KWVectorArray;

struct KWVectorFloatArrayPolicy : KWArrayPolicy<KWVectorFloat> {
    // Copies start automatic; an assigned array keeps its own step.
    static constexpr bool kCopyTakesGrowBy = false;
};

class KWVectorFloatArray : public KWTypedArray<KWVectorFloat, KWVectorFloatArrayPolicy> {
    typedef KWTypedArray<KWVectorFloat, KWVectorFloatArrayPolicy> Base;

public:
    KWVectorFloatArray() {}
    KWVectorFloatArray(const KWVectorFloatArray& source) : Base(source) {}
    // The source's vectors narrowed to float; capacity = count = the source's count.
    explicit KWVectorFloatArray(const KWVectorArray& source);
    KWVectorFloatArray& operator=(const KWVectorFloatArray& source)
    {
        Base::operator=(source);
        return *this;
    }

    using Base::Set;
    void Set(int i, float x, float y, float z)
    {
        KWVectorFloat& v = m_pData[i];
        v.x = x;
        v.y = y;
        v.z = z;
    }

    using Base::SetData;
    // n vectors from 3n floats; grows to exactly at + n.
    void SetData(const float* xyz, int n, int at);
    // n vectors from 3n doubles, narrowed.
    void SetDataFromDoubles(const double* xyz, int n, int at);
    // source's vectors from .. narrowed (n = -1: the rest of source).
    void SetDataFromVectorArray(const KWVectorArray& source, int n, int at, int from);
};
