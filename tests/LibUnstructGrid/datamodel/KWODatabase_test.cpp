/*
 * Runs KWDatabase against an in-memory reader, so opening, reloading, querying and cleaning up are
 * checked without data on disk. Catalogue is the source of the meta data: the reader fills from it
 * on each read, and a test edits it between calls to simulate a source that has changed. Loaded
 * states do not come from the reader; TestDatabase puts hand-built ones straight into the
 * database, and TwoStates bundles a pair that matches the default catalogue. The objects are
 * reference counted and start without an owner, so Held or an explicit AddRef must keep them
 * alive, and many expectations count those references.
 */
#include "KWODatabase.h"

#include "AssertRecorder.h"
#include "KWDataModelTestUtil.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWTestReaders.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace kwo_database_test {
namespace {

using datamodeltest::Held;
using datamodeltest::MakeCubePart;
using datamodeltest::MakeGeometryWithParts;
using datamodeltest::MakeScalar;
using datamodeltest::TwoQuads;
using femparttest::Lines;
using femparttest::LogCapture;
using testreaders::Ints;
using testreaders::MemoryReader;
using testreaders::Pairs;
using testreaders::SumFactory;

// Converts keys to standard pairs so that whole lists can be compared in one expectation. The
// order is kept, so such a comparison also checks the order in which the database added the keys.
std::vector<std::pair<int, int>> Keys(const KWIntCoord2DArray& keys)
{
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < keys.GetNum(); ++i)
        pairs.emplace_back(keys.Get(i).x, keys.Get(i).y);
    return pairs;
}

// A database whose states the tests build by hand.
class TestDatabase : public KWDatabase {
public:
    using KWDatabase::KWDatabase;
    // Adds to the state list directly, without Open. The list takes a reference of its own, which
    // becomes the sole one for a state fresh from MakeState.
    void Inject(KWDataState* state) { m_states.Add(state); }
};

// What the reader's meta data holds; changed between Open and Reload.
struct Catalogue {
    // The two id lists run in parallel: geometries[i] belongs to models[i]. On Reload a kept
    // model's geometry takes the id at the model's position, and the geometry list may be the
    // shorter one.
    struct State {
        int id;
        const wchar_t* name; // null: no name
        std::vector<int> models;
        std::vector<int> geometries;
    };
    // Mirrors what TwoStates builds, except that model 3 of state 11 is not listed. The names
    // matter as much as the ids, because Reload matches loaded states to these entries by name.
    std::vector<State> states = {{10, L"S10", {1, 2}, {0, 1}}, {11, L"S11", {1, 2}, {0, 3}}};
    std::vector<int> setIds = {1};
    float defaultScale30 = 2.0f;
    // As a float this is about 1.00000048, four steps above 1.0f, so it checks the tolerance of
    // the comparison with 1.0 and not plain equality.
    float defaultScale31 = 1.0000005f;
    const wchar_t* fileName = L"from reader";

    // Appends and clears nothing, so list sizes stay right over repeated reads just when the
    // database empties its meta data beforehand. The infos are handed over to the arrays; nothing
    // here frees them.
    void Fill(KWDatabaseMetaData* metaData) const
    {
        // Open replaces this with the first of the database's own file names if it has one.
        // UpdateMetaData does not, which is how the tests tell the two apart.
        metaData->m_description.m_fileName = fileName;
        // The model ids are fixed whatever the states list, so a test can drop or rename states
        // without also changing the model list.
        for (int id : {1, 2, 3}) {
            KWDataFEMModelInfo* model = new KWDataFEMModelInfo;
            model->SetID(id);
            model->m_bFlag = true;
            metaData->m_femModelInfos.Add(model);
        }
        for (const State& s : states) {
            KWDataStateInfo* info = new KWDataStateInfo;
            info->SetID(s.id);
            // A null name leaves the info's name unset, which gives Reload an unnamed state to
            // match against.
            if (s.name)
                info->SetName(s.name);
            for (int m : s.models)
                info->m_modelIDs.Add(m);
            for (int g : s.geometries)
                info->m_geometryIDs.Add(g);
            metaData->m_stateInfos.Add(info);
        }
        KWDataFEMGeometryInfo* geometry = new KWDataFEMGeometryInfo;
        geometry->m_geometryIDs.Add(0);
        metaData->m_geometryInfos.Add(geometry);
        const std::pair<int, float> displacements[] = {{30, defaultScale30}, {31, defaultScale31}};
        for (const auto& d : displacements) {
            KWDataResultInfo* info = new KWDataResultInfo;
            info->SetID(d.first);
            info->m_fDefaultScaleFactor = d.second;
            metaData->m_displacementResultInfos.Add(info);
        }
        for (int id : setIds) {
            KWDataSetInfo* set = new KWDataSetInfo;
            set->SetID(id);
            metaData->m_setInfos.Add(set);
        }
    }
};

// The lambda captures the pointer and not a copy, so edits to the catalogue show up at the next
// read. The catalogue must therefore outlive the reader. The 7 is the type that Open reports in
// its log line.
MemoryReader* MakeReader(const Catalogue* catalogue)
{
    MemoryReader* reader = new MemoryReader(7);
    reader->fillMetaData = [catalogue](KWDatabaseMetaData* metaData) {
        catalogue->Fill(metaData);
        return true;
    };
    return reader;
}

