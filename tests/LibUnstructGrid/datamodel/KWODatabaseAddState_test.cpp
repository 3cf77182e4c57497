/*
 * Drives state loading in the database with a reader that works from memory. Source describes the
 * metadata and registers a filler for each readable object; Open takes in the metadata, and a
 * Request becomes the spec that AddState follows. For each wanted model the database gets the
 * geometry, then the results kind by kind, then the sets. The tests compare the reader's call
 * list, the log lines and the loaded models, which tells a fresh read from reuse. Later tests add
 * a calculator registry, derive vector results from displacements and record progress.
 */
#include "KWODatabase.h"

#include "AssertRecorder.h"
#include "KWDataModelTestUtil.h"
#include "KWError.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWTestReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kwo_database_add_state_test {
namespace {

using datamodeltest::Held;
using femparttest::Lines;
using femparttest::LogCapture;
using testreaders::Ints;
using testreaders::MemoryReader;
using testreaders::Pairs;
using testreaders::SumCalculator;
using testreaders::SumFactory;

// The lines without the times they end with.
std::vector<std::string> Untimed(LogCapture& log)
{
    std::vector<std::string> lines;
    for (std::string line : Lines(log)) {
        // The text is cut right behind a marker and closed with T, so any line starting with
        // "3:Load time " becomes "3:Load time T". Lines without a marker pass unchanged.
        for (const char* timed : {"Time used: ", "3:Load time "}) {
            const size_t at = line.find(timed);
            if (at != std::string::npos)
                line = line.substr(0, at + std::string(timed).size()) + "T";
        }
        lines.push_back(line);
    }
    return lines;
}

// Empty lists have a meaning: without sections the result is asked for with section -1, and
// without models it applies to every model. The new record is handed to the metadata by the
// callers.
KWDataResultInfo* ResultInfo(int id, const wchar_t* name, std::vector<int> sections = {}, std::vector<int> models = {})
{
    KWDataResultInfo* info = new KWDataResultInfo;
    info->SetID(id);
    info->SetName(name);
    for (int s : sections)
        info->m_sectionIDs.Add(s);
    for (int m : models)
        info->m_modelIDs.Add(m);
    return info;
}

// The source: FEM models 1, 2 (and 3, flagged off); state 10 uses
// geometries 100 and 200, state 11 geometries 100 and 201, state 13 lists
// two models but one geometry. Geometry 100 has two parts, the others one.
struct Source {
    Source() : reader(new MemoryReader(3)), database(new KWDatabase(reader))
    {
        // This reference keeps the database alive until the destructor gives it back.
        database->AddRef();
        // The lambda holds this and runs during Open, not here. Members changed between
        // construction and Open are therefore taken in, and the Source must stay at its address.
        reader->fillMetaData = [this](KWDatabaseMetaData* m) {
            Fill(m);
            return true;
        };
        for (int g : {100, 200, 201}) {
            reader->geometries[g] = [g](KWDataFEMGeometry* geometry) {
                geometry->SetID(g);
                // Part IDs start at 1 and the cubes stand 3 apart in x, so the two parts of
                // geometry 100 do not touch.
                for (int p = 0; p < (g == 100 ? 2 : 1); ++p)
                    geometry->AddPart(
                        datamodeltest::MakeCubePart(p + 1, KWVector(3.0 * p, 0, 0), {datamodeltest::Hexahedron()}));
                return true;
            };
        }
        // Each filler has a key of state, model, result ID and section, with -1 for no section.
        // State 14 gets none, as its geometry already fails to load.
        for (int state : {10, 11, 13}) {
            for (int model : {1, 2}) {
                for (int id : {4, 5, 7, 8, 9})
                    reader->scalars[MemoryReader::ResultKey(state, model, id, -1)] = ScalarFiller(id);
                // Result 6 has sections, so it is registered once for each of them and not under
                // -1.
                for (int section : {1, 2})
                    reader->scalars[MemoryReader::ResultKey(state, model, 6, section)] = ScalarFiller(6);
                reader->vectors[MemoryReader::ResultKey(state, model, 20, -1)] = VectorFiller();
                reader->tensors[MemoryReader::ResultKey(state, model, 40, 1)] = Parts<KWDataTensorResult>();
                reader->displacements[MemoryReader::ResultKey(state, model, 30, -1)] = DisplacementFiller(1.0);
                // Infinite coordinates make this result readable but undefined, so it passes the
                // read and is refused afterwards.
                reader->displacements[MemoryReader::ResultKey(state, model, 31, -1)] =
                    DisplacementFiller(std::numeric_limits<double>::infinity());
                reader->transformations[MemoryReader::ResultKey(state, model, 50, -1)] = [](const KWFEMResultSpec& spec,
                                                                                            KWDataTransformations* t) {
                    t->SetResultID(spec.resultId);
                    t->SetNumTransformations(spec.GetGeometry()->GetNumParts());
                    return true;
                };
                reader->visibility[MemoryReader::ResultKey(state, model, 60, -1)] = [](const KWFEMResultSpec& spec,
                                                                                       KWDataVisibilityResult* r) {
                    r->SetResultID(spec.resultId);
                    return true;
                };
                // Succeeds without filling in anything, which is enough for tests that only ask
                // whether the result was read and added.
                reader->elementResults[MemoryReader::ResultKey(state, model, 70, -1)] =
                    [](const KWFEMResultSpec&, KWDataElementResult*) { return true; };
            }
        }
        // Set 2 has a metadata record but no filler, so asking for it passes the ID check and
        // fails in the read.
        reader->sets[1] = [](const KWFEMSetSpec&, KWDataSet*) { return true; };
    }
    ~Source() { database->Release(); }

