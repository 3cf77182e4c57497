/*
 * Checks the enum and string conversions of Convert between the public kwfx types and the kernel
 * types. Each enum conversion is wrapped as an int-to-int Converter, so conversions over different
 * enum types can be listed in common tables of cases. One table holds the inputs that must convert
 * silently. The other holds inputs that must yield a fallback value and a logged message, plus a
 * failed assertion for converters flagged that way. The unknown inputs are run twice, with their
 * messages captured and with them silenced, and strings have a separate test at the end.
 */
#include "AssertRecorder.h"
#include "Convert_p.h"
#include "FormatApiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace convert_test {
namespace {

using qen::kwfx::Block;
using qen::kwfx::Convert;
using qen::kwfx::Database;
using qen::kwfx::ElementBlock;
using qen::kwfx::ResultBlock;
using qen::kwfx::SetBlock;
using qen::kwfx::StateInfoBlock;

// Plain ints on both sides hide the enum types, so a table can also feed in numbers that have no
// matching enumerator.
struct Converter {
    const char* name;
    std::function<int(int)> convert;
    bool asserts; // reports a failed check for an unknown input
};

// The member name is used twice: stringized as the label shown in failure output, and as the
// Convert function to call. The lambda captures nothing and casts the int to From on the way in
// and the result back to int on the way out.
#define QEN_CONVERTER(member, From, asserting)                                                                         \
    Converter {                                                                                                        \
#member, [](int v) { return static_cast<int>(Convert::member(static_cast<From>(v))); }, asserting              \
    }

// The Down converters take a public value and give the kernel code; the Up converters go the other
// way. Only kBlockUp and kElementUp are marked as asserting, and assertMessage() relies on there
// being just these two.
const Converter kBlockDown = QEN_CONVERTER(apiKWFxBlockTypeFromBinaryId, Block::BlockType, false);
const Converter kBlockUp = QEN_CONVERTER(apiBinaryIdFromKWFxBlockType, KWFxBlockType, true);
const Converter kElementDown = QEN_CONVERTER(elementTypeFromBinaryId, ElementBlock::ElementType, false);
const Converter kElementUp = QEN_CONVERTER(binaryIdFromElementType, KWFEMElementType, true);
const Converter kResultDown = QEN_CONVERTER(apiResultTypeFromBinaryId, ResultBlock::ResultType, false);
const Converter kResultUp = QEN_CONVERTER(apiBinaryIdFromResultType, KWFEMResultType, false);
const Converter kMappingDown = QEN_CONVERTER(apiResultMappingTypeFromBinaryId, ResultBlock::ResultMapping, false);
const Converter kMappingUp = QEN_CONVERTER(apiBinaryIdFromResultMappingType, KWFEMResultMappingType, false);
const Converter kStrainDown = QEN_CONVERTER(strainTypeFromBinaryId, ResultBlock::StrainType, false);
const Converter kStrainUp = QEN_CONVERTER(binaryIdFromStrainType, KWFEMStrainType, false);
const Converter kReferenceDown =
    QEN_CONVERTER(referenceValueTypeFromBinaryId, StateInfoBlock::ReferenceValueType, false);
const Converter kReferenceUp = QEN_CONVERTER(binaryIdFromReferenceValueType, KWFEMReferenceType, false);
const Converter kItemDown = QEN_CONVERTER(setItemTypeFromBinaryId, SetBlock::ItemType, false);
const Converter kItemUp = QEN_CONVERTER(binaryIdFromSetItemType, KWItemType, false);
const Converter kSimulationDown = QEN_CONVERTER(simulationTypeFromBinaryId, Database::SimulationType, false);
const Converter kSimulationUp = QEN_CONVERTER(binaryIdFromSimulationType, KWFEMSimulationType, false);
const Converter kSolutionDown = QEN_CONVERTER(solutionTypeFromBinaryId, Database::SolutionType, false);
const Converter kSolutionUp = QEN_CONVERTER(binaryIdFromSolutionType, KWFEMSolutionType, false);

struct Case {
    // Points at one of the constants above rather than a copy, because assertMessage() recognises
    // the converter by its address.
    const Converter* converter;
    int in;
    int out;
    // Must be set for each row of unknownInputs(), where a std::string is built from it.
    const char* message; // logged for an unknown input, else null
};

std::vector<Case> knownMappings() {
    std::vector<Case> cases;
    // Adds one pair as two cases: api 1 with kernel 2 becomes kBlockDown 1 -> 2 and kBlockUp 2 ->
    // 1. Use it only for pairs that survive the round trip; one-way mappings are pushed singly.
    auto both = [&](const Converter& down, const Converter& up, int api, int kernel) {
        cases.push_back({&down, api, kernel, nullptr});
        cases.push_back({&up, kernel, api, nullptr});
    };
    const int blocks[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 18}, {4, 5}, {5, 4}, {6, 15}, {7, 14}, {8, 10}, {9, 11}};
    for (const auto& b : blocks) both(kBlockDown, kBlockUp, b[0], b[1]);
    // The unset type goes both ways without a message.
    both(kBlockDown, kBlockUp, Block::ILLEGAL, 999999);

