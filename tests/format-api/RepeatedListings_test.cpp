// An open parses each block document it reads metadata from once, however
// often the table of contents names the block (other writers add a line
// each time they write one) and when the database has no table, whose
// folder the open scans: what the open registers and every fetch returns
// stay those of the last line naming a block.

#include "Database_p.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxDatabase.h"
#include "RepeatedListings.h"
#include "TempDir.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace repeated_listings_test {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::File;
using namespace repeatedlistings;

const uint64_t kBlockDensity = KWFxDocumentCall::DenseNodesPerByte(KWFxXmlKind::Block, true);

// What a reader gets of the blocks that hold metadata, fetched after the
// open; "open 0" when it fails. *parses: the block documents the open
// parsed.
std::string contents(const std::string& path, unsigned long* parses = nullptr) {
    std::ostringstream out;
    PtrRef<File> file(new File);
    const unsigned long before = KWFxDatabase::BlockDocumentParses();
    const bool opened = file->open(path.c_str());
    if (parses) *parses = KWFxDatabase::BlockDocumentParses() - before;
    out << "open " << opened << "\n";
    for (size_t d = 0; opened && d < file->databaseCount(); ++d) {
        Database* database = file->database(d);
        out << "blocks";
        for (const Block::BlockType type : {Block::NODES, Block::ELEMENTS, Block::GEOMETRY, Block::RESULT,
                                            Block::RESULTVALUES, Block::SET, Block::TRANSFORMATIONRESULT})
            out << " " << database->blockCount(type);
        out << "\n";
        PtrRef<Block> block = database->blockById(Block::RESULT, 1);
        if (const auto* result = dynamic_cast<const qen::kwfx::ResultBlock*>(block.get())) {
            out << "result " << result->name().toStdString() << " " << result->resultId() << " "
                << result->attribute("unit").toStdString() << " " << result->stateCount();
            for (const int id : result->resultValuesBlocks(0)) out << " " << id;
            out << "\n";
        }
        // Set blocks are counted, not handed out: their metadata as read.
        KWFxDatabase* kernel = database->internal_private()->archiveDatabase();
        if (const auto* set = dynamic_cast<const KWFxSetBlock*>(kernel->GetBlockByID(KWFX_BLOCK_SET, 1)))
            out << "set " << set->GetSetName().ToWvkString().toStdString() << " " << set->GetSetID() << " "
                << set->GetTotalNumItems() << "\n";
        block = database->blockById(Block::TRANSFORMATIONRESULT, 1);
        if (const auto* moves = dynamic_cast<const qen::kwfx::TransformationResultBlock*>(block.get()))
            out << "moves " << moves->name().toStdString() << " " << moves->resultId() << "\n";
    }
    out << "close " << file->close() << "\n";
    return out.str();
}

class RepeatedListings : public ::testing::Test {
protected:
    void SetUp() override {
        formatapitest::instance();
        ASSERT_TRUE(writeModel(m_dir / "model.kwfx"));
    }

    // The model with the documents named padded to just within the block
    // density, its table edited by edit.
    template <class Edit>
    std::string archive(const std::string& fileName, const std::vector<std::string>& padded, Edit edit) {
        std::string names;
        for (const std::string& name : padded) names += name + "\n";
        // Padded once: the packing is what takes the time.
        auto made = m_padded.find(names);
        if (made == m_padded.end()) {
            std::vector<Stored> entries;
            EXPECT_TRUE(paddedEntries(m_dir / "model.kwfx", padded, 20000, kBlockDensity, &entries));
            made = m_padded.emplace(names, entries).first;
        }
        std::vector<Stored> entries = made->second;
        edit(&entries);
        return m_dir.write(fileName, zipOf(entries));
    }

    TempDir m_dir;
    std::map<std::string, std::vector<Stored>> m_padded;
};

std::string* tocOf(std::vector<Stored>* entries) {
    for (Stored& e : *entries)
        if (e.name == kToc) return &e.bytes;
    ADD_FAILURE() << "no table of contents";
    static std::string none;
    return &none;
}

