/*
 * Keeps the states and state groups of one kernel block, which stores both kinds in a single list
 * and tells them apart by m_group. Public indices count one kind at a time, so they are found by
 * walking that list and skipping the other kind. States and groups share one id space, and a state
 * points to its group through m_parentID. Groups may be added before the states they list:
 * m_groupOfState remembers the membership until addStateInfo creates the state.
 */
#include "qen/kwfx/StateInfoBlock.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "KWFxLog_p.h"
#include "Memory_p.h"
#include "KWOKWFxStateInfoBlock.h"
#include "StateInfoBlock_p.h"
#include "XmlText_p.h"

#include <limits>
#include <memory>
#include <set>
#include <unordered_set>

namespace qen {
namespace kwfx {

namespace {

// Shared by the state getters. The group getters return their fallback value without logging.
void logBadStateIndex(size_t stateIndex) {
    QEN_KWFX_LOG_ERROR(
        ::wvk::String("State info index %1 does not exist.").arg(static_cast<uint64_t>(stateIndex), 0, L' '));
}

} // namespace

StateInfoBlockPrivate::StateInfoBlockPrivate(KWFxStateInfoBlock* block) : m_kwfxStateInfoBlock(block) {
    holdKernelBlock(m_kwfxStateInfoBlock);
}

StateInfoBlockPrivate::~StateInfoBlockPrivate() {
    releaseKernelBlock(m_kwfxStateInfoBlock);
}

// Turns an index within one kind into a record by counting matches. With the list state 5, group
// 1, state 7, item(1, false) skips the group and returns state 7. The record stays owned by the
// kernel block. Each call walks from the start, so looping over all indices takes quadratic time.
const KWFxStateInfoItem* StateInfoBlockPrivate::item(size_t index, bool group) const {
    const int count = m_kwfxStateInfoBlock->GetNumStateInfos();
    size_t seen = 0;
    for (int i = 0; i < count; ++i) {
        const KWFxStateInfoItem* record = m_kwfxStateInfoBlock->GetStateInfo(i);
        if (record->m_group != group) continue;
        if (seen == index) return record;
        ++seen;
    }
    return nullptr;
}

// Uses the same m_group test as item(), so the valid indices for item() are 0 up to this count
// minus one.
size_t StateInfoBlockPrivate::count(bool group) const {
    const int count = m_kwfxStateInfoBlock->GetNumStateInfos();
    size_t result = 0;
    for (int i = 0; i < count; ++i)
        if (m_kwfxStateInfoBlock->GetStateInfo(i)->m_group == group) ++result;
    return result;
}

StateInfoBlock::StateInfoBlock() : Block(1), m_pimpl(new StateInfoBlockPrivate(new KWFxStateInfoBlock(nullptr, 1))) {}

// Groups read from a wrapped block are known through m_parentID alone, since m_groupOfState starts
// out empty.
StateInfoBlock::StateInfoBlock(KWFxStateInfoBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new StateInfoBlockPrivate(block ? block : new KWFxStateInfoBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(block, "block");
}

StateInfoBlock::~StateInfoBlock() {}

KWFxBlock* StateInfoBlock::internal_kwfxBlock() const {
    return m_pimpl->m_kwfxStateInfoBlock;
}

// Adds a state after checking the name, type and id, so a refused call leaves the block as it was.
// An id already used by a state or a group is refused.
bool StateInfoBlock::addStateInfo(int stateId, const Str& stateName, float stateReferenceValue,
                                  ReferenceValueType referenceValueType) {
    return guardMemory(false, [&] {
        if (!checkXmlText(stateName, "State name")) return false;
        // The unsigned cast lets one comparison catch both ends: a value of -1 becomes 4294967295
        // and fails like any value above OTHER.
        if (static_cast<unsigned>(referenceValueType) > static_cast<unsigned>(OTHER)) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Invalid reference value type %1 supplied.")
                                   .arg(static_cast<int>(referenceValueType), 0, L' '));
            return false;
        }
        if (stateId < 0) {
            WVK_ASSERT_TEXT(false, "stateId >= 0");
            return false;
        }
        KWFxStateInfoBlock* block = m_pimpl->m_kwfxStateInfoBlock;
        if (block->FindStateInfo(stateId)) {
            QEN_KWFX_LOG_ERROR(::wvk::String("State/group %1 already exist. Note that state and group ids cannot overlap.")
                                   .arg(stateId, 0, L' '));
            return false;
        }
        // Owned here until the block takes it.
        std::unique_ptr<KWFxStateInfoItem> owned(new KWFxStateInfoItem);
        KWFxStateInfoItem* record = owned.get();
        record->m_id = stateId;
        // An empty name is replaced by one made from the id, so state 4 becomes "State 4".
        record->m_name = stateName.isEmpty() ? KWString("State %d", stateId) : Convert::toKWString(stateName);
        record->m_refValue = stateReferenceValue;
        record->m_refType = Convert::referenceValueTypeFromBinaryId(referenceValueType);
        // A group added earlier may have listed this id already; the state then joins it at once.
        // A parent of -1 means no group.
        const auto group = m_pimpl->m_groupOfState.find(stateId);
        record->m_parentID = group != m_pimpl->m_groupOfState.end() ? group->second : -1;
        record->m_group = false;
        record->m_polygonModel = false;
        record->m_visiblePartsOnly = false;
        record->m_firstOrderNodesOnly = false;
        if (!block->AddStateInfo(record)) return false;
        // Ownership is given up after the block has accepted the record. Releasing earlier would
        // leak a refused record, and not releasing would free one the block still uses.
        owned.release();
        return true;
    });
}

size_t StateInfoBlock::stateCount() const {
    return m_pimpl->count(false);
}

int StateInfoBlock::stateId(size_t stateIndex) const {
    // For a bad index the result is -1 with a log entry.
    return guardMemory(-1, [&] {
        const KWFxStateInfoItem* record = m_pimpl->item(stateIndex, false);
        if (!record) {
            logBadStateIndex(stateIndex);
            return -1;
        }
        return record->m_id;
    });
}

Str StateInfoBlock::stateName(size_t stateIndex) const {
    return guardMemory(Str(), [&] {
        const KWFxStateInfoItem* record = m_pimpl->item(stateIndex, false);
        if (!record) {
            logBadStateIndex(stateIndex);
            return Str();
        }
        return Convert::fromKWString(record->m_name);
    });
}

float StateInfoBlock::stateReferenceValue(size_t stateIndex) const {
    // The fallback of -1.0f can also be a real reference value, so check the index against
    // stateCount() when the difference matters.
    return guardMemory(-1.0f, [&] {
        const KWFxStateInfoItem* record = m_pimpl->item(stateIndex, false);
        if (!record) {
            logBadStateIndex(stateIndex);
            return -1.0f;
        }
        return record->m_refValue;
    });
}

StateInfoBlock::ReferenceValueType StateInfoBlock::stateReferenceValueType(size_t stateIndex) const {
    // OTHER is returned for a bad index as well as for states that really have that type.
    return guardMemory(OTHER, [&] {
        const KWFxStateInfoItem* record = m_pimpl->item(stateIndex, false);
        if (!record) {
            logBadStateIndex(stateIndex);
            return OTHER;
        }
        return Convert::binaryIdFromReferenceValueType(static_cast<KWFEMReferenceType>(record->m_refType));
    });
}

// The reverse of stateId(). The position counts states and passes over groups, so it can be handed
// to the other state getters. An unknown id gives the largest size_t and no log entry.
size_t StateInfoBlock::stateIndex(int stateId) const {
    const KWFxStateInfoBlock* block = m_pimpl->m_kwfxStateInfoBlock;
    const int count = block->GetNumStateInfos();
    size_t index = 0;
    for (int i = 0; i < count; ++i) {
        const KWFxStateInfoItem* record = block->GetStateInfo(i);
        if (record->m_group) continue;
        if (record->m_id == stateId) return index;
        ++index;
    }
    return std::numeric_limits<size_t>::max();
}

// Adds the group record first, then links its states in two ways: those already in the block
// through m_parentID, and all listed ids through m_groupOfState. If group 10 lists 1 and 2 while
// just state 1 exists, state 1 gets parent 10 now and state 2 gets it when it is added.
bool StateInfoBlock::addGroupInfo(int groupId, const Str& groupName, const std::vector<int>& stateIds) {
    return guardMemory(false, [&] {
        if (!checkXmlText(groupName, "Group name")) return false;
        if (groupId < 0) {
            WVK_ASSERT_MSG(groupId >= 0, "groupId must be >= 0");
            return false;
        }
        KWFxStateInfoBlock* block = m_pimpl->m_kwfxStateInfoBlock;
        if (block->FindStateInfo(groupId)) {
            QEN_KWFX_LOG_ERROR(
                ::wvk::String("Group/state id %1 already exist. Note that state and group ids cannot overlap.")
                    .arg(groupId, 0, L' '));
            return false;
        }
        // Owned here until the block takes it.
        std::unique_ptr<KWFxStateInfoItem> owned(new KWFxStateInfoItem);
        KWFxStateInfoItem* record = owned.get();
        record->m_id = groupId;
        record->m_name = groupName.isEmpty() ? KWString("Group %d", groupId) : Convert::toKWString(groupName);
        // Callers supply no reference value for a group, so the record gets a fixed value and
        // type.
        record->m_refValue = std::numeric_limits<float>::max();
        record->m_refType = KW_REFTYPE_OTHER;
        // Groups do not nest here: a new group has no parent.
        record->m_parentID = -1;
        record->m_group = true;
        record->m_polygonModel = false;
        record->m_visiblePartsOnly = false;
        record->m_firstOrderNodesOnly = false;
        if (!block->AddStateInfo(record)) return false;
        owned.release();

        // A set gives a quick lookup for each record in the loop below and makes repeated ids
        // harmless.
        const std::unordered_set<int> listed(stateIds.begin(), stateIds.end());
        const int count = block->GetNumStateInfos();
        for (int i = 0; i < count; ++i) {
            KWFxStateInfoItem* state = block->GetStateInfo(i);
            // A state that belonged to another group moves to this one, so the last group to list
            // it wins. The map below follows the same rule by overwriting.
            if (!state->m_group && listed.count(state->m_id)) state->m_parentID = groupId;
        }
        for (int stateId : stateIds) m_pimpl->m_groupOfState[stateId] = groupId;
        return true;
    });
}

size_t StateInfoBlock::groupCount() const {
    return m_pimpl->count(true);
}

// An index past the last group gives -1.
int StateInfoBlock::groupId(size_t groupIndex) const {
    const KWFxStateInfoItem* record = m_pimpl->item(groupIndex, true);
    return record ? record->m_id : -1;
}

Str StateInfoBlock::groupName(size_t groupIndex) const {
    return guardMemory(Str(), [&] {
        const KWFxStateInfoItem* record = m_pimpl->item(groupIndex, true);
        return record ? Convert::fromKWString(record->m_name) : Str();
    });
}

// Lists the states in the block first, in block order, then those still to come. If group 10 lists
// 7, 3 and 5 and the block holds 7 and then 3, the result is 7, 3, 5.
std::vector<int> StateInfoBlock::groupStateIds(size_t groupIndex) const {
    return guardMemory(std::vector<int>(), [&] {
        std::vector<int> result;
        const KWFxStateInfoItem* group = m_pimpl->item(groupIndex, true);
        if (!group) return result;
        const int id = group->m_id;
        const KWFxStateInfoBlock* block = m_pimpl->m_kwfxStateInfoBlock;
        const int count = block->GetNumStateInfos();
        // The map also holds ids whose states have since been added; without this set they would
        // be returned twice.
        std::set<int> present;
        for (int i = 0; i < count; ++i) {
            const KWFxStateInfoItem* state = block->GetStateInfo(i);
            if (!state->m_group && state->m_parentID == id) {
                result.push_back(state->m_id);
                present.insert(state->m_id);
            }
        }
        // States the group listed before they were added; the map is in
        // ascending id order.
        for (const auto& entry : m_pimpl->m_groupOfState)
            if (entry.second == id && !present.count(entry.first)) result.push_back(entry.first);
        return result;
    });
}

// A block that holds groups but no states is not valid. The base class checks run after this one
// has passed.
bool StateInfoBlock::checkValidity() const {
    return guardMemory(false, [&] {
        if (stateCount() == 0) {
            QEN_KWFX_LOG_ERROR("No state information supplied to state info block.");
            return false;
        }
        return Block::checkValidity();
    });
}

} // namespace kwfx
} // namespace qen
