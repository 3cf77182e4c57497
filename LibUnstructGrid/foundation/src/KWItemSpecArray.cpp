/*
 * Finds the first matching spec by linear scan, leaving the comparison rules to Matches.
 */
#include "KWItemSpecArray.h"

int KWItemSpecArray::Find(const KWItemSpec& s, bool checkThird, bool checkFourth, bool wildcard) const
{
    const int n = GetNum();
    for (int i = 0; i < n; ++i) {
        if (Get(i).Matches(s, checkThird, checkFourth, wildcard))
            return i;
    }
    return -1;
}
