/*
 * Defines the geometry block, a wrapper over a kernel block that keeps, for each state, one list
 * of parts per geometry, each part naming an element block and optionally a part id. The public
 * methods check their indexes and ids first, then reach the kernel through GeometryBlockPrivate,
 * which finds or makes the state record a write goes to. Writes address a state by id, whereas the
 * readers take its position among the stored states. Repeated part ids are logged but not refused
 * on writing; checkValidity later compares the states with each other.
 */
#include "qen/kwfx/GeometryBlock.h"

#include "Block_p.h"
#include "GeometryBlock_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxGeometryBlock.h"
#include "Memory_p.h"
#include "qen/Undefined.h"

#include <climits>
#include <unordered_map>

namespace qen {
namespace kwfx {

namespace {

// The condition text handed to the assertion report, since checkGeometryIndex calls the reporter
// itself instead of going through a macro. It has to be kept in step by hand with the comparison
// made there.
const char* const kGeometryIndexCheck = "geometryIndex < geometryCountPerState()";

// The assertion of every operation taking a geometry index; false when the
// index has no part list.
bool checkGeometryIndex(size_t geometryIndex, size_t geometryCount) {
    // With 2 geometries, indexes 0 and 1 pass and 2 is reported. With a count of 0 no index
    // passes.
    if (geometryIndex < geometryCount) return true;
    const ::wvk::String message = ::wvk::String("Invalid geometry index: %1. This geometry block has %2 geometry(ies).")
                                      .arg(static_cast<uint64_t>(geometryIndex), 0, L' ')
                                      .arg(static_cast<uint64_t>(geometryCount), 0, L' ');
    ::wvk::Assert::reportFailedAssert(__FILE__, __LINE__, kGeometryIndexCheck, message.toStdString().c_str());
    // Reached when the reporter returns: callers must stop on false, as the index would address a
    // part list that does not exist.
    return false;
}

// Builds a part that refers to an element block; the type is fixed here because
// addElementBlockForState skips parts of other types when it looks for repeated ids. A partId of
// -1 means that the part has no id, and the duplicate checks leave it out.
KWFxGeometryBlockPart elementPart(int blockId, int partId) {
    KWFxGeometryBlockPart part;
    part.m_partID = partId;
    part.m_blockID = blockId;
    part.m_blockType = KWFX_BLOCK_ELEMENTS;
    return part;
}

} // namespace

// Takes a hold on the kernel block for the lifetime of this object, matched by the release in the
// destructor. The pointer is used without a null check everywhere, so a block must be given.
GeometryBlockPrivate::GeometryBlockPrivate(KWFxGeometryBlock* block) : m_geometryBlock(block) {
    holdKernelBlock(m_geometryBlock);
}

GeometryBlockPrivate::~GeometryBlockPrivate() {
    releaseKernelBlock(m_geometryBlock);
}

// Gate for each method that takes a geometry index. A refused count is tested first: the kernel
// block then holds 0 geometries, and the ordinary message would report that 0 instead of the
// number the caller asked for.
bool GeometryBlockPrivate::usableIndex(size_t geometryIndex) const {
    if (m_refusedCount > 0) {
        logIndexOfRefusedGeometryCount("geometry block", geometryIndex, m_refusedCount);
        return false;
    }
    // A negative count becomes 0 before the comparison; cast straight to size_t, -1 would turn
    // into the largest value and let nearly every index through.
    const int count = m_geometryBlock->GetGeometryCountPerState();
    return checkGeometryIndex(geometryIndex, count > 0 ? static_cast<size_t>(count) : 0);
}

// Finds the record of a state id, or adds an empty one. The id of the answer is compared because
// the lookup may give another state's record: in a block holding only state 1, asking for 5 can
// return state 1, and writing there would change the wrong state.
KWFxGeometryBlockState* GeometryBlockPrivate::stateRecord(int stateId) {
    // The kernel answers with its only record whatever the id.
    KWFxGeometryBlockState* found = m_geometryBlock->GetStateByID(stateId);
    if (found && found->GetStateID() == stateId) return found;
    // The new record takes the geometry count of the block, the equality that checkValidity
    // demands of each state.
    std::unique_ptr<KWFxGeometryBlockState> created(
        new KWFxGeometryBlockState(stateId, m_geometryBlock->GetGeometryCountPerState()));
    // Ownership is let go only after the block has taken the record, so an exception from AddState
    // still frees it.
    m_geometryBlock->AddState(created.get());
    return created.release();
}

// Makes a new block with id 1. A count beyond INT_MAX is not truncated: for 3000000000 the kernel
// gets 0 geometries and m_refusedCount keeps the number, so usableIndex turns down every index
// from then on.
GeometryBlock::GeometryBlock(size_t geometryCountPerState)
    : Block(1), m_pimpl(new GeometryBlockPrivate(new KWFxGeometryBlock(nullptr, 1))) {
    int count = static_cast<int>(geometryCountPerState);
    // The kernel counts geometries in an int.
    if (geometryCountPerState > static_cast<size_t>(INT_MAX)) {
        QEN_KWFX_LOG_ERROR(::wvk::String("Geometry count per state %1 exceeds the largest count a geometry block "
                                         "can hold.")
                               .arg(static_cast<uint64_t>(geometryCountPerState), 0, L' '));
        count = 0;
        m_pimpl->m_refusedCount = geometryCountPerState;
    }
    m_pimpl->m_geometryBlock->SetGeometryCountPerState(count);
    // Tests the count as the caller gave it, so one refused for its size, already logged above,
    // does not trip this assertion as well.
    WVK_ASSERT_MSG(geometryCountPerState > 0, "geometryCountPerState cannot be 0");
}

// Wraps an existing kernel block. A null one is reported by the assertion, but only after an empty
// block with the same id has taken its place, as GeometryBlockPrivate needs a block.
GeometryBlock::GeometryBlock(KWFxGeometryBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new GeometryBlockPrivate(block ? block : new KWFxGeometryBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(block, "block");
}

GeometryBlock::~GeometryBlock() {}

KWFxBlock* GeometryBlock::internal_kwfxBlock() const {
    return m_pimpl->m_geometryBlock;
}

// Gives 0 for a block whose requested count was refused, as that is what the kernel was told.
size_t GeometryBlock::geometryCountPerState() const {
    const int count = m_pimpl->m_geometryBlock->GetGeometryCountPerState();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// The bound for the stateIndex of partCount and elementBlockIds.
size_t GeometryBlock::stateCount() const {
    const int count = m_pimpl->m_geometryBlock->GetNumStates();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// Appends one part to the list of a geometry in the given state, making the state on first use.
// All arguments are checked before stateRecord runs, so a refused call leaves no new state behind.
bool GeometryBlock::addElementBlockForState(size_t geometryIndex, int elementBlockId, int stateId, int partId) {
    return guardMemory(false, [&] {
        if (!m_pimpl->usableIndex(geometryIndex)) return false;
        // The plain test decides and the macro only reports: the return refuses the id even where
        // a failed assertion lets execution go on.
        if (elementBlockId < 0) {
            WVK_ASSERT_MSG(elementBlockId >= 0, "elementBlockId cannot be negative.");
            return false;
        }
        if (stateId < 0) {
            WVK_ASSERT_MSG(stateId >= 0, "stateId cannot be negative.");
            return false;
        }

        KWFxGeometryBlockState* state = m_pimpl->stateRecord(stateId);
        const int g = static_cast<int>(geometryIndex);
        const int count = state->GetNumParts(g);
        // This scan only logs, and the part is added either way. With block 4 as part 10 in the
        // list, adding block 6 as part 10 logs the part id and the list then holds both. A part
        // that matches in both ids is logged for its block id alone.
        for (int i = 0; i < count; ++i) {
            const KWFxGeometryBlockPart& part = state->GetPartByIndex(g, i);
            if (part.m_blockType != KWFX_BLOCK_ELEMENTS) continue;
            if (part.m_blockID == elementBlockId)
                QEN_KWFX_LOG_ERROR(
                    ::wvk::String("Found existing part with same block id (%1).").arg(elementBlockId, 0, L' '));
            else if (partId != -1 && part.m_partID == partId)
                QEN_KWFX_LOG_ERROR(::wvk::String("Found existing part with same part id (%1).").arg(partId, 0, L' '));
        }
        // Any negative part id is stored as -1, that is, as no id.
        state->AddPart(g, elementPart(elementBlockId, partId >= 0 ? partId : -1));
        return true;
    });
}

// Works on state id 1, the same record that setElementBlocks writes to.
bool GeometryBlock::addElementBlock(size_t geometryIndex, int elementBlockId, int partId) {
    return addElementBlockForState(geometryIndex, elementBlockId, 1, partId);
}

// Gives a geometry its whole part list for one state. The list is built aside and handed over in a
// single SetParts call at the end, so a bad block id in the middle leaves the parts already stored
// for that geometry as they were.
bool GeometryBlock::setElementBlocksForState(size_t geometryIndex, const std::vector<int>& elementBlockIds, int stateId,
                                             const std::vector<int>& partIds) {
    return guardMemory(false, [&] {
        if (!m_pimpl->usableIndex(geometryIndex)) return false;
        if (elementBlockIds.empty()) {
            WVK_ASSERT_MSG(!elementBlockIds.empty(), "elementBlockIds cannot be empty.");
            return false;
        }
        if (stateId < 0) {
            WVK_ASSERT_MSG(stateId >= 0, "stateId cannot be negative.");
            return false;
        }
        // The kernel counts parts in an int; one part id per block id.
        if (elementBlockIds.size() > static_cast<size_t>(INT_MAX)) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Part count %1 exceeds the largest count a geometry block can hold. "
                                             "(state id %2)")
                                   .arg(static_cast<uint64_t>(elementBlockIds.size()), 0, L' ')
                                   .arg(stateId, 0, L' '));
            return false;
        }
        // An empty partIds means that no part has an id. A shorter list is refused because the
        // loops below read partIds at each block position; entries beyond the block count are
        // ignored.
        if (!partIds.empty() && partIds.size() < elementBlockIds.size()) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Given part id count %1 is smaller than the element block id count %2. "
                                             "(state id %3)")
                                   .arg(static_cast<uint64_t>(partIds.size()), 0, L' ')
                                   .arg(static_cast<uint64_t>(elementBlockIds.size()), 0, L' ')
                                   .arg(stateId, 0, L' '));
            return false;
        }

