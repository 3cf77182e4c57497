#pragma once

// The set block: one named set of elements, made of item groups, each naming
// an element block by its ID and listing element IDs or element indices of
// it (one flag for the whole set). The items of each group are kept in one
// int data file per group.

#include "KWFEMResultTypes.h"
#include "KWFxPointerArray.h"
#include "KWIntArray.h"
#include "KWOKWFxBlocks.h"
#include "KWRefCountClass.h"

// The items of one block. Reference counted: a set block holds one reference
// on each of its groups, and a public item group sharing the record holds
// another, so either may go first.
struct KWFxSetBlockItems : public KWRefCountClass {
    KWFxSetBlockItems() : m_blockID(-1), m_blockType(KWFX_BLOCK_TYPE_NONE) {}

    int m_blockID;
    // A block type code; element blocks (2) only in a valid set.
    int m_blockType;
    KWIntArray m_items;
};

class KWFxSetBlock : public KWFxBlock {
public:
    KWFxSetBlock(KWFxDatabase* database, KWint id);
    ~KWFxSetBlock() override;

    // Appends the groups of the document to those held; a failed read
    // leaves the groups as they were.
    KWbool ReadBlock() override;
    KWbool WriteBlock() override;
    // Releases every group; the next ReadBlock reads the files again.
    void FreeData() override;
    // Reads the description once, also when that fails.
    KWbool ReadMetaData() override;
    KWbool DoReadMetaData(const wvk::XmlElement* root);

    int GetSetID() const { return m_setID; }
    void SetSetID(int id) { m_setID = id; }
    KWString GetSetName() const { return m_setName; }
    void SetSetName(const KWString& name) { m_setName = name; }
    bool GetItemsSpecifiedAsIDs() const { return m_itemsSpecifiedAsIDs; }
    void SetItemsSpecifiedAsIDs(bool asIDs) { m_itemsSpecifiedAsIDs = asIDs; }
    int GetItemType() const { return m_itemType; }
    // Only elements (4): anything else is refused and changes nothing.
    bool SetItemType(int type);
    // -1: not given.
    void SetTotalNumItems(int total) { m_totalNumItems = total; }
    // The given total when there is one (a read document without it gives
    // 0); else 2147483647 (undefined) for an unread block without groups;
    // else the sum of the group sizes.
    int GetTotalNumItems() const;
    // The groups are complete in memory: ReadBlock must not read.
    void SetDataInMemory(bool inMemory) { m_dataInMemory = inMemory; }

    int GetNumItemGroups() const { return m_groups.GetNum(); }
    // index in 0 .. GetNumItemGroups() - 1.
    const KWFxSetBlockItems* GetItemGroup(int index) const { return m_groups[index]; }
    KWFxSetBlockItems* GetItemGroup(int index) { return m_groups[index]; }
    // Takes a reference on the group (a new group is then the block's own).
    bool AddItemGroup(KWFxSetBlockItems* group);
    // Appends to the first group of the element block, made when missing.
    bool AddItem(int item, int blockID);
    bool AddItems(const int* items, int count, int blockID);

private:
    void ReleaseGroups(int from);
    KWFxSetBlockItems* GroupOf(int blockID);

    int m_setID;
    KWString m_setName;
    int m_itemType;
    bool m_itemsSpecifiedAsIDs;
    int m_totalNumItems;
    bool m_dataInMemory;
    KWFxPointerArray<KWFxSetBlockItems> m_groups;
};