    template <class R>
    static MemoryReader::Filler<R> Parts()
    {
        // The result gets as many entries as the geometry has parts, all null, so part indices
        // stay in step without any values.
        return [](const KWFEMResultSpec& spec, R* result) {
            for (int p = 0; p < spec.GetGeometry()->GetNumParts(); ++p)
                result->AddPart(nullptr);
            return true;
        };
    }
    // One element value per part: the result id plus the state id.
    static MemoryReader::Filler<KWDataScalarResult> ScalarFiller(int id)
    {
        // No result ID is set here; the database puts it on the scalar result, as the first
        // loading test checks.
        return [id](const KWFEMResultSpec& spec, KWDataScalarResult* result) {
            for (int p = 0; p < spec.GetGeometry()->GetNumParts(); ++p) {
                KWDataPartScalarResult* part = new KWDataPartScalarResult;
                part->SetMapping(KWFEM_RESMAPPING_ELEMENT);
                // Adding the state ID makes the source of a value visible: result 5 is 15 in state
                // 10 and 16 in state 11.
                part->SetValues(datamodeltest::Reals({double(id + spec.stateId)}));
                result->AddPart(part);
            }
            return true;
        };
    }
    static MemoryReader::Filler<KWDataVectorResult> VectorFiller()
    {
        return [](const KWFEMResultSpec& spec, KWDataVectorResult* result) {
            for (int p = 0; p < spec.GetGeometry()->GetNumParts(); ++p)
                result->AddPart(nullptr);
            return true;
        };
    }
    // Every node moved by (x, 0, 0).
    static MemoryReader::Filler<KWDataDisplacements> DisplacementFiller(double x)
    {
        return [x](const KWFEMResultSpec& spec, KWDataDisplacements* result) {
            // This filler sets the ID itself, unlike the one for scalar results.
            result->SetResultID(spec.resultId);
            const KWDataFEMGeometry* geometry = spec.GetGeometry();
            for (int p = 0; p < geometry->GetNumParts(); ++p) {
                // Displacements hold the moved positions and not the offsets. The nodes are copied
                // first, so the geometry, which other states may share, stays where it is.
                KWNodes* nodes = new KWNodes(*geometry->GetPart(p)->GetNodes());
                nodes->Translate(KWVector(x, 0, 0));
                KWDataPartDisplacements* part = new KWDataPartDisplacements;
                part->SetNodes(nodes);
                result->AddPart(part);
            }
            return true;
        };
    }

    void Fill(KWDatabaseMetaData* m) const
    {
        for (int id : {1, 2, 3}) {
            KWDataFEMModelInfo* model = new KWDataFEMModelInfo;
            model->SetID(id);
            // Model 3 is known but switched off, so a request without a model list passes over it.
            model->m_bFlag = id != 3;
            m->m_femModelInfos.Add(model);
        }
        // Each row is a state ID followed by model and geometry in turn. The row for 13 ends after
        // model 2, leaving it without a geometry, and 14 names geometry 999, which the reader does
        // not have.
        const std::vector<std::vector<int>> states = {
            {10, 1, 100, 2, 200}, {11, 1, 100, 2, 201}, {13, 1, 100, 2}, {14, 1, 999}};
        for (const std::vector<int>& s : states) {
            KWDataStateInfo* info = new KWDataStateInfo;
            info->SetID(s[0]);
            // Odd positions are the models and even ones, in the next loop, the geometries: {10,
            // 1, 100, 2, 200} gives models {1, 2} and geometries {100, 200}. The two lists are
            // matched by position.
            for (size_t k = 1; k < s.size(); k += 2)
                info->m_modelIDs.Add(s[k]);
            for (size_t k = 2; k < s.size(); k += 2)
                info->m_geometryIDs.Add(s[k]);
            m->m_stateInfos.Add(info);
        }
        KWDataFEMGeometryInfo* geometry = new KWDataFEMGeometryInfo;
        geometry->m_geometryIDs.Add(100);
        m->m_geometryInfos.Add(geometry);
        // Tied to model 2, so a request for it is passed over in model 1 without an error.
        m->m_scalarResultInfos.Add(ResultInfo(4, L"Only two", {}, {2}));
        m->m_scalarResultInfos.Add(ResultInfo(5, L"Stress"));
        m->m_scalarResultInfos.Add(ResultInfo(6, L"Strain", {1, 2}));
        m->m_scalarResultInfos.Add(ResultInfo(7, L"A"));
        KWDataResultInfo* off = ResultInfo(8, L"Off");
        off->SetLoadFlag(false);
        m->m_scalarResultInfos.Add(off);
        m->m_scalarResultInfos.Add(ResultInfo(9, L"B"));
        KWDataResultInfo* vector = ResultInfo(20, L"Velocity");
        vector->SetLoadFlag(false); // only scalars honour the flag
        m->m_vectorResultInfos.Add(vector);
        m->m_tensorResultInfos.Add(ResultInfo(40, L"Sigma", {1}));
        m->m_displacementResultInfos.Add(ResultInfo(30, L"Displacement"));
        m->m_displacementResultInfos.Add(ResultInfo(31, L"Broken"));
        // Index 0 is displacement 30, added just above; 31 keeps its default factor.
        m->m_displacementResultInfos[0]->m_fDefaultScaleFactor = displacementScale;
        KWDataTransformationInfo* transformation = new KWDataTransformationInfo;
        transformation->SetID(50);
        transformation->SetName(L"Rigid");
        transformation->m_modelIDs.Add(1);
        m->m_transformationInfos.Add(transformation);
        m->m_visibilityResultInfos.Add(ResultInfo(60, L"Alive"));
        m->m_elementResultInfos.Add(ResultInfo(70, L"Layers"));
        // Section 3 has a record but no result lists it. That separates a known section which does
        // not fit from one that is unknown.
        const std::pair<int, const wchar_t*> sections[] = {{1, L"Top"}, {2, L"Bottom"}, {3, L"Middle"}};
        for (const auto& s : sections) {
            KWDataResultSectionInfo* section = new KWDataResultSectionInfo;
            section->SetID(s.first);
            section->SetName(s.second);
            m->m_resultSectionInfos.Add(section);
        }
        for (int id : {1, 2}) {
            KWDataSetInfo* set = new KWDataSetInfo;
            set->SetID(id);
            m->m_setInfos.Add(set);
        }
    }

    bool Open() { return database->Open(nullptr, nullptr); }

