#include "KWODatabase.h"

#include "KWMath.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWODataFEMModel.h"

#include "wvk/Assert.h"
#include "wvk/CodeLocation.h"
#include "wvk/LogManager.h"
#include "wvk/String.h"
#include "wvk/Timer.h"

#include <unordered_set>

namespace {

const char* const kSource = "LibUnstructGrid/KWODatabase";

#define KW_LOCATION ::wvk::CodeLocation(kSource, __PRETTY_FUNCTION__, __func__, __LINE__)
// Messages are built only when the logger's level admits them.
#define KW_LOG_ERROR(message)                                                                                          \
    do {                                                                                                               \
        if (m_logger->level() > 0)                                                                                     \
            m_logger->error((message), KW_LOCATION);                                                                   \
    } while (0)
#define KW_LOG_INFO(message)                                                                                           \
    do {                                                                                                               \
        if (m_logger->level() > 2)                                                                                     \
            m_logger->info((message), KW_LOCATION);                                                                    \
    } while (0)

wvk::String Seconds(const wvk::String& text, double seconds)
{
    return text.arg(seconds, 0, 'g', -1, L' ');
}

// A null or empty id list restricts nothing.
bool IsListed(const KWIntArray* ids, int id)
{
    return !ids || ids->GetNum() == 0 || ids->Find(id) >= 0;
}

const KWIntArray* Restriction(const KWIntArray* ids)
{
    return ids && ids->GetNum() > 0 ? ids : nullptr;
}

// Appends the pointers a list does not hold yet, in order.
template <class T>
class DistinctAppender {
public:
    explicit DistinctAppender(KWOArray<T*>* list) : m_list(list)
    {
        for (int i = 0; i < list->GetSize(); ++i)
            m_seen.insert((*list)[i]);
    }
    void Add(T* item)
    {
        if (m_seen.insert(item).second)
            m_list->Add(item);
    }

private:
    KWOArray<T*>* m_list;
    std::unordered_set<T*> m_seen;
};

} // namespace

KWDatabase::KWDatabase(KWDataInterface* dataInterface)
    : m_id(-1), m_dataInterface(dataInterface), m_metaData(nullptr), m_dataSetManager(nullptr),
      m_lastStateInfoIndex(-2), m_logger(wvk::LogManager::instance()->logger("qen.wvk.unstruct")),
      m_deleteAllUnreferenced(true)
{
    m_metaData = new KWDatabaseMetaData;
    m_metaData->AddRef();
    m_dataSetManager = new KWDataSetManager(this);
    m_states.SetParent(this);
}

KWDatabase::~KWDatabase()
{
    KWRefCountClass::SafeRelease(m_metaData);
    m_metaData = nullptr;
    delete m_dataSetManager;
    m_dataSetManager = nullptr;
    delete m_dataInterface;
    m_dataInterface = nullptr;
    m_compatibleResCalcs = nullptr;
    m_resultCalculatorRegistry = nullptr;
    m_staleObjects.Clear();
    m_states.RemoveAll();
}

bool KWDatabase::IsOpen() const
{
    return m_dataInterface && m_dataInterface->IsOpen();
}

bool KWDatabase::HasDataInterface()
{
    if (m_dataInterface)
        return true;
    KW_LOG_ERROR(wvk::String("No data interface available."));
    return false;
}

KWbool KWDatabase::Open(KWProgress* progress, KWError* error)
{
    wvk::Timer timer;
    KW_LOG_INFO(wvk::String("KWDatabase::Open() called. Database ID: %1").arg(m_id));
    if (!HasDataInterface())
        return false;
    if (!m_dataInterface->Open(m_fileNames, progress, error)) {
        KW_LOG_ERROR(wvk::String("Error opening database via interface."));
        return false;
    }
    m_metaData->RemoveAll();
    if (!m_dataInterface->ReadMetaData(m_metaData, progress, error)) {
        KW_LOG_ERROR(wvk::String("Error getting meta data from interface."));
        return false;
    }
    if (m_fileNames.GetNum() > 0)
        m_metaData->m_description.m_fileName = m_fileNames[0];

    m_compatibleResCalcs = nullptr;
    if (m_resultCalculatorRegistry.notNull() && m_resultCalculatorRegistry->factoryCount() > 0) {
        m_compatibleResCalcs = new KWResultCalculatorManager;
        m_compatibleResCalcs->populateWithCompatibleResultCalculators(*m_resultCalculatorRegistry, *m_metaData);
        m_compatibleResCalcs->addResultInfosToMetaData(m_metaData);
    }
    ApplyDefaultScaleFactors();

    KW_LOG_INFO(wvk::String("Interface created. Type: %1").arg(m_dataInterface->id));
    KW_LOG_INFO(Seconds("Database opened. Time used: %1", timer.time()));
    return true;
}

