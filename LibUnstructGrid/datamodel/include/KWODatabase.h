#pragma once

// The in-memory FEM database. It reads nothing itself: its reader (a
// KWDataInterface it owns) fills the meta data on Open and the states,
// geometries, results and sets as they are asked for. States are kept in the
// order they were first added; a geometry loaded for one state is shared by
// every state that uses the same geometry id.
//
// Loaded objects that must be read or computed again are kept in the stale
// object set (one reference each); clients register the results they use,
// and DeleteUnreferencedItems drops the rest.

#include "KWBoundingBox.h"
#include "KWDataStateIPArray.h"
#include "KWDatabaseMetaData.h"
#include "KWIntArray.h"
#include "KWIntCoord2D.h"
#include "KWIntCoord2DArray.h"
#include "KWOArray.h"
#include "KWODataInterface.h"
#include "KWODataSet.h"
#include "KWODataState.h"
#include "KWOResultCalculatorManager.h"
#include "KWOResultCalculatorRegistry.h"
#include "KWRealArray.h"
#include "KWRefCountClass.h"
#include "KWStaleObjectSet.h"
#include "KWStateSpec.h"
#include "KWString.h"
#include "KWStringArray.h"
#include "KWTypes.h"
#include "KWValueTypes.h"

#include "wvk/Logger.h"

#include <cstdint>
#include <map>

class KWDataFEMGeometry;
class KWDataFEMModel;
class KWError;
class KWProgress;

// Plain pointer lists of the queries: they hold no references.
typedef KWOArray<KWDataFEMModel*> KWDataFEMModelPtrArray;

class KWDatabase : public KWRefCountClass {
public:
    // The database owns the reader (null allowed: nothing can be opened).
    explicit KWDatabase(KWDataInterface* dataInterface);
    // Nothing else may still reference the database.
    ~KWDatabase() override;
    KWDatabase(const KWDatabase&) = delete;
    KWDatabase& operator=(const KWDatabase&) = delete;

