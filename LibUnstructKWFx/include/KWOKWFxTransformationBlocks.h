#pragma once

// Transformation results move whole blocks rigidly from state to state. A
// transformation result values block holds one 4 x 4 matrix for one map-to
// block; a transformation results block names a transformation result and
// lists, state by state, the IDs of its transformation result values blocks.
// Everything is in the block documents; there are no data files.

#include "KWFxResultBlockState.h"
#include "KWMatrix4.h"
#include "KWOKWFxBlocks.h"

class KWFxTransformationResultValuesBlock : public KWFxBlock {
public:
    KWFxTransformationResultValuesBlock(KWFxDatabase* database, KWint id);
    ~KWFxTransformationResultValuesBlock() override;

    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // The matrix is no bulk data: it stays, and the block stays read.
    void FreeData() override;

    const KWMatrix4& GetMatrix() const { return m_matrix; }
    // Stores the matrix's address; false for a null output.
    bool GetMatrix(const KWMatrix4** matrix) const;
    void SetMatrix(const KWMatrix4& matrix) { m_matrix = matrix; }
    int GetMapToBlockID() const { return m_mapToBlockID; }
    void SetMapToBlockID(int id) { m_mapToBlockID = id; }
    // A block type code; 999999 when unset.
    int GetMapToBlockType() const { return m_mapToBlockType; }
    void SetMapToBlockType(int type) { m_mapToBlockType = type; }

private:
    KWMatrix4 m_matrix;
    int m_mapToBlockID;
    int m_mapToBlockType;
};

class KWFxTransformationResultsBlock : public KWFxBlock {
public:
    KWFxTransformationResultsBlock(KWFxDatabase* database, KWint id);
    ~KWFxTransformationResultsBlock() override;

    // Appends the states of the document to those held.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes every state; the name and the result ID stay.
    void FreeData() override;
    // Reads name and result ID once, also when that fails.
    KWbool ReadMetaData() override;
    KWbool DoReadMetaData(const wvk::XmlElement* root);

    // The result's name. It hides the block's document name: that one is
    // reached through KWFxBlock.
    const KWString& GetName() const { return m_resultName; }
    void SetName(const KWString& name) { m_resultName = name; }
    int GetResultID() const { return m_resultID; }
    void SetResultID(int id) { m_resultID = id; }

    // Takes the record over.
    bool AddState(KWFxResultBlockState* state);
    int GetNumStates() const { return m_states.GetNum(); }
    // index in 0 .. GetNumStates() - 1.
    const KWFxResultBlockState* GetStateByIndex(int index) const { return m_states[index]; }
    KWFxResultBlockState* GetStateByIndex(int index) { return m_states[index]; }
    // The first record of the state, or null (state -1 is no wildcard here).
    const KWFxResultBlockState* GetStateByID(int stateID) const;
    KWFxResultBlockState* GetStateByID(int stateID);

private:
    void DeleteStates();

    KWString m_resultName;
    int m_resultID;
    KWFxPointerArray<KWFxResultBlockState> m_states;
};
