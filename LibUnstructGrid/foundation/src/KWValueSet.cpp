#include "KWValueSet.h"

bool KWIsSorted(const int* values, int n) {
    for (int i = 1; i < n; ++i) {
        if (values[i - 1] > values[i])
            return false;
    }
    return true;
}

bool KWIsSortedIndexed(const int* values, const int* indices, int n) {
    for (int i = 1; i < n; ++i) {
        if (values[indices[i - 1]] > values[indices[i]])
            return false;
    }
    return true;
}
