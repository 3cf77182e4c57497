/*
 * Gathers the models of one state and answers questions across them: totals of parts and nodes,
 * value ranges, bounding boxes and the result of a single part. The methods walk the model list,
 * step over empty slots and ask the model or its geometry for the figure. The models can also be
 * read as one continuous row of parts, numbered in list order; GlobalToLocalPartIndex turns such a
 * number back into a model and a position in its geometry. The state's own record isn't stored
 * here but looked up by ID in the database's meta data.
 */
#include "KWODataState.h"

#include "KWODataFEMGeometry.h"
#include "KWODatabase.h"

#include "wvk/Assert.h"

#include <climits>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWODataState";

// Totals are summed in 64 bits and capped here: two models of 1500000000 nodes give 3000000000,
// more than an int holds, so the caller gets 2147483647.
int ClampToInt(long long sum)
{
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

} // namespace

KWDataState::KWDataState() : m_id(-1), m_database(nullptr) {}

KWDataState::~KWDataState()
{
    m_models.RemoveAll();
}

void KWDataState::GetModelIds(KWIntArray* ids) const
{
    if (!ids)
        return;
    for (int i = 0; i < m_models.GetNum(); ++i) {
        if (const KWDataFEMModel* model = m_models.Get(i))
            ids->Add(model->GetId());
    }
}

const KWDataStateInfo* KWDataState::GetStateInfo() const
{
    // The record is searched by m_id on each call and not kept, so the answer follows a new ID or
    // a fresh read of the meta data. Null means that there is no database, no meta data or no
    // record with this ID.
    const KWDatabaseMetaData* metaData = m_database ? m_database->GetMetaData() : nullptr;
    return metaData ? metaData->m_stateInfos.FindByID(m_id) : nullptr;
}

KWDataStateInfo* KWDataState::GetStateInfo()
{
    KWDatabaseMetaData* metaData = m_database ? m_database->GetMetaData() : nullptr;
    return metaData ? metaData->m_stateInfos.FindByID(m_id) : nullptr;
}

// ---------------------------------------------------------------------------
// Geometries and totals

const KWDataFEMGeometry* KWDataState::GetGeometryById(int geometryId) const
{
    const int i = FindModelIndexByGeometryId(geometryId);
    return i >= 0 ? m_models.Get(i)->GetGeometry() : nullptr;
}

KWDataFEMGeometry* KWDataState::GetGeometryById(int geometryId)
{
    const int i = FindModelIndexByGeometryId(geometryId);
    return i >= 0 ? m_models.Get(i)->GetGeometry() : nullptr;
}

int KWDataState::FindModelIndexByGeometryId(int geometryId) const
{
    // A hit guarantees a model with a geometry at that position, which is why GetGeometryById goes
    // through both without a null test. If several models share the geometry, the first one is
    // returned.
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        const KWDataFEMGeometry* geometry = model ? model->GetGeometry() : nullptr;
        if (geometry && geometry->GetID() == geometryId)
            return i;
    }
    return -1;
}

void KWDataState::GetGeometryIds(KWIntArray* ids, const KWIntArray* modelIds) const
{
    if (!ids)
        return;
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        const KWDataFEMGeometry* geometry = model ? model->GetGeometry() : nullptr;
        // A null modelIds takes in all models, but an empty list matches none, since Find fails
        // for whatever ID is asked.
        if (!geometry || (modelIds && modelIds->Find(model->GetId()) < 0))
            continue;
        // Models may share a geometry, so its ID can turn up more than once. Entries the caller
        // already had in the array stay.
        ids->AddUnique(geometry->GetID());
    }
}

int KWDataState::GetTotalNumParts(const KWIntArray* modelIds) const
{
    // Counted per model, so a geometry used by two models counts twice. Order and selection are
    // those of GlobalToLocalPartIndex, which makes the valid global indices run from 0 to this
    // total less one, unless the total was capped.
    long long total = 0;
    const int n = modelIds ? modelIds->GetNum() : m_models.GetNum();
    for (int k = 0; k < n; ++k) {
        const KWDataFEMModel* model = modelIds ? m_models.GetById((*modelIds)[k]) : m_models.Get(k);
        const KWDataFEMGeometry* geometry = model ? model->GetGeometry() : nullptr;
        if (geometry)
            total += geometry->GetNumParts();
    }
    return ClampToInt(total);
}

