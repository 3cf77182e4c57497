#pragma once

// Array of item specifications kept as four parallel int columns (third id,
// fourth id, geometry id, part id), all at the same count.

#include "KWIntArray.h"
#include "KWValueTypes.h"

class KWItemSpecArray {
public:
    KWItemSpecArray() {}

    // The count of the geometry-id column.
    int GetNum() const { return m_geometry.GetNum(); }
    int GetAllocatedNum() const { return m_geometry.GetCapacity(); }
    // No check, no growth.
    void SetCount(int n)
    {
        m_third.SetCount(n);
        m_fourth.SetCount(n);
        m_geometry.SetCount(n);
        m_part.SetCount(n);
    }

    KWItemSpec Get(int i) const { return KWItemSpec(m_third[i], m_fourth[i], m_geometry[i], m_part[i]); }

    void Add(const KWItemSpec& s)
    {
        m_third.Add(s.thirdId);
        m_fourth.Add(s.fourthId);
        m_geometry.Add(s.geometryId);
        m_part.Add(s.partId);
    }
    // First item that KWItemSpec::Matches s, else -1.
    int Find(const KWItemSpec& s, bool checkThird, bool checkFourth, bool wildcard) const;

    void Alloc(int n, int growBy, bool setCount)
    {
        m_third.Alloc(n, growBy, setCount);
        m_fourth.Alloc(n, growBy, setCount);
        m_geometry.Alloc(n, growBy, setCount);
        m_part.Alloc(n, growBy, setCount);
    }
    void Realloc(int n, int growBy, bool setCount)
    {
        m_third.Realloc(n, growBy, setCount);
        m_fourth.Realloc(n, growBy, setCount);
        m_geometry.Realloc(n, growBy, setCount);
        m_part.Realloc(n, growBy, setCount);
    }
    void Free()
    {
        m_third.Free();
        m_fourth.Free();
        m_geometry.Free();
        m_part.Free();
    }

private:
    // An int column whose count the tuple array sets itself.
    class Column : public KWIntArray {
    public:
        void SetCount(int n) { m_iCount = n; }
    };

    Column m_third;
    Column m_fourth;
    Column m_geometry;
    Column m_part;
};
