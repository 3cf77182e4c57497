// The model blocks of _kwfx: geometry, geometry information, node and element
// blocks, then the element type container. Declared here in the order of the
// module's method table; the compiler checks every call against the real
// headers. Overloads with trailing defaults are tried shortest first.

%{
#include "qen/Vec3f.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
%}

// A Vec3f passed by value: None passes the overload check and is then the
// null reference error of the chosen form.
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) qen::Vec3f node {
    $1 = SWIG_CheckState(SWIG_ConvertPtr($input, 0, $descriptor(qen::Vec3f *), 0));
}

// The element types of setElements come in their own container only: a list
// of ints is no ElementTypeArr.
%typemap(in, noblock=1) const std::vector< qen::kwfx::ElementBlock::ElementType >& elementTypes (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor, %convertptr_flags);
    if (!SWIG_IsOK(res)) {
        %argument_fail(res, "$type", $symname, $argnum);
    }
    if (!argp) {
        %argument_nullref("$type", $symname, $argnum);
    }
    $1 = %reinterpret_cast(argp, $ltype);
}
%typemap(freearg) const std::vector< qen::kwfx::ElementBlock::ElementType >& elementTypes ""
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) const std::vector< qen::kwfx::ElementBlock::ElementType >& elementTypes {
    $1 = SWIG_CheckState(SWIG_ConvertPtr($input, 0, $descriptor, 0));
}

// The raw-array element members: Python has no form for their arrays, so
// the (type, count) calls are refused before the member could read values
// that were never given.
%typemap(in, numinputs=0) const int* elementNodes, const int* elementIds "$1 = 0;"
%typemap(check, noblock=1) size_t elementNodeCount {
    SWIG_exception_fail(SWIG_ValueError, "in method '$symname', the element nodes of a raw array cannot be "
        "given from Python: pass them as an IntArr, addElements(elementType, elementNodes[, elementIds])");
}
%typemap(check, noblock=1) size_t count {
    SWIG_exception_fail(SWIG_ValueError, "in method '$symname', the element nodes of a raw array cannot be "
        "given from Python: pass them as an IntArr, addElement(elementType, elementNodes[, elementId])");
}

// The float and Vec3f forms of setNodes, and the raw-array forms of
// addElements, pass the same checks in SWIG's eyes; at run time the
// containers tell them apart, and the raw forms refuse every call.
%warnfilter(509) qen::kwfx::NodeBlock::setNodes;
%warnfilter(509) qen::kwfx::ElementBlock::addElements;

