#pragma once

// Element results: values that belong to single elements but are given at
// points of their own inside the element, each with its position. A
// KWDataElementResult holds one KWDataPartElementResult per part of the
// model's geometry; a part element result keeps, per element index, one
// record of scalar point values and one of vector point values (null: the
// element has none).
//
// Scalar values above 1e308 are undefined. The options, ranges, flags and
// factor of the records and part results are kept and copied as described
// at each operation; nothing here interprets them.

#include "KWIntArray.h"
#include "KWIntCoord2D.h"
#include "KWOArray.h"
#include "KWRealArray.h"
#include "KWRefCountClass.h"
#include "KWTypes.h"
#include "KWValueTypes.h"
#include "KWVector.h"
#include "KWVectorArray.h"

// Scalar values at points of one element.
class KWElementScalarValues {
public:
    KWElementScalarValues() : m_bOption1(true), m_bOption2(false) {}
    // As the assignment: option2 is not taken over.
    KWElementScalarValues(const KWElementScalarValues& source);
    // Positions, values and option1; option2 stays. True.
    KWbool operator=(const KWElementScalarValues& source);

    int GetNumValues() const { return m_values.GetNum(); }
    // UNDEFINED_DOUBLE outside the values.
    double GetValue(int i) const;
    // Ignored outside the values.
    void SetValue(int i, double value);
    // The undefined vector outside the positions.
    KWVector GetPosition(int i) const;
    void SetPosition(int i, const KWVector& position);
    KWbool GetOption1() const { return m_bOption1; }
    void SetOption1(KWbool option) { m_bOption1 = option; }
    KWbool GetOption2() const { return m_bOption2; }
    void SetOption2(KWbool option) { m_bOption2 = option; }

    // The value is stored widened to double.
    void AddValue(const KWVector& position, float value);
    // n < 1 frees both arrays; else both hold exactly n entries, the
    // positions at the origin and the values undefined until set.
    void SetNumValues(int n);
    // A factor of exactly 1 changes nothing; with skipUndefined undefined
    // values stay as they are.
    void Scale(KWbool skipUndefined, double factor);

    KWVectorArray& GetPositions() { return m_positions; }
    const KWVectorArray& GetPositions() const { return m_positions; }
    KWRealArray& GetValues() { return m_values; }
    const KWRealArray& GetValues() const { return m_values; }

private:
    KWVectorArray m_positions;
    KWRealArray m_values;
    KWbool m_bOption1;
    KWbool m_bOption2;
};

// Vectors at points of one element, each point with an int flag.
class KWElementVectorValues {
public:
    KWElementVectorValues() : m_bOption1(true), m_bOption2(false), m_bOption3(false) {}
    KWElementVectorValues(const KWElementVectorValues& source);
    // Positions, vectors, the three options and the point flags. True.
    KWbool operator=(const KWElementVectorValues& source);

    int GetNumValues() const { return m_vectors.GetNum(); }
    // The undefined vector outside the vectors (positions).
    KWVector GetVector(int i) const;
    void SetVector(int i, const KWVector& vector);
    KWVector GetPosition(int i) const;
    void SetPosition(int i, const KWVector& position);
    KWbool GetOption1() const { return m_bOption1; }
    void SetOption1(KWbool option) { m_bOption1 = option; }
    KWbool GetOption2() const { return m_bOption2; }
    void SetOption2(KWbool option) { m_bOption2 = option; }
    KWbool GetOption3() const { return m_bOption3; }
    void SetOption3(KWbool option) { m_bOption3 = option; }
    // 0 outside the flags; the setter ignores such an index.
    int GetPointFlag(int i) const;
    void SetPointFlag(int i, int flag);

    void AddValue(const KWVector& position, const KWVector& vector, int pointFlag);
    // n > 0: positions, vectors and flags hold exactly n entries, every
    // vector and position zero and every flag 1; else all three are freed.
    void SetNumValues(int n);
    void Scale(KWbool skipUndefined, float factor);

    KWVectorArray& GetPositions() { return m_positions; }
    const KWVectorArray& GetPositions() const { return m_positions; }
    KWVectorArray& GetVectors() { return m_vectors; }
    const KWVectorArray& GetVectors() const { return m_vectors; }
    const KWIntArray& GetPointFlags() const { return m_pointFlags; }

private:
    KWVectorArray m_positions;
    KWVectorArray m_vectors;
    KWbool m_bOption1;
    KWbool m_bOption2;
    KWbool m_bOption3;
    KWIntArray m_pointFlags;
};

// The element values of one part, by element index. The part result owns its
// records: it deletes them when they are replaced, removed or when it goes.
class KWDataPartElementResult : public KWRefCountClass {
public:
    KWDataPartElementResult();
    ~KWDataPartElementResult() override;
    KWDataPartElementResult(const KWDataPartElementResult&) = delete;
    // Deep copy of the records (null entries stay null). The option, the
    // three ranges, the flags and the factor are this result's own and stay.
    KWDataPartElementResult& operator=(const KWDataPartElementResult& source);

