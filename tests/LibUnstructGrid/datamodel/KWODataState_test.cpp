/*
 * Exercises the state, a list of reference-counted models, each of which may have a geometry and
 * results. Lookups go from a state through a model ID or a running part number to the model, then
 * to a part's index in its geometry, and that index selects the entry in a result. Totals, ranges
 * and boxes are gathered over the models. Models without a geometry and null slots turn up on
 * purpose, since the gathering code must pass over them. Held objects keep a reference of their
 * own, so they can be inspected after the state lets go.
 */
#include "KWODataState.h"

#include "AssertRecorder.h"
#include "KWDataModelTestUtil.h"
#include "KWDataStateIPArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwo_data_state_test {
namespace {

using datamodeltest::Held;
using datamodeltest::MakeGeometryWithParts;
using datamodeltest::MakeScalar;
using datamodeltest::MakeTwoPartGeometry;
using datamodeltest::MakeVector;
using datamodeltest::Repeat;

// Returns a model that nobody holds yet; the caller passes it to AddModel or wraps it in Held. A
// null geometry is allowed.
KWDataFEMModel* MakeModel(int id, KWDataFEMGeometry* geometry)
{
    KWDataFEMModel* model = new KWDataFEMModel;
    model->SetId(id);
    model->SetGeometry(geometry);
    return model;
}

std::vector<int> Values(const KWIntArray& array)
{
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// State 5: model 1 over a geometry of 3 parts, model 2 without a geometry,
// model 3 over a geometry of 2 parts.
struct GlobalIndexFixture {
    // The state is declared last and so destroyed first, while the geometries its models use are
    // still held by the other two members.
    GlobalIndexFixture()
        : three(MakeGeometryWithParts(30, 3)), two(MakeGeometryWithParts(20, 2)), state(new KWDataState)
    {
        state->SetId(5);
        state->AddModel(MakeModel(1, three.get()));
        state->AddModel(MakeModel(2, nullptr));
        state->AddModel(MakeModel(3, two.get()));
    }
    Held<KWDataFEMGeometry> three;
    Held<KWDataFEMGeometry> two;
    Held<KWDataState> state;
};

TEST(KWDataState, ModelsAreCountedAndFoundById)
{
    Held<KWDataFEMGeometry> geometry(MakeTwoPartGeometry(7));
    // Counted by hand instead of through Held, because the test has to drop the last reference
    // itself and then look at the models.
    KWDataState* state = new KWDataState;
    state->AddRef();
    EXPECT_EQ(state->GetId(), -1);
    EXPECT_EQ(state->GetOwner(), nullptr);
    Held<KWDataFEMModel> a(MakeModel(1, geometry.get()));
    Held<KWDataFEMModel> b(MakeModel(2, geometry.get()));
    EXPECT_EQ(state->AddModel(a.get()), 0);
    EXPECT_EQ(state->AddModel(b.get()), 1);
    // One reference is the test's and one the state's.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(state->GetModelById(2), b.get());
    EXPECT_EQ(state->FindModelIndex(3), -1);
    // Setting the same model into its slot again leaves the count at 2.
    EXPECT_TRUE(state->SetModel(0, a.get()));
    EXPECT_EQ(a->GetRefCount(), 2);

    EXPECT_TRUE(state->SetNumModels(3));
    EXPECT_EQ(state->GetModel(2), nullptr);
    // Slot 2 exists but is null, so there is no model to remove.
    EXPECT_FALSE(state->RemoveModel(2));
    KWIntArray ids(9);
    state->GetModelIds(&ids); // appends, skipping the null slot
    EXPECT_EQ(Values(ids), (std::vector<int>{9, 1, 2}));

    // Two models sharing one geometry list it once.
    KWIntArray geometryIds;
    state->GetGeometryIds(&geometryIds);
    EXPECT_EQ(Values(geometryIds), std::vector<int>{7});
    EXPECT_EQ(state->GetGeometryById(7), geometry.get());
    // Both models match geometry 7 and the first one wins.
    EXPECT_EQ(state->FindModelIndexByGeometryId(7), 0);
    EXPECT_EQ(state->GetGeometryById(8), nullptr);
    // Totals go by model and not by distinct geometry: the shared two-part geometry counts twice,
    // giving 4 parts, 2 * 16 nodes and 2 * 3 elements.
    EXPECT_EQ(state->GetTotalNumParts(), 4);
    EXPECT_EQ(state->GetTotalNumNodes(), 32);
    EXPECT_EQ(state->GetTotalNumElements(), 6);
    EXPECT_EQ(state->GetTotalNumElementNodes(), 2 * (8 + 4 + 4));

    // The later models move down, so b is now in slot 0 and former indices no longer hold.
    EXPECT_TRUE(state->RemoveModel(0));
    EXPECT_EQ(state->GetModel(0), b.get());
    EXPECT_EQ(a->GetRefCount(), 1);
    state->Release();
    EXPECT_EQ(b->GetRefCount(), 1);
}

TEST(KWDataState, StateListSetsTheOwner)
{
    // The database is only pointed at, never reached.
    alignas(16) static char database[16];
    // Only the address is compared, so plain bytes can stand for the owner; the alignment keeps
    // the cast pointer suitably aligned.
    KWDatabase* owner = reinterpret_cast<KWDatabase*>(database);
    KWDataStateIPArray states(owner);
    KWDataState* state = new KWDataState;
    states.Add(state);
    EXPECT_EQ(state->GetRefCount(), 1);
    EXPECT_EQ(state->GetOwner(), owner);
    states.RemoveAll(); // deletes the state (the sanitizer checks)
}

TEST(KWDataState, GlobalPartIndex)
{
    GlobalIndexFixture f;
    // The single argument is the element, not a size: this list is {3}.
    const KWIntArray onlyThird(3);
    const KWIntArray reversed(3, 4, 1); // 4 names no model
    struct Case {
        int global;
        const KWIntArray* modelIds;
        bool found;
        int model;
        int local;
    };
    // Without a list model 1 takes global indices 0 to 2, model 2 has no parts and model 3 takes 3
    // and 4. A list sets the order of counting: with {3, 4, 1} model 3 takes 0 and 1, and index 2
    // becomes part 0 of model 1.
    const Case cases[] = {
        {0, nullptr, true, 1, 0},       {2, nullptr, true, 1, 2},    {3, nullptr, true, 3, 0},
        {4, nullptr, true, 3, 1},       {5, nullptr, false, -1, -1}, {0, &onlyThird, true, 3, 0},
        {2, &onlyThird, false, -1, -1}, {1, &reversed, true, 3, 1},  {2, &reversed, true, 1, 0},
    };
    for (const Case& c : cases) {
        int local = -1;
        KWDataFEMModel* model = nullptr;
        EXPECT_EQ(f.state->GlobalToLocalPartIndex(c.global, &local, &model, c.modelIds), c.found) << c.global;
        EXPECT_EQ(model ? model->GetId() : -1, c.model) << c.global;
        EXPECT_EQ(local, c.local) << c.global;
    }
    EXPECT_EQ(f.state->GetTotalNumParts(), 5);
    // The unknown ID 4 adds nothing, so the sum is 2 + 3.
    EXPECT_EQ(f.state->GetTotalNumParts(&reversed), 5);
    EXPECT_EQ(f.state->GetTotalNumParts(&onlyThird), 2);

    EXPECT_EQ(f.state->GetModelForGlobalPartIndex(4)->GetId(), 3);
    EXPECT_EQ(f.state->GetModelForGlobalPartIndex(5), nullptr);
    EXPECT_EQ(f.state->GetPartForGlobalPartIndex(1), f.three->GetPart(1));
    EXPECT_EQ(f.state->GetPartForGlobalPartIndex(0, &onlyThird), f.two->GetPart(0));
    // Global index 4 is local index 1 of model 3, which is part 2 of geometry 20; state 5 and
    // model 3 complete the spec.
    EXPECT_EQ(f.state->GetItemSpecForGlobalPartIndex(4), KWItemSpec(KWFEMPartID(20, 2), 5, 3));
    // An index beyond the last part gives a default spec.
    EXPECT_EQ(f.state->GetItemSpecForGlobalPartIndex(9), KWItemSpec());
}

TEST(KWDataState, GlobalPartIndexReportsBadArguments)
{
    AssertRecorder recorder;
    GlobalIndexFixture f;
    int local = 7;
    KWDataFEMModel* model = nullptr;
    // A negative index is reported and ends the call before either output is written, so local
    // keeps its 7.
    EXPECT_FALSE(f.state->GlobalToLocalPartIndex(-1, &local, &model));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"iGlobalIndex >= 0"});
    EXPECT_EQ(local, 7);
    EXPECT_EQ(model, nullptr);
    // A missing output pointer is reported too, but the lookup goes on and still delivers the
    // model.
    EXPECT_TRUE(f.state->GlobalToLocalPartIndex(3, nullptr, &model));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"piLocalIndex"});
    EXPECT_EQ(model->GetId(), 3);
}

