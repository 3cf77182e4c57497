#pragma once

#include "KWTypes.h"

// Edge k (0..11) of the crossing order for a case index (bit j: local edge j
// is cut); -1 after the row's last edge. Rows over 4095 are not checked.
int KWCutPolygonEdgeOrder(KWuint row, int k);