    const int elements[][2] = {{0, 17}, {1, 0},  {2, 1},  {3, 2},  {4, 3},   {5, 4},   {6, 5},   {7, 6},   {8, 18},
                               {9, 19}, {10, 7}, {11, 8}, {12, 9}, {13, 10}, {14, 11}, {15, 12}, {16, 20}, {17, 21}};
    for (const auto& e : elements) both(kElementDown, kElementUp, e[0], e[1]);
    // Kernel kinds folded into public ones.
    cases.push_back({&kElementUp, 13, ElementBlock::HEXAHEDRONS, nullptr});
    // One-way, since a public value has just one kernel code to go down to: 14, 15 and 16 all come
    // up as QUADS.
    for (int shell : {14, 15, 16}) cases.push_back({&kElementUp, shell, ElementBlock::QUADS, nullptr});
    // Code 22 is accepted silently, whereas 23 gives the same UNKNOWN_ELEMENT with a message and
    // an assertion.
    cases.push_back({&kElementUp, 22, ElementBlock::UNKNOWN_ELEMENT, nullptr});

    // Kernel code 4 is skipped on purpose: it is an unknown input that logs and falls back to
    // SCALAR.
    const int results[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 5}};
    for (const auto& r : results) both(kResultDown, kResultUp, r[0], r[1]);
    // Down only: going up, 0 is reported as unknown and becomes SCALAR, so this pair cannot go
    // through both().
    cases.push_back({&kResultDown, ResultBlock::UNKNOWN_TYPE, 0, nullptr});

    // Public value 2 has no kernel code here and is expected to log and give 99.
    const int mappings[][2] = {{0, 1}, {1, 2}, {3, 3}, {4, 4}};
    for (const auto& m : mappings) both(kMappingDown, kMappingUp, m[0], m[1]);
    // Down only again, as 99 going up logs and gives NODE_MAPPING.
    cases.push_back({&kMappingDown, ResultBlock::UNKNOWN_MAPPING, 99, nullptr});

    // Kernel codes are shifted by one so that they start at zero: -1 <-> 0, 0 <-> 1, 1 <-> 2.
    for (int s = -1; s <= 1; ++s) both(kStrainDown, kStrainUp, s, s + 1);
    for (int r = 0; r <= 3; ++r) both(kReferenceDown, kReferenceUp, r, r);

    both(kItemDown, kItemUp, SetBlock::ELEMENT, 4);
    cases.push_back({&kItemDown, SetBlock::UNKNOWN_ITEM_TYPE, 0, nullptr});
    // Of the kernel codes 0 to 13 only 4 has a public counterpart. The others become
    // UNKNOWN_ITEM_TYPE without a message; logging starts outside that range, at -1 and 14.
    for (int code = 0; code <= 13; ++code)
        if (code != 4) cases.push_back({&kItemUp, code, SetBlock::UNKNOWN_ITEM_TYPE, nullptr});

    for (int s = 0; s <= 7; ++s) both(kSimulationDown, kSimulationUp, s, s);
    for (int s = 0; s <= 11; ++s) both(kSolutionDown, kSolutionUp, s, s);
    return cases;
}

// Each row gives converter, input, fallback and the full log text. Texts are compared exactly, so
// "id" or "enum" and the final full stop matter. A fallback may equal a regular result:
// kResultDown turns 4 into 1, just as it does the valid 0.
const std::vector<Case>& unknownInputs() {
    static const std::vector<Case> cases = {
        {&kBlockDown, 42, 999999, "Invalid type id 42 given (Block::BlockType)."},
        {&kBlockDown, -1, 999999, "Invalid type id -1 given (Block::BlockType)."},
        {&kBlockUp, 1, Block::NODES, "Invalid type enum 1 given (KWFxBlockType)"},
        {&kBlockUp, 22, Block::NODES, "Invalid type enum 22 given (KWFxBlockType)"},
        {&kElementDown, 18, 21, "Invalid type id 18 given (ElementBlock::ElementType)"},
        {&kElementUp, 23, ElementBlock::UNKNOWN_ELEMENT, "Invalid type enum 23 given (KWFEMElementType)"},
        {&kElementUp, -1, ElementBlock::UNKNOWN_ELEMENT, "Invalid type enum -1 given (KWFEMElementType)"},
        {&kResultDown, 4, 1, "Invalid type id 4 given (ResultBlock::ResultType)."},
        {&kResultUp, 0, ResultBlock::SCALAR, "Invalid type enum 0 given (KWFEMResultType)."},
        {&kResultUp, 4, ResultBlock::SCALAR, "Invalid type enum 4 given (KWFEMResultType)."},
        {&kResultUp, 6, ResultBlock::SCALAR, "Invalid type enum 6 given (KWFEMResultType)."},
        {&kMappingDown, 2, 99, "Invalid type id 2 given (KWFEMResultMappingType)."},
        {&kMappingUp, 99, ResultBlock::NODE_MAPPING, "Invalid type enum 99 given (KWFEMResultMappingType)."},
        {&kMappingUp, 0, ResultBlock::NODE_MAPPING, "Invalid type enum 0 given (KWFEMResultMappingType)."},
        {&kStrainDown, 2, 0, "Invalid type id 2 given (ResultBlock::StrainType)."},
        {&kStrainUp, 3, ResultBlock::STRAINTYPE_NONE, "Invalid type enum 3 given (KWFEMStrainType)."},
        {&kReferenceDown, 4, 3, "Invalid type id 4 given (StateInfoBlock::ReferenceValueType)."},
        {&kReferenceUp, -1, StateInfoBlock::OTHER, "Invalid type enum -1 given (KWFEMReferenceType)."},
        {&kItemDown, 2, 0, "Invalid type id 2 given (SetBlock::ItemType)."},
        {&kItemUp, 14, SetBlock::UNKNOWN_ITEM_TYPE, "Invalid type enum 14 given (KWItemType)."},
        {&kItemUp, -1, SetBlock::UNKNOWN_ITEM_TYPE, "Invalid type enum -1 given (KWItemType)."},
        {&kSimulationDown, 8, 7, "Invalid type id 8 given (SimulationInfoBlock::SimulationType)."},
        {&kSimulationUp, -1, Database::SIMULATION_TYPE_OTHER, "Invalid type enum -1 given (KWFEMSimulationType)."},
        {&kSolutionDown, 12, 11, "Invalid type id 12 given (SimulationInfoBlock::SolutionType)."},
        {&kSolutionUp, 12, Database::SOLUTION_TYPE_OTHER, "Invalid type id 12 given (KWFEMSolutionType)."},
    };
    return cases;
}

