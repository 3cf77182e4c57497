#pragma once

// The result block: the description of one result (name, type, mapping,
// result and section ID, derivation, user attributes) and, state by state,
// the IDs of the result values blocks holding its values. The description is
// read as metadata when a database is parsed; the states by ReadBlock.
// Everything is in the block document; there are no data files.

#include "KWFEMResultTypes.h"
#include "KWFxPointerArray.h"
#include "KWFxResultBlockState.h"
#include "KWIntArray.h"
#include "KWIntCoord2D.h"
#include "KWOKWFxBlocks.h"
#include "KWStringArray.h"

#include <map>

// Text forms of the result enumerations. The readers upper-case the text and
// give the code of the first equal key, else the fallback of the table:
// result type 1 (there is no key for 0, so "None" reads as 1), strain type 0,
// mapping 99 (unknown), derive operation 99 (unknown).
KWint KWFxResultTypeFromText(const KWString& text);
KWString KWFxResultTypeText(KWint type);
KWint KWFxStrainTypeFromText(const KWString& text);
KWString KWFxStrainTypeText(KWint type);
KWint KWFxResultMappingFromText(const KWString& text);
KWString KWFxResultMappingText(KWint mapping);
KWint KWFxDeriveOperationFromText(const KWString& text);
KWString KWFxDeriveOperationText(KWint operation);

class KWFxResultBlock : public KWFxBlock {
public:
    KWFxResultBlock(KWFxDatabase* database, KWint id);
    ~KWFxResultBlock() override;

    // Appends the states of the document to those held.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes every state; the description and the attributes stay.
    void FreeData() override;
    // Reads the description once, also when that fails.
    KWbool ReadMetaData() override;
    KWbool DoReadMetaData(const wvk::XmlElement* root);

    // The result's name. It hides the block's document name: that one is
    // reached through KWFxBlock.
    const KWString& GetName() const { return m_resultName; }
    void SetName(const KWString& name) { m_resultName = name; }
    int GetResultType() const { return m_resultType; }
    void SetResultType(int type) { m_resultType = type; }
    int GetStrainType() const { return m_strainType; }
    void SetStrainType(int type) { m_strainType = type; }
    int GetResultMapping() const { return m_resultMapping; }
    void SetResultMapping(int mapping) { m_resultMapping = mapping; }
    // Result ID and section ID.
    KWIntCoord2D GetResultID() const { return m_resultID; }
    void SetResultID(const KWIntCoord2D& id) { m_resultID = id; }
    float GetDefaultScaleFactor() const { return m_defaultScaleFactor; }
    void SetDefaultScaleFactor(float factor) { m_defaultScaleFactor = factor; }
    bool GetRelativeDisplacements() const { return m_relativeDisplacements; }
    void SetRelativeDisplacements(bool relative) { m_relativeDisplacements = relative; }
    int GetBaseResultID() const { return m_baseResultID; }
    void SetBaseResultID(int id) { m_baseResultID = id; }
    int GetBaseResultType() const { return m_baseResultType; }
    void SetBaseResultType(int type) { m_baseResultType = type; }
    int GetDeriveOperation() const { return m_deriveOperation; }
    void SetDeriveOperation(int operation) { m_deriveOperation = operation; }

    // An existing name keeps its first value.
    void AddAttribute(const KWString& name, const KWString& value);
    // Empty when the name is absent.
    KWString GetAttribute(const KWString& name) const;
    // In ascending order.
    KWStringArray GetAttributeNames() const;

    // Takes the record over.
    bool AddState(KWFxResultBlockState* state);
    int GetNumStates() const { return m_states.GetNum(); }
    // index in 0 .. GetNumStates() - 1.
    const KWFxResultBlockState* GetStateByIndex(int index) const { return m_states[index]; }
    KWFxResultBlockState* GetStateByIndex(int index) { return m_states[index]; }
    // A single record of state -1 holds for every state; otherwise the first
    // record of the state, or null.
    const KWFxResultBlockState* GetStateByID(int stateID) const;
    KWFxResultBlockState* GetStateByID(int stateID);
    KWIntArray GetStateIDs() const;

private:
    void DeleteStates();

    KWString m_resultName;
    int m_resultType;
    int m_strainType;
    int m_resultMapping;
    KWIntCoord2D m_resultID;
    float m_defaultScaleFactor;
    bool m_relativeDisplacements;
    std::map<KWString, KWString> m_attributes;
    int m_baseResultID;
    int m_deriveOperation;
    int m_baseResultType;
    KWFxPointerArray<KWFxResultBlockState> m_states;
};
