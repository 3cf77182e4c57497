#pragma once

// The state info block: the states of a database (time steps, frequencies,
// load cases ...) and the groups that gather them, in one list and one ID
// space. Everything is in the block document; there are no data files.

#include "KWFEMResultTypes.h"
#include "KWFxPointerArray.h"
#include "KWIntArray.h"
#include "KWOKWFxBlocks.h"

// One state or group.
struct KWFxStateInfoItem {
    KWFxStateInfoItem();

    int m_id;
    KWString m_name;
    float m_refValue;
    // A KWFEMReferenceType.
    int m_refType;
    // The group the record belongs to, -1 for none.
    int m_parentID;
    bool m_group;
    // Export information.
    bool m_polygonModel;
    bool m_visiblePartsOnly;
    bool m_firstOrderNodesOnly;
    KWIntArray m_visibleSetIDs;
    KWIntArray m_partFlags;
};

class KWFxStateInfoBlock : public KWFxBlock {
public:
    KWFxStateInfoBlock(KWFxDatabase* database, KWint id);
    ~KWFxStateInfoBlock() override;

    // Appends the records of the document to those held.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Deletes every record; the next ReadBlock reads the document again.
    void FreeData() override;

    int GetNumStateInfos() const { return m_items.GetNum(); }
    // index in 0 .. GetNumStateInfos() - 1.
    const KWFxStateInfoItem* GetStateInfo(int index) const { return m_items[index]; }
    KWFxStateInfoItem* GetStateInfo(int index) { return m_items[index]; }
    // The first record (state or group) with that ID, or null.
    const KWFxStateInfoItem* FindStateInfo(int id) const;
    KWFxStateInfoItem* FindStateInfo(int id);
    // Takes the record over.
    bool AddStateInfo(KWFxStateInfoItem* item);

    // "TIME", "FREQUENCY", "LOADCASE" in any letter case; everything else is
    // other (3).
    static int ReferenceTypeFromText(const KWString& text);
    // "Time", "Frequency", "LoadCase", "Other"; "Unknown" for other codes.
    static const char* ReferenceTypeText(int type);

private:
    void DeleteItems();

    KWFxPointerArray<KWFxStateInfoItem> m_items;
};
