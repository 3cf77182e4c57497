/*
 * Builds and reads an element block on top of a kernel KWFxElementBlock, whose elements lie in
 * groups of one type each. ElementBlock checks the caller's arguments and hands the work to
 * ElementBlockPrivate, which holds the kernel block and the choice, made at construction, between
 * elements with and without ids. Elements come in by two paths: add extends the last group or
 * opens a new one, while set sorts a mixed list into one group per type and records where each
 * element stood. The group getters copy arrays into the caller's vectors, and the static queries
 * read KWElementTypeTable without needing a block.
 */
#include "qen/kwfx/ElementBlock.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "CopyOut_p.h"
#include "ElementBlock_p.h"
#include "KWElementType.h"
#include "KWFxLog_p.h"
#include "KWIntArray.h"
#include "KWOKWFxElementBlock.h"
#include "Memory_p.h"
#include "qen/Undefined.h"

#include <climits>
#include <memory>

namespace qen {
namespace kwfx {

namespace {

// Texts for the assertions in the add methods. They state the condition that must hold: ids are
// given exactly when the block was made for ids.
const char* const kIdListCheck = "(!elementIds.empty() && m_hasElementIds) || (elementIds.empty() && !m_hasElementIds)";
const char* const kIdPointerCheck = "(elementIds && m_hasElementIds) || (!elementIds && !m_hasElementIds)";

::wvk::String sizeArg(const char* text, size_t value) {
    // Fills the first placeholder still open in text, so callers chain further arg calls for the
    // remaining ones.
    return ::wvk::String(text).arg(static_cast<uint64_t>(value), 0, L' ');
}

// The kernel counts elements and node references in an int.
bool checkCount(const char* what, size_t count, int blockId) {
    // Compared as size_t, before any narrowing: callers cast to int after this check, and a larger
    // count would no longer fit.
    if (count <= static_cast<size_t>(INT_MAX)) return true;
    QEN_KWFX_LOG_ERROR(::wvk::String("%1 count %2 exceeds the largest count an element block can hold. (block id %3)")
                           .arg(::wvk::String(what))
                           .arg(static_cast<uint64_t>(count), 0, L' ')
                           .arg(blockId, 0, L' '));
    return false;
}

// Shared by add, which refuses a type whose table row has no nodes, and set, which refuses
// polyhedra.
void logNoFixedNodeCount(ElementBlock::ElementType elementType, int blockId) {
    QEN_KWFX_LOG_ERROR(::wvk::String("Elements of type %1 have no fixed node count and cannot be added. (block id %2)")
                           .arg(static_cast<int>(elementType), 0, L' ')
                           .arg(blockId, 0, L' '));
}

// Ids beyond the element count are no error; a shorter list is, since each element needs its own
// id.
void logShortIds(size_t idCount, size_t elementCount, int blockId) {
    QEN_KWFX_LOG_ERROR(sizeArg("Given element id count %1 is smaller than the element count %2. (block id %3)", idCount)
                           .arg(static_cast<uint64_t>(elementCount), 0, L' ')
                           .arg(blockId, 0, L' '));
}

// Getters call this once group() has given null, so that the log names the range. The upper bound
// printed is the group count itself, one past the last valid index.
bool checkGroupIndex(size_t groupIndex, size_t groupCount) {
    if (groupIndex < groupCount) return true;
    QEN_KWFX_LOG_ERROR(sizeArg("Given group index %1 out of range [%2, %3]", groupIndex)
                           .arg(0, 0, L' ')
                           .arg(static_cast<uint64_t>(groupCount), 0, L' '));
    return false;
}

bool checkOutput(const void* output, const char* name) {
    if (output) return true;
    QEN_KWFX_LOG_ERROR(::wvk::String("Supplied output is NULL (%1)").arg(::wvk::String(name)));
    return false;
}

// False (logged) when memory runs out: out is then empty.
bool assign(const KWIntArray& values, std::vector<int>* out) {
    // An empty array is a success with an empty vector, so a caller cannot take values left from
    // an earlier call for this group's.
    const int count = values.GetNum();
    if (count <= 0) {
        out->clear();
        return true;
    }
    const int* data = values.GetDataPtr();
    // The room is obtained before the copy, so that memory running out comes back as false from
    // here.
    if (!reserveForCopy(out, static_cast<size_t>(count))) return false;
    out->assign(data, data + count);
    return true;
}

// The table row of a public type; a value outside the enumeration is logged
// by the conversion and reads as Unknown.
const KWElementTypeInfo& typeInfo(ElementBlock::ElementType elementType) {
    // The conversion comes first because the table is indexed by kernel type, not by the public
    // enumeration.
    return KWElementTypeTable[Convert::elementTypeFromBinaryId(elementType)];
}

// One array of a group into a caller's vector.
bool groupArray(const ElementBlockPrivate& d, size_t groupIndex, std::vector<int>* out, const char* name,
                KWIntArray KWFxElementBlockGroup::*array) {
    // The member pointer picks the array, so that the getters for indices and polyhedron data
    // share one set of checks: output first, then group index, then the copy.
    return guardMemory(false, [&] {
        if (!checkOutput(out, name)) return false;
        const KWFxElementBlockGroup* group = d.group(groupIndex);
        if (!group) return checkGroupIndex(groupIndex, static_cast<size_t>(d.m_elementBlock->GetNumElementGroups()));
        return assign(group->*array, out);
    });
}

} // namespace

// The id choice is stored beside the kernel block because an empty block has no first group yet to
// show it. The add methods compare their arguments with this flag.
ElementBlockPrivate::ElementBlockPrivate(KWFxElementBlock* elementBlock, bool hasElementIds)
    : m_elementBlock(elementBlock), m_hasElementIds(hasElementIds) {
    holdKernelBlock(m_elementBlock);
}

ElementBlockPrivate::~ElementBlockPrivate() {
    releaseKernelBlock(m_elementBlock);
}

const KWFxElementBlockGroup* ElementBlockPrivate::group(size_t groupIndex) const {
    // A count below zero is taken as zero before the cast: as a size_t, -1 would become the
    // largest value and let any smaller index through.
    const int count = m_elementBlock->GetNumElementGroups();
    if (groupIndex >= static_cast<size_t>(count > 0 ? count : 0)) return nullptr;
    return m_elementBlock->GetElementGroup(static_cast<int>(groupIndex));
}

// Works in three steps: check everything, extend the last group if its type matches, else build a
// new group and offer it to the block. The checks come before the first change, so refused input
// leaves the block as it was.
bool ElementBlockPrivate::add(ElementBlock::ElementType elementType, const int* nodes, size_t nodeValueCount,
                              const int* ids, size_t idCount, int blockId) {
    const KWFEMElementType kernelType = Convert::elementTypeFromBinaryId(elementType);
    // Polyhedra and unknown elements have no node count to divide by.
    const int perElement = KWElementTypeTable[kernelType].numNodes;
    // A value outside the public enumeration reads as Unknown and so ends here as well.
    if (perElement <= 0) {
        logNoFixedNodeCount(elementType, blockId);
        return false;
    }
    // Must precede the cast to int below.
    if (!checkCount("Element node", nodeValueCount, blockId)) return false;
    // A null pointer is accepted along with a count of zero, which is what an empty vector may
    // give.
    if (nodeValueCount > 0 && !nodes) {
        QEN_KWFX_LOG_ERROR(
            ::wvk::String("Given pointer to element nodes was NULL. (block id %1)").arg(blockId, 0, L' '));
        return false;
    }
    // Integer division drops an incomplete element at the end: 10 values of a four-node type give
    // count 2 and values 8, and the last two values are not read.
    const int count = static_cast<int>(nodeValueCount) / perElement;
    const int values = count * perElement;
    // The id count is compared with the whole elements found, not with the node values. Two
    // four-node elements passed with a single id are refused here.
    if (ids && idCount < static_cast<size_t>(count)) {
        logShortIds(idCount, static_cast<size_t>(count), blockId);
        return false;
    }

    KWFxElementBlock* block = m_elementBlock;
    const int groupCount = block->GetNumElementGroups();
    // Looking at the last group alone keeps the elements in the order they were added. Types A, B,
    // A added one after another give three groups here, whereas set would make two.
    KWFxElementBlockGroup* last = groupCount > 0 ? block->GetElementGroup(groupCount - 1) : nullptr;
    if (last && last->m_elementType == kernelType) {
        // The sums are formed in size_t: with a group already near INT_MAX, an int addition could
        // overflow before the check saw it.
        if (!checkCount("Element", static_cast<size_t>(last->m_numElements) + static_cast<size_t>(count), blockId) ||
            !checkCount("Element node",
                        static_cast<size_t>(last->m_connectivity.GetNum()) + static_cast<size_t>(values), blockId))
            return false;
        // The block writes ids for every group or for none, as its first
        // group decided: ids added against that would be lost.
        if (count > 0 && (ids != nullptr) != block->HasElementIDs()) {
            QEN_KWFX_LOG_ERROR(
                ::wvk::String("Elements with and without ids cannot be mixed in one element block. (block id %1)")
                    .arg(blockId, 0, L' '));
            return false;
        }
        // Each append grows first; the nodes go again when the ids cannot,
        // so that memory running out leaves the group as it was.
        last->m_connectivity.AppendValues(nodes, values);
        if (ids) {
            try {
                last->m_elementIDs.AppendValues(ids, count);
            } catch (...) {
                // Takes off exactly the values just appended at the end, so connectivity and ids
                // describe the same elements again before the exception goes on.
                last->m_connectivity.Remove(last->m_connectivity.GetNum() - values, values);
                throw;
            }
        }
        // Raised last, once nodes and ids are both in place, so the count does not cover an
        // element whose data failed to arrive.
        last->m_numElements += count;
        return true;
    }

    // The unique_ptr owns the group until the block has accepted it; an exception or a refusal on
    // the way frees it.
    std::unique_ptr<KWFxElementBlockGroup> group(new KWFxElementBlockGroup);
    group->m_elementType = kernelType;
    group->m_numElements = count;
    group->m_connectivity.AppendValues(nodes, values);
    if (ids) group->m_elementIDs.AppendValues(ids, count);
    // Refused when its having ids differs from the first group's.
    if (!block->AddElementGroup(group.get())) return false;
    // The block owns the group from here on; without the release it would be deleted twice.
    group.release();
    return true;
}

// Makes a fresh kernel block. Whether it carries ids and how it refers to nodes are both settled
// here, before any element is added.
ElementBlock::ElementBlock(int blockId, bool withElementIds, bool referNodesByIds)
    : Block(blockId), m_pimpl(new ElementBlockPrivate(new KWFxElementBlock(nullptr, blockId), withElementIds)) {
    m_pimpl->m_elementBlock->SetMapToNodeIDs(referNodesByIds);
}

// Wraps an existing kernel block, whose own HasElementIDs sets what later adds must supply. A null
// block leads to an empty one without ids.
ElementBlock::ElementBlock(KWFxElementBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new ElementBlockPrivate(block ? block : new KWFxElementBlock(nullptr, blockId),
                                      block && block->HasElementIDs())) {
    // Reported after the members are built, so the object is already usable with its empty block
    // when the assertion is raised.
    WVK_ASSERT_TEXT(block, "block");
}

ElementBlock::~ElementBlock() {}

// Hands out the pointer that m_pimpl holds and takes no reference for the caller.
KWFxBlock* ElementBlock::internal_kwfxBlock() const {
    return m_pimpl->m_elementBlock;
}

bool ElementBlock::checkValidity() const {
    return guardMemory(false, [&] {
        // A negative id means that no usable node block was set. It is tested before the base
        // class's checks, and a failure here skips them.
        const int nodeBlock = nodeBlockId();
        if (nodeBlock < 0) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Target node block id %1 was invalid on element block (block id %2)")
                                   .arg(nodeBlock, 0, L' ')
                                   .arg(blockId(), 0, L' '));
            return false;
        }
        return Block::checkValidity();
    });
}

