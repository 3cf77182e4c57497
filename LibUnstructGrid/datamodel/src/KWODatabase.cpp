/*
 * Opens a data source through a data interface, holds its meta data, and loads states, geometries,
 * results and sets on request. Open comes first, since AddState finds states, models and results
 * through the meta data it reads. A request runs from AddState to LoadModel for one model after
 * another; that gets the geometry, then the sets, then the result kinds through one template, and
 * runs the calculators last. Objects marked as stale stay in use until a later load or
 * DeleteUnreferencedItems deals with them. Objects are reference counted, and one geometry can
 * serve models in several states.
 */
#include "KWODatabase.h"

#include "KWError.h"
#include "KWMath.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWODataFEMModel.h"
#include "KWProgress.h"

#include "wvk/Assert.h"
#include "wvk/CodeLocation.h"
#include "wvk/LogManager.h"
#include "wvk/String.h"
#include "wvk/Timer.h"

#include <type_traits>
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
// The message expression is evaluated just when the level is above 2, so it must not hold work
// that is needed otherwise; a lapTime call inside a message is skipped with it. The do-while shell
// makes either macro one statement, so it can stand without braces between if and else, as in
// LoadResults.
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

// Turns an empty list into null, so the loops can test the pointer alone to choose between listed
// IDs and the whole list. KWDataState::GetTotalNumParts depends on this, as it takes an empty list
// to mean no models.
const KWIntArray* Restriction(const KWIntArray* ids)
{
    return ids && ids->GetNum() > 0 ? ids : nullptr;
}

