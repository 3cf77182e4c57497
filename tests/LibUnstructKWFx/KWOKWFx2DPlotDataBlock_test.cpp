/*
 * Writes 2D plot blocks to a database, reads them back, and checks what a block holds after
 * success and after failure. One path goes through WriteToDatabase, a reopen and ReadBlock; the
 * other plants hand-written XML and data files and reads those. The round trip runs twice, with
 * text and with binary data files. The log is shared within a test and log.take() empties it, so a
 * check sees just the messages since the previous take.
 */
#include "KWOKWFx2DPlotDataBlock.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx2_d_plot_data_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

class PlotDataBlock : public kwfxtest::DatabaseFixture, public ::testing::WithParamInterface<bool> {
protected:
    // Copies the array into a vector, so that EXPECT_EQ compares the length and the elements
    // exactly, with no tolerance for rounding.
    std::vector<float> values(const KWFx2DPlotVariable* v) {
        return std::vector<float>(v->m_values.GetDataPtr(), v->m_values.GetDataPtr() + v->m_values.GetNum());
    }
};

// Returns a heap object that the tests hand straight to AddVariable and never delete themselves.
// An empty list gives a variable without values, which is written without a data file.
KWFx2DPlotVariable* variable(int id, const char* name, std::vector<float> values) {
    KWFx2DPlotVariable* v = new KWFx2DPlotVariable;
    v->m_id = id;
    v->m_name = K(name);
    for (float f : values) v->m_values.Add(f);
    return v;
}

// A data file's number counts the variables without values too: Time gets 0001, Empty gets no
// file, and Force still gets 0003.
TEST_P(PlotDataBlock, VariablesRoundTripNumberedOverAllVariables) {
    const bool ascii = GetParam();
    // Has to come before the write, since it decides the format of the data files and with it
    // their extension.
    db->SetAsciiDataFiles(ascii);
    const std::string ext = ascii ? ".txt" : ".dat";
    BlockRef<KWFx2DPlotDataBlock> plot(new KWFx2DPlotDataBlock(nullptr, 7));
    // A name that was never set is null, while one read from a document lacking it is an empty
    // string.
    EXPECT_TRUE(plot->GetPlotName().IsNull());
    plot->SetPlotName(K("Force over time"));
    ASSERT_TRUE(plot->AddVariable(variable(1, "Time", {0.0f, 0.5f, 1.0f})));
    ASSERT_TRUE(plot->AddVariable(variable(2, "Empty", {})));
    // 1e-7 has to come back exactly in text form too; printed with six fixed decimals it would
    // turn into 0.
    ASSERT_TRUE(plot->AddVariable(variable(3, "Force", {10.0f, -2.25f, 1e-7f})));
    // A null variable is refused, and the block can still be written with the three it has.
    EXPECT_FALSE(plot->AddVariable(nullptr));
    ASSERT_TRUE(plot->WriteToDatabase(db.get()));

    auto doc = document("Plot2D\\Plot2D0007.xml");
    const wvk::XmlElement* root = doc->getRootElement("Plot2D");
    EXPECT_EQ(attributes(root),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=7", "Name=Force over time"}));
    const wvk::XmlElement* first = root->firstChildElement("Variable");
    EXPECT_EQ(attributes(first), Lines({"Name=Time", "ID=1"}));
    EXPECT_EQ(attributes(first->firstChildElement("File")),
              Lines({"Filename=Plot2D\\Plot2D0007-0001" + ext, "NumItems=3"}));
    const wvk::XmlElement* second = first->nextSiblingElement("Variable");
    EXPECT_EQ(second->firstChildElement(), nullptr) << "no values, no File";
    const wvk::XmlElement* third = second->nextSiblingElement("Variable");
    EXPECT_EQ(attributes(third->firstChildElement("File")),
              Lines({"Filename=Plot2D\\Plot2D0007-0003" + ext, "NumItems=3"}));
    // The number of the empty variable stays unused; it is not passed on to the next one.
    EXPECT_EQ(entry("Plot2D\\Plot2D0007-0002" + ext), "<missing>");
    // Drops what was logged so far, so that the check after the failed read sees that read's
    // message alone.
    log.take();

    // The same without the empty variable reads back whole.
    BlockRef<KWFx2DPlotDataBlock> full(new KWFx2DPlotDataBlock(nullptr, 8));
    full->SetPlotName(K("Force over time"));
    full->AddVariable(variable(1, "Time", {0.0f, 0.5f, 1.0f}));
    full->AddVariable(variable(3, "Force", {10.0f, -2.25f, 1e-7f}));
    ASSERT_TRUE(full->WriteToDatabase(db.get()));

    // From here the blocks come from what the database has registered, not from the objects above:
    // index 0 is plot 7, index 1 is plot 8.
    reopen();
    // Reading needs a file for every variable, so plot 7 fails whole.
    auto* failed = registered<KWFx2DPlotDataBlock>(KWFX_BLOCK_PLOT_2D, 0);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->ReadBlock());
    EXPECT_EQ(log.take(), Lines({"No data file specified for plot"}));
    EXPECT_EQ(failed->GetNumVariables(), 0) << "a failed read keeps nothing it appended";
    // A second attempt fails the same way and does not pile up the Time variable, which precedes
    // the one without a file.
    EXPECT_FALSE(failed->ReadBlock());
    EXPECT_EQ(failed->GetNumVariables(), 0);
    log.take();

    auto* read = registered<KWFx2DPlotDataBlock>(KWFX_BLOCK_PLOT_2D, 1);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetPlotName(), K("Force over time"));
    ASSERT_EQ(read->GetNumVariables(), 2);
    EXPECT_EQ(read->GetVariable(0)->m_name, K("Time"));
    EXPECT_EQ(values(read->GetVariable(0)), std::vector<float>({0.0f, 0.5f, 1.0f}));
    // The stored ID comes back, not the position: the variable at index 1 has ID 3.
    EXPECT_EQ(read->GetVariable(1)->m_id, 3);
    EXPECT_EQ(values(read->GetVariable(1)), std::vector<float>({10.0f, -2.25f, 1e-7f}));
    EXPECT_EQ(log.take(), Lines());
}

