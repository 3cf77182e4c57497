#pragma once

#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// The values of a result in one state.
class QEN_KWFX_EXPORT ResultValuesBlock : public Block {
public:
    // The number of floats per value.
    enum ResultValueDimension : int { SCALAR1D = 1, VECTOR3D = 3, TENSOR6D = 6 };
};

} // namespace kwfx
} // namespace qen