// Appends the pointers a list does not hold yet, in order.
template <class T>
class DistinctAppender {
public:
    // Seeds the lookup with what the list already holds, so entries the caller put there aren't
    // added again. Changing the list by another route afterwards would put the two out of step.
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

bool SameText(const KWString& a, const KWString& b)
{
    return a.ToWvkString() == b.ToWvkString();
}

// The result kinds AddState loads, in loading order. Each names its request
// list, meta-data records, result object, reader operation and messages.
struct PairKeys {
    // Kinds with sections are asked for by a pair: x is the result ID and y the section ID.
    typedef KWIntCoord2D Key;
    typedef KWIntCoord2DArray List;
    static int Num(const List* list) { return list ? list->GetNum() : 0; }
    static Key At(const List& list, int i) { return list.Get(i); }
    static int ResultId(const Key& key) { return key.x; }
    static int SectionId(const Key& key) { return key.y; }
};
struct IdKeys {
    // Kinds without sections use the plain ID and report -1 as their section, the value that
    // stands for no section in a pair as well.
    typedef int Key;
    typedef KWIntArray List;
    static int Num(const List* list) { return list ? list->GetNum() : 0; }
    static Key At(const List& list, int i) { return list[i]; }
    static int ResultId(Key key) { return key; }
    static int SectionId(Key) { return -1; }
};

// The four flags switch steps of LoadResults at compile time: checking the section, skipping
// models that the record doesn't list, reading a stale result again, and obeying the record's load
// flag. This kind uses all four, so a scalar result whose load flag is off is passed over without
// an error.
struct ScalarKind : PairKeys {
    typedef KWDataScalarResult Result;
    typedef KWDataResultInfo Info;
    static constexpr bool kSections = true, kModelFilter = true, kStaleCheck = true, kLoadFlag = true;
    static const List* Requested(const KWStateSpec& spec) { return spec.scalarResults; }
    static const KWDataResultInfoINPArray& Infos(const KWDatabaseMetaData& m) { return m.m_scalarResultInfos; }
    static Result* Existing(KWDataFEMModel* model, const Key& key) { return model->GetScalarResultById(key); }
    static bool Read(KWDataInterface* r, const KWFEMResultSpec& spec, Result* result, KWProgress* p, KWError* e)
    {
        return r->ReadScalarResult(spec, result, p, e);
    }
    // The old result goes first, so the new one doesn't sit beside it under the same key. The
    // caller must keep the new object alive meanwhile, which Holder does in LoadResults.
    static void Store(KWDataFEMModel* model, Result* result, const Key& key)
    {
        model->RemoveScalarResultById(key);
        model->AddScalarResult(result);
    }
    static const char* NotFound() { return "Could not find meta data for scalar result with ID: %1"; }
    static const char* ReadError() { return "Error getting scalar result"; }
    static const char* Loaded() { return "Scalar result %1"; }
};

// Runs the same steps as scalars except for the load flag: a requested vector result is read
// whatever that flag says.
struct VectorKind : PairKeys {
    typedef KWDataVectorResult Result;
    typedef KWDataResultInfo Info;
    static constexpr bool kSections = true, kModelFilter = true, kStaleCheck = true, kLoadFlag = false;
    static const List* Requested(const KWStateSpec& spec) { return spec.vectorResults; }
    static const KWDataResultInfoINPArray& Infos(const KWDatabaseMetaData& m) { return m.m_vectorResultInfos; }
    static Result* Existing(KWDataFEMModel* model, const Key& key) { return model->GetVectorResultById(key); }
    static bool Read(KWDataInterface* r, const KWFEMResultSpec& spec, Result* result, KWProgress* p, KWError* e)
    {
        return r->ReadVectorResult(spec, result, p, e);
    }
    static void Store(KWDataFEMModel* model, Result* result, const Key& key)
    {
        model->RemoveVectorResultById(key);
        model->AddVectorResult(result);
    }
    static const char* NotFound() { return "Could not find meta data for vector result with ID: %1"; }
    static const char* ReadError() { return "Error getting vector result"; }
    static const char* Loaded() { return "Vector result %1"; }
};

struct TensorKind : PairKeys {
    typedef KWDataTensorResult Result;
    typedef KWDataResultInfo Info;
    static constexpr bool kSections = true, kModelFilter = true, kStaleCheck = true, kLoadFlag = false;
    static const List* Requested(const KWStateSpec& spec) { return spec.tensorResults; }
    static const KWDataResultInfoINPArray& Infos(const KWDatabaseMetaData& m) { return m.m_tensorResultInfos; }
    static Result* Existing(KWDataFEMModel* model, const Key& key) { return model->GetTensorResultById(key); }
    static bool Read(KWDataInterface* r, const KWFEMResultSpec& spec, Result* result, KWProgress* p, KWError* e)
    {
        return r->ReadTensorResult(spec, result, p, e);
    }
    static void Store(KWDataFEMModel* model, Result* result, const Key& key)
    {
        model->RemoveTensorResultById(key);
        model->AddTensorResult(result);
    }
    static const char* NotFound() { return "Could not find meta data for tensor result with ID: %1"; }
    static const char* ReadError() { return "Error getting tensor result"; }
    static const char* Loaded() { return "Tensor result %1"; }
};

// Displacements get two extra steps in LoadResults: they are refused if a value is undefined, and
// scaled by the stored factor once they are in the model.
struct DisplacementKind : IdKeys {
    typedef KWDataDisplacements Result;
    typedef KWDataResultInfo Info;
    static constexpr bool kSections = false, kModelFilter = true, kStaleCheck = true, kLoadFlag = false;
    static const List* Requested(const KWStateSpec& spec) { return spec.displacementResults; }
    static const KWDataResultInfoINPArray& Infos(const KWDatabaseMetaData& m) { return m.m_displacementResultInfos; }
    static Result* Existing(KWDataFEMModel* model, Key key) { return model->GetDisplacementsById(key); }
    static bool Read(KWDataInterface* r, const KWFEMResultSpec& spec, Result* result, KWProgress* p, KWError* e)
    {
        return r->ReadDisplacements(spec, result, p, e);
    }
    static void Store(KWDataFEMModel* model, Result* result, Key key)
    {
        model->RemoveDisplacementsById(key);
        model->AddDisplacements(result);
    }
    static const char* NotFound() { return "Could not find meta data for displacement result with ID: %1"; }
    static const char* ReadError() { return "Error getting displacement result"; }
    // A null message makes LoadResults leave out the line that names the result; the load time is
    // still logged.
    static const char* Loaded() { return nullptr; }
};

struct TransformationKind : IdKeys {
    typedef KWDataTransformations Result;
    typedef KWDataTransformationInfo Info;
    static constexpr bool kSections = false, kModelFilter = true, kStaleCheck = true, kLoadFlag = false;
    static const List* Requested(const KWStateSpec& spec) { return spec.transformations; }
    static const KWDataTransformationInfoINPArray& Infos(const KWDatabaseMetaData& m)
    {
        return m.m_transformationInfos;
    }
    static Result* Existing(KWDataFEMModel* model, Key key) { return model->GetTransformationsById(key); }
    static bool Read(KWDataInterface* r, const KWFEMResultSpec& spec, Result* result, KWProgress* p, KWError* e)
    {
        return r->ReadTransformations(spec, result, p, e);
    }
    static void Store(KWDataFEMModel* model, Result* result, Key key)
    {
        model->RemoveTransformationsById(key);
        model->AddTransformations(result);
    }
    static const char* NotFound() { return "Could not find meta data for transformation result with ID: %1"; }
    static const char* ReadError() { return "Error reading transformations from state with ID: %1."; }
    static const char* Loaded() { return "Tranformation result %1"; }
};

// Neither the record's model list nor a stale mark is looked at, so a visibility result is read
// when the model lacks it or a reload is forced. MarkResultStale has no case for this kind either.
struct VisibilityKind : IdKeys {
    typedef KWDataVisibilityResult Result;
    typedef KWDataResultInfo Info;
    static constexpr bool kSections = false, kModelFilter = false, kStaleCheck = false, kLoadFlag = false;
    static const List* Requested(const KWStateSpec& spec) { return spec.visibilityResults; }
    static const KWDataResultInfoINPArray& Infos(const KWDatabaseMetaData& m) { return m.m_visibilityResultInfos; }
    static Result* Existing(KWDataFEMModel* model, Key key) { return model->GetVisibilityResultById(key); }
    // The visibility read gets no error record.
    static bool Read(KWDataInterface* r, const KWFEMResultSpec& spec, Result* result, KWProgress* p, KWError*)
    {
        return r->ReadVisibilityResult(spec, result, p, nullptr);
    }
    static void Store(KWDataFEMModel* model, Result* result, Key key)
    {
        model->RemoveVisibilityResultById(key);
        model->AddVisibilityResult(result);
    }
    static const char* NotFound() { return "Could not find meta data for visibility result with ID: %1"; }
    static const char* ReadError() { return "Error reading visibility result from state with ID: %1."; }
    static const char* Loaded() { return "Visibility result %1"; }
};

// Stale marks aren't looked at here, so an element result already present is read again just on a
// forced reload. The not-found message has two markers, for result and state, which is why
// LoadResults fills it in a branch of its own.
struct ElementKind : PairKeys {
    typedef KWDataElementResult Result;
    typedef KWDataResultInfo Info;
    static constexpr bool kSections = true, kModelFilter = true, kStaleCheck = false, kLoadFlag = false;
    static const List* Requested(const KWStateSpec& spec) { return spec.elementResults; }
    static const KWDataResultInfoINPArray& Infos(const KWDatabaseMetaData& m) { return m.m_elementResultInfos; }
    static Result* Existing(KWDataFEMModel* model, const Key& key) { return model->GetElementResultById(key); }
    static bool Read(KWDataInterface* r, const KWFEMResultSpec& spec, Result* result, KWProgress* p, KWError* e)
    {
        return r->ReadElementResult(spec, result, p, e);
    }
    static void Store(KWDataFEMModel* model, Result* result, const Key& key)
    {
        model->RemoveElementResultById(key);
        model->AddElementResult(result);
    }
    static const char* NotFound() { return "Could not find meta data for element result with ID: %1 in state ID: %2"; }
    static const char* ReadError() { return "Error getting element result"; }
    static const char* Loaded() { return "Element result %1"; }
};

// Results with a pair as key get it written in before Store, so that later lookups by the same
// pair can find them. For plain IDs the branch is dropped at compile time, so those types need no
// SetResultID.
template <class Result, class Key>
void SetKey(Result* result, const Key& key)
{
    if constexpr (std::is_same<Key, KWIntCoord2D>::value)
        result->SetResultID(key);
}

// A component of 1e308 or more in any displaced node.
bool HasUndefinedDisplacement(const KWDataDisplacements& displacements)
{
    // Parts without nodes or coordinates are passed over. One undefined component is enough for
    // LoadResults to turn down the whole result.
    for (int p = 0; p < displacements.GetNumParts(); ++p) {
        const KWDataPartDisplacements* part = displacements.GetPart(p);
        const KWNodes* nodes = part ? part->GetNodes() : nullptr;
        if (nodes && nodes->GetCoordinates() && nodes->GetCoordinates()->FindUndefined(0) >= 0)
            return true;
    }
    return false;
}

// Holds a new object for the time it is being filled.
template <class T>
class Holder {
public:
    // The reference lasts as long as the holder. If a read fails and the function returns early,
    // the release deletes the half-filled object; if a model or the set manager has taken its own
    // reference by then, the object lives on.
    explicit Holder(T* object) : m_object(object) { m_object->AddRef(); }
    ~Holder() { m_object->Release(); }
    // A copy would release a reference that it had not taken.
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    T* get() const { return m_object; }

private:
    T* m_object;
};

} // namespace