    // False without a reader.
    virtual bool IsOpen() const;
    // Opens the reader with the file names, reads the meta data, rebuilds
    // the calculator manager from the registry and applies the default
    // displacement scale factors. Loaded states stay.
    virtual KWbool Open(KWProgress* progress, KWError* error);
    // Closes the reader only; states, meta data and sets stay usable.
    virtual void Close();
    // Close and Open again; keeps each state whose state name is still
    // listed when the source is otherwise unchanged, else drops it. A failed
    // reopen clears the database.
    virtual KWbool Reload(KWProgress* progress, KWError* error);
    // Reads the meta data again and applies the default scale factors.
    virtual KWbool UpdateMetaData(KWProgress* progress, KWError* error);
    // Loads the state's requested models with their geometries (shared with
    // other states by geometry id), results (kept unless stale or forced)
    // and sets, and runs the calculators of calculated results. False at
    // the first failure; what was loaded before it stays. Without a reader
    // nothing is loaded (true).
    virtual KWbool AddState(KWint stateId, const KWStateSpec& spec, KWbool forceReload, KWProgress* progress,
                            KWError* error);
    // AddState for each id in order; false at the first failure (and for a
    // null list).
    virtual KWbool AddStates(const KWIntArray* stateIds, const KWStateSpec& spec, KWbool forceReload,
                             KWProgress* progress);
    // Drops every state that only the database holds (stale ones, or all
    // with DeleteAllUnreferenced) and the unreferenced results of the
    // others. Always true.
    virtual KWbool DeleteUnreferencedItems();
    // Reads the listed sets the set manager does not hold yet over every
    // loaded geometry; false for an id without set record or a failed read.
    virtual KWbool AddSets(const KWIntArray* setIds, KWError* error);
    // Drops states, meta data and sets; the reader, file names, scale
    // factors, client registers and stale objects stay. True.
    virtual KWbool Clear();

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }

    KWDataInterface* GetDataInterface() { return m_dataInterface; }
    const KWDataInterface* GetDataInterface() const { return m_dataInterface; }
    void SetFileName(const KWString& fileName);
    void SetFileNames(const KWStringArray& fileNames);
    const KWStringArray& GetFileNames() const { return m_fileNames; }

    KWDatabaseMetaData* GetMetaData() { return m_metaData; }
    const KWDatabaseMetaData* GetMetaData() const { return m_metaData; }
    KWDataSetManager* GetDataSetManager() { return m_dataSetManager; }
    const KWDataSetManager* GetDataSetManager() const { return m_dataSetManager; }

    // ---- States ----
    int GetNumStates() const { return m_states.GetSize(); }
    // Null outside the list.
    KWDataState* GetState(int index);
    const KWDataState* GetState(int index) const;
    // The first state with that id, or null.
    KWDataState* GetStateById(int stateId);
    const KWDataState* GetStateById(int stateId) const;
    int FindStateIndex(int stateId) const;

    // ---- Displacement scale factors ----
    // Hands the factor to every state and records it for the result id.
    void SetDisplacementScaleFactor(KWint resultId, const KWIntCoord2D& vectorResultKey, double factor);
    // The recorded factor, or UNDEFINED_DOUBLE.
    double GetDisplacementScaleFactor(KWint resultId) const;
    // Forgets the records; the states keep what they were given.
    void ClearDisplacementScaleFactors();

    // ---- Queries over the loaded states ----
    // A null or empty id list restricts nothing. The pointer lists are
    // appended to (never emptied first) and hold no references.

    // The first model with that id of the first state with that id.
    KWDataFEMModel* GetModel(KWint stateId, KWint modelId);
    const KWDataFEMModel* GetModel(KWint stateId, KWint modelId) const;
    // Each distinct geometry of the listed models of the listed states once,
    // in the order first met.
    void GetGeometries(KWDataFEMGeometryPtrArray* geometries, const KWIntArray* stateIds = nullptr,
                       const KWIntArray* modelIds = nullptr) const;
    // The listed models (in the order of the id lists) whose geometry has
    // that id; every listed model for a negative geometry id.
    void GetModels(KWint geometryId, KWDataFEMModelPtrArray* models, const KWIntArray* stateIds = nullptr,
                   const KWIntArray* modelIds = nullptr) const;
    // The first distinct geometry with that id, or null.
    KWDataFEMGeometry* FindGeometry(KWint geometryId) const;
    // The node id (kind 1) or element id (kinds 4 to 7) of the item's fifth
    // id, an index within the part (geometry id, part id); -1 otherwise.
    KWint GetItemId(KWint itemKind, const KWSubItemSpec* item) const;
    // The smallest of 0 .. n - 1 that no loaded geometry has, else n.
    KWint GetFreeGeometryId() const;
    bool HasUniqueGeometryIds() const;
    // The largest part count of the listed states over the listed models;
    // state receives the first state that reaches it (untouched for 0).
    KWint GetMaxNumParts(const KWIntArray* stateIds = nullptr, const KWIntArray* modelIds = nullptr,
                         KWDataState** state = nullptr) const;
    // The item spec of a global part index in the state GetMaxNumParts
    // picks; unset when there is none.
    KWItemSpec GetPartItemSpec(KWint globalPartIndex, const KWIntArray* stateIds = nullptr,
                               const KWIntArray* modelIds = nullptr) const;
    // The union of the states' boxes; false (box reset) without states.
    KWbool GetBoundingBox(KWBoundingBox* box, KWint displacementsId, KWint transformationsId) const;

    // ---- Stale objects ----
    bool IsStale(KWRefCountClass* object) const;
    void ClearStaleObjects() { m_staleObjects.Clear(); }
    // Applications may mark loaded states stale through it.
    KWStaleObjectSet& GetStaleObjects() { return m_staleObjects; }
    const KWStaleObjectSet& GetStaleObjects() const { return m_staleObjects; }
    // Marks the result of that type and key (displacements by the key's
    // result id) of every model of every state.
    void MarkResultStale(KWFEMResultType type, const KWIntCoord2D& key);
    void MarkScalarResultStale(const KWIntCoord2D& key);
    void MarkTransformationStale(KWint id);
    // The distinct geometries of the models with that id in all states.
    void MarkGeometriesStale(KWint modelId);

    // ---- Referenced results, per client ----
    void SetReferencedResults(std::uint64_t client, const KWIntCoord2DArray& scalarKeys,
                              const KWIntCoord2DArray& vectorKeys);
    void RemoveReferencedResults(std::uint64_t client);
    // Adds each client's keys the targets do not hold yet, clients in key
    // order; the targets are not emptied first.
    void GetReferencedResults(KWIntCoord2DArray* scalarKeys, KWIntCoord2DArray* vectorKeys) const;
    bool GetDeleteAllUnreferenced() const { return m_deleteAllUnreferenced; }
    void SetDeleteAllUnreferenced(bool deleteAll) { m_deleteAllUnreferenced = deleteAll; }

    // ---- Result calculators ----
    // Takes effect at the next Open.
    void SetResultCalculatorRegistry(KWResultCalculatorRegistry* registry);
    KWResultCalculatorRegistry* GetResultCalculatorRegistry() const { return m_resultCalculatorRegistry.p(); }
    // Null until an Open with a non-empty registry.
    KWResultCalculatorManager* GetResultCalculatorManager() const { return m_compatibleResCalcs.p(); }
    // Adds a calculator made with the options and lists its result in the
    // meta data; the manager's reason for a refusal goes to errorMessage.
    KWbool CreateResultCalculator(const KWString& calculatorId, const KWString& idString, const KWString& initString,
                                  KWString* errorMessage);
    // Gives the calculator new options and marks its loaded results stale.
    KWbool RecreateResultCalculator(const KWString& calculatorId, const KWString& idString, const KWString& initString,
                                    KWString* errorMessage);
    // Removes the calculator and its result record; false when either is
    // missing.
    KWbool DeleteResultCalculator(const KWString& calculatorId, const KWString& idString);
    // Hands the parameters to the calculator of that result and marks its
    // loaded results stale.
    KWbool SetResultCalculatorParams(KWFEMResultType resultType, KWint resultId,
                                     const KWResultCalculatorParams& params);
    void GetResultCalculatorParams(KWFEMResultType resultType, KWint resultId, KWResultCalculatorParams* params);

    // Every model derives the vector result (id, -1) from its displacements
    // with that id; the meta data gains a vector record for it (and loses
    // the displacement record unless kept).
    KWbool CreateVectorResult(KWint displacementResultId, KWbool keepDisplacements, KWbool replace);

