/*
 * Implements small value types: sizes, rectangles, numeric ranges and id tuples. The range methods
 * first filter out undefined input when asked to, then hand over to shared templates that clamp a
 * value or widen the range and report whether anything changed. The id tuples compare field by
 * field through one rule for unset ids. Sizes and rectangles are changed in place.
 */
#include "KWValueTypes.h"

#include "KWMath.h"

namespace {

// Both set: equal. Otherwise equal, unless wildcard lets an unset id match.
inline KWbool IdMatches(KWint a, KWint b, KWbool wildcard)
{
    // A negative id counts as unset. With wildcard, 3 matches -1; without it the two differ, while
    // -1 and -1 match in both cases.
    if (a >= 0 && b >= 0) {
        return a == b;
    }
    return wildcard || a == b;
}

// Returns true only when the value was moved to a bound. A NaN fails both comparisons and is left
// as it is.
template <typename T>
KWbool ClampValue(T* v, T min, T max)
{
    if (*v < min) {
        *v = min;
        return true;
    }
    if (*v > max) {
        *v = max;
        return true;
    }
    return false;
}

// The two tests are independent, not an else chain, so a range with min above max takes its first
// value at both ends: 5 put into min 10, max -10 gives 5 to 5.
template <typename Range, typename T>
KWbool IncludeValue(Range& r, T v)
{
    KWbool changed = false;
    if (v < r.min) {
        r.min = v;
        changed = true;
    }
    if (v > r.max) {
        r.max = v;
        changed = true;
    }
    return changed;
}

// Each end is widened on its own, so an inverted other such as min 10, max -10 leaves a range of 0
// to 1 unchanged.
template <typename Range>
KWbool IncludeRange(Range& r, const Range& other)
{
    KWbool changed = false;
    if (other.min < r.min) {
        r.min = other.min;
        changed = true;
    }
    if (other.max > r.max) {
        r.max = other.max;
        changed = true;
    }
    return changed;
}

// The comparisons are strict, so among equal extremes the index met first is kept. One value can
// set both indices when the range was inverted before.
template <typename Range, typename T>
KWbool IncludeIndexedValue(Range& r, KWint index, T v)
{
    KWbool changed = false;
    if (v < r.min) {
        r.min = v;
        r.minIndex = index;
        changed = true;
    }
    if (v > r.max) {
        r.max = v;
        r.maxIndex = index;
        changed = true;
    }
    return changed;
}

// The index travels with its bound and is taken over without any offset, so both ranges must
// number their items the same way.
template <typename Range>
KWbool IncludeIndexedRange(Range& r, const Range& other)
{
    KWbool changed = false;
    if (other.min < r.min) {
        r.min = other.min;
        r.minIndex = other.minIndex;
        changed = true;
    }
    if (other.max > r.max) {
        r.max = other.max;
        r.maxIndex = other.maxIndex;
        changed = true;
    }
    return changed;
}

} // namespace

// ---------------------------------------------------------------------------

void KWIntSize2D::FitInto(const KWIntSize2D& max)
{
    if (IsZero() || max.IsZero()) {
        return;
    }
    // A flat size (height 0) has no aspect ratio to keep; leave it alone
    // rather than divide by zero.
    if (height == 0) {
        return;
    }
    // Products in 64 bits: image sizes above 46341 overflow an int.
    const long long w = static_cast<long long>(width) * max.height / height;
    if (w <= max.width) {
        width = static_cast<KWint>(w);
        height = max.height;
    } else if (width != 0) {
        // The height has to be set before the width, because the formula needs the old width.
        height = static_cast<KWint>(static_cast<long long>(max.width) * height / width);
        width = max.width;
    }
}

void KWFloatRect::Normalize()
{
    if (y0 > y1) {
        KWSwap(&y0, &y1);
    }
    if (x0 > x1) {
        KWSwap(&x0, &x1);
    }
}

void KWFloatRect::Translate(float dx, float dy)
{
    x0 += dx;
    x1 += dx;
    y0 += dy;
    y1 += dy;
}

// Moves every side outwards, so the width grows by 2 * dx and the height by 2 * dy; negative
// amounts shrink. This holds for a rectangle with x0 <= x1 and y0 <= y1.
void KWFloatRect::Inflate(float dx, float dy)
{
    x0 -= dx;
    y0 -= dy;
    x1 += dx;
    y1 += dy;
}