// Takes over the data interface, which the destructor deletes; a null one leaves a database that
// can't read. The -2 says that no state record was looked up yet and turns off the next-record
// guess in AddState.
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
    // The stale set holds references of its own. They are dropped before the states go, so a mark
    // can't keep a state or result alive past this point.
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
    // The old records go before the read, so after a failure the meta data doesn't describe the
    // former contents.
    m_metaData->RemoveAll();
    if (!m_dataInterface->ReadMetaData(m_metaData, progress, error)) {
        KW_LOG_ERROR(wvk::String("Error getting meta data from interface."));
        return false;
    }
    if (m_fileNames.GetNum() > 0)
        m_metaData->m_description.m_fileName = m_fileNames[0];

    // Calculators are matched against the records just read, so this has to follow ReadMetaData.
    // Their own results are then added as records, which lets a caller ask for them like stored
    // ones. Without a registered factory the pointer stays null, and AddState takes requests as
    // they come.
    m_compatibleResCalcs = nullptr;
    if (m_resultCalculatorRegistry.notNull() && m_resultCalculatorRegistry->factoryCount() > 0) {
        m_compatibleResCalcs = new KWResultCalculatorManager;
        m_compatibleResCalcs->populateWithCompatibleResultCalculators(*m_resultCalculatorRegistry, *m_metaData);
        m_compatibleResCalcs->addResultInfosToMetaData(m_metaData);
    }
    // Comes last so that displacement records added by calculators are covered too.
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
    // Replaces the records and leaves the loaded states in place; they look up their record by ID
    // when next asked.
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
        // A factor equal to 1 within the tolerance changes nothing and isn't stored. A factor of
        // 2.5 is applied to displacements already loaded and remembered for those read later.
        if (!KWIsEqual(factor, 1.0f, 1e-6f))
            SetDisplacementScaleFactor(info->GetID(), KWIntCoord2D(-1, -1), static_cast<double>(factor));
    }
}

KWbool KWDatabase::Reload(KWProgress* progress, KWError* error)
{
    const int numStates = m_states.GetSize();
    // The names are noted before Close and Open, because the records they come from are wiped in
    // between and a state may have another ID afterwards.
    std::vector<KWString> names(static_cast<size_t>(numStates));
    for (int i = 0; i < numStates; ++i) {
        if (const KWDataStateInfo* info = m_states[i]->GetStateInfo())
            names[static_cast<size_t>(i)] = info->GetName();
    }

    // What the comparison covers: tensor and visibility results are left out.
    struct Snapshot {
        // Collects the ID lists of one moment, so the meta data before and after reopening can be
        // compared without keeping the old records. The list of states isn't part of it, so added
        // or missing states don't prevent the matching by name.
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
        // If reopening fails, states, records and sets are all dropped, since the loaded states
        // would have no records to go with.
        Clear();
        KW_LOG_ERROR(wvk::String("Error reloading database, file not found."));
        return false;
    }
    const bool unchanged = Snapshot(*m_metaData) == before;

    // Runs backwards, so removing a state leaves the positions still to come, and their entries in
    // names, in step. Matched states keep their loaded data and get just new IDs.
    for (int i = numStates - 1; i >= 0; --i) {
        if (i >= m_states.GetSize())
            continue;
        KWDataState* state = m_states[i];
        const KWDataStateInfo* info = nullptr;
        // If the lists differ, info stays null and the state is dropped below. Otherwise the first
        // record with the old name counts: a state that had ID 3 becomes 4 if its name is now
        // listed under 4.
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
        // Models and geometries correspond by position. With models 10, 20 and geometries 5, 6,
        // model 20 has its geometry renumbered to 6. A model with geometry that the record no
        // longer lists is removed, again from the back.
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
    // The data interface, the file names and the stored scale factors remain, so the database can
    // be opened again afterwards.
    m_states.RemoveAll();
    m_metaData->RemoveAll();
    m_dataSetManager->RemoveSets(nullptr);
    return true;
}

void KWDatabase::SetFileName(const KWString& fileName)
{
    // The name takes effect at the next Open or Reload; what is loaded now isn't touched.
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
    // Without a match the index is -1, which GetState turns into null, so no test is needed here.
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
    // Scales what is loaded now; the factor is also stored, because LoadResults has to apply it to
    // displacements read later.
    for (int i = 0; i < m_states.GetSize(); ++i)
        m_states[i]->ScaleDisplacements(resultId, vectorResultKey, factor);
    const int index = m_scaleFactorResultIds.Find(resultId);
    if (index >= 0) {
        m_scaleFactors[index] = factor;
        return;
    }
    m_scaleFactorResultIds.Add(resultId);
    // The two arrays run in parallel, with the factor for the ID at position i also at i, so they
    // have to change together. The ID was just appended, so its position is the count less one.
    m_scaleFactors.SetAtGrow(m_scaleFactorResultIds.GetNum() - 1, factor);
}

double KWDatabase::GetDisplacementScaleFactor(KWint resultId) const
{
    const int index = m_scaleFactorResultIds.Find(resultId);
    // LoadResults takes values below 1e308 as real factors, so the undefined value must stay
    // outside that range.
    return index >= 0 && index < m_scaleFactors.GetNum() ? m_scaleFactors[index] : UNDEFINED_DOUBLE;
}

void KWDatabase::ClearDisplacementScaleFactors()
{
    // Forgets the factors for later reads; displacements already loaded keep the scale they have.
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
    // LoadModel lets states share a geometry by ID, so the same pointer can turn up many times and
    // must go in once. What the caller already had in the array stays.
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
    // With IDs given, the loops follow the order of those lists and unknown IDs drop out; without
    // them the stored order holds. An ID listed twice adds its model once, thanks to the appender.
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
            // A negative geometryId takes in models of whatever geometry, including those that
            // have none.
            if (geometryId < 0 || (geometry && geometry->GetID() == geometryId))
                distinct.Add(model);
        }
    }
}

