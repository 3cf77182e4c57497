/*
 * Holds a reference-counted geometry together with lists of displacements, results,
 * transformations and visibility data, and carries out the operations that combine them. Results
 * are matched to the geometry by part index, so entry i of a result describes part i; conversions,
 * boxes and selections therefore need SetGeometry to have been called first. Displacements store
 * moved node positions while vector results store offsets, and the two are converted into each
 * other by adding or subtracting the geometry's node coordinates. Removal works either by explicit
 * keys or by pruning, which weighs keep lists, sharing of part results, a force flag and a set of
 * stale objects.
 */
#include "KWODataFEMModel.h"

#include "KWMatrix4.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWODataSet.h"

#include "wvk/Assert.h"

#include <algorithm>
#include <vector>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWODataFEMModel";

bool IsKept(const KWIntCoord2DArray& keep, const KWIntCoord2D& key)
{
    // Find yields an index, negative when the key is absent, so an empty keep list protects
    // nothing.
    return keep.Find(key) >= 0;
}

// Whether nothing but the result itself holds any of its part results: it
// has parts, and the largest count among the non-null ones is 1.
template <class Result>
bool PartsUnshared(const Result& result)
{
    // Without parts there is no count to judge by, so the result is treated as not prunable.
    if (result.GetNumParts() < 1)
        return false;
    int largest = 0;
    // Null parts are passed over. Counts of 1, null, 1 give a largest of 1 and the answer true; 1,
    // 2 gives false; all null leaves 0, which is also false.
    for (int i = 0; i < result.GetNumParts(); ++i) {
        const auto* part = result.GetPart(i);
        if (part && part->GetRefCount() > largest)
            largest = part->GetRefCount();
    }
    return largest == 1;
}

// The stale-set / force decision of the pruning; the entry at i is not null.
template <class List>
bool PruneEntry(List& list, int i, KWbool force, KWStaleObjectSet* stale)
{
    // Being in the stale set is enough for removal, even without force. An entry outside the set,
    // or with no set given, goes only when force is true. The return value tells the caller
    // whether to count a removal.
    KWRefCountClass* item = list.Get(i);
    if (stale && stale->Contains(item)) {
        // The set entry goes first, while item still points to a live object; Remove may drop the
        // last reference, and the set would then be left with a dangling pointer.
        stale->Erase(item);
        return list.Remove(i);
    }
    if (force)
        return list.Remove(i);
    return false;
}

} // namespace

// A new model has no geometry, and the operations that need one test for null and give up early.
KWDataFEMModel::KWDataFEMModel() : m_id(-1), m_geometry(nullptr) {}

KWDataFEMModel::~KWDataFEMModel()
{
    // The lists are emptied before the geometry reference is given up, so the model still holds
    // its geometry while the results are torn down.
    m_displacements.RemoveAll();
    m_scalarResults.RemoveAll();
    m_vectorResults.RemoveAll();
    m_tensorResults.RemoveAll();
    m_elementResults.RemoveAll();
    m_transformations.RemoveAll();
    m_visibilityResults.RemoveAll();
    KWRefCountClass::SafeRelease(m_geometry);
    m_geometry = nullptr;
}

void KWDataFEMModel::SetGeometry(KWDataFEMGeometry* geometry)
{
    // Setting the same geometry again changes no reference counts.
    if (geometry == m_geometry)
        return;
    // The new geometry is referenced before the old one is released, so it survives even if the
    // old one held the last other reference to it. The member is switched in between, so it does
    // not point at a destroyed object during the release.
    KWRefCountClass::SafeAddRef(geometry);
    KWDataFEMGeometry* old = m_geometry;
    m_geometry = geometry;
    KWRefCountClass::SafeRelease(old);
}

int KWDataFEMModel::GetPartIndex(int partId) const
{
    // -1 stands for no index when there is no geometry.
    return m_geometry ? m_geometry->GetPartIndexById(partId) : -1;
}

// ---------------------------------------------------------------------------
// Removal by lists of keys

KWbool KWDataFEMModel::RemoveDisplacementsByIds(const KWIntArray* ids)
{
    // A null list means remove everything, whereas an empty list removes nothing. The result is
    // true in both cases, and also when an id matches no entry.
    if (!ids) {
        m_displacements.RemoveAll();
        return true;
    }
    for (int i = 0; i < ids->GetNum(); ++i)
        m_displacements.RemoveById((*ids)[i]);
    return true;
}