    // Read by Fill while the database opens, so a test has to change it before calling Open.
    float displacementScale = 1.0f;
    // Must stay above database: members are initialised in the order of declaration, and the
    // database is built from the reader.
    MemoryReader* reader;
    KWDatabase* database;
};

// The lists a state request names, owned here.
struct Request {
    // The spec points into this Request, which must therefore outlive the call that uses it. An
    // empty list becomes null, meaning nothing of that kind is asked for or, for the models, no
    // restriction.
    KWStateSpec Spec() const
    {
        KWStateSpec spec;
        // The vector only decides whether a model list is given; the IDs come from modelList. A
        // test that restricts the models has to fill both.
        spec.modelIds = models.empty() ? nullptr : &modelList;
        spec.scalarResults = scalars.GetNum() ? &scalars : nullptr;
        spec.vectorResults = vectors.GetNum() ? &vectors : nullptr;
        spec.tensorResults = tensors.GetNum() ? &tensors : nullptr;
        spec.elementResults = elements.GetNum() ? &elements : nullptr;
        spec.displacementResults = displacements.GetNum() ? &displacements : nullptr;
        spec.transformations = transformations.GetNum() ? &transformations : nullptr;
        spec.visibilityResults = visibility.GetNum() ? &visibility : nullptr;
        spec.setIds = sets.GetNum() ? &sets : nullptr;
        return spec;
    }
    std::vector<int> models;
    KWIntArray modelList;
    KWIntCoord2DArray scalars, vectors, tensors, elements;
    KWIntArray displacements, transformations, visibility, sets;
};

TEST(KWDatabaseAddState, LoadsModelsAndSharesGeometriesBetweenStates)
{
    Source source;
    ASSERT_TRUE(source.Open());
    Request request;
    request.scalars = Pairs({{5, -1}});
    // The number turns up in the first log line expected below.
    source.database->SetId(2);

    LogCapture log("qen.wvk.unstruct", 3);
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    // Model 3 is flagged off and skipped without a word.
    EXPECT_EQ(Untimed(log), (std::vector<std::string>{
                                "3:KWDatabase::AddState() called. Database ID: 2",
                                "3:Adding a new state with id: 10",
                                "3:Geometry loaded from current interface. GeoID: 100 Time used: T",
                                "3:Scalar result Stress",
                                "3:Load time T",
                                "3:Geometry loaded from current interface. GeoID: 200 Time used: T",
                                "3:Scalar result Stress",
                                "3:Load time T",
                                "3:AddState() done. Time used: T",
                            }));
    ASSERT_EQ(source.database->GetNumStates(), 1);
    KWDataState* s10 = source.database->GetState(0);
    ASSERT_EQ(s10->GetNumModels(), 2);
    const KWDataScalarResult* stress = s10->GetModelById(1)->GetScalarResultById(KWIntCoord2D(5, -1));
    ASSERT_NE(stress, nullptr);
    EXPECT_EQ(stress->GetResultID(), KWIntCoord2D(5, -1));
    // Result 5 plus state 10.
    EXPECT_EQ(stress->GetPart(1)->GetValue(0), 15.0);
    // The filler gives element values only, so the node averages were computed while loading.
    EXPECT_NE(stress->GetPart(0)->GetNodeAveragedValues(), nullptr);

    // Emptied so that the next comparison sees only what the second state reads.
    source.reader->calls.clear();
    LogCapture second("qen.wvk.unstruct", 3);
    ASSERT_TRUE(source.database->AddState(11, request.Spec(), false, nullptr, nullptr));
    // Geometry 100 is missing from the calls because state 10 already has it. Model 2 uses 201 in
    // this state and so needs a read.
    EXPECT_EQ(source.reader->calls,
              (std::vector<std::string>{"scalar:11:1:5:-1", "geometry:201:11:2", "scalar:11:2:5:-1"}));
    std::vector<std::string> lines = Untimed(second);
    // Two opening lines come first, so index 2 is the first line about a geometry.
    EXPECT_EQ(lines[2], "3:Geometry reused from another state. GeoID: 100");
    KWDataState* s11 = source.database->GetState(1);
    // Both states hold the very same geometry object, not equal copies.
    EXPECT_EQ(s11->GetModelById(1)->GetGeometry(), s10->GetModelById(1)->GetGeometry());

    // Everything is there: adding again reads nothing, in either order.
    source.reader->calls.clear();
    ASSERT_TRUE(source.database->AddState(11, request.Spec(), false, nullptr, nullptr));
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    EXPECT_TRUE(source.reader->calls.empty());
    EXPECT_EQ(source.database->GetNumStates(), 2);

    // Forced: every geometry and result is read again.
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), true, nullptr, nullptr));
    EXPECT_EQ(source.reader->calls, (std::vector<std::string>{"geometry:100:10:1", "scalar:10:1:5:-1",
                                                              "geometry:200:10:2", "scalar:10:2:5:-1"}));
}

TEST(KWDatabaseAddState, StaleResultsAndGeometriesAreReadAgain)
{
    Source source;
    ASSERT_TRUE(source.Open());
    Request request;
    request.models = {1};
    request.modelList = Ints({1});
    request.scalars = Pairs({{5, -1}});
    request.vectors = Pairs({{20, -1}});
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    // This pointer is used again after the second AddState: the reload exchanges the geometry and
    // results inside the model but keeps the model object.
    KWDataFEMModel* model = source.database->GetModel(10, 1);
    KWDataScalarResult* old = model->GetScalarResultById(KWIntCoord2D(5, -1));
    source.database->MarkScalarResultStale(KWIntCoord2D(5, -1));
    source.database->MarkGeometriesStale(1);
    EXPECT_TRUE(source.database->IsStale(old));

    source.reader->calls.clear();
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    // Only what was marked is read; vector 20 was not and stays as loaded.
    EXPECT_EQ(source.reader->calls, (std::vector<std::string>{"geometry:100:10:1", "scalar:10:1:5:-1"}));
    // Whatever has been replaced must leave the stale set, or later calls would read it over and
    // over.
    EXPECT_EQ(source.database->GetStaleObjects().GetSize(), 0);
    EXPECT_NE(model->GetScalarResultById(KWIntCoord2D(5, -1)), nullptr);
    // The new result takes the place of the stale one and does not join it.
    EXPECT_EQ(model->GetNumScalarResults(), 1);
    EXPECT_EQ(model->GetNumVectorResults(), 1);
}