int KWDataState::GetTotalNumNodes() const
{
    // As in the part total, a geometry shared by two models is counted for both.
    long long total = 0;
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        if (model && model->GetGeometry())
            total += model->GetGeometry()->GetTotalNumNodes();
    }
    return ClampToInt(total);
}

int KWDataState::GetTotalNumElements() const
{
    long long total = 0;
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        if (model && model->GetGeometry())
            total += model->GetGeometry()->GetTotalNumElements();
    }
    return ClampToInt(total);
}

int KWDataState::GetTotalNumElementNodes() const
{
    long long total = 0;
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        if (model && model->GetGeometry())
            total += model->GetGeometry()->GetTotalNumConnectivity();
    }
    return ClampToInt(total);
}

// ---------------------------------------------------------------------------
// Part results

KWDataFEMModel* KWDataState::FindItem(const KWItemSpec& item, int* partIndex) const
{
    // The model is chosen by comparing fourthId with the model IDs, and the part by partId.
    // Without such a model partIndex stays as it was; a negative index means that the model lacks
    // the part. The caller gets null in both cases.
    KWDataFEMModel* model = m_models.GetById(item.fourthId);
    if (!model)
        return nullptr;
    *partIndex = model->GetPartIndex(item.partId);
    return *partIndex >= 0 ? model : nullptr;
}

const KWDataPartScalarResult* KWDataState::GetPartScalarResult(const KWItemSpec& item, const KWIntCoord2D& id) const
{
    // The const versions borrow the non-const lookup, so the search exists once. The cast is
    // tolerable because the lookup changes nothing in the state itself.
    return const_cast<KWDataState*>(this)->GetPartScalarResult(item, id);
}

KWDataPartScalarResult* KWDataState::GetPartScalarResult(const KWItemSpec& item, const KWIntCoord2D& id)
{
    int part = -1;
    // An x of -1 asks for no result and skips the search. Otherwise FindItem gives the model and
    // the part's position, the model gives the result for the ID pair, and the result gives the
    // part; the first missing link makes the answer null.
    KWDataFEMModel* model = id.x == -1 ? nullptr : FindItem(item, &part);
    KWDataScalarResult* result = model ? model->GetScalarResultById(id) : nullptr;
    return result ? result->GetPart(part) : nullptr;
}

const KWDataPartVectorResult* KWDataState::GetPartVectorResult(const KWItemSpec& item, const KWIntCoord2D& id) const
{
    return const_cast<KWDataState*>(this)->GetPartVectorResult(item, id);
}

KWDataPartVectorResult* KWDataState::GetPartVectorResult(const KWItemSpec& item, const KWIntCoord2D& id)
{
    int part = -1;
    KWDataFEMModel* model = id.x == -1 ? nullptr : FindItem(item, &part);
    KWDataVectorResult* result = model ? model->GetVectorResultById(id) : nullptr;
    return result ? result->GetPart(part) : nullptr;
}

const KWDataPartTensorResult* KWDataState::GetPartTensorResult(const KWItemSpec& item, const KWIntCoord2D& id) const
{
    return const_cast<KWDataState*>(this)->GetPartTensorResult(item, id);
}

KWDataPartTensorResult* KWDataState::GetPartTensorResult(const KWItemSpec& item, const KWIntCoord2D& id)
{
    int part = -1;
    KWDataFEMModel* model = id.x == -1 ? nullptr : FindItem(item, &part);
    KWDataTensorResult* result = model ? model->GetTensorResultById(id) : nullptr;
    return result ? result->GetPart(part) : nullptr;
}

const KWDataPartElementResult* KWDataState::GetPartElementResult(const KWItemSpec& item, const KWIntCoord2D& id) const
{
    return const_cast<KWDataState*>(this)->GetPartElementResult(item, id);
}

