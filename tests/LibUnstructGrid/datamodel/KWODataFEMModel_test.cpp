/*
 * Exercises the model that ties one geometry to its lists of results: keyed storage, value ranges,
 * conversion between vector results and displaced nodes, bounding boxes, element selection and the
 * deletion of stale results. The list operations run once for each of seven result kinds, through
 * adapter structs that give the differently named model methods common names. Many later tests
 * start from ModelFixture and add results to it; a vector result with key (n, -1) and the
 * displacements with id n are each other's counterparts in a conversion. New objects passed to the
 * model live by the reference it takes, and a test that needs one for longer wraps it in Held.
 */
#include "KWODataFEMModel.h"

#include "AssertRecorder.h"
#include "KWDataModelTestUtil.h"
#include "KWODataSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace kwo_data_fem_model_test {
namespace {

using datamodeltest::Held;
using datamodeltest::MakeScalar;
using datamodeltest::MakeTwoPartGeometry;
using datamodeltest::MakeVector;
using datamodeltest::Repeat;

// The family of list operations, spelled out once per result kind.
#define KW_MODEL_KIND(Name, Type, KeyType, Singular, Plural, KeyOf)                                                    \
    struct Name {                                                                                                      \
        typedef Type T;                                                                                                \
        static KeyType Key(int i) { return KeyOf; }                                                                    \
        static void SetKey(T* t, int i) { t->SetResultID(Key(i)); }                                                    \
        static int Num(const KWDataFEMModel& m) { return m.GetNum##Plural(); }                                         \
        static KWbool SetNum(KWDataFEMModel& m, int n) { return m.SetNum##Plural(n); }                                 \
        static T* Get(KWDataFEMModel& m, int i) { return m.Get##Singular(i); }                                         \
        static int Find(const KWDataFEMModel& m, int i) { return m.Find##Singular##Index(Key(i)); }                    \
        static T* ById(KWDataFEMModel& m, int i) { return m.Get##Singular##ById(Key(i)); }                             \
        static KWbool Set(KWDataFEMModel& m, int i, T* t) { return m.Set##Singular(i, t); }                            \
        static int Add(KWDataFEMModel& m, T* t) { return m.Add##Singular(t); }                                         \
        static KWbool Remove(KWDataFEMModel& m, int i) { return m.Remove##Singular(i); }                               \
        static KWbool RemoveById(KWDataFEMModel& m, int i) { return m.Remove##Singular##ById(Key(i)); }                \
    }

// The last argument is pasted into Key, where i is that function's parameter, so it need not exist
// here. Three kinds use i itself as key and the other four a pair. The second number of the pair
// differs from kind to kind (2, -1, 0, 1), so a lookup that ignored or fixed it would be noticed.
KW_MODEL_KIND(DisplacementsKind, KWDataDisplacements, int, Displacements, Displacements, i);
KW_MODEL_KIND(ScalarKind, KWDataScalarResult, KWIntCoord2D, ScalarResult, ScalarResults, KWIntCoord2D(i, 2));
KW_MODEL_KIND(VectorKind, KWDataVectorResult, KWIntCoord2D, VectorResult, VectorResults, KWIntCoord2D(i, -1));
KW_MODEL_KIND(TensorKind, KWDataTensorResult, KWIntCoord2D, TensorResult, TensorResults, KWIntCoord2D(i, 0));
KW_MODEL_KIND(ElementKind, KWDataElementResult, KWIntCoord2D, ElementResult, ElementResults, KWIntCoord2D(i, 1));
KW_MODEL_KIND(TransformationsKind, KWDataTransformations, int, Transformations, Transformations, i);
KW_MODEL_KIND(VisibilityKind, KWDataVisibilityResult, int, VisibilityResult, VisibilityResults, i);

// Carries no state. The typed tests of googletest need a class template to instantiate, and a test
// body reaches its adapter through TypeParam.
template <class Kind>
class KWDataFEMModelLists : public ::testing::Test {
};

// A kind missing from this list would still compile but would not be tested.
typedef ::testing::Types<DisplacementsKind, ScalarKind, VectorKind, TensorKind, ElementKind, TransformationsKind,
                         VisibilityKind>
    Kinds;
TYPED_TEST_SUITE(KWDataFEMModelLists, Kinds);

TYPED_TEST(KWDataFEMModelLists, KeyedEntriesHoldOneReferenceEach)
{
    typedef TypeParam K;
    typedef typename K::T T;
    // The model is counted by hand and not put in Held, because its last Release has to happen
    // while the counts of a and c can still be checked.
    KWDataFEMModel* model = new KWDataFEMModel;
    model->AddRef();
    T* a = new T;
    T* b = new T;
    T* c = new T;
    K::SetKey(a, 1);
    K::SetKey(b, 2);
    K::SetKey(c, 2); // same key as b: only the first one is found
    // Held adds a reference of its own. A count of 2 below therefore means test and model, and a
    // count of 1 means that the model has let go.
    Held<T> holdA(a), holdB(b), holdC(c);

    EXPECT_EQ(K::Add(*model, a), 0);
    EXPECT_EQ(K::Add(*model, b), 1);
    EXPECT_EQ(K::Add(*model, c), 2);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(K::Find(*model, 2), 1);
    EXPECT_EQ(K::ById(*model, 2), b);
    EXPECT_EQ(K::Find(*model, 3), -1);
    EXPECT_EQ(K::ById(*model, 3), nullptr);
    EXPECT_EQ(K::Get(*model, 3), nullptr);

    // Storing what the slot holds takes no second reference.
    EXPECT_TRUE(K::Set(*model, 0, a));
    EXPECT_EQ(a->GetRefCount(), 2);
    // Index 3 equals the number of entries. Set replaces existing slots and refuses to append.
    EXPECT_FALSE(K::Set(*model, 3, a));

    // Grown slots are null: they match no key and cannot be removed.
    EXPECT_TRUE(K::SetNum(*model, 5));
    EXPECT_EQ(K::Get(*model, 4), nullptr);
    EXPECT_FALSE(K::Remove(*model, 4));
    EXPECT_FALSE(K::Remove(*model, 7));
    EXPECT_EQ(K::Num(*model), 5);

    // Both b and c have key 2, and the first match alone is removed. The count drops from 5 to 4
    // and c becomes the entry that is found.
    EXPECT_TRUE(K::RemoveById(*model, 2));
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(K::ById(*model, 2), c); // the order is kept
    EXPECT_EQ(K::Num(*model), 4);
    EXPECT_FALSE(K::RemoveById(*model, 9));

    // The list now holds a, c and two null entries, so one remaining slot means that a stays.
    EXPECT_TRUE(K::SetNum(*model, 1)); // releases c
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_TRUE(K::SetNum(*model, 0));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_FALSE(K::SetNum(*model, -1));

    // The model's last release releases what it holds.
    K::Add(*model, a);
    K::Add(*model, c);
    model->Release();
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 1);
}

TEST(KWDataFEMModel, RemovalByKeyLists)
{
    Held<KWDataFEMModel> model(new KWDataFEMModel);
    for (int i = 0; i < 3; ++i) {
        model->AddScalarResult(MakeScalar(KWIntCoord2D(i, -1), 1, {}));
        model->AddVectorResult(MakeVector(KWIntCoord2D(i, -1), 1, {}));
        KWDataElementResult* element = new KWDataElementResult;
        element->SetResultID(KWIntCoord2D(i, -1));
        model->AddElementResult(element);
        KWDataDisplacements* displacements = new KWDataDisplacements;
        displacements->SetResultID(i);
        model->AddDisplacements(displacements);
        model->AddTransformations(new KWDataTransformations);
        model->AddVisibilityResult(new KWDataVisibilityResult);
    }

    // Each key agrees with stored results in one number only: (0, 0) in the first, (7, -1) in the
    // second. Both numbers have to match, and finding nothing still counts as success.
    KWIntCoord2DArray absent;
    absent.Add(KWIntCoord2D(0, 0));
    absent.Add(KWIntCoord2D(7, -1));
    EXPECT_TRUE(model->RemoveScalarResultsByIds(absent));
    EXPECT_EQ(model->GetNumScalarResults(), 3);

    // The keys are out of order and (2, -1) comes twice. Its second turn finds nothing left, which
    // must not turn the call into a failure. Just (1, -1) remains in each of the three lists.
    KWIntCoord2DArray keys;
    keys.Add(KWIntCoord2D(2, -1));
    keys.Add(KWIntCoord2D(0, -1));
    keys.Add(KWIntCoord2D(2, -1));
    EXPECT_TRUE(model->RemoveScalarResultsByIds(keys));
    EXPECT_TRUE(model->RemoveVectorResultsByIds(keys));
    EXPECT_TRUE(model->RemoveElementResultsByIds(keys));
    EXPECT_EQ(model->GetNumScalarResults(), 1);
    EXPECT_EQ(model->GetScalarResult(0)->GetResultID(), KWIntCoord2D(1, -1));
    EXPECT_EQ(model->GetVectorResult(0)->GetResultID(), KWIntCoord2D(1, -1));
    EXPECT_EQ(model->GetElementResult(0)->GetResultID(), KWIntCoord2D(1, -1));

    const KWIntArray one(1);
    // This call takes a pointer to the ids. A list removes the displacements named in it, while
    // null, further down, removes all that are left.
    EXPECT_TRUE(model->RemoveDisplacementsByIds(&one));
    EXPECT_EQ(model->GetNumDisplacements(), 2);
    EXPECT_EQ(model->FindDisplacementsIndex(1), -1);
    EXPECT_TRUE(model->RemoveDisplacementsByIds(nullptr));
    EXPECT_EQ(model->GetNumDisplacements(), 0);
    model->RemoveAllTransformations();
    model->RemoveAllVisibilityResults();
    EXPECT_EQ(model->GetNumTransformations(), 0);
    EXPECT_EQ(model->GetNumVisibilityResults(), 0);
}

TEST(KWDataFEMModel, GeometryIsCountedAndNamesItsParts)
{
    Held<KWDataFEMGeometry> geometry(MakeTwoPartGeometry(7));
    KWDataFEMModel* model = new KWDataFEMModel;
    model->AddRef();
    EXPECT_EQ(model->GetId(), -1);
    EXPECT_EQ(model->GetPartIndex(20), -1); // no geometry yet
    // The geometry is set twice on purpose: the second call must not take another reference. The 2
    // below is one from Held and one from the model.
    model->SetGeometry(geometry.get());
    model->SetGeometry(geometry.get());
    EXPECT_EQ(geometry->GetRefCount(), 2);
    // Part ids are translated to indices here; part 20 is the second part, and an unknown id gives
    // -1.
    EXPECT_EQ(model->GetPartIndex(20), 1);
    EXPECT_EQ(model->GetPartIndex(30), -1);
    model->Release();
    EXPECT_EQ(geometry->GetRefCount(), 1);
}

TEST(KWDataFEMModel, RangesOverResultsOfAKind)
{
    Held<KWDataFEMModel> model(new KWDataFEMModel);
    // The inner lists are the values of one part each. Together the two results define 1, 2, 3 and
    // -4; the undefined value is not counted.
    model->AddScalarResult(MakeScalar(KWIntCoord2D(1, -1), KWFEM_RESMAPPING_NODES, {{1, 2}, {3}}));
    model->AddScalarResult(MakeScalar(KWIntCoord2D(2, -1), KWFEM_RESMAPPING_NODES, {{-4, UNDEFINED_DOUBLE}}));
    model->SetNumScalarResults(3); // a null entry is passed over

    KWRealIndexedRange range;
    EXPECT_TRUE(model->GetScalarResultRange(KWIntCoord2D(-1, -1), range, KWFEM_RESMAPPING_NODES));
    EXPECT_EQ(range.min, -4);
    EXPECT_EQ(range.max, 3);
    EXPECT_TRUE(model->GetScalarResultRange(KWIntCoord2D(1, -1), range, KWFEM_RESMAPPING_NODES));
    // The minimum is 1 although the range still held -4 from the call before. The model starts the
    // range afresh, unlike the range calls of KWDataPartElementResult, which widen it.
    EXPECT_EQ(range.min, 1);
    EXPECT_FALSE(model->GetScalarResultRange(KWIntCoord2D(5, -1), range, KWFEM_RESMAPPING_NODES));
    // Only -1 as result id is a wildcard.
    EXPECT_FALSE(model->GetScalarResultRange(KWIntCoord2D(1, 0), range, KWFEM_RESMAPPING_NODES));

    // Vectors are compared by length: (3, 4, 0) gives 5 and (1, 0, 0) gives 1.
    model->AddVectorResult(MakeVector(KWIntCoord2D(1, -1), 1, {{KWVector(3, 4, 0)}}));
    model->AddVectorResult(MakeVector(KWIntCoord2D(2, -1), 1, {{KWVector(1, 0, 0)}}));
    EXPECT_TRUE(model->GetVectorResultRange(KWIntCoord2D(-1, -1), range));
    EXPECT_EQ(range.min, 1);
    EXPECT_EQ(range.max, 5);
    EXPECT_TRUE(model->GetVectorResultRange(KWIntCoord2D(1, -1), range));
    EXPECT_EQ(range.min, 5);
    EXPECT_FALSE(model->GetVectorResultRange(KWIntCoord2D(3, -1), range));
}

// A model over geometry 7 (parts 10 and 20, 8 nodes each).
struct ModelFixture {
    // The model takes its own reference to the geometry beside the one of the fixture. A test can
    // thus change f.geometry and the model sees the change, as both point to the same object.
    ModelFixture() : geometry(MakeTwoPartGeometry(7)), model(new KWDataFEMModel)
    {
        model->SetId(3);
        model->SetGeometry(geometry.get());
    }
    // The undisplaced position of node j. The part is given by its index, 0 or 1, and not by its
    // id, 10 or 20.
    KWVector Node(int part, int j) const { return geometry->GetPart(part)->GetNodes()->GetCoordinate(j); }

    // Members are built in this order and destroyed in reverse, so the geometry exists before the
    // model needs it.
    Held<KWDataFEMGeometry> geometry;
    Held<KWDataFEMModel> model;
};

TEST(KWDataFEMModel, DisplacementRangeOverStoredRanges)
{
    ModelFixture f;
    // A conversion needs a vector for each node of a part, hence the eight repeats.
    f.model->AddVectorResult(MakeVector(KWIntCoord2D(1, -1), 1, {Repeat(KWVector(0, 0, 2), 8)}));
    f.model->AddVectorResult(
        MakeVector(KWIntCoord2D(2, -1), 1, {Repeat(KWVector(0, 3, 0), 8), Repeat(KWVector(0, 0, 0.5), 8)}));
    // The second argument tells whether the source is kept, the third whether existing
    // displacements are refilled. Both vector results are gone after these calls, so the ranges
    // below can come only from the displacements.
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(KWIntCoord2D(1, -1), false, false));
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(KWIntCoord2D(2, -1), false, false));
    KWDataDisplacements* empty = new KWDataDisplacements;
    empty->SetResultID(3);
    f.model->AddDisplacements(empty);

    KWRealIndexedRange range;
    EXPECT_TRUE(f.model->GetDisplacementRange(1, range));
    EXPECT_EQ(range.min, 2);
    EXPECT_EQ(range.max, 2);
    // An id of -1 joins the displacements of the model: the lengths 2, 3 and 0.5 give 0.5 to 3.
    EXPECT_TRUE(f.model->GetDisplacementRange(-1, range));
    EXPECT_EQ(range.min, 0.5);
    EXPECT_EQ(range.max, 3);
    // Displacements 3 exist but have no parts, and 4 do not exist. Both are answered with false.
    EXPECT_FALSE(f.model->GetDisplacementRange(3, range));
    EXPECT_FALSE(f.model->GetDisplacementRange(4, range));
}

TEST(KWDataFEMModel, VectorResultToDisplacementsAndBack)
{
    ModelFixture f;
    const KWIntCoord2D key(4, -1);
    std::vector<KWVector> moves;
    // Each node moves differently, so values assigned to the wrong node would show, and the tiny z
    // parts reveal a loss of precision.
    for (int j = 0; j < 8; ++j)
        moves.push_back(KWVector(0.1 * j, -0.3, 1e-7 * j));
    f.model->AddVectorResult(MakeVector(key, KWFEM_RESMAPPING_NODES, {moves, Repeat(KWVector(0, 0, 1), 8)}));
    KWDataVectorResult* source = f.model->GetVectorResultById(key);

    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(key, true, false));
    KWDataDisplacements* displacements = f.model->GetDisplacementsById(4);
    ASSERT_NE(displacements, nullptr);
    ASSERT_EQ(displacements->GetNumParts(), 2);
    const KWNodes* moved = displacements->GetPart(0)->GetNodes();
    ASSERT_EQ(moved->GetNumNodes(), 8);
    // The displaced nodes have no ids of their own; they belong to the nodes of the geometry by
    // index alone.
    EXPECT_EQ(moved->GetIds(), nullptr);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(moved->GetCoordinate(j), f.Node(0, j) + moves[j]);
    // Node 6 of the second part lies at (3, 1, 1) and is moved by (0, 0, 1). What is stored is the
    // new position, not the move.
    EXPECT_EQ(displacements->GetPart(1)->GetNodes()->GetCoordinate(6), KWVector(3, 1, 2));
    // Its range is there to be asked for.
    KWRealIndexedRange range;
    EXPECT_TRUE(f.model->GetDisplacementRange(4, range));
    // The longest move in part 0 is about 0.76, the root of 0.7 squared plus 0.3 squared, so the
    // maximum of 1 comes from part 1.
    EXPECT_NEAR(range.max, 1.0, 1e-12);
    EXPECT_EQ(f.model->GetVectorResultById(key), source); // kept

    // Existing displacements stay as they are without replace.
    EXPECT_TRUE(f.model->CreateDisplacementsFromVectorResult(key, true, false));
    // The call reports success, yet it neither adds a second entry nor puts another object in
    // place of the first.
    EXPECT_EQ(f.model->GetNumDisplacements(), 1);
    EXPECT_EQ(f.model->GetDisplacementsById(4), displacements);

    // Back: the displacements become the vector result (4, -1) again.
    f.model->RemoveVectorResultById(key);
    ASSERT_TRUE(f.model->CreateVectorResultFromDisplacements(4, false, false));
    EXPECT_EQ(f.model->GetNumDisplacements(), 0);
    const KWDataVectorResult* back = f.model->GetVectorResultById(key);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetNumParts(), 2);
    EXPECT_EQ(back->GetPart(0)->GetMapping(), KWFEM_RESMAPPING_NODES);
    ASSERT_EQ(back->GetPart(0)->GetNumValues(), 8);
    // The vectors come from subtracting node positions from displaced ones. A z of 1e-7 added to a
    // coordinate of 1 and taken off again loses its last digits, so the comparison allows 1e-15.
    for (int j = 0; j < 8; ++j) {
        const KWVector v = back->GetPart(0)->GetValue(j);
        EXPECT_NEAR(v.x, moves[j].x, 1e-15);
        EXPECT_NEAR(v.y, moves[j].y, 1e-15);
        EXPECT_NEAR(v.z, moves[j].z, 1e-15);
    }
    EXPECT_NEAR(back->GetPart(1)->GetRange().max, 1.0, 1e-15);
}

TEST(KWDataFEMModel, ConversionWithoutKeepingItsSource)
{
    ModelFixture f;
    const KWIntCoord2D key(5, -1);
    // Vectors are given for the first part alone, while the geometry has two.
    f.model->AddVectorResult(MakeVector(key, KWFEM_RESMAPPING_NODES, {Repeat(KWVector(1, 0, 0), 8)}, -1));
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(key, false, false));
    EXPECT_EQ(f.model->GetNumVectorResults(), 0);
    KWDataDisplacements* displacements = f.model->GetDisplacementsById(5);
    ASSERT_NE(displacements, nullptr);
    // Part 20 had no vectors: it has no displaced nodes either.
    EXPECT_EQ(displacements->GetNumParts(), 2);
    EXPECT_EQ(displacements->GetPart(1), nullptr);

    // Back without displaced nodes for part 20: that part stays empty.
    ASSERT_TRUE(f.model->CreateVectorResultFromDisplacements(5, true, false));
    const KWDataVectorResult* vectors = f.model->GetVectorResultById(key);
    ASSERT_NE(vectors, nullptr);
    // The displaced position minus the node position gives back the vector that the first
    // conversion added.
    EXPECT_EQ(vectors->GetPart(0)->GetValue(7), KWVector(1, 0, 0));
    EXPECT_EQ(vectors->GetPart(1), nullptr);
    // The source was to be kept this time, so the displacements stay beside the new vector result.
    EXPECT_EQ(f.model->GetNumDisplacements(), 1);
}

TEST(KWDataFEMModel, ReplacingRefillsTheTargetInPlace)
{
    ModelFixture f;
    const KWIntCoord2D key(6, -1);
    f.model->AddVectorResult(MakeVector(key, 1, {Repeat(KWVector(1, 0, 0), 8), Repeat(KWVector(0, 1, 0), 8)}));
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(key, true, false));
    KWDataDisplacements* displacements = f.model->GetDisplacementsById(6);
    // Holding the old part keeps it alive, so its count can be read after the refill. The 1 below
    // then means that the displacements have dropped it.
    Held<KWDataPartDisplacements> oldPart(displacements->GetPart(1));

    // New vectors for part 0 only: part 1 is emptied, not left over.
    f.model->RemoveVectorResultById(key);
    f.model->AddVectorResult(MakeVector(key, 1, {Repeat(KWVector(0, 0, 2), 8)}));
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(key, true, true));
    EXPECT_EQ(f.model->GetNumDisplacements(), 1);
    // The same object is found under id 6 as before, so pointers to it stay usable, and its count
    // of 1 shows that it was not entered a second time.
    EXPECT_EQ(f.model->GetDisplacementsById(6), displacements);
    EXPECT_EQ(displacements->GetRefCount(), 1);
    EXPECT_EQ(displacements->GetPart(0)->GetNodes()->GetCoordinate(0), KWVector(0, 0, 2));
    EXPECT_EQ(displacements->GetPart(1), nullptr);
    EXPECT_EQ(oldPart->GetRefCount(), 1);

    // The same for a vector result refilled from displacements.
    KWDataVectorResult* vectors = f.model->GetVectorResultById(key);
    // The third argument asks for the refill, and the displacements have no second part by now, so
    // the vectors are made for part 0.
    ASSERT_TRUE(f.model->CreateVectorResultFromDisplacements(6, true, true));
    EXPECT_EQ(f.model->GetNumVectorResults(), 1);
    EXPECT_EQ(f.model->GetVectorResultById(key), vectors);
    EXPECT_EQ(vectors->GetRefCount(), 1);
    EXPECT_EQ(vectors->GetPart(0)->GetValue(3), KWVector(0, 0, 2));
}

TEST(KWDataFEMModel, ConversionRefusesSourcesThatDoNotCoverTheNodes)
{
    struct Case {
        const char* what;
        int mapping;
        int numValues;
    };
    // The parts have 8 nodes. The first case has enough values, so its mapping alone is the reason
    // for the refusal; the second has the right mapping but is one value short.
    const Case cases[] = {
        {"element-mapped", KWFEM_RESMAPPING_ELEMENT, 8},
        {"fewer values than nodes", KWFEM_RESMAPPING_NODES, 7},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        const KWIntCoord2D key(8, -1);
        f.model->AddVectorResult(MakeVector(key, c.mapping, {Repeat(KWVector(1, 0, 0), c.numValues)}));
        // The source was not to be kept, but a refused conversion leaves it in the model, as the
        // count of 1 shows.
        EXPECT_FALSE(f.model->CreateDisplacementsFromVectorResult(key, false, false)) << c.what;
        EXPECT_EQ(f.model->GetNumDisplacements(), 0) << c.what;
        EXPECT_EQ(f.model->GetNumVectorResults(), 1) << c.what;
    }

    // Without the source or the geometry nothing happens either.
    ModelFixture f;
    EXPECT_FALSE(f.model->CreateDisplacementsFromVectorResult(KWIntCoord2D(1, -1), true, true));
    EXPECT_FALSE(f.model->CreateVectorResultFromDisplacements(1, true, true));
    // This model has a matching vector result but no geometry, so there are no node positions to
    // add the vectors to.
    Held<KWDataFEMModel> bare(new KWDataFEMModel);
    bare->AddVectorResult(MakeVector(KWIntCoord2D(1, -1), 1, {}));
    EXPECT_FALSE(bare->CreateDisplacementsFromVectorResult(KWIntCoord2D(1, -1), true, true));

    // Displacements with fewer displaced nodes than the part has.
    KWDataDisplacements* shortDisplacements = new KWDataDisplacements;
    shortDisplacements->SetResultID(2);
    KWDataPartDisplacements* part = new KWDataPartDisplacements;
    // Two displaced nodes stand against the eight of the part, so six vectors could not be formed.
    part->SetNodes(femparttest::MakeNodes({KWVector(), KWVector()}));
    shortDisplacements->AddPart(part);
    f.model->AddDisplacements(shortDisplacements);
    // The refusal comes before anything is changed: no vector result appears and the displacements
    // stay, although they were not to be kept.
    EXPECT_FALSE(f.model->CreateVectorResultFromDisplacements(2, false, true));
    EXPECT_EQ(f.model->GetNumVectorResults(), 0);
    EXPECT_EQ(f.model->GetNumDisplacements(), 1);
}

TEST(KWDataFEMModel, ScaleDisplacementsRecomputesFromTheVectors)
{
    ModelFixture f;
    const KWIntCoord2D key(4, -1);
    f.model->AddVectorResult(MakeVector(key, 1, {Repeat(KWVector(0, 0, 1), 8), Repeat(KWVector(1, 0, 0), 8)}));
    // The source is kept because the scaling below reads the vectors again.
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(key, true, false));
    // The result is the undisplaced node plus 3 times its vector: (1, 0, 0) + (0, 0, 3) = (1, 0,
    // 3). Adding to the node that was already displaced would give a z of 4. In the second part,
    // (2, 0, 0) + (3, 0, 0) = (5, 0, 0).
    f.model->ScaleDisplacements(4, key, 3.0);
    const KWDataDisplacements* displacements = f.model->GetDisplacementsById(4);
    EXPECT_EQ(displacements->GetPart(0)->GetNodes()->GetCoordinate(1), KWVector(1, 0, 3));
    EXPECT_EQ(displacements->GetPart(1)->GetNodes()->GetCoordinate(0), KWVector(5, 0, 0));
    f.model->ScaleDisplacements(9, key, 5.0); // no such displacements
    EXPECT_EQ(displacements->GetPart(0)->GetNodes()->GetCoordinate(1), KWVector(1, 0, 3));
}

TEST(KWDataFEMModel, BoxesWithDisplacementsAndTransformations)
{
    ModelFixture f;
    KWBoundingBox box;
    // Ids that name nothing: the union of the part node boxes.
    ASSERT_TRUE(f.model->GetBoundingBox(box, 1, 1));
    EXPECT_EQ(box, KWBoundingBox(0, 0, 0, 3, 1, 1));
    // The part is chosen by its index, so 1 means part 20 and index 2 does not exist.
    ASSERT_TRUE(f.model->GetPartBoundingBox(box, 1, -1, -1));
    EXPECT_EQ(box, KWBoundingBox(2, 0, 0, 3, 1, 1));
    EXPECT_FALSE(f.model->GetPartBoundingBox(box, 2, -1, -1));

    const KWIntCoord2D key(1, -1);
    f.model->AddVectorResult(MakeVector(key, 1, {Repeat(KWVector(0, 0, 4), 8)}));
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(key, true, false));
    KWDataTransformations* transformations = new KWDataTransformations;
    transformations->SetResultID(2);
    // There is one transformation per part, and just the first is set. The second part has to stay
    // where it is.
    transformations->SetNumTransformations(2);
    KWMatrix4 shift;
    shift.SetIdentity();
    shift.Translate(0, 10, 0);
    transformations->SetTransformation(0, shift);
    f.model->AddTransformations(transformations);