TEST(KWDataState, PartResultsByItemSpec)
{
    Held<KWDataFEMGeometry> geometry(MakeTwoPartGeometry(7));
    Held<KWDataState> state(new KWDataState);
    KWDataFEMModel* model = MakeModel(4, geometry.get());
    state->AddModel(model);

    model->AddScalarResult(MakeScalar(KWIntCoord2D(1, -1), 1, {{0}, {1}}));
    model->AddVectorResult(MakeVector(KWIntCoord2D(1, 2), 1, {{KWVector()}, {KWVector()}}));
    KWDataTensorResult* tensor = new KWDataTensorResult;
    tensor->SetResultID(KWIntCoord2D(3, -1));
    // Slot 0 is null, so a lookup that took the wrong part index would return null and be noticed.
    tensor->AddPart(nullptr);
    tensor->AddPart(new KWDataPartTensorResult);
    model->AddTensorResult(tensor);
    KWDataElementResult* element = new KWDataElementResult;
    element->SetResultID(KWIntCoord2D(-1, 0));
    element->AddPart(new KWDataPartElementResult);
    element->AddPart(new KWDataPartElementResult);
    model->AddElementResult(element);
    // Visibility and transformations are looked up even with id -1.
    KWDataVisibilityResult* visibility = new KWDataVisibilityResult;
    visibility->AddPart(nullptr);
    visibility->AddPart(new KWDataPartVisibilityResult);
    model->AddVisibilityResult(visibility);
    KWDataTransformations* transformations = new KWDataTransformations;
    // One transformation for each part, found by the same part index as the results.
    transformations->SetNumTransformations(2);
    model->AddTransformations(transformations);
    KWDataDisplacements* displacements = new KWDataDisplacements;
    displacements->AddPart(new KWDataPartDisplacements);
    displacements->AddPart(new KWDataPartDisplacements);
    model->AddDisplacements(displacements);

    // Part 20 is at index 1 of the geometry, so entry 1 of each result is expected. The 0 in the
    // state position differs from this state's ID of -1 and does not hinder the lookup.
    const KWItemSpec part20(KWFEMPartID(7, 20), 0, 4);
    const KWDataState& constState = *state.get();
    EXPECT_EQ(state->GetPartScalarResult(part20, KWIntCoord2D(1, -1)), model->GetScalarResult(0)->GetPart(1));
    EXPECT_EQ(constState.GetPartVectorResult(part20, KWIntCoord2D(1, 2)), model->GetVectorResult(0)->GetPart(1));
    EXPECT_EQ(state->GetPartTensorResult(part20, KWIntCoord2D(3, -1)), tensor->GetPart(1));
    EXPECT_EQ(state->GetPartVisibilityResult(part20, -1), visibility->GetPart(1));
    EXPECT_EQ(constState.GetPartTransformation(part20, -1), transformations->GetTransformation(1));

    // A result id of -1 finds nothing for the other kinds.
    EXPECT_EQ(state->GetPartElementResult(part20, KWIntCoord2D(-1, 0)), nullptr);
    EXPECT_EQ(state->GetPartDisplacements(part20, -1), nullptr);
    // The IDs change after the results were added; the lookups below go by the current ID.
    displacements->SetResultID(6);
    element->SetResultID(KWIntCoord2D(6, 0));
    EXPECT_EQ(constState.GetPartDisplacements(part20, 6), displacements->GetPart(1));
    EXPECT_EQ(constState.GetPartElementResult(part20, KWIntCoord2D(6, 0)), element->GetPart(1));

    // Missing model, part or result.
    const KWItemSpec otherModel(KWFEMPartID(7, 20), 0, 5);
    const KWItemSpec otherPart(KWFEMPartID(7, 30), 0, 4);
    EXPECT_EQ(state->GetPartScalarResult(otherModel, KWIntCoord2D(1, -1)), nullptr);
    EXPECT_EQ(state->GetPartScalarResult(otherPart, KWIntCoord2D(1, -1)), nullptr);
    EXPECT_EQ(state->GetPartScalarResult(part20, KWIntCoord2D(2, -1)), nullptr);
    EXPECT_EQ(state->GetPartVisibilityResult(part20, 3), nullptr);
    EXPECT_EQ(state->GetPartTransformation(otherPart, -1), nullptr);
}

