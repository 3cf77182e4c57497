#pragma once

#include "qen/RefCountedObject.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// Base of the public blocks of a database.
class QEN_KWFX_EXPORT Block : public RefCountedObject {
public:
    enum BlockType : int {
        NODES = 0,
        ELEMENTS = 1,
        GEOMETRY = 2,
        GEOMETRYINFO = 3,
        RESULT = 4,
        RESULTVALUES = 5,
        TRANSFORMATIONRESULT = 6,
        TRANSFORMATIONRESULTVALUES = 7,
        STATEINFO = 8,
        SET = 9,
        ILLEGAL = 10
    };
};

} // namespace kwfx
} // namespace qen