    // Part 0 displaced and moved; part 1 has no displaced nodes, so it adds
    // nothing once the displacements are asked for.
    ASSERT_TRUE(f.model->GetPartBoundingBox(box, 0, 1, 2));
    // Part 0 spans 0 to 1 on each axis. The displacement adds 4 to z and the transformation 10 to
    // y, which gives 4 to 5 and 10 to 11.
    EXPECT_EQ(box, KWBoundingBox(0, 10, 4, 1, 11, 5));
    EXPECT_FALSE(f.model->GetPartBoundingBox(box, 1, 1, 2));
    ASSERT_TRUE(f.model->GetBoundingBox(box, 1, 2));
    EXPECT_EQ(box, KWBoundingBox(0, 10, 4, 1, 11, 5));
    // Transformed only.
    ASSERT_TRUE(f.model->GetBoundingBox(box, -1, 2));
    // Part 0 now spans 10 to 11 in y and the unmoved part 1 spans 0 to 1. Their union is 0 to 11,
    // and z stays at 0 to 1.
    EXPECT_EQ(box, KWBoundingBox(0, 0, 0, 3, 11, 1));

    Held<KWDataFEMModel> bare(new KWDataFEMModel);
    // Without a geometry there are no nodes to enclose, so no box is reported.
    EXPECT_FALSE(bare->GetBoundingBox(box, -1, -1));
}

