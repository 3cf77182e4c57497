#pragma once

// The box of a node set's coordinates as they are now: the held box, or one
// computed on the spot when the held box is marked out of date (the set
// recomputes it only on request). False for a null or empty set.

#include "KWBoundingBox.h"
#include "KWNodes.h"

inline bool KWGetCurrentNodesBox(const KWNodes* nodes, KWBoundingBox* box)
{
    const KWBoundingBox* held = nodes ? nodes->GetBoundingBox() : nullptr;
    if (!held)
        return false;
    if (held->m_dirty) {
        box->Reset();
        box->Add(nodes->GetCoordinates()->GetDataPtr(), nodes->GetNumNodes());
    } else {
        *box = *held;
    }
    return true;
}
