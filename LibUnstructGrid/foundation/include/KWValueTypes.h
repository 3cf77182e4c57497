#pragma once

// Small value types of the kernel: 2D points, sizes and rectangles, value
// ranges, id pairs and item specifications, and clamp/range/swap helpers.
// All are plain values, copied member by member. Each type that can be unset
// has its own sentinel; note that they differ from type to type.

#include "KWIntCoord2D.h"
#include "KWTypes.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Points and sizes: undefined by exact equality with the type's largest value.

class KWFloatPoint2D {
public:
    constexpr KWFloatPoint2D() : x(0.0f), y(0.0f) {}
    constexpr KWFloatPoint2D(float px, float py) : x(px), y(py) {}

    void SetUndefined() { x = y = UNDEFINED_FLOAT; }
    KWbool IsUndefined() const { return x == UNDEFINED_FLOAT || y == UNDEFINED_FLOAT; }

    KWbool operator==(const KWFloatPoint2D& o) const { return x == o.x && y == o.y; }
    KWbool operator!=(const KWFloatPoint2D& o) const { return !(*this == o); }

    float x;
    float y;
};

class KWFloatSize2D {
public:
    constexpr KWFloatSize2D() : width(0.0f), height(0.0f) {}
    constexpr KWFloatSize2D(float w, float h) : width(w), height(h) {}

    void SetUndefined() { width = height = UNDEFINED_FLOAT; }
    KWbool IsUndefined() const { return width == UNDEFINED_FLOAT || height == UNDEFINED_FLOAT; }

    KWbool operator==(const KWFloatSize2D& o) const { return width == o.width && height == o.height; }
    KWbool operator!=(const KWFloatSize2D& o) const { return !(*this == o); }

    float width;
    float height;
};

class KWIntPoint2D {
public:
    constexpr KWIntPoint2D() : x(0), y(0) {}
    constexpr KWIntPoint2D(KWint px, KWint py) : x(px), y(py) {}

    void SetUndefined() { x = y = UNDEFINED_INT; }
    KWbool IsUndefined() const { return x == UNDEFINED_INT || y == UNDEFINED_INT; }
    KWbool IsZero() const { return x == 0 && y == 0; }

    KWbool operator==(const KWIntPoint2D& o) const { return x == o.x && y == o.y; }
    KWbool operator!=(const KWIntPoint2D& o) const { return !(*this == o); }

    KWint x;
    KWint y;
};

class KWIntSize2D {
public:
    constexpr KWIntSize2D() : width(0), height(0) {}
    constexpr KWIntSize2D(KWint w, KWint h) : width(w), height(h) {}

    void SetUndefined() { width = height = UNDEFINED_INT; }
    KWbool IsUndefined() const { return width == UNDEFINED_INT || height == UNDEFINED_INT; }
    KWbool IsZero() const { return width == 0 && height == 0; }

    // Scales to fit into max keeping the aspect ratio (truncating division).
    void FitInto(const KWIntSize2D& max);

    KWbool operator==(const KWIntSize2D& o) const { return width == o.width && height == o.height; }
    KWbool operator!=(const KWIntSize2D& o) const { return !(*this == o); }

    KWint width;
    KWint height;
};

// ---------------------------------------------------------------------------
// Rectangles: first corner (x0, y0), second corner (x1, y1).

class KWFloatRect {
public:
    constexpr KWFloatRect() : x0(0.0f), y0(0.0f), x1(0.0f), y1(0.0f) {}
    constexpr KWFloatRect(float ax0, float ay0, float ax1, float ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}

    void Set(float ax0, float ay0, float ax1, float ay1)
    {
        x0 = ax0;
        y0 = ay0;
        x1 = ax1;
        y1 = ay1;
    }
    void SetZero() { x0 = y0 = x1 = y1 = 0.0f; }
    void Normalize();

    float GetWidth() const { return x1 - x0; }
    float GetHeight() const { return y1 - y0; }
    KWFloatSize2D GetSize() const { return KWFloatSize2D(x1 - x0, y1 - y0); }

    void Translate(float dx, float dy);
    void Inflate(float dx, float dy);
    // Keeps the common part; an axis without overlap collapses to 0. Returns
    // whether the common part has a positive width and height.
    KWbool Intersect(const KWFloatRect& other);
    // The second corner is outside.
    KWbool Contains(float x, float y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }

    void SetUndefined() { x0 = y0 = x1 = y1 = UNDEFINED_FLOAT; }
    // Unlike points and sizes, anything above 2.99e38 counts.
    KWbool IsUndefined() const { return x0 > 2.99e38f || y0 > 2.99e38f || x1 > 2.99e38f || y1 > 2.99e38f; }

    KWbool operator==(const KWFloatRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
    KWbool operator!=(const KWFloatRect& o) const { return !(*this == o); }

    float x0;
    float y0;
    float x1;
    float y1;
};

class KWIntRect {
public:
    constexpr KWIntRect() : x0(0), y0(0), x1(0), y1(0) {}
    constexpr KWIntRect(KWint ax0, KWint ay0, KWint ax1, KWint ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}

    void Set(KWint ax0, KWint ay0, KWint ax1, KWint ay1)
    {
        x0 = ax0;
        y0 = ay0;
        x1 = ax1;
        y1 = ay1;
    }
    void SetZero() { x0 = y0 = x1 = y1 = 0; }
    void Normalize();

    KWint GetWidth() const { return x1 - x0; }
    KWint GetHeight() const { return y1 - y0; }
    KWIntSize2D GetSize() const { return KWIntSize2D(x1 - x0, y1 - y0); }

    KWbool IsZero() const { return x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0; }
    KWbool IsEmpty() const { return x1 == x0 || y1 == y0; }

    KWbool operator==(const KWIntRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
    KWbool operator!=(const KWIntRect& o) const { return !(*this == o); }

    KWint x0;
    KWint y0;
    KWint x1;
    KWint y1;
};

// ---------------------------------------------------------------------------
// Ranges. Accumulate with Reset() and then Include() per value. The value
// comes before the skip flag; the deleted overloads make a call with the flag
// first (which would otherwise convert silently) fail to compile.

class KWFloatRange {
public:
    constexpr KWFloatRange() : min(0.0f), max(0.0f) {}
    constexpr KWFloatRange(float rmin, float rmax) : min(rmin), max(rmax) {}

    void Set(float rmin, float rmax)
    {
        min = rmin;
        max = rmax;
    }
    void SetZero() { min = max = 0.0f; }
    KWbool Get(float* rmin, float* rmax) const
    {
        *rmin = min;
        *rmax = max;
        return min <= max;
    }
    float GetLength() const { return max - min; }

    // Inclusive; a value just outside still counts when it equals the bound
    // within the relative tolerance 1e-6.
    KWbool Contains(float v) const;
    KWbool Clamp(float* v) const;
    // (v - min) / (max - min); UNDEFINED_FLOAT for a zero-length range.
    float GetRelativePosition(float v) const;

    void Reset()
    {
        min = 1e30f;
        max = -1e30f;
    }
    KWbool IsValid(KWbool checkUndefined) const
    {
        return min <= max && (!checkUndefined || (min < kUndefinedLimit && max < kUndefinedLimit));
    }
    KWbool IsInvalid(KWbool checkUndefined) const
    {
        return min > max || (checkUndefined && !(min < kUndefinedLimit && max < kUndefinedLimit));
    }
    KWbool IsReset() const
    {
        return !(min < kUndefinedLimit) || !(max < kUndefinedLimit) || (min == 1e30f && max == -1e30f);
    }

    KWbool Include(float v, KWbool skipUndefined);
    KWbool Include(const KWFloatRange& other, KWbool skipUndefined);
    KWbool Include(KWbool, float) = delete;

    KWbool operator==(const KWFloatRange& o) const { return min == o.min && max == o.max; }
    KWbool operator!=(const KWFloatRange& o) const { return !(*this == o); }

    float min;
    float max;

protected:
    static constexpr float kUndefinedLimit = 2.99e38f;
};

class KWRealRange {
public:
    // Zero, not the reset state: call Reset() before accumulating.
    constexpr KWRealRange() : min(0.0), max(0.0) {}
    constexpr KWRealRange(double rmin, double rmax) : min(rmin), max(rmax) {}