KWDataPartElementResult* KWDataState::GetPartElementResult(const KWItemSpec& item, const KWIntCoord2D& id)
{
    int part = -1;
    KWDataFEMModel* model = id.x == -1 ? nullptr : FindItem(item, &part);
    KWDataElementResult* result = model ? model->GetElementResultById(id) : nullptr;
    return result ? result->GetPart(part) : nullptr;
}

const KWDataPartDisplacements* KWDataState::GetPartDisplacements(const KWItemSpec& item, int id) const
{
    return const_cast<KWDataState*>(this)->GetPartDisplacements(item, id);
}

KWDataPartDisplacements* KWDataState::GetPartDisplacements(const KWItemSpec& item, int id)
{
    int part = -1;
    // Displacements are keyed by a plain ID, so -1 itself stands for none.
    KWDataFEMModel* model = id == -1 ? nullptr : FindItem(item, &part);
    KWDataDisplacements* result = model ? model->GetDisplacementsById(id) : nullptr;
    return result ? result->GetPart(part) : nullptr;
}

const KWDataPartVisibilityResult* KWDataState::GetPartVisibilityResult(const KWItemSpec& item, int id) const
{
    return const_cast<KWDataState*>(this)->GetPartVisibilityResult(item, id);
}

KWDataPartVisibilityResult* KWDataState::GetPartVisibilityResult(const KWItemSpec& item, int id)
{
    int part = -1;
    // No ID is singled out as none here; the model's own lookup decides.
    KWDataFEMModel* model = FindItem(item, &part);
    KWDataVisibilityResult* result = model ? model->GetVisibilityResultById(id) : nullptr;
    return result ? result->GetPart(part) : nullptr;
}

const KWMatrix4* KWDataState::GetPartTransformation(const KWItemSpec& item, int id) const
{
    int part = -1;
    const KWDataFEMModel* model = FindItem(item, &part);
    const KWDataTransformations* transformations = model ? model->GetTransformationsById(id) : nullptr;
    // The part's position in the geometry also picks its matrix.
    return transformations ? transformations->GetTransformation(part) : nullptr;
}

// ---------------------------------------------------------------------------
// Global part index

KWbool KWDataState::GlobalToLocalPartIndex(int globalIndex, int* localIndex, KWDataFEMModel** model,
                                           const KWIntArray* modelIds)
{
    // A failed check is reported and the search goes on, so the code below still has to cope with
    // a negative index and a null localIndex.
    if (!(globalIndex >= 0))
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "iGlobalIndex >= 0", nullptr);
    if (!localIndex)
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "piLocalIndex", nullptr);
    // Counts the parts of the models already passed. With models of 3, 2 and 4 parts, index 4 lies
    // past the first model, which covers 0 to 2; seen is then 3, the second model covers 3 and 4,
    // and the local index is 1. The 64-bit sum can't overflow for such counts.
    long long seen = 0;
    const int n = modelIds ? modelIds->GetNum() : m_models.GetNum();
    for (int k = 0; k < n; ++k) {
        KWDataFEMModel* candidate = modelIds ? m_models.GetById((*modelIds)[k]) : m_models.Get(k);
        const KWDataFEMGeometry* geometry = candidate ? candidate->GetGeometry() : nullptr;
        if (!geometry)
            continue;
        const int numParts = geometry->GetNumParts();
        // A negative index matches no model.
        if (globalIndex >= seen && globalIndex < seen + numParts) {
            if (model)
                *model = candidate;
            if (localIndex)
                *localIndex = static_cast<int>(globalIndex - seen);
            return true;
        }
        seen += numParts;
    }
    // The index lies outside the row of parts; model and localIndex were left as they were.
    return false;
}

KWDataFEMModel* KWDataState::GetModelForGlobalPartIndex(int globalIndex, const KWIntArray* modelIds)
{
    int local = -1;
    KWDataFEMModel* model = nullptr;
    return GlobalToLocalPartIndex(globalIndex, &local, &model, modelIds) ? model : nullptr;
}

KWDataFEMPart* KWDataState::GetPartForGlobalPartIndex(int globalIndex, const KWIntArray* modelIds)
{
    int local = -1;
    KWDataFEMModel* model = nullptr;
    if (!GlobalToLocalPartIndex(globalIndex, &local, &model, modelIds) || !model->GetGeometry())
        return nullptr;
    return model->GetGeometry()->GetPart(local);
}