INSTANTIATE_TEST_SUITE_P(DataFiles, PlotDataBlock, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ascii" : "Binary"; });

class PlotDocuments : public kwfxtest::DatabaseFixture {};

TEST_F(PlotDocuments, ReadingDefaultsAndFailures) {
    // Two values, one per line. NumItems has to equal this count, and several variables may name
    // the same file.
    put("v.txt", "1\n2\n");
    put("Plot2D\\Plot2D0001.xml",
        "<Plot2D ID=\"1\"><Variable><File Filename=\"v.txt\" NumItems=\"2\"/></Variable>"
        "<Variable Name=\"b\" ID=\"4\"><File Filename=\"v.txt\" NumItems=\"2\"/></Variable></Plot2D>");
    auto plot = named<KWFx2DPlotDataBlock>(KWFX_BLOCK_PLOT_2D, 1, "Plot2D\\Plot2D0001.xml");
    // Held before the read, so it stays at index 0 and the two variables read land at 1 and 2.
    plot->AddVariable(variable(9, "held", {}));
    ASSERT_TRUE(plot->ReadBlock());
    EXPECT_EQ(plot->GetPlotName(), KWString(L"")) << "a missing Name reads as empty";
    ASSERT_EQ(plot->GetNumVariables(), 3) << "reading appends";
    // A variable without an ID attribute reads as -1.
    EXPECT_EQ(plot->GetVariable(1)->m_id, -1);
    EXPECT_EQ(plot->GetVariable(1)->m_name, KWString(L""));
    EXPECT_EQ(plot->GetVariable(2)->m_id, 4);
    // Valid indexes here are 0 to 2; one step outside on either side gives null.
    EXPECT_EQ(plot->GetVariable(-1), nullptr);
    EXPECT_EQ(plot->GetVariable(3), nullptr);
    plot->FreeData();
    EXPECT_EQ(plot->GetNumVariables(), 0);
    // FreeData drops the variables but leaves the block marked as read, so this flag does not
    // prove that variables are present.
    EXPECT_TRUE(plot->IsDataRead());
    EXPECT_EQ(log.take(), Lines());

    struct Case {
        std::string variables;
        Lines messages;
    };
    // An empty Filename fails with one message. A wrong count fails with two, the detail first: 3
    // items are declared but the file holds 2.
    const Case cases[] = {
        {"<Variable><File Filename=\"\" NumItems=\"2\"/></Variable>", {"No data file specified for plot"}},
        {"<Variable><File Filename=\"v.txt\" NumItems=\"3\"/></Variable>",
         {"Number of specified items (3) does not match number of items (2) in 'Database001\\v.txt'",
          "Error reading plot data"}},
    };
    for (const Case& c : cases) {
        // A good variable precedes the bad one, so the failure comes after something was read and
        // that has to be taken back out.
        put("Plot2D\\Plot2D0002.xml", "<Plot2D ID=\"2\" Name=\"p\"><Variable><File Filename=\"v.txt\" NumItems=\"2\"/>"
                                      "</Variable>" +
                                          c.variables + "</Plot2D>");
        auto bad = named<KWFx2DPlotDataBlock>(KWFX_BLOCK_PLOT_2D, 2, "Plot2D\\Plot2D0002.xml");
        bad->AddVariable(variable(9, "held", {}));
        EXPECT_FALSE(bad->ReadBlock());
        EXPECT_FALSE(bad->IsDataRead());
        EXPECT_EQ(log.take(), c.messages);
        ASSERT_EQ(bad->GetNumVariables(), 1) << "the variables held before stay, the read ones go";
        EXPECT_EQ(bad->GetVariable(0)->m_id, 9);
    }

    // No document was planted under this name. Only the last message is compared; others may come
    // before it.
    auto none = named<KWFx2DPlotDataBlock>(KWFX_BLOCK_PLOT_2D, 3, "Plot2D\\Plot2D0003.xml");
    EXPECT_FALSE(none->ReadBlock());
    EXPECT_EQ(log.take().back(), "Invalid XML");
}

// A plot without variables is valid both ways, and SetNumVariables resets the list instead of
// resizing it.
TEST_F(PlotDocuments, EmptyPlotAndVariableCount) {
    BlockRef<KWFx2DPlotDataBlock> plot(new KWFx2DPlotDataBlock(nullptr, 1));
    ASSERT_TRUE(plot->WriteToDatabase(db.get()));
    auto doc = document("Plot2D\\Plot2D0001.xml");
    // The null name is written as an empty attribute, not left out.
    EXPECT_EQ(attributes(doc->getRootElement()).back(), "Name=");
    EXPECT_EQ(doc->getRootElement()->firstChildElement(), nullptr);
    auto read = named<KWFx2DPlotDataBlock>(KWFX_BLOCK_PLOT_2D, 1, "Plot2D\\Plot2D0001.xml");
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_TRUE(read->IsDataRead());
    EXPECT_EQ(read->GetNumVariables(), 0);

    plot->AddVariable(variable(5, "x", {1.0f}));
    // The variable with ID 5 does not survive: both entries are new, with ID -1 and no values.
    ASSERT_TRUE(plot->SetNumVariables(2));
    ASSERT_EQ(plot->GetNumVariables(), 2);
    EXPECT_EQ(plot->GetVariable(0)->m_id, -1);
    EXPECT_EQ(plot->GetVariable(1)->m_values.GetNum(), 0);
    // A negative count is refused and the two variables stay.
    EXPECT_FALSE(plot->SetNumVariables(-1));
    EXPECT_EQ(plot->GetNumVariables(), 2);
    ASSERT_TRUE(plot->SetNumVariables(0));
    EXPECT_EQ(plot->GetNumVariables(), 0);
    EXPECT_EQ(log.take(), Lines());
}

} // namespace
} // namespace kwokw_fx2_d_plot_data_block_test