// The model takes a reference to the geometry, so one geometry can be shared by several models.
// Null is accepted and gives a model without parts, as model 3 of TwoStates needs.
KWDataFEMModel* MakeModel(int id, KWDataFEMGeometry* geometry)
{
    KWDataFEMModel* model = new KWDataFEMModel;
    model->SetId(id);
    model->SetGeometry(geometry);
    return model;
}

// Models keep the order of the vector, so GetModel(0) is the first one passed in.
KWDataState* MakeState(int id, const std::vector<KWDataFEMModel*>& models)
{
    KWDataState* state = new KWDataState;
    state->SetId(id);
    for (KWDataFEMModel* model : models)
        state->AddModel(model);
    return state;
}

// Displacements with the part's own nodes as displaced positions.
KWDataDisplacements* MakeDisplacements(int id, const KWDataFEMGeometry* geometry)
{
    KWDataDisplacements* displacements = new KWDataDisplacements;
    displacements->SetResultID(id);
    for (int p = 0; p < geometry->GetNumParts(); ++p) {
        KWDataPartDisplacements* part = new KWDataPartDisplacements;
        // The nodes are copied, so the displaced positions are an object apart from the geometry's
        // own nodes.
        part->SetNodes(new KWNodes(*geometry->GetPart(p)->GetNodes()));
        displacements->AddPart(part);
    }
    return displacements;
}

// State 10: model 1 on geometry A (id 0, 2 parts), model 2 on B (id 1, 3
// parts). State 11: model 1 on A, model 2 on C (id 3, 1 part), model 3
// without a geometry.
struct TwoStates {
    // States are injected before any Open, so each test decides when meta data is read. Until then
    // the states have models and geometries but no state info.
    TwoStates()
        : a(MakeGeometryWithParts(0, 2)), b(MakeGeometryWithParts(1, 3)), c(MakeGeometryWithParts(3, 1)),
          database(new TestDatabase(MakeReader(&catalogue)))
    {
        database->AddRef();
        s10 = MakeState(10, {MakeModel(1, a.get()), MakeModel(2, b.get())});
        s11 = MakeState(11, {MakeModel(1, a.get()), MakeModel(2, c.get()), MakeModel(3, nullptr)});
        database->Inject(s10);
        database->Inject(s11);
    }
    // Runs before the members are destroyed, so the database gives up its states and reader while
    // the catalogue and the three geometries still exist.
    ~TwoStates() { database->Release(); }

    // Must stay ahead of database: the constructor passes this member's address to the reader
    // while it initialises the members in declaration order.
    Catalogue catalogue;
    Held<KWDataFEMGeometry> a;
    Held<KWDataFEMGeometry> b;
    Held<KWDataFEMGeometry> c;
    TestDatabase* database;
    // Plain pointers without a reference of their own. Once a Reload or a clean-up drops a state
    // they dangle, so a test that looks at a dropped state wraps it in Held first.
    KWDataState* s10 = nullptr;
    KWDataState* s11 = nullptr;
};

TEST(KWDatabase, OpenReadsTheMetaDataAndLogsInOrder)
{
    Catalogue catalogue;
    Held<KWDatabase> database(new KWDatabase(MakeReader(&catalogue)));
    EXPECT_FALSE(database->IsOpen());
    EXPECT_EQ(database->GetId(), -1);
    KWStringArray names;
    names.Add(KWString(L"first.mem"));
    names.Add(KWString(L"second.mem"));
    database->SetFileNames(names);
    database->SetId(4);

    // The second argument is the most detailed level captured. Level 3 includes the progress lines
    // expected below, while tests that pass 1 see just the errors.
    LogCapture log("qen.wvk.unstruct", 3);
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    EXPECT_TRUE(database->IsOpen());
    std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "3:KWDatabase::Open() called. Database ID: 4");
    EXPECT_EQ(lines[1], "3:Interface created. Type: 7");
    // Compares the start of the line alone, since the time that follows differs from run to run.
    EXPECT_EQ(lines[2].rfind("3:Database opened. Time used: ", 0), 0u) << lines[2];

    // This pointer is used again after Close and two more Opens, so the database has to refill the
    // same meta data object and not replace it.
    const KWDatabaseMetaData* metaData = database->GetMetaData();
    EXPECT_EQ(metaData->m_description.m_fileName, KWString(L"first.mem"));
    EXPECT_EQ(metaData->m_stateInfos.GetSize(), 2);
    // 2.0 differs from 1.0, 1.0000005 lies within the relative 1e-6.
    EXPECT_EQ(database->GetDisplacementScaleFactor(30), 2.0);
    // DBL_MAX is the answer for a result without a recorded factor; a default that counts as 1.0
    // is not recorded.
    EXPECT_EQ(database->GetDisplacementScaleFactor(31), DBL_MAX);
    EXPECT_EQ(database->GetResultCalculatorManager(), nullptr);

    // Close touches only the reader; Open again re-reads without doubling.
    database->Close();
    EXPECT_FALSE(database->IsOpen());
    EXPECT_EQ(metaData->m_stateInfos.GetSize(), 2);
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    EXPECT_EQ(metaData->m_stateInfos.GetSize(), 2);

    // One name: the list becomes exactly that name; none: the reader's name
    // stays in the meta data.
    database->SetFileName(KWString(L"only.mem"));
    EXPECT_EQ(database->GetFileNames().GetNum(), 1);
    database->SetFileNames(KWStringArray());
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    EXPECT_EQ(metaData->m_description.m_fileName, KWString(L"from reader"));
}