KWbool KWDataFEMModel::RemoveScalarResultsByIds(const KWIntCoord2DArray& ids)
{
    // Keys without a matching result do not affect the outcome; true is returned regardless.
    for (int i = 0; i < ids.GetNum(); ++i)
        m_scalarResults.RemoveById(ids.Get(i));
    return true;
}

KWbool KWDataFEMModel::RemoveVectorResultsByIds(const KWIntCoord2DArray& ids)
{
    for (int i = 0; i < ids.GetNum(); ++i)
        m_vectorResults.RemoveById(ids.Get(i));
    return true;
}

KWbool KWDataFEMModel::RemoveElementResultsByIds(const KWIntCoord2DArray& ids)
{
    for (int i = 0; i < ids.GetNum(); ++i)
        m_elementResults.RemoveById(ids.Get(i));
    return true;
}

// ---------------------------------------------------------------------------
// Ranges

KWbool KWDataFEMModel::GetScalarResultRange(const KWIntCoord2D& filter, KWRealIndexedRange& range, int mapping) const
{
    // The caller's range is cleared first, so earlier content does not leak into the union built
    // below.
    range.Reset();
    for (int i = 0; i < m_scalarResults.GetNum(); ++i) {
        const KWDataScalarResult* result = m_scalarResults.Get(i);
        // Only x is tested for the wildcard: a filter of (-1, 5) accepts all results, while (3,
        // -1) accepts just the result whose id equals (3, -1).
        if (!result || (filter.x != -1 && result->GetResultID() != filter))
            continue;
        range.Include(result->GetRangeForMapping(mapping), false);
    }
    // Reports whether anything usable was gathered, so a filter that matches nothing is told apart
    // from a real range.
    return range.IsValid(false);
}

KWbool KWDataFEMModel::GetVectorResultRange(const KWIntCoord2D& filter, KWRealIndexedRange& range) const
{
    range.Reset();
    for (int i = 0; i < m_vectorResults.GetNum(); ++i) {
        const KWDataVectorResult* result = m_vectorResults.Get(i);
        if (!result || (filter.x != -1 && result->GetResultID() != filter))
            continue;
        range.Include(result->GetRange(), true);
    }
    return range.IsValid(false);
}

KWbool KWDataFEMModel::GetDisplacementRange(int id, KWRealIndexedRange& range) const
{
    range.Reset();
    for (int i = 0; i < m_displacements.GetNum(); ++i) {
        const KWDataDisplacements* displacements = m_displacements.Get(i);
        // Displacements have a plain integer id, so here -1 alone selects all of them.
        if (!displacements || (id != -1 && displacements->GetResultID() != id))
            continue;
        range.Include(displacements->GetRange(), true);
    }
    return range.IsValid(false);
}

// ---------------------------------------------------------------------------
// Displacements and vector results

void KWDataFEMModel::ScaleDisplacements(int displacementsId, const KWIntCoord2D& vectorResultId, double scaleFactor)
{
    KWDataDisplacements* displacements = m_displacements.GetById(displacementsId);
    if (!displacements || !m_geometry)
        return;
    // A negative x means scaling without a vector result, and null is handed on in that case.
    const KWDataVectorResult* vectors = vectorResultId.x < 0 ? nullptr : m_vectorResults.GetById(vectorResultId);
    displacements->ApplyScaleFactor(m_geometry, vectors, scaleFactor);
}

