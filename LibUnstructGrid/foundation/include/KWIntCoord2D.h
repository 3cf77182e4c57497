#pragma once

// Integer coordinate pair, also used as a two-part key (for example result id
// and section id). Ordered by x, then y.

#include "KWTypes.h"

class KWIntCoord2D {
public:
    // The value of KW_COORD2D_UNDEFINED.
    constexpr KWIntCoord2D();
    constexpr KWIntCoord2D(KWint cx, KWint cy) : x(cx), y(cy) {}

    constexpr void Reset();

    constexpr KWbool operator==(const KWIntCoord2D& o) const { return x == o.x && y == o.y; }
    constexpr KWbool operator!=(const KWIntCoord2D& o) const { return x != o.x || y != o.y; }
    constexpr KWbool operator<(const KWIntCoord2D& o) const { return x < o.x || (x == o.x && y < o.y); }

    KWint x;
    KWint y;
};

// Constant-initialised, so it is valid in every unit before any code runs.
inline constexpr KWIntCoord2D KW_COORD2D_UNDEFINED(-1, -1);

constexpr KWIntCoord2D::KWIntCoord2D() : x(KW_COORD2D_UNDEFINED.x), y(KW_COORD2D_UNDEFINED.y) {}

constexpr void KWIntCoord2D::Reset()
{
    *this = KW_COORD2D_UNDEFINED;
}
