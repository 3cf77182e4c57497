#pragma once

// Growable array of floats: result values, coordinates read as floats.

#include "KWScalarArray.h"

class KWFloatArray : public KWScalarArray<float> {
    typedef KWScalarArray<float> Base;

public:
    KWFloatArray() {}
    KWFloatArray(const KWFloatArray& source) : Base(source) {}
    KWFloatArray& operator=(const KWFloatArray& source)
    {
        Base::operator=(source);
        return *this;
    }

    // Each value times factor; with skipUndefined only the defined ones.
    void Scale(float factor, bool skipUndefined) { ScaleValues(factor, skipUndefined); }
};