void KWDatabase::Close()
{
    if (m_dataInterface)
        m_dataInterface->Close();
}

KWbool KWDatabase::UpdateMetaData(KWProgress* progress, KWError* error)
{
    if (!HasDataInterface())
        return false;
    m_metaData->RemoveAll();
    if (!m_dataInterface->ReadMetaData(m_metaData, progress, error)) {
        KW_LOG_ERROR(wvk::String("Error getting meta data from interface."));
        return false;
    }
    ApplyDefaultScaleFactors();
    return true;
}

void KWDatabase::ApplyDefaultScaleFactors()
{
    const KWDataResultInfoINPArray& infos = m_metaData->m_displacementResultInfos;
    for (int i = 0; i < infos.GetSize(); ++i) {
        const KWDataResultInfo* info = infos[i];
        if (!info)
            continue;
        const float factor = info->m_fDefaultScaleFactor;
        if (!KWIsEqual(factor, 1.0f, 1e-6f))
            SetDisplacementScaleFactor(info->GetID(), KWIntCoord2D(-1, -1), static_cast<double>(factor));
    }
}

KWbool KWDatabase::Reload(KWProgress* progress, KWError* error)
{
    const int numStates = m_states.GetSize();
    std::vector<KWString> names(static_cast<size_t>(numStates));
    for (int i = 0; i < numStates; ++i) {
        if (const KWDataStateInfo* info = m_states[i]->GetStateInfo())
            names[static_cast<size_t>(i)] = info->GetName();
    }

    // What the comparison covers: tensor and visibility results are left out.
    struct Snapshot {
        explicit Snapshot(const KWDatabaseMetaData& metaData)
        {
            metaData.GetFEMModelIDs(&models);
            metaData.GetPartIDs(&parts);
            metaData.GetScalarResultSections(&scalars);
            metaData.GetVectorResultSections(&vectors);
            metaData.GetDisplacementResultIDs(&displacements);
            metaData.GetElementResultIDs(&elements);
            metaData.GetSetIDs(&sets);
            metaData.GetTransformationIDs(&transformations);
        }
        bool operator==(const Snapshot& o) const
        {
            return models == o.models && parts == o.parts && scalars == o.scalars && vectors == o.vectors &&
                   displacements == o.displacements && elements == o.elements && sets == o.sets &&
                   transformations == o.transformations;
        }
        KWIntArray models, parts, displacements, elements, sets, transformations;
        KWIntCoord2DArray scalars, vectors;
    };
    const Snapshot before(*m_metaData);

    Close();
    if (!Open(progress, error)) {
        Clear();
        KW_LOG_ERROR(wvk::String("Error reloading database, file not found."));
        return false;
    }
    const bool unchanged = Snapshot(*m_metaData) == before;

    for (int i = numStates - 1; i >= 0; --i) {
        if (i >= m_states.GetSize())
            continue;
        KWDataState* state = m_states[i];
        const KWDataStateInfo* info = nullptr;
        if (unchanged) {
            const KWDataStateInfoINPArray& infos = m_metaData->m_stateInfos;
            for (int k = 0; k < infos.GetSize() && !info; ++k) {
                if (infos[k] && infos[k]->GetName() == names[static_cast<size_t>(i)])
                    info = infos[k];
            }
        }
        if (!info) {
            m_states.RemoveAt(i);
            continue;
        }
        state->SetId(info->GetID());
        const KWIntArray& geometryIds = info->m_geometryIDs;
        if (geometryIds.GetNum() == 0)
            continue;
        for (int m = state->GetNumModels() - 1; m >= 0; --m) {
            KWDataFEMModel* model = state->GetModel(m);
            KWDataFEMGeometry* geometry = model ? model->GetGeometry() : nullptr;
            if (!geometry)
                continue;
            const int index = info->m_modelIDs.Find(model->GetId());
            if (index < 0)
                state->RemoveModel(m);
            else if (index < geometryIds.GetNum()) // the list is the reader's: it may be shorter
                geometry->SetID(geometryIds[index]);
        }
    }
    return true;
}

KWbool KWDatabase::Clear()
{
    m_states.RemoveAll();
    m_metaData->RemoveAll();
    m_dataSetManager->RemoveSets(nullptr);
    return true;
}

