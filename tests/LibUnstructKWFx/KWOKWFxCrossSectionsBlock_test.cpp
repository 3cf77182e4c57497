/*
 * Checks that cross sections, each a type number with named float parameters, survive the way
 * through a database: records are added to a block, written as XML and read back by a block found
 * after reopening. Other cases feed hand-written XML to ReadBlock, try names that the writer must
 * refuse, and test the type texts and the conversion to beam sections. What a failed check does
 * depends on a shared report mode, which ReportMode changes for one scope. Messages gather in the
 * fixture's log, and taking them empties it.
 */
#include "KWOKWFxCrossSectionsBlock.h"

#include "KWElementExpansion.h"
#include "KWFxDatabaseFixture.h"
#include "wvk/Assert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwokw_fx_cross_sections_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

// Sets the failed-check action for one scope.
class ReportMode {
public:
    // The initializer reads the old mode before the body sets the new one. The destructor puts it
    // back even when an exception leaves the scope, so one test cannot change how checks behave in
    // the next.
    explicit ReportMode(int mode) : m_previous(wvk::Assert::reportMode()) { wvk::Assert::setReportMode(mode); }
    ~ReportMode() { wvk::Assert::setReportMode(m_previous); }

private:
    int m_previous;
};

// The text of the failed-check report of f, or "" without one.
template <class F>
std::string reported(F f) {
    // In mode 3 a failed check throws std::logic_error with the report as its text. The former
    // mode returns however f ends.
    ReportMode mode(3);
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

// Names and values are filled separately and may differ in length, which several tests rely on.
// The caller owns the new record; the tests pass it straight to AddCrossSection and keep no
// pointer.
KWFxCrossSection* section(int type, const std::vector<std::string>& names, const std::vector<float>& values) {
    KWFxCrossSection* s = new KWFxCrossSection;
    s->m_type = type;
    for (const std::string& n : names) s->m_names.Add(K(n));
    for (float v : values) s->m_values.Add(v);
    return s;
}

Lines names(const KWFxCrossSection* s) {
    Lines out;
    for (int i = 0; i < s->m_names.GetNum(); ++i) out.push_back(s->m_names[i].ToWvkString().toStdString());
    return out;
}

std::vector<float> values(const KWFxCrossSection* s) {
    return std::vector<float>(s->m_values.GetDataPtr(), s->m_values.GetDataPtr() + s->m_values.GetNum());
}

// Adds nothing to the shared fixture but a suite name. The members db and log and helpers such as
// put, document and reopen come from the base.
class CrossSectionsBlock : public kwfxtest::DatabaseFixture {};

TEST_F(CrossSectionsBlock, RecordsRoundTripThroughTheArchive) {
    BlockRef<KWFxCrossSectionsBlock> block(new KWFxCrossSectionsBlock(nullptr, 1));
    // AddCrossSection returns the index of the new record, counted from 0. A null pointer is not
    // added and gives -1, so the count below stays at 3.
    EXPECT_EQ(block->AddCrossSection(
                  section(1, {"OffsetY", "OffsetZ", "OuterDiameter", "Thickness"}, {0.0f, 0.5f, 20.0f, 1.25f})),
              0);
    EXPECT_EQ(block->AddCrossSection(section(-999, {"A", "B", "C"}, {1.0f, 2.0f})), 1);
    EXPECT_EQ(block->AddCrossSection(section(8, {}, {})), 2);
    EXPECT_EQ(block->AddCrossSection(nullptr), -1);
    EXPECT_EQ(block->GetNumCrossSections(), 3);
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    // A block without cross sections is a bare root.
    BlockRef<KWFxCrossSectionsBlock> empty(new KWFxCrossSectionsBlock(nullptr, 2));
    ASSERT_TRUE(empty->WriteToDatabase(db.get()));

    auto doc = document("CrossSections\\CrossSections0001.xml");
    const wvk::XmlElement* pipe = doc->getRootElement("CrossSections")->firstChildElement("CrossSection");
    EXPECT_EQ(attributes(pipe), Lines({"Type=PIPE", "OffsetY=0", "OffsetZ=0.5", "OuterDiameter=20", "Thickness=1.25"}));
    EXPECT_EQ(attributes(pipe->nextSiblingElement()), Lines({"Type=UNKNOWN", "A=1", "B=2"}))
        << "names beyond the values are not written";
    EXPECT_EQ(attributes(pipe->nextSiblingElement()->nextSiblingElement()), Lines({"Type=CONE"}));
    auto emptyDoc = document("CrossSections\\CrossSections0002.xml");
    EXPECT_EQ(emptyDoc->getRootElement()->firstChildElement(), nullptr);

    reopen();
    // After reopening, blocks are looked up by position, not by number: position 0 is block 1 and
    // position 1 is block 2.
    auto* read = registered<KWFxCrossSectionsBlock>(KWFX_BLOCK_CROSS_SECTIONS, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetNumCrossSections(), 3);
    EXPECT_EQ(read->GetCrossSection(0)->m_type, 1);
    EXPECT_EQ(names(read->GetCrossSection(0)), Lines({"OffsetY", "OffsetZ", "OuterDiameter", "Thickness"}));
    EXPECT_EQ(values(read->GetCrossSection(0)), std::vector<float>({0.0f, 0.5f, 20.0f, 1.25f}));
    // The text UNKNOWN maps back to -999 without a log message, unlike a text that names no type
    // at all.
    EXPECT_EQ(read->GetCrossSection(1)->m_type, -999);
    EXPECT_EQ(values(read->GetCrossSection(1)), std::vector<float>({1.0f, 2.0f}));
    EXPECT_EQ(read->GetCrossSection(2)->m_type, 8);
    EXPECT_EQ(read->GetCrossSection(2)->m_names.GetNum(), 0);
    auto* readEmpty = registered<KWFxCrossSectionsBlock>(KWFX_BLOCK_CROSS_SECTIONS, 1);
    ASSERT_NE(readEmpty, nullptr);
    ASSERT_TRUE(readEmpty->ReadBlock());
    EXPECT_TRUE(readEmpty->IsDataRead());
    EXPECT_EQ(readEmpty->GetNumCrossSections(), 0);
    EXPECT_EQ(log.take(), Lines());
}

// Parameters come back bit for bit: the shortest float text, "inf", "nan"
// and "Undefined" for the largest float.
TEST_F(CrossSectionsBlock, ParametersReadBackBitForBit) {
    // These values strain the text form: 1.2345678 needs eight digits, 1/3 has no exact decimal or
    // binary form, 16777216 is 2 to the power 24, after which floats skip whole numbers, and the
    // last lies just above the smallest normal float.
    const std::vector<float> given = {1.2345678f, 16777216.0f, 1234.5678f, 1.000001f, 1.0f / 3.0f,
                                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::quiet_NaN(), FLT_MAX, 1.1754945e-38f};
    std::vector<std::string> parameterNames;
    for (size_t i = 0; i < given.size(); ++i) parameterNames.push_back("P" + std::to_string(i));
    BlockRef<KWFxCrossSectionsBlock> block(new KWFxCrossSectionsBlock(nullptr, 1));
    EXPECT_EQ(block->AddCrossSection(section(1, parameterNames, given)), 0);
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    reopen();
    auto* read = registered<KWFxCrossSectionsBlock>(KWFX_BLOCK_CROSS_SECTIONS, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetNumCrossSections(), 1);
    const std::vector<float> back = values(read->GetCrossSection(0));
    ASSERT_EQ(back.size(), given.size());
    for (size_t i = 0; i < given.size(); ++i) {
        // The text of a NaN need not carry all its bits, so only its sign is compared. The other
        // values go through memcmp, where a rounding error in the last bit would show.
        if (std::isnan(given[i])) {
            EXPECT_TRUE(std::isnan(back[i]) && std::signbit(back[i])) << i;
        } else {
            EXPECT_EQ(std::memcmp(&given[i], &back[i], sizeof(float)), 0) << i << ": " << given[i] << " read " << back[i];
        }
    }
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(CrossSectionsBlock, EveryAttributeAfterTheFirstIsAParameter) {
    put("CrossSections\\CrossSections0003.xml",
        "<CrossSections ID=\"3\">"
        "<CrossSection Type=\" pipe \" OffsetY=\"1\" OffsetZ=\"x\" Height=\"Undefined\"/>"
        "<CrossSection Type=\"BOX\"/>"
        "<CrossSection Width=\"4\" Type=\"L\" Height=\"2\"/>"
        "<Other/>"
        "</CrossSections>");
    auto block = named<KWFxCrossSectionsBlock>(KWFX_BLOCK_CROSS_SECTIONS, 3, "CrossSections\\CrossSections0003.xml");
    // This record stays at index 0 when the file is read. The three CrossSection elements follow
    // at 1 to 3, and the Other element is skipped, which makes four.
    block->AddCrossSection(section(0, {}, {}));
    ASSERT_TRUE(block->ReadBlock());
    ASSERT_EQ(block->GetNumCrossSections(), 4) << "reading appends";
    const KWFxCrossSection* pipe = block->GetCrossSection(1);
    EXPECT_EQ(pipe->m_type, 1) << "trimmed and upper-cased";
    EXPECT_EQ(names(pipe), Lines({"OffsetY", "OffsetZ", "Height"}));
    EXPECT_EQ(values(pipe), std::vector<float>({1.0f, FLT_MAX, FLT_MAX})) << "no number reads as undefined";
    EXPECT_EQ(block->GetCrossSection(2)->m_type, 2);
    EXPECT_EQ(block->GetCrossSection(2)->m_names.GetNum(), 0);
    // The first attribute is never a parameter, a later Type always is.
    const KWFxCrossSection* late = block->GetCrossSection(3);
    // Type is found by name wherever it stands, and L gives 4. The parameter list passes over the
    // first attribute, here Width, and takes the rest, so Type lands in it; its text L is no
    // number and reads as FLT_MAX.
    EXPECT_EQ(late->m_type, 4);
    EXPECT_EQ(names(late), Lines({"Type", "Height"}));
    EXPECT_EQ(values(late), std::vector<float>({FLT_MAX, 2.0f}));
    EXPECT_EQ(log.take(), Lines());

    // Written back: the pipe as "PIPE".
    BlockRef<KWFxCrossSectionsBlock> copy(new KWFxCrossSectionsBlock(nullptr, 4));
    // The text x of OffsetZ is not kept: it was read as FLT_MAX and so is written as Undefined,
    // just like Height.
    copy->AddCrossSection(section(pipe->m_type, names(pipe), values(pipe)));
    ASSERT_TRUE(copy->WriteToDatabase(db.get()));
    auto doc = document("CrossSections\\CrossSections0004.xml");
    EXPECT_EQ(attributes(doc->getRootElement()->firstChildElement()),
              Lines({"Type=PIPE", "OffsetY=1", "OffsetZ=Undefined", "Height=Undefined"}));

    block->FreeData();
    // FreeData drops the records but leaves the block marked as read, so that flag does not
    // promise that records are present.
    EXPECT_EQ(block->GetNumCrossSections(), 0);
    EXPECT_TRUE(block->IsDataRead());

    auto missing = named<KWFxCrossSectionsBlock>(KWFX_BLOCK_CROSS_SECTIONS, 5, "CrossSections\\CrossSections0005.xml");
    EXPECT_FALSE(missing->ReadBlock());
    EXPECT_EQ(log.take().back(), "Invalid XML");
}

TEST_F(CrossSectionsBlock, UnknownTypeInAFileIsLoggedNotAFailedCheck) {
    put("CrossSections\\CrossSections0006.xml",
        "<CrossSections ID=\"6\"><CrossSection Type=\"HEXAGON\" A=\"1\"/><CrossSection OffsetY=\"2\"/>"
        "<CrossSection Type=\"BAR\"/></CrossSections>");
    auto block = named<KWFxCrossSectionsBlock>(KWFX_BLOCK_CROSS_SECTIONS, 6, "CrossSections\\CrossSections0006.xml");
    // The abort action: a failed-check report here would end the test program.
    ReportMode abortOnReport(1);
    ASSERT_TRUE(block->ReadBlock());
    // An unknown type does not stop the read: HEXAGON and the missing Type give -999 and one
    // message each, while BAR gives 6 and none.
    ASSERT_EQ(block->GetNumCrossSections(), 3);
    EXPECT_EQ(block->GetCrossSection(0)->m_type, -999);
    EXPECT_EQ(names(block->GetCrossSection(0)), Lines({"A"}));
    EXPECT_EQ(block->GetCrossSection(1)->m_type, -999) << "a missing Type";
    // OffsetY is the first attribute of its element, so it is passed over even though it is not
    // the type.
    EXPECT_EQ(block->GetCrossSection(1)->m_names.GetNum(), 0);
    EXPECT_EQ(block->GetCrossSection(2)->m_type, 6);
    EXPECT_EQ(log.take(), Lines({"Unhandled cross section", "Unhandled cross section"}));
}

TEST_F(CrossSectionsBlock, WriterRefusesNamesThatWouldNotReadBack) {
    // The lists are refused in turn for a clash with the type attribute, an empty name, a leading
    // digit, a space, a quotation mark, a letter outside ASCII and a repeated name.
    for (const Lines& bad : {Lines{"Type"}, Lines{"OffsetY", ""}, Lines{"1st"}, Lines{"Outer Diameter"}, Lines{"a\"b"},
                             Lines{"Dicke\xc3\xa4"}, Lines{"Height", "Width", "Height"}}) {
        BlockRef<KWFxCrossSectionsBlock> block(new KWFxCrossSectionsBlock(nullptr, 7));
        block->AddCrossSection(section(1, {"OffsetY"}, {1.0f}));
        // Each name in bad gets a value, because a name without one would not be checked. The
        // valid section added before does not help: the block is refused as a whole.
        block->AddCrossSection(section(6, bad, std::vector<float>(bad.size(), 1.0f)));
        EXPECT_FALSE(block->WriteToDatabase(db.get())) << bad.back();
        EXPECT_EQ(log.take(), Lines({"File write error"}));
    }
    EXPECT_EQ(entry("CrossSections\\CrossSections0007.xml"), "<missing>");
    log.take();
    // Names past the values are not written, so they are not checked either;
    // XML names may hold digits, dots, hyphens, underscores and colons.
    BlockRef<KWFxCrossSectionsBlock> block(new KWFxCrossSectionsBlock(nullptr, 7));
    // Type was refused above but passes here, as the third name beside only two values.
    block->AddCrossSection(section(6, {"_a1.b-c", "ns:x", "Type"}, {1.0f, 2.0f}));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    EXPECT_EQ(attributes(document("CrossSections\\CrossSections0007.xml")->getRootElement()->firstChildElement()),
              Lines({"Type=BAR", "_a1.b-c=1", "ns:x=2"}));
}

TEST(KWFxCrossSectionTypes, TextsBothWays) {
    const char* texts[] = {"IORH", "PIPE", "BOX", "CYLINDER", "L", "CHANNEL", "BAR", "UNSYMMETRIC_I", "CONE"};
    // The position of a text in the list is its type number, so the order has to match the
    // numbering in the tested code.
    for (int type = 0; type < 9; ++type) {
        EXPECT_EQ(KWCrossSectionTypeText(type), K(texts[type]));
        EXPECT_EQ(KWCrossSectionTypeFromText(K(texts[type])), type);
    }
    EXPECT_EQ(KWCrossSectionTypeFromText(K("\tunsymmetric_i ")), 7);
    // -999 and UNKNOWN form a regular pair and raise no report. The number 9, one past the last
    // type, and a text with a space in place of the underscore do raise one.
    EXPECT_EQ(reported([] { EXPECT_EQ(KWCrossSectionTypeText(-999), K("UNKNOWN")); }), "");
    EXPECT_EQ(reported([] { EXPECT_EQ(KWCrossSectionTypeFromText(K("unknown")), -999); }), "");
    EXPECT_NE(reported([] { KWCrossSectionTypeText(9); }).find("Unhandled cross section type"), std::string::npos);
    EXPECT_NE(reported([] { KWCrossSectionTypeFromText(K("UNSYMMETRIC I")); }).find("Unhandled cross section"),
              std::string::npos);
    // In mode 0 a failed check lets the function go on, so its fallback results can be seen:
    // UNKNOWN as the text and -999 as the number.
    ReportMode carryOn(0);
    EXPECT_EQ(KWCrossSectionTypeText(9), K("UNKNOWN"));
    EXPECT_EQ(KWCrossSectionTypeFromText(K("")), -999);
}

TEST(KWFxCrossSectionTypes, RecordsConvertToAndFromBeamSections) {
    KWFloatArray parameters;
    // The values stand in the order offset Y, offset Z, outer diameter and thickness, and all four
    // differ, so a swap would show.
    for (float v : {0.5f, -0.5f, 20.0f, 2.0f}) parameters.Add(v);
    std::unique_ptr<KWBeamCrossSection> pipe(KWBeamCrossSection::Create(KW_BEAM_SECTION_PIPE, parameters));
    ASSERT_NE(pipe, nullptr);
    std::unique_ptr<KWFxCrossSection> record(KWFxCrossSection::FromBeamCrossSection(*pipe));
    EXPECT_EQ(record->m_type, 1);
    EXPECT_EQ(names(record.get()), Lines({"OffsetY", "OffsetZ", "OuterDiameter", "Thickness"}));
    EXPECT_EQ(values(record.get()), std::vector<float>({0.5f, -0.5f, 20.0f, 2.0f}));
    std::unique_ptr<KWBeamCrossSection> back(record->CreateBeamCrossSection());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSectionType(), KW_BEAM_SECTION_PIPE);
    EXPECT_EQ(back->GetCircularSize(), 20.0f);
    EXPECT_EQ(back->GetOffsetZ(), -0.5f);
    record->m_type = -999;
    EXPECT_EQ(record->CreateBeamCrossSection(), nullptr);
    // The valid type is put back first, so the null result below comes from the values alone:
    // Remove takes one item at index 3 and leaves three values for four names.
    record->m_type = 1;
    record->m_values.Remove(3, 1);
    EXPECT_EQ(record->CreateBeamCrossSection(), nullptr) << "too few values";
}

} // namespace
} // namespace kwokw_fx_cross_sections_block_test