TEST(KWDatabaseAddState, EachKindWithItsFiltersAndLines)
{
    Source source;
    // Has to come before Open, which copies the factor into the metadata.
    source.displacementScale = 2.0f;
    ASSERT_TRUE(source.Open());
    Request request;
    // The pair {-1, 5} has a negative ID and is passed over without an error; the others each meet
    // a different filter.
    request.scalars = Pairs({{4, -1}, {-1, 5}, {6, 2}, {8, -1}});
    request.vectors = Pairs({{20, -1}});
    request.tensors = Pairs({{40, 1}});
    request.displacements = Ints({30});
    request.transformations = Ints({50});
    request.visibility = Ints({60});
    request.elements = Pairs({{70, -1}});
    KWError error;

    LogCapture log("qen.wvk.unstruct", 3);
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, &error));
    // Scalar 4 is for model 2 only, 8 has its load flag cleared, the vector
    // with a cleared flag is read; transformation 50 is for model 1 only.
    EXPECT_EQ(source.reader->calls,
              (std::vector<std::string>{"geometry:100:10:1", "scalar:10:1:6:2", "vector:10:1:20:-1", "tensor:10:1:40:1",
                                        "displacement:10:1:30:-1", "transformation:10:1:50:-1", "visibility:10:1:60:-1",
                                        "element:10:1:70:-1", "geometry:200:10:2", "scalar:10:2:4:-1",
                                        "scalar:10:2:6:2", "vector:10:2:20:-1", "tensor:10:2:40:1",
                                        "displacement:10:2:30:-1", "visibility:10:2:60:-1", "element:10:2:70:-1"}));
    const std::vector<std::string> lines = Untimed(log);
    // Skips the two opening lines and the geometry line. The 13 lines of model 1 follow;
    // displacements log a load time but no name, hence two time lines in a row.
    const std::vector<std::string> model1(lines.begin() + 3, lines.begin() + 16);
    EXPECT_EQ(model1,
              (std::vector<std::string>{"3:Scalar result Strain", "3:Load time T", "3:Vector result Velocity",
                                        "3:Load time T", "3:Tensor result Sigma", "3:Load time T", "3:Load time T",
                                        "3:Tranformation result Rigid", "3:Load time T", "3:Visibility result Alive",
                                        "3:Load time T", "3:Element result Layers", "3:Load time T"}));
    ASSERT_EQ(source.reader->visibilityErrorRecords.size(), 2u);
    EXPECT_EQ(source.reader->visibilityErrorRecords[0], nullptr);

    KWDataFEMModel* model = source.database->GetModel(10, 1);
    EXPECT_NE(model->GetTensorResultById(KWIntCoord2D(40, 1)), nullptr);
    EXPECT_NE(model->GetElementResultById(KWIntCoord2D(70, -1)), nullptr);
    EXPECT_NE(model->GetTransformationsById(50), nullptr);
    EXPECT_NE(model->GetVisibilityResultById(60), nullptr);
    // The default scale factor 2.0 was applied to the loaded displacements.
    EXPECT_EQ(model->GetDisplacementsById(30)->GetPart(0)->GetScaleFactor(), 2.0);

    // Visibility and element results have no stale check.
    source.reader->calls.clear();
    source.database->GetStaleObjects().Insert(model->GetVisibilityResultById(60));
    source.database->GetStaleObjects().Insert(model->GetElementResultById(KWIntCoord2D(70, -1)));
    // Marks the tensor in both models. Only model 1 is asked for next, so model 2's copy stays
    // stale.
    source.database->MarkResultStale(KW_RESTYPE_TENSOR, KWIntCoord2D(40, 1));
    request.models = {1};
    request.modelList = Ints({1});
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    // The two kinds without a check are not read again although they were marked.
    EXPECT_EQ(source.reader->calls, std::vector<std::string>{"tensor:10:1:40:1"});
    // Left: the visibility and element results, model 2's tensor.
    EXPECT_EQ(source.database->GetStaleObjects().GetSize(), 3);
}

