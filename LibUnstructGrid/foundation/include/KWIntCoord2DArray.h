#pragma once

// Array of integer pairs kept as two parallel int columns, so that a caller
// can hand on the x or the y values as a plain KWIntArray without copying.
// Both columns always hold the same count; each grows by its own step.

#include "KWIntArray.h"
#include "KWIntCoord2D.h"

class KWIntCoord2DArray {
public:
    KWIntCoord2DArray() {}

    bool operator==(const KWIntCoord2DArray& other) const { return m_x == other.m_x && m_y == other.m_y; }
    bool operator!=(const KWIntCoord2DArray& other) const { return !(*this == other); }

    int GetNum() const { return m_x.GetNum(); }
    int GetAllocatedNum() const { return m_x.GetCapacity(); }
    // No check, no growth.
    void SetCount(int n)
    {
        m_x.SetCount(n);
        m_y.SetCount(n);
    }

    KWIntCoord2D Get(int i) const { return KWIntCoord2D(m_x[i], m_y[i]); }
    void Set(int i, const KWIntCoord2D& c)
    {
        m_x[i] = c.x;
        m_y[i] = c.y;
    }

    void Add(const KWIntCoord2D& c)
    {
        m_x.Add(c.x);
        m_y.Add(c.y);
    }
    // The caller has made room in both columns.
    void AddNoGrow(const KWIntCoord2D& c);
    void AddUnique(const KWIntCoord2D& c, bool* added = nullptr);
    void AddUniqueNoGrow(const KWIntCoord2D& c, bool* added = nullptr);
    // anyAdded is OR-ed with each addition, not reset first.
    void AddUniqueArray(const KWIntCoord2DArray& other, bool* anyAdded = nullptr);
    void AddUniqueArrayNoGrow(const KWIntCoord2DArray& other, bool* anyAdded = nullptr);

    // First index from start on holding c, else -1.
    int Find(const KWIntCoord2D& c, int start = 0) const;
    // n = -1: up to the end.
    void Remove(int start, int n);
    // Removes the pairs whose x is negative, keeping the order of the rest.
    void RemoveUnset();

    // Ascending by x, then y.
    bool IsSorted() const;
    void Sort(bool checkFirst);

    KWIntArray& GetXArray() { return m_x; }
    KWIntArray& GetYArray() { return m_y; }
    const KWIntArray& GetXArray() const { return m_x; }
    const KWIntArray& GetYArray() const { return m_y; }

    void Alloc(int n, int growBy, bool setCount)
    {
        m_x.Alloc(n, growBy, setCount);
        m_y.Alloc(n, growBy, setCount);
    }
    void Realloc(int n, int growBy, bool setCount)
    {
        m_x.Realloc(n, growBy, setCount);
        m_y.Realloc(n, growBy, setCount);
    }
    void Free()
    {
        m_x.Free();
        m_y.Free();
    }

private:
    // An int column whose count the tuple array sets itself.
    class Column : public KWIntArray {
    public:
        void SetCount(int n) { m_iCount = n; }
    };

    Column m_x;
    Column m_y;
};