    void Set(double rmin, double rmax)
    {
        min = rmin;
        max = rmax;
    }
    KWbool Get(double* rmin, double* rmax) const
    {
        *rmin = min;
        *rmax = max;
        return min <= max;
    }
    double GetLength() const { return max - min; }

    // Inclusive; a value just outside still counts when it equals the bound
    // within the relative tolerance 1e-12.
    KWbool Contains(double v) const;
    KWbool Clamp(double* v) const;
    // (v - min) / (max - min); UNDEFINED_DOUBLE for a zero-length range.
    double GetRelativePosition(double v) const;

    void Reset()
    {
        min = 1e300;
        max = -1e300;
    }
    KWbool IsValid(KWbool checkUndefined) const
    {
        return min <= max && (!checkUndefined || (min < kUndefinedLimit && max < kUndefinedLimit));
    }
    KWbool IsInvalid(KWbool checkUndefined) const
    {
        return min > max || (checkUndefined && !(min < kUndefinedLimit && max < kUndefinedLimit));
    }
    KWbool IsReset() const
    {
        return !(min < kUndefinedLimit) || !(max < kUndefinedLimit) || (min == 1e300 && max == -1e300);
    }

    KWbool Include(double v, KWbool skipUndefined);
    KWbool Include(const KWRealRange& other, KWbool skipUndefined);
    KWbool Include(KWbool, double) = delete;

    KWbool operator==(const KWRealRange& o) const { return min == o.min && max == o.max; }
    KWbool operator!=(const KWRealRange& o) const { return !(*this == o); }

    double min;
    double max;

protected:
    static constexpr double kUndefinedLimit = 1e308;
};

class KWIntRange {
public:
    constexpr KWIntRange() : min(0), max(0) {}
    constexpr KWIntRange(KWint rmin, KWint rmax) : min(rmin), max(rmax) {}

    void Set(KWint rmin, KWint rmax)
    {
        min = rmin;
        max = rmax;
    }
    void SetZero() { min = max = 0; }
    KWbool Get(KWint* rmin, KWint* rmax) const
    {
        *rmin = min;
        *rmax = max;
        return min <= max;
    }
    // Wraps like the machine's int subtraction (a reset range gives 2).
    KWint GetLength() const { return static_cast<KWint>(static_cast<KWuint>(max) - static_cast<KWuint>(min)); }

    KWbool Contains(KWint v) const { return min <= v && v <= max; }
    KWbool Clamp(KWint* v) const;

    // The maximum is -2147483647, not the smallest int.
    void Reset()
    {
        min = UNDEFINED_INT;
        max = -UNDEFINED_INT;
    }
    KWbool IsValid(KWbool checkUndefined) const
    {
        return min <= max && (!checkUndefined || (min != UNDEFINED_INT && max != UNDEFINED_INT));
    }
    KWbool IsInvalid(KWbool checkUndefined) const
    {
        return min > max || (checkUndefined && (min == UNDEFINED_INT || max == UNDEFINED_INT));
    }

    KWbool Include(KWint v, KWbool skipUndefined);
    KWbool Include(const KWIntRange& other, KWbool skipUndefined);
    KWbool Include(KWbool, KWint) = delete;

    KWbool operator==(const KWIntRange& o) const { return min == o.min && max == o.max; }
    KWbool operator!=(const KWIntRange& o) const { return !(*this == o); }

    KWint min;
    KWint max;
};

// Ranges that also keep the positions of the values that set min and max.
// They start in the reset state. Include takes the index first, then the value,
// then the skip flag; the range Include without an index is hidden on purpose,
// and the deleted overload catches the (index, flag, value) order.

class KWFloatIndexedRange : public KWFloatRange {
public:
    KWFloatIndexedRange() { Reset(); }

    void Reset()
    {
        KWFloatRange::Reset();
        minIndex = -1;
        maxIndex = -1;
    }

    KWbool Include(KWint index, float v, KWbool skipUndefined);
    KWbool Include(const KWFloatIndexedRange& other, KWbool skipUndefined);
    KWbool Include(KWint, KWbool, float) = delete;

    // Not comparable: the inherited comparison would ignore the indices.
    KWbool operator==(const KWFloatIndexedRange&) const = delete;
    KWbool operator!=(const KWFloatIndexedRange&) const = delete;

