/*
 * Describes one result of an analysis on top of a kernel KWFxResultBlock: its type, mapping, name,
 * id, display settings and attributes, plus a list of states. Each state record pairs a state id
 * with the ids of the blocks that hold its values, so the values themselves are not kept here.
 * Convert translates between the public enums and strings and the kernel's own. Callers can
 * address states by id when writing and by position when reading, with stateId and stateIndex
 * translating between the two. A block needs at least one state and a result id before
 * checkValidity can succeed.
 */
#include "qen/kwfx/ResultBlock.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "KWFxLog_p.h"
#include "Memory_p.h"
#include "KWOKWFxResultBlock.h"
#include "ResultBlock_p.h"
#include "XmlText_p.h"
#include "qen/Undefined.h"

#include <memory>
#include <string>

namespace qen {
namespace kwfx {

namespace {

// An empty name counts as blank too, because the loop then finds nothing to reject. setResultId
// uses this to decide whether it may put in a name of its own.
bool isBlank(const KWString& name) {
    const int length = name.GetLength();
    const wchar_t* text = name.GetWideChars();
    for (int i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c != L' ' && c != L'\t' && c != L'\n' && c != L'\r') return false;
    }
    return true;
}

bool isMapping(ResultBlock::ResultMapping mapping) {
    return mapping == ResultBlock::NODE_MAPPING || mapping == ResultBlock::ELEMENT_MAPPING ||
           mapping == ResultBlock::ELEMENT_NODE_MAPPING || mapping == ResultBlock::ELEMENT_FACE_MAPPING;
}

// A new state record appended to the block, or false (record dropped).
bool appendState(KWFxResultBlock* block, int stateId, const std::vector<int>& blockIds) {
    // Owned here until the block takes it: memory running out on the way
    // drops it.
    std::unique_ptr<KWFxResultBlockState> state(new KWFxResultBlockState);
    state->m_stateID = stateId;
    // The ids are copied in as given, so a repeated id in the list stays repeated.
    state->m_blockIDs.AppendValues(blockIds.data(), static_cast<int>(blockIds.size()));
    if (!block->AddState(state.get())) return false;
    // AddState succeeded, so the block now owns the record. Without the release the unique_ptr
    // would delete it as well and leave the block with a dangling pointer.
    state.release();
    return true;
}

} // namespace

ResultBlockPrivate::ResultBlockPrivate(KWFxResultBlock* block) : m_kwfxResultBlock(block) {
    // Paired with releaseKernelBlock in the destructor; the deleted copy operations keep one
    // reference per object.
    holdKernelBlock(m_kwfxResultBlock);
}

ResultBlockPrivate::~ResultBlockPrivate() {
    releaseKernelBlock(m_kwfxResultBlock);
}

ResultBlock::ResultBlock(int blockId, ResultType resultType, ResultMapping resultMapping)
    : Block(blockId), m_pimpl(new ResultBlockPrivate(new KWFxResultBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(m_pimpl->m_kwfxResultBlock, "m_kwfxResultBlock");
    // The cast to unsigned lets one comparison catch negative values as well, since they turn into
    // very large ones.
    if (static_cast<unsigned>(resultType) > static_cast<unsigned>(TENSOR))
        QEN_KWFX_LOG_ERROR(
            ::wvk::String("Invalid result type %1 supplied.").arg(static_cast<int>(resultType), 0, L' '));
    if (!isMapping(resultMapping))
        QEN_KWFX_LOG_ERROR(
            ::wvk::String("Invalid result mapping type %1 supplied.").arg(static_cast<int>(resultMapping), 0, L' '));
    // Displacements are kept on nodes only, so another mapping is replaced before it is stored:
    // DISPLACEMENT with ELEMENT_MAPPING is logged and ends up as NODE_MAPPING.
    if (resultType == DISPLACEMENT && resultMapping != NODE_MAPPING) {
        QEN_KWFX_LOG_ERROR("Invalid result mapping type for displacements supplied (NODE_MAPPING required).");
        resultMapping = NODE_MAPPING;
    }
    KWFxResultBlock* block = m_pimpl->m_kwfxResultBlock;
    block->SetResultMapping(Convert::apiResultMappingTypeFromBinaryId(resultMapping));
    block->SetResultType(Convert::apiResultTypeFromBinaryId(resultType));
}

ResultBlock::ResultBlock(KWFxResultBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new ResultBlockPrivate(block ? block : new KWFxResultBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(block, "block");
}

ResultBlock::~ResultBlock() {}

KWFxBlock* ResultBlock::internal_kwfxBlock() const {
    return m_pimpl->m_kwfxResultBlock;
}

// The kernel block is the only place the type is kept; this reverses the conversion made in the
// constructor.
ResultBlock::ResultType ResultBlock::resultType() const {
    return Convert::apiBinaryIdFromResultType(
        static_cast<KWFEMResultType>(m_pimpl->m_kwfxResultBlock->GetResultType()));
}

ResultBlock::ResultMapping ResultBlock::resultMapping() const {
    return Convert::apiBinaryIdFromResultMappingType(
        static_cast<KWFEMResultMappingType>(m_pimpl->m_kwfxResultBlock->GetResultMapping()));
}

void ResultBlock::setName(const Str& resultName) {
    guardMemory([&] {
        // Text that checkXmlText refuses leaves the earlier name in place.
        if (!checkXmlText(resultName, "Result name")) return;
        m_pimpl->m_kwfxResultBlock->SetName(Convert::toKWString(resultName));
    });
}

Str ResultBlock::name() const {
    return guardMemory(Str(), [&] {
        return Convert::fromKWString(m_pimpl->m_kwfxResultBlock->GetName());
    });
}

void ResultBlock::setResultId(int resultId) {
    guardMemory([&] {
        KWFxResultBlock* block = m_pimpl->m_kwfxResultBlock;
        // The name first: the id stays with the earlier name when memory
        // runs out.
        if (isBlank(block->GetName())) {
            // Indexed by the ResultType value, so the order of the words must follow the enum.
            static const char* const kTypeWords[] = {"Scalar", "Vector", "Displacement", "Tensor"};
            const ResultType type = resultType();
            // A type outside the table, negative ones included, falls back to the scalar word, so
            // that the index stays within the array.
            const char* word = kTypeWords[static_cast<unsigned>(type) <= static_cast<unsigned>(TENSOR) ? type : SCALAR];
            // For a vector result and id 7 this gives "Vector result 7". The name is then no
            // longer blank, so a later setResultId(8) changes the id but keeps that name.
            block->SetName(Convert::toKWString(Str(std::string(word) + " result " + std::to_string(resultId))));
        }
        // The kernel's id is a pair and only x is the result id here. Reading it first and writing
        // it back keeps the other half unchanged.
        KWIntCoord2D id = block->GetResultID();
        id.x = resultId;
        block->SetResultID(id);
    });
}

int ResultBlock::resultId() const {
    return m_pimpl->m_kwfxResultBlock->GetResultID().x;
}

void ResultBlock::setStrainType(StrainType type) {
    m_pimpl->m_kwfxResultBlock->SetStrainType(Convert::strainTypeFromBinaryId(type));
}

ResultBlock::StrainType ResultBlock::strainType() const {
    return Convert::binaryIdFromStrainType(static_cast<KWFEMStrainType>(m_pimpl->m_kwfxResultBlock->GetStrainType()));
}

void ResultBlock::setRelativeDisplacementResults(bool relative) {
    m_pimpl->m_kwfxResultBlock->SetRelativeDisplacements(relative);
}

bool ResultBlock::relativeDisplacementResults() const {
    return m_pimpl->m_kwfxResultBlock->GetRelativeDisplacements();
}

void ResultBlock::setDefaultDisplacementScaleFactor(float scale) {
    m_pimpl->m_kwfxResultBlock->SetDefaultScaleFactor(scale);
}

float ResultBlock::defaultDisplacementScaleFactor() const {
    return m_pimpl->m_kwfxResultBlock->GetDefaultScaleFactor();
}

bool ResultBlock::setResultValuesBlocks(const std::vector<int>& resultValuesBlockIds, int stateId) {
    return guardMemory(false, [&] {
        // An empty list is refused, so this call cannot be used to clear the blocks of a state.
        if (resultValuesBlockIds.empty()) {
            WVK_ASSERT_TEXT(false, "!resultValuesBlockIds.empty() && blockCount > 0");
            return false;
        }
        if (stateId < 0) {
            WVK_ASSERT_TEXT(false, "stateId >= 0");
            return false;
        }
        KWFxResultBlock* block = m_pimpl->m_kwfxResultBlock;
        if (KWFxResultBlockState* state = block->GetStateByID(stateId)) {
            // The new ids go in behind the old ones, which go only once that
            // succeeded: memory running out keeps the earlier ids.
            const int earlier = state->m_blockIDs.GetNum();
            // With earlier ids 4, 5 and a new list holding 9, the array becomes 4, 5, 9, and
            // removing the first two entries leaves 9.
            state->m_blockIDs.AppendValues(resultValuesBlockIds.data(), static_cast<int>(resultValuesBlockIds.size()));
            state->m_blockIDs.Remove(0, earlier);
            return true;
        }
        // Reached only when no state has this id yet, so a repeated call updates the existing
        // record and does not add a second one.
        return appendState(block, stateId, resultValuesBlockIds);
    });
}

bool ResultBlock::addResultValuesBlock(int resultValuesBlockId, int stateId) {
    return guardMemory(false, [&] {
        if (resultValuesBlockId < 0) {
            WVK_ASSERT_TEXT(false, "resultValuesBlockId >= 0");
            return false;
        }
        if (stateId < 0) {
            WVK_ASSERT_TEXT(false, "stateId >= 0");
            return false;
        }
        KWFxResultBlock* block = m_pimpl->m_kwfxResultBlock;
        if (KWFxResultBlockState* state = block->GetStateByID(stateId)) {
            // Adding the same block to a state twice keeps one entry and still returns true.
            state->m_blockIDs.AddUnique(resultValuesBlockId);
            return true;
        }
        return appendState(block, stateId, std::vector<int>(1, resultValuesBlockId));
    });
}

size_t ResultBlock::stateCount() const {
    const int count = m_pimpl->m_kwfxResultBlock->GetNumStates();
    // A negative count becomes 0, because the cast would otherwise turn it into a huge size that
    // the index checks in the other methods rely on.
    return count > 0 ? static_cast<size_t>(count) : 0;
}

int ResultBlock::stateId(size_t stateIndex) const {
    // Past the last state the answer is -1, which cannot be mistaken for a state id set through
    // this class, as those are 0 or more.
    if (stateIndex >= stateCount()) return -1;
    return m_pimpl->m_kwfxResultBlock->GetStateByIndex(static_cast<int>(stateIndex))->m_stateID;
}

size_t ResultBlock::stateIndex(int stateId) const {
    if (stateId < 0) return UNDEFINED_SIZE_T;
    const size_t count = stateCount();
    // Linear search that returns the first match. With state ids 10, 20, 30, stateIndex(20) gives
    // 1 and stateId(1) gives 20 again.
    for (size_t i = 0; i < count; ++i)
        if (m_pimpl->m_kwfxResultBlock->GetStateByIndex(static_cast<int>(i))->m_stateID == stateId) return i;
    return UNDEFINED_SIZE_T;
}

std::vector<int> ResultBlock::resultValuesBlocks(size_t stateIndex) const {
    return guardMemory(std::vector<int>(), [&] {
        // The argument is a position, not a state id; callers that have an id go through
        // stateIndex first. UNDEFINED_SIZE_T from a failed search is meant for comparison, not for
        // use as a position.
        if (stateIndex >= stateCount()) return std::vector<int>();
        const KWIntArray& ids = m_pimpl->m_kwfxResultBlock->GetStateByIndex(static_cast<int>(stateIndex))->m_blockIDs;
        const int* data = ids.GetDataPtr();
        // The end pointer is formed only when there are entries, so an empty array's data pointer
        // is not used.
        return ids.GetNum() > 0 ? std::vector<int>(data, data + ids.GetNum()) : std::vector<int>();
    });
}

void ResultBlock::addAttribute(const Str& attributeName, const Str& attributeValue) {
    guardMemory([&] {
        // Both texts are checked before the kernel block is touched, so a bad value does not leave
        // an attribute with only its name.
        if (!checkXmlText(attributeName, "Result attribute name") ||
            !checkXmlText(attributeValue, "Result attribute value"))
            return;
        m_pimpl->m_kwfxResultBlock->AddAttribute(Convert::toKWString(attributeName), Convert::toKWString(attributeValue));
    });
}

Str ResultBlock::attribute(const Str& attributeName) const {
    return guardMemory(Str(), [&] {
        return Convert::fromKWString(m_pimpl->m_kwfxResultBlock->GetAttribute(Convert::toKWString(attributeName)));
    });
}

std::vector<Str> ResultBlock::attributeNames() const {
    return guardMemory(std::vector<Str>(), [&] {
        const KWStringArray names = m_pimpl->m_kwfxResultBlock->GetAttributeNames();
        std::vector<Str> result;
        // The count is clamped at 0 before the cast, as a negative one would ask reserve for an
        // enormous size.
        result.reserve(static_cast<size_t>(names.GetNum() > 0 ? names.GetNum() : 0));
        for (int i = 0; i < names.GetNum(); ++i) result.push_back(Convert::fromKWString(names[i]));
        return result;
    });
}

bool ResultBlock::checkValidity() const {
    return guardMemory(false, [&] {
        if (stateCount() == 0) {
            QEN_KWFX_LOG_ERROR(
                ::wvk::String("No states defined on result block (block id %1).").arg(blockId(), 0, L' '));
            return false;
        }
        // Only -1 counts as unset, so 0 is a usable result id. The checks stop at the first
        // failure, and the general ones in Block run last.
        if (resultId() == -1) {
            QEN_KWFX_LOG_ERROR(
                ::wvk::String("No result id defined for result block (block id %1).").arg(blockId(), 0, L' '));
            return false;
        }
        return Block::checkValidity();
    });
}

} // namespace kwfx
} // namespace qen
