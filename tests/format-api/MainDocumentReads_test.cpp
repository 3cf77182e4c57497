// An open asks for the main document about twice per case; it parses it once
// and answers the rest from that parse, until the session writes it. What
// each read took of the open's bounds is taken again by each answer, so an
// open refused for the documents it reads is still refused, with the same
// messages; and what a session wrote is what the next open reads.

#include "../LibUnstructKWFx/KWFxZipImage.h"
#include "ArchiveEntries.h"
#include "FormatApiTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWOKWFxAccess.h"
#include "PackedStreams.h"
#include "TempDir.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace main_document_reads_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::StateInfoBlock;
using Entry = qentest::ArchiveEntry;
using Lines = std::vector<std::string>;

uint64_t weight(const std::string& xml) {
    return wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
}

// The document with padding before its root's end tag (given one where the
// root has none).
std::string padded(const std::string& xml, const std::string& padding) {
    const size_t end = xml.rfind("</");
    if (end != std::string::npos) return xml.substr(0, end) + padding + xml.substr(end);
    const size_t empty = xml.rfind("/>");
    const size_t name = xml.find('<', xml.find("?>") == std::string::npos ? 0 : xml.find("?>")) + 1;
    const std::string root = xml.substr(name, xml.find_first_of(" />", name) - name);
    return xml.substr(0, empty) + ">" + padding + "</" + root + ">" + xml.substr(empty + 2);
}

// The entries deflated (level 9), those named in replaced with the bytes
// given there.
std::string repacked(const std::vector<Entry>& entries, const std::map<std::string, std::string>& replaced = {}) {
    kwfxtest::Zip zip;
    std::vector<std::string> records;
    for (const Entry& e : entries) {
        const auto replacement = replaced.find(e.name);
        kwfxtest::Item item(e.name, replacement != replaced.end() ? replacement->second : e.bytes, 8);
        if (!item.data.empty()) item.packed = qentest::rawDeflate(item.data, 9);
        records.push_back(zip.add(item));
    }
    zip.end(zip.directory(records), records.size());
    return zip.bytes;
}

// An archive of cases named "View 0" ... with the given ids.
void writeCases(const std::string& path, int count, const char* prefix = "View ") {
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
    for (int id = 0; id < count; ++id) {
        PtrRef<Case> view(new Case(file.get(), (prefix + std::to_string(id)).c_str(), id, 0));
        view->setDescription(("<p>" + std::to_string(id) + "</p>").c_str());
    }
    ASSERT_TRUE(file->close());
}

std::string caseNames(const File& file) {
    std::string names;
    for (size_t i = 0; i < file.fileCaseCount(); ++i) names += file.fileCase(i)->name().toStdString() + ";";
    return names;
}

class MainDocumentReads : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
    TempDir m_dir;
};

// 40 cases whose main document is padded with groups of empty elements and
// a random letter, as densely as deflate lets it stay under the main document's
// density: the open parses it once and reads every
// case.
TEST_F(MainDocumentReads, AnOpenOfManyCasesParsesTheMainDocumentOnce) {
    const std::string written = m_dir / "written.kwfx";
    ASSERT_NO_FATAL_FAILURE(writeCases(written, 40));
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    std::string main;
    for (const Entry& e : entries)
        if (e.name == "KWF.xml") main = e.bytes;
    ASSERT_FALSE(main.empty());

    // The largest groups that stay under the density, some 150,000 nodes
    // (an empty element weighs two).
    std::string dense;
    const auto withGroups = [&main](int group) {
        std::mt19937 random(7);
        std::string padding;
        std::string elements;
        for (int i = 0; i < group; ++i) elements += "<a/>";
        for (int n = 0; n < 75000 / group + 1; ++n) padding += elements + static_cast<char>('a' + random() % 26);
        return padded(main, padding);
    };
    int low = 1, high = 64;
    while (low < high) {
        const int group = (low + high + 1) / 2;
        const std::string document = withGroups(group);
        if (weight(document) >
            qentest::rawDeflate(document, 9).size() * KWFxDocumentCall::DENSE_MAIN_DEFLATED_NODES_PER_BYTE)
            high = group - 1;
        else
            low = group;
    }
    dense = withGroups(low);
    ASSERT_LE(weight(dense),
              qentest::rawDeflate(dense, 9).size() * KWFxDocumentCall::DENSE_MAIN_DEFLATED_NODES_PER_BYTE);
    ASSERT_GT(weight(dense), 150000u);
    ASSERT_GT(weight(dense), (qentest::rawDeflate(dense, 9).size() * 2)) << "deflate packs it densely";
    const std::string path = m_dir.write("dense.kwfx", repacked(entries, {{"KWF.xml", dense}}));

    formatapitest::LogCapture log;
    const unsigned long parsesBefore = KWFxAccess::MainDocumentParses();
    const uint64_t bytesBefore = wvk::XmlDocument::bytesParsedOnThread();
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(path.c_str()));
    EXPECT_EQ(KWFxAccess::MainDocumentParses() - parsesBefore, 1u);
    EXPECT_LT(wvk::XmlDocument::bytesParsedOnThread() - bytesBefore, 2 * dense.size());
    ASSERT_EQ(file->fileCaseCount(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(file->fileCase(i)->name().toStdString(), "View " + std::to_string(i));
        EXPECT_EQ(file->fileCase(i)->description().toStdString(), "<p>" + std::to_string(i) + "</p>");
    }
    EXPECT_TRUE(file->close());
    EXPECT_EQ(log.take(), Lines());
}