TEST(KWDatabase, OpenFailuresAreLoggedAndReported)
{
    Catalogue catalogue;
    MemoryReader* reader = MakeReader(&catalogue);
    Held<KWDatabase> database(new KWDatabase(reader));
    LogCapture log("qen.wvk.unstruct", 1);

    reader->failOpen = true;
    EXPECT_FALSE(database->Open(nullptr, nullptr));
    reader->failOpen = false;
    // Adds one model and then reports failure, so the test can tell a partly filled meta data
    // object from one that was cleared after the error.
    reader->fillMetaData = [](KWDatabaseMetaData* metaData) {
        metaData->m_femModelInfos.Add(new KWDataFEMModelInfo);
        return false;
    };
    EXPECT_FALSE(database->Open(nullptr, nullptr));
    // A failed read leaves what the reader got to.
    EXPECT_EQ(database->GetMetaData()->m_femModelInfos.GetSize(), 1);
    EXPECT_FALSE(database->UpdateMetaData(nullptr, nullptr));
    // The first line comes from the failed open. The other two come from the failing fill, once
    // through Open and once through UpdateMetaData.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"1:Error opening database via interface.",
                                                    "1:Error getting meta data from interface.",
                                                    "1:Error getting meta data from interface."}));
}

TEST(KWDatabase, WithoutReaderNothingOpens)
{
    Held<KWDatabase> database(new KWDatabase(nullptr));
    LogCapture log("qen.wvk.unstruct", 1);
    EXPECT_FALSE(database->IsOpen());
    database->Close();
    EXPECT_FALSE(database->Open(nullptr, nullptr));
    EXPECT_FALSE(database->UpdateMetaData(nullptr, nullptr));
    EXPECT_FALSE(database->Reload(nullptr, nullptr));
    EXPECT_TRUE(database->DeleteUnreferencedItems());
    // Open and UpdateMetaData log one line each and Reload logs two: the missing interface, then
    // its own error. The other calls add no error, and with no states the clean-up still succeeds.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"1:No data interface available.", "1:No data interface available.",
                                                    "1:No data interface available.",
                                                    "1:Error reloading database, file not found."}));
}

TEST(KWDatabase, UpdateMetaDataRereadsWithoutTouchingTheRest)
{
    Catalogue catalogue;
    Held<KWDatabase> database(new KWDatabase(MakeReader(&catalogue)));
    database->SetFileName(KWString(L"x.mem"));
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    // Open recorded 2.0 for result 30 and nothing for 31. The new defaults swap the roles: 1.0 for
    // 30 writes nothing, so the old 2.0 survives, while 4.0 for 31 creates a record.
    catalogue.defaultScale30 = 1.0f;
    catalogue.defaultScale31 = 4.0f;
    catalogue.states.pop_back();
    ASSERT_TRUE(database->UpdateMetaData(nullptr, nullptr));
    EXPECT_EQ(database->GetMetaData()->m_stateInfos.GetSize(), 1);
    // The file name is not copied again; a factor of 1.0 leaves the record.
    EXPECT_EQ(database->GetMetaData()->m_description.m_fileName, KWString(L"from reader"));
    EXPECT_EQ(database->GetDisplacementScaleFactor(30), 2.0);
    EXPECT_EQ(database->GetDisplacementScaleFactor(31), 4.0);
}

TEST(KWDatabase, OpenBuildsTheCalculatorManagerOnlyFromAFilledRegistry)
{
    Catalogue catalogue;
    Held<KWDatabase> database(new KWDatabase(MakeReader(&catalogue)));
    wvk::ref<KWResultCalculatorRegistry> registry(new KWResultCalculatorRegistry);
    database->SetResultCalculatorRegistry(registry.p());
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    // An empty registry counts as none: no manager is built although a registry is set.
    EXPECT_EQ(database->GetResultCalculatorManager(), nullptr);

    registry->registerFactory("sum", new SumFactory);
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    KWResultCalculatorManager* manager = database->GetResultCalculatorManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->calculatorCount(), 1u);
    // Fill adds no scalar results, so this entry comes from the calculator that Open set up.
    // Finding it shows that calculated results are announced in the meta data next to those of the
    // reader.
    ASSERT_NE(database->GetMetaData()->m_scalarResultInfos.FindByID(4242000), nullptr);

    // A new Open builds a new manager (the old one is held here so that its
    // address is not reused); without a registry none.
    const wvk::ref<KWResultCalculatorManager> previous(manager);
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    EXPECT_NE(database->GetResultCalculatorManager(), manager);
    // The local reference is the last one, so the database has let go of the manager it replaced.
    EXPECT_EQ(previous->refCount(), 1);
    database->SetResultCalculatorRegistry(nullptr);
    EXPECT_EQ(registry->refCount(), 1);
    ASSERT_TRUE(database->Open(nullptr, nullptr));
    EXPECT_EQ(database->GetResultCalculatorManager(), nullptr);
}