        const size_t count = elementBlockIds.size();
        if (!partIds.empty()) {
            // Positions of every part id, ascending: the first other one is the
            // first or the second entry.
            std::unordered_map<int, std::vector<size_t>> positions;
            // One pass groups the positions by id, which spares comparing each pair. For part ids
            // 7, 3, 7, 7 the id 7 gets positions 0, 2 and 3.
            for (size_t i = 0; i < count; ++i)
                if (partIds[i] != -1) positions[partIds[i]].push_back(i);
            for (size_t i = 0; i < count; ++i) {
                if (partIds[i] == -1) continue;
                const std::vector<size_t>& same = positions[partIds[i]];
                if (same.size() < 2) continue;
                // Names another position with the same id. In the example above, index 0 is logged
                // with 2, and indexes 2 and 3 are each logged with 0. Repeated ids do not stop the
                // call.
                const size_t j = same[0] != i ? same[0] : same[1];
                QEN_KWFX_LOG_ERROR(
                    ::wvk::String("Non unique part id detected (id %1 at idx %2 and idx %3) (state id %4).")
                        .arg(partIds[i], 0, L' ')
                        .arg(static_cast<uint64_t>(i), 0, L' ')
                        .arg(static_cast<uint64_t>(j), 0, L' ')
                        .arg(stateId, 0, L' '));
            }
        }