// A session that changed the main document, ended by the next open of the
// same File (in that open's call), leaves the archive that open reads:
// the same path shows the new case, another archive its own.
TEST_F(MainDocumentReads, AnOpenAfterAnAppendReadsWhatTheAppendWrote) {
    const std::string first = m_dir / "first.kwfx";
    const std::string second = m_dir / "second.kwfx";
    ASSERT_NO_FATAL_FAILURE(writeCases(first, 1, "First "));
    ASSERT_NO_FATAL_FAILURE(writeCases(second, 2, "Second "));

    PtrRef<File> file(new File);
    const auto append = [&](const std::string& path, int id) {
        ASSERT_TRUE(file->openForAppend(path.c_str()));
        PtrRef<Case> view(new Case(file.get(), ("Added " + std::to_string(id)).c_str(), id, 0));
        ASSERT_EQ(file->fileCaseCount(), size_t(id + 1));
    };
    ASSERT_NO_FATAL_FAILURE(append(first, 1));
    ASSERT_TRUE(file->open(first.c_str()));
    EXPECT_EQ(caseNames(*file), "First 0;Added 1;");

    ASSERT_NO_FATAL_FAILURE(append(first, 2));
    ASSERT_TRUE(file->open(second.c_str()));
    EXPECT_EQ(caseNames(*file), "Second 0;Second 1;");
    ASSERT_TRUE(file->openForAppend(first.c_str()));
    EXPECT_EQ(caseNames(*file), "First 0;Added 1;Added 2;");

    // A rename registered by the close, read by the open that follows.
    file->fileCase(1)->setName("Renamed");
    ASSERT_TRUE(file->open(first.c_str()));
    EXPECT_EQ(caseNames(*file), "First 0;Renamed;Added 2;");
    EXPECT_TRUE(file->close());
}

// The main document and a database's document, each of 196,608 nodes that
// deflate packs far denser than the library's listing documents: the open
// reads the main document again for the database, reaching the 393,216
// dense nodes one call may parse, and is refused at the next read of it, as
// it was before the open answered from its first parse. The third of four
// cases' documents of as many nodes is refused in the middle of the open,
// which ends there with the same messages.
TEST_F(MainDocumentReads, AnOpenRefusedForItsDenseDocumentsStaysRefused) {
    const std::string written = m_dir / "written.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
        PtrRef<Database> database(new Database(file.get(), "Model", 0));
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        ASSERT_TRUE(states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME));
        ASSERT_TRUE(geometry->addElementBlock(0, 2, 7));
        ASSERT_TRUE(database->writeBlock(states.get()) && database->writeBlock(geometry.get()));
        for (int id = 0; id < 4; ++id) PtrRef<Case> view(new Case(file.get(), "View", id, 0));
        ASSERT_TRUE(file->close());
    }
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    const uint64_t nodes = KWFxDocumentCall::DENSE_CALL_MAX / 2;
    ASSERT_EQ(nodes, 196608u);
    const auto paddedTo = [&](const std::string& name) {
        for (const Entry& e : entries) {
            if (e.name != name) continue;
            const uint64_t base = weight(padded(e.bytes, ""));
            // An empty element weighs two nodes.
            std::string padding;
            for (uint64_t i = base; i + 2 <= nodes; i += 2) padding += "<a/>";
            return padded(e.bytes, padding);
        }
        return std::string();
    };
    struct Row {
        std::map<std::string, std::string> dense;
        Lines log;
    };
    const std::string refusal = "Error returned from file access library : Entry is longer than its compressed data "
                                "can hold";
    const Row rows[] = {
        {{{"KWF.xml", paddedTo("KWF.xml")}, {"Database000/Database.xml", paddedTo("Database000/Database.xml")}},
         {refusal, "Error reading main document (KWF.xml) file.", "Given database index was in invalid.",
          "Error reading database (index 0) from file."}},
        {{{"Case0/Case.xml", paddedTo("Case0/Case.xml")},
          {"Case1/Case.xml", paddedTo("Case1/Case.xml")},
          {"Case2/Case.xml", paddedTo("Case2/Case.xml")}},
         {refusal, "Could not extract case document for case at index 2.", "Archive is not open.",
          "Unable to read raw data from 'KWF.xml', file not found.", "Error reading main document (KWF.xml) file.",
          "Error reading case (index 3) from file."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dense.rbegin()->first);
        for (const auto& document : row.dense) {
            ASSERT_LE(weight(document.second), nodes);
            ASSERT_GE(weight(document.second), nodes - 1);
            ASSERT_GT(nodes, qentest::rawDeflate(document.second, 9).size() *
                                 KWFxDocumentCall::DENSE_MAIN_DEFLATED_NODES_PER_BYTE);
        }
        const std::string path = m_dir.write("dense.kwfx", repacked(entries, row.dense));
        formatapitest::LogCapture log;
        PtrRef<File> file(new File);
        EXPECT_FALSE(file->open(path.c_str()));
        EXPECT_EQ(log.take(), row.log);
    }
}

} // namespace
} // namespace main_document_reads_test