TEST(KWDatabase, ReloadKeepsStatesByNameWhenTheSourceIsUnchanged)
{
    TwoStates f;
    ASSERT_TRUE(f.database->Open(nullptr, nullptr));
    // Without this reference s10 would be destroyed when Reload drops it, and its count could not
    // be read afterwards.
    Held<KWDataState> held10(f.s10);
    // Before the reload the info is found by id: 11 is the second entry of the catalogue.
    EXPECT_EQ(f.s11->GetStateInfo(), f.database->GetMetaData()->m_stateInfos[1]);

    // S10 is gone; S11 has a new id, lists only model 1, on geometry 5.
    f.catalogue.states = {{21, L"S11", {1}, {5}}};
    ASSERT_TRUE(f.database->Reload(nullptr, nullptr));
    ASSERT_EQ(f.database->GetNumStates(), 1);
    EXPECT_EQ(f.database->GetState(0), f.s11);
    EXPECT_EQ(held10->GetRefCount(), 1); // released by the database
    EXPECT_EQ(f.s11->GetId(), 21);
    // Model 3 has no geometry and stays; model 2 is not listed any more.
    std::vector<int> models;
    for (int m = 0; m < f.s11->GetNumModels(); ++m)
        models.push_back(f.s11->GetModel(m)->GetId());
    EXPECT_EQ(models, (std::vector<int>{1, 3}));
    EXPECT_EQ(f.a->GetID(), 5);

    // A geometry list shorter than the model list: the model past it keeps
    // its geometry's id.
    f.catalogue.states = {{21, L"S11", {3, 1}, {6}}};
    ASSERT_TRUE(f.database->Reload(nullptr, nullptr));
    EXPECT_EQ(f.a->GetID(), 5);
    EXPECT_EQ(f.s11->GetNumModels(), 2);

    // An empty geometry list keeps every model; two unnamed states match.
    f.catalogue.states = {{30, nullptr, {}, {}}};
    ASSERT_TRUE(f.database->Reload(nullptr, nullptr));
    EXPECT_EQ(f.database->GetNumStates(), 0); // S11 is not unnamed
}

TEST(KWDatabase, ReloadDropsEveryStateWhenAListChanged)
{
    struct Change {
        const char* what;
        void (*apply)(Catalogue&);
    };
    const Change changes[] = {
        {"one more set", [](Catalogue& c) { c.setIds.push_back(2); }},
        {"a repeated set",
         [](Catalogue& c) {
             c.setIds = {1, 1};
         }},
    };
    for (const Change& change : changes) {
        TwoStates f;
        ASSERT_TRUE(f.database->Open(nullptr, nullptr));
        change.apply(f.catalogue);
        // Dropping the states is not a failure: the source was read, so Reload returns true. A
        // fresh fixture for each change is needed because the states are gone afterwards.
        EXPECT_TRUE(f.database->Reload(nullptr, nullptr)) << change.what;
        EXPECT_EQ(f.database->GetNumStates(), 0) << change.what;
    }

    // Unchanged: both names still listed, both states stay.
    TwoStates f;
    ASSERT_TRUE(f.database->Open(nullptr, nullptr));
    ASSERT_TRUE(f.database->Reload(nullptr, nullptr));
    EXPECT_EQ(f.database->GetNumStates(), 2);
}

TEST(KWDatabase, FailedReloadClearsTheDatabase)
{
    TwoStates f;
    ASSERT_TRUE(f.database->Open(nullptr, nullptr));
    KWDataSet* set = new KWDataSet;
    f.database->GetDataSetManager()->AddSet(set);
    // Replaces the 2.0 that Open recorded, so the 3.0 read at the end shows that the record
    // outlived both the failed reload and the clearing.
    f.database->SetDisplacementScaleFactor(30, KWIntCoord2D(-1, -1), 3.0);
    static_cast<MemoryReader*>(f.database->GetDataInterface())->failOpen = true;

    LogCapture log("qen.wvk.unstruct", 1);
    EXPECT_FALSE(f.database->Reload(nullptr, nullptr));
    // Reload goes through opening the reader, so the open error comes first and the reload error
    // follows.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"1:Error opening database via interface.",
                                                    "1:Error reloading database, file not found."}));
    EXPECT_EQ(f.database->GetNumStates(), 0);
    EXPECT_EQ(f.database->GetMetaData()->m_stateInfos.GetSize(), 0);
    EXPECT_EQ(f.database->GetDataSetManager()->GetNumSets(), 0);
    // Clear keeps the scale-factor records and the file names.
    EXPECT_EQ(f.database->GetDisplacementScaleFactor(30), 3.0);
}

