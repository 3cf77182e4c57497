#pragma once

// Bounds of the values at p[0] .. p[n - 1] that are not undefined, searched
// from the starting bounds lo and hi; false, leaving min and max alone, when
// none is defined. min and max may be null.
template <class T, class IsUndefined>
bool KWDefinedMinMax(const T* p, int n, T lo, T hi, IsUndefined isUndefined, T* min, T* max)
{
    for (int i = 0; i < n; ++i) {
        const T v = p[i];
        if (isUndefined(v))
            continue;
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    if (hi < lo)
        return false;
    if (min)
        *min = lo;
    if (max)
        *max = hi;
    return true;
}
