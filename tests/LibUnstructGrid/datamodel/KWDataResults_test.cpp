/*
 * Exercises the containers that hold one result entry per part: their reference counting,
 * resizing, united ranges and bounding box, and the separate list of matrices. The tests build
 * parts by hand, without a geometry, so the expected numbers can be read off the literals.
 * Containers add a reference for an entry and drop it when the entry is replaced, cut off or
 * destroyed with them. Model-wide values are put together from the non-null entries, and a fixed
 * empty value comes back when there are none.
 */
#include "KWDataResults.h"

#include "KWNodes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace kw_data_results_test {
namespace {

// Creates the object and holds one reference to it, so the counts in the tests below are one for
// this holder plus one for each list entry.
template <class T>
struct Held {
    Held() : p(new T()) { p->AddRef(); }
    ~Held() { p->Release(); }
    T* operator->() { return p; }
    T* p;
};

// Checks bounds and positions together. The comparison is exact, which suits the small whole
// numbers and the 1e300 markers used here.
void ExpectRange(const KWRealIndexedRange& r, double min, double max, int minIndex, int maxIndex)
{
    EXPECT_EQ(r.min, min);
    EXPECT_EQ(r.max, max);
    EXPECT_EQ(r.minIndex, minIndex);
    EXPECT_EQ(r.maxIndex, maxIndex);
}

// Ownership passes to the container the result is added to; until then nothing holds a reference
// to it.
KWDataPartScalarResult* PartScalars(int mapping, const std::vector<double>& values)
{
    KWDataPartScalarResult* part = new KWDataPartScalarResult();
    part->SetMapping(mapping);
    KWRealArray* array = new KWRealArray();
    for (double v : values)
        array->Add(v);
    part->SetValues(array);
    return part;
}

KWNodes* MakeNodes(const std::vector<KWVector>& points)
{
    KWNodes* nodes = new KWNodes();
    for (const KWVector& p : points)
        nodes->AddNode(p);
    return nodes;
}

// Follows the count of two shared objects through adding, replacing, shrinking and growing. An
// object listed several times is counted once for each entry.
TEST(KWDataResults, PartListHoldsOneReferencePerEntry)
{
    Held<KWDataScalarResult> result;
    Held<KWDataPartScalarResult> a;
    Held<KWDataPartScalarResult> b;
    EXPECT_EQ(result->GetResultID(), KWIntCoord2D(-1, -1));

    EXPECT_EQ(result->AddPart(a.p), 0);
    // The first entry allocates exactly one place and the next enlarges the list to five. A null
    // entry takes up a position like any other.
    EXPECT_EQ(result->GetPartList().GetCapacity(), 1);
    EXPECT_EQ(result->AddPart(nullptr), 1);
    EXPECT_EQ(result->GetPartList().GetCapacity(), 5);
    EXPECT_EQ(a->GetRefCount(), 2);

    // Storing the object already in that position must leave its count at 2.
    result->SetPart(0, a.p);
    EXPECT_EQ(a->GetRefCount(), 2);
    result->SetPart(1, b.p);
    // Replacing drops the reference to the old entry: a is back to its holder alone, while b now
    // has its holder and two entries.
    result->SetPart(0, b.p);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 3);
    // Position 2 is past the end of the two entries. The call neither grows the list nor takes a
    // reference.
    result->SetPart(2, a.p);
    EXPECT_EQ(result->GetPart(2), nullptr);
    EXPECT_EQ(result->GetPart(-1), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);

    for (int i = 0; i < 3; ++i)
        result->AddPart(a.p);
    EXPECT_EQ(a->GetRefCount(), 4);
    // The three added entries sit at positions 2 to 4, so cutting to two releases a three times,
    // from 4 to 1. Growing again fills up with null, not with the former entries.
    EXPECT_TRUE(result->SetNumParts(2));
    EXPECT_EQ(result->GetNumParts(), 2);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_TRUE(result->SetNumParts(4));
    EXPECT_EQ(result->GetPart(3), nullptr);
    EXPECT_FALSE(result->SetNumParts(-1));
    // Zero is a valid size that also frees the storage, unlike a negative size, which is refused.
    EXPECT_TRUE(result->SetNumParts(0));
    EXPECT_EQ(result->GetPartList().GetCapacity(), 0);
    EXPECT_EQ(b->GetRefCount(), 1);

