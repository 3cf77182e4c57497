#pragma once

#include "KWArray.h"
#include "KWODataFEMGeometry.h"
#include "KWVector.h"

#include <vector>

// Graham scan over (index, u, v) records with tolerances scaled to the set:
// length sqrt(s2) / 10000 and area s2 / 10000, s2 the largest squared
// distance from the first record. Returns the hull corners' indices from the
// last corner down to the pivot (lowest v, then lowest u), clockwise with u
// right and v up; empty for fewer than three corners. Collinear points and
// duplicates collapse to the farthest record.
KWIntArray KWConvexHull2D(std::vector<KWPoint2D> points);

// Projects count points into the plane of the unit normal and returns their
// hull (numbered 0 .. count - 1); empty when no projection frame exists.
KWIntArray KWComputePlanarConvexHull(const KWVector* points, int count, const KWVector& normal);