void KWDatabase::SetFileName(const KWString& fileName)
{
    m_fileNames.Free();
    m_fileNames.Add(fileName);
}

void KWDatabase::SetFileNames(const KWStringArray& fileNames)
{
    m_fileNames = fileNames;
}

// ---------------------------------------------------------------------------
// States

KWDataState* KWDatabase::GetState(int index)
{
    return index >= 0 && index < m_states.GetSize() ? m_states[index] : nullptr;
}

const KWDataState* KWDatabase::GetState(int index) const
{
    return index >= 0 && index < m_states.GetSize() ? m_states[index] : nullptr;
}

int KWDatabase::FindStateIndex(int stateId) const
{
    for (int i = 0; i < m_states.GetSize(); ++i) {
        if (m_states[i] && m_states[i]->GetId() == stateId)
            return i;
    }
    return -1;
}

KWDataState* KWDatabase::GetStateById(int stateId)
{
    return GetState(FindStateIndex(stateId));
}

const KWDataState* KWDatabase::GetStateById(int stateId) const
{
    return GetState(FindStateIndex(stateId));
}

// ---------------------------------------------------------------------------
// Displacement scale factors

void KWDatabase::SetDisplacementScaleFactor(KWint resultId, const KWIntCoord2D& vectorResultKey, double factor)
{
    for (int i = 0; i < m_states.GetSize(); ++i)
        m_states[i]->ScaleDisplacements(resultId, vectorResultKey, factor);
    const int index = m_scaleFactorResultIds.Find(resultId);
    if (index >= 0) {
        m_scaleFactors[index] = factor;
        return;
    }
    m_scaleFactorResultIds.Add(resultId);
    m_scaleFactors.SetAtGrow(m_scaleFactorResultIds.GetNum() - 1, factor);
}

double KWDatabase::GetDisplacementScaleFactor(KWint resultId) const
{
    const int index = m_scaleFactorResultIds.Find(resultId);
    return index >= 0 && index < m_scaleFactors.GetNum() ? m_scaleFactors[index] : UNDEFINED_DOUBLE;
}

void KWDatabase::ClearDisplacementScaleFactors()
{
    m_scaleFactorResultIds.Free();
    m_scaleFactors.Free();
}

// ---------------------------------------------------------------------------
// Queries

KWDataFEMModel* KWDatabase::GetModel(KWint stateId, KWint modelId)
{
    KWDataState* state = GetStateById(stateId);
    return state ? state->GetModelById(modelId) : nullptr;
}

const KWDataFEMModel* KWDatabase::GetModel(KWint stateId, KWint modelId) const
{
    const KWDataState* state = GetStateById(stateId);
    return state ? state->GetModelById(modelId) : nullptr;
}

void KWDatabase::GetGeometries(KWDataFEMGeometryPtrArray* geometries, const KWIntArray* stateIds,
                               const KWIntArray* modelIds) const
{
    if (!geometries)
        return;
    DistinctAppender<KWDataFEMGeometry> distinct(geometries);
    for (int s = 0; s < m_states.GetSize(); ++s) {
        KWDataState* state = m_states[s];
        if (!IsListed(stateIds, state->GetId()))
            continue;
        for (int m = 0; m < state->GetNumModels(); ++m) {
            KWDataFEMModel* model = state->GetModel(m);
            if (model && model->GetGeometry() && IsListed(modelIds, model->GetId()))
                distinct.Add(model->GetGeometry());
        }
    }
}

void KWDatabase::CollectGeometries(KWDataFEMGeometryPtrArray* geometries) const
{
    GetGeometries(geometries, nullptr, nullptr);
}

void KWDatabase::GetModels(KWint geometryId, KWDataFEMModelPtrArray* models, const KWIntArray* stateIds,
                           const KWIntArray* modelIds) const
{
    if (!models)
        return;
    stateIds = Restriction(stateIds);
    modelIds = Restriction(modelIds);
    DistinctAppender<KWDataFEMModel> distinct(models);
    const int numStates = stateIds ? stateIds->GetNum() : m_states.GetSize();
    for (int s = 0; s < numStates; ++s) {
        KWDataState* state = stateIds ? const_cast<KWDatabase*>(this)->GetStateById((*stateIds)[s]) : m_states[s];
        if (!state)
            continue;
        const int numModels = modelIds ? modelIds->GetNum() : state->GetNumModels();
        for (int m = 0; m < numModels; ++m) {
            KWDataFEMModel* model = modelIds ? state->GetModelById((*modelIds)[m]) : state->GetModel(m);
            if (!model)
                continue;
            const KWDataFEMGeometry* geometry = model->GetGeometry();
            if (geometryId < 0 || (geometry && geometry->GetID() == geometryId))
                distinct.Add(model);
        }
    }
}