// Any converter other than kBlockUp gets the element type's name, so another asserting converter
// would need its own branch here.
std::string assertMessage(const Converter& converter) {
    return std::string("ASSERT:  'Invalid enum value given(") +
           (&converter == &kBlockUp ? "KWFxBlockType" : "KWFEMElementType") + "). Check log for more info.'";
}

TEST(Convert, KnownValuesMapSilentlyBothWays) {
    // One capture spans the whole loop, so a single stray message or assertion from any case fails
    // the test after the loop.
    formatapitest::LogCapture log;
    AssertRecorder asserts;
    for (const Case& c : knownMappings()) {
        EXPECT_EQ(c.converter->convert(c.in), c.out) << c.converter->name << "(" << c.in << ")";
    }
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(asserts.take().empty());
}

TEST(Convert, UnknownInputsLogTheirRowAndGiveTheFallback) {
    for (const Case& c : unknownInputs()) {
        SCOPED_TRACE(std::string(c.converter->name) + "(" + std::to_string(c.in) + ")");
        // Both recorders are created anew for each row, so what they return belongs to that row
        // alone.
        formatapitest::LogCapture log;
        AssertRecorder asserts;
        EXPECT_EQ(c.converter->convert(c.in), c.out);
        // Comparing with a one-element vector also checks the count: a message logged twice fails
        // as well.
        EXPECT_EQ(log.take(), std::vector<std::string>{c.message});
        const std::vector<std::string> reported = asserts.take();
        if (c.converter->asserts) {
            EXPECT_EQ(reported, std::vector<std::string>{assertMessage(*c.converter)});
        } else {
            EXPECT_TRUE(reported.empty());
        }
    }
}

TEST(Convert, WithErrorsSilencedTheFallbackStaysAndOnlyTheAssertionsRemain) {
    for (const Case& c : unknownInputs()) {
        SCOPED_TRACE(std::string(c.converter->name) + "(" + std::to_string(c.in) + ")");
        // With these arguments the messages expected in the previous test must not show up, while
        // the returned value and the assertions must be unaffected.
        formatapitest::LogCapture log({"qen.comp.kwfx"}, 0);
        AssertRecorder asserts;
        EXPECT_EQ(c.converter->convert(c.in), c.out);
        EXPECT_TRUE(log.take().empty());
        EXPECT_EQ(asserts.take().size(), c.converter->asserts ? 1u : 0u);
    }
}

TEST(Convert, StringsKeepTheirCharactersAndEmptyIsNotNull) {
    // An empty string must arrive as an empty but non-null KWString, so both properties are
    // checked.
    const KWString empty = Convert::toKWString(qen::Str());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(Convert::fromKWString(KWString()).isEmpty());

    // Mixes ASCII, a Latin letter, two CJK characters and one beyond U+FFFF, which takes two units
    // where wchar_t is 16 bits wide and one where it is 32.
    const wchar_t* text = L"Stra\u00dfe \u6771\u4eac \U0001F600";
    const KWString kernel = Convert::toKWString(qen::Str(text));
    // Wrapping both sides in std::wstring compares the characters; bare pointers would compare
    // addresses.
    EXPECT_EQ(std::wstring(kernel.GetWideChars()), std::wstring(text));
    EXPECT_EQ(Convert::fromKWString(kernel), qen::Str(text));
}

} // namespace
} // namespace convert_test