    // Entries still held go with the container.
    KWDataVectorResult* vectors = new KWDataVectorResult();
    vectors->AddRef();
    Held<KWDataPartVectorResult> v;
    vectors->AddPart(v.p);
    vectors->Release();
    EXPECT_EQ(v->GetRefCount(), 1);
}

// Ranges start from the empty state 1e300 / -1e300 with index -1 and are widened by the parts. The
// mapping is that of the first non-null entry, or 99 if there is none.
TEST(KWDataResults, MappingAndUnitedRanges)
{
    Held<KWDataScalarResult> result;
    EXPECT_EQ(result->GetMapping(), 99);
    ExpectRange(result->GetRange(), 1e300, -1e300, -1, -1);
    result->AddPart(nullptr);
    EXPECT_EQ(result->GetMapping(), 99);
    ExpectRange(result->GetRange(), 1e300, -1e300, -1, -1);

    KWDataPartScalarResult* first = PartScalars(KWFEM_RESMAPPING_ELEMENT, {4, 9, 2});
    KWDataPartScalarResult* second = PartScalars(KWFEM_RESMAPPING_NODES, {-3, 5});
    result->AddPart(first);
    result->AddPart(second);
    // The second part is mapped to nodes, yet the first one decides the answer for the whole
    // result.
    EXPECT_EQ(result->GetMapping(), KWFEM_RESMAPPING_ELEMENT);
    // Indices are positions within the part that holds the extreme.
    ExpectRange(result->GetRange(), -3, 9, 0, 1);

    first->SetNodeAveragedValues(new KWRealArray());
    first->GetNodeAveragedValues()->Add(7);
    first->GetNodeAveragedValues()->Add(1);
    // The values were added after the array was handed over, so the averaged range has to be
    // recomputed explicitly.
    first->RecomputeNodeAveragedRange();
    second->SetNodeAveragedValues(new KWRealArray());
    second->GetNodeAveragedValues()->Add(12);
    second->RecomputeNodeAveragedRange();
    // The parts hold {7, 1} and {12}: minimum 1 is at position 1 of the first, maximum 12 at
    // position 0 of the second.
    ExpectRange(result->GetNodeAveragedRange(), 1, 12, 1, 0);
    ExpectRange(result->GetRangeForMapping(KWFEM_RESMAPPING_NODES), 1, 12, 1, 0);
    // Asking for the result's own mapping gives the plain range, asking for nodes gives the
    // averaged one, and a mapping the result has no values for gives the empty range.
    ExpectRange(result->GetRangeForMapping(KWFEM_RESMAPPING_ELEMENT), -3, 9, 0, 1);
    ExpectRange(result->GetRangeForMapping(KWFEM_RESMAPPING_ELEMENT_FACES), 1e300, -1e300, -1, -1);

    // A part range holding an undefined bound is left out.
    second->GetRange().max = DBL_MAX;
    // The second part drops out entirely, its valid minimum -3 included, so the range is that of
    // {4, 9, 2} alone.
    ExpectRange(result->GetRange(), 2, 9, 2, 1);

    Held<KWDataVectorResult> vectors;
    EXPECT_EQ(vectors->GetMapping(), 99);
    KWDataPartVectorResult* part = new KWDataPartVectorResult();
    KWVectorArray* values = new KWVectorArray();
    values->Add(KWVector(0, 3, 4));
    values->Add(KWVector(0, 0, 1));
    part->SetValues(values);
    vectors->AddPart(nullptr);
    vectors->AddPart(part);
    EXPECT_EQ(vectors->GetMapping(), KWFEM_RESMAPPING_NODES);
    // Vector ranges are built from lengths: (0, 3, 4) has length 5 and (0, 0, 1) has length 1. The
    // part was given no mapping, so the line above also shows nodes as the default.
    ExpectRange(vectors->GetRange(), 1, 5, 1, 0);

    Held<KWDataTensorResult> tensors;
    EXPECT_EQ(tensors->GetMapping(), 99);
    KWDataPartTensorResult* tensorPart = new KWDataPartTensorResult();
    tensorPart->SetMapping(KWFEM_RESMAPPING_ELEMENT_NODES);
    tensors->AddPart(tensorPart);
    EXPECT_EQ(tensors->GetMapping(), KWFEM_RESMAPPING_ELEMENT_NODES);
    // Index 8 is the last valid one for a tensor range and 9 gives null. Without values the range
    // exists but is empty.
    ASSERT_NE(tensors->GetRange(8), nullptr);
    ExpectRange(*tensors->GetRange(8), 1e300, -1e300, -1, -1);
    EXPECT_EQ(tensors->GetRange(9), nullptr);
}

