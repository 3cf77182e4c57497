#pragma once

// Growable array of 4 x 4 matrices: transformations.

#include "KWArray.h"
#include "KWMatrix4.h"

struct KWMatrix4ArrayPolicy : KWArrayPolicy<KWMatrix4> {
    // Copies start automatic; an assigned array keeps its own step.
    static constexpr bool kCopyTakesGrowBy = false;
};

class KWMatrix4Array : public KWTypedArray<KWMatrix4, KWMatrix4ArrayPolicy> {
    typedef KWTypedArray<KWMatrix4, KWMatrix4ArrayPolicy> Base;

public:
    KWMatrix4Array() {}
    KWMatrix4Array(const KWMatrix4Array& source) : Base(source) {}
    KWMatrix4Array& operator=(const KWMatrix4Array& source)
    {
        Base::operator=(source);
        return *this;
    }
    // Same count and all sixteen values of every matrix exactly equal.
    bool operator==(const KWMatrix4Array& other) const;
    bool operator!=(const KWMatrix4Array& other) const { return !(*this == other); }

    // Every matrix of the capacity, not only the count.
    void SetAllIdentity();
    // First index whose matrix equals m exactly, else -1.
    int Find(const KWMatrix4& m) const;
};
