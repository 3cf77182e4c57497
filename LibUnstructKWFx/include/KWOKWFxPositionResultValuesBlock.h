#pragma once

// The position result values block: results at free positions inside the
// elements of an element block (the map-to block). Per point its position,
// the index of its element and a scalar, or a vector with an arrow type.
// Each array is a data file of its own, named by a child of the document.

#include "KWColor.h"
#include "KWFloatArray.h"
#include "KWIntArray.h"
#include "KWOKWFxBlocks.h"
#include "KWVectorFloatArray.h"

// Arrow types of vector results.
enum KWFxVectorType : int {
    KWFX_VECTOR_NORMAL_ARROW = 1,
    KWFX_VECTOR_SYMMETRIC_ARROW = 101,
    KWFX_VECTOR_SYMMETRIC_REVERSE_ARROW = 102
};

// "NORMAL_ARROW", "SYMMETRIC_ARROW", "SYMMETRIC_REVERSE_ARROW" in any letter
// case; every other text is a normal arrow.
int KWFxVectorTypeFromText(const KWString& text);
// The upper-case name; "UNKNOWN" after a failed-check report for other codes.
KWString KWFxVectorTypeText(int type);

class KWFxPositionResultValuesBlock : public KWFxBlock {
public:
    KWFxPositionResultValuesBlock(KWFxDatabase* database, KWint id);
    ~KWFxPositionResultValuesBlock() override;

    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Drops the five arrays; the next ReadBlock reads the files again.
    void FreeData() override;

    // 1 scalar results, 3 vector results.
    void SetDimension(int dimension) { m_dimension = dimension; }
    int GetDimension() const { return m_dimension; }
    // The element block the points lie in.
    void SetMapToBlockID(int id) { m_mapToBlockID = id; }
    int GetMapToBlockID() const { return m_mapToBlockID; }
    void SetGlobalPositions(bool global) { m_globalPositions = global; }
    bool GetGlobalPositions() const { return m_globalPositions; }
    void SetGlobalResults(bool global) { m_globalResults = global; }
    bool GetGlobalResults() const { return m_globalResults; }
    void SetScalingFactor(float factor) { m_scalingFactor = factor; }
    float GetScalingFactor() const { return m_scalingFactor; }
    void SetVectorColor(KWubyte r, KWubyte g, KWubyte b) { m_vectorColor = KWColor3ub(r, g, b); }
    void SetVectorColor(const KWColor3ub& colour) { m_vectorColor = colour; }
    KWColor3ub GetVectorColor() const { return m_vectorColor; }

    // Room for count points (count >= 1; old values go): the scalars for
    // dimension 1, else the vectors and their types; always the element
    // indices and the positions.
    void AllocateValues(int count);

    // Point setters; each also stores the element index of the point. False
    // when the index lies outside the allocated points.
    bool SetPosition(int index, const float position[3], int elementIndex);
    bool SetScalarResult(int index, int elementIndex, float value);
    bool SetVectorResult(int index, const float vector[3], int elementIndex);
    bool SetVectorType(int index, int vectorType, int elementIndex);

    const KWIntArray& GetElementIndices() const { return m_elementIndices; }
    const KWVectorFloatArray& GetPositions() const { return m_positions; }
    const KWFloatArray& GetScalarResults() const { return m_scalarResults; }
    const KWVectorFloatArray& GetVectorResults() const { return m_vectorResults; }
    const KWIntArray& GetVectorTypes() const { return m_vectorTypes; }

private:
    bool SetElementIndex(int index, int elementIndex);
    void FreeArrays();

    int m_dimension;
    int m_mapToBlockID;
    bool m_globalPositions;
    bool m_globalResults;
    KWColor3ub m_vectorColor;
    float m_scalingFactor;
    KWIntArray m_elementIndices;
    KWVectorFloatArray m_positions;
    KWFloatArray m_scalarResults;
    KWVectorFloatArray m_vectorResults;
    KWIntArray m_vectorTypes;
};
