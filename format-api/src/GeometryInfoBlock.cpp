/*
 * Gives index-checked access to the part lists that a kernel KWFxGeometryInfoBlock keeps for its
 * geometries, each part having an id and a name. The readers and addPartInfo first go through the
 * private class's parts(), which answers a bad geometry index with null, and the public methods
 * turn that null into an undefined value or do nothing. The private object holds a reference on
 * the kernel block for as long as it lives.
 */
#include "qen/kwfx/GeometryInfoBlock.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "GeometryInfoBlock_p.h"
#include "KWFxLog_p.h"
#include "Memory_p.h"
#include "XmlText_p.h"
#include "qen/Undefined.h"

#include <climits>

namespace qen {
namespace kwfx {

GeometryInfoBlockPrivate::GeometryInfoBlockPrivate(KWFxGeometryInfoBlock* block) : m_geoInfoBlock(block) {
    holdKernelBlock(m_geoInfoBlock);
}

GeometryInfoBlockPrivate::~GeometryInfoBlockPrivate() {
    releaseKernelBlock(m_geoInfoBlock);
}

const KWFxGeometryInfoPartList* GeometryInfoBlockPrivate::parts(size_t geometryIndex) const {
    // Must come before the range check: a refused block has a kernel count of 0, so every index
    // would otherwise fail the assertion below instead of being logged.
    if (m_refusedCount > 0) {
        logIndexOfRefusedGeometryCount("geometry information block", geometryIndex, m_refusedCount);
        return nullptr;
    }
    const int count = m_geoInfoBlock->GetGeometryCountPerState();
    // A negative count is taken as 0. Cast directly, -1 would become the largest size_t and let
    // almost any index through.
    if (geometryIndex < static_cast<size_t>(count > 0 ? count : 0))
        return &m_geoInfoBlock->GetPartList(static_cast<int>(geometryIndex));
    WVK_ASSERT_TEXT(false, "geometryIndex < geometryCountPerState()");
    return nullptr;
}

// A null from parts() is passed on without a second message, since the geometry index has been
// reported by then.
const KWFxGeometryInfoPart* GeometryInfoBlockPrivate::part(size_t geometryIndex, size_t partIndex) const {
    const KWFxGeometryInfoPartList* list = parts(geometryIndex);
    if (!list) return nullptr;
    if (partIndex < list->size()) return &(*list)[partIndex];
    QEN_KWFX_LOG_ERROR(
        ::wvk::String("Geometry with index %1 not found").arg(static_cast<uint64_t>(partIndex), 0, L' '));
    return nullptr;
}

GeometryInfoBlock::GeometryInfoBlock(size_t geometryCountPerState)
    : Block(1), m_pimpl(new GeometryInfoBlockPrivate(new KWFxGeometryInfoBlock(nullptr, 1))) {
    // A count above INT_MAX does not survive this cast, but the branch below replaces it with 0
    // before the kernel sees it.
    int count = static_cast<int>(geometryCountPerState);
    // The kernel counts geometries in an int.
    if (geometryCountPerState > static_cast<size_t>(INT_MAX)) {
        QEN_KWFX_LOG_ERROR(::wvk::String("Geometry count per state %1 exceeds the largest count a geometry "
                                         "information block can hold.")
                               .arg(static_cast<uint64_t>(geometryCountPerState), 0, L' '));
        count = 0;
        m_pimpl->m_refusedCount = geometryCountPerState;
    }
    m_pimpl->m_geoInfoBlock->SetGeometryCountPerState(count);
}

GeometryInfoBlock::GeometryInfoBlock(KWFxGeometryInfoBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new GeometryInfoBlockPrivate(block ? block : new KWFxGeometryInfoBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(block, "block");
}

GeometryInfoBlock::~GeometryInfoBlock() {}

KWFxBlock* GeometryInfoBlock::internal_kwfxBlock() const {
    return m_pimpl->m_geoInfoBlock;
}

size_t GeometryInfoBlock::geometryCountPerState() const {
    const int count = m_pimpl->m_geoInfoBlock->GetGeometryCountPerState();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

size_t GeometryInfoBlock::partCount(size_t geometryIndex) const {
    // A geometry that exists but has no parts gives 0, so it can be told from an index without a
    // list.
    return guardMemory(UNDEFINED_SIZE_T, [&] {
        const KWFxGeometryInfoPartList* list = m_pimpl->parts(geometryIndex);
        return list ? list->size() : UNDEFINED_SIZE_T;
    });
}

int GeometryInfoBlock::partId(size_t geometryIndex, size_t partIndex) const {
    return guardMemory(-1, [&] {
        const KWFxGeometryInfoPart* part = m_pimpl->part(geometryIndex, partIndex);
        return part ? part->m_partID : -1;
    });
}

Str GeometryInfoBlock::partName(size_t geometryIndex, size_t partIndex) const {
    return guardMemory(Str(), [&] {
        const KWFxGeometryInfoPart* part = m_pimpl->part(geometryIndex, partIndex);
        return part ? Convert::fromKWString(part->m_partName) : Str();
    });
}

void GeometryInfoBlock::addPartInfo(size_t geometryIndex, int id, const Str& name) {
    guardMemory([&] {
        if (!checkXmlText(name, "Part name")) return;
        if (!m_pimpl->parts(geometryIndex)) return;
        // parts() only hands out a const list, so the list is fetched again for writing. The cast
        // to int is sound because the index has just been found below an int count.
        KWFxGeometryInfoBlock::AddPart(m_pimpl->m_geoInfoBlock->GetPartList(static_cast<int>(geometryIndex)), id, -1,
                                       Convert::toKWString(name), false);
    });
}

} // namespace kwfx
} // namespace qen
