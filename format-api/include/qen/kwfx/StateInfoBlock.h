#pragma once

#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// The states and state groups of a database.
class QEN_KWFX_EXPORT StateInfoBlock : public Block {
public:
    enum ReferenceValueType : int { TIME = 0, FREQUENCY = 1, LOADCASE = 2, OTHER = 3 };
};

} // namespace kwfx
} // namespace qen
