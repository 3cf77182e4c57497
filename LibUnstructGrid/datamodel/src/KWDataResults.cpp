/*
 * Answers questions about a whole result by walking its parts, whose slots may be null. The
 * mapping is that of the first part present, and a range is the union of the ranges the parts
 * already hold, so nothing is recomputed or stored back. The bounding box of displacements is
 * gathered from the parts' nodes in the same way. Transformations are only resized here, and
 * resizing starts over from identity matrices.
 */
#include "KWDataResults.h"

#include "KWNodes.h"

namespace {

template <class List>
int FirstMapping(const List& list)
{
    // The first part present speaks for the whole set; later parts are not compared with it.
    for (int i = 0; i < list.GetNumParts(); ++i) {
        if (const auto* part = list.GetPart(i))
            return part->GetMapping();
    }
    return KWFEM_RESMAPPING_UNKNOWN;
}

// Union of range(part) over the non-null parts, undefined ranges skipped.
template <class List, class RangeOf>
KWRealIndexedRange UniteRanges(const List& list, RangeOf range)
{
    KWRealIndexedRange united;
    for (int i = 0; i < list.GetNumParts(); ++i) {
        if (const auto* part = list.GetPart(i))
            united.Include(range(*part), true);
    }
    return united;
}

} // namespace

// ---------------------------------------------------------------------------
// Scalar, vector and tensor results

int KWDataScalarResult::GetMapping() const
{
    return FirstMapping(*this);
}

KWRealIndexedRange KWDataScalarResult::GetRange() const
{
    return UniteRanges(*this,
                       [](const KWDataPartScalarResult& p) -> const KWRealIndexedRange& { return p.GetRange(); });
}

KWRealIndexedRange KWDataScalarResult::GetNodeAveragedRange() const
{
    return UniteRanges(
        *this, [](const KWDataPartScalarResult& p) -> const KWRealIndexedRange& { return p.GetNodeAveragedRange(); });
}

KWRealIndexedRange KWDataScalarResult::GetRangeForMapping(int mapping) const
{
    // The result's own mapping is tested first, so a nodal result answers with its plain range.
    // Averages serve only when node values are asked of a result mapped otherwise; for other
    // mappings the range stays default-constructed.
    if (mapping == GetMapping())
        return GetRange();
    if (mapping == KWFEM_RESMAPPING_NODES)
        return GetNodeAveragedRange();
    return KWRealIndexedRange();
}

int KWDataVectorResult::GetMapping() const
{
    return FirstMapping(*this);
}

KWRealIndexedRange KWDataVectorResult::GetRange() const
{
    return UniteRanges(*this,
                       [](const KWDataPartVectorResult& p) -> const KWRealIndexedRange& { return p.GetRange(); });
}

int KWDataTensorResult::GetMapping() const
{
    return FirstMapping(*this);
}

// ---------------------------------------------------------------------------
// Displacements

KWbool KWDataDisplacements::GetBoundingBox(KWBoundingBox* box) const
{
    bool found = false;
    // Declared outside the loop because nodesBox may point to it until the end of a pass.
    KWBoundingBox fresh;
    for (int i = 0; i < GetNumParts(); ++i) {
        const KWDataPartDisplacements* part = GetPart(i);
        const KWNodes* nodes = part ? part->GetNodes() : nullptr;
        const KWBoundingBox* nodesBox = nodes ? nodes->GetBoundingBox() : nullptr;
        if (!nodesBox)
            continue;
        // A box marked out of date is computed here, leaving the set alone.
        if (nodesBox->m_dirty) {
            fresh.Reset();
            fresh.Add(nodes->GetCoordinates()->GetDataPtr(), nodes->GetNumNodes());
            nodesBox = &fresh;
        }
        // The caller's box is reset at the first usable part, so it keeps its old contents when
        // the call returns false.
        if (!found && box)
            box->Reset();
        found = true;
        if (box)
            box->Add(*nodesBox);
    }
    return found;
}

// ---------------------------------------------------------------------------
// Transformations

void KWDataTransformations::SetNumTransformations(int n)
{
    if (n < 0)
        return;
    if (n == 0) {
        m_matrices.Free();
        return;
    }
    m_matrices.Alloc(n, m_matrices.GetGrowBy(), true);
    // Every matrix is set, so earlier ones are lost even when n merely grows from 2 to 3.
    m_matrices.SetAllIdentity();
}
