#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>
#include <vector>

class KWFxElementBlock;

namespace qen {
namespace kwfx {

class ElementBlockPrivate;

// Elements of one or more types over one node block, referring to the nodes
// by index or by id, optionally with one id per element. Elements are kept
// in groups of one type: a group is a run of additions of one type
// (addElements, addElement) or all elements of one type of one setElements
// call, which also remembers each element's position in its list.
class QEN_KWFX_EXPORT ElementBlock : public Block {
public:
    enum ElementType : int {
        POINTS = 0,
        BEAMS = 1,
        BEAMS_3 = 2,
        TRIANGLES = 3,
        TRIANGLES_6 = 4,
        QUADS = 5,
        QUADS_8 = 6,
        QUADS_9 = 7,
        PYRAMIDS = 8,
        PYRAMIDS_13 = 9,
        TETRAHEDRONS = 10,
        TETRAHEDRONS_10 = 11,
        HEXAHEDRONS = 12,
        HEXAHEDRONS_20 = 13,
        PENTAHEDRONS = 14,
        PENTAHEDRONS_15 = 15,
        POLYHEDRONS = 16,
        UNKNOWN_ELEMENT = 17
    };

    ElementBlock(int blockId, bool withElementIds, bool referNodesByIds);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL ElementBlock(KWFxElementBlock* block, int blockId);
    ~ElementBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;
    // A node block id >= 0 and the base check.
    bool checkValidity() const override;

    void setNodeBlockId(int nodeBlockId);
    // -1 until set.
    int nodeBlockId() const;
    // Connectivity values are node ids rather than node indices.
    bool referNodesByIds() const;
    // Whether the groups carry element ids: false until the first group is
    // added, then whether that group has ids.
    bool hasElementIds() const;
    size_t elementCount() const;
    // Node references over all groups.
    size_t elementNodeCount() const;

    // Elements of one type; trailing node values short of an element are
    // ignored. Ids are given exactly when the block carries element ids, one
    // per element. Types without a fixed node count (POLYHEDRONS,
    // UNKNOWN_ELEMENT) cannot be added this way.
    bool addElements(ElementType elementType, const std::vector<int>& elementNodes,
                     const std::vector<int>& elementIds = std::vector<int>());
    bool addElements(ElementType elementType, const int* elementNodes, size_t elementNodeCount,
                     const int* elementIds = NULL);
    // One element; any negative id means none.
    bool addElement(ElementType elementType, const std::vector<int>& elementNodes, int elementId = -1);
    // One element; only -1 means no id.
    bool addElement(ElementType elementType, const int* elementNodes, size_t count, int elementId = -1);
    // Elements of mixed types, one new group per type in order of first
    // appearance; each group remembers the positions of its elements in
    // elementTypes. elementNodes holds the nodes of every element in turn;
    // elementIds, when the block carries ids, one id per element.
    void setElements(const std::vector<ElementType>& elementTypes, const std::vector<int>& elementNodes,
                     const std::vector<int>& elementIds = std::vector<int>());

    size_t elementGroupCount() const;
    // UNKNOWN_ELEMENT, resp. UNDEFINED_SIZE_T, for a group index out of range.
    ElementType elementGroupType(size_t groupIndex) const;
    size_t elementGroupElementCount(size_t groupIndex) const;
    // The group's node references (not the node count of one element).
    size_t elementGroupElementNodeCount(size_t groupIndex) const;
    // The outputs are replaced, not appended to; elementIds may be null. A
    // group index out of range leaves them untouched and gives false.
    bool elementGroup(size_t groupIndex, std::vector<int>* elementNodes, std::vector<int>* elementIds) const;
    // Positions in the setElements list; empty for groups added otherwise.
    bool elementIndices(size_t groupIndex, std::vector<int>* elementIndices) const;
    // The face description of polyhedron groups (read from files); empty for
    // other groups.
    bool polyhedronsFaceCounts(size_t groupIndex, std::vector<int>* faceCounts);
    bool polyhedronsFaceNodeCounts(size_t groupIndex, std::vector<int>* faceNodeCounts);
    bool polyhedronsLocalNodes(size_t groupIndex, std::vector<int>* localNodes);
    bool polyhedronsElementNodeCounts(size_t groupIndex, std::vector<int>* elementNodeCounts);

    // UNDEFINED_SIZE_T for POLYHEDRONS, whose node count varies.
    static size_t nodesPerElement(ElementType elementType);
    static bool isVolumeElement(ElementType elementType);
    static size_t surfacesPerElement(ElementType elementType);
    // Local nodes of one surface, corner and mid-side nodes in walking order.
    static std::vector<unsigned int> elementSurface(ElementType elementType, size_t surfaceIndex);

private:
    qen::internal::PimplPointerHolder<ElementBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
