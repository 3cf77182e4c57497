#pragma once

// Small algorithms over int arrays kept sorted or used as sets.

#include "KWTypes.h"

// True when n < 2 or every value is <= its successor.
bool KWIsSorted(const int* values, int n);
// The same for the sequence values[indices[i]].
bool KWIsSortedIndexed(const int* values, const int* indices, int n);