// Returns the element indices selected for one part, in the order in which the set lists them. The
// part is named by its id here, not by its index. Along the way each item is checked to belong to
// geometry 7, so this suits only sets filled from ModelFixture.
std::vector<int> SelectedElements(const KWDataSet& set, int partId)
{
    std::vector<int> elements;
    for (const KWDataSetItem& item : set.GetItems()) {
        EXPECT_EQ(item.geometryId, 7);
        if (item.partId == partId)
            elements.push_back(item.index);
    }
    return elements;
}

TEST(KWDataFEMModel, ElementsSelectedByScalarRange)
{
    ModelFixture f;
    const KWIntCoord2D key(1, -1);
    // With this mapping a value belongs to an element: part 10 has one value, part 20 has two.
    f.model->AddScalarResult(MakeScalar(key, KWFEM_RESMAPPING_ELEMENT, {{5}, {1, 4}}));
    Held<KWDataSet> set(new KWDataSet);
    set->SetItemType(KW_ITEMTYPE_ELEMENT);

    // A part id of -1 takes in both parts. The upper limit belongs to the range, so the 5 in part
    // 10 is selected; of 1 and 4 in part 20, the 4 is.
    EXPECT_TRUE(f.model->AddElementsInScalarRange(set.get(), key, -1, KWRealRange(3, 5)));
    EXPECT_EQ(SelectedElements(*set.get(), 10), std::vector<int>{0});
    EXPECT_EQ(SelectedElements(*set.get(), 20), std::vector<int>{1});
    // Selecting adds to what the set holds, so it is emptied to make the next count speak for one
    // call.
    set->ClearItems();
    // The 5 of part 10 lies within 0 to 10 as well but is left out, as the call is limited to part
    // 20.
    EXPECT_TRUE(f.model->AddElementsInScalarRange(set.get(), key, 20, KWRealRange(0, 10)));
    EXPECT_EQ(set->GetNumItems(), 2);
    EXPECT_EQ(SelectedElements(*set.get(), 20), (std::vector<int>{0, 1}));

    // A set of another type takes nothing, still true; a missing result is
    // false.
    Held<KWDataSet> nodeSet(new KWDataSet);
    nodeSet->SetItemType(1);
    EXPECT_TRUE(f.model->AddElementsInScalarRange(nodeSet.get(), key, -1, KWRealRange(0, 10)));
    EXPECT_EQ(nodeSet->GetNumItems(), 0);
    EXPECT_FALSE(f.model->AddElementsInScalarRange(set.get(), KWIntCoord2D(2, -1), -1, KWRealRange(0, 10)));
}