        // Had before the state record is made: memory running out adds none.
        std::vector<KWFxGeometryBlockPart> parts;
        // With the room reserved, the push_back calls below never have to reallocate.
        parts.reserve(count);
        KWFxGeometryBlockState* state = m_pimpl->stateRecord(stateId);
        for (size_t i = 0; i < count; ++i) {
            const int blockId = elementBlockIds[i];
            if (blockId < 0) {
                QEN_KWFX_LOG_ERROR(::wvk::String("Invalid block id (%1) specified for part at index %2. (state id %3).")
                                       .arg(blockId, 0, L' ')
                                       .arg(static_cast<uint64_t>(i), 0, L' ')
                                       .arg(stateId, 0, L' '));
                return false;
            }
            const int partId = partIds.empty() ? -1 : partIds[i];
            // Logged only: the id goes into the part as given.
            if (partId < -1)
                QEN_KWFX_LOG_ERROR(::wvk::String("Negative part id supplied for part at index %1. (state id %2).")
                                       .arg(static_cast<uint64_t>(i), 0, L' ')
                                       .arg(stateId, 0, L' '));
            parts.push_back(elementPart(blockId, partId));
        }
        state->SetParts(static_cast<int>(geometryIndex), parts);
        return true;
    });
}

bool GeometryBlock::setElementBlocks(size_t geometryIndex, const std::vector<int>& elementBlockIds,
                                     const std::vector<int>& partIds) {
    return setElementBlocksForState(geometryIndex, elementBlockIds, 1, partIds);
}

