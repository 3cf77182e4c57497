#pragma once

// Small algorithms over int arrays kept sorted or used as sets. Counts must
// not be negative and output arrays must have room for every value written.

#include "KWTypes.h"

// True when n < 2 or every value is <= its successor.
bool KWIsSorted(const int* values, int n);
// The same for the sequence values[indices[i]].
bool KWIsSortedIndexed(const int* values, const int* indices, int n);

// One run of equal values: the value and the positions of its first and last
// element.
struct KWValueRun {
    int value;
    int first;
    int last;
};

// Inserts value into the ascending first count entries; false when the array
// is full, count is negative, or value is already there and unique is set.
// The caller raises its count afterwards.
bool KWInsertSorted(int* values, int value, int count, int capacity, bool unique);

// The distinct values, ascending, into out (optional); -1 when no working
// memory could be had.
int KWSortUnique(const int* values, int n, int* out);

// For ascending input: the number of runs of equal neighbours; out (optional)
// receives the first value of each run.
int KWUniqueSorted(const int* values, int n, int* out);
int KWUniqueSortedIndexed(const int* values, const int* indices, int n, int* out);

// One run per block of equal neighbours; runs must hold n entries. The
// indexed form counts positions in the permutation; null indices means none.
int KWGetValueRuns(const int* values, int n, KWValueRun* runs);
int KWGetValueRunsIndexed(const int* values, const int* indices, int n, KWValueRun* runs);

// The first i whose edge (loop[i], loop[i + 1]) of the closed loop joins a
// and b in either direction; -1 when none does.
int KWFindLoopEdge(int a, int b, const int* loop, int n);

// Index of the nth occurrence (from 1) of value; -1 when there are fewer.
int KWFindNthOccurrence(const int* values, int n, int value, int nth);
int KWFindNthOccurrence(const unsigned char* values, int n, unsigned char value, int nth);