KWDataFEMGeometry* KWDatabase::FindGeometry(KWint geometryId) const
{
    // The distinct geometries are collected anew on each call, so the cost grows with the number
    // of loaded models. If two geometries carry the same ID, the first in state order is returned.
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
    // Kind 1 reads from the node IDs and kinds 4 to 7 from the element IDs; the others give -1.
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
    // fifthId is a position in the list: 2 in the IDs 100, 205, 310 gives 310.
    return (*ids)[item->fifthId];
}

KWint KWDatabase::GetFreeGeometryId() const
{
    KWDataFEMGeometryPtrArray geometries;
    CollectGeometries(&geometries);
    std::unordered_set<int> ids;
    for (int i = 0; i < geometries.GetSize(); ++i)
        ids.insert(geometries[i]->GetID());
    // n geometries take up at most n IDs, so if 0 to n - 1 are all in use, n is free. IDs 0, 1, 3
    // give 2, and IDs 0, 1, 2 give 3.
    const int n = geometries.GetSize();
    for (int candidate = 0; candidate < n; ++candidate) {
        if (!ids.count(candidate))
            return candidate;
    }
    return n;
}

bool KWDatabase::HasUniqueGeometryIds() const
{
    // The list holds distinct objects, so one geometry shared by several models isn't a clash; two
    // objects with the same ID are.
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
        // The strict comparison lets the first of equally large states win. If no state has parts,
        // the output is left untouched, so a caller should set it to null beforehand, as
        // GetPartItemSpec does.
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
    // A global index means something else in each state, so it is read in the state with the
    // highest part count among those listed. An index past that state's last part gives a default
    // item spec.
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
    // True as soon as a state is loaded, even if no model added to the box.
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
    // Marks the result in the loaded models and leaves the objects in place, so those who hold
    // them can go on using them. The mark takes effect when LoadResults next meets the result and
    // reads it again, or when unreferenced items are deleted.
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
                // Displacements have no sections, so y is ignored.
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
    // Transformations have their own loop, because MarkResultStale has no case for them.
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
    // GetGeometries takes lists, so the single ID is wrapped. If a marked geometry is also used by
    // a model with another ID, the mark applies to that use as well, since it sits on the object.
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
    // Replaces what this client named before, so a client has to pass its full lists each time.
    // Its former keys lose their protection unless another client names them.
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
        // Forms the union over the clients: a key stays referenced as long as one of them names
        // it.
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
    // Without an interface nothing could be read again, so nothing is deleted.
    if (!m_dataInterface)
        return true;
    for (int i = m_states.GetSize() - 1; i >= 0; --i) {
        KWDataState* state = m_states[i];
        // The stale set holds a reference of its own, so the mark is taken off before the count is
        // read; a count of 1 then means that m_states alone holds the state. With a higher count
        // the state is in use elsewhere, and just its contents are pruned below.
        const bool wasStale = m_staleObjects.Erase(state);
        if ((wasStale || m_deleteAllUnreferenced) && state->GetRefCount() == 1) {
            // Logged before the removal, which may delete the state.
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
    // CreateResultCalculator and RecreateResultCalculator use the new registry at once; the
    // calculators matched to the database are rebuilt from it at the next Open.
    m_resultCalculatorRegistry = registry;
}

// ---------------------------------------------------------------------------
// Adding states

struct KWDatabase::ModelLoad {
    // Carries one AddState call through LoadModel and LoadResults. Its pointers refer to locals
    // and arguments of AddState, so it must not outlive that call. The request held here names
    // native results where the caller asked for calculated ones.
    const KWStateSpec* work;
    const KWDataStateInfo* stateInfo;
    KWDataState* state;
    KWDataFEMModel* model;
    KWbool forceReload;
    KWProgress* progress;
    KWError* error;
    wvk::Timer* timer;
    int current; // progress percent reached
    int share; // percent of one result read
    // Starts as true. A failed set clears it without stopping the load, and AddState returns it at
    // the end.
    bool setsLoaded;
};

KWbool KWDatabase::AddStates(const KWIntArray* stateIds, const KWStateSpec& spec, KWbool forceReload,
                             KWProgress* progress)
{
    if (!stateIds)
        return false;
    // Stops at the first state that fails; the states before it stay loaded. No error record is
    // passed down, so the details of a failure show in the log alone.
    for (int i = 0; i < stateIds->GetNum(); ++i) {
        if (!AddState((*stateIds)[i], spec, forceReload, progress, nullptr))
            return false;
    }
    return true;
}

KWbool KWDatabase::AddState(KWint stateId, const KWStateSpec& spec, KWbool forceReload, KWProgress* progress,
                            KWError* error)
{
    wvk::Timer timer;
    KW_LOG_INFO(wvk::String("KWDatabase::AddState() called. Database ID: %1").arg(m_id));
    // Without an interface there is nothing to read; this counts as success, and no state is
    // added.
    if (!m_dataInterface)
        return true;

    // Calculated results are read as their native inputs; a kind the request
    // leaves out still gets the inputs a calculator needs of it.
    KWStateSpec work = spec;
    // The copied request will point into these lists, so they have to live until the last model is
    // loaded.
    KWResultIdLists native;
    KWResultCalculatorManager::RequiredCalculators calculators;
    if (m_compatibleResCalcs.notNull()) {
        m_compatibleResCalcs->getRequiredCalculators(spec, &native, &calculators);
        if (spec.scalarResults || native.scalarResults.GetNum() > 0)
            work.scalarResults = &native.scalarResults;
        if (spec.vectorResults || native.vectorResults.GetNum() > 0)
            work.vectorResults = &native.vectorResults;
        if (spec.tensorResults || native.tensorResults.GetNum() > 0)
            work.tensorResults = &native.tensorResults;
        if (spec.displacementResults || native.displacementResults.GetNum() > 0)
            work.displacementResults = &native.displacementResults;
    }

    const KWDataStateInfoINPArray& stateInfos = m_metaData->m_stateInfos;
    int infoIndex = -1;
    // Tries the record after the last one used before searching, which pays off when states are
    // added in order: after position 4, position 5 is checked. The ID is compared, so a position
    // left from before a reload costs no more than the search. The starting value -2 skips the
    // guess.
    const int next = m_lastStateInfoIndex + 1;
    if (m_lastStateInfoIndex >= -1 && next < stateInfos.GetSize() && stateInfos[next] &&
        stateInfos[next]->GetID() == stateId)
        infoIndex = next;
    else
        infoIndex = stateInfos.FindPositionByID(stateId);
    if (infoIndex < 0) {
        KW_LOG_ERROR(wvk::String("No state found or specified"));
        return false;
    }
    m_lastStateInfoIndex = infoIndex;
    const KWDataStateInfo* stateInfo = stateInfos[infoIndex];

    KWDataState* state = nullptr;
    // States loaded in record order sit at the same position as their record, so that slot is
    // tried before the search.
    if (infoIndex < m_states.GetSize() && m_states[infoIndex]->GetId() == stateId)
        state = m_states[infoIndex];
    else
        state = GetStateById(stateId);
    if (!state) {
        // The state joins the list before its contents are read, so it stays there, possibly
        // incomplete, if a model fails to load.
        state = new KWDataState;
        state->SetId(stateId);
        m_states.Add(state);
        KW_LOG_INFO(wvk::String("Adding a new state with id: %1").arg(stateId));
    }

    KWIntArray modelIds;
    // Without a list from the caller, the models named in the meta data are loaded.
    if (spec.modelIds)
        modelIds = *spec.modelIds;
    else
        m_metaData->GetFEMModelIDs(&modelIds);

    // The values follow the field order of ModelLoad, so a new field has to be added here in the
    // same place. LoadModel fills in the null model.
    ModelLoad load{&work, stateInfo, state, nullptr, forceReload, progress, error, &timer, 0, 0, true};
    for (int i = 0; i < modelIds.GetNum(); ++i) {
        if (!LoadModel(load, modelIds[i], calculators))
            return false;
    }
    // The shares per result are rounded down, so the steps before this can stop short of 100.
    KWProgressSetPercent(progress, 100);
    KW_LOG_INFO(Seconds("AddState() done. Time used: %1", timer.time()));
    // Everything else is loaded; a requested set that did not load still
    // leaves the state incomplete.
    return load.setsLoaded;
}

bool KWDatabase::LoadModel(ModelLoad& load, int modelId,
                           const KWResultCalculatorManager::RequiredCalculators& calculators)
{
    wvk::Timer& timer = *load.timer;
    timer.lapTime();

    // The geometry the state uses for the model; the state record's lists
    // come from the reader, so a missing geometry entry counts as none.
    int geometryId = -1;
    const KWDataStateInfo& stateInfo = *load.stateInfo;
    bool haveGeometryInfo = true;
    // The geometry is found by the model's position in the record: models 10, 20 with geometries
    // 5, 6 give 6 for model 20. A model that a filled list leaves out isn't part of this state,
    // which counts as done and not as an error.
    if (stateInfo.m_modelIDs.GetNum() > 0) {
        const int index = stateInfo.m_modelIDs.Find(modelId);
        if (index < 0)
            return true;
        if (index < stateInfo.m_geometryIDs.GetNum())
            geometryId = stateInfo.m_geometryIDs[index];
    } else {
        // A record without a model list falls back on the first ID of the first geometry record.
        const KWDataFEMGeometryInfo* first =
            m_metaData->m_geometryInfos.GetSize() > 0 ? m_metaData->m_geometryInfos[0] : nullptr;
        haveGeometryInfo = first != nullptr;
        if (first && first->m_geometryIDs.GetNum() > 0)
            geometryId = first->m_geometryIDs[0];
    }
    if (!haveGeometryInfo || geometryId < 0) {
        KW_LOG_ERROR(wvk::String("No geometry found or specified."));
        return false;
    }

    const KWDataFEMModelInfo* modelInfo = m_metaData->m_femModelInfos.FindByID(modelId);
    // A model without a record, or with its flag off, is left out without an error, and no model
    // object is made for it.
    if (!modelInfo || !modelInfo->m_bFlag)
        return true;

    KWDataState* state = load.state;
    KWDataFEMModel* model = state->GetModelById(modelId);
    if (!model) {
        model = new KWDataFEMModel;
        model->SetId(modelId);
        state->AddModel(model);
    }
    load.model = model;

    const KWStateSpec& work = *load.work;
    // Counts the requested keys, including those skipped later, so that the progress can be split
    // into equal shares before the first read.
    const int numResults = ScalarKind::Num(work.scalarResults) + VectorKind::Num(work.vectorResults) +
                           TensorKind::Num(work.tensorResults) + ElementKind::Num(work.elementResults) +
                           DisplacementKind::Num(work.displacementResults) +
                           TransformationKind::Num(work.transformations) + VisibilityKind::Num(work.visibilityResults);
    KWProgressSetPercent(load.progress, 5);

    KWDataFEMGeometry* geometry = model->GetGeometry();
    bool readGeometry = false;
    // A geometry with the wanted ID that another state has loaded is taken over instead of read,
    // so the states share one object.
    if (!geometry || geometry->GetID() != geometryId) {
        geometry = FindGeometry(geometryId);
        if (geometry) {
            model->SetGeometry(geometry);
            KW_LOG_INFO(wvk::String("Geometry reused from another state. GeoID: %1").arg(geometryId));
        } else {
            readGeometry = true;
        }
    }
    // A geometry that is present or taken over is still read again on a forced reload or when it
    // is stale. The mark belongs to the old object and is taken off, since the model is about to
    // get a new one.
    if (!readGeometry && (load.forceReload || m_staleObjects.Contains(geometry))) {
        m_staleObjects.Erase(geometry);
        readGeometry = true;
    }
    // Percent left for the results: 95 from a start at 5, or 50 once a geometry read has used the
    // range up to 50.
    int width = 95;
    load.current = 5;
    if (readGeometry) {
        // The new geometry goes into the model after a successful read, so a failure leaves the
        // model with the one it had.
        Holder<KWDataFEMGeometry> fresh(new KWDataFEMGeometry);
        KWFEMGeometrySpec geometrySpec;
        geometrySpec.geometryId = geometryId;
        geometrySpec.stateId = state->GetId();
        geometrySpec.modelId = modelId;
        const KWIntRange saved = KWProgressPushRange(load.progress, 5, numResults > 0 ? 50 : 100);
        timer.lapTime();
        const bool read = m_dataInterface->ReadGeometry(geometrySpec, fresh.get(), load.progress, load.error);
        KWProgressPopRange(load.progress, saved);
        if (!read) {
            KW_LOG_ERROR(wvk::String("Error getting geometry from interface"));
            return false;
        }
        KW_LOG_INFO(
            Seconds(wvk::String("Geometry loaded from current interface. GeoID: %1 Time used: %2").arg(geometryId),
                    timer.lapTime()));
        model->SetGeometry(fresh.get());
        load.current = numResults > 0 ? 50 : 100;
        width = numResults > 0 ? 50 : 0;
    }
    // Whole percent: four results after a geometry read get 50 / 4 = 12 each and end at 98;
    // without that read they get 95 / 4 = 23 each and end at 97.
    load.share = numResults > 0 ? width / numResults : 0;

    // Sets come after the geometry, because ReadSet is handed the geometries loaded so far. This
    // runs again for further models, but AddSets passes over sets that are already there.
    if (work.setIds && work.setIds->GetNum() > 0) {
        if (!AddSets(work.setIds, load.error))
            load.setsLoaded = false;
        KW_LOG_INFO(wvk::String("Adding new sets"));
    }

    // The first kind that fails stops the ones after it; results stored before that stay in the
    // model.
    if (!LoadResults<ScalarKind>(load) || !LoadResults<VectorKind>(load) || !LoadResults<TensorKind>(load) ||
        !LoadResults<DisplacementKind>(load) || !LoadResults<TransformationKind>(load) ||
        !LoadResults<VisibilityKind>(load) || !LoadResults<ElementKind>(load))
        return false;

    // The calculators work on the native results just loaded, so they have to come last.
    RunCalculators(model, calculators);
    return true;
}

template <class Kind>
bool KWDatabase::LoadResults(ModelLoad& load)
{
    const typename Kind::List* keys = Kind::Requested(*load.work);
    const int numKeys = Kind::Num(keys);
    KWDataFEMModel* model = load.model;
    const int stateId = load.state->GetId();
    for (int k = 0; k < numKeys; ++k) {
        const typename Kind::Key key = Kind::At(*keys, k);
        const int resultId = Kind::ResultId(key);
        const int sectionId = Kind::SectionId(key);
        // A negative ID asks for nothing and isn't an error.
        if (resultId < 0)
            continue;
        const typename Kind::Info* info = Kind::Infos(*m_metaData).FindByID(resultId);
        if (!info) {
            if constexpr (std::is_same<Kind, ElementKind>::value)
                KW_LOG_ERROR(wvk::String(Kind::NotFound()).arg(resultId).arg(stateId));
            else
                KW_LOG_ERROR(wvk::String(Kind::NotFound()).arg(resultId));
            return false;
        }
        // A record without sections accepts just -1, and one with sections accepts just those it
        // lists. With sections 0 and 1, the key (7, 1) passes and (7, 2) ends the load. The
        // section record is looked up merely to choose the message.
        if constexpr (Kind::kSections) {
            const KWIntArray& sections = info->m_sectionIDs;
            if (sections.GetNum() == 0) {
                if (sectionId != -1) {
                    KW_LOG_ERROR(wvk::String("Section %1 specified for results with no section information: \"%2\"")
                                     .arg(sectionId)
                                     .arg(info->GetName().ToWvkString()));
                    return false;
                }
            } else if (sections.Find(sectionId) < 0) {
                const KWDataResultSectionInfo* section = m_metaData->m_resultSectionInfos.FindByID(sectionId);
                if (section)
                    KW_LOG_ERROR(wvk::String("Section \"%1\" not available for result \"%2\"")
                                     .arg(section->GetName().ToWvkString())
                                     .arg(info->GetName().ToWvkString()));
                else
                    KW_LOG_ERROR(wvk::String("Illegal result section specified: %1").arg(sectionId));
                return false;
            }
        }
        if constexpr (Kind::kModelFilter) {
            // An empty model list doesn't restrict the result. A model missing from a filled list
            // is skipped without an error, so one request can cover models with different results.
            if (info->m_modelIDs.GetNum() > 0 && info->m_modelIDs.Find(model->GetId()) < 0)
                continue;
        }
        typename Kind::Result* existing = Kind::Existing(model, key);
        if constexpr (Kind::kLoadFlag) {
            if (!info->GetLoadFlag())
                continue;
        }
        // Reading is needed if the result is missing or a reload is forced; kinds with a stale
        // check add a third reason, the mark.
        bool read = !existing || load.forceReload;
        if constexpr (Kind::kStaleCheck) {
            if (!read && m_staleObjects.Contains(existing))
                read = true;
            // The mark is taken off while the old object still sits in the model; Store removes
            // that object later on.
            if (read && existing)
                m_staleObjects.Erase(existing);
        }
        if (!read)
            continue;

        Holder<typename Kind::Result> result(new typename Kind::Result);
        KWFEMResultSpec resultSpec;
        resultSpec.stateId = stateId;
        resultSpec.modelId = model->GetId();
        resultSpec.resultId = resultId;
        resultSpec.sectionId = sectionId;
        // The reader gets the geometry along with the IDs, so LoadModel must have set it before
        // results are loaded.
        resultSpec.SetGeometry(model->GetGeometry());
        const KWIntRange saved = KWProgressPushRange(load.progress, load.current, load.current + load.share);
        // Restarts the lap, so the time logged afterwards covers the read and not the checks
        // before it.
        load.timer->lapTime();
        const bool ok = Kind::Read(m_dataInterface, resultSpec, result.get(), load.progress, load.error);
        KWProgressPopRange(load.progress, saved);
        // The holder drops the new object on the way out, and the model keeps the result it had.
        if (!ok) {
            if constexpr (std::is_same<Kind, TransformationKind>::value || std::is_same<Kind, VisibilityKind>::value)
                KW_LOG_ERROR(wvk::String(Kind::ReadError()).arg(stateId));
            else
                KW_LOG_ERROR(wvk::String(Kind::ReadError()));
            return false;
        }
        load.current += load.share;
        if (Kind::Loaded())
            KW_LOG_INFO(wvk::String(Kind::Loaded()).arg(info->GetName().ToWvkString()));
        KW_LOG_INFO(Seconds("Load time %2", load.timer->lapTime()));

        if constexpr (std::is_same<Kind, ScalarKind>::value || std::is_same<Kind, VectorKind>::value) {
            if (m_dataInterface->computeNodeAverages)
                result.get()->ComputeNodeAveragedValues(model->GetGeometry());
        }
        SetKey(result.get(), key);
        if constexpr (std::is_same<Kind, DisplacementKind>::value) {
            // Tested before Store, so a result with undefined values doesn't reach the model.
            if (HasUndefinedDisplacement(*result.get())) {
                KW_LOG_ERROR(wvk::String("Undefined displacement results are not allowed."));
                return false;
            }
        }
        Kind::Store(model, result.get(), key);
        if constexpr (std::is_same<Kind, DisplacementKind>::value) {
            // The new object hasn't had the stored factor applied yet, so that is made up for
            // here, after Store, because the model finds the displacements by ID. A value of 1e308
            // or more means that no factor was set.
            const double factor = GetDisplacementScaleFactor(resultId);
            if (factor < 1e308)
                model->ScaleDisplacements(resultId, KWIntCoord2D(-1, -1), factor);
        }
    }
    return true;
}

void KWDatabase::RunCalculators(KWDataFEMModel* model,
                                const KWResultCalculatorManager::RequiredCalculators& calculators)
{
    if (calculators.empty())
        return;
    // AddState returns early without an interface, so the pointer isn't tested here; another
    // caller would have to make sure of it.
    const bool computeNodeAverages = m_dataInterface->computeNodeAverages;
    for (const auto& entry : calculators) {
        KWResultCalculator* calculator = entry.first.p();
        const KWIntCoord2D& key = entry.second;
        if (!calculator)
            continue;
        // The outputs are about to be computed anew, so their marks are taken off first. The
        // calculators run on each load of the model, whether or not the result is already there.
        if (!m_staleObjects.IsEmpty()) {
            switch (calculator->outputResultType()) {
            case KW_RESTYPE_SCALAR:
                m_staleObjects.Erase(model->GetScalarResultById(key));
                break;
            case KW_RESTYPE_VECTOR:
                m_staleObjects.Erase(model->GetVectorResultById(key));
                break;
            case KW_RESTYPE_TENSOR:
                m_staleObjects.Erase(model->GetTensorResultById(key));
                break;
            case KW_RESTYPE_DISPLACEMENT:
                m_staleObjects.Erase(model->GetDisplacementsById(key.x));
                break;
            default:
                break;
            }
        }
        KW_LOG_INFO(wvk::String("Calculating result '%1' (resultId: %2)...")
                        .arg(calculator->resultName().ToWvkString())
                        .arg(key.x));
        wvk::Timer timer;
        calculator->compute(key, computeNodeAverages, model);
        KW_LOG_INFO(Seconds("Calculating result done. Time used: %1", timer.time()));
    }
}

KWbool KWDatabase::AddSets(const KWIntArray* setIds, KWError* error)
{
    if (!m_dataInterface || !setIds || setIds->GetNum() == 0)
        return true;
    for (int i = 0; i < setIds->GetNum(); ++i) {
        const int setId = (*setIds)[i];
        // Sets already loaded are passed over even on a forced reload, as that flag isn't handed
        // to this method.
        if (setId < 0 || m_dataSetManager->FindSetIndex(setId) >= 0)
            continue;
        if (!m_metaData->m_setInfos.FindByID(setId)) {
            KW_LOG_ERROR(wvk::String("Illegal set ID specified"));
            return false;
        }
        KWDataFEMGeometryPtrArray geometries;
        CollectGeometries(&geometries);
        Holder<KWDataSet> set(new KWDataSet);
        // The reader may give it another id; by default it keeps the asked one.
        set.get()->SetID(setId);
        KWFEMSetSpec setSpec;
        setSpec.setId = setId;
        setSpec.SetGeometries(geometries);
        // AddSet is tried after a successful read. It refuses an ID that is taken, which can
        // happen if the reader changed the ID, and that is reported like a failed read.
        if (!m_dataInterface->ReadSet(setSpec, set.get(), nullptr, error) || m_dataSetManager->AddSet(set.get()) < 0) {
            KW_LOG_ERROR(wvk::String("Error reading set. ID: %1.").arg(setId));
            return false;
        }
        KW_LOG_INFO(wvk::String("Set loaded from current interface. ID: %1").arg(setId));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Calculator operations

KWDataResultInfo* KWDatabase::FindCalculatorInfo(const KWString& calculatorId, const KWString& idString,
                                                 KWDataResultInfoINPArray** list, int* index, KWFEMResultType* type)
{
    // Pairing a list with its type lets a hit tell the caller which list to change and which kind
    // of result to mark. The order decides if more than one list has a match.
    const std::pair<KWDataResultInfoINPArray*, KWFEMResultType> lists[] = {
        {&m_metaData->m_scalarResultInfos, KW_RESTYPE_SCALAR},
        {&m_metaData->m_vectorResultInfos, KW_RESTYPE_VECTOR},
        {&m_metaData->m_tensorResultInfos, KW_RESTYPE_TENSOR},
        {&m_metaData->m_displacementResultInfos, KW_RESTYPE_DISPLACEMENT},
    };
    for (const auto& l : lists) {
        KWDataResultInfoINPArray& infos = *l.first;
        for (int i = 0; i < infos.GetSize(); ++i) {
            KWDataResultInfo* info = infos[i];
            if (!info) {
                wvk::Assert::reportFailedAssert(kSource, __LINE__, "info", nullptr);
                continue;
            }
            // Both the calculator and its key have to match. The outputs are written on a match
            // alone, and the position holds until that list is next changed.
            if (SameText(info->m_calculatorID, calculatorId) && SameText(info->GetKey(), idString)) {
                *list = &infos;
                *index = i;
                *type = l.second;
                return info;
            }
        }
    }
    return nullptr;
}

KWbool KWDatabase::CreateResultCalculator(const KWString& calculatorId, const KWString& idString,
                                          const KWString& initString, KWString* errorMessage)
{
    // Open makes the calculator manager, so before that, or when no factory was registered,
    // nothing can be created.
    if (m_compatibleResCalcs.isNull()) {
        KW_LOG_ERROR(wvk::String("No result calculators available"));
        return false;
    }
    // The registry may have been taken away since Open: then nothing is found.
    const wvk::ref<KWResultCalculatorRegistry> registry =
        m_resultCalculatorRegistry.notNull() ? m_resultCalculatorRegistry : new KWResultCalculatorRegistry;
    if (!m_compatibleResCalcs->addInitStringCalculator(calculatorId, idString, initString, *registry, *m_metaData,
                                                       errorMessage))
        return false;
    // Puts the new result into the meta data, where AddState looks up the IDs it is asked for.
    m_compatibleResCalcs->addResultInfosToMetaData(m_metaData);
    return true;
}

KWbool KWDatabase::RecreateResultCalculator(const KWString& calculatorId, const KWString& idString,
                                            const KWString& initString, KWString* errorMessage)
{
    if (m_compatibleResCalcs.isNull()) {
        KW_LOG_ERROR(wvk::String("No result calculators available"));
        return false;
    }
    const wvk::ref<KWResultCalculatorRegistry> registry =
        m_resultCalculatorRegistry.notNull() ? m_resultCalculatorRegistry : new KWResultCalculatorRegistry;
    if (!m_compatibleResCalcs->recreateInitStringCalculator(calculatorId, idString, initString, *registry, *m_metaData,
                                                            errorMessage))
        return false;
    m_compatibleResCalcs->addResultInfosToMetaData(m_metaData);
    // The record supplies the result's ID, and the list it was found in supplies the type. Without
    // a record nothing is marked, and the call still succeeds.
    KWDataResultInfoINPArray* list = nullptr;
    int index = -1;
    KWFEMResultType type = KW_RESTYPE_UNKNOWN;
    // The recreated calculator's own kind of result is computed anew.
    if (const KWDataResultInfo* info = FindCalculatorInfo(calculatorId, idString, &list, &index, &type))
        MarkResultStale(type, KWIntCoord2D(info->GetID(), -1));
    return true;
}

KWbool KWDatabase::DeleteResultCalculator(const KWString& calculatorId, const KWString& idString)
{
    if (m_compatibleResCalcs.isNull()) {
        KW_LOG_ERROR(wvk::String("No result calculators available"));
        return false;
    }
    // The calculator goes first and its record second. False is also returned if the calculator
    // was removed but no record matched. Results it has computed stay in the models.
    if (!m_compatibleResCalcs->removeCalculator(calculatorId, idString))
        return false;
    KWDataResultInfoINPArray* list = nullptr;
    int index = -1;
    KWFEMResultType type = KW_RESTYPE_UNKNOWN;
    if (!FindCalculatorInfo(calculatorId, idString, &list, &index, &type))
        return false;
    list->RemoveAt(index);
    return true;
}

KWResultCalculator* KWDatabase::CalculatorForParams(KWFEMResultType resultType, KWint resultId)
{
    // Five checks lie between the result ID and a usable calculator. Each reports its failure and
    // gives null, so both callers get by with one test.
    if (!m_compatibleResCalcs.notNull()) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "m_compatibleResCalcs.notNull()", nullptr);
        return nullptr;
    }
    if (!(m_compatibleResCalcs->calculatorCount() > 0)) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "m_compatibleResCalcs->calculatorCount() > 0", nullptr);
        return nullptr;
    }
    // A result without a calculator has to show as an index at or beyond the count, which the next
    // check catches before the index is used.
    const size_t calcIdx = m_compatibleResCalcs->calculatorIndexFromResultId(resultId);
    if (!(calcIdx < m_compatibleResCalcs->calculatorCount())) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "calcIdx < m_compatibleResCalcs->calculatorCount()",
                                        nullptr);
        return nullptr;
    }
    KWResultCalculator* calculator = m_compatibleResCalcs->calculator(calcIdx);
    if (!calculator) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "calculator", nullptr);
        return nullptr;
    }
    if (!(calculator->outputResultType() == resultType)) {
        wvk::Assert::reportFailedAssert(kSource, __LINE__, "calculator->outputResultType() == resultType", nullptr);
        return nullptr;
    }
    return calculator;
}

