#pragma once

// Simulation and solution types of a database and the texts its document
// stores for them. Both are held as ints; any int may reach the functions.

#include "KWString.h"

enum KWFEMSimulationType : int {
    KW_FEM_SIMULATION_STRUCTURAL = 0,
    KW_FEM_SIMULATION_THERMAL = 1,
    KW_FEM_SIMULATION_ELECTRIC = 2,
    KW_FEM_SIMULATION_MAGNETIC = 3,
    KW_FEM_SIMULATION_FLUID = 4,
    KW_FEM_SIMULATION_ACOUSTIC = 5,
    KW_FEM_SIMULATION_DIFFUSION = 6,
    KW_FEM_SIMULATION_OTHER = 7
};

enum KWFEMSolutionType : int {
    KW_FEM_SOLUTION_STATIC = 0,
    KW_FEM_SOLUTION_STEADY_STATE = 1,
    KW_FEM_SOLUTION_VIBRATION = 2,
    KW_FEM_SOLUTION_BUCKLING = 3,
    KW_FEM_SOLUTION_TRANSIENT = 4,
    KW_FEM_SOLUTION_SUPERELEMENT = 5,
    KW_FEM_SOLUTION_FREQUENCY_RESPONSE = 6,
    KW_FEM_SOLUTION_COMPLEX_EIGENVALUES = 7,
    KW_FEM_SOLUTION_QUASI_STATIC = 8,
    KW_FEM_SOLUTION_OUTPUT = 9,
    KW_FEM_SOLUTION_SINGULAR = 10,
    KW_FEM_SOLUTION_OTHER = 11
};

// "Structural" .. "Diffusion", "Other"; "Unknown" for a value outside the type.
KWString KWFEMSimulationTypeToString(KWFEMSimulationType type);
// Exact, case-sensitive match; every other text (a null one too) is Other.
KWFEMSimulationType KWFEMSimulationTypeFromString(const KWString& text);
// "Static" .. "Singular", "Other"; "Unknown" for a value outside the type.
KWString KWFEMSolutionTypeToString(KWFEMSolutionType type);
KWFEMSolutionType KWFEMSolutionTypeFromString(const KWString& text);