TEST(KWDatabaseAddState, FailuresLogTheirMessageAndStop)
{
    // ask puts one kind of request into an otherwise empty Request, and line is the single error
    // expected. An empty line marks a request that must succeed.
    struct Case {
        const char* name;
        int state;
        std::function<void(Request&)> ask;
        std::string line;
    };
    const Case cases[] = {
        {"state", 99, [](Request&) {}, "1:No state found or specified"},
        {"scalar info", 10,
         [](Request& r) {
             // ID 99 has no record of any kind, so each of these rows stops at the metadata
             // lookup, before the reader is asked for a result.
             r.scalars = Pairs({{99, -1}});
         },
         "1:Could not find meta data for scalar result with ID: 99"},
        {"vector info", 10,
         [](Request& r) {
             r.vectors = Pairs({{99, -1}});
         },
         "1:Could not find meta data for vector result with ID: 99"},
        {"tensor info", 10,
         [](Request& r) {
             r.tensors = Pairs({{99, 1}});
         },
         "1:Could not find meta data for tensor result with ID: 99"},
        {"displacement info", 10, [](Request& r) { r.displacements = Ints({99}); },
         "1:Could not find meta data for displacement result with ID: 99"},
        {"transformation info", 10, [](Request& r) { r.transformations = Ints({99}); },
         "1:Could not find meta data for transformation result with ID: 99"},
        {"visibility info", 10, [](Request& r) { r.visibility = Ints({99}); },
         "1:Could not find meta data for visibility result with ID: 99"},
        {"element info", 10,
         [](Request& r) {
             r.elements = Pairs({{99, -1}});
         },
         "1:Could not find meta data for element result with ID: 99 in state ID: 10"},
        {"section given", 10,
         [](Request& r) {
             // Result 5 lists no sections, so a section other than -1 is an error.
             r.scalars = Pairs({{5, 2}});
         },
         "1:Section 2 specified for results with no section information: \"Stress\""},
        {"other section", 10,
         [](Request& r) {
             // Section 3 has a record, which gives the message its name, but result 6 lists only 1
             // and 2.
             r.scalars = Pairs({{6, 3}});
         },
         "1:Section \"Middle\" not available for result \"Strain\""},
        {"element section", 10,
         [](Request& r) {
             // The same rule as for scalar results: no listed sections, so 7 cannot be asked for.
             r.elements = Pairs({{70, 7}});
         },
         "1:Section 7 specified for results with no section information: \"Layers\""},
        {"no section", 10,
         [](Request& r) {
             // The reverse case: result 6 does list sections, and -1 names none of them.
             r.scalars = Pairs({{6, -1}});
         },
         "1:Illegal result section specified: -1"},
        {"illegal section", 10,
         [](Request& r) {
             // No section record has the ID 7, so the message can give only the number.
             r.tensors = Pairs({{40, 7}});
         },
         "1:Illegal result section specified: 7"},
        {"scalar read", 10,
         [](Request& r) {
             // Both listed sections of one result in a single request, as a counterpart to the
             // refused ones above.
             r.scalars = Pairs({{6, 1}, {6, 2}});
         },
         ""},
        {"geometry read", 14, [](Request&) {}, "1:Error getting geometry from interface"},
        {"short geometry list", 13, [](Request&) {}, "1:No geometry found or specified."},
        {"undefined displacement", 10, [](Request& r) { r.displacements = Ints({31}); },
         "1:Undefined displacement results are not allowed."},
    };
    for (const Case& c : cases) {
        // A failed call can leave a state behind, so each row works on a database of its own.
        Source source;
        ASSERT_TRUE(source.Open());
        Request request;
        c.ask(request);
        // Level 1 keeps the progress lines of level 3 out, so the one error line is all that is
        // compared.
        LogCapture log("qen.wvk.unstruct", 1);
        const bool added = source.database->AddState(c.state, request.Spec(), false, nullptr, nullptr);
        if (c.line.empty()) {
            // Reads that succeed.
            EXPECT_TRUE(added) << c.name;
            EXPECT_TRUE(Lines(log).empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(added) << c.name;
        EXPECT_EQ(Lines(log), std::vector<std::string>{c.line}) << c.name;
    }
}

// The metadata is complete in these cases and only the reader fails, which separates a read error
// from the lookup errors of the test above.
TEST(KWDatabaseAddState, ReadFailuresPerKind)
{
    const std::pair<std::function<void(Request&)>, std::string> cases[] = {
        {[](Request& r) {
             r.scalars = Pairs({{5, -1}});
         },
         "1:Error getting scalar result"},
        {[](Request& r) {
             r.vectors = Pairs({{20, -1}});
         },
         "1:Error getting vector result"},
        {[](Request& r) {
             r.tensors = Pairs({{40, 1}});
         },
         "1:Error getting tensor result"},
        {[](Request& r) { r.displacements = Ints({30}); }, "1:Error getting displacement result"},
        {[](Request& r) { r.transformations = Ints({50}); }, "1:Error reading transformations from state with ID: 10."},
        {[](Request& r) { r.visibility = Ints({60}); }, "1:Error reading visibility result from state with ID: 10."},
        {[](Request& r) {
             r.elements = Pairs({{70, -1}});
         },
         "1:Error getting element result"},
    };
    for (const auto& c : cases) {
        Source source;
        ASSERT_TRUE(source.Open());
        MemoryReader& r = *source.reader;
        // Cleared after Open: the records stay known, but no result can be read any more.
        // Geometries keep their fillers, so loading gets as far as the first result.
        r.scalars.clear();
        r.vectors.clear();
        r.tensors.clear();
        r.displacements.clear();
        r.transformations.clear();
        r.visibility.clear();
        r.elementResults.clear();
        Request request;
        c.first(request);
        LogCapture log("qen.wvk.unstruct", 1);
        EXPECT_FALSE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr)) << c.second;
        // One line and not two: the failure in model 1 ends the call before model 2 starts.
        EXPECT_EQ(Lines(log), std::vector<std::string>{c.second});
        // The state and its first model stay with what they got.
        ASSERT_EQ(source.database->GetNumStates(), 1);
        EXPECT_NE(source.database->GetModel(10, 1)->GetGeometry(), nullptr);
    }
}

TEST(KWDatabaseAddState, UndefinedDisplacementsAreNotAdded)
{
    Source source;
    ASSERT_TRUE(source.Open());
    Request request;
    // Displacement 30 is valid and comes first; 31 has infinite coordinates. The failure on the
    // second must not undo the first.
    request.displacements = Ints({30, 31});
    EXPECT_FALSE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    const KWDataFEMModel* model = source.database->GetModel(10, 1);
    EXPECT_NE(model->GetDisplacementsById(30), nullptr);
    EXPECT_EQ(model->GetDisplacementsById(31), nullptr);
    EXPECT_EQ(source.database->GetModel(10, 2), nullptr); // never reached
}

TEST(KWDatabaseAddState, WithoutReaderOrGeometryRecord)
{
    Held<KWDatabase> database(new KWDatabase(nullptr));
    // With no reader there is nothing to load, and that counts as success: no state is created,
    // and AddSets below also returns true.
    EXPECT_TRUE(database->AddState(10, KWStateSpec(), false, nullptr, nullptr));
    EXPECT_EQ(database->GetNumStates(), 0);
    EXPECT_TRUE(database->AddSets(nullptr, nullptr));

    // A state record without models takes the first geometry record's first
    // id; without any geometry record there is none.
    MemoryReader* reader = new MemoryReader;
    reader->fillMetaData = [](KWDatabaseMetaData* m) {
        KWDataFEMModelInfo* model = new KWDataFEMModelInfo;
        model->SetID(1);
        // A model that is flagged off would be skipped before its geometry is looked up, and the
        // expected error would not come.
        model->m_bFlag = true;
        m->m_femModelInfos.Add(model);
        KWDataStateInfo* state = new KWDataStateInfo;
        state->SetID(1);
        m->m_stateInfos.Add(state);
        return true;
    };
    Held<KWDatabase> bare(new KWDatabase(reader));
    ASSERT_TRUE(bare->Open(nullptr, nullptr));
    LogCapture log("qen.wvk.unstruct", 1);
    EXPECT_FALSE(bare->AddState(1, KWStateSpec(), false, nullptr, nullptr));
    EXPECT_EQ(Lines(log), std::vector<std::string>{"1:No geometry found or specified."});
    EXPECT_EQ(bare->GetNumStates(), 1); // created before the failure
}

