#pragma once

// Growable array of doubles: state times, derived values.

#include "KWScalarArray.h"

class KWRealArray : public KWScalarArray<double> {
    typedef KWScalarArray<double> Base;

public:
    KWRealArray() {}
    KWRealArray(const KWRealArray& source) : Base(source) {}
    KWRealArray& operator=(const KWRealArray& source)
    {
        Base::operator=(source);
        return *this;
    }

    // n floats widened to doubles at positions at ..; grows to exactly at + n.
    void SetDataFromFloats(const float* values, int n, int at);
};
