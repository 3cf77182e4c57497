#pragma once

#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// A result over the states: its kind, mapping and value blocks.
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
};

} // namespace kwfx
} // namespace qen