// Stores the id unchecked; a negative one comes to light in checkValidity.
void ElementBlock::setNodeBlockId(int nodeBlockId) {
    m_pimpl->m_elementBlock->SetNodeBlockID(nodeBlockId);
}

int ElementBlock::nodeBlockId() const {
    return m_pimpl->m_elementBlock->GetNodeBlockID();
}

bool ElementBlock::referNodesByIds() const {
    return m_pimpl->m_elementBlock->GetMapToNodeIDs();
}

// Answers from the kernel block, while the add methods go by m_hasElementIds.
bool ElementBlock::hasElementIds() const {
    return m_pimpl->m_elementBlock->HasElementIDs();
}

size_t ElementBlock::elementCount() const {
    // The kernel counts in int; a negative count is given as 0, since the cast alone would turn it
    // into a huge size.
    const int count = m_pimpl->m_elementBlock->GetNumElements();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

size_t ElementBlock::elementNodeCount() const {
    const int count = m_pimpl->m_elementBlock->GetNumElementNodes();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

bool ElementBlock::addElements(ElementType elementType, const std::vector<int>& elementNodes,
                               const std::vector<int>& elementIds) {
    return guardMemory(false, [&] {
        const bool withIds = m_pimpl->m_hasElementIds;
        // One comparison catches both mismatches: an empty list on a block with ids (true == true)
        // and a filled list on a block without (false == false). An empty id list is thus refused
        // on a block with ids even when there are no nodes.
        if (elementIds.empty() == withIds) {
            WVK_ASSERT_TEXT(false, kIdListCheck);
            return false;
        }
        return m_pimpl->add(elementType, elementNodes.data(), elementNodes.size(),
                            withIds ? elementIds.data() : nullptr, elementIds.size(), blockId());
    });
}

bool ElementBlock::addElements(ElementType elementType, const int* elementNodes, size_t elementNodeCount,
                               const int* elementIds) {
    return guardMemory(false, [&] {
        const bool withIds = m_pimpl->m_hasElementIds;
        // No length comes with the raw ids, so presence is all that can be checked here;
        // UNDEFINED_SIZE_T below stands in for the missing count.
        if ((elementIds != nullptr) != withIds) {
            WVK_ASSERT_TEXT(false, kIdPointerCheck);
            return false;
        }
        // A raw id array is taken to hold one id per element.
        return m_pimpl->add(elementType, elementNodes, elementNodeCount, withIds ? elementIds : nullptr,
                            UNDEFINED_SIZE_T, blockId());
    });
}

bool ElementBlock::addElement(ElementType elementType, const std::vector<int>& elementNodes, int elementId) {
    return guardMemory(false, [&] {
        // Any negative id counts as no id in this overload: -5 is refused on a block with ids and
        // accepted on one without.
        const int* id = elementId >= 0 ? &elementId : nullptr;
        if ((id != nullptr) != m_pimpl->m_hasElementIds) {
            WVK_ASSERT_TEXT(false, kIdListCheck);
            return false;
        }
        return m_pimpl->add(elementType, elementNodes.data(), elementNodes.size(), id, id ? 1 : 0, blockId());
    });
}

bool ElementBlock::addElement(ElementType elementType, const int* elementNodes, size_t count, int elementId) {
    return guardMemory(false, [&] {
        // Here -1 alone stands for no id; another negative value such as -5 is passed on as an id.
        const int* elementIds = elementId != -1 ? &elementId : nullptr;
        const bool withIds = m_pimpl->m_hasElementIds;
        if ((elementIds != nullptr) != withIds) {
            WVK_ASSERT_TEXT(false, kIdPointerCheck);
            return false;
        }
        // One id: node values for more than one element are refused.
        return m_pimpl->add(elementType, elementNodes, count, withIds ? elementIds : nullptr, 1, blockId());
    });
}

void ElementBlock::setElements(const std::vector<ElementType>& elementTypes, const std::vector<int>& elementNodes,
                               const std::vector<int>& elementIds) {
    // There is no return value: a refused list shows in the log, and the block keeps the groups it
    // had.
    guardMemory([&] { m_pimpl->set(elementTypes, elementNodes, elementIds, blockId()); });
}

// The groups are all made before any joins the block: memory running out
// leaves the block as it was.
void ElementBlockPrivate::set(const std::vector<ElementBlock::ElementType>& elementTypes,
                              const std::vector<int>& elementNodes, const std::vector<int>& elementIds, int id) {
    using ElementType = ElementBlock::ElementType;
    // Two passes over the list: the first checks and counts per type, the second fills groups of
    // exactly those sizes. Groups already in the block stay, and the new ones are added after
    // them.
    const size_t count = elementTypes.size();
    if (count == 0) return;
    // Also guarantees that each element's index and each per-type count below fit in an int.
    if (!checkCount("Element", count, id)) return;
    const bool withIds = m_hasElementIds;
    if (withIds && elementIds.size() < count) {
        logShortIds(elementIds.size(), count, id);
        return;
    }

    // Kernel type per element; values outside the enumeration are converted
    // (and logged) one by one and read as Unknown.
    const int kPublicTypes = ElementBlock::UNKNOWN_ELEMENT + 1;
    KWFEMElementType known[kPublicTypes];
    for (int t = 0; t < kPublicTypes; ++t) known[t] = Convert::elementTypeFromBinaryId(static_cast<ElementType>(t));
    // One byte per element keeps the second pass from converting again. Kernel type values must
    // therefore stay below 256.
    std::vector<unsigned char> kernelTypes(count);
    // Per kernel type: elements, node values, order of first appearance.
    size_t elements[KWFEM_NUM_ELEMENT_TYPES] = {};
    size_t nodeValues[KWFEM_NUM_ELEMENT_TYPES] = {};
    int order[KWFEM_NUM_ELEMENT_TYPES];
    int typeCount = 0;
    size_t totalNodeValues = 0;
    for (size_t i = 0; i < count; ++i) {
        const ElementType type = elementTypes[i];
        const KWFEMElementType kernelType =
            (type >= 0 && type < kPublicTypes) ? known[type] : Convert::elementTypeFromBinaryId(type);
        // One polyhedron refuses the whole list, before any group exists. Unknown elements pass,
        // unlike in add.
        if (kernelType == KWFEM_POLYHEDRON) {
            logNoFixedNodeCount(type, id);
            return;
        }
        kernelTypes[i] = static_cast<unsigned char>(kernelType);
        // The type is entered in order when its count is still 0, that is, once. For types A, B, A
        // this leaves order A, B with counts 2 and 1.
        if (elements[kernelType]++ == 0) order[typeCount++] = kernelType;
        const size_t perElement = KWElementTypeTable[kernelType].numNodes;
        nodeValues[kernelType] += perElement;
        totalNodeValues += perElement;
    }
    // Only a shortage is refused. Surplus node values at the end are left unread.
    if (totalNodeValues > elementNodes.size()) {
        QEN_KWFX_LOG_ERROR(
            sizeArg("Given element node count %1 is smaller than the %2 node values of the elements. (block id %3)",
                    elementNodes.size())
                .arg(static_cast<uint64_t>(totalNodeValues), 0, L' ')
                .arg(id, 0, L' '));
        return;
    }
    // Each type's share is at most this total, so one check covers all the casts to int in the
    // allocations below.
    if (!checkCount("Element node", totalNodeValues, id)) return;

    // owned frees whatever the block does not take over; groups holds the same pointers, indexed
    // by kernel type for the loop over the elements.
    std::unique_ptr<KWFxElementBlockGroup> owned[KWFEM_NUM_ELEMENT_TYPES];
    KWFxElementBlockGroup* groups[KWFEM_NUM_ELEMENT_TYPES] = {};
    for (int k = 0; k < typeCount; ++k) {
        const int kernelType = order[k];
        owned[kernelType].reset(new KWFxElementBlockGroup);
        KWFxElementBlockGroup* group = owned[kernelType].get();
        group->m_elementType = kernelType;
        group->m_numElements = static_cast<int>(elements[kernelType]);
        // The arrays get their full size from the first pass, because the second pass appends with
        // calls that do not grow them.
        group->m_connectivity.Alloc(static_cast<int>(nodeValues[kernelType]), -1, false);
        group->m_elementIndices.Alloc(group->m_numElements, -1, false);
        if (withIds) group->m_elementIDs.Alloc(group->m_numElements, -1, false);
        groups[kernelType] = group;
    }
    const int* nodes = elementNodes.data();
    size_t offset = 0;
    // Traced for a four-node, a three-node and again a four-node element with 11 node values:
    // offset runs 0, 4, 7, 11. The four-node group receives values 0-3 and 7-10 with indices 0 and
    // 2, the three-node group values 4-6 with index 1.
    for (size_t i = 0; i < count; ++i) {
        KWFxElementBlockGroup* group = groups[kernelTypes[i]];
        const int perElement = KWElementTypeTable[kernelTypes[i]].numNodes;
        // An element without nodes takes nothing from elementNodes, so offset stays put for the
        // next one, but it still gets its index and id.
        if (perElement > 0) {
            group->m_connectivity.AppendValuesNoGrow(nodes + offset, perElement);
            offset += static_cast<size_t>(perElement);
        }
        const int index = static_cast<int>(i);
        // The position in the caller's list is kept because grouping by type loses it; with it a
        // reader can restore the original order.
        group->m_elementIndices.AppendValuesNoGrow(&index, 1);
        if (withIds) group->m_elementIDs.AppendValuesNoGrow(&elementIds[i], 1);
    }
    // Groups join in order of first appearance. A refused group stays in owned and is freed on
    // return, while the loop goes on with the next.
    for (int k = 0; k < typeCount; ++k) {
        // Refused when its having ids differs from the first group's.
        if (m_elementBlock->AddElementGroup(owned[order[k]].get())) owned[order[k]].release();
    }
}

size_t ElementBlock::elementGroupCount() const {
    const int count = m_pimpl->m_elementBlock->GetNumElementGroups();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// A bad index gives UNKNOWN_ELEMENT, which a valid group may give too; the log entry tells the two
// apart.
ElementBlock::ElementType ElementBlock::elementGroupType(size_t groupIndex) const {
    return guardMemory(UNKNOWN_ELEMENT, [&] {
        const KWFxElementBlockGroup* group = m_pimpl->group(groupIndex);
        if (!group) {
            QEN_KWFX_LOG_ERROR(sizeArg("Given group index %1 was invalid", groupIndex));
            return UNKNOWN_ELEMENT;
        }
        return Convert::binaryIdFromElementType(group->m_elementType);
    });
}

size_t ElementBlock::elementGroupElementCount(size_t groupIndex) const {
    return guardMemory(UNDEFINED_SIZE_T, [&] {
        const KWFxElementBlockGroup* group = m_pimpl->group(groupIndex);
        if (!group) {
            QEN_KWFX_LOG_ERROR(sizeArg("Given group index %1 was invalid", groupIndex));
            // Distinct from 0, which is the answer for a valid group without elements.
            return UNDEFINED_SIZE_T;
        }
        return group->m_numElements > 0 ? static_cast<size_t>(group->m_numElements) : 0;
    });
}

size_t ElementBlock::elementGroupElementNodeCount(size_t groupIndex) const {
    return guardMemory(UNDEFINED_SIZE_T, [&] {
        const KWFxElementBlockGroup* group = m_pimpl->group(groupIndex);
        if (!group) {
            QEN_KWFX_LOG_ERROR(sizeArg("Given group index %1 was invalid", groupIndex));
            return UNDEFINED_SIZE_T;
        }
        // Counts node values, not distinct nodes: two four-node elements sharing two nodes give 8.
        const int count = group->m_connectivity.GetNum();
        return count > 0 ? static_cast<size_t>(count) : 0;
    });
}

bool ElementBlock::elementGroup(size_t groupIndex, std::vector<int>* elementNodes, std::vector<int>* elementIds) const {
    return guardMemory(false, [&] {
        if (!checkOutput(elementNodes, "elementNodes")) {
            WVK_ASSERT_TEXT(false, "elementNodes");
            return false;
        }
        const KWFxElementBlockGroup* group = m_pimpl->group(groupIndex);
        if (!group) return checkGroupIndex(groupIndex, elementGroupCount());
        // The id vector is optional, the node vector is not. If copying the ids fails, the result
        // is false although elementNodes is already filled. A group without ids leaves elementIds
        // empty.
        return assign(group->m_connectivity, elementNodes) && (!elementIds || assign(group->m_elementIDs, elementIds));
    });
}

// Gives the positions recorded by setElements; the add methods write no indices to their groups.
bool ElementBlock::elementIndices(size_t groupIndex, std::vector<int>* elementIndices) const {
    return groupArray(*m_pimpl, groupIndex, elementIndices, "elementIndices", &KWFxElementBlockGroup::m_elementIndices);
}

// Polyhedron arrays are read-only here, as both ways of adding elements refuse that type; they
// have content when the wrapped kernel block brought it along.
bool ElementBlock::polyhedronsFaceCounts(size_t groupIndex, std::vector<int>* faceCounts) {
    return groupArray(*m_pimpl, groupIndex, faceCounts, "faceCounts", &KWFxElementBlockGroup::m_polyhedronFaceCounts);
}

bool ElementBlock::polyhedronsFaceNodeCounts(size_t groupIndex, std::vector<int>* faceNodeCounts) {
    return groupArray(*m_pimpl, groupIndex, faceNodeCounts, "faceNodeCounts",
                      &KWFxElementBlockGroup::m_polyhedronFaceNodeCounts);
}

bool ElementBlock::polyhedronsLocalNodes(size_t groupIndex, std::vector<int>* localNodes) {
    return groupArray(*m_pimpl, groupIndex, localNodes, "localNodes",
                      &KWFxElementBlockGroup::m_polyhedronFaceLocalNodes);
}

bool ElementBlock::polyhedronsElementNodeCounts(size_t groupIndex, std::vector<int>* elementNodeCounts) {
    return groupArray(*m_pimpl, groupIndex, elementNodeCounts, "elementNodeCounts",
                      &KWFxElementBlockGroup::m_polyhedronElementNodeCounts);
}

size_t ElementBlock::nodesPerElement(ElementType elementType) {
    const KWElementTypeInfo& info = typeInfo(elementType);
    // The node count of a polyhedron varies from element to element, so no single number can be
    // given.
    if (info.type == KWFEM_POLYHEDRON) return UNDEFINED_SIZE_T;
    return info.numNodes;
}

bool ElementBlock::isVolumeElement(ElementType elementType) {
    return typeInfo(elementType).isVolume != 0;
}

size_t ElementBlock::surfacesPerElement(ElementType elementType) {
    return typeInfo(elementType).numFaces;
}

std::vector<unsigned int> ElementBlock::elementSurface(ElementType elementType, size_t surfaceIndex) {
    const KWElementTypeInfo& info = typeInfo(elementType);
    // Types without faces end here too: with numFaces 0 every index is out of range.
    if (surfaceIndex >= info.numFaces || !info.faces) {
        // The report itself may need memory, so it is guarded as well; the caller gets the empty
        // vector either way.
        guardMemory([&] {
            ::wvk::Assert::reportFailedAssert(__FILE__, __LINE__, "surfaceIndex < surfacesPerElement(elementType)",
                                              "Invalid surface index");
        });
        return std::vector<unsigned int>();
    }
    const KWElementFace& face = info.faces[surfaceIndex];
    // Returns a copy, so the caller may change it without touching the shared table.
    return guardMemory(std::vector<unsigned int>(),
                       [&] { return std::vector<unsigned int>(face.nodes, face.nodes + face.numNodes); });
}

} // namespace kwfx
} // namespace qen