TEST(KWDatabase, ScaleFactorsReachTheStatesAndAreRecorded)
{
    TwoStates f;
    KWDataFEMModel* model = f.s10->GetModelById(1);
    model->AddDisplacements(MakeDisplacements(30, f.a.get()));
    f.database->SetDisplacementScaleFactor(30, KWIntCoord2D(-1, -1), 3.0);
    EXPECT_EQ(model->GetDisplacementsById(30)->GetPart(0)->GetScaleFactor(), 3.0);
    EXPECT_EQ(f.database->GetDisplacementScaleFactor(30), 3.0);
    f.database->SetDisplacementScaleFactor(30, KWIntCoord2D(-1, -1), 0.5);
    // No loaded model has displacements 32. The factor is recorded all the same.
    f.database->SetDisplacementScaleFactor(32, KWIntCoord2D(-1, -1), 6.0);
    EXPECT_EQ(f.database->GetDisplacementScaleFactor(30), 0.5);
    EXPECT_EQ(f.database->GetDisplacementScaleFactor(32), 6.0);

    // Opening applies the default 2.0 to the loaded states as well.
    ASSERT_TRUE(f.database->Open(nullptr, nullptr));
    EXPECT_EQ(model->GetDisplacementsById(30)->GetPart(1)->GetScaleFactor(), 2.0);

    // Forgets the records without touching loaded displacements, which keep the 2.0 they were last
    // given.
    f.database->ClearDisplacementScaleFactors();
    EXPECT_EQ(f.database->GetDisplacementScaleFactor(30), DBL_MAX);
    EXPECT_EQ(model->GetDisplacementsById(30)->GetPart(1)->GetScaleFactor(), 2.0);
}

TEST(KWDatabase, QueriesWithoutStates)
{
    Held<KWDatabase> database(new KWDatabase(nullptr));
    KWBoundingBox box;
    // A non-null start value shows that GetMaxNumParts leaves the output pointer alone when it
    // finds no state; a null start could not tell that from writing null.
    Held<KWDataState> sentinel(new KWDataState);
    KWDataState* state = sentinel.get();
    EXPECT_EQ(database->GetModel(1, 1), nullptr);
    EXPECT_EQ(database->FindGeometry(0), nullptr);
    EXPECT_EQ(database->GetFreeGeometryId(), 0);
    EXPECT_TRUE(database->HasUniqueGeometryIds());
    EXPECT_EQ(database->GetMaxNumParts(nullptr, nullptr, &state), 0);
    EXPECT_EQ(state, sentinel.get());
    EXPECT_EQ(database->GetPartItemSpec(0), KWItemSpec());
    EXPECT_FALSE(database->GetBoundingBox(&box, -1, -1));
    KWBoundingBox reset;
    reset.Reset();
    // The box is reset even though the call returns false, so a caller's earlier contents do not
    // survive a query without result.
    EXPECT_EQ(box, reset);
}

TEST(KWDatabase, QueriesOverTwoStatesSharingAGeometry)
{
    TwoStates f;
    EXPECT_EQ(f.database->GetModel(11, 2), f.s11->GetModel(1));
    EXPECT_EQ(f.database->GetModel(12, 1), nullptr);
    EXPECT_EQ(f.database->GetModel(10, 3), nullptr);

    KWDataFEMGeometryPtrArray geometries;
    f.database->GetGeometries(&geometries);
    // A is used by model 1 of both states but is listed once, in the order of first use.
    ASSERT_EQ(geometries.GetSize(), 3);
    EXPECT_EQ(geometries[0], f.a.get());
    EXPECT_EQ(geometries[1], f.b.get());
    EXPECT_EQ(geometries[2], f.c.get());
    EXPECT_EQ(f.a->GetRefCount(), 3); // the list holds no reference

    // Appended to a list that holds C already; restricted to state 11.
    KWDataFEMGeometryPtrArray some;
    some.Add(f.c.get());
    const KWIntArray state11 = Ints({11});
    f.database->GetGeometries(&some, &state11, nullptr);
    // C was in the list before the call, so state 11 adds just A. The duplicate check covers what
    // the caller put there as well.
    ASSERT_EQ(some.GetSize(), 2);
    EXPECT_EQ(some[1], f.a.get());
    const KWIntArray model2 = Ints({2});
    // An empty filter means no restriction, the same as null. Model 2 is therefore looked up in
    // both states, which gives B and C.
    const KWIntArray none;
    KWDataFEMGeometryPtrArray ofModel2;
    f.database->GetGeometries(&ofModel2, &none, &model2);
    EXPECT_EQ(ofModel2.GetSize(), 2);

    KWDataFEMModelPtrArray models;
    // With -1 the geometry does not matter, so the count is 2 + 3 models. A real id such as 0
    // leaves out models without a geometry.
    f.database->GetModels(-1, &models);
    EXPECT_EQ(models.GetSize(), 5); // also the model without geometry
    KWDataFEMModelPtrArray onA;
    f.database->GetModels(0, &onA);
    ASSERT_EQ(onA.GetSize(), 2);
    EXPECT_EQ(onA[0], f.s10->GetModel(0));
    EXPECT_EQ(onA[1], f.s11->GetModel(0));
    // Listed states in list order (unknown ids skipped), listed models.
    KWDataFEMModelPtrArray listed;
    const KWIntArray states = Ints({11, 99, 10});
    f.database->GetModels(-1, &listed, &states, &model2);
    ASSERT_EQ(listed.GetSize(), 2);
    EXPECT_EQ(listed[0], f.s11->GetModel(1));
    EXPECT_EQ(listed[1], f.s10->GetModel(1));

    EXPECT_EQ(f.database->FindGeometry(3), f.c.get());
    EXPECT_EQ(f.database->FindGeometry(2), nullptr);
    EXPECT_EQ(f.database->GetFreeGeometryId(), 2); // ids 0, 1, 3
    EXPECT_TRUE(f.database->HasUniqueGeometryIds());

    // Parts: state 10 has 2 + 3, state 11 has 2 + 1.
    KWDataState* best = nullptr;
    EXPECT_EQ(f.database->GetMaxNumParts(nullptr, nullptr, &best), 5);
    EXPECT_EQ(best, f.s10);
    const KWIntArray model1 = Ints({1});
    best = nullptr;
    EXPECT_EQ(f.database->GetMaxNumParts(nullptr, &model1, &best), 2);
    EXPECT_EQ(best, f.s10); // the first that reaches the maximum
    EXPECT_EQ(f.database->GetMaxNumParts(&state11, nullptr, &best), 3);
    EXPECT_EQ(best, f.s11);
    // Global index 2 of state 10 is B's first part (id 1).
    EXPECT_EQ(f.database->GetPartItemSpec(2), KWItemSpec(10, 2, 1, 1));
    // State 11 and model 2 leave just C with its single part. Index 0 is valid and index 1 is past
    // the end, which gives a default item spec and no error.
    EXPECT_EQ(f.database->GetPartItemSpec(1, &state11, &model2), KWItemSpec());
    EXPECT_EQ(f.database->GetPartItemSpec(0, &state11, &model2), KWItemSpec(11, 2, 3, 1));

    KWBoundingBox box;
    ASSERT_TRUE(f.database->GetBoundingBox(&box, -1, -1));
    KWBoundingBox expected;
    expected.Reset();
    // The expected box is the union over the parts of all three geometries. A is added once
    // although two states use it, which does not change a union.
    for (KWDataFEMGeometry* g : {f.a.get(), f.b.get(), f.c.get()}) {
        for (int p = 0; p < g->GetNumParts(); ++p)
            expected.Add(*g->GetPart(p)->GetNodes()->UpdateBoundingBox());
    }
    EXPECT_EQ(box, expected);

    f.c->SetID(1);
    EXPECT_FALSE(f.database->HasUniqueGeometryIds());
    EXPECT_EQ(f.database->GetFreeGeometryId(), 2); // ids 0, 1, 1
    // The ids are now 0, 1 and 2 without a gap, so the next free one is 3. In the earlier checks
    // the gap at 2 was found first.
    f.c->SetID(2);
    EXPECT_EQ(f.database->GetFreeGeometryId(), 3);
}