    int GetNumScalarValueSets() const { return m_scalarValueSets.GetSize(); }
    int GetNumVectorValueSets() const { return m_vectorValueSets.GetSize(); }
    // Null for an element without values or an index outside the array.
    KWElementScalarValues* GetScalarValueSet(int element);
    const KWElementScalarValues* GetScalarValueSet(int element) const;
    KWElementVectorValues* GetVectorValueSet(int element);
    const KWElementVectorValues* GetVectorValueSet(int element) const;
    // Takes ownership of the record and deletes the one it replaces; storing
    // the record already there changes nothing. A record given for an index
    // outside the array is deleted, as it cannot be kept.
    void SetScalarValueSet(int element, KWElementScalarValues* values);
    void SetVectorValueSet(int element, KWElementVectorValues* values);
    // Deletes the records from n on, then resizes (new entries null; 0
    // frees). False, nothing changed, for n < 0.
    KWbool SetNumScalarValueSets(int n);
    KWbool SetNumVectorValueSets(int n);
    // Appends, taking ownership. True.
    KWbool AddScalarValueSet(KWElementScalarValues* values);
    KWbool AddVectorValueSet(KWElementVectorValues* values);

    int GetTotalNumScalarValues() const;
    int GetTotalNumVectorValues() const;

    // Opens n null entries at element index at in each array that is not
    // empty (an empty array stays empty); at beyond the end grows the array
    // first. Nothing for n < 1 or at < 0. True.
    KWbool InsertElements(int at, int n);
    // Removes the entries of the listed element indices (deleting their
    // records) from each array that is not empty; the later entries move
    // down. Indices outside an array are skipped, repeats count once. True.
    KWbool RemoveElements(const KWIntArray& elements);

    // Widen the given range (not reset first) by every defined value, or by
    // the length of every vector; whether the range is then valid.
    KWbool GetScalarRange(KWRealRange& range) const;
    KWbool GetVectorLengthRange(KWRealRange& range) const;

    const KWubyte* GetFlags() const { return m_flags; }
    // Copies three bytes.
    void SetFlags(const KWubyte* flags);
    KWbool GetOption() const { return m_bOption; }
    void SetOption(KWbool option) { m_bOption = option; }
    // k = 0, 1, 2; null outside.
    KWRealRange* GetRange(int k) { return k >= 0 && k < 3 ? &m_ranges[k] : nullptr; }
    const KWRealRange* GetRange(int k) const { return k >= 0 && k < 3 ? &m_ranges[k] : nullptr; }
    float GetFactor() const { return m_fFactor; }
    void SetFactor(float factor) { m_fFactor = factor; }

private:
    void DeleteScalarValueSets(int from);
    void DeleteVectorValueSets(int from);

    KWOArray<KWElementScalarValues*> m_scalarValueSets;
    KWOArray<KWElementVectorValues*> m_vectorValueSets;
    KWbool m_bOption;
    KWRealRange m_ranges[3];
    KWubyte m_flags[3];
    float m_fFactor;
};

// One element result of a model: its key (result id, section id) and one
// part element result per part index of the model's geometry; each non-null
// entry holds one reference.
class KWDataElementResult : public KWRefCountClass {
public:
    KWDataElementResult() {}
    ~KWDataElementResult() override;
    KWDataElementResult(const KWDataElementResult&) = delete;
    KWDataElementResult& operator=(const KWDataElementResult&) = delete;

    // (-1, -1) until set.
    const KWIntCoord2D& GetResultID() const { return m_resultId; }
    void SetResultID(const KWIntCoord2D& id) { m_resultId = id; }
    // Empty until the caller fills it.
    KWRealIndexedRange& GetRange() { return m_range; }
    const KWRealIndexedRange& GetRange() const { return m_range; }

    int GetNumParts() const { return m_parts.GetSize(); }
    // Releases the entries from n on; new entries null, 0 frees. False,
    // nothing changed, for n < 0.
    KWbool SetNumParts(int n);
    // Null outside the list.
    KWDataPartElementResult* GetPart(int i);
    const KWDataPartElementResult* GetPart(int i) const;
    // Releases the old entry and holds the new one (null allowed); storing
    // the entry already there changes nothing. False outside the list.
    KWbool SetPart(int i, KWDataPartElementResult* part);
    // Holds part at the end of the list. True.
    KWbool AddPart(KWDataPartElementResult* part);

private:
    KWIntCoord2D m_resultId;
    KWRealIndexedRange m_range;
    KWOArray<KWDataPartElementResult*> m_parts;
};