// Both rectangles must be normalised, as x0 and y0 are taken for the lower ends. Touching edges do
// not count as overlap: x from 0 to 2 against 2 to 5 has length 0, so the result is false.
KWbool KWFloatRect::Intersect(const KWFloatRect& other)
{
    x0 = x0 > other.x0 ? x0 : other.x0;
    x1 = x1 < other.x1 ? x1 : other.x1;
    y0 = y0 > other.y0 ? y0 : other.y0;
    y1 = y1 < other.y1 ? y1 : other.y1;
    const KWbool xOverlap = x1 - x0 > 0.0f;
    const KWbool yOverlap = y1 - y0 > 0.0f;
    // An axis without overlap collapses to 0, while the other axis keeps its own overlap; after
    // false the rectangle may therefore still have a nonzero height or width.
    if (!xOverlap) {
        x0 = x1 = 0.0f;
    }
    if (!yOverlap) {
        y0 = y1 = 0.0f;
    }
    return xOverlap && yOverlap;
}

void KWIntRect::Normalize()
{
    if (y0 > y1) {
        KWSwap(&y0, &y1);
    }
    if (x0 > x1) {
        KWSwap(&x0, &x1);
    }
}

// ---------------------------------------------------------------------------

namespace {

template <typename T>
KWbool ContainsWithTolerance(T min, T max, T v, T tol)
{
    // The plain test comes first, so the tolerance is consulted only for a value outside the
    // range, and only against the bound it has passed.
    if (min <= v && v <= max) {
        return true;
    }
    if (v < min) {
        return KWIsEqual(v, min, tol);
    }
    if (v > max) {
        return KWIsEqual(v, max, tol);
    }
    return false; // NaN
}

// The result is 0 at min and 1 at max but is not limited to that span: 25 in a range of 10 to 20
// gives 1.5. A range of near-zero length returns the undefined marker instead of dividing by it.
template <typename T>
T RelativePosition(T min, T max, T v, T undefined)
{
    const T length = max - min;
    if (KWIsZero(length)) {
        return undefined;
    }
    return (v - min) / length;
}

} // namespace

// ---------------------------------------------------------------------------

KWbool KWFloatRange::Contains(float v) const
{
    return ContainsWithTolerance(min, max, v, 1e-6f);
}

float KWFloatRange::GetRelativePosition(float v) const
{
    return RelativePosition(min, max, v, UNDEFINED_FLOAT);
}

KWbool KWRealRange::Contains(double v) const
{
    return ContainsWithTolerance(min, max, v, 1e-12);
}

double KWRealRange::GetRelativePosition(double v) const
{
    return RelativePosition(min, max, v, UNDEFINED_DOUBLE);
}

KWbool KWFloatRange::Clamp(float* v) const
{
    return ClampValue(v, min, max);
}

KWbool KWFloatRange::Include(float v, KWbool skipUndefined)
{
    // Undefined is recognised by a threshold, not by equality with the marker, so any value above
    // the limit is skipped. Without skipUndefined such a value becomes the new max.
    if (skipUndefined && v > kUndefinedLimit) {
        return false;
    }
    return IncludeValue(*this, v);
}

KWbool KWFloatRange::Include(const KWFloatRange& other, KWbool skipUndefined)
{
    // One undefined bound rejects the whole other range, so it is never merged by half.
    if (skipUndefined && (other.min > kUndefinedLimit || other.max > kUndefinedLimit)) {
        return false;
    }
    return IncludeRange(*this, other);
}

KWbool KWRealRange::Clamp(double* v) const
{
    return ClampValue(v, min, max);
}

KWbool KWRealRange::Include(double v, KWbool skipUndefined)
{
    if (skipUndefined && v > kUndefinedLimit) {
        return false;
    }
    return IncludeValue(*this, v);
}

KWbool KWRealRange::Include(const KWRealRange& other, KWbool skipUndefined)
{
    if (skipUndefined && (other.min > kUndefinedLimit || other.max > kUndefinedLimit)) {
        return false;
    }
    return IncludeRange(*this, other);
}

KWbool KWIntRange::Clamp(KWint* v) const
{
    return ClampValue(v, min, max);
}