    KWint minIndex;
    KWint maxIndex;
};

class KWRealIndexedRange : public KWRealRange {
public:
    KWRealIndexedRange() { Reset(); }

    void Reset()
    {
        KWRealRange::Reset();
        minIndex = -1;
        maxIndex = -1;
    }

    KWbool Include(KWint index, double v, KWbool skipUndefined);
    KWbool Include(const KWRealIndexedRange& other, KWbool skipUndefined);
    KWbool Include(KWint, KWbool, double) = delete;

    KWbool operator==(const KWRealIndexedRange&) const = delete;
    KWbool operator!=(const KWRealIndexedRange&) const = delete;

    KWint minIndex;
    KWint maxIndex;
};

// ---------------------------------------------------------------------------
// Ids. A negative id is unset; the default is -1.

class KWIdPair {
public:
    constexpr KWIdPair() : first(-1), second(-1) {}
    constexpr KWIdPair(KWint f, KWint s) : first(f), second(s) {}

    void Set(KWint f, KWint s)
    {
        first = f;
        second = s;
    }
    // requireBoth: both ids set; otherwise at least one.
    KWbool IsValid(KWbool requireBoth) const
    {
        return requireBoth ? (first >= 0 && second >= 0) : (first >= 0 || second >= 0);
    }

    KWbool operator==(const KWIdPair& o) const { return first == o.first && second == o.second; }
    KWbool operator!=(const KWIdPair& o) const { return !(*this == o); }

    KWint first;
    KWint second;
};

// Names a part of an FEM model: the geometry and the part within it.
class KWFEMPartID {
public:
    constexpr KWFEMPartID() : geometryId(-1), partId(-1) {}
    constexpr KWFEMPartID(KWint geometry, KWint part) : geometryId(geometry), partId(part) {}

    void Set(KWint geometry, KWint part)
    {
        geometryId = geometry;
        partId = part;
    }
    void Reset() { geometryId = partId = -1; }
    KWbool IsValid() const { return geometryId >= 0 && partId >= 0; }
    // With wildcard an unset id on either side matches any id.
    KWbool Matches(const KWFEMPartID& other, KWbool wildcard) const;

    KWbool operator<(const KWFEMPartID& o) const
    {
        return geometryId < o.geometryId || (geometryId == o.geometryId && partId < o.partId);
    }
    KWbool operator==(const KWFEMPartID& o) const { return geometryId == o.geometryId && partId == o.partId; }
    KWbool operator!=(const KWFEMPartID& o) const { return !(*this == o); }

    KWint geometryId;
    KWint partId;
};

class KWIdKey {
public:
    constexpr KWIdKey() : first(-1), second(-1) {}
    constexpr KWIdKey(KWint f, KWint s) : first(f), second(s) {}

    KWbool IsValid() const { return first >= 0 && second >= 0; }

    KWbool operator<(const KWIdKey& o) const { return first < o.first || (first == o.first && second < o.second); }
    KWbool operator==(const KWIdKey& o) const { return first == o.first && second == o.second; }
    KWbool operator!=(const KWIdKey& o) const { return !(*this == o); }

    KWint first;
    KWint second;
};

// A part (geometry id, part id) and two further ids. The constructor and Set
// with four ints take the two further ids first, then the part.
class KWItemSpec {
public:
    constexpr KWItemSpec() : geometryId(-1), partId(-1), thirdId(-1), fourthId(-1) {}
    constexpr KWItemSpec(KWint third, KWint fourth, KWint geometry, KWint part)
        : geometryId(geometry), partId(part), thirdId(third), fourthId(fourth)
    {
    }
    constexpr KWItemSpec(const KWFEMPartID& part, KWint third, KWint fourth)
        : geometryId(part.geometryId), partId(part.partId), thirdId(third), fourthId(fourth)
    {
    }

    void Reset() { geometryId = partId = thirdId = fourthId = -1; }
    void Set(KWint third, KWint fourth, KWint geometry, KWint part)
    {
        geometryId = geometry;
        partId = part;
        thirdId = third;
        fourthId = fourth;
    }
    void Set(const KWFEMPartID& part, KWint third, KWint fourth)
    {
        geometryId = part.geometryId;
        partId = part.partId;
        thirdId = third;
        fourthId = fourth;
    }
    void SetPartID(const KWFEMPartID& part)
    {
        geometryId = part.geometryId;
        partId = part.partId;
    }

