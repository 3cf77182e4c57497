#pragma once

#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// A named set of items.
class QEN_KWFX_EXPORT SetBlock : public Block {
public:
    enum ItemType : int { ELEMENT = 0, UNKNOWN_ITEM_TYPE = 1 };
};

} // namespace kwfx
} // namespace qen
