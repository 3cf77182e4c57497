#pragma once

#include "qen/RefCountedObject.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// One database (FEM model and results over its states) of a file.
class QEN_KWFX_EXPORT Database : public RefCountedObject {
public:
    enum SimulationType : int {
        SIMULATION_TYPE_STRUCTURAL = 0,
        SIMULATION_TYPE_THERMAL = 1,
        SIMULATION_TYPE_ELECTRIC = 2,
        SIMULATION_TYPE_MAGNETIC = 3,
        SIMULATION_TYPE_FLUID = 4,
        SIMULATION_TYPE_ACOUSTIC = 5,
        SIMULATION_TYPE_DIFFUSION = 6,
        SIMULATION_TYPE_OTHER = 7
    };

    enum SolutionType : int {
        SOLUTION_TYPE_STATIC = 0,
        SOLUTION_TYPE_STEADY_STATE = 1,
        SOLUTION_TYPE_VIBRATION = 2,
        SOLUTION_TYPE_BUCKLING = 3,
        SOLUTION_TYPE_TRANSIENT = 4,
        SOLUTION_TYPE_SUPERELEMENT = 5,
        SOLUTION_TYPE_FREQRESPONSE = 6,
        SOLUTION_TYPE_COMPLEXEIGEN = 7,
        SOLUTION_TYPE_QUASISTATIC = 8,
        SOLUTION_TYPE_OUTPUT = 9,
        SOLUTION_TYPE_SINGULAR = 10,
        SOLUTION_TYPE_OTHER = 11
    };
};

} // namespace kwfx
} // namespace qen