TEST(KWDataState, RangesBoxesAndPruningOverModels)
{
    Held<KWDataFEMGeometry> left(MakeGeometryWithParts(1, 1));
    Held<KWDataFEMGeometry> right(MakeTwoPartGeometry(2));
    Held<KWDataState> state(new KWDataState);
    KWBoundingBox box;
    // With no models there is nothing to enclose, and the call says so by returning false.
    EXPECT_FALSE(state->GetBoundingBox(box, -1, -1));

    KWDataFEMModel* a = MakeModel(1, left.get());
    KWDataFEMModel* b = MakeModel(2, right.get());
    state->AddModel(a);
    state->AddModel(b);
    // A model without a geometry must not disturb the ranges and boxes below.
    state->AddModel(MakeModel(3, nullptr));
    a->AddScalarResult(MakeScalar(KWIntCoord2D(1, -1), 1, {{-2, 1}}));
    b->AddScalarResult(MakeScalar(KWIntCoord2D(1, -1), 1, {{4}, {6}}));
    a->AddVectorResult(MakeVector(KWIntCoord2D(1, -1), 1, {Repeat(KWVector(0, 0, 1), 8)}));
    b->AddVectorResult(MakeVector(KWIntCoord2D(1, -1), 1, {Repeat(KWVector(0, 2, 0), 8)}));

    KWRealIndexedRange range;
    // Model ID -1 takes all models together: -2 to 1 joined with 4 to 6 gives -2 to 6.
    EXPECT_TRUE(state->GetScalarResultRange(-1, KWIntCoord2D(1, -1), range, 1));
    EXPECT_EQ(range.min, -2);
    EXPECT_EQ(range.max, 6);
    EXPECT_TRUE(state->GetScalarResultRange(2, KWIntCoord2D(-1, -1), range, 1));
    EXPECT_EQ(range.min, 4);
    EXPECT_FALSE(state->GetScalarResultRange(9, KWIntCoord2D(-1, -1), range, 1));
    // The range of a vector result is one of lengths: 1 for model a and 2 for model b.
    EXPECT_TRUE(state->GetVectorResultRange(-1, KWIntCoord2D(1, -1), range));
    EXPECT_EQ(range.min, 1);
    EXPECT_EQ(range.max, 2);

    // The displacements take the first number of the vector result's ID, so they are looked up as
    // 1 from here on.
    ASSERT_TRUE(a->CreateDisplacementsFromVectorResult(KWIntCoord2D(1, -1), true, false));
    ASSERT_TRUE(b->CreateDisplacementsFromVectorResult(KWIntCoord2D(1, -1), true, false));
    EXPECT_TRUE(state->GetDisplacementRange(-1, 1, range));
    EXPECT_EQ(range.min, 1);
    EXPECT_EQ(range.max, 2);
    EXPECT_TRUE(state->GetDisplacementRange(1, 1, range));
    EXPECT_EQ(range.max, 1);

    EXPECT_TRUE(state->GetBoundingBox(box, -1, -1));
    EXPECT_EQ(box, KWBoundingBox(0, 0, 0, 3, 1, 1));
    // Model b's part 20 has no displaced nodes (one part result only).
    EXPECT_TRUE(state->GetBoundingBox(box, 1, -1));
    // Model a's cube moves up to z 1..2 and b's first cube to y 2..3; together they span 1, 3 and
    // 2.
    EXPECT_EQ(box, KWBoundingBox(0, 0, 0, 1, 3, 2));

    // Scaling by 0.5 halves the way from the original node: (0, 0, 1) becomes (0, 0, 0.5).
    state->ScaleDisplacements(1, KWIntCoord2D(1, -1), 0.5);
    EXPECT_EQ(a->GetDisplacementsById(1)->GetPart(0)->GetNodes()->GetCoordinate(0), KWVector(0, 0, 0.5));
    EXPECT_EQ(b->GetDisplacementsById(1)->GetPart(0)->GetNodes()->GetCoordinate(0), KWVector(0, 1, 0));

    KWStaleObjectSet stale;
    stale.Insert(b->GetScalarResult(0));
    const KWIntCoord2DArray none;
    // With false only the stale result goes, although the empty lists name nothing to keep.
    EXPECT_EQ(state->DeleteUnreferencedItems(none, none, false, &stale), 1);
    EXPECT_EQ(b->GetNumScalarResults(), 0);
    // With true everything unlisted goes: a's scalar result, two vector results and two
    // displacements.
    EXPECT_EQ(state->DeleteUnreferencedItems(none, none, true, &stale), 1 + 2 + 2);
}

} // namespace
} // namespace kwo_data_state_test
