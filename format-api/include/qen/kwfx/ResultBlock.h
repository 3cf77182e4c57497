#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>
#include <vector>

class KWFxResultBlock;

namespace qen {
namespace kwfx {

class ResultBlockPrivate;

// One result over the states of a database (a scalar, vector, displacement
// or tensor quantity): its name, result id, type, mapping and attributes,
// and per state the ids of the result values blocks holding its values.
class QEN_KWFX_EXPORT ResultBlock : public Block {
public:
    enum ResultType : int { UNKNOWN_TYPE = -1, SCALAR = 0, VECTOR = 1, DISPLACEMENT = 2, TENSOR = 3 };

    // There is no mapping 2.
    enum ResultMapping : int {
        UNKNOWN_MAPPING = -1,
        NODE_MAPPING = 0,
        ELEMENT_MAPPING = 1,
        ELEMENT_NODE_MAPPING = 3,
        ELEMENT_FACE_MAPPING = 4
    };

    enum StrainType : int { STRAINTYPE_NONE = -1, STRAINTYPE_ENGINEERING = 0, STRAINTYPE_STANDARD = 1 };

    // Invalid values are logged; displacements always map to nodes.
    ResultBlock(int blockId, ResultType resultType, ResultMapping resultMapping);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL ResultBlock(KWFxResultBlock* block, int blockId);
    ~ResultBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    ResultType resultType() const;
    ResultMapping resultMapping() const;

    void setName(const Str& resultName);
    Str name() const;
    // Also names a block whose name is blank: "Vector result 12".
    void setResultId(int resultId);
    // -1 until set.
    int resultId() const;

    void setStrainType(StrainType type);
    StrainType strainType() const;
    void setRelativeDisplacementResults(bool relative);
    bool relativeDisplacementResults() const;
    void setDefaultDisplacementScaleFactor(float scale);
    float defaultDisplacementScaleFactor() const;

    // The list replaces the state's result values block ids; the state is
    // added when new.
    bool setResultValuesBlocks(const std::vector<int>& resultValuesBlockIds, int stateId = 1);
    // Adds the id to the state's list unless it is there already.
    bool addResultValuesBlock(int resultValuesBlockId, int stateId = 1);

    // States in the order first given.
    size_t stateCount() const;
    // -1 for an index out of range.
    int stateId(size_t stateIndex) const;
    // The largest size_t for a negative or unknown id.
    size_t stateIndex(int stateId) const;
    // Empty for an index out of range.
    std::vector<int> resultValuesBlocks(size_t stateIndex) const;

    // The first value given for a name stays.
    void addAttribute(const Str& attributeName, const Str& attributeValue);
    // Empty when absent.
    Str attribute(const Str& attributeName) const;
    // In ascending order.
    std::vector<Str> attributeNames() const;

    // At least one state, a result id, and the base check.
    bool checkValidity() const override;

private:
    qen::internal::PimplPointerHolder<ResultBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
