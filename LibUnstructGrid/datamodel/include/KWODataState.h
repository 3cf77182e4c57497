#pragma once

// One loaded state (time step, load case, mode) of the in-memory FEM
// database: its id and one FEM model per geometry the state uses, each held
// by one reference. The parts of all models are numbered consecutively (the
// global part index), model after model, so that one index walks every part
// of the state. Searches by id skip null model slots.

#include "KWBoundingBox.h"
#include "KWIntArray.h"
#include "KWIntCoord2D.h"
#include "KWIntCoord2DArray.h"
#include "KWMatrix4.h"
#include "KWOArray.h"
#include "KWODataFEMModel.h"
#include "KWRefCountClass.h"
#include "KWStaleObjectSet.h"
#include "KWTypes.h"
#include "KWValueTypes.h"

class KWDatabase;
class KWDataFEMGeometry;
class KWDataStateInfo;
class KWDataFEMPart;

class KWDataState : public KWRefCountClass {
public:
    KWDataState();
    ~KWDataState() override;
    KWDataState(const KWDataState&) = delete;
    KWDataState& operator=(const KWDataState&) = delete;

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    // The database whose state list holds the state; not counted.
    KWDatabase* GetOwner() const { return m_database; }
    void SetOwner(KWDatabase* database) { m_database = database; }

    // The first state record of the owning database's meta data with this
    // state's id; null without a database or such a record.
    KWDataStateInfo* GetStateInfo();
    const KWDataStateInfo* GetStateInfo() const;

    // ---- Models ----
    int GetNumModels() const { return m_models.GetNum(); }
    // Releases the models from n on; new slots null, 0 frees. False for
    // n < 0.
    KWbool SetNumModels(int n) { return m_models.SetNum(n); }
    // Null outside the list.
    KWDataFEMModel* GetModel(int i) { return m_models.Get(i); }
    const KWDataFEMModel* GetModel(int i) const { return m_models.Get(i); }
    KWDataFEMModel* GetModelById(int id) { return m_models.GetById(id); }
    const KWDataFEMModel* GetModelById(int id) const { return m_models.GetById(id); }
    int FindModelIndex(int id) const { return m_models.Find(id); }
    KWbool SetModel(int i, KWDataFEMModel* model) { return m_models.Set(i, model); }
    // Returns the new model's index.
    int AddModel(KWDataFEMModel* model) { return m_models.Add(model); }
    // False for a null slot or an index outside the list.
    KWbool RemoveModel(int i) { return m_models.Remove(i); }
    // Appends the id of every model.
    void GetModelIds(KWIntArray* ids) const;

    // ---- Geometries ----
    // Of the first model whose geometry has that id.
    KWDataFEMGeometry* GetGeometryById(int geometryId);
    const KWDataFEMGeometry* GetGeometryById(int geometryId) const;
    int FindModelIndexByGeometryId(int geometryId) const;
    // Appends each model's geometry id once, in model order; only the listed
    // models when a list is given.
    void GetGeometryIds(KWIntArray* ids, const KWIntArray* modelIds = nullptr) const;

    // ---- Totals ----
    // Parts of the listed models (ids without a model skipped) or of all.
    int GetTotalNumParts(const KWIntArray* modelIds = nullptr) const;
    int GetTotalNumNodes() const;
    int GetTotalNumElements() const;
    int GetTotalNumElementNodes() const;

    // ---- Part results by item spec (part id, model id) and result key ----
    // Null for a result id of -1 (not for visibility and transformations),
    // or when the model, the part or the result is missing.
    KWDataPartScalarResult* GetPartScalarResult(const KWItemSpec& item, const KWIntCoord2D& id);
    const KWDataPartScalarResult* GetPartScalarResult(const KWItemSpec& item, const KWIntCoord2D& id) const;
    KWDataPartVectorResult* GetPartVectorResult(const KWItemSpec& item, const KWIntCoord2D& id);
    const KWDataPartVectorResult* GetPartVectorResult(const KWItemSpec& item, const KWIntCoord2D& id) const;
    KWDataPartTensorResult* GetPartTensorResult(const KWItemSpec& item, const KWIntCoord2D& id);
    const KWDataPartTensorResult* GetPartTensorResult(const KWItemSpec& item, const KWIntCoord2D& id) const;
    KWDataPartElementResult* GetPartElementResult(const KWItemSpec& item, const KWIntCoord2D& id);
    const KWDataPartElementResult* GetPartElementResult(const KWItemSpec& item, const KWIntCoord2D& id) const;
    KWDataPartDisplacements* GetPartDisplacements(const KWItemSpec& item, int id);
    const KWDataPartDisplacements* GetPartDisplacements(const KWItemSpec& item, int id) const;
    KWDataPartVisibilityResult* GetPartVisibilityResult(const KWItemSpec& item, int id);
    const KWDataPartVisibilityResult* GetPartVisibilityResult(const KWItemSpec& item, int id) const;
    const KWMatrix4* GetPartTransformation(const KWItemSpec& item, int id) const;

    // ---- Global part index ----
    // The model and local part index of a global index, walking the listed
    // models (ids without a model skipped) or all in order; models without
    // a geometry have no parts. False, outputs untouched, beyond the last
    // part. A negative index or a missing local-index output is reported.
    KWbool GlobalToLocalPartIndex(int globalIndex, int* localIndex, KWDataFEMModel** model,
                                  const KWIntArray* modelIds = nullptr);
    KWDataFEMModel* GetModelForGlobalPartIndex(int globalIndex, const KWIntArray* modelIds = nullptr);
    KWDataFEMPart* GetPartForGlobalPartIndex(int globalIndex, const KWIntArray* modelIds = nullptr);
    // (geometry id, part id, state id, model id) of the part; all -1 when
    // there is none.
    KWItemSpec GetItemSpecForGlobalPartIndex(int globalIndex, const KWIntArray* modelIds = nullptr);

    // ---- Ranges and boxes over the models (one model, or all for -1) ----
    KWbool GetScalarResultRange(int modelId, const KWIntCoord2D& id, KWRealIndexedRange& range, int mapping) const;
    KWbool GetVectorResultRange(int modelId, const KWIntCoord2D& id, KWRealIndexedRange& range) const;
    KWbool GetDisplacementRange(int modelId, int id, KWRealIndexedRange& range) const;
    // The union of the models' boxes; false when the state has no model.
    KWbool GetBoundingBox(KWBoundingBox& box, int displacementsId, int transformationsId);

    void ScaleDisplacements(int displacementsId, const KWIntCoord2D& vectorResultId, double scaleFactor);
    // The sum of the models' counts.
    int DeleteUnreferencedItems(const KWIntCoord2DArray& scalarKeep, const KWIntCoord2DArray& vectorKeep, KWbool force,
                                KWStaleObjectSet* staleObjects);

private:
    // The model of the item spec and the index of its part; null when
    // either is missing.
    KWDataFEMModel* FindItem(const KWItemSpec& item, int* partIndex) const;

    int m_id;
    KWDataKeyedList<KWDataFEMModel, int, KWModelIdKey> m_models;
    KWDatabase* m_database;
};