KWItemSpec KWDataState::GetItemSpecForGlobalPartIndex(int globalIndex, const KWIntArray* modelIds)
{
    // Returned as constructed when the index matches no part, so a caller has to tell a default
    // spec from a filled one.
    KWItemSpec item;
    int local = -1;
    KWDataFEMModel* model = nullptr;
    if (!GlobalToLocalPartIndex(globalIndex, &local, &model, modelIds) || !model->GetGeometry())
        return item;
    if (const KWDataFEMPart* part = model->GetGeometry()->GetPart(local))
        item.Set(part->GetPartID(), m_id, model->GetId());
    return item;
}

// ---------------------------------------------------------------------------
// Ranges and boxes

KWbool KWDataState::GetScalarResultRange(int modelId, const KWIntCoord2D& id, KWRealIndexedRange& range,
                                         int mapping) const
{
    // Starts empty, so values from an earlier call can't mix in. A modelId of -1 takes in all
    // models, and the validity of the merged range tells whether one of them had the result.
    range.Reset();
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        if (!model || (modelId != -1 && model->GetId() != modelId))
            continue;
        // A fresh range per model, merged when the model reports success, so a model without the
        // result can't disturb what was gathered. The vector and displacement versions work the
        // same way.
        KWRealIndexedRange modelRange;
        if (model->GetScalarResultRange(id, modelRange, mapping))
            range.Include(modelRange, true);
    }
    return range.IsValid(false);
}

KWbool KWDataState::GetVectorResultRange(int modelId, const KWIntCoord2D& id, KWRealIndexedRange& range) const
{
    range.Reset();
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        if (!model || (modelId != -1 && model->GetId() != modelId))
            continue;
        KWRealIndexedRange modelRange;
        if (model->GetVectorResultRange(id, modelRange))
            range.Include(modelRange, true);
    }
    return range.IsValid(false);
}

KWbool KWDataState::GetDisplacementRange(int modelId, int id, KWRealIndexedRange& range) const
{
    range.Reset();
    for (int i = 0; i < m_models.GetNum(); ++i) {
        const KWDataFEMModel* model = m_models.Get(i);
        if (!model || (modelId != -1 && model->GetId() != modelId))
            continue;
        KWRealIndexedRange modelRange;
        if (model->GetDisplacementRange(id, modelRange))
            range.Include(modelRange, true);
    }
    return range.IsValid(false);
}

KWbool KWDataState::GetBoundingBox(KWBoundingBox& box, int displacementsId, int transformationsId)
{
    box.Reset();
    // Tells whether there was a model to ask, which is what the caller gets back; it says nothing
    // about the size of the box.
    bool visited = false;
    for (int i = 0; i < m_models.GetNum(); ++i) {
        KWDataFEMModel* model = m_models.Get(i);
        if (!model)
            continue;
        visited = true;
        KWBoundingBox modelBox;
        modelBox.Reset();
        model->GetBoundingBox(modelBox, displacementsId, transformationsId);
        box.Add(modelBox);
    }
    return visited;
}

void KWDataState::ScaleDisplacements(int displacementsId, const KWIntCoord2D& vectorResultId, double scaleFactor)
{
    for (int i = 0; i < m_models.GetNum(); ++i) {
        if (KWDataFEMModel* model = m_models.Get(i))
            model->ScaleDisplacements(displacementsId, vectorResultId, scaleFactor);
    }
}

int KWDataState::DeleteUnreferencedItems(const KWIntCoord2DArray& scalarKeep, const KWIntCoord2DArray& vectorKeep,
                                         KWbool force, KWStaleObjectSet* staleObjects)
{
    // Each model decides for itself what goes; the state passes on the keys to keep and the
    // caller's set of stale objects, and adds up the counts.
    int removed = 0;
    for (int i = 0; i < m_models.GetNum(); ++i) {
        if (KWDataFEMModel* model = m_models.Get(i))
            removed += model->DeleteUnreferencedItems(scalarKeep, vectorKeep, force, staleObjects);
    }
    return removed;
}
