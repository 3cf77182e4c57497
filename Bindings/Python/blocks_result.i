// The result, set and state blocks of _kwfx: result and result values
// blocks, set item groups and set blocks, the state information block, then
// the transformation result blocks. Declared here in the order of the
// module's method table; the compiler checks every call against the real
// headers. Overloads with trailing defaults are tried shortest first.

%{
#include "qen/Mat4d.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/SetItemGroup.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"
%}

// A set block keeps a reference of its own on the group it is given; a null
// group is refused here, before the member could use it.
%typemap(check, noblock=1) qen::kwfx::SetItemGroup* itemGroup {
    if (!$1) {
        %argument_nullref("$type", $symname, $argnum);
    }
}

// SetBlock::addItems reads itemCount items from an array that Python has no
// form for: only an empty group can be made through it. Items come one by
// one (SetBlock_addItem) or as an IntArr (SetItemGroup_addItems).
%typemap(in, numinputs=0, noblock=1) const int* itemIdsOrIndices (int noItem = 0) {
    $1 = &noItem;
}
%typemap(check, noblock=1) size_t itemCount {
    if ($1 != 0) {
        SWIG_exception_fail(SWIG_ValueError, "in method '$symname', the items of a raw array cannot be given "
            "from Python: add them with SetBlock_addItem or SetItemGroup_addItems");
    }
}

// mapToBlockId writes the block type into an output parameter: it is
// returned behind the block id.
%typemap(in, numinputs=0, noblock=1) qen::kwfx::Block::BlockType* blockType (qen::kwfx::Block::BlockType type = qen::kwfx::Block::ILLEGAL) {
    $1 = &type;
}
%typemap(argout, noblock=1) qen::kwfx::Block::BlockType* blockType {
    %append_output(PyLong_FromUnsignedLong(static_cast<unsigned int>(*$1)));
}

%{
// KWFxSetBlockItems stays opaque here: a handle of it is only handed out.
struct KWFxSetBlockItems;
%}
struct KWFxSetBlockItems;

%warnfilter(401) qen::kwfx::SetItemGroup;

