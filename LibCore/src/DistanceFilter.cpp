/*
 * Holds a list of closed ranges of squared distances and accepts a value that lies in at least one
 * of them. Ranges enter through append(), which clamps the bounds and drops inverted ranges, so
 * the other methods can pass it candidates unchecked. DBL_MAX stands for an unlimited bound.
 */
#include "wvk/DistanceFilter.h"

#include "wvk/Math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace wvk {

namespace {

double squareBound(double b) {
    // Squaring DBL_MAX would give infinity, so the unlimited bound is passed through.
    return b == DBL_MAX ? b : b * b;
}

double scaleBound(double b, double factor) {
    if (Math::isUndefined(b)) return b;
    // The factor applies to distances while the bound is squared: 4 with factor 3 becomes (2 *
    // 3)^2 = 36.
    const double root = std::sqrt(b) * factor;
    return root * root;
}

} // namespace

double DistanceFilter::clampValue(double value) {
    if (value >= 0.0 && value < 1e308) return value;
    if (value >= 1e308) return DBL_MAX;
    // Reached by negative values and by NaN, which fails both comparisons above.
    return 0.0;
}

void DistanceFilter::append(double minimum, double maximum) {
    minimum = clampValue(minimum);
    maximum = clampValue(maximum);
    if (minimum <= maximum) m_ranges.emplace_back(minimum, maximum);
}

DistanceFilter DistanceFilter::fromDistanceRange(double minDistance, double maxDistance) {
    DistanceFilter filter;
    const double a = clampValue(minDistance);
    const double b = clampValue(maxDistance);
    // Plain distances are squared for storage: 2 and 5 become [4,25]. A square that overflows to
    // infinity is turned into DBL_MAX by append().
    if (a <= b) filter.append(squareBound(a), squareBound(b));
    return filter;
}

void DistanceFilter::setRange(const Range& range) {
    // Copied first: the argument may be one of this filter's own ranges.
    const Range r = range;
    m_ranges.clear();
    append(r.first, r.second);
}

void DistanceFilter::setRanges(const std::vector<Range>& ranges) {
    // Built aside: the argument may be this filter's own list.
    DistanceFilter filter;
    for (const Range& range : ranges) filter.append(range.first, range.second);
    m_ranges.swap(filter.m_ranges);
}

DistanceFilter DistanceFilter::intersection(const Range& range) const {
    DistanceFilter result;
    for (const Range& r : m_ranges) {
        // Ranges that do not overlap give a lower bound above the upper one, and append() drops
        // them. [4,25] with [16,100] leaves [16,25].
        result.append(std::max(r.first, range.first), std::min(r.second, range.second));
    }
    return result;
}

DistanceFilter DistanceFilter::intersection(const DistanceFilter& other) const {
    DistanceFilter result;
    for (const Range& r : m_ranges) {
        // Every pair is tried because each filter is a union of ranges; the result may hold
        // overlapping ranges, which contains() tolerates.
        for (const Range& o : other.m_ranges) {
            result.append(std::max(r.first, o.first), std::min(r.second, o.second));
        }
    }
    return result;
}

void DistanceFilter::scale(double factor) {
    for (Range& r : m_ranges) {
        r.first = scaleBound(r.first, factor);
        r.second = scaleBound(r.second, factor);
    }
}

// Expects a squared distance. Both ends are included, and a filter without ranges contains
// nothing.
bool DistanceFilter::contains(double distanceSquared) const {
    for (const Range& r : m_ranges) {
        if (r.first <= distanceSquared && distanceSquared <= r.second) return true;
    }
    return false;
}

} // namespace wvk
