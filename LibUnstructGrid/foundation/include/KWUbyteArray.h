#pragma once

// Growable array of bytes: flag sets and the raw bytes of archive entries.

#include "KWArray.h"

class KWUbyteArray : public KWTypedArray<KWubyte> {
    typedef KWTypedArray<KWubyte> Base;

public:
    KWUbyteArray() {}
    KWUbyteArray(const KWUbyteArray& source) : Base(source) {}
    KWUbyteArray& operator=(const KWUbyteArray& source)
    {
        Base::operator=(source);
        return *this;
    }
    bool operator==(const KWUbyteArray& other) const;
    bool operator!=(const KWUbyteArray& other) const { return !(*this == other); }

    // Bytes start .. start + n - 1 (n < 0: up to the count); no growth.
    void SetBits(KWubyte mask, int start, int n);
    void ClearBits(KWubyte mask, int start, int n);
    // OR of the bytes of the range; 0 for no bytes.
    KWubyte GetBits(int start, int n) const;

    // With a source and without keep, the count becomes at least n, growing
    // to exactly n; the new bytes are not written.
    void GrowCount(int n, const KWubyte* source, bool keep);
};