    KWbool Matches(const KWItemSpec& other, KWbool checkThird, KWbool checkFourth, KWbool wildcard) const;
    KWbool IsValid(KWbool checkThird, KWbool checkFourth) const
    {
        return geometryId >= 0 && partId >= 0 && (!checkThird || thirdId >= 0) && (!checkFourth || fourthId >= 0);
    }

    KWbool operator==(const KWItemSpec& o) const
    {
        return geometryId == o.geometryId && partId == o.partId && thirdId == o.thirdId && fourthId == o.fourthId;
    }
    KWbool operator!=(const KWItemSpec& o) const { return !(*this == o); }

    KWint geometryId;
    KWint partId;
    KWint thirdId;
    KWint fourthId;
};

// An item specification with a fifth id and a sub-index (255: unset).
class KWSubItemSpec {
public:
    constexpr KWSubItemSpec() : geometryId(-1), partId(-1), thirdId(-1), fourthId(-1), fifthId(-1), subIndex(255) {}
    constexpr KWSubItemSpec(KWint third, KWint fourth, KWint geometry, KWint part, KWint fifth, KWubyte sub)
        : geometryId(geometry), partId(part), thirdId(third), fourthId(fourth), fifthId(fifth), subIndex(sub)
    {
    }
    constexpr KWSubItemSpec(const KWItemSpec& item, KWint fifth, KWubyte sub)
        : geometryId(item.geometryId), partId(item.partId), thirdId(item.thirdId), fourthId(item.fourthId),
          fifthId(fifth), subIndex(sub)
    {
    }

    void Reset() { *this = KWSubItemSpec(); }
    void Set(KWint third, KWint fourth, KWint geometry, KWint part, KWint fifth, KWubyte sub)
    {
        *this = KWSubItemSpec(third, fourth, geometry, part, fifth, sub);
    }
    void Set(const KWItemSpec& item, KWint fifth, KWubyte sub) { *this = KWSubItemSpec(item, fifth, sub); }

    KWbool Matches(const KWSubItemSpec& other, KWbool checkThird, KWbool checkFourth, KWbool wildcard) const;
    // kind 0: never; 1-4: fifth id and part set; 5-8: also the sub-index;
    // 9: the part set; any other kind: always.
    KWbool IsValid(KWint kind) const;

    KWbool operator==(const KWSubItemSpec& o) const
    {
        return geometryId == o.geometryId && partId == o.partId && thirdId == o.thirdId && fourthId == o.fourthId &&
               fifthId == o.fifthId && subIndex == o.subIndex;
    }
    KWbool operator!=(const KWSubItemSpec& o) const { return !(*this == o); }

    KWint geometryId;
    KWint partId;
    KWint thirdId;
    KWint fourthId;
    KWint fifthId;
    KWubyte subIndex;
};

// ---------------------------------------------------------------------------
// Free helpers. KWClamp tests min first and returns whether v changed.

KWbool KWClamp(KWint* v, KWint min, KWint max);
KWbool KWClamp(KWuint* v, KWuint min, KWuint max);
KWbool KWClamp(float* v, float min, float max);
KWbool KWClamp(double* v, double min, double max);

inline KWbool KWIsInRange(KWint v, KWint min, KWint max)
{
    return min <= v && v <= max;
}
inline KWbool KWIsInRange(KWuint v, KWuint min, KWuint max)
{
    return min <= v && v <= max;
}
inline KWbool KWIsInRange(float v, float min, float max)
{
    return min <= v && v <= max;
}

inline void KWSwap(KWint* a, KWint* b)
{
    const KWint t = *a;
    *a = *b;
    *b = t;
}
inline void KWSwap(KWuint* a, KWuint* b)
{
    const KWuint t = *a;
    *a = *b;
    *b = t;
}
inline void KWSwap(float* a, float* b)
{
    const float t = *a;
    *a = *b;
    *b = t;
}
inline void KWSwap(std::int64_t* a, std::int64_t* b)
{
    const std::int64_t t = *a;
    *a = *b;
    *b = t;
}
template <typename T>
inline void KWSwap(T** a, T** b)
{
    T* const t = *a;
    *a = *b;
    *b = t;
}
