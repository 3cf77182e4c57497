#pragma once

// Axis-aligned box in double precision; a plain value type, copied by value.

#include "KWTypes.h"
#include "KWVector.h"

class KWBoundingBox
{
public:
    // Both corners at the origin: a valid box of zero size.
    KWBoundingBox();

    // The empty value: minimum at +1e30, maximum at -1e30 (the single-precision
    // 1e30 widened), so that the first point grown into it becomes both corners.
    // The dirty marker is left alone.
    void Reset();
    // No axis with min > max. A NaN component does not make the box invalid.
    KWbool IsValid() const;

    // Out-of-date marker for the owner of the box.
    bool m_dirty;
    KWVector m_min;
    KWVector m_max;
};
