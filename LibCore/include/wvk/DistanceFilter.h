#pragma once

#include <utility>
#include <vector>

namespace wvk {

// Ordered list of closed ranges of squared distance. A squared distance
// passes when it lies in some range; an empty filter lets nothing pass.
// DBL_MAX stands for an open upper end and is never squared or scaled.
class DistanceFilter {
public:
    using Range = std::pair<double, double>;

    DistanceFilter() = default;

    // From one range of plain (not squared) distances; empty when min > max.
    static DistanceFilter fromDistanceRange(double minDistance, double maxDistance);

    void setRange(const Range& range);
    void setRanges(const std::vector<Range>& ranges);
    const std::vector<Range>& ranges() const { return m_ranges; }

    // Each range of this filter cut by the given range (the empty cuts dropped).
    DistanceFilter intersection(const Range& range) const;
    // Every range of this filter cut by every range of the other, in order.
    DistanceFilter intersection(const DistanceFilter& other) const;

    // Scales every finite bound as a distance: b becomes (sqrt(b) * factor)^2.
    void scale(double factor);
    bool contains(double distanceSquared) const;

    // 0 up to 1e308 as it is, larger values DBL_MAX, negatives and NaN 0.
    static double clampValue(double value);

private:
    // Appends the clamped range unless it is empty.
    void append(double minimum, double maximum);

    std::vector<Range> m_ranges;
};

} // namespace wvk