namespace qen {
namespace kwfx {

class ResultBlock : public Block {
public:
    enum ResultType { UNKNOWN_TYPE = -1, SCALAR = 0, VECTOR = 1, DISPLACEMENT = 2, TENSOR = 3 };
    enum ResultMapping {
        UNKNOWN_MAPPING = -1,
        NODE_MAPPING = 0,
        ELEMENT_MAPPING = 1,
        ELEMENT_NODE_MAPPING = 3,
        ELEMENT_FACE_MAPPING = 4
    };
    enum StrainType { STRAINTYPE_NONE = -1, STRAINTYPE_ENGINEERING = 0, STRAINTYPE_STANDARD = 1 };
    ResultBlock(int blockId, ResultType resultType, ResultMapping resultMapping);
    ~ResultBlock();
    Str name() const;
    void setName(const Str& resultName);
    int resultId() const;
    void setResultId(int resultId);
    std::vector<int> resultValuesBlocks(size_t stateIndex) const;
    %feature("autodoc", "setResultValuesBlocks(IntArr resultValuesBlockIds, int stateId=1) -> bool") setResultValuesBlocks(const std::vector<int>&, int);
    bool setResultValuesBlocks(const std::vector<int>& resultValuesBlockIds, int stateId);
    bool setResultValuesBlocks(const std::vector<int>& resultValuesBlockIds);
    %feature("autodoc", "addResultValuesBlock(int resultValuesBlockId, int stateId=1) -> bool") addResultValuesBlock(int, int);
    bool addResultValuesBlock(int resultValuesBlockId, int stateId);
    bool addResultValuesBlock(int resultValuesBlockId);
    bool relativeDisplacementResults() const;
    void setRelativeDisplacementResults(bool relative);
    void setDefaultDisplacementScaleFactor(float scale);
    float defaultDisplacementScaleFactor() const;
    StrainType strainType() const;
    void setStrainType(StrainType type);
    void addAttribute(const Str& attributeName, const Str& attributeValue);
    Str attribute(const Str& attributeName) const;
    std::vector<Str> attributeNames() const;
    ResultType resultType() const;
    ResultMapping resultMapping() const;
    size_t stateCount() const;
    size_t stateIndex(int stateId) const;
    int stateId(size_t stateIndex) const;
    virtual bool checkValidity() const;
};

class ResultValuesBlock : public Block {
public:
    enum ResultValueDimension { SCALAR1D = 1, VECTOR3D = 3, TENSOR6D = 6 };
    ResultValuesBlock(int blockId, ResultValueDimension dimension, bool mapToItemIds);
    ~ResultValuesBlock();
    int mapToBlockId() const;
    bool setMapToBlockId(int blockId, Block::BlockType blockType);
    std::vector<int> mapToItemIds() const;
    bool hasMapToItemIds() const;
    ResultValueDimension dimension() const;
    std::vector<float> resultValues() const;
    %feature("autodoc", "setResultValues(FloatArr resultValues, IntArr mapToItemIds) -> bool") setResultValues(const std::vector<float>&, const std::vector<int>&);
    bool setResultValues(const std::vector<float>& resultValues, const std::vector<int>& mapToItemIds);
    bool setResultValues(const std::vector<float>& resultValues);
    bool allocateResultValues(int numResultValues);
    %feature("autodoc", "addResultValue1d(float scalarResultValue, int mapToItemId=-1) -> bool") addResultValue1d(float, int);
    bool addResultValue1d(float scalarResultValue, int mapToItemId);
    bool addResultValue1d(float scalarResultValue);
    %feature("autodoc", "addResultValue3d(float vectorResultValueX, float vectorResultValueY, float vectorResultValueZ, int mapToItemId=-1) -> bool") addResultValue3d(float, float, float, int);
    bool addResultValue3d(float vectorResultValueX, float vectorResultValueY, float vectorResultValueZ,
                          int mapToItemId);
    bool addResultValue3d(float vectorResultValueX, float vectorResultValueY, float vectorResultValueZ);
    virtual bool checkValidity() const;
};

class SetItemGroup : public RefCountedObject {
public:
    SetItemGroup();
    ~SetItemGroup();
    int blockId() const;
    void setBlockId(int blockId);
    Block::BlockType blockType() const;
    void setBlockType(Block::BlockType blockType);
    size_t itemCount() const;
    int itemIdOrIndex(size_t index) const;
    void setItems(const std::vector<int>& itemIdOrIndices);
    void addItems(const std::vector<int>& itemIdOrIndices);
    void addItem(int itemIdOrIndex);
    KWFxSetBlockItems* internal_kwfxSetBlockItems();
};

class SetBlock : public Block {
public:
    enum ItemType { ELEMENT = 0, UNKNOWN_ITEM_TYPE = 1 };
    SetBlock(int blockId, bool itemsByIds);
    ~SetBlock();
    int setId() const;
    void setSetId(int setId);
    Str setName() const;
    void setSetName(const Str& name);
    ItemType itemType() const;
    void setItemType(ItemType itemType);
    size_t totalItemCount() const;
    int itemGroupCount() const;
    %feature("autodoc", "itemGroup(size_t index) -> SetItemGroup") itemGroup(size_t);
    SetItemGroup* itemGroup(size_t index);
    const SetItemGroup* itemGroup(size_t index) const;
    void addItemGroup(SetItemGroup* itemGroup);
    void addItem(int itemIdOrIndex, int itemGroupId);
    void addItems(const int* itemIdsOrIndices, size_t itemCount, int itemGroupId);
};

class StateInfoBlock : public Block {
public:
    enum ReferenceValueType { TIME = 0, FREQUENCY = 1, LOADCASE = 2, OTHER = 3 };
    StateInfoBlock();
    ~StateInfoBlock();
    bool addStateInfo(int stateId, const Str& stateName, float stateReferenceValue,
                      ReferenceValueType referenceValueType);
    size_t stateCount() const;
    size_t stateIndex(int stateId) const;
    int stateId(size_t stateIndex) const;
    Str stateName(size_t stateIndex) const;
    float stateReferenceValue(size_t stateIndex) const;
    ReferenceValueType stateReferenceValueType(size_t stateIndex) const;
    bool addGroupInfo(int groupId, const Str& groupName, const std::vector<int>& stateIds);
    size_t groupCount() const;
    int groupId(size_t groupIndex) const;
    Str groupName(size_t groupIndex) const;
    std::vector<int> groupStateIds(size_t groupIndex) const;
    virtual bool checkValidity() const;
};

class TransformationResultBlock : public Block {
public:
    TransformationResultBlock(int blockId);
    ~TransformationResultBlock();
    Str name() const;
    void setName(const Str& resultName);
    int resultId() const;
    void setResultId(int resultId);
    std::vector<int> transformationResultValuesBlocks(size_t stateIndex) const;
    int transformationResultValuesBlockCount(size_t stateIndex) const;
    %feature("autodoc", "addTransformationResultValuesBlock(int transformationResultValuesBlockId, int stateId=1) -> bool") addTransformationResultValuesBlock(int, int);
    bool addTransformationResultValuesBlock(int transformationResultValuesBlockId, int stateId);
    bool addTransformationResultValuesBlock(int transformationResultValuesBlockId);
    %feature("autodoc", "setTransformationResultValuesBlocks(IntArr transformationResultValuesBlockIds, int stateId=1) -> bool") setTransformationResultValuesBlocks(const std::vector<int>&, int);
    bool setTransformationResultValuesBlocks(const std::vector<int>& transformationResultValuesBlockIds,
                                             int stateId);
    bool setTransformationResultValuesBlocks(const std::vector<int>& transformationResultValuesBlockIds);
    size_t stateCount() const;
    size_t stateIndex(int stateId) const;
    int stateId(size_t stateIndex) const;
    virtual bool checkValidity() const;
};

class TransformationResultValuesBlock : public Block {
public:
    TransformationResultValuesBlock(int blockId);
    ~TransformationResultValuesBlock();
    int mapToBlockId(Block::BlockType* blockType) const;
    bool setMapToBlockId(int blockId, Block::BlockType blockType);
    qen::Mat4d matrix() const;
    void setMatrix(const qen::Mat4d& matrix);
    virtual bool checkValidity() const;
};

}
}

%clear qen::kwfx::SetItemGroup* itemGroup, const int* itemIdsOrIndices, size_t itemCount;
%clear qen::kwfx::Block::BlockType* blockType;