// A table naming the result block 1,000 times, or the set block 20 times,
// each line in turn spelling the document's path with "\" and with "/", its
// document packed just within the block density: the open parses that
// document once, as it does when the table names the block once, and
// registers the block once; what each fetch returns is as there.
TEST_F(RepeatedListings, ATableNamingABlockManyTimesParsesItsDocumentOnce) {
    const struct {
        const char* document;
        const char* type;
        size_t lines;
    } rows[] = {
        {kResults, "Results", 1000},
        {kSet, "Set", 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const std::string once = archive("once.kwfx", {row.document}, [](std::vector<Stored>*) {});
        const std::string repeated = archive("repeated.kwfx", {row.document}, [&](std::vector<Stored>* entries) {
            EXPECT_TRUE(repeatLine(tocOf(entries), row.type, row.lines));
        });
        unsigned long parsesOnce = 0, parsesRepeated = 0;
        const std::string expected = contents(once, &parsesOnce);
        EXPECT_NE(expected.find("open 1"), std::string::npos) << expected;
        EXPECT_NE(expected.find("blocks 1 1 1 1 1 1 1"), std::string::npos) << expected;
        EXPECT_EQ(contents(repeated, &parsesRepeated), expected);
        EXPECT_EQ(parsesOnce, 3u); // the results, set and transformation results documents
        EXPECT_EQ(parsesRepeated, parsesOnce);
    }
}

// A real result block named five times by the table, as writing it five
// times leaves it, beside the other blocks: the open reads the document
// once, and the block reads back as written.
TEST_F(RepeatedListings, ARealResultBlockNamedFiveTimesOpensWhole) {
    const std::string repeated = archive("repeated.kwfx", {}, [](std::vector<Stored>* entries) {
        EXPECT_TRUE(repeatLine(tocOf(entries), "Results", 5));
    });
    unsigned long parsesOnce = 0, parsesRepeated = 0;
    const std::string expected = contents(m_dir / "model.kwfx", &parsesOnce);
    EXPECT_EQ(expected, "open 1\n"
                        "blocks 1 1 1 1 1 1 1\n"
                        "result Temperature 4 K 1 5\n"
                        "set Corner 8 1\n"
                        "moves Moves 6\n"
                        "close 1\n");
    EXPECT_EQ(contents(repeated, &parsesRepeated), expected);
    EXPECT_EQ(parsesRepeated, parsesOnce);
}

// Two documents of result block 1 (the second a copy named "Pressure"),
// the table naming them in turn many times: the last line wins, as each
// line replaces the block of the one before, and each document is parsed
// once. A line naming the document under another ID still fails the open
// where it did, after any number of lines that read it.
TEST_F(RepeatedListings, TheLastLineNamingABlockWinsAndAFailingLineStillFails) {
    const std::string other = "Database000/Results/Results0001-other.xml";
    const auto table = [&](const std::vector<std::string>& files, const char* tail) {
        return archive("table.kwfx", {}, [&](std::vector<Stored>* entries) {
            Stored copy;
            for (const Stored& e : *entries)
                if (e.name == kResults) copy = e;
            copy.name = other;
            copy.bytes.replace(copy.bytes.find("Temperature"), 11, "Pressure");
            entries->push_back(copy);
            std::string* toc = tocOf(entries);
            const std::string line = tocLine(*toc, "Results");
            std::string lines;
            for (const std::string& file : files) lines += "<Results ID=\"1\" File=\"" + file + "\"/>";
            toc->replace(toc->find(line), line.size(), lines + tail);
        });
    };
    const std::string first = "Results\\Results0001.xml", second = "Results\\Results0001-other.xml";
    for (const bool secondLast : {false, true}) {
        std::vector<std::string> files;
        for (int i = 0; i < 200; ++i) files.push_back(i % 2 == secondLast ? second : first);
        unsigned long parses = 0;
        const std::string session = contents(table(files, ""), &parses);
        EXPECT_NE(session.find(secondLast ? "result Pressure 4 K 1 5\n" : "result Temperature 4 K 1 5\n"),
                  std::string::npos)
            << session;
        EXPECT_NE(session.find("blocks 1 1 1 1 1 1 1\n"), std::string::npos) << session;
        EXPECT_EQ(parses, 4u); // the two results documents, the set's, the transformation results'
    }
    formatapitest::LogCapture log;
    unsigned long parses = 0;
    EXPECT_EQ(
        contents(table(std::vector<std::string>(100, first), "<Results ID=\"2\" File=\"Results\\Results0001.xml\"/>"),
                 &parses),
        "open 0\nclose 0\n");
    EXPECT_EQ(parses, 2u);
    bool mismatch = false;
    for (const std::string& line : log.take())
        mismatch = mismatch || line.find("Results block ID 1 in 'Results\\Results0001.xml' does not match ID 2") !=
                                   std::string::npos;
    EXPECT_TRUE(mismatch);
}

// Without a table the open scans the folder: each block document is parsed
// once, the results, set and transformation results documents (padded to
// just within the block density) included, also when the archive holds
// the results document's name twice, and the blocks read as with the table.
TEST_F(RepeatedListings, TheScanOfAFolderParsesEachDocumentOnce) {
    const std::vector<std::string> padded = {kResults, kSet, kTransformationResults};
    const std::string withTable = archive("table.kwfx", padded, [](std::vector<Stored>*) {});
    for (const bool heldTwice : {false, true}) {
        SCOPED_TRACE(heldTwice ? "results held twice" : "each name once");
        size_t documents = 0;
        const std::string scanned = archive("scanned.kwfx", padded, [&](std::vector<Stored>* entries) {
            std::vector<Stored> kept;
            for (const Stored& e : *entries) {
                if (e.name == kToc) continue;
                kept.push_back(e);
                if (heldTwice && e.name == kResults) kept.push_back(e);
            }
            for (const Stored& e : kept) {
                const std::string& n = e.name;
                if (n.compare(0, sizeof kFolder - 1, kFolder) == 0 && n.size() > 4 &&
                    n.compare(n.size() - 4, 4, ".xml") == 0 && n != "Database000/Database.xml")
                    ++documents;
            }
            if (heldTwice) --documents; // one entry, however often listed
            *entries = kept;
        });
        unsigned long parses = 0;
        formatapitest::LogCapture log; // the scan's message
        EXPECT_EQ(contents(scanned, &parses), contents(withTable));
        EXPECT_EQ(documents, 8u);
        EXPECT_EQ(parses, documents);
    }
}

} // namespace
} // namespace repeated_listings_test