TEST(KWDatabaseAddState, SetsAreReadOnceAndFailuresReported)
{
    Source source;
    ASSERT_TRUE(source.Open());
    Request request;
    // The negative ID is passed over without an error; only set 1 reaches the reader.
    request.sets = Ints({-1, 1});
    LogCapture log("qen.wvk.unstruct", 3);
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    // Handed to AddSets for each model; read once, over the geometries
    // loaded by then.
    EXPECT_EQ(source.reader->calls, (std::vector<std::string>{"geometry:100:10:1", "set:1:1", "geometry:200:10:2"}));
    const std::vector<std::string> lines = Untimed(log);
    // One line for each of the two models, while the set itself is loaded only once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "3:Adding new sets"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "3:Set loaded from current interface. ID: 1"), 1);
    ASSERT_NE(source.database->GetDataSetManager()->GetSetById(1), nullptr);

    // A set that does not load fails the state after everything else.
    request.sets = Ints({2});
    request.scalars = Pairs({{5, -1}});
    LogCapture errors("qen.wvk.unstruct", 1);
    EXPECT_FALSE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    EXPECT_EQ(Lines(errors), (std::vector<std::string>{"1:Error reading set. ID: 2.", "1:Error reading set. ID: 2."}));
    // The last model still got its result, which shows that the failure was only reported at the
    // end.
    EXPECT_NE(source.database->GetModel(10, 2)->GetScalarResultById(KWIntCoord2D(5, -1)), nullptr);

    // Without a metadata record the ID itself is refused, with a message different from that of a
    // failed read.
    const KWIntArray unknown = Ints({9});
    EXPECT_FALSE(source.database->AddSets(&unknown, nullptr));
    EXPECT_EQ(Lines(errors).back(), "1:Illegal set ID specified");
}

TEST(KWDatabaseAddState, AddStatesStopsAtTheFirstFailure)
{
    Source source;
    ASSERT_TRUE(source.Open());
    Request request;
    // State 10 loads, 99 is unknown and 11 is never tried, so one state remains.
    const KWIntArray ids = Ints({10, 99, 11});
    EXPECT_FALSE(source.database->AddStates(&ids, request.Spec(), false, nullptr));
    EXPECT_EQ(source.database->GetNumStates(), 1);
    // A null list is an error, whereas the empty list at the end of this test succeeds with
    // nothing to do.
    EXPECT_FALSE(source.database->AddStates(nullptr, request.Spec(), false, nullptr));
    // State 10 is there already, so only 11 is new and the count becomes 2.
    const KWIntArray good = Ints({11, 10});
    EXPECT_TRUE(source.database->AddStates(&good, request.Spec(), false, nullptr));
    EXPECT_EQ(source.database->GetNumStates(), 2);
    const KWIntArray none;
    EXPECT_TRUE(source.database->AddStates(&none, request.Spec(), false, nullptr));
}

// A source whose database has the sum calculator (result 4242000 = scalar 7
// + scalar 9).
struct CalculatedSource : Source {
    // The Source base is complete before this body runs, so the database exists and receives the
    // registry before a test calls Open.
    CalculatedSource(const SumCalculator::Behaviour& b = SumCalculator::Behaviour())
        : registry(new KWResultCalculatorRegistry)
    {
        registry->registerFactory("sum", new SumFactory(b));
        database->SetResultCalculatorRegistry(registry.p());
    }
    // Takes the first calculator and casts it without a check. That holds only while the
    // calculator at index 0 was made by a SumFactory, and only after Open.
    SumCalculator* Calculator() const
    {
        return static_cast<SumCalculator*>(database->GetResultCalculatorManager()->calculator(0));
    }
    wvk::ref<KWResultCalculatorRegistry> registry;
};

TEST(KWDatabaseCalculators, CalculatedResultsReadTheirInputsFirst)
{
    CalculatedSource source;
    ASSERT_TRUE(source.Open());
    Request request;
    request.models = {1};
    request.modelList = Ints({1});
    // Only the sum is requested. Its inputs 7 and 9 are not in the list, yet the calls below show
    // them read first, as the calculation needs their values.
    request.scalars = Pairs({{4242000, -1}});
    LogCapture log("qen.wvk.unstruct", 3);
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    EXPECT_EQ(source.reader->calls,
              (std::vector<std::string>{"geometry:100:10:1", "scalar:10:1:7:-1", "scalar:10:1:9:-1"}));
    const std::vector<std::string> lines = Untimed(log);
    // Counted from the end, because the lines for the geometry and the two inputs come before
    // these three.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"3:Calculating result 'Sum' (resultId: 4242000)...",
                                        "3:Calculating result done. Time used: T", "3:AddState() done. Time used: T"}));
    const KWDataScalarResult* sum = source.database->GetModel(10, 1)->GetScalarResultById(KWIntCoord2D(4242000, -1));
    ASSERT_NE(sum, nullptr);
    // Scalar 7 in state 10 is 17 and scalar 9 is 19, which makes 36.
    EXPECT_EQ(sum->GetPart(0)->GetValue(0), 17.0 + 19.0);

    // New parameters mark the calculated result stale; the next AddState
    // computes it again, and it leaves the stale set.
    SumCalculator::Params params;
    params.offset = 100.0;
    ASSERT_TRUE(source.database->SetResultCalculatorParams(KW_RESTYPE_SCALAR, 4242000, params));
    // The old result can be asked about only before the next AddState, which replaces it;
    // afterwards sum has to be fetched again. IsStale takes a non-const pointer, hence the cast.
    EXPECT_TRUE(source.database->IsStale(const_cast<KWDataScalarResult*>(sum)));
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    EXPECT_EQ(source.database->GetStaleObjects().GetSize(), 0);
    sum = source.database->GetModel(10, 1)->GetScalarResultById(KWIntCoord2D(4242000, -1));
    // The same inputs with the new offset: 36 + 100.
    EXPECT_EQ(sum->GetPart(0)->GetValue(0), 136.0);
    SumCalculator::Params read;
    source.database->GetResultCalculatorParams(KW_RESTYPE_SCALAR, 4242000, &read);
    EXPECT_EQ(read.offset, 100.0);
}

