#pragma once

#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// Elements of one or more types over a node block.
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
};

} // namespace kwfx
} // namespace qen