TEST(KWDataFEMModel, ElementsSelectedByPropertyValues)
{
    ModelFixture f;
    KWIntArray materials;
    materials.Add(3);
    materials.Add(8);
    // This becomes attribute array 0 of part 20: element 0 has the value 3 and element 1 the value
    // 8.
    f.geometry->GetPart(1)->GetElements()->AddAttributeArray(materials);
    Held<KWDataSet> set(new KWDataSet);
    set->SetItemType(KW_ITEMTYPE_ELEMENT);
    set->AddItem(KWDataSetItem(7, 20, 1)); // already there: stays once

    // The accepted values are 8 and 5. No element has 5, and 8 selects element 1, which the set
    // already holds, so the count stays at 1.
    const KWIntArray accepted(8, 5);
    EXPECT_TRUE(f.model->AddElementsWithPropertyValues(set.get(), 0, -1, accepted));
    EXPECT_EQ(set->GetNumItems(), 1);
    // The value 3 selects element 0, which joins the element already in the set.
    EXPECT_TRUE(f.model->AddElementsWithPropertyValues(set.get(), 0, 20, KWIntArray(3)));
    EXPECT_EQ(SelectedElements(*set.get(), 20), (std::vector<int>{0, 1}));
    // The part has no attribute array 1; part 10 has none at all.
    EXPECT_TRUE(f.model->AddElementsWithPropertyValues(set.get(), 1, -1, accepted));
    EXPECT_EQ(set->GetNumItems(), 2);

    Held<KWDataSet> nodeSet(new KWDataSet);
    // The type of this set was not set to elements. That is refused with false here, whereas the
    // selection by range returned true for a set of another type.
    EXPECT_FALSE(f.model->AddElementsWithPropertyValues(nodeSet.get(), 0, -1, accepted));
}