KWDataFEMGeometry* KWDatabase::FindGeometry(KWint geometryId) const
{
    KWDataFEMGeometryPtrArray geometries;
    CollectGeometries(&geometries);
    for (int i = 0; i < geometries.GetSize(); ++i) {
        if (geometries[i]->GetID() == geometryId)
            return geometries[i];
    }
    return nullptr;
}

KWint KWDatabase::GetItemId(KWint itemKind, const KWSubItemSpec* item) const
{
    if (!item || (itemKind != 1 && (itemKind < 4 || itemKind > 7)))
        return -1;
    const KWDataFEMGeometry* geometry = FindGeometry(item->geometryId);
    const KWDataFEMPart* part = geometry ? geometry->GetPartById(item->partId) : nullptr;
    if (!part)
        return -1;
    const KWIntArray* ids = nullptr;
    if (itemKind == 1) {
        const KWNodes* nodes = part->GetNodes();
        ids = nodes ? nodes->GetIds() : nullptr;
    } else {
        const KWDataFEMElements* elements = part->GetElements();
        ids = elements ? elements->GetElementIds() : nullptr;
    }
    // The index comes from a selection of this part; an index outside the
    // id list reads as no id.
    if (!ids || item->fifthId < 0 || item->fifthId >= ids->GetNum())
        return -1;
    return (*ids)[item->fifthId];
}

KWint KWDatabase::GetFreeGeometryId() const
{
    KWDataFEMGeometryPtrArray geometries;
    CollectGeometries(&geometries);
    std::unordered_set<int> ids;
    for (int i = 0; i < geometries.GetSize(); ++i)
        ids.insert(geometries[i]->GetID());
    const int n = geometries.GetSize();
    for (int candidate = 0; candidate < n; ++candidate) {
        if (!ids.count(candidate))
            return candidate;
    }
    return n;
}

bool KWDatabase::HasUniqueGeometryIds() const
{
    KWDataFEMGeometryPtrArray geometries;
    CollectGeometries(&geometries);
    std::unordered_set<int> ids;
    for (int i = 0; i < geometries.GetSize(); ++i) {
        if (!ids.insert(geometries[i]->GetID()).second)
            return false;
    }
    return true;
}

KWint KWDatabase::GetMaxNumParts(const KWIntArray* stateIds, const KWIntArray* modelIds, KWDataState** state) const
{
    stateIds = Restriction(stateIds);
    modelIds = Restriction(modelIds);
    int maxParts = 0;
    const int numStates = stateIds ? stateIds->GetNum() : m_states.GetSize();
    for (int s = 0; s < numStates; ++s) {
        KWDataState* candidate = stateIds ? const_cast<KWDatabase*>(this)->GetStateById((*stateIds)[s]) : m_states[s];
        if (!candidate)
            continue;
        const int parts = candidate->GetTotalNumParts(modelIds);
        if (parts > maxParts) {
            maxParts = parts;
            if (state)
                *state = candidate;
        }
    }
    return maxParts;
}

KWItemSpec KWDatabase::GetPartItemSpec(KWint globalPartIndex, const KWIntArray* stateIds,
                                       const KWIntArray* modelIds) const
{
    KWDataState* state = nullptr;
    if (GetMaxNumParts(stateIds, modelIds, &state) <= 0 || !state)
        return KWItemSpec();
    return state->GetItemSpecForGlobalPartIndex(globalPartIndex, Restriction(modelIds));
}

KWbool KWDatabase::GetBoundingBox(KWBoundingBox* box, KWint displacementsId, KWint transformationsId) const
{
    if (!box)
        return false;
    box->Reset();
    for (int s = 0; s < m_states.GetSize(); ++s) {
        KWBoundingBox stateBox;
        stateBox.Reset();
        m_states[s]->GetBoundingBox(stateBox, displacementsId, transformationsId);
        box->Add(stateBox);
    }
    return m_states.GetSize() > 0;
}

// ---------------------------------------------------------------------------
// Stale objects