KWbool KWIntRange::Include(KWint v, KWbool skipUndefined)
{
    // Integers have no limit to compare with; only the exact marker value is skipped.
    if (skipUndefined && v == UNDEFINED_INT) {
        return false;
    }
    return IncludeValue(*this, v);
}

KWbool KWIntRange::Include(const KWIntRange& other, KWbool skipUndefined)
{
    if (skipUndefined && (other.min == UNDEFINED_INT || other.max == UNDEFINED_INT)) {
        return false;
    }
    return IncludeRange(*this, other);
}

// The index is stored as given and matters only if v becomes a new extreme.
KWbool KWFloatIndexedRange::Include(KWint index, float v, KWbool skipUndefined)
{
    if (skipUndefined && v > kUndefinedLimit) {
        return false;
    }
    return IncludeIndexedValue(*this, index, v);
}

KWbool KWFloatIndexedRange::Include(const KWFloatIndexedRange& other, KWbool skipUndefined)
{
    if (skipUndefined && (other.min > kUndefinedLimit || other.max > kUndefinedLimit)) {
        return false;
    }
    return IncludeIndexedRange(*this, other);
}

KWbool KWRealIndexedRange::Include(KWint index, double v, KWbool skipUndefined)
{
    if (skipUndefined && v > kUndefinedLimit) {
        return false;
    }
    return IncludeIndexedValue(*this, index, v);
}

KWbool KWRealIndexedRange::Include(const KWRealIndexedRange& other, KWbool skipUndefined)
{
    if (skipUndefined && (other.min > kUndefinedLimit || other.max > kUndefinedLimit)) {
        return false;
    }
    return IncludeIndexedRange(*this, other);
}

// ---------------------------------------------------------------------------

KWbool KWFEMPartID::Matches(const KWFEMPartID& other, KWbool wildcard) const
{
    return IdMatches(geometryId, other.geometryId, wildcard) && IdMatches(partId, other.partId, wildcard);
}

// Geometry and part are always compared; the third and fourth ids count only when the caller asks
// for them.
KWbool KWItemSpec::Matches(const KWItemSpec& other, KWbool checkThird, KWbool checkFourth, KWbool wildcard) const
{
    return IdMatches(geometryId, other.geometryId, wildcard) && IdMatches(partId, other.partId, wildcard) &&
           (!checkThird || IdMatches(thirdId, other.thirdId, wildcard)) &&
           (!checkFourth || IdMatches(fourthId, other.fourthId, wildcard));
}

KWbool KWSubItemSpec::Matches(const KWSubItemSpec& other, KWbool checkThird, KWbool checkFourth, KWbool wildcard) const
{
    return IdMatches(geometryId, other.geometryId, wildcard) && IdMatches(partId, other.partId, wildcard) &&
           (!checkThird || IdMatches(thirdId, other.thirdId, wildcard)) &&
           (!checkFourth || IdMatches(fourthId, other.fourthId, wildcard)) &&
           IdMatches(fifthId, other.fifthId, wildcard) && (wildcard || subIndex == other.subIndex);
}

// Which fields must be set depends on kind: 1 to 4 need the fifth id and the part, 5 to 8 also a
// sub-index other than 255, 9 just the part. Kind 0 is never valid, and any kind outside 0 to 9 is
// accepted without looking at the ids.
KWbool KWSubItemSpec::IsValid(KWint kind) const
{
    const KWbool partSet = geometryId >= 0 && partId >= 0;
    if (kind == 0) {
        return false;
    }
    if (kind >= 1 && kind <= 4) {
        return fifthId >= 0 && partSet;
    }
    if (kind >= 5 && kind <= 8) {
        return subIndex != 255 && fifthId >= 0 && partSet;
    }
    if (kind == 9) {
        return partSet;
    }
    return true;
}

// ---------------------------------------------------------------------------

KWbool KWClamp(KWint* v, KWint min, KWint max)
{
    return ClampValue(v, min, max);
}

KWbool KWClamp(KWuint* v, KWuint min, KWuint max)
{
    return ClampValue(v, min, max);
}

KWbool KWClamp(float* v, float min, float max)
{
    return ClampValue(v, min, max);
}

KWbool KWClamp(double* v, double min, double max)
{
    return ClampValue(v, min, max);
}
