#pragma once

// The geometry block: for every state the geometries of the model, each a
// list of parts that name an element block or an indexed face set block.
// The document is always written in the current form (GeometryCountPerState
// with Geometry elements); the older form, parts directly under State, is
// read as one geometry per state.

#include "KWFxPointerArray.h"
#include "KWIntArray.h"
#include "KWODataMetaData.h"
#include "KWOKWFxBlocks.h"

#include <vector>

class KWError;

struct KWFxGeometryBlockPart {
    KWFxGeometryBlockPart() : m_partID(-1), m_blockID(-1), m_blockType(KWFX_BLOCK_ELEMENTS) {}
    KWFxGeometryBlockPart(int partID, int blockID, int blockType)
        : m_partID(partID), m_blockID(blockID), m_blockType(blockType) {}

    int m_partID;
    int m_blockID;
    // Elements (2) or IndexedFaceSet (1).
    int m_blockType;
};

typedef std::vector<KWFxGeometryBlockPart> KWFxGeometryBlockPartList;

// One state: its geometries by index. Indices are not range checked.
class KWFxGeometryBlockState {
public:
    // geometryCount geometries without API geometry ID and without parts.
    KWFxGeometryBlockState(int stateID, int geometryCount);

    int GetStateID() const { return m_stateID; }
    int GetGeometryCount() const { return static_cast<int>(m_parts.size()); }
    int GetAPIGeometryID(int geometry) const { return m_apiGeometryIDs[geometry]; }
    void SetAPIGeometryID(int geometry, int id) { m_apiGeometryIDs[geometry] = id; }
    int GetNumParts(int geometry) const { return static_cast<int>(m_parts[geometry].size()); }
    KWFxGeometryBlockPartList GetParts(int geometry) const { return m_parts[geometry]; }
    void SetParts(int geometry, const KWFxGeometryBlockPartList& parts) { m_parts[geometry] = parts; }
    void AddPart(int geometry, const KWFxGeometryBlockPart& part) { m_parts[geometry].push_back(part); }
    const KWFxGeometryBlockPart& GetPartByIndex(int geometry, int position) const {
        return m_parts[geometry][position];
    }
    // The first part with that ID, or a default part (IDs -1, Elements).
    KWFxGeometryBlockPart GetPart(int geometry, int partID) const;
    void GetBlockIDs(int geometry, KWIntArray* ids) const;

private:
    int m_stateID;
    std::vector<int> m_apiGeometryIDs;
    std::vector<KWFxGeometryBlockPartList> m_parts;
};

class KWFxGeometryBlock : public KWFxBlock {
public:
    KWFxGeometryBlock(KWFxDatabase* database, KWint id);
    ~KWFxGeometryBlock() override;

    // A failed read leaves the block unread with the states it held before.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes the states and the block-ID list table; the count stays.
    void FreeData() override;

    void SetGeometryCountPerState(int n) { m_geometryCountPerState = n; }
    int GetGeometryCountPerState() const { return m_geometryCountPerState; }
    // Whether the document is in the current form.
    bool HasGeometryCountPerState();

    // Takes the record over.
    bool AddState(KWFxGeometryBlockState* state);
    int GetNumStates() const { return m_states.GetNum(); }
    KWFxGeometryBlockState* GetStateByIndex(int index) const { return m_states[index]; }
    // A block of one state answers every ID with it.
    KWFxGeometryBlockState* GetStateByID(int stateID) const;
    bool HasStateID(int stateID) const;
    // The block ID of the part of the first geometry with that API geometry
    // ID that has the part; -1 when none.
    int GetPartBlockID(int apiGeometryID, int partID, int* blockType) const;
    int FindBlockIDList(const KWIntArray& ids) const;

    // Geometry meta data from an older-form document: one geometry info
    // with the parts of the first state.
    bool GetLegacyGeometryInfo(KWDataFEMGeometryInfoINPArray* infos, KWError* error);
    // geometryIDs gets, per geometry index, the distinct geometry IDs; each
    // state info its geometry indices (model IDs) and geometry IDs.
    void GetLegacyStateGeometryIDs(std::vector<KWIntArray>* geometryIDs, KWDataStateInfoINPArray& stateInfos);

private:
    void DeleteStatesFrom(int first);
    // The parts under element into parts; false with the message logged.
    bool ReadParts(const wvk::XmlElement* element, KWFxGeometryBlockPartList* parts, bool legacy);

    int m_geometryCountPerState;
    std::vector<KWIntArray> m_blockIDLists;
    KWFxPointerArray<KWFxGeometryBlockState> m_states;
};