TEST(KWDatabase, ItemIdsOfNodesAndElements)
{
    Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry);
    geometry->SetID(4);
    KWDataFEMPart* part = new KWDataFEMPart;
    part->SetID(9);
    // Node ids are 100 plus the index and element ids 500 plus the index, so a returned id shows
    // both which array was read and at which position.
    part->SetNodes(femparttest::MakeNodes(femparttest::UnitCubePoints(), {100, 101, 102, 103, 104, 105, 106, 107}));
    part->SetElements(femparttest::MakeElements({{KWFEM_QUAD, {0, 1, 2, 3}, 500}, {KWFEM_QUAD, {4, 5, 6, 7}, 501}}));
    geometry->AddPart(part);
    geometry->AddPart(MakeCubePart(8, KWVector(), TwoQuads())); // no id arrays
    Held<TestDatabase> database(new TestDatabase(nullptr));
    database->Inject(MakeState(1, {MakeModel(1, geometry.get())}));

    struct Case {
        // Kind 1 looks up node ids, kinds 4 and 7 look up element ids, and 2 and 8 have no ids
        // here.
        int kind;
        KWSubItemSpec item;
        int expected;
    };
    // The first three cases hit. The rest give -1 for one reason each: a kind without ids,
    // geometry 5 or part 7 not present, part 8 without id arrays, and node index 8 where the last
    // is 7.
    const Case cases[] = {
        {1, KWSubItemSpec(-1, -1, 4, 9, 3, 255), 103}, {4, KWSubItemSpec(-1, -1, 4, 9, 1, 255), 501},
        {7, KWSubItemSpec(-1, -1, 4, 9, 0, 255), 500}, {2, KWSubItemSpec(-1, -1, 4, 9, 0, 255), -1},
        {8, KWSubItemSpec(-1, -1, 4, 9, 0, 255), -1},  {1, KWSubItemSpec(-1, -1, 5, 9, 0, 255), -1},
        {1, KWSubItemSpec(-1, -1, 4, 7, 0, 255), -1},  {1, KWSubItemSpec(-1, -1, 4, 8, 0, 255), -1},
        {4, KWSubItemSpec(-1, -1, 4, 8, 0, 255), -1},  {1, KWSubItemSpec(-1, -1, 4, 9, 8, 255), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(database->GetItemId(c.kind, &c.item), c.expected) << c.kind << " " << c.item.partId;
}

TEST(KWDatabase, StaleMarksHoldReferences)
{
    AssertRecorder asserts;
    TwoStates f;
    KWDataFEMModel* m10 = f.s10->GetModelById(1);
    KWDataFEMModel* m11 = f.s11->GetModelById(1);
    m10->AddScalarResult(MakeScalar(KWIntCoord2D(5, -1), 1, {{1}, {2}}));
    m11->AddScalarResult(MakeScalar(KWIntCoord2D(5, -1), 1, {{1}, {2}}));
    m11->AddScalarResult(MakeScalar(KWIntCoord2D(5, 2), 1, {{1}, {2}}));
    KWDataTransformations* t = new KWDataTransformations;
    t->SetResultID(8);
    m10->AddTransformations(t);

    f.database->MarkScalarResultStale(KWIntCoord2D(5, -1));
    EXPECT_EQ(f.database->GetStaleObjects().GetSize(), 2);
    KWDataScalarResult* r10 = m10->GetScalarResultById(KWIntCoord2D(5, -1));
    EXPECT_TRUE(f.database->IsStale(r10));
    // One reference is the model's and one is the stale set's.
    EXPECT_EQ(r10->GetRefCount(), 2);
    EXPECT_FALSE(f.database->IsStale(m11->GetScalarResultById(KWIntCoord2D(5, 2))));
    EXPECT_FALSE(f.database->IsStale(nullptr));

    f.database->MarkTransformationStale(8);
    // The argument is a model id, not a geometry id: B has geometry id 1, yet A is marked because
    // both models with id 1 use it.
    f.database->MarkGeometriesStale(1); // A, once
    f.database->MarkResultStale(KW_RESTYPE_VECTOR, KWIntCoord2D(5, -1)); // nothing such
    EXPECT_EQ(f.database->GetStaleObjects().GetSize(), 4);
    EXPECT_TRUE(f.database->IsStale(t));
    EXPECT_TRUE(f.database->IsStale(f.a.get()));
    EXPECT_EQ(f.a->GetRefCount(), 4);
    EXPECT_TRUE(asserts.take().empty());

    // A removed result lives on in the set until it leaves it.
    Held<KWDataScalarResult> watched(r10);
    m10->RemoveScalarResultById(KWIntCoord2D(5, -1));
    EXPECT_EQ(watched->GetRefCount(), 2);
    f.database->ClearStaleObjects();
    EXPECT_EQ(watched->GetRefCount(), 1);
    EXPECT_EQ(f.a->GetRefCount(), 3);

    // An unhandled type is reported once per model visited (5 models).
    f.database->MarkResultStale(KW_RESTYPE_VISIBILITY, KWIntCoord2D(5, -1));
    const std::vector<std::string> texts = asserts.take();
    ASSERT_EQ(texts.size(), 5u);
    for (const std::string& text : texts)
        EXPECT_NE(text.find("Result type not handled!"), std::string::npos) << text;
    EXPECT_EQ(f.database->GetStaleObjects().GetSize(), 0);
}

TEST(KWDatabase, ReferencedResultsPerClient)
{
    Held<KWDatabase> database(new KWDatabase(nullptr));
    database->SetReferencedResults(2, Pairs({{5, -1}, {6, 1}}), Pairs({{7, -1}}));
    database->SetReferencedResults(1, Pairs({{6, 1}, {4, -1}}), Pairs({}));
    // The output arrays start with an entry each, since the call appends to them. For scalars,
    // client 1 adds (6, 1) but not the existing (4, -1), then client 2 adds (5, -1) but not the
    // repeated (6, 1).
    KWIntCoord2DArray scalars = Pairs({{4, -1}});
    KWIntCoord2DArray vectors = Pairs({{9, 9}});
    database->GetReferencedResults(&scalars, &vectors);
    // Client 1 before client 2; keys already held are not added again.
    EXPECT_EQ(Keys(scalars), (std::vector<std::pair<int, int>>{{4, -1}, {6, 1}, {5, -1}}));
    EXPECT_EQ(Keys(vectors), (std::vector<std::pair<int, int>>{{9, 9}, {7, -1}}));

    // Setting replaces a client's earlier keys, so empty lists clear client 2. Removing the
    // unknown client 77 does nothing.
    database->SetReferencedResults(2, Pairs({}), Pairs({}));
    database->RemoveReferencedResults(1);
    database->RemoveReferencedResults(77);
    KWIntCoord2DArray after;
    database->GetReferencedResults(&after, nullptr);
    EXPECT_EQ(after.GetNum(), 0);

    // Clear keeps the registers.
    database->SetReferencedResults(3, Pairs({{1, -1}}), Pairs({}));
    database->Clear();
    database->GetReferencedResults(&after, nullptr);
    EXPECT_EQ(after.GetNum(), 1);
}

TEST(KWDatabase, DeleteUnreferencedItemsDropsWholeStatesLastFirst)
{
    TwoStates f;
    EXPECT_TRUE(f.database->GetDeleteAllUnreferenced());
    LogCapture log("qen.wvk.unstruct", 3);
    EXPECT_TRUE(f.database->DeleteUnreferencedItems());
    // Walking from the last state down keeps the indexes of the states still to be visited valid
    // while entries are removed.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"3:State 1, ID: 11  deleted", "3:State 0, ID: 10  deleted"}));
    EXPECT_EQ(f.database->GetNumStates(), 0);
}

TEST(KWDatabase, DeleteUnreferencedItemsKeepsStatesOthersHold)
{
    TwoStates f;
    f.database->SetDeleteAllUnreferenced(false);
    KWDataFEMModel* m10 = f.s10->GetModelById(1);
    m10->AddScalarResult(MakeScalar(KWIntCoord2D(5, -1), 1, {{1}, {2}}));
    m10->AddScalarResult(MakeScalar(KWIntCoord2D(6, -1), 1, {{1}, {2}}));
    f.database->MarkScalarResultStale(KWIntCoord2D(5, -1));
    f.database->MarkScalarResultStale(KWIntCoord2D(6, -1));
    // Both results are stale, but a client refers to (6, -1). So just (5, -1) may go, which gives
    // the count of 1 in the log line.
    f.database->SetReferencedResults(1, Pairs({{6, -1}}), Pairs({}));

    LogCapture log("qen.wvk.unstruct", 3);
    EXPECT_TRUE(f.database->DeleteUnreferencedItems());
    // Not stale, not deleteAll: the states stay; the stale unreferenced
    // result goes, the referenced one stays stale.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"3:State 0, ID 10:  1 results deleted"}));
    EXPECT_EQ(f.database->GetNumStates(), 2);
    EXPECT_EQ(m10->GetNumScalarResults(), 1);
    EXPECT_EQ(f.database->GetStaleObjects().GetSize(), 1);

    // A stale state someone else holds loses its mark and stays.
    f.database->ClearStaleObjects();
    Held<KWDataState> held(f.s11);
    f.database->ClearStaleObjects();
    KWStaleObjectSet& stale = f.database->GetStaleObjects();
    // Both states are stale, but held adds a reference to s11 that belongs to neither the database
    // nor the set. So s10 is deleted, and s11 stays and leaves the set.
    stale.Insert(f.s11);
    stale.Insert(f.s10);
    EXPECT_TRUE(f.database->DeleteUnreferencedItems());
    ASSERT_EQ(f.database->GetNumStates(), 1);
    EXPECT_EQ(f.database->GetState(0), f.s11);
    EXPECT_FALSE(f.database->IsStale(f.s11));
}

TEST(KWDatabase, DataSetSelectionsWalkTheLoadedStates)
{
    TwoStates f;
    // Each inner list holds the values of one part by element: part 1 has 1.0, part 2 has 0.5 and
    // 3.0.
    f.s10->GetModelById(1)->AddScalarResult(MakeScalar(KWIntCoord2D(5, -1), 2, {{1.0}, {0.5, 3.0}}));
    f.s11->GetModelById(1)->AddScalarResult(MakeScalar(KWIntCoord2D(5, -1), 2, {{9.0}, {0.7, 2.0}}));
    KWDataSet* set = new KWDataSet;
    set->SetItemType(KW_ITEMTYPE_ELEMENT);
    ASSERT_GE(f.database->GetDataSetManager()->AddSet(set), 0);

    KWRealRange range;
    // The upper bound is inclusive, so 1.0 in part 1 is selected with 0.5 in part 2. From state 11
    // just 0.7 fits, and it names an item the set already holds.
    range.Set(0.0, 1.0);
    EXPECT_TRUE(set->AddElementsInScalarRange(KWIntCoord2D(5, -1), KWIntArray(), KWIntArray(), -1, range));
    // Geometry A, part 1 element 0 and part 2 element 0 (state 10); the
    // same items again from state 11.
    ASSERT_EQ(set->GetNumItems(), 2);
    EXPECT_EQ(*set->GetItem(0), KWDataSetItem(0, 1, 0));
    EXPECT_EQ(*set->GetItem(1), KWDataSetItem(0, 2, 0));
    // Selections add to what the set holds, so the first result has to go before the next count.
    set->ClearItems();
    range.Set(1.5, 9.0);
    // In state 11 both 9.0 in part 1 and 2.0 in part 2 lie within the range; the part argument 1
    // leaves the first alone.
    EXPECT_TRUE(set->AddElementsInScalarRange(KWIntCoord2D(5, -1), Ints({11}), Ints({1}), 1, range));
    ASSERT_EQ(set->GetNumItems(), 1);
    EXPECT_EQ(*set->GetItem(0), KWDataSetItem(0, 1, 0));

    // Keeps the default item type, unlike the first set, and the element selection returns false.
    KWDataSet* nodes = new KWDataSet;
    f.database->GetDataSetManager()->AddSet(nodes);
    EXPECT_FALSE(nodes->AddElementsWithPropertyValues(0, KWIntArray(), KWIntArray(), -1, Ints({1})));
    // Belongs to no manager, so it has no database whose states it could walk.
    Held<KWDataSet> loose(new KWDataSet);
    EXPECT_FALSE(loose->AddElementsInScalarRange(KWIntCoord2D(5, -1), KWIntArray(), KWIntArray(), -1, range));
}

TEST(KWDatabase, StateInfoOfAState)
{
    Held<KWDataState> loose(new KWDataState);
    loose->SetId(10);
    EXPECT_EQ(loose->GetStateInfo(), nullptr); // no database

    TwoStates f;
    EXPECT_EQ(f.s10->GetStateInfo(), nullptr); // meta data not read yet
    ASSERT_TRUE(f.database->Open(nullptr, nullptr));
    const KWDataState* constState = f.s10;
    ASSERT_NE(constState->GetStateInfo(), nullptr);
    EXPECT_EQ(constState->GetStateInfo()->GetName(), KWString(L"S10"));
    // The info is looked up by the current id on each call and not stored in the state. No entry
    // has id 12, so the result is null again.
    f.s10->SetId(12);
    EXPECT_EQ(f.s10->GetStateInfo(), nullptr);
}

} // namespace
} // namespace kwo_database_test
