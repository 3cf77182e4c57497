/*
 * Converts simulation and solution types to display names and back, with one shared lookup per
 * direction over two tables whose order must match the enum values.
 */
#include "KWFEMTypeNames.h"

namespace {

// Indexed by value; both tables end with "Other".
const wchar_t* const kSimulationNames[] = {
    L"Structural", L"Thermal", L"Electric", L"Magnetic", L"Fluid", L"Acoustic", L"Diffusion", L"Other",
};
const int kSimulationCount = sizeof(kSimulationNames) / sizeof(kSimulationNames[0]);

const wchar_t* const kSolutionNames[] = {
    L"Static",       L"Steady State", L"Vibration",          L"Buckling",
    L"Transient",    L"Superelement", L"Frequency response", L"Complex eigenvalues",
    L"Quasi Static", L"Output",       L"Singular",           L"Other",
};
const int kSolutionCount = sizeof(kSolutionNames) / sizeof(kSolutionNames[0]);

KWString NameOf(int value, const wchar_t* const* names, int count)
{
    // Both bounds are checked because the enum reaches here as a plain int; -1 or the table's
    // count gives "Unknown" instead of reading outside the table.
    return KWString(value >= 0 && value < count ? names[value] : L"Unknown");
}

// The last name is "Other", the answer for every text not matched before it.
int ValueOf(const KWString& text, const wchar_t* const* names, int count)
{
    for (int i = 0; i < count - 1; ++i) {
        if (text == names[i])
            return i;
    }
    // "Unknown" is in neither table, so an out-of-range value does not survive a round trip: it
    // comes back as 7 for simulations or 11 for solutions.
    return count - 1;
}

} // namespace

KWString KWFEMSimulationTypeToString(KWFEMSimulationType type)
{
    return NameOf(type, kSimulationNames, kSimulationCount);
}

KWFEMSimulationType KWFEMSimulationTypeFromString(const KWString& text)
{
    return static_cast<KWFEMSimulationType>(ValueOf(text, kSimulationNames, kSimulationCount));
}

KWString KWFEMSolutionTypeToString(KWFEMSolutionType type)
{
    return NameOf(type, kSolutionNames, kSolutionCount);
}

KWFEMSolutionType KWFEMSolutionTypeFromString(const KWString& text)
{
    return static_cast<KWFEMSolutionType>(ValueOf(text, kSolutionNames, kSolutionCount));
}
