/*
 * Keeps blocks in one list per block type, sorted by ascending ID with no ID twice. Register asks
 * FindInsertPosition for a slot and, when the ID is taken, FindIndex for the block to replace. The
 * searches by ID rest on that order, so a block's ID must not change while it is held. The
 * registry owns one reference on each block until Clear or a replacement gives it up.
 */
#include "KWFxBlockRegistry.h"

#include "KWOKWFxBlocks.h"

#include <climits>

namespace {

bool ValidType(int type) {
    return type >= 0 && type < KWFxBlockRegistry::NUM_TYPES;
}

} // namespace

KWFxBlockRegistry::KWFxBlockRegistry() {}

KWFxBlockRegistry::~KWFxBlockRegistry() {
    Clear();
}

void KWFxBlockRegistry::Clear() {
    for (KWFxPointerArray<KWFxBlock>& list : m_lists) {
        for (int i = 0; i < list.GetNum(); ++i) KWRefCountClass::SafeRelease(list[i]);
        list.Free();
    }
}

const KWFxPointerArray<KWFxBlock>* KWFxBlockRegistry::GetList(int type) const {
    return ValidType(type) ? &m_lists[type] : nullptr;
}

int KWFxBlockRegistry::FindIndex(int type, int id) const {
    if (!ValidType(type)) return -1;
    const KWFxPointerArray<KWFxBlock>& list = m_lists[type];
    const int count = list.GetNum();
    if (id < 0 || count == 0) return -1;
    // IDs numbered from 0 or from 1 without gaps sit at their own slot.
    if (id < count && list[id]->GetID() == id) return id;
    if (id >= 1 && id <= count && list[id - 1]->GetID() == id) return id - 1;
    int low = 0;
    int high = count;
    do {
        const int middle = (low + high) / 2;
        const int middleId = list[middle]->GetID();
        if (middleId == id) return middle;
        if (id < middleId)
            high = middle - 1;
        else
            low = middle + 1;
    } while (low < high);
    // The loop can stop with one candidate not yet compared. With IDs 2, 5, 9 and id 2, the middle
    // 5 sets high to 0, and only this test finds slot 0.
    return low < count && list[low]->GetID() == id ? low : -1;
}

// -1 stands for an unknown type or an ID already held; Register rules out the type beforehand, so
// there it means a taken ID.
int KWFxBlockRegistry::FindInsertPosition(int type, int id) const {
    if (!ValidType(type)) return -1;
    const KWFxPointerArray<KWFxBlock>& list = m_lists[type];
    const int count = list.GetNum();
    if (count == 0) return 0;
    if (id > list[count - 1]->GetID()) return count;
    if (id < list[0]->GetID()) return 0;
    int low = 0;
    int high = count;
    do {
        const int middle = (low + high) / 2;
        const int middleId = list[middle]->GetID();
        if (middleId == id) return -1;
        // Done once id falls between two neighbours: 6 in 2, 5, 9 goes to slot 2.
        if (id > middleId && middle + 1 < count && id < list[middle + 1]->GetID()) return middle + 1;
        if (id < middleId)
            high = middle - 1;
        else
            low = middle + 1;
    } while (low < high);
    if (low >= count) return count;
    const int lowId = list[low]->GetID();
    if (lowId == id) return -1;
    // For 4 in 2, 5, 9 the search ends at slot 0 with ID 2, so the answer is 1.
    return id > lowId ? low + 1 : low;
}

bool KWFxBlockRegistry::Register(KWFxBlock* block, bool* replaced) {
    if (!block || !ValidType(block->GetBlockType())) return false;
    const int type = block->GetBlockType();
    KWFxPointerArray<KWFxBlock>& list = m_lists[type];
    const int position = FindInsertPosition(type, block->GetID());
    if (position < 0) {
        const int index = FindIndex(type, block->GetID());
        // A negative ID that is already held ends here, since FindIndex refuses negative IDs.
        if (index < 0) return false;
        // Written only on a replacement, so the caller must set it to false beforehand.
        if (replaced) *replaced = true;
        // Swapped in its slot, allocating nothing. The reference is taken
        // first: the same object registered again keeps it.
        KWFxBlock* old = list[index];
        block->AddRef();
        list[index] = block;
        KWRefCountClass::SafeRelease(old);
        return true;
    }
    // The slot first: when memory runs out there, nothing was taken.
    list.InsertAt(position, block, 1);
    block->AddRef();
    return true;
}

// The pointer comes without a reference of its own: a caller that keeps it past a Clear or a
// replacement must add one.
KWFxBlock* KWFxBlockRegistry::GetBlockByID(int type, int id) const {
    const int index = FindIndex(type, id);
    return index < 0 ? nullptr : m_lists[type][index];
}

KWFxBlock* KWFxBlockRegistry::GetBlock(int type, int index) const {
    if (!ValidType(type) || index < 0 || index >= m_lists[type].GetNum()) return nullptr;
    return m_lists[type][index];
}

int KWFxBlockRegistry::GetCount(int type) const {
    return ValidType(type) ? m_lists[type].GetNum() : 0;
}

int KWFxBlockRegistry::GetTotalCount() const {
    int total = 0;
    for (const KWFxPointerArray<KWFxBlock>& list : m_lists) total += list.GetNum();
    return total;
}

// Counts through the lists in type order: with 2, 0 and 3 blocks in the first three, index 3 is
// the third list's slot 1.
KWFxBlock* KWFxBlockRegistry::GetBlockAt(int index) const {
    if (index < 0) return nullptr;
    for (const KWFxPointerArray<KWFxBlock>& list : m_lists) {
        if (index < list.GetNum()) return list[index];
        index -= list.GetNum();
    }
    return nullptr;
}

int KWFxBlockRegistry::GetNextID(int type) const {
    if (!ValidType(type) || m_lists[type].GetNum() == 0) return 0;
    const KWFxPointerArray<KWFxBlock>& list = m_lists[type];
    // The last block has the largest ID; gaps are not filled, so 1, 2, 7 gives 8.
    const int largest = list[list.GetNum() - 1]->GetID();
    // No ID follows the largest int: the answer stays there.
    return largest == INT_MAX ? INT_MAX : largest + 1;
}
