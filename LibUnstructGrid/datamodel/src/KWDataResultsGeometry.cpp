// What the result containers do with the parts of a geometry: node averaging
// per part and displacements against the parts' undeformed nodes.

#include "KWDataPartResults.h"
#include "KWDataResults.h"
#include "KWODataFEMGeometry.h"

void KWDataPartScalarResult::ComputeNodeAveragedValues(const KWDataFEMPart* part)
{
    if (!part) {
        ClearNodeAveragedValues();
        return;
    }
    ComputeNodeAveragedValues(part->GetElements(), part->GetNumNodes());
}

KWbool KWDataPartVectorResult::ComputeNodeAveragedValues(const KWDataFEMPart* part)
{
    // No part means nothing to average, which counts as success; averages are cleared only where
    // the result has values.
    if (!part) {
        if (m_values)
            ClearNodeAveragedValues();
        return true;
    }
    return ComputeNodeAveragedValues(part->GetElements(), part->GetNumNodes());
}

void KWDataScalarResult::ComputeNodeAveragedValues(const KWDataFEMGeometry* geometry)
{
    if (!geometry)
        return;
    // Result part i belongs to geometry part i. A gap on either side is passed over, so averages
    // already there stay, whereas handing null to the part's method would clear them.
    for (int i = 0; i < GetNumParts(); ++i) {
        KWDataPartScalarResult* result = GetPart(i);
        const KWDataFEMPart* part = geometry->GetPart(i);
        if (result && part)
            result->ComputeNodeAveragedValues(part);
    }
}

KWbool KWDataVectorResult::ComputeNodeAveragedValues(const KWDataFEMGeometry* geometry)
{
    if (!geometry)
        return true;
    for (int i = 0; i < GetNumParts(); ++i) {
        KWDataPartVectorResult* result = GetPart(i);
        const KWDataFEMPart* part = geometry->GetPart(i);
        // The first failure ends the loop; parts handled before it keep their new averages.
        if (result && part && !result->ComputeNodeAveragedValues(part))
            return false;
    }
    return true;
}

void KWDataDisplacements::ComputeRange(const KWDataFEMGeometry* geometry, KWbool recomputeParts)
{
    // Reset comes before the early return, so a missing geometry leaves an empty range and not a
    // stale one.
    m_range.Reset();
    if (GetNumParts() == 0 || !geometry)
        return;
    for (int i = 0; i < GetNumParts(); ++i) {
        KWDataPartDisplacements* displacements = GetPart(i);
        const KWDataFEMPart* part = geometry->GetPart(i);
        if (!displacements || !part || !part->GetNodes())
            continue;
        // Without recomputeParts the ranges the parts hold are united as they are, so they must be
        // current.
        if (recomputeParts)
            displacements->ComputeRange(part->GetNodes());
        m_range.Include(displacements->GetRange(), false);
    }
}

void KWDataDisplacements::ApplyScaleFactor(const KWDataFEMGeometry* geometry,
                                           const KWDataVectorResult* displacementVectors, double factor)
{
    if (!geometry)
        return;
    for (int i = 0; i < GetNumParts(); ++i) {
        KWDataPartDisplacements* displacements = GetPart(i);
        const KWDataFEMPart* part = geometry->GetPart(i);
        if (!displacements || !part)
            continue;
        // A missing vector set or vector part reaches the displacements as null, while the nodes
        // and factor are still passed on. The set's own m_range is not updated here; ComputeRange
        // does that.
        const KWDataPartVectorResult* vectors = displacementVectors ? displacementVectors->GetPart(i) : nullptr;
        displacements->ApplyScaleFactor(part->GetNodes(), vectors, factor);
    }
}