// The calculator gives a vector result but reads scalar ones. The request has no scalar list at
// all, so the inputs must be loaded even though that list is null.
TEST(KWDatabaseCalculators, InputsOfAnotherKindAreLoadedForANullList)
{
    SumCalculator::Behaviour vectorOut;
    vectorOut.outputType = KW_RESTYPE_VECTOR;
    CalculatedSource source(vectorOut);
    ASSERT_TRUE(source.Open());
    Request request;
    request.models = {1};
    request.modelList = Ints({1});
    request.vectors = Pairs({{4242000, -1}});
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    EXPECT_EQ(source.reader->calls,
              (std::vector<std::string>{"geometry:100:10:1", "scalar:10:1:7:-1", "scalar:10:1:9:-1"}));
    // One model is requested, so one calculation is enough.
    EXPECT_EQ(source.Calculator()->computeCalls, 1);
}

TEST(KWDatabaseCalculators, ParameterPreconditions)
{
    AssertRecorder asserts;
    SumCalculator::Params params;
    params.offset = 5.0;
    {
        // A plain Source has no registry, so there is no calculator manager, and both calls stop
        // at the first condition.
        Source plain;
        ASSERT_TRUE(plain.Open());
        EXPECT_FALSE(plain.database->SetResultCalculatorParams(KW_RESTYPE_SCALAR, 4242000, params));
        plain.database->GetResultCalculatorParams(KW_RESTYPE_SCALAR, 4242000, &params);
        EXPECT_EQ(asserts.take(),
                  (std::vector<std::string>{"m_compatibleResCalcs.notNull()", "m_compatibleResCalcs.notNull()"}));
    }
    CalculatedSource source;
    ASSERT_TRUE(source.Open());
    // The ID lies one past that of the only calculator, so the index check fails. The next two
    // calls have a valid index but the wrong result type.
    EXPECT_FALSE(source.database->SetResultCalculatorParams(KW_RESTYPE_SCALAR, 4242001, params));
    EXPECT_FALSE(source.database->SetResultCalculatorParams(KW_RESTYPE_VECTOR, 4242000, params));
    source.database->GetResultCalculatorParams(KW_RESTYPE_VECTOR, 4242000, &params);
    EXPECT_EQ(params.offset, 5.0); // left as it was
    // The three reports match the three calls in order; take also empties the recorder, so the
    // earlier two are not repeated.
    EXPECT_EQ(asserts.take(), (std::vector<std::string>{"calcIdx < m_compatibleResCalcs->calculatorCount()",
                                                        "calculator->outputResultType() == resultType",
                                                        "calculator->outputResultType() == resultType"}));
    // Its entry has a blank id string, its record the derived one: the
    // manager lets go, the record is not found.
    EXPECT_FALSE(source.database->DeleteResultCalculator(KWString(L"sum"), KWString(L"")));
    // The manager now has no calculator left, so a different condition fails than for an unknown
    // ID.
    EXPECT_FALSE(source.database->SetResultCalculatorParams(KW_RESTYPE_SCALAR, 4242000, params));
    EXPECT_EQ(asserts.take(), std::vector<std::string>{"m_compatibleResCalcs->calculatorCount() > 0"});

    // Refused parameters.
    CalculatedSource refusing;
    ASSERT_TRUE(refusing.Open());
    LogCapture log("qen.wvk.unstruct", 1);
    // Parameters of the base type are turned down by the calculator itself. That is logged as an
    // error and not reported as a failed condition.
    EXPECT_FALSE(refusing.database->SetResultCalculatorParams(KW_RESTYPE_SCALAR, 4242000, KWResultCalculatorParams()));
    EXPECT_EQ(Lines(log),
              std::vector<std::string>{"1:Failed to set calculator parameters for calculator with result 'Sum'"});
}

TEST(KWDatabaseCalculators, CreateRecreateAndDelete)
{
    {
        Source plain;
        ASSERT_TRUE(plain.Open());
        LogCapture log("qen.wvk.unstruct", 1);
        KWString message;
        EXPECT_FALSE(plain.database->CreateResultCalculator(L"sum", L"S2", L"", &message));
        EXPECT_FALSE(plain.database->RecreateResultCalculator(L"sum", L"S2", L"", &message));
        EXPECT_FALSE(plain.database->DeleteResultCalculator(L"sum", L"S2"));
        // One line for each of the three calls: without a manager they all end in the same way.
        EXPECT_EQ(Lines(log), std::vector<std::string>(3, "1:No result calculators available"));
    }

    SumCalculator::Behaviour vectorOut;
    vectorOut.calculatorId = "vec";
    vectorOut.outputType = KW_RESTYPE_VECTOR;
    CalculatedSource source;
    // Registered before Open, next to the sum factory that the constructor added.
    source.registry->registerFactory("vec", new SumFactory(vectorOut));
    ASSERT_TRUE(source.Open());
    KWDatabaseMetaData* metaData = source.database->GetMetaData();
    // The sizes before any change serve as a baseline; they are also the indices at which newly
    // created records appear.
    const int scalarInfos = metaData->m_scalarResultInfos.GetSize();
    const int vectorInfos = metaData->m_vectorResultInfos.GetSize();
    KWString message;
    ASSERT_TRUE(source.database->CreateResultCalculator(L"vec", L"V2", L"opts", &message));
    EXPECT_EQ(metaData->m_vectorResultInfos.GetSize(), vectorInfos + 1);
    const KWDataResultInfo* info = metaData->m_vectorResultInfos[vectorInfos];
    EXPECT_EQ(info->GetKey(), KWString(L"V2"));
    // The ID is chosen when the calculator is created, so the test reads it from the record and
    // assumes no number.
    const int resultId = info->GetID();

    // A loaded result of the recreated calculator is computed anew: it is
    // marked stale in its own kind.
    Request request;
    request.models = {1};
    request.modelList = Ints({1});
    // No results are asked for; the call only creates the state and model that the handmade result
    // below needs.
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    // Carries the calculator's result ID without having been computed. The pointer is kept to see
    // whether recreating the calculator marks this very object.
    KWDataVectorResult* vector = datamodeltest::MakeVector(KWIntCoord2D(resultId, -1), 1, {});
    source.database->GetModel(10, 1)->AddVectorResult(vector);
    ASSERT_TRUE(source.database->RecreateResultCalculator(L"vec", L"V2", L"other", &message));
    EXPECT_TRUE(source.database->IsStale(vector));
    // Only a calculator that exists under this key can be recreated.
    EXPECT_FALSE(source.database->RecreateResultCalculator(L"vec", L"none", L"", &message));

    ASSERT_TRUE(source.database->DeleteResultCalculator(L"vec", L"V2"));
    EXPECT_EQ(metaData->m_vectorResultInfos.GetSize(), vectorInfos);
    // The first deletion took both the calculator and its record, so the second finds neither.
    EXPECT_FALSE(source.database->DeleteResultCalculator(L"vec", L"V2"));

    // The manager lets go but the record is gone already.
    ASSERT_TRUE(source.database->CreateResultCalculator(L"sum", L"S3", L"", &message));
    ASSERT_EQ(metaData->m_scalarResultInfos.GetSize(), scalarInfos + 1);
    // Takes the record of S3, the last one, away behind the database's back. The deletion then
    // returns false, although the calculator itself is gone.
    metaData->m_scalarResultInfos.RemoveAt(scalarInfos);
    EXPECT_FALSE(source.database->DeleteResultCalculator(L"sum", L"S3"));
}

