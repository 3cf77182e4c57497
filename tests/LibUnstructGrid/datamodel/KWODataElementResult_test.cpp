/*
 * Checks the records for single elements, the part that stores them by element index and the
 * result that stores parts by counted reference. Scalar and Vector build records around one
 * recognisable number, FillScalars and FillVectors number them by element, and ScalarTags and
 * VectorTags read the numbers back, so an insertion, removal or copy shows up as a plain list of
 * doubles. A part takes over the raw record pointers it is given, whereas a KWDataElementResult
 * takes one reference per occupied slot. The tests therefore do not delete records they pass on,
 * but pair their own AddRef calls with a Release.
 */
#include "KWODataElementResult.h"

#include <gtest/gtest.h>

#include <vector>

namespace kwo_data_element_result_test {
namespace {

// A scalar record holding one value, so that entries can be told apart.
KWElementScalarValues* Scalar(double v)
{
    KWElementScalarValues* record = new KWElementScalarValues;
    // SetValue does nothing outside the existing values, so the one slot has to be made first.
    record->SetNumValues(1);
    record->SetValue(0, v);
    return record;
}

// A vector record with the single entry (x, 0, 0) and point flag 0. VectorTags finds it again by
// x. The part it is given to becomes its owner.
KWElementVectorValues* Vector(double x)
{
    KWElementVectorValues* record = new KWElementVectorValues;
    record->AddValue(KWVector(), KWVector(x, 0, 0), 0);
    return record;
}

// The first value of each scalar entry, -1 for a null entry.
std::vector<double> ScalarTags(const KWDataPartElementResult& part)
{
    std::vector<double> tags;
    for (int i = 0; i < part.GetNumScalarValueSets(); ++i) {
        const KWElementScalarValues* record = part.GetScalarValueSet(i);
        tags.push_back(record ? record->GetValue(0) : -1);
    }
    return tags;
}

// Counterpart of ScalarTags that takes x of the first vector. The -1 for a null entry stays
// unambiguous as long as records are tagged with other numbers, as they are here.
std::vector<double> VectorTags(const KWDataPartElementResult& part)
{
    std::vector<double> tags;
    for (int i = 0; i < part.GetNumVectorValueSets(); ++i) {
        const KWElementVectorValues* record = part.GetVectorValueSet(i);
        tags.push_back(record ? record->GetVector(0).x : -1);
    }
    return tags;
}

// Appends n records tagged 0 to n - 1. On a new part the tag equals the element index, which is
// what the insertion and removal tests compare against.
void FillScalars(KWDataPartElementResult& part, int n)
{
    for (int i = 0; i < n; ++i)
        part.AddScalarValueSet(Scalar(i));
}

// Uses the same numbering as FillScalars, so one removal can be compared across both arrays.
void FillVectors(KWDataPartElementResult& part, int n)
{
    for (int i = 0; i < n; ++i)
        part.AddVectorValueSet(Vector(i));
}

TEST(KWElementScalarValues, ValuesArePositionedAndWidenedFromFloat)
{
    KWElementScalarValues values;
    EXPECT_TRUE(values.GetOption1());
    EXPECT_FALSE(values.GetOption2());
    values.AddValue(KWVector(1, 2, 3), 0.1f);
    values.AddValue(KWVector(4, 5, 6), 2.0f);
    ASSERT_EQ(values.GetNumValues(), 2);
    // Stored as the float's own value, not the nearest double to 0.1.
    EXPECT_EQ(values.GetValue(0), static_cast<double>(0.1f));
    EXPECT_NE(values.GetValue(0), 0.1);
    EXPECT_EQ(values.GetPosition(1), KWVector(4, 5, 6));
    // Outside the values: undefined, and setting there changes nothing.
    EXPECT_EQ(values.GetValue(2), UNDEFINED_DOUBLE);
    EXPECT_EQ(values.GetValue(-1), UNDEFINED_DOUBLE);
    // The largest double is about 1.8e308, so a missing position reads as a coordinate far beyond
    // real geometry.
    EXPECT_GT(values.GetPosition(2).x, 1e308);
    values.SetValue(2, 7.0);
    values.SetPosition(-1, KWVector());
    EXPECT_EQ(values.GetNumValues(), 2);

    // Setting the number starts the record afresh: value 0 held 0.1f and is undefined afterwards,
    // although the count went up from 2 to 3.
    values.SetNumValues(3);
    ASSERT_EQ(values.GetNumValues(), 3);
    EXPECT_EQ(values.GetPositions().GetNum(), 3);
    EXPECT_EQ(values.GetValue(0), UNDEFINED_DOUBLE);
    EXPECT_EQ(values.GetPosition(2), KWVector());
    // Zero also gives the buffers back, hence the capacity of 0.
    values.SetNumValues(0);
    EXPECT_EQ(values.GetNumValues(), 0);
    EXPECT_EQ(values.GetPositions().GetCapacity(), 0);
    EXPECT_EQ(values.GetValues().GetCapacity(), 0);
}

TEST(KWElementScalarValues, ScaleLeavesUndefinedValuesWhenAsked)
{
    struct Case {
        bool skipUndefined;
        double factor;
        std::vector<double> expected;
    };
    const double u = UNDEFINED_DOUBLE;
    // The last case shows that the undefined marker is multiplied like an ordinary number when
    // skipping is off. With factor 1 it stays as it is even then.
    const Case cases[] = {
        {false, 1.0, {1.5, u}},
        {true, 2.0, {3.0, u}},
        {false, 0.5, {0.75, u * 0.5}},
    };
    for (const Case& c : cases) {
        KWElementScalarValues values;
        // Value 1 is left as SetNumValues made it and serves as the undefined input.
        values.SetNumValues(2);
        values.SetValue(0, 1.5);
        values.Scale(c.skipUndefined, c.factor);
        EXPECT_EQ(values.GetValue(0), c.expected[0]) << c.factor;
        EXPECT_EQ(values.GetValue(1), c.expected[1]) << c.factor;
    }
}

TEST(KWElementScalarValues, AssignmentKeepsOwnOption2)
{
    KWElementScalarValues source;
    source.AddValue(KWVector(1, 1, 1), 3.0f);
    // Both options are moved away from their defaults, true and false. Afterwards Option1 has
    // followed the source, while Option2 still has the value of a new record.
    source.SetOption1(false);
    source.SetOption2(true);

    KWElementScalarValues target;
    EXPECT_TRUE(target = source);
    EXPECT_EQ(target.GetNumValues(), 1);
    EXPECT_EQ(target.GetValue(0), 3.0);
    EXPECT_EQ(target.GetPosition(0), KWVector(1, 1, 1));
    EXPECT_FALSE(target.GetOption1());
    EXPECT_FALSE(target.GetOption2());

    // The copy constructor follows the same rule as the assignment.
    const KWElementScalarValues copy(source);
    EXPECT_FALSE(copy.GetOption2());
    EXPECT_EQ(copy.GetValue(0), 3.0);
}

TEST(KWElementVectorValues, SetNumValuesFlagsEveryPointAndAssignmentCopiesAll)
{
    KWElementVectorValues values;
    EXPECT_TRUE(values.GetOption1());
    EXPECT_FALSE(values.GetOption2());
    EXPECT_FALSE(values.GetOption3());
    values.SetNumValues(3);
    ASSERT_EQ(values.GetNumValues(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(values.GetPointFlag(i), 1);
        EXPECT_EQ(values.GetVector(i), KWVector());
    }
    // Past the last point the flag reads 0, which differs from the 1 that new points start with.
    EXPECT_EQ(values.GetPointFlag(3), 0);
    values.SetPointFlag(1, 7);
    values.SetVector(2, KWVector(1, 2, 2));
    values.SetPosition(2, KWVector(9, 9, 9));
    values.SetOption2(true);
    values.SetOption3(true);
    values.Scale(false, 0.5f);
    EXPECT_EQ(values.GetVector(2), KWVector(0.5, 1, 1));

    // The target begins with four points, one more than the source, so the assignment has to
    // shrink its arrays and not just overwrite the first three entries.
    KWElementVectorValues target;
    target.AddValue(KWVector(), KWVector(), 5);
    target.AddValue(KWVector(), KWVector(), 5);
    target.AddValue(KWVector(), KWVector(), 5);
    target.AddValue(KWVector(), KWVector(), 5);
    EXPECT_TRUE(target = values);
    EXPECT_EQ(target.GetNumValues(), 3);
    EXPECT_EQ(target.GetPointFlags().GetNum(), 3);
    EXPECT_EQ(target.GetPointFlag(1), 7);
    EXPECT_EQ(target.GetPosition(2), KWVector(9, 9, 9));
    // Vector records take these options over from the source, unlike Option2 of the scalar
    // records.
    EXPECT_TRUE(target.GetOption2());
    EXPECT_TRUE(target.GetOption3());

    values.SetNumValues(0);
    EXPECT_EQ(values.GetNumValues(), 0);
    EXPECT_EQ(values.GetPointFlags().GetCapacity(), 0);
    EXPECT_EQ(values.GetPositions().GetCapacity(), 0);
}

TEST(KWDataPartElementResult, Defaults)
{
    const KWDataPartElementResult part;
    EXPECT_EQ(part.GetNumScalarValueSets(), 0);
    EXPECT_EQ(part.GetNumVectorValueSets(), 0);
    EXPECT_TRUE(part.GetOption());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(part.GetRange(k)->min, -1.0000000150474662e30);
        EXPECT_EQ(part.GetRange(k)->max, 1.0000000150474662e30);
        EXPECT_EQ(part.GetFlags()[k], 255);
    }
    // There are three ranges, 0 to 2; an index beyond them yields null.
    EXPECT_EQ(part.GetRange(3), nullptr);
    EXPECT_EQ(part.GetFactor(), 1.0f);
}

TEST(KWDataPartElementResult, ValueSetsByElementIndex)
{
    KWDataPartElementResult part;
    FillScalars(part, 3);
    EXPECT_EQ(part.GetScalarValueSet(3), nullptr);
    EXPECT_EQ(part.GetScalarValueSet(-1), nullptr);
    EXPECT_EQ(part.GetVectorValueSet(0), nullptr);

    // Storing the pointer a slot already holds must not free it first, or the slot would point to
    // a deleted record and the read after it would touch freed memory.
    KWElementScalarValues* same = part.GetScalarValueSet(1);
    part.SetScalarValueSet(1, same); // the held record is not deleted
    EXPECT_EQ(part.GetScalarValueSet(1)->GetValue(0), 1.0);
    part.SetScalarValueSet(1, Scalar(10));
    part.SetScalarValueSet(2, nullptr);
    part.SetScalarValueSet(3, Scalar(11)); // outside: not kept (and not leaked)
    EXPECT_EQ(ScalarTags(part), (std::vector<double>{0, 10, -1}));

    // Growing adds null entries at the end, shrinking drops records from the end, and a negative
    // number is refused with the count unchanged.
    EXPECT_TRUE(part.SetNumScalarValueSets(5));
    EXPECT_EQ(ScalarTags(part), (std::vector<double>{0, 10, -1, -1, -1}));
    EXPECT_TRUE(part.SetNumScalarValueSets(1));
    EXPECT_EQ(ScalarTags(part), (std::vector<double>{0}));
    EXPECT_FALSE(part.SetNumScalarValueSets(-1));
    EXPECT_EQ(part.GetNumScalarValueSets(), 1);

    // Entry 0 has one value, this record two and the null entry none: 1 + 2 + 0 = 3. The vector
    // records reach the same total as 1 + 2.
    KWElementScalarValues* two = Scalar(1);
    two->AddValue(KWVector(), 2.0f);
    part.AddScalarValueSet(two);
    part.AddScalarValueSet(nullptr);
    FillVectors(part, 2);
    part.GetVectorValueSet(1)->AddValue(KWVector(), KWVector(), 0);
    EXPECT_EQ(part.GetTotalNumScalarValues(), 3);
    EXPECT_EQ(part.GetTotalNumVectorValues(), 3);
    EXPECT_TRUE(part.SetNumVectorValueSets(0));
    EXPECT_EQ(part.GetTotalNumVectorValues(), 0);
}

TEST(KWDataPartElementResult, InsertElementsOpensNullEntries)
{
    struct Case {
        int at;
        int n;
        std::vector<double> expected;
    };
    // Each case starts from the tags 0, 1, 2. Inserting two at 1 moves tags 1 and 2 to indices 3
    // and 4. A position past the end is reached with null entries first: at 5, entries 3 and 4
    // fill the gap and entry 5 is the inserted one, six in all. A count of 0 or a negative
    // position changes nothing and still returns true.
    const Case cases[] = {
        {5, 1, {0, 1, 2, -1, -1, -1}},
        {1, 2, {0, -1, -1, 1, 2}},
        {0, 1, {-1, 0, 1, 2}},
        {3, 2, {0, 1, 2, -1, -1}},
        {6, 2, {0, 1, 2, -1, -1, -1, -1, -1}},
        {1, 0, {0, 1, 2}},
        {-1, 1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        KWDataPartElementResult part;
        FillScalars(part, 3);
        EXPECT_TRUE(part.InsertElements(c.at, c.n));
        EXPECT_EQ(ScalarTags(part), c.expected) << c.at << " " << c.n;
        // The vector array was empty and stays empty.
        EXPECT_EQ(part.GetNumVectorValueSets(), 0) << c.at << " " << c.n;
    }
}

TEST(KWDataPartElementResult, RemoveElementsFromBothArrays)
{
    KWDataPartElementResult part;
    FillScalars(part, 4);
    FillVectors(part, 4);
    EXPECT_TRUE(part.RemoveElements(KWIntArray(0, 2)));
    EXPECT_EQ(ScalarTags(part), (std::vector<double>{1, 3}));
    EXPECT_EQ(VectorTags(part), (std::vector<double>{1, 3}));

    // Indices outside an array are skipped, repeats and disorder count once.
    KWDataPartElementResult other;
    FillScalars(other, 5);
    FillVectors(other, 2);
    // The scalars lose 4 and 1. The two vectors lose only 1, as 4 is outside them. Removing one by
    // one in the given order would go wrong at the second 1: the tags would then be 0, 2, 3 and
    // tag 2 would be lost too.
    EXPECT_TRUE(other.RemoveElements(KWIntArray(4, 1, 1, -3, 9)));
    EXPECT_EQ(ScalarTags(other), (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(VectorTags(other), (std::vector<double>{0}));

    KWDataPartElementResult empty;
    FillVectors(empty, 1);
    // Index 0 means nothing to the empty scalar array but removes the one vector, and the call
    // succeeds for both.
    EXPECT_TRUE(empty.RemoveElements(KWIntArray(0)));
    EXPECT_EQ(empty.GetNumScalarValueSets(), 0);
    EXPECT_EQ(empty.GetNumVectorValueSets(), 0);
}

TEST(KWDataPartElementResult, RangesSkipUndefinedAndWidenTheGivenRange)
{
    KWDataPartElementResult part;
    KWElementScalarValues* a = Scalar(1);
    a->AddValue(KWVector(), 5.0f);
    part.AddScalarValueSet(a);
    part.AddScalarValueSet(nullptr);
    part.AddScalarValueSet(Scalar(UNDEFINED_DOUBLE));

    KWRealRange range;
    // The range calls only widen what they are given, so a fresh range has to be reset before its
    // first use.
    range.Reset();
    // The null entry and the undefined value add nothing, which leaves 1 and 5 from the first
    // record.
    EXPECT_TRUE(part.GetScalarRange(range));
    EXPECT_EQ(range, KWRealRange(1, 5));
    // Not reset first: an earlier range is widened.
    range.Set(-2, 0);
    EXPECT_TRUE(part.GetScalarRange(range));
    EXPECT_EQ(range, KWRealRange(-2, 5));

    // Vectors count by length: (3, 0, 0) gives 3 and (0, 3, 4) gives the root of 9 + 16, which is
    // 5.
    KWElementVectorValues* v = Vector(3);
    v->AddValue(KWVector(), KWVector(0, 3, 4), 0);
    part.AddVectorValueSet(v);
    range.Reset();
    EXPECT_TRUE(part.GetVectorLengthRange(range));
    EXPECT_EQ(range, KWRealRange(3, 5));

    // Nothing defined leaves a reset range invalid.
    KWDataPartElementResult undefined;
    undefined.AddScalarValueSet(Scalar(UNDEFINED_DOUBLE));
    range.Reset();
    EXPECT_FALSE(undefined.GetScalarRange(range));
    // Having no vector records at all is answered like having no defined values.
    EXPECT_FALSE(undefined.GetVectorLengthRange(range));
}

TEST(KWDataPartElementResult, AssignmentCopiesRecordsOnly)
{
    KWDataPartElementResult source;
    KWElementScalarValues* scalar = Scalar(4);
    scalar->SetOption2(true);
    source.AddScalarValueSet(scalar);
    source.AddScalarValueSet(nullptr);
    source.AddVectorValueSet(nullptr);
    KWElementVectorValues* vector = Vector(6);
    vector->SetOption3(true);
    vector->SetPointFlag(0, 9);
    source.AddVectorValueSet(vector);
    source.SetOption(false);
    source.GetRange(1)->Set(0, 1);
    const KWubyte flags[3] = {1, 2, 3};
    source.SetFlags(flags);
    source.SetFactor(2.5f);

    KWDataPartElementResult target;
    // These five records have to disappear in the assignment, which leaves just the two entries of
    // the source.
    FillScalars(target, 5);
    target = source;
    EXPECT_EQ(ScalarTags(target), (std::vector<double>{4, -1}));
    EXPECT_EQ(VectorTags(target), (std::vector<double>{-1, 6}));
    // Copies, not shared records.
    EXPECT_NE(target.GetScalarValueSet(0), source.GetScalarValueSet(0));
    // Each record is copied by its own assignment rule: the scalar one leaves Option2 at false,
    // the vector one brings Option3 and its point flags along.
    EXPECT_FALSE(target.GetScalarValueSet(0)->GetOption2());
    EXPECT_TRUE(target.GetVectorValueSet(1)->GetOption3());
    EXPECT_EQ(target.GetVectorValueSet(1)->GetPointFlag(0), 9);
    source.GetScalarValueSet(0)->SetValue(0, 8);
    EXPECT_EQ(target.GetScalarValueSet(0)->GetValue(0), 4);

    // Option, ranges, flags and factor were changed on the source above, yet the target still
    // shows its defaults.
    EXPECT_TRUE(target.GetOption());
    EXPECT_EQ(target.GetRange(1)->max, 1.0000000150474662e30);
    EXPECT_EQ(target.GetFlags()[0], 255);
    EXPECT_EQ(target.GetFactor(), 1.0f);

    // Clearing the target before copying would lose its records here, since source and target are
    // the same object.
    target = target;
    EXPECT_EQ(ScalarTags(target), (std::vector<double>{4, -1}));
}

TEST(KWDataElementResult, HoldsOneReferencePerPart)
{
    KWDataElementResult* result = new KWDataElementResult;
    result->AddRef();
    EXPECT_EQ(result->GetResultID(), KWIntCoord2D(-1, -1));
    EXPECT_FALSE(result->GetRange().IsValid(false));
    result->SetResultID(KWIntCoord2D(3, -1));
    EXPECT_EQ(result->GetResultID(), KWIntCoord2D(3, -1));

    KWDataPartElementResult* a = new KWDataPartElementResult;
    KWDataPartElementResult* b = new KWDataPartElementResult;
    // These references belong to the test, so that a and b can still be read after the result has
    // let go of them.
    a->AddRef();
    b->AddRef();
    EXPECT_TRUE(result->AddPart(a));
    EXPECT_TRUE(result->AddPart(nullptr));
    EXPECT_EQ(result->GetNumParts(), 2);
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(result->GetPart(1), nullptr);
    EXPECT_EQ(result->GetPart(2), nullptr);

    EXPECT_TRUE(result->SetPart(0, a)); // already held: no second reference
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_TRUE(result->SetPart(1, b));
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_FALSE(result->SetPart(2, b));
    EXPECT_EQ(b->GetRefCount(), 2);
    // Slot 0 changes from a to b. That leaves a with the test's reference alone, while b is held
    // by the test and by both slots.
    EXPECT_TRUE(result->SetPart(0, b));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 3);

    EXPECT_TRUE(result->SetNumParts(4));
    EXPECT_EQ(result->GetPart(3), nullptr);
    // Cutting back to one part releases slot 1, so b goes from 3 to 2; slot 0 still holds it.
    EXPECT_TRUE(result->SetNumParts(1));
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_FALSE(result->SetNumParts(-1));

    // This was the last reference to the result, and its end releases the part in slot 0.
    result->Release();
    EXPECT_EQ(b->GetRefCount(), 1);
    a->Release();
    b->Release();
}

} // namespace
} // namespace kwo_data_element_result_test