namespace qen {
namespace kwfx {

class GeometryBlock : public Block {
public:
    GeometryBlock(size_t geometryCountPerState);
    ~GeometryBlock();
    size_t geometryCountPerState() const;
    size_t stateCount() const;
    size_t partCount(size_t geometryIndex, size_t stateIndex) const;
    std::vector<int> elementBlockIds(size_t geometryIndex, size_t stateIndex) const;
    bool setElementBlocks(size_t geometryIndex, const std::vector<int>& elementBlockIds,
                          const std::vector<int>& partIds);
    bool addElementBlock(size_t geometryIndex, int elementBlockId, int partId);
    bool setElementBlocksForState(size_t geometryIndex, const std::vector<int>& elementBlockIds, int stateId,
                                  const std::vector<int>& partIds);
    bool addElementBlockForState(size_t geometryIndex, int elementBlockId, int stateId, int partId);
    virtual bool checkValidity() const;
};

class GeometryInfoBlock : public Block {
public:
    GeometryInfoBlock(size_t geometryCountPerState);
    ~GeometryInfoBlock();
    size_t geometryCountPerState() const;
    size_t partCount(size_t geometryIndex) const;
    int partId(size_t geometryIndex, size_t partIndex) const;
    Str partName(size_t geometryIndex, size_t partIndex) const;
    void addPartInfo(size_t geometryIndex, int id, const Str& name);
};

class NodeBlock : public Block {
public:
    NodeBlock(int blockId, bool withNodeIds);
    ~NodeBlock();
    size_t nodeCount() const;
    std::vector<int> nodeIds() const;
    std::vector<qen::Vec3f> nodes() const;
    %feature("autodoc", "setNodes(FloatArr coordinates, IntArr nodeIds) -> bool\n") setNodes(const std::vector<float>&, const std::vector<int>&);
    %feature("autodoc", "setNodes(FloatArr coordinates) -> bool\n") setNodes(const std::vector<float>&);
    %feature("autodoc", "setNodes(Vec3fArr coordinates, IntArr nodeIds) -> bool") setNodes(const std::vector<qen::Vec3f>&, const std::vector<int>&);
    bool setNodes(const std::vector<float>& coordinates, const std::vector<int>& nodeIds);
    bool setNodes(const std::vector<float>& coordinates);
    bool setNodes(const std::vector<qen::Vec3f>& coordinates, const std::vector<int>& nodeIds);
    bool setNodes(const std::vector<qen::Vec3f>& coordinates);
    bool allocateNodes(size_t numNodes);
    %feature("autodoc", "addNode(float x, float y, float z, int nodeId=-1) -> bool\n") addNode(float, float, float, int);
    %feature("autodoc", "addNode(float x, float y, float z) -> bool\n") addNode(float, float, float);
    %feature("autodoc", "addNode(Vec3f node, int nodeId=-1) -> bool") addNode(qen::Vec3f, int);
    bool addNode(float x, float y, float z, int nodeId);
    bool addNode(float x, float y, float z);
    bool addNode(qen::Vec3f node, int nodeId);
    bool addNode(qen::Vec3f node);
    int nodeIndex(int nodeId);
};

class ElementBlock : public Block {
public:
    enum ElementType {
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
    ~ElementBlock();
    size_t elementCount() const;
    size_t elementNodeCount() const;
    bool hasElementIds() const;
    bool referNodesByIds() const;
    size_t elementGroupCount() const;
    ElementType elementGroupType(size_t groupIndex) const;
    size_t elementGroupElementCount(size_t groupIndex) const;
    size_t elementGroupElementNodeCount(size_t groupIndex) const;
    bool elementGroup(size_t groupIndex, std::vector<int>* elementNodes, std::vector<int>* elementIds) const;
    bool elementIndices(size_t groupIndex, std::vector<int>* elementIndices) const;
    bool polyhedronsFaceCounts(size_t groupIndex, std::vector<int>* faceCounts);
    bool polyhedronsFaceNodeCounts(size_t groupIndex, std::vector<int>* faceNodeCounts);
    bool polyhedronsLocalNodes(size_t groupIndex, std::vector<int>* localNodes);
    bool polyhedronsElementNodeCounts(size_t groupIndex, std::vector<int>* elementNodeCounts);
    %feature("autodoc", "setElements(ElementTypeArr elementTypes, IntArr elementNodes, IntArr elementIds)") setElements(const std::vector<ElementType>&, const std::vector<int>&, const std::vector<int>&);
    void setElements(const std::vector<ElementType>& elementTypes, const std::vector<int>& elementNodes,
                     const std::vector<int>& elementIds);
    void setElements(const std::vector<ElementType>& elementTypes, const std::vector<int>& elementNodes);
    %feature("autodoc", "addElements(qen::kwfx::ElementBlock::ElementType elementType, IntArr elementNodes, IntArr elementIds) -> bool\n") addElements(ElementType, const std::vector<int>&, const std::vector<int>&);
    %feature("autodoc", "addElements(qen::kwfx::ElementBlock::ElementType elementType, IntArr elementNodes) -> bool\n") addElements(ElementType, const std::vector<int>&);
    %feature("autodoc", "addElements(qen::kwfx::ElementBlock::ElementType elementType, size_t elementNodeCount) -> bool") addElements(ElementType, const int*, size_t, const int*);
    bool addElements(ElementType elementType, const std::vector<int>& elementNodes,
                     const std::vector<int>& elementIds);
    bool addElements(ElementType elementType, const std::vector<int>& elementNodes);
    bool addElements(ElementType elementType, const int* elementNodes, size_t elementNodeCount,
                     const int* elementIds);
    bool addElements(ElementType elementType, const int* elementNodes, size_t elementNodeCount);
    %feature("autodoc", "addElement(qen::kwfx::ElementBlock::ElementType elementType, IntArr elementNodes, int elementId=-1) -> bool\n") addElement(ElementType, const std::vector<int>&, int);
    %feature("autodoc", "addElement(qen::kwfx::ElementBlock::ElementType elementType, IntArr elementNodes) -> bool\n") addElement(ElementType, const std::vector<int>&);
    %feature("autodoc", "addElement(qen::kwfx::ElementBlock::ElementType elementType, size_t count, int elementId=-1) -> bool") addElement(ElementType, const int*, size_t, int);
    bool addElement(ElementType elementType, const std::vector<int>& elementNodes, int elementId);
    bool addElement(ElementType elementType, const std::vector<int>& elementNodes);
    bool addElement(ElementType elementType, const int* elementNodes, size_t count, int elementId);
    bool addElement(ElementType elementType, const int* elementNodes, size_t count);
    int nodeBlockId() const;
    void setNodeBlockId(int nodeBlockId);
    virtual bool checkValidity() const;
    static size_t nodesPerElement(ElementType elementType);
    static bool isVolumeElement(ElementType elementType);
    static size_t surfacesPerElement(ElementType elementType);
    static std::vector<unsigned int> elementSurface(ElementType elementType, size_t surfaceIndex);
};

}
}

%clear const int* elementNodes, const int* elementIds, size_t elementNodeCount, size_t count;

// Element types are plain ints on the Python side, in and out: they are
// values, not handles (SWIG gives their int conversions).
%fragment(SWIG_Traits_frag(qen::kwfx::ElementBlock::ElementType), "header", fragment="StdTraits") {
namespace swig {
template <> struct traits< qen::kwfx::ElementBlock::ElementType > {
    typedef value_category category;
    static const char* type_name() { return "qen::kwfx::ElementBlock::ElementType"; }
};
}
}
%template(ElementTypeArr) std::vector< qen::kwfx::ElementBlock::ElementType >;