TEST(KWDataFEMModel, DeleteUnreferencedItems)
{
    ModelFixture f;
    KWIntCoord2DArray keepScalar;
    keepScalar.Add(KWIntCoord2D(1, -1));
    // An empty list protects nothing, so a forced deletion may take the vector results.
    const KWIntCoord2DArray keepVector;
    for (int i = 1; i <= 3; ++i) {
        f.model->AddScalarResult(MakeScalar(KWIntCoord2D(i, -1), 1, {{0}}));
        f.model->AddVectorResult(MakeVector(KWIntCoord2D(i, -1), 1, {Repeat(KWVector(), 8)}));
    }
    // Deletion passes over these three kinds even when it is forced; their counts are still 1 at
    // the end.
    f.model->AddTensorResult(new KWDataTensorResult);
    f.model->AddTransformations(new KWDataTransformations);
    f.model->AddVisibilityResult(new KWDataVisibilityResult);
    KWStaleObjectSet stale;

    // Nothing stale, nothing forced: nothing goes.
    EXPECT_EQ(f.model->DeleteUnreferencedItems(keepScalar, keepVector, false, &stale), 0);
    EXPECT_EQ(f.model->GetNumScalarResults(), 3);

    // A stale result leaves the set and the model; a kept one stays, stale
    // or not.
    KWDataScalarResult* staleScalar = f.model->GetScalarResult(2);
    stale.Insert(staleScalar);
    // This one has key (1, -1), which is on the keep list, so its mark has no effect.
    stale.Insert(f.model->GetScalarResult(0));
    EXPECT_EQ(f.model->DeleteUnreferencedItems(keepScalar, keepVector, false, &stale), 1);
    EXPECT_EQ(f.model->FindScalarResultIndex(KWIntCoord2D(3, -1)), -1);
    EXPECT_EQ(stale.GetSize(), 1);
    EXPECT_TRUE(stale.Contains(f.model->GetScalarResult(0)));

    // Element results and displacements go only when nothing else holds a
    // part result of theirs; results without parts never.
    KWDataElementResult* shared = new KWDataElementResult;
    shared->SetResultID(KWIntCoord2D(1, -1));
    // The test holds the part as well, which is what protects the element result around it.
    Held<KWDataPartElementResult> heldPart(new KWDataPartElementResult);
    shared->AddPart(heldPart.get());
    KWDataElementResult* own = new KWDataElementResult;
    own->SetResultID(KWIntCoord2D(2, -1));
    // A null entry does not protect a result: this one goes because its other part is held by
    // nobody else.
    own->AddPart(nullptr);
    own->AddPart(new KWDataPartElementResult);
    KWDataElementResult* empty = new KWDataElementResult;
    empty->SetResultID(KWIntCoord2D(3, -1));
    f.model->AddElementResult(shared);
    f.model->AddElementResult(own);
    f.model->AddElementResult(empty);
    f.model->AddVectorResult(MakeVector(KWIntCoord2D(9, -1), 1, {Repeat(KWVector(), 8)}));
    // The source is not kept, so what remains of key 9 is the displacements, whose parts nothing
    // else holds.
    ASSERT_TRUE(f.model->CreateDisplacementsFromVectorResult(KWIntCoord2D(9, -1), false, false));

    // Forced: every scalar and vector result outside the keep lists, the
    // unshared element result and the displacements.
    EXPECT_EQ(f.model->DeleteUnreferencedItems(keepScalar, keepVector, true, &stale), 1 + 3 + 1 + 1);
    EXPECT_EQ(f.model->GetNumScalarResults(), 1);
    EXPECT_EQ(f.model->GetNumVectorResults(), 0);
    // The element result with the shared part and the one without parts are left.
    EXPECT_EQ(f.model->GetNumElementResults(), 2);
    EXPECT_EQ(f.model->FindElementResultIndex(KWIntCoord2D(2, -1)), -1);
    EXPECT_EQ(f.model->GetNumDisplacements(), 0);
    EXPECT_EQ(f.model->GetNumTensorResults(), 1);
    EXPECT_EQ(f.model->GetNumTransformations(), 1);
    EXPECT_EQ(f.model->GetNumVisibilityResults(), 1);
    EXPECT_EQ(stale.GetSize(), 1); // the kept scalar result stays marked
}

TEST(KWDataFEMModel, DeleteUnreferencedItemsWithoutStaleSet)
{
    // The recorder is in place before the calls so that it catches their failed assertions. Taking
    // the list also empties it, since the second check again expects a single entry.
    AssertRecorder recorder;
    ModelFixture f;
    f.model->AddScalarResult(MakeScalar(KWIntCoord2D(1, -1), 1, {{0}}));
    const KWIntCoord2DArray none;
    // The missing set is reported by an assertion, but the call carries on. Nothing can count as
    // stale and nothing is forced, so nothing is deleted.
    EXPECT_EQ(f.model->DeleteUnreferencedItems(none, none, false, nullptr), 0);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"staleObjectSet"});
    // Forcing does not depend on the set: the one scalar result is on no keep list and goes, and
    // the assertion is raised again.
    EXPECT_EQ(f.model->DeleteUnreferencedItems(none, none, true, nullptr), 1);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"staleObjectSet"});
}

} // namespace
} // namespace kwo_data_fem_model_test