// The box is worked out from the current node positions at the time of the call. If no entry has
// nodes, the call returns false and leaves the caller's box as it was.
TEST(KWDataResults, DisplacementBoundingBox)
{
    Held<KWDataDisplacements> displacements;
    KWBoundingBox box;
    box.Reset();
    box.Add(KWVector(-1, -1, -1));
    const KWBoundingBox before = box;
    EXPECT_FALSE(displacements->GetBoundingBox(&box));
    displacements->AddPart(new KWDataPartDisplacements());
    displacements->AddPart(nullptr);
    EXPECT_FALSE(displacements->GetBoundingBox(&box));
    EXPECT_EQ(box, before);

    KWDataPartDisplacements* first = new KWDataPartDisplacements();
    first->SetNodes(MakeNodes({{1, 2, 3}, {4, 0, 3}}));
    KWDataPartDisplacements* second = new KWDataPartDisplacements();
    second->SetNodes(MakeNodes({{0, 5, 3}}));
    displacements->AddPart(first);
    displacements->AddPart(second);
    // Moved after the box was last computed: the box follows the nodes.
    second->GetNodes()->SetCoordinate(0, KWVector(0, 5, -2));
    EXPECT_TRUE(displacements->GetBoundingBox(&box));
    // The earlier content (-1, -1, -1) is gone: on success the box is replaced, not extended. The
    // minimum z = -2 comes from the moved node.
    EXPECT_EQ(box.m_min, KWVector(0, 0, -2));
    EXPECT_EQ(box.m_max, KWVector(4, 5, 3));
    EXPECT_EQ(displacements->GetResultID(), -1);
}

// Matrices are stored by value in a plain list. Indices outside it give null when read and are
// ignored when written.
TEST(KWDataResults, Transformations)
{
    Held<KWDataTransformations> t;
    EXPECT_EQ(t->GetResultID(), -1);
    KWMatrix4 shift;
    // Any matrix other than the identity will do here, so that a leftover entry would show after
    // the list is resized.
    shift.SetAll(2.0);
    t->AddTransformation(shift);
    t->AddTransformation(shift);
    ASSERT_EQ(t->GetNumTransformations(), 2);
    EXPECT_EQ(*t->GetTransformation(1), shift);
    EXPECT_EQ(t->GetTransformation(2), nullptr);
    KWMatrix4 identity;
    identity.SetIdentity();
    t->SetTransformation(0, identity);
    t->SetTransformation(5, identity);
    EXPECT_TRUE(t->GetTransformation(0)->IsIdentity());

    // A fresh list: the earlier matrices are not carried over.
    t->SetNumTransformations(3);
    ASSERT_EQ(t->GetNumTransformations(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(t->GetTransformation(i)->IsIdentity()) << i;
    // A negative count is ignored and keeps the three entries, while zero empties the list.
    t->SetNumTransformations(-1);
    EXPECT_EQ(t->GetNumTransformations(), 3);
    t->SetNumTransformations(0);
    EXPECT_EQ(t->GetNumTransformations(), 0);
    EXPECT_EQ(t->GetTransformation(0), nullptr);
}

} // namespace
} // namespace kw_data_results_test