private:
    struct ModelLoad;
    template <class Kind>
    bool LoadResults(ModelLoad& load);
    bool LoadModel(ModelLoad& load, int modelId, const KWResultCalculatorManager::RequiredCalculators& calculators);
    void RunCalculators(KWDataFEMModel* model, const KWResultCalculatorManager::RequiredCalculators& calculators);
    // The calculator's result record, searched in the scalar, vector,
    // tensor and displacement records; null when none matches.
    KWDataResultInfo* FindCalculatorInfo(const KWString& calculatorId, const KWString& idString,
                                         KWDataResultInfoINPArray** list, int* index, KWFEMResultType* type);
    // The calculator of the result after the checks of the parameter calls.
    KWResultCalculator* CalculatorForParams(KWFEMResultType resultType, KWint resultId);
    bool HasDataInterface();
    void ApplyDefaultScaleFactors();
    // The distinct geometries of all models of all states.
    void CollectGeometries(KWDataFEMGeometryPtrArray* geometries) const;

protected:
    typedef std::map<std::uint64_t, KWIntCoord2DArray> ClientKeys;

    // Derived databases replace steps of Open, Reload and AddState and reach
    // the fields they work on.
    KWint m_id;
    KWString m_reservedText1;
    KWStringArray m_fileNames;
    KWString m_reservedText2;
    KWDataInterface* m_dataInterface;
    KWDatabaseMetaData* m_metaData;
    KWDataSetManager* m_dataSetManager;
    KWDataStateIPArray m_states;
    KWIntArray m_scaleFactorResultIds;
    KWRealArray m_scaleFactors;
    KWint m_lastStateInfoIndex;
    ClientKeys m_referencedScalarResults;
    ClientKeys m_referencedVectorResults;
    wvk::ref<wvk::Logger> m_logger;
    KWStaleObjectSet m_staleObjects;
    bool m_deleteAllUnreferenced;
    wvk::ref<KWResultCalculatorRegistry> m_resultCalculatorRegistry;
    wvk::ref<KWResultCalculatorManager> m_compatibleResCalcs;
};
