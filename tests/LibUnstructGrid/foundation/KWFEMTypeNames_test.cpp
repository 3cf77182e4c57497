/*
 * Checks that simulation and solution types convert to fixed names and back. Each named value must
 * survive the round trip, while text that matches no name exactly becomes the Other value. Numbers
 * just outside either enum give the text Unknown.
 */
#include "KWFEMTypeNames.h"

#include <gtest/gtest.h>

#include <string>

namespace kwfem_type_names_test {
namespace {

// A null string gets a visible marker, because a std::wstring must not be built from a null
// pointer. The marker also keeps null and empty text apart in failure messages.
std::wstring W(const KWString& s)
{
    return s.IsNull() ? std::wstring(L"<null>") : std::wstring(s.GetWideChars());
}

TEST(KWFEMTypeNames, SimulationTypes)
{
    const wchar_t* names[] = {L"Structural", L"Thermal",  L"Electric",  L"Magnetic",
                              L"Fluid",      L"Acoustic", L"Diffusion", L"Other"};
    // The index doubles as the enum value, so the order of the names pins the numbering 0 to 7.
    for (int i = 0; i < 8; ++i) {
        const auto type = static_cast<KWFEMSimulationType>(i);
        EXPECT_EQ(W(KWFEMSimulationTypeToString(type)), names[i]);
        EXPECT_EQ(KWFEMSimulationTypeFromString(KWFEMSimulationTypeToString(type)), type) << i;
    }
    EXPECT_EQ(W(KWFEMSimulationTypeToString(static_cast<KWFEMSimulationType>(8))), L"Unknown");
    EXPECT_EQ(W(KWFEMSimulationTypeToString(static_cast<KWFEMSimulationType>(-1))), L"Unknown");

    struct Case {
        KWString text;
        KWFEMSimulationType type;
    };
    // Case and leading spaces count. Unknown is not a name that can be read back, so an
    // out-of-range value does not survive a round trip.
    const Case cases[] = {
        {KWString(L"Thermal"), KW_FEM_SIMULATION_THERMAL}, {KWString(L"thermal"), KW_FEM_SIMULATION_OTHER},
        {KWString(L" Thermal"), KW_FEM_SIMULATION_OTHER},  {KWString(L"Unknown"), KW_FEM_SIMULATION_OTHER},
        {KWString(L""), KW_FEM_SIMULATION_OTHER},          {KWString(), KW_FEM_SIMULATION_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWFEMSimulationTypeFromString(c.text), c.type) << W(c.text);
}

TEST(KWFEMTypeNames, SolutionTypes)
{
    const wchar_t* names[] = {L"Static",       L"Steady State", L"Vibration",          L"Buckling",
                              L"Transient",    L"Superelement", L"Frequency response", L"Complex eigenvalues",
                              L"Quasi Static", L"Output",       L"Singular",           L"Other"};
    // Here the numbering 0 to 11 is pinned, which makes 12 the first value without a name.
    for (int i = 0; i < 12; ++i) {
        const auto type = static_cast<KWFEMSolutionType>(i);
        EXPECT_EQ(W(KWFEMSolutionTypeToString(type)), names[i]);
        EXPECT_EQ(KWFEMSolutionTypeFromString(KWFEMSolutionTypeToString(type)), type) << i;
    }
    EXPECT_EQ(W(KWFEMSolutionTypeToString(static_cast<KWFEMSolutionType>(12))), L"Unknown");
    EXPECT_EQ(W(KWFEMSolutionTypeToString(static_cast<KWFEMSolutionType>(-1))), L"Unknown");
    EXPECT_EQ(KWFEMSolutionTypeFromString(KWString(L"Steady State")), KW_FEM_SOLUTION_STEADY_STATE);
    EXPECT_EQ(KWFEMSolutionTypeFromString(KWString(L"Steady state")), KW_FEM_SOLUTION_OTHER);
    EXPECT_EQ(KWFEMSolutionTypeFromString(KWString(L"Singular ")), KW_FEM_SOLUTION_OTHER);
    EXPECT_EQ(KWFEMSolutionTypeFromString(KWString()), KW_FEM_SOLUTION_OTHER);
}

} // namespace
} // namespace kwfem_type_names_test