TEST(KWDatabaseVectorResult, DerivedFromDisplacementsInEveryModel)
{
    Source source;
    ASSERT_TRUE(source.Open());
    Request request;
    request.displacements = Ints({30});
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, nullptr, nullptr));
    KWDatabaseMetaData* metaData = source.database->GetMetaData();
    const int vectorInfos = metaData->m_vectorResultInfos.GetSize();

    ASSERT_TRUE(source.database->CreateVectorResult(30, true, false));
    // Called twice on purpose: the displacements are still there after the first call, and each
    // call adds a record.
    ASSERT_TRUE(source.database->CreateVectorResult(30, true, false));
    // Each call appends a copy of the displacement record as a vector one.
    ASSERT_EQ(metaData->m_vectorResultInfos.GetSize(), vectorInfos + 2);
    const KWDataResultInfo* copy = metaData->m_vectorResultInfos[vectorInfos];
    EXPECT_EQ(copy->GetID(), 30);
    EXPECT_EQ(copy->m_iResultType, KW_RESTYPE_VECTOR);
    EXPECT_EQ(copy->GetName(), KWString(L"Displacement"));
    for (int modelId : {1, 2}) {
        const KWDataVectorResult* v = source.database->GetModel(10, modelId)->GetVectorResultById(KWIntCoord2D(30, -1));
        ASSERT_NE(v, nullptr);
        // The moved position minus the original one: every node was shifted by 1 in x, whichever
        // node is looked at.
        EXPECT_EQ(v->GetPart(0)->GetValue(3), KWVector(1, 0, 0));
    }

    // With these flags the displacements are used up: their record and the data in the model are
    // gone after the call.
    ASSERT_TRUE(source.database->CreateVectorResult(30, false, true));
    EXPECT_EQ(metaData->m_displacementResultInfos.FindByID(30), nullptr);
    EXPECT_EQ(source.database->GetModel(10, 1)->GetDisplacementsById(30), nullptr);

    // Now no model has the displacements.
    LogCapture log("qen.wvk.unstruct", 1);
    EXPECT_FALSE(source.database->CreateVectorResult(30, true, false));
    EXPECT_EQ(Lines(log), std::vector<std::string>{"1:Error creating vector result."});
}

// Keeps each reported value in order, so a test sees the steps and not just the final state.
class RecordingProgress : public KWProgress {
public:
    void SetProgress(int value) override { values.push_back(value); }
    std::vector<int> values;
};

TEST(KWDatabaseAddState, ResultsShareTheProgressLeftByTheGeometry)
{
    Source source;
    // Off by default here; without it the reader stays silent.
    source.reader->reportProgress = true;
    ASSERT_TRUE(source.Open());
    Request request;
    request.models = {1};
    request.modelList = Ints({1});
    request.scalars = Pairs({{5, -1}, {6, 1}});
    request.vectors = Pairs({{20, -1}});
    RecordingProgress progress;
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, &progress, nullptr));
    // Geometry in [5, 50]; three results share 50 / 3 = 16 each.
    EXPECT_EQ(progress.values, (std::vector<int>{5, 50, 66, 82, 98, 100}));
    // Each nested range that was opened has been closed again, so the caller can go on using the
    // object.
    EXPECT_EQ(progress.GetDepth(), 0);

    // A kept geometry leaves 95 / 3 = 31 per result; kept results take none.
    progress.values.clear();
    source.database->MarkResultStale(KW_RESTYPE_VECTOR, KWIntCoord2D(20, -1));
    ASSERT_TRUE(source.database->AddState(10, request.Spec(), false, &progress, nullptr));
    // The share is worked out from all three requested results although only the vector is read: 5
    // + 31 = 36, then straight to 100.
    EXPECT_EQ(progress.values, (std::vector<int>{5, 36, 100}));

    // Without results a geometry read takes everything up to 100 (model 1
    // reuses geometry 100, model 2 reads 201).
    progress.values.clear();
    // The temporary Request is empty, so its spec holds only null pointers and does not depend on
    // how long the Request lives.
    ASSERT_TRUE(source.database->AddState(11, Request().Spec(), false, &progress, nullptr));
    EXPECT_EQ(progress.values, (std::vector<int>{5, 5, 100, 100}));
}

} // namespace
} // namespace kwo_database_add_state_test