bool KWDatabase::IsStale(KWRefCountClass* object) const
{
    // A member holds the set's reference: an object nobody holds is none, and
    // must not be deleted by the temporary reference below.
    if (!object || object->GetRefCount() == 0)
        return false;
    object->AddRef();
    const bool stale = m_staleObjects.Contains(object);
    object->Release();
    return stale;
}

void KWDatabase::MarkResultStale(KWFEMResultType type, const KWIntCoord2D& key)
{
    for (int s = 0; s < m_states.GetSize(); ++s) {
        KWDataState* state = m_states[s];
        for (int m = 0; m < state->GetNumModels(); ++m) {
            KWDataFEMModel* model = state->GetModel(m);
            if (!model)
                continue;
            switch (type) {
            case KW_RESTYPE_SCALAR:
                m_staleObjects.Insert(model->GetScalarResultById(key));
                break;
            case KW_RESTYPE_VECTOR:
                m_staleObjects.Insert(model->GetVectorResultById(key));
                break;
            case KW_RESTYPE_TENSOR:
                m_staleObjects.Insert(model->GetTensorResultById(key));
                break;
            case KW_RESTYPE_DISPLACEMENT:
                m_staleObjects.Insert(model->GetDisplacementsById(key.x));
                break;
            default:
                wvk::Assert::reportFailedAssert(kSource, __LINE__, nullptr, "Result type not handled!");
                break;
            }
        }
    }
}

void KWDatabase::MarkScalarResultStale(const KWIntCoord2D& key)
{
    MarkResultStale(KW_RESTYPE_SCALAR, key);
}

void KWDatabase::MarkTransformationStale(KWint id)
{
    for (int s = 0; s < m_states.GetSize(); ++s) {
        KWDataState* state = m_states[s];
        for (int m = 0; m < state->GetNumModels(); ++m) {
            if (KWDataFEMModel* model = state->GetModel(m))
                m_staleObjects.Insert(model->GetTransformationsById(id));
        }
    }
}

void KWDatabase::MarkGeometriesStale(KWint modelId)
{
    KWIntArray modelIds;
    modelIds.Add(modelId);
    KWDataFEMGeometryPtrArray geometries;
    GetGeometries(&geometries, nullptr, &modelIds);
    for (int i = 0; i < geometries.GetSize(); ++i)
        m_staleObjects.Insert(geometries[i]);
}

// ---------------------------------------------------------------------------
// Referenced results and pruning

void KWDatabase::SetReferencedResults(std::uint64_t client, const KWIntCoord2DArray& scalarKeys,
                                      const KWIntCoord2DArray& vectorKeys)
{
    m_referencedScalarResults[client] = scalarKeys;
    m_referencedVectorResults[client] = vectorKeys;
}

void KWDatabase::RemoveReferencedResults(std::uint64_t client)
{
    m_referencedScalarResults.erase(client);
    m_referencedVectorResults.erase(client);
}

void KWDatabase::GetReferencedResults(KWIntCoord2DArray* scalarKeys, KWIntCoord2DArray* vectorKeys) const
{
    if (scalarKeys) {
        for (const auto& entry : m_referencedScalarResults)
            scalarKeys->AddUniqueArray(entry.second);
    }
    if (vectorKeys) {
        for (const auto& entry : m_referencedVectorResults)
            vectorKeys->AddUniqueArray(entry.second);
    }
}

KWbool KWDatabase::DeleteUnreferencedItems()
{
    KWIntCoord2DArray scalarKeys;
    KWIntCoord2DArray vectorKeys;
    GetReferencedResults(&scalarKeys, &vectorKeys);
    if (!m_dataInterface)
        return true;
    for (int i = m_states.GetSize() - 1; i >= 0; --i) {
        KWDataState* state = m_states[i];
        const bool wasStale = m_staleObjects.Erase(state);
        if ((wasStale || m_deleteAllUnreferenced) && state->GetRefCount() == 1) {
            KW_LOG_INFO(wvk::String("State %1, ID: %2  deleted").arg(i).arg(state->GetId()));
            m_states.RemoveAt(i);
            continue;
        }
        const int deleted =
            state->DeleteUnreferencedItems(scalarKeys, vectorKeys, m_deleteAllUnreferenced, &m_staleObjects);
        if (deleted >= 1)
            KW_LOG_INFO(wvk::String("State %1, ID %2:  %3 results deleted").arg(i).arg(state->GetId()).arg(deleted));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Result calculators

void KWDatabase::SetResultCalculatorRegistry(KWResultCalculatorRegistry* registry)
{
    m_resultCalculatorRegistry = registry;
}