// Takes the position of a state, from 0 to stateCount() - 1, not the state id that the writing
// methods use. Failure gives UNDEFINED_SIZE_T, so that 0 still means an empty part list.
size_t GeometryBlock::partCount(size_t geometryIndex, size_t stateIndex) const {
    return guardMemory(UNDEFINED_SIZE_T, [&] {
        if (!m_pimpl->usableIndex(geometryIndex)) return UNDEFINED_SIZE_T;
        if (stateIndex >= stateCount()) {
            QEN_KWFX_LOG_ERROR(::wvk::String("State index %1 not found in this geometry block")
                                   .arg(static_cast<uint64_t>(stateIndex), 0, L' '));
            return UNDEFINED_SIZE_T;
        }
        // The bound check above comes first: stateCount() fits an int, so the narrowing cast
        // cannot change the index.
        const KWFxGeometryBlockState* state = m_pimpl->m_geometryBlock->GetStateByIndex(static_cast<int>(stateIndex));
        return static_cast<size_t>(state->GetNumParts(static_cast<int>(geometryIndex)));
    });
}

// Lists the block ids in part order, whatever the block type of each part. An empty result stands
// for a refused index as well as for a state without parts; partCount tells the two apart.
std::vector<int> GeometryBlock::elementBlockIds(size_t geometryIndex, size_t stateIndex) const {
    return guardMemory(std::vector<int>(), [&] {
        std::vector<int> result;
        if (!m_pimpl->usableIndex(geometryIndex)) return result;
        if (stateIndex >= stateCount()) {
            QEN_KWFX_LOG_ERROR(::wvk::String("State index %1 not found in this geometry block")
                                   .arg(static_cast<uint64_t>(stateIndex), 0, L' '));
            return result;
        }
        const KWFxGeometryBlockState* state = m_pimpl->m_geometryBlock->GetStateByIndex(static_cast<int>(stateIndex));
        const int g = static_cast<int>(geometryIndex);
        const int count = state->GetNumParts(g);
        result.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) result.push_back(state->GetPartByIndex(g, i).m_blockID);
        return result;
    });
}

// Checks that the states agree: for each geometry they must have equally many parts, with the same
// part id at each position. Block ids are not compared, so a part may refer to a different element
// block in each state. The first mismatch ends the check.
bool GeometryBlock::checkValidity() const {
    return guardMemory(false, [&] {
        const KWFxGeometryBlock* block = m_pimpl->m_geometryBlock;
        const int stateCount = block->GetNumStates();
        if (stateCount == 0) {
            QEN_KWFX_LOG_ERROR("No states defined in geometry block, at least one state definition is required.");
            return false;
        }
        const int geometryCount = block->GetGeometryCountPerState();
        for (int g = 0; g < geometryCount; ++g) {
            const KWFxGeometryBlockState* reference = nullptr;
            for (int s = 0; s < stateCount; ++s) {
                const KWFxGeometryBlockState* state = block->GetStateByIndex(s);
                if (state->GetGeometryCount() != geometryCount) {
                    WVK_ASSERT_TEXT(false, "state->GetGeometryCountPerState() == geometryCount");
                    // Its part lists cannot be compared index by index.
                    return false;
                }
                // The first state serves as the reference for all later ones, so the "previous
                // states" in the messages are represented by that one.
                if (!reference) {
                    reference = state;
                    continue;
                }
                const int count = state->GetNumParts(g);
                const int referenceCount = reference->GetNumParts(g);
                if (count != referenceCount) {
                    QEN_KWFX_LOG_ERROR(::wvk::String("Part count error: state id %1 defines %2 parts, whereas previous "
                                                     "states defined %3 parts.")
                                           .arg(state->GetStateID(), 0, L' ')
                                           .arg(count, 0, L' ')
                                           .arg(referenceCount, 0, L' '));
                    return false;
                }
                // Order counts: part ids 10, 11 in the first state and 11, 10 in the second fail
                // at index 0, although the sets are equal.
                for (int k = 0; k < count; ++k) {
                    const int partId = state->GetPartByIndex(g, k).m_partID;
                    const int referenceId = reference->GetPartByIndex(g, k).m_partID;
                    if (partId != referenceId) {
                        QEN_KWFX_LOG_ERROR(::wvk::String("Part id error: state id %1 defines part id %2 for part at "
                                                         "index %3, whereas previous states defined part id %4.")
                                               .arg(state->GetStateID(), 0, L' ')
                                               .arg(partId, 0, L' ')
                                               .arg(k, 0, L' ')
                                               .arg(referenceId, 0, L' '));
                        return false;
                    }
                }
            }
        }
        // The checks common to blocks run last, once the states are known to agree.
        return Block::checkValidity();
    });
}

} // namespace kwfx
} // namespace qen