// Builds displaced positions as original node plus vector, and stores them under the x part of the
// vector result's id. Results (7, -1) and (7, 3) thus both map to displacements 7. If that id is
// taken and replace is false, it returns true at once, leaving both the old displacements and the
// vector result in place whatever keepVectorResult says.
KWbool KWDataFEMModel::CreateDisplacementsFromVectorResult(const KWIntCoord2D& vectorResultId, KWbool keepVectorResult,
                                                           KWbool replace)
{
    KWDataVectorResult* vectors = m_vectorResults.GetById(vectorResultId);
    if (!vectors || !m_geometry)
        return false;
    KWDataDisplacements* existing = m_displacements.GetById(vectorResultId.x);
    if (existing && !replace)
        return true;

    // Every part the result has values for must have one vector per node,
    // before anything changes.
    const int numParts = m_geometry->GetNumParts();
    for (int i = 0; i < numParts; ++i) {
        const KWDataPartVectorResult* partVectors = vectors->GetPart(i);
        // A part without vectors is allowed; it simply gets no displacements.
        if (!partVectors)
            continue;
        const KWDataFEMPart* part = m_geometry->GetPart(i);
        // Values must be per node and at least as many as the nodes. For a part with 100 nodes, 99
        // values reject the whole conversion, while 120 pass and the last 20 are ignored.
        if (!part || partVectors->GetMapping() != KWFEM_RESMAPPING_NODES ||
            partVectors->GetNumValues() < part->GetNumNodes())
            return false;
    }

    KWDataDisplacements* displacements = existing ? existing : new KWDataDisplacements;
    // Holds a reference of its own while the object is filled and added to the list; the
    // SafeRelease further down pairs with it.
    KWRefCountClass::SafeAddRef(displacements);
    displacements->SetResultID(vectorResultId.x);
    // Refilling sets every part anew.
    displacements->SetNumParts(0);
    displacements->SetNumParts(numParts);
    for (int i = 0; i < numParts; ++i) {
        const KWDataPartVectorResult* partVectors = vectors->GetPart(i);
        if (!partVectors)
            continue;
        const KWDataFEMPart* part = m_geometry->GetPart(i);
        const KWNodes* original = part->GetNodes();
        const int n = part->GetNumNodes();
        KWVectorArray* moved = new KWVectorArray;
        if (n > 0) {
            moved->Alloc(n, moved->GetGrowBy(), true);
            const KWVector* from = original->GetCoordinates()->GetDataPtr();
            const KWVector* by = partVectors->GetValues()->GetDataPtr();
            KWVector* to = moved->GetDataPtr();
            // A node at (1, 0, 0) with vector (0, 0, 2) ends up at (1, 0, 2).
            for (int j = 0; j < n; ++j)
                to[j] = from[j] + by[j];
        }
        KWNodes* nodes = new KWNodes(moved);
        KWDataPartDisplacements* partDisplacements = new KWDataPartDisplacements;
        partDisplacements->SetNodes(nodes);
        displacements->SetPart(i, partDisplacements);
    }
    // The range depends on the part data, so it is computed only after the last part is set.
    displacements->ComputeRange(m_geometry, true);
    if (!existing)
        m_displacements.Add(displacements);
    KWRefCountClass::SafeRelease(displacements);

    // The source is removed last, since the loop above reads its values through raw pointers.
    if (!keepVectorResult)
        m_vectorResults.RemoveById(vectorResultId);
    return true;
}

// The reverse conversion: displaced minus original position gives the vector per node. The result
// is stored under (displacementsId, -1), so displacements 7 become vector result (7, -1), and
// converting that back uses id 7 again.
KWbool KWDataFEMModel::CreateVectorResultFromDisplacements(int displacementsId, KWbool keepDisplacements,
                                                           KWbool replace)
{
    KWDataDisplacements* displacements = m_displacements.GetById(displacementsId);
    if (!displacements || !m_geometry)
        return false;
    const KWIntCoord2D key(displacementsId, -1);
    KWDataVectorResult* existing = m_vectorResults.GetById(key);
    if (existing && !replace)
        return true;

    // The parts converted need a displaced position for every node.
    const int numParts = m_geometry->GetNumParts();
    for (int i = 0; i < numParts; ++i) {
        const KWDataPartDisplacements* partDisplacements = displacements->GetPart(i);
        const KWNodes* displaced = partDisplacements ? partDisplacements->GetNodes() : nullptr;
        const KWDataFEMPart* part = m_geometry->GetPart(i);
        // Parts lacking displaced or original nodes are skipped here and again in the filling
        // loop, so they do not block the others. The two conditions must stay the same, as the
        // second loop relies on the counts checked in this one.
        if (!displaced || !part || !part->GetNodes())
            continue;
        if (displaced->GetNumNodes() < part->GetNumNodes())
            return false;
    }

    KWDataVectorResult* vectors = existing ? existing : new KWDataVectorResult;
    KWRefCountClass::SafeAddRef(vectors);
    vectors->SetResultID(key);
    // An existing result is emptied before refilling, so parts skipped below do not keep values
    // from earlier.
    vectors->SetNumParts(0);
    vectors->SetNumParts(numParts);
    for (int i = 0; i < numParts; ++i) {
        const KWDataPartDisplacements* partDisplacements = displacements->GetPart(i);
        const KWNodes* displaced = partDisplacements ? partDisplacements->GetNodes() : nullptr;
        const KWDataFEMPart* part = m_geometry->GetPart(i);
        if (!displaced || !part || !part->GetNodes())
            continue;
        const int n = part->GetNumNodes();
        KWVectorArray* values = new KWVectorArray;
        if (n > 0) {
            values->Alloc(n, values->GetGrowBy(), true);
            const KWVector* to = displaced->GetCoordinates()->GetDataPtr();
            const KWVector* from = part->GetNodes()->GetCoordinates()->GetDataPtr();
            KWVector* out = values->GetDataPtr();
            // A node moved from (1, 0, 0) to (1, 0, 2) gives the vector (0, 0, 2).
            for (int j = 0; j < n; ++j)
                out[j] = to[j] - from[j];
        }
        KWDataPartVectorResult* partVectors = new KWDataPartVectorResult;
        partVectors->SetValues(values);
        vectors->SetPart(i, partVectors);
    }
    if (!existing)
        m_vectorResults.Add(vectors);
    KWRefCountClass::SafeRelease(vectors);

    // Done after the loop, because the displaced coordinates are read from this entry.
    if (!keepDisplacements)
        m_displacements.RemoveById(displacementsId);
    return true;
}

