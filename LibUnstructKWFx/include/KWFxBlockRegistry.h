#pragma once

// The blocks of a parsed database: one list per block type code 0 to 22,
// sorted by ascending, unique block ID, holding one reference to each block.
// Every operation answers as for an empty list (0, -1 or null) for a type
// code outside 0 to 22.

#include "KWFxPointerArray.h"

class KWFxBlock;

class KWFxBlockRegistry {
public:
    static const int NUM_TYPES = 23;

    KWFxBlockRegistry();
    ~KWFxBlockRegistry();
    KWFxBlockRegistry(const KWFxBlockRegistry&) = delete;
    KWFxBlockRegistry& operator=(const KWFxBlockRegistry&) = delete;

    // Releases every block and frees the lists.
    void Clear();
    // Adds a reference to the block and files it under its type; a listed
    // block of the same type and ID is released and replaced (*replaced is
    // then set to true; it is never set to false).
    bool Register(KWFxBlock* block, bool* replaced);

    // Position of the ID in the type's list, -1 when absent.
    int FindIndex(int type, int id) const;
    // The position that keeps the list sorted; -1 when the ID is listed.
    int FindInsertPosition(int type, int id) const;
    KWFxBlock* GetBlockByID(int type, int id) const;
    KWFxBlock* GetBlock(int type, int index) const;
    int GetCount(int type) const;
    int GetTotalCount() const;
    // Running index over all lists in type order.
    KWFxBlock* GetBlockAt(int index) const;
    // The largest ID of the type + 1; 0 for an empty list.
    int GetNextID(int type) const;

    const KWFxPointerArray<KWFxBlock>* GetList(int type) const;

private:
    KWFxPointerArray<KWFxBlock> m_lists[NUM_TYPES];
};
