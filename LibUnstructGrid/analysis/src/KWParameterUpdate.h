#pragma once

// Stores a parameter value and counts a change only when the value differs,
// so equality of extraction records can compare change counters first.
template <class T>
void KWUpdateParameter(T* field, const T& value, int* changeCount)
{
    if (*field != value) {
        *field = value;
        ++*changeCount;
    }
}