// ---------------------------------------------------------------------------
// Boxes

KWbool KWDataFEMModel::GetPartBoundingBox(KWBoundingBox& box, int partIndex, int displacementsId, int transformationsId)
{
    if (!m_geometry)
        return false;
    KWNodes* nodes = nullptr;
    // An unknown displacements id falls back to the original geometry. Once displacements are
    // found, though, a part missing from them yields false rather than its undisplaced box.
    if (KWDataDisplacements* displacements = m_displacements.GetById(displacementsId)) {
        KWDataPartDisplacements* part = displacements->GetPart(partIndex);
        if (!part)
            return false;
        nodes = part->GetNodes();
    } else {
        KWDataFEMPart* part = m_geometry->GetPart(partIndex);
        if (!part)
            return false;
        nodes = part->GetNodes();
    }
    if (!nodes || !nodes->UpdateBoundingBox(&box))
        return false;
    // The transformation is applied to the finished box, not to the nodes. With an unknown id or
    // no matrix for the part, the box stays as computed.
    if (const KWDataTransformations* transformations = m_transformations.GetById(transformationsId)) {
        if (const KWMatrix4* matrix = transformations->GetTransformation(partIndex))
            box.Transform(*matrix);
    }
    return true;
}

KWbool KWDataFEMModel::GetBoundingBox(KWBoundingBox& box, int displacementsId, int transformationsId)
{
    if (!m_geometry)
        return false;
    // Parts that give no box are left out of the union. The return value only says that a geometry
    // exists: if no part contributes, the result is true and the box stays as Reset left it.
    box.Reset();
    for (int i = 0; i < m_geometry->GetNumParts(); ++i) {
        KWBoundingBox partBox;
        partBox.Reset();
        if (GetPartBoundingBox(partBox, i, displacementsId, transformationsId))
            box.Add(partBox);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Selections

KWbool KWDataFEMModel::AddElementsInScalarRange(KWDataSet* set, const KWIntCoord2D& scalarResultId, int partId,
                                                const KWRealRange& range) const
{
    const KWDataScalarResult* result = m_scalarResults.GetById(scalarResultId);
    if (!result || !m_geometry)
        return false;
    // A missing set or one of another item type counts as nothing to do and still returns true;
    // false is kept for a missing result or geometry.
    if (!set || set->GetItemType() != KW_ITEMTYPE_ELEMENT)
        return true;
    for (int i = 0; i < m_geometry->GetNumParts(); ++i) {
        const KWDataFEMPart* part = m_geometry->GetPart(i);
        const KWDataPartScalarResult* values = result->GetPart(i);
        // A partId of -1 accepts all parts. The id is compared with the part's own id, not its
        // index.
        if (!part || !values || (partId != -1 && part->GetID() != partId))
            continue;
        const KWDataFEMElements* elements = part->GetElements();
        if (!elements)
            continue;
        // Collected in element order and merged once.
        KWDataSet selected;
        const KWFEMPartID partID = part->GetPartID();
        const int n = elements->GetNumElements();
        for (int e = 0; e < n; ++e) {
            // Reduces the result to one averaged value per element, so an element is judged as a
            // whole against the range.
            const double v = values->GetElementValue(e, elements, nullptr, KW_RESULT_ELEMENT_VALUE_AVERAGE, nullptr);
            if (range.Contains(v))
                selected.AppendItem(KWDataSetItem(partID, e));
        }
        set->AddItems(selected);
    }
    return true;
}

KWbool KWDataFEMModel::AddElementsWithPropertyValues(KWDataSet* set, int propertyIndex, int partId,
                                                     const KWIntArray& values) const
{
    // Unlike the selection by scalar range, an unsuitable set is reported as failure here.
    if (!set || set->GetItemType() != KW_ITEMTYPE_ELEMENT || !m_geometry)
        return false;
    // A sorted copy is needed for binary_search, and the caller's array is const. Values 5, 2, 9
    // become 2, 5, 9, and an element whose property is 5 is then selected.
    std::vector<int> accepted(values.GetDataPtr(), values.GetDataPtr() + values.GetNum());
    std::sort(accepted.begin(), accepted.end());
    for (int i = 0; i < m_geometry->GetNumParts(); ++i) {
        const KWDataFEMPart* part = m_geometry->GetPart(i);
        const KWDataFEMElements* elements = part ? part->GetElements() : nullptr;
        const KWIntArray* property = elements ? elements->GetAttributeArray(propertyIndex) : nullptr;
        // Reading part is valid after the first test, since a non-null property implies a non-null
        // part.
        if (!property || (partId != -1 && part->GetID() != partId))
            continue;
        // The attribute array may be shorter than the element list: with 10 elements and 8 values,
        // the last two elements are not selected.
        const int n = std::min(elements->GetNumElements(), property->GetNum());
        KWDataSet selected;
        const KWFEMPartID partID = part->GetPartID();
        for (int e = 0; e < n; ++e) {
            if (std::binary_search(accepted.begin(), accepted.end(), (*property)[e]))
                selected.AppendItem(KWDataSetItem(partID, e));
        }
        set->AddItems(selected);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pruning

int KWDataFEMModel::DeleteUnreferencedItems(const KWIntCoord2DArray& scalarKeep, const KWIntCoord2DArray& vectorKeep,
                                            KWbool force, KWStaleObjectSet* staleObjects)
{
    // A null set is reported as a failed assertion; PruneEntry copes with null, leaving force as
    // the sole ground for removal.
    if (!staleObjects)
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "staleObjectSet", nullptr);
    int removed = 0;
    // Runs backwards so that removing entry i shifts only entries already visited. The loops below
    // do the same.
    for (int i = m_scalarResults.GetNum() - 1; i >= 0; --i) {
        const KWDataScalarResult* result = m_scalarResults.Get(i);
        if (!result || IsKept(scalarKeep, result->GetResultID()))
            continue;
        if (PruneEntry(m_scalarResults, i, force, staleObjects))
            ++removed;
    }
    for (int i = m_vectorResults.GetNum() - 1; i >= 0; --i) {
        const KWDataVectorResult* result = m_vectorResults.Get(i);
        if (!result || IsKept(vectorKeep, result->GetResultID()))
            continue;
        if (PruneEntry(m_vectorResults, i, force, staleObjects))
            ++removed;
    }
    // Element results have no keep list. Their parts decide instead: if some part is also
    // referenced elsewhere, the result stays, even under force.
    for (int i = m_elementResults.GetNum() - 1; i >= 0; --i) {
        const KWDataElementResult* result = m_elementResults.Get(i);
        if (!result || !PartsUnshared(*result))
            continue;
        if (PruneEntry(m_elementResults, i, force, staleObjects))
            ++removed;
    }
    // Displacements follow the same sharing rule, and their removals are added to the same total.
    for (int i = m_displacements.GetNum() - 1; i >= 0; --i) {
        const KWDataDisplacements* displacements = m_displacements.Get(i);
        if (!displacements || !PartsUnshared(*displacements))
            continue;
        if (PruneEntry(m_displacements, i, force, staleObjects))
            ++removed;
    }
    return removed;
}
