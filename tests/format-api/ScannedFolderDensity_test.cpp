// A database without a table of contents is read by scanning its folder:
// each document is read at the density of the block type its root names,
// a root naming none at the density of blocks without a list, so that a few
// KB of bzip2 never build millions of nodes only to be skipped or refused
// later. A document of a listed kind still reads up to its own density.

#include "FormatApiTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWOKWFxDatabase.h"
#include "RepeatedListings.h"
#include "TempDir.h"
#include "qen/kwfx/File.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scanned_folder_density_test {
namespace {

using qen::PtrRef;
using qen::kwfx::File;
using namespace repeatedlistings;

// The densest list of all: cross sections.
const uint64_t kDensest = KWFxDocumentCall::DenseNodesPerByte(KWFxXmlKind::CrossSectionsBlock, true);
// Enough empty elements that a dense document is beyond what a call reads
// of dense documents (those whose own text packs to more bytes take more to
// reach the density).
const size_t kElements = 150000;
const size_t kLongerTextElements = 400000;

struct Opened {
    bool opened = false;
    uint64_t bytesParsed = 0; // what reached the XML parser
};

Opened openArchive(const std::string& path) {
    Opened result;
    const uint64_t before = wvk::XmlDocument::bytesParsedOnThread();
    PtrRef<File> file(new File);
    result.opened = file->open(path.c_str());
    result.bytesParsed = wvk::XmlDocument::bytesParsedOnThread() - before;
    file->close();
    return result;
}

class ScannedFolderDensity : public ::testing::Test {
protected:
    void SetUp() override {
        formatapitest::instance();
        ASSERT_TRUE(writeModel(m_dir / "model.kwfx"));
        for (const qentest::ArchiveEntry& e : qentest::archiveEntries(m_dir / "model.kwfx")) {
            if (e.name == kToc) continue;
            Stored s;
            s.name = e.name;
            s.bytes = e.bytes;
            m_entries.push_back(s);
        }
    }

    // The model without its table, with document (padded to just within
    // perByte of bzip2 before its root's end tag) as the entry name,
    // replacing one so named. Empty when it cannot be padded so.
    std::string scanned(const std::string& name, const std::string& document, uint64_t perByte,
                        size_t elements = kElements) {
        const auto padded = qentest::padToDensity(document, elements, perByte, true);
        if (padded.first.packed.empty()) return std::string();
        m_paddedSize = padded.first.document.size();
        Stored added;
        added.name = name;
        added.bytes = padded.first.document;
        added.packed = padded.first.packed;
        added.bzip2 = true;
        std::vector<Stored> entries;
        for (const Stored& e : m_entries)
            if (e.name != name) entries.push_back(e);
        entries.push_back(added);
        return m_dir.write("scanned.kwfx", zipOf(entries));
    }

    std::string entryBytes(const std::string& name) const {
        for (const Stored& e : m_entries)
            if (e.name == name) return e.bytes;
        return std::string();
    }

    TempDir m_dir;
    std::vector<Stored> m_entries;
    size_t m_paddedSize = 0;
};

// Documents just within the densest list's density: one whose root names
// no block type, a node block's, one of no block type after markup naming
// a cross-section root, one whose name only begins like it. Each open is
// refused before the document is parsed. A cross-section block as dense
// opens, parsed: a listed kind still reads up to its own density. The
// SDK's own model without its table opens.
TEST_F(ScannedFolderDensity, EachDocumentIsReadAtTheDensityOfTheTypeItsRootNames) {
    const struct Row {
        const char* what;
        std::string name;
        std::string document;
        size_t elements;
        bool opens;
    } rows[] = {
        {"a root of no block type", "Database000/Junk/Junk0100.xml", "<Junk ID=\"100\"></Junk>", kElements, false},
        {"a node block", "Database000/Nodes/Nodes0001.xml", entryBytes("Database000/Nodes/Nodes0001.xml"),
         kLongerTextElements, false},
        {"no block type after a comment naming cross sections", "Database000/Junk/Junk0100.xml",
         "<?xml version=\"1.0\"?><!-- <CrossSections ID=\"100\"> --><?CrossSections?><Junk ID=\"100\"></Junk>",
         kLongerTextElements, false},
        {"a name beginning like cross sections", "Database000/Junk/Junk0100.xml",
         "<CrossSectionsX ID=\"100\"></CrossSectionsX>", kElements, false},
        {"a cross-section block", "Database000/CrossSections/CrossSections0100.xml",
         "<CrossSections ID=\"100\"></CrossSections>", kElements, true},
    };
    {
        formatapitest::LogCapture log; // the scan's message
        ASSERT_TRUE(openArchive(m_dir.write("plain.kwfx", zipOf(m_entries))).opened);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(row.document.empty());
        const std::string path = scanned(row.name, row.document, kDensest, row.elements);
        ASSERT_FALSE(path.empty());
        formatapitest::LogCapture log;
        const Opened opened = openArchive(path);
        EXPECT_EQ(opened.opened, row.opens);
        if (row.opens) {
            EXPECT_GE(opened.bytesParsed, m_paddedSize);
        } else {
            EXPECT_LT(opened.bytesParsed, m_paddedSize);
        }
    }
}

// A small document that does not parse fails the open whatever its root.
TEST_F(ScannedFolderDensity, ADocumentThatDoesNotParseFailsTheOpen) {
    for (const char* document : {"<Junk ID=\"1\"><a></Junk>", "<Junk ID=\"1\">", "<!-- <Nodes ID=\"1\"/> -->"}) {
        SCOPED_TRACE(document);
        std::vector<Stored> entries = m_entries;
        Stored bad;
        bad.name = "Database000/Junk/Junk0001.xml";
        bad.bytes = document;
        entries.push_back(bad);
        formatapitest::LogCapture log;
        EXPECT_FALSE(openArchive(m_dir.write("bad.kwfx", zipOf(entries))).opened);
    }
}

} // namespace
} // namespace scanned_folder_density_test
