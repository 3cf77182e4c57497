#pragma once

#include "KWIntArray.h"

#include <initializer_list>
#include <vector>

// The count values of an array.
template <class A>
std::vector<typename A::ValueType> ValuesOf(const A& a)
{
    std::vector<typename A::ValueType> v;
    for (int i = 0; i < a.GetNum(); ++i)
        v.push_back(a.Get(i));
    return v;
}

// An int array with exactly the given capacity (at least the value count),
// growth step and values.
inline void FillArray(KWIntArray& a, std::initializer_list<int> values, int capacity = -1, int growBy = -1)
{
    const int n = static_cast<int>(values.size());
    a.Alloc(capacity < 0 ? n : capacity, growBy, false);
    int i = 0;
    for (int v : values)
        a.SetAtGrow(i++, v);
}
