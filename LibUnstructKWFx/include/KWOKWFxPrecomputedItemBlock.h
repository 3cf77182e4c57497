#pragma once

// A visual item of a case computed beforehand (cutting plane, isosurface,
// isovolume, cut surface, particle trace): per state the parts that make it
// up, and a structured grid (cutting planes) or a particle trace. Only block
// IDs, never resolved; everything is in the block document.

#include "KWFxPointerArray.h"
#include "KWFxPrecomputedRecords.h"
#include "KWOKWFxBlocks.h"

enum KWFxPrecomputedItemType : int {
    KWFX_PRECOMPUTED_CUTPLANE = 0,
    KWFX_PRECOMPUTED_ISOSURFACE = 1,
    KWFX_PRECOMPUTED_ISOVOLUME = 2,
    KWFX_PRECOMPUTED_CUTSURFACE = 3,
    KWFX_PRECOMPUTED_PARTICLETRACE = 4,
    KWFX_PRECOMPUTED_UNKNOWN = 5
};

// The type of the text in any letter case; 5 for every other text.
int KWFxPrecomputedItemTypeFromText(const KWString& text);
// "Cutplane" .. "ParticleTrace"; "Unknown" for 5 and every other code.
KWString KWFxPrecomputedItemTypeText(int type);

// A state owns its parts.
struct KWFxPrecomputedItemState {
    KWFxPrecomputedItemState() = default;
    ~KWFxPrecomputedItemState();
    KWFxPrecomputedItemState(const KWFxPrecomputedItemState&) = delete;
    KWFxPrecomputedItemState& operator=(const KWFxPrecomputedItemState&) = delete;
    // Takes the part over; false for null.
    bool AddPart(KWFxPrecomputedPart* part);

    int m_id = -1;
    KWFxPrecomputedGrid m_grid;
    KWFxPrecomputedParticleTrace m_particleTrace;
    KWFxPointerArray<KWFxPrecomputedPart> m_parts;
};

class KWFxPrecomputedItemBlock : public KWFxBlock {
public:
    KWFxPrecomputedItemBlock(KWFxDatabase* database, KWint id);
    ~KWFxPrecomputedItemBlock() override;

    // Appends the states of the document to those held.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes the states; the block stays read.
    void FreeData() override;

    int GetItemType() const { return m_itemType; }
    void SetItemType(int type) { m_itemType = type; }
    int GetItemID() const { return m_itemID; }
    void SetItemID(int id) { m_itemID = id; }
    int GetCaseID() const { return m_caseID; }
    void SetCaseID(int id) { m_caseID = id; }

    int GetNumStates() const { return m_states.GetNum(); }
    // index in 0 .. GetNumStates() - 1.
    const KWFxPrecomputedItemState* GetState(int index) const { return m_states[index]; }
    KWFxPrecomputedItemState* GetState(int index) { return m_states[index]; }
    // A single state with ID -1 stands for every state; else the first
    // state with the ID, or null.
    KWFxPrecomputedItemState* GetStateByID(int id) const;
    // Takes the state over; false for null.
    bool AddState(KWFxPrecomputedItemState* state);

private:
    void DeleteStates();

    int m_itemType;
    int m_itemID;
    int m_caseID;
    KWFxPointerArray<KWFxPrecomputedItemState> m_states;
};
