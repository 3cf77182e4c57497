/*
 * Stores integer pairs as two parallel columns, so that entry i is m_x[i] with m_y[i]. Each change
 * is made to both columns, because their counts and order have to stay in step. The unique
 * additions run a linear Find before they append, so merging a whole array costs the product of
 * the two lengths. The NoGrow forms write into spare capacity that the caller has already
 * reserved.
 */
#include "KWIntCoord2DArray.h"

#include <algorithm>
#include <vector>

void KWIntCoord2DArray::AddNoGrow(const KWIntCoord2D& c)
{
    const int nx = m_x.GetNum();
    const int ny = m_y.GetNum();
    // Nothing here checks capacity: both columns need room for one more element before the call.
    m_x[nx] = c.x;
    m_y[ny] = c.y;
    m_x.SetCount(nx + 1);
    m_y.SetCount(ny + 1);
}

void KWIntCoord2DArray::AddUnique(const KWIntCoord2D& c, bool* added)
{
    const bool found = Find(c, 0) >= 0;
    if (!found) {
        const int n = GetNum();
        m_x.SetAtGrow(n, c.x);
        m_y.SetAtGrow(n, c.y);
    }
    if (added)
        *added = !found;
}

void KWIntCoord2DArray::AddUniqueNoGrow(const KWIntCoord2D& c, bool* added)
{
    const bool found = Find(c, 0) >= 0;
    if (!found)
        AddNoGrow(c);
    if (added)
        *added = !found;
}

// The flag is only ever ORed, so the caller sets it to false beforehand. Repeats inside other are
// dropped too, since each addition is visible to the next search.
void KWIntCoord2DArray::AddUniqueArray(const KWIntCoord2DArray& other, bool* anyAdded)
{
    const int n = other.GetNum();
    for (int i = 0; i < n; ++i) {
        bool added = false;
        AddUnique(other.Get(i), &added);
        if (anyAdded)
            *anyAdded = *anyAdded || added;
    }
}

void KWIntCoord2DArray::AddUniqueArrayNoGrow(const KWIntCoord2DArray& other, bool* anyAdded)
{
    const int n = other.GetNum();
    for (int i = 0; i < n; ++i) {
        bool added = false;
        AddUniqueNoGrow(other.Get(i), &added);
        if (anyAdded)
            *anyAdded = *anyAdded || added;
    }
}

int KWIntCoord2DArray::Find(const KWIntCoord2D& c, int start) const
{
    const int n = GetNum();
    const int* x = m_x.GetDataPtr();
    const int* y = m_y.GetDataPtr();
    for (int i = start < 0 ? 0 : start; i < n; ++i) {
        if (x[i] == c.x && y[i] == c.y)
            return i;
    }
    return -1;
}

void KWIntCoord2DArray::Remove(int start, int n)
{
    m_x.Remove(start, n);
    m_y.Remove(start, n);
}

// One compacting pass gives the same result as removing the unset pairs one
// by one from the end, spare elements included: those removals leave the
// last kept pair in every vacated place up to its old position.
void KWIntCoord2DArray::RemoveUnset()
{
    const int n = GetNum();
    int* x = m_x.GetDataPtr();
    int* y = m_y.GetDataPtr();
    int kept = 0;
    int lastKept = -1;
    for (int i = 0; i < n; ++i) {
        // Only x marks a pair as unset; a negative y alone is kept.
        if (x[i] < 0)
            continue;
        x[kept] = x[i];
        y[kept] = y[i];
        ++kept;
        lastKept = i;
    }
    // With x = {-1, 5, -1, 7} the pass leaves {5, 7, -1, 7}, kept = 2 and lastKept = 3; this loop
    // then turns slot 2 into 7.
    for (int i = kept; i < lastKept; ++i) {
        x[i] = x[lastKept];
        y[i] = y[lastKept];
    }
    SetCount(kept);
}

bool KWIntCoord2DArray::IsSorted() const
{
    const int n = GetNum();
    for (int i = 1; i < n; ++i) {
        if (Get(i) < Get(i - 1))
            return false;
    }
    return true;
}

void KWIntCoord2DArray::Sort(bool checkFirst)
{
    const int n = GetNum();
    if (n < 2 || (checkFirst && IsSorted()))
        return;
    // Sorting whole pairs keeps each x with its y, which sorting the columns separately would not.
    std::vector<KWIntCoord2D> pairs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        pairs[i] = Get(i);
    std::sort(pairs.begin(), pairs.end());
    // The sorted columns replace the old ones whole: capacity = count and
    // automatic growth afterwards.
    Column x;
    Column y;
    x.Alloc(n, -1, true);
    y.Alloc(n, -1, true);
    for (int i = 0; i < n; ++i) {
        x[i] = pairs[i].x;
        y[i] = pairs[i].y;
    }
    m_x = x;
    m_y = y;
}