KWbool KWDatabase::SetResultCalculatorParams(KWFEMResultType resultType, KWint resultId,
                                             const KWResultCalculatorParams& params)
{
    KWResultCalculator* calculator = CalculatorForParams(resultType, resultId);
    if (!calculator)
        return false;
    if (!calculator->setParams(params)) {
        KW_LOG_ERROR(wvk::String("Failed to set calculator parameters for calculator with result '%1'")
                         .arg(calculator->resultName().ToWvkString()));
        return false;
    }
    // Results computed with the former parameters are out of date from here on. Refused parameters
    // returned earlier, so they leave the results unmarked.
    MarkResultStale(resultType, KWIntCoord2D(resultId, -1));
    return true;
}

void KWDatabase::GetResultCalculatorParams(KWFEMResultType resultType, KWint resultId, KWResultCalculatorParams* params)
{
    KWResultCalculator* calculator = CalculatorForParams(resultType, resultId);
    // If no calculator fits, params stays as the caller passed it.
    if (calculator && params)
        calculator->getParams(*params);
}

// ---------------------------------------------------------------------------
// Vector results from displacements

KWbool KWDatabase::CreateVectorResult(KWint displacementResultId, KWbool keepDisplacements, KWbool replace)
{
    // The loaded models are converted first, and the records change after that has worked for all
    // of them. A failure on the way leaves the records alone, but models handled earlier stay
    // converted.
    for (int s = 0; s < m_states.GetSize(); ++s) {
        KWDataState* state = m_states[s];
        for (int m = 0; m < state->GetNumModels(); ++m) {
            KWDataFEMModel* model = state->GetModel(m);
            if (model &&
                !model->CreateVectorResultFromDisplacements(displacementResultId, keepDisplacements, replace)) {
                KW_LOG_ERROR(wvk::String("Error creating vector result."));
                return false;
            }
        }
    }
    KWDataResultInfoINPArray& displacements = m_metaData->m_displacementResultInfos;
    const int index = displacements.FindPositionByID(displacementResultId);
    if (index < 0)
        return true;
    // The vector record starts as a copy of the displacement record and differs in its type. It is
    // made before RemoveAt, because the source record may be deleted along with its slot.
    KWDataResultInfo* vector = new KWDataResultInfo(*displacements[index]);
    vector->m_iResultType = KW_RESTYPE_VECTOR;
    m_metaData->m_vectorResultInfos.Add(vector);
    if (!keepDisplacements)
        displacements.RemoveAt(index);
    return true;
}
