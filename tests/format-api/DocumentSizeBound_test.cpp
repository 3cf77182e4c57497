// The documents the library reads by itself (the main document, a
// database's document and table of contents, a case's document, properties
// and description, a block's document) stating, truthfully, 32 or 512 MiB
// in a few hundred bytes of bzip2: each is refused before anything of it is
// decoded, and the calls give what a damaged copy of the same document
// gives, the archive closed after it. One call reads at most 64 MiB of
// documents beyond what deflate makes of their bytes. What other writers
// make of the library's archives (bzip2 re-packs of repetitive documents,
// plain and under WinZip AES, by 7-Zip and by libbz2) and its own archives
// under a password at every level still read as written and take an
// append.

#include "../LibUnstructKWFx/KWFxZipImage.h"
#include "ArchiveEntries.h"
#include "DensePadding.h"
#include "FormatApiTestSupport.h"
#include "KWFxZipArchive.h"
#include "PackedStreams.h"
#include "PeakResident.h"
#include "StoredZip.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "wvk/XmlDocument.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace document_size_bound_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::Variant;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::ElementBlock;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::NodeBlock;
using qen::kwfx::StateInfoBlock;

const std::string kKitError = "Error returned from file access library : ";
const std::string kRefusal = kKitError + "Entry is longer than its compressed data can hold";
const size_t kMiB = size_t(1) << 20;

// n equal rows of a table, as a case description holds them (43 bytes each).
std::string tableRows(size_t n) {
    std::string rows;
    rows.reserve(43 * n);
    for (size_t i = 0; i < n; ++i) rows += "<tr><td>7</td><td>0.5</td><td>1.0</td></tr>";
    return rows;
}

using qentest::bzip2;

// Whether bzip2 packs the bytes more than deflate can: 1032 times.
bool beyondDeflate(const std::string& data) {
    return bzip2(data).size() * 1032 < data.size();
}

// Cases 1 ("Table": a description of tableRows rows) and 2 ("Selection":
// state ids, by default 20,000 times the same), each with a snapshot.
void addRepetitiveCases(File* file, size_t tableRows_, size_t ids) {
    PtrRef<qen::Image> snapshot(new qen::Image);
    const std::vector<unsigned char> rgb(4 * 2 * 3, 200);
    snapshot->setFromRgb(rgb.data(), 4, 2);
    PtrRef<Case> table(new Case(file, "Table", 1, 0));
    table->setDescription(tableRows(tableRows_).c_str());
    table->setSnapshot(snapshot.get());
    PtrRef<Case> selection(new Case(file, "Selection", 2, 0));
    selection->setSnapshot(snapshot.get());
    PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
    PtrRef<qen::PropertySet> states(new qen::PropertySet("state_selection"));
    states->setValue("state_ids", Variant(std::vector<Variant>(ids, Variant(7))));
    properties->addPropertySet(states.get());
    ASSERT_TRUE(selection->setProperties(properties.get()));
}

// The database "Model": a state, three nodes, a triangle and its geometry.
void addModelDatabase(File* file, Database::SimulationType simulation = Database::SIMULATION_TYPE_OTHER,
                      Database::SolutionType solution = Database::SOLUTION_TYPE_OTHER, const Str& description = Str()) {
    PtrRef<Database> database(new Database(file, "Model", 0, simulation, solution, description));
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    ASSERT_TRUE(states->addStateInfo(1, "first", 0.5f, StateInfoBlock::TIME));
    ASSERT_TRUE(database->writeBlock(states.get()));
    PtrRef<NodeBlock> nodes(new NodeBlock(1, true));
    ASSERT_TRUE(nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 2, 3}));
    ASSERT_TRUE(database->writeBlock(nodes.get()));
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    elements->setNodeBlockId(1);
    ASSERT_TRUE(elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}));
    ASSERT_TRUE(database->writeBlock(elements.get()));
    PtrRef<GeometryBlock> geometry(new GeometryBlock(3));
    ASSERT_TRUE(geometry->addElementBlock(0, 2, -1));
    ASSERT_TRUE(database->writeBlock(geometry.get()));
}

// A database of states, nodes, elements and geometry; a case with a
// description, properties and a snapshot; a user text; with tableRows, the
// repetitive cases too.
void writeArchive(const std::string& path, const FileSettings& settings, size_t tableRows_ = 0, size_t ids = 20000) {
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->create(path.c_str(), settings));
    ASSERT_NO_FATAL_FAILURE(addModelDatabase(file.get()));

    ASSERT_TRUE(formatapitest::addSampleCase(file.get()));
    if (tableRows_) addRepetitiveCases(file.get(), tableRows_, ids);
    ASSERT_TRUE(file->addUserTextFile("notes", "solver input"));
    ASSERT_TRUE(file->close());
}

// What a reader gets from the archive through the public calls, one line
// each; *closed, whether the archive was closed at the end of them.
std::string contents(const std::string& path, const Str& password = Str(), bool* closed = nullptr) {
    std::ostringstream out;
    PtrRef<File> file(new File);
    const bool opened = file->open(path.c_str(), password);
    out << "open " << opened << "\n";
    if (opened) {
        for (size_t d = 0; d < file->databaseCount(); ++d) {
            Database* database = file->database(d);
            out << "database " << database->id() << " " << database->name().toStdString() << "\n";
            PtrRef<Block> nodes = database->blockById(Block::NODES, 1);
            const NodeBlock* n = dynamic_cast<const NodeBlock*>(nodes.get());
            out << "nodes " << (n ? n->nodeCount() : 0);
            if (n)
                for (const qen::Vec3f& v : n->nodes()) out << " " << v.x() << "," << v.y() << "," << v.z();
            out << "\n";
            PtrRef<Block> states = database->blockById(Block::STATEINFO, 1);
            const StateInfoBlock* s = dynamic_cast<const StateInfoBlock*>(states.get());
            out << "states " << (s ? s->stateCount() : 0) << " " << (s ? s->stateName(0).toStdString() : "") << "\n";
            out << "elements " << (database->blockById(Block::ELEMENTS, 2).get() != nullptr) << " geometry "
                << database->blockCount(Block::GEOMETRY) << " "
                << (database->blockByIndex(Block::GEOMETRY, 0).get() != nullptr) << "\n";
        }
        for (size_t c = 0; c < file->fileCaseCount(); ++c) {
            const Case* view = file->fileCase(c);
            out << "case " << view->id() << " " << view->name().toStdString() << " "
                << view->description().toStdString() << "\n";
            const qen::PropertySetCollection* properties = view->properties();
            for (size_t i = 0; properties && i < properties->count(); ++i) {
                const qen::PropertySet* set = properties->propertySet(i);
                const Variant projection = set->value("projection_type");
                out << "properties " << set->classType().toStdString() << " "
                    << (projection.type() == Variant::STRING ? projection.getString().toStdString() : "");
                const Variant ids = set->value("state_ids");
                if (ids.type() == Variant::ARRAY)
                    for (const Variant& id : ids.getArray()) out << " " << id.getInt();
                out << "\n";
            }
            PtrRef<const qen::Image> snapshot(view->snapshot());
            out << "snapshot " << (snapshot ? snapshot->width() : 0) << "x" << (snapshot ? snapshot->height() : 0)
                << "\n";
        }
        for (size_t t = 0; t < file->userTextFileCount(); ++t)
            out << "text " << file->userTextFileName(t).toStdString() << " "
                << file->userTextFileContent(t).toStdString() << "\n";
    }
    if (closed) *closed = !file->internal_access() || file->internal_access()->IsClosed();
    out << "close " << file->close() << "\n";
    return out.str();
}

using Entry = qentest::ArchiveEntry;

// The entries as another writer re-packs them: every one with bytes by
// bzip2 (level 9; equal bytes packed once), under WinZip AES-256 when a
// password is given. An entry named in replaced holds the bytes given there.
std::string bzip2Repack(std::vector<Entry> entries, const std::string& password,
                        const std::map<std::string, std::string>& replaced = {}) {
    std::map<std::string, std::string> streams;
    kwfxtest::Zip zip;
    std::vector<std::string> records;
    for (Entry& e : entries) {
        const auto replacement = replaced.find(e.name);
        if (replacement != replaced.end()) e.bytes = replacement->second;
        kwfxtest::Item item(e.name, std::move(e.bytes), 0);
        if (!item.data.empty()) {
            item.method = 12;
            std::string& stream = streams[item.data];
            if (stream.empty()) stream = bzip2(item.data);
            item.packed = stream;
        }
        item.password = password;
        records.push_back(zip.add(item));
    }
    zip.end(zip.directory(records), records.size());
    return zip.bytes;
}

// Appends a user text to the archive (under its password); whether the
// append, the write and the close all succeeded.
bool appendText(const std::string& path, const Str& password) {
    PtrRef<File> file(new File);
    return file->openForAppend(path.c_str(), password) && file->addUserTextFile("more", "appended") && file->close();
}

using storedzip::Stored;
using storedzip::zipOf;

Stored deflated(const Entry& e) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size())));
    return {e.name, 8, qentest::rawDeflate(e.bytes, 6), crc, static_cast<uint32_t>(e.bytes.size())};
}

// The entries deflated, written into dir twice: as damaged.kwfx, where the
// entry of replacement's name fails its CRC, and as replacedName, where
// replacement stands in for it. *damagedSession: what the calls give on the
// damaged copy, the lines log takes in after them included, the file access
// library's errors read as the refusal of a document stating more than it
// may; the archive is closed after them. False when no entry has that name.
bool writeDamagedAndReplaced(const TempDir& dir, const std::vector<Entry>& entries, const Stored& replacement,
                             const std::string& replacedName, formatapitest::LogCapture* log,
                             std::string* damagedSession) {
    std::vector<Stored> damaged, replaced;
    bool found = false;
    for (const Entry& e : entries) {
        damaged.push_back(deflated(e));
        replaced.push_back(damaged.back());
        if (e.name != replacement.name) continue;
        found = true;
        damaged.back().crc ^= 1;
        replaced.back() = replacement;
    }
    dir.write(replacedName, zipOf(replaced));
    bool closed = false;
    *damagedSession = contents(dir.write("damaged.kwfx", zipOf(damaged)), Str(), &closed);
    EXPECT_TRUE(closed);
    for (const std::string& line : log->take())
        *damagedSession += line.compare(0, kKitError.size(), kKitError) == 0 ? kRefusal + "\n" : line + "\n";
    return found;
}

class DocumentSizeBound : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
    TempDir m_dir;
};

// Each document in turn as a bzip2 entry of 512 MiB of zeros (the main
// document also of 32 MiB), and beside it as a deflated copy whose CRC
// fails: the same calls fail, with the same messages but the file access
// library's text, in a process whose peak memory grows by far less than the
// document states.
TEST_F(DocumentSizeBound, DocumentsStatingMoreThanDeflateMakesAreRefusedBeforeDecoding) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings());
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    struct Row {
        const char* document;
        const char* shows; // a line of the session that the refusal leaves
        uint32_t mib = 512; // stated
    };
    const Row rows[] = {
        {"KWF.xml", "open 0\n", 32},
        {"KWF.xml", "open 0\n"},
        {"Database000/Database.xml", "open 0\n"},
        {"Database000/Database-TOC.xml", "open 0\n"},
        {"Case0/Case.xml", "open 0\n"},
        {"Case0/KWFxProperties.xml", "open 0\n"},
        {"Case0/Description.html", "open 0\n"},
        {"Database000/Nodes/Nodes0001.xml", "nodes 0\n"},
    };
    const std::string boundPath = m_dir / "bound.kwfx";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.document) + ", " + std::to_string(row.mib) + " MiB");
        uint32_t zerosCrc = 0;
        const std::string zeros = qentest::bzip2Zeros(row.mib / 4, &zerosCrc);
        ASSERT_FALSE(zeros.empty());
        ASSERT_LT(zeros.size(), row.mib == 32 ? 500u : 5000u);
        const uint32_t stated = row.mib << 20;
        formatapitest::LogCapture log;
        std::string expected;
        ASSERT_TRUE(writeDamagedAndReplaced(m_dir, entries, {row.document, 12, zeros, zerosCrc, stated}, "bound.kwfx",
                                            &log, &expected));
        ASSERT_NE(expected.find(row.shows), std::string::npos) << expected;

        bool closed = false;
        std::string report;
        ASSERT_TRUE(qentest::runInMeasuredChild(
            [&] {
                const size_t before = qentest::peakResident();
                std::string session = contents(boundPath, Str(), &closed);
                const size_t after = qentest::peakResident();
                for (const std::string& line : log.take()) session += line + "\n";
                return std::to_string(closed) + " " + std::to_string(after - std::min(after, before)) + "\n" + session;
            },
            &report));
        const size_t newline = report.find('\n');
        ASSERT_NE(newline, std::string::npos);
        std::istringstream head(report.substr(0, newline));
        int closedThere = 0;
        size_t growth = SIZE_MAX;
        head >> closedThere >> growth;
        EXPECT_EQ(closedThere, 1);
        EXPECT_LT(growth, std::min(size_t(64), size_t(row.mib / 2)) * kMiB);
        EXPECT_EQ(report.substr(newline + 1), expected);
    }
}

// Each document the library parses, padded before its root's end tag with
// 140,000 empty elements (2,000,000 for block documents and properties
// packed by bzip2), which bzip2 or deflate packs to more nodes a byte than
// the library's own documents of the kind come near: a parse would build
// more than 262,144 nodes. Each is refused before any of it reaches the
// parser, the calls giving what a damaged copy of the same document gives,
// the archive closed after it.
TEST_F(DocumentSizeBound, DocumentsDenserInMarkupThanTheLibrarysAreRefusedBeforeParsing) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings());
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    struct Row {
        const char* document;
        const char* shows; // a line of the session that the refusal leaves
        KWFxXmlKind kind;
    };
    const Row rows[] = {
        {"KWF.xml", "open 0\n", KWFxXmlKind::Main},
        {"Database000/Database.xml", "open 0\n", KWFxXmlKind::Database},
        {"Database000/Database-TOC.xml", "open 0\n", KWFxXmlKind::Toc},
        {"Case0/Case.xml", "open 0\n", KWFxXmlKind::Case},
        {"Case0/KWFxProperties.xml", "open 0\n", KWFxXmlKind::Properties},
        {"Database000/Nodes/Nodes0001.xml", "nodes 0\n", KWFxXmlKind::Block},
    };
    const std::string densePath = m_dir / "dense.kwfx";
    for (const Row& row : rows) {
        for (const int method : {12, 8}) {
            SCOPED_TRACE(std::string(row.document) + (method == 12 ? ", bzip2" : ", deflate"));
            std::string padding;
            for (int i = 0; i < (method == 12 && row.kind == KWFxXmlKind::Properties ? 2000000 : 140000); ++i)
                padding += "<a/>";
            const auto entry =
                std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == row.document; });
            ASSERT_NE(entry, entries.end());
            const size_t end = entry->bytes.rfind("</");
            ASSERT_NE(end, std::string::npos);
            const Entry padded{entry->name, entry->bytes.substr(0, end) + padding + entry->bytes.substr(end), 0};
            Stored dense = deflated(padded);
            if (method == 12) {
                dense.method = 12;
                dense.packed = bzip2(padded.bytes);
            }
            const uint64_t nodes = wvk::XmlDocument::parseWeight(
                reinterpret_cast<const unsigned char*>(padded.bytes.data()), padded.bytes.size());
            ASSERT_GT(nodes, KWFxDocumentCall::DENSE_DOCUMENT_MAX);
            ASSERT_GT(nodes, dense.packed.size() * KWFxDocumentCall::DenseNodesPerByte(row.kind, method == 12));

            formatapitest::LogCapture log;
            std::string expected;
            ASSERT_TRUE(writeDamagedAndReplaced(m_dir, entries, dense, "dense.kwfx", &log, &expected));
            ASSERT_NE(expected.find(row.shows), std::string::npos) << expected;

            bool closed = false;
            const uint64_t parsedBefore = wvk::XmlDocument::bytesParsedOnThread();
            std::string session = contents(densePath, Str(), &closed);
            const uint64_t parsed = wvk::XmlDocument::bytesParsedOnThread() - parsedBefore;
            for (const std::string& line : log.take()) session += line + "\n";
            EXPECT_TRUE(closed);
            EXPECT_EQ(session, expected);
            EXPECT_LT(parsed, padding.size());
        }
    }
}

// Each reader weighs its document by its kind's densities (the main
// document, a database's document and table of contents, a case's document
// and properties, a block's document), bzip2 and deflate: padded before its
// root's end tag to more nodes than a dense document may build, just within
// the density it reads as the same document stored does; just beyond it,
// it is refused before any of it reaches the parser, the calls giving what
// a damaged copy gives.
TEST_F(DocumentSizeBound, EachReaderWeighsItsDocumentByItsKindsDensity) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings());
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    const struct {
        const char* document;
        KWFxXmlKind kind;
    } rows[] = {
        {"KWF.xml", KWFxXmlKind::Main},
        {"Database000/Database.xml", KWFxXmlKind::Database},
        {"Database000/Database-TOC.xml", KWFxXmlKind::Toc},
        {"Case0/Case.xml", KWFxXmlKind::Case},
        {"Case0/KWFxProperties.xml", KWFxXmlKind::Properties},
        {"Database000/Nodes/Nodes0001.xml", KWFxXmlKind::Block},
    };
    for (const auto& row : rows) {
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == row.document; });
        ASSERT_NE(entry, entries.end()) << row.document;
        for (const bool bzip2Packed : {true, false}) {
            // Properties' bzip2 density takes millions of elements: their
            // reader shows its kind by deflate's.
            if (bzip2Packed && row.kind == KWFxXmlKind::Properties) continue;
            SCOPED_TRACE(std::string(row.document) + (bzip2Packed ? ", bzip2" : ", deflate"));
            const uint64_t perByte = KWFxDocumentCall::DenseNodesPerByte(row.kind, bzip2Packed);
            const auto both = qentest::padToDensity(entry->bytes, 135000, perByte, bzip2Packed);
            for (const bool within : {true, false}) {
                const qentest::DensePadded& p = within ? both.first : both.second;
                ASSERT_FALSE(p.packed.empty());
                ASSERT_GT(p.nodes, KWFxDocumentCall::DENSE_DOCUMENT_MAX);
                const uint32_t crc = static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(p.document.data()), static_cast<uInt>(p.document.size())));
                const Stored padded{entry->name, bzip2Packed ? 12 : 8, p.packed, crc,
                                    static_cast<uint32_t>(p.document.size())};
                formatapitest::LogCapture log;
                std::string expected;
                bool closedThere = true;
                if (within) {
                    // The same document stored: within every density.
                    std::vector<Stored> stored;
                    for (const Entry& e : entries)
                        stored.push_back(e.name == row.document ? Stored{e.name, 0, p.document, crc, padded.size}
                                                                : deflated(e));
                    m_dir.write("padded.kwfx", zipOf(stored));
                    std::vector<Stored> packed = stored;
                    for (Stored& e : packed)
                        if (e.name == row.document) e = padded;
                    m_dir.write("dense.kwfx", zipOf(packed));
                    expected = contents(m_dir / "padded.kwfx", Str(), &closedThere);
                    for (const std::string& line : log.take()) expected += line + "\n";
                } else {
                    ASSERT_TRUE(writeDamagedAndReplaced(m_dir, entries, padded, "dense.kwfx", &log, &expected));
                }
                const uint64_t parsedBefore = wvk::XmlDocument::bytesParsedOnThread();
                bool closed = false;
                std::string session = contents(m_dir / "dense.kwfx", Str(), &closed);
                const uint64_t parsed = wvk::XmlDocument::bytesParsedOnThread() - parsedBefore;
                for (const std::string& line : log.take()) session += line + "\n";
                EXPECT_EQ(session, expected);
                EXPECT_EQ(closed, closedThere);
                if (within)
                    EXPECT_GT(parsed, p.document.size());
                else
                    EXPECT_LT(parsed, p.document.size());
            }
        }
    }
}

// The densest real content of each kind, sampled: 2,000 states of equal
// one-character names and values with a part each and a result over all of
// them (the densest block documents), and 200 cases of one-character names
// (the densest main document), re-packed by Info-ZIP (-0, -9, -Z bzip2) and
// 7-Zip (Copy, Deflate and BZip2 at -mx=9, AES-256 over both): each reads
// as written; the last takes an append.
TEST_F(DocumentSizeBound, DensestRealContentOfEachKindReadsRepackedByEveryTool) {
    const std::string written = m_dir / "written.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
        PtrRef<Database> database(new Database(file.get(), "v", 0));
        PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
        ASSERT_TRUE(nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
        ASSERT_TRUE(database->writeBlock(nodes.get()));
        PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
        elements->setNodeBlockId(1);
        ASSERT_TRUE(elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}));
        ASSERT_TRUE(database->writeBlock(elements.get()));
        PtrRef<qen::kwfx::ResultValuesBlock> values(
            new qen::kwfx::ResultValuesBlock(5, qen::kwfx::ResultValuesBlock::SCALAR1D, false));
        ASSERT_TRUE(values->setMapToBlockId(1, Block::NODES));
        ASSERT_TRUE(values->setResultValues({1.0f, 1.0f, 1.0f}));
        ASSERT_TRUE(database->writeBlock(values.get()));
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        PtrRef<qen::kwfx::ResultBlock> result(
            new qen::kwfx::ResultBlock(4, qen::kwfx::ResultBlock::SCALAR, qen::kwfx::ResultBlock::NODE_MAPPING));
        result->setName("v");
        result->setResultId(1);
        std::vector<int> ids;
        for (int id = 1; id <= 2000; ++id) {
            ids.push_back(id);
            ASSERT_TRUE(states->addStateInfo(id, "v", 0.5f, StateInfoBlock::TIME));
            ASSERT_TRUE(geometry->addElementBlockForState(0, 2, id, 1));
            ASSERT_TRUE(result->addResultValuesBlock(5, id));
        }
        ASSERT_TRUE(states->addGroupInfo(2001, "v", ids));
        ASSERT_TRUE(database->writeBlock(states.get()));
        ASSERT_TRUE(database->writeBlock(geometry.get()));
        ASSERT_TRUE(database->writeBlock(result.get()));
        std::vector<PtrRef<Case>> cases;
        for (int c = 0; c < 200; ++c) cases.emplace_back(new Case(file.get(), "v", c, 0));
        ASSERT_TRUE(file->close());
    }
    // Cases without a snapshot log so, as written too.
    formatapitest::LogCapture writtenLog;
    const std::string expected = contents(written);
    const std::vector<std::string> expectedLog = writtenLog.take();
    ASSERT_NE(expected.find("open 1\n"), std::string::npos) << expected.substr(0, 200);
    const std::string tree = m_dir / "tree";
    int status = -1;
    formatapitest::run("mkdir '" + tree + "' && cd '" + tree + "' && 7zz x -bd -bso0 -y '" + written + "'", &status);
    ASSERT_EQ(status, 0);
    const struct {
        const char* how;
        const char* command;
        const char* password;
    } tools[] = {
        {"Info-ZIP -0", "zip -q -r -0", ""},
        {"Info-ZIP -9", "zip -q -r -9", ""},
        {"Info-ZIP -Z bzip2", "zip -q -r -9 -Z bzip2", ""},
        {"7-Zip Copy", "7zz a -bd -bso0 -tzip -mm=Copy", ""},
        {"7-Zip Deflate", "7zz a -bd -bso0 -tzip -mm=Deflate -mx=9", ""},
        {"7-Zip BZip2", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9", ""},
        {"7-Zip AES-256 Deflate", "7zz a -bd -bso0 -tzip -mm=Deflate -mx=9 -mem=AES256 -ppw", "pw"},
        {"7-Zip AES-256 BZip2", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9 -mem=AES256 -ppw", "pw"},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.how);
        const std::string repacked = m_dir / "repacked.kwfx";
        formatapitest::run("rm -f '" + repacked + "' && cd '" + tree + "' && " + tool.command + " '" + repacked + "' .",
                           &status);
        ASSERT_EQ(status, 0);
        formatapitest::LogCapture log;
        EXPECT_EQ(contents(repacked, tool.password), expected);
        if (std::string(tool.how) == "7-Zip AES-256 BZip2") {
            EXPECT_TRUE(appendText(repacked, tool.password));
            EXPECT_NE(contents(repacked, tool.password).find("text more appended\n"), std::string::npos);
            log.take();
            continue;
        }
        EXPECT_EQ(log.take(), expectedLog);
    }
}

// Text full of '=' builds no attribute: a database description of 30,000
// "==========" rules (330 KB, some 1.4 KB of deflate) and a case property of
// 300,000 '=' (a few hundred bytes), as written and re-packed by bzip2, plain
// and under WinZip AES-256, read as written.
TEST_F(DocumentSizeBound, TextFullOfEqualsSignsReadsAsWritten) {
    std::string rules, equals(300000, '=');
    for (int i = 0; i < 30000; ++i) rules += "==========\n";
    const std::string written = m_dir / "written.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
        ASSERT_NO_FATAL_FAILURE(addModelDatabase(file.get(), Database::SIMULATION_TYPE_STRUCTURAL,
                                                 Database::SOLUTION_TYPE_STATIC, rules.c_str()));
        PtrRef<Case> view(new Case(file.get(), "View", 1, 0));
        PtrRef<qen::Image> snapshot(new qen::Image);
        const std::vector<unsigned char> rgb(4 * 2 * 3, 200);
        snapshot->setFromRgb(rgb.data(), 4, 2);
        view->setSnapshot(snapshot.get());
        PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
        PtrRef<qen::PropertySet> set(new qen::PropertySet("overlay_image"));
        set->setValue("image_name", Variant(Str(equals.c_str())));
        properties->addPropertySet(set.get());
        ASSERT_TRUE(view->setProperties(properties.get()));
        ASSERT_TRUE(file->close());
    }
    // The session's lines and the property's text.
    const auto read = [](const std::string& path, const Str& password) {
        std::string session = contents(path, password);
        PtrRef<File> file(new File);
        if (file->open(path.c_str(), password) && file->fileCaseCount() == 1 && file->fileCase(0)->properties() &&
            file->fileCase(0)->properties()->count() == 1)
            session += file->fileCase(0)->properties()->propertySet(0)->value("image_name").getString().toStdString();
        file->close();
        return session;
    };
    const std::string expected = read(written, Str());
    ASSERT_NE(expected.find("open 1\ndatabase 0 Model\n"), std::string::npos) << expected.substr(0, 200);
    ASSERT_NE(expected.find("\n" + equals), std::string::npos);
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(*password ? "AES-256" : "plain");
        const std::string path = m_dir / "repacked.kwfx";
        m_dir.write("repacked.kwfx", bzip2Repack(entries, password));
        formatapitest::LogCapture log;
        EXPECT_EQ(read(path, password), expected);
        EXPECT_EQ(log.take(), std::vector<std::string>());
    }
}

// The archive's entries extracted by 7-Zip and packed again by a tool:
// Info-ZIP's zip -Z bzip2, or 7-Zip's BZip2 at its best, plain or under
// WinZip AES-256 with the password pw. The re-pack's path.
std::string toolRepack(const TempDir& dir, const std::string& written, const std::string& how) {
    const std::string tree = dir / ("tree-" + how), repacked = dir / (how + ".kwfx");
    std::string pack = "zip -q -r -Z bzip2 '" + repacked + "' .";
    if (how != "zip")
        pack = std::string("7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9 ") + (how == "7zz-aes" ? "-mem=AES256 -ppw " : "") +
               "'" + repacked + "' .";
    int status = -1;
    formatapitest::run("rm -rf '" + tree + "' '" + repacked + "' && mkdir '" + tree + "' && cd '" + tree +
                           "' && 7zz x -bd -bso0 -y '" + written + "' && " + pack,
                       &status);
    EXPECT_EQ(status, 0) << how;
    const std::string listing =
        formatapitest::run("7zz l -slt '" + repacked + "'" + (how == "7zz-aes" ? " -ppw" : "") + " </dev/null");
    EXPECT_NE(listing.find("BZip2"), std::string::npos) << listing.substr(0, 400);
    return repacked;
}

// Each case's id and name, its visible set ids read as texts, and the user
// texts, one line each; empty when the archive does not open.
std::string casesAndStrings(const std::string& path, const Str& password) {
    PtrRef<File> file(new File);
    if (!file->open(path.c_str(), password)) return "";
    std::string out = "cases " + std::to_string(file->fileCaseCount()) + "\n";
    for (size_t c = 0; c < file->fileCaseCount(); ++c) {
        const Case* view = file->fileCase(c);
        out += std::to_string(view->id()) + " " + view->name().toStdString() + "\n";
        const qen::PropertySetCollection* properties = view->properties();
        for (size_t i = 0; properties && i < properties->count(); ++i) {
            const Variant strings = properties->propertySet(i)->value("visible_set_ids");
            if (strings.type() != Variant::ARRAY) continue;
            out += "strings";
            for (const Variant& item : strings.getArray()) out += " " + item.getString().toStdString();
            out += "\n";
        }
    }
    for (size_t t = 0; t < file->userTextFileCount(); ++t)
        out += "text " + file->userTextFileName(t).toStdString() + "\n";
    out += "close " + std::to_string(file->close()) + "\n";
    return out;
}

// Text full of '=' builds no attribute, where the library writes it in
// quoted values and element text: a case property, an array of many equal
// strings of '=', and cases named by 256 '=' and their number. Each archive
// as written, and re-packed by Info-ZIP and 7-Zip with bzip2 (7-Zip also
// under AES-256), opens, reads as written, takes an append and reads again.
TEST_F(DocumentSizeBound, NamesAndPropertiesFullOfEqualsSignsReadAndTakeAnAppend) {
    struct Row {
        int cases; // each named by 256 '=' and its number
        size_t strings, equals; // a case property of strings of equals '='
        std::vector<std::string> repacks;
    };
    const Row rows[] = {
        {1, 30000, 100, {"zip", "7zz", "7zz-aes"}},
        {1, 50000, 40, {"7zz"}},
        {30, 0, 0, {}},
        {200, 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.cases) + " cases, " + std::to_string(row.strings) + " strings of " +
                     std::to_string(row.equals) + " '='");
        const std::string written = m_dir / "written.kwfx";
        {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
            ASSERT_NO_FATAL_FAILURE(addModelDatabase(file.get()));
            PtrRef<qen::Image> snapshot(new qen::Image);
            snapshot->setFromRgb(std::vector<unsigned char>(4 * 2 * 3, 200).data(), 4, 2);
            for (int c = 0; c < row.cases; ++c) {
                const std::string name = row.strings ? "View" : std::string(256, '=') + std::to_string(c);
                PtrRef<Case> view(new Case(file.get(), name.c_str(), c, 0));
                view->setSnapshot(snapshot.get());
                if (!row.strings) continue;
                PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
                PtrRef<qen::PropertySet> set(new qen::PropertySet("set_selection"));
                set->setValue("visible_set_ids", Variant(std::vector<Variant>(
                                                     row.strings, Variant(Str(std::string(row.equals, '=').c_str())))));
                properties->addPropertySet(set.get());
                ASSERT_TRUE(view->setProperties(properties.get()));
            }
            ASSERT_TRUE(file->close());
        }
        formatapitest::LogCapture log;
        const std::string expected = casesAndStrings(written, Str());
        ASSERT_NE(expected.find("cases " + std::to_string(row.cases) + "\n"), std::string::npos)
            << expected.substr(0, 300);
        if (row.strings)
            ASSERT_NE(expected.find("strings " + std::string(row.equals, '=') + " "), std::string::npos);
        else
            ASSERT_NE(expected.find(std::to_string(row.cases - 1) + " " + std::string(256, '=') +
                                    std::to_string(row.cases - 1) + "\n"),
                      std::string::npos);
        std::vector<std::pair<std::string, Str>> archives = {{written, Str()}};
        for (const std::string& how : row.repacks)
            archives.emplace_back(toolRepack(m_dir, written, how), how == "7zz-aes" ? Str("pw") : Str());
        for (const auto& archive : archives) {
            SCOPED_TRACE(archive.first);
            EXPECT_EQ(casesAndStrings(archive.first, archive.second), expected);
            EXPECT_TRUE(appendText(archive.first, archive.second));
            std::string appended = expected;
            appended.insert(appended.rfind("close "), "text more\n");
            EXPECT_EQ(casesAndStrings(archive.first, archive.second), appended);
        }
        EXPECT_EQ(log.take(), std::vector<std::string>());
    }
}

// 7-Zip's bzip2 re-pack (plain at its best, -mx=9) of the library's
// archive, with a description of 100,000 equal table rows (4.3 MB) and a
// property of 20,000 equal ids, plain and under WinZip AES (128 and 256
// bits), reads as the archive itself; under AES-256 it takes an append.
TEST_F(DocumentSizeBound, SevenZipBzip2RepacksReadAsWritten) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings(), 100000);
    const std::string expected = contents(written);
    ASSERT_NE(expected.find("nodes 3 0,0,0 1,0,0 0,1,0\n"), std::string::npos) << expected;
    ASSERT_NE(expected.find("case 0 View <h1>Stress</h1>\nproperties camera ortho\nsnapshot 16x8\n"), std::string::npos)
        << expected;
    ASSERT_NE(expected.find("case 1 Table " + tableRows(100000) + "\n"), std::string::npos);
    std::string ids;
    for (int i = 0; i < 20000; ++i) ids += " 7";
    ASSERT_NE(expected.find("properties state_selection " + ids + "\n"), std::string::npos);
    int status = -1;
    formatapitest::run("mkdir '" + m_dir / "x" + "' && cd '" + m_dir / "x" + "' && 7zz x -bd -y '" + written + "'",
                       &status);
    ASSERT_EQ(status, 0);
    const std::string appended = m_dir / "appended.kwfx";
    formatapitest::run("cp '" + written + "' '" + appended + "'", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(appendText(appended, Str()));
    const std::string expectedAppended = contents(appended);
    ASSERT_NE(expectedAppended.find("text more appended\n"), std::string::npos) << expectedAppended;
    for (const char* cipher : {"", "AES128", "AES256"}) {
        SCOPED_TRACE(cipher);
        const std::string repacked = m_dir / (std::string("bzip2") + cipher + ".kwfx");
        // At its best (-mx=9: seven passes) once.
        const std::string encrypt = *cipher ? std::string(" -mem=") + cipher + " -ppw" : " -mx=9";
        formatapitest::run("cd '" + m_dir / "x" + "' && 7zz a -bd -tzip -mm=BZip2" + encrypt + " '" + repacked +
                               "' KWF.xml Database000 Case0 Case1 Case2 UserData",
                           &status);
        ASSERT_EQ(status, 0);
        const std::string listing = formatapitest::run("7zz l -slt '" + repacked + "'" + (*cipher ? " -ppw" : ""));
        ASSERT_NE(listing.find("BZip2"), std::string::npos) << listing;
        const Str password = *cipher ? Str("pw") : Str();
        formatapitest::LogCapture log;
        EXPECT_EQ(contents(repacked, password), expected);
        if (std::string(cipher) == "AES256") {
            EXPECT_TRUE(appendText(repacked, password));
            EXPECT_EQ(contents(repacked, password), expectedAppended);
        }
        EXPECT_EQ(log.take(), std::vector<std::string>());
    }
}

// The same documents re-packed by bzip2 at its best (libbz2, level 9): a
// description of 5,000 equal table rows (215 KB) and the properties of
// 20,000 equal ids (some 340 KB), each more than 1032 times its stored
// bytes, plain and under WinZip AES-256: the archive reads as written and
// takes an append.
TEST_F(DocumentSizeBound, Bzip2RepacksOfRepetitiveDocumentsReadAndTakeAnAppend) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings(), 5000);
    const std::string expected = contents(written);
    ASSERT_NE(expected.find("case 1 Table " + tableRows(5000) + "\n"), std::string::npos);
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    for (const char* name : {"Case1/Description.html", "Case2/KWFxProperties.xml"}) {
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
        ASSERT_NE(entry, entries.end()) << name;
        EXPECT_TRUE(beyondDeflate(entry->bytes)) << name << " " << entry->bytes.size();
    }
    const std::string appended = m_dir / "appended.kwfx";
    m_dir.write("appended.kwfx", bzip2Repack(entries, ""));
    ASSERT_TRUE(appendText(appended, Str()));
    const std::string expectedAppended = contents(appended);
    ASSERT_NE(expectedAppended.find("text more appended\n"), std::string::npos) << expectedAppended;
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(*password ? "AES-256" : "plain");
        const std::string path = m_dir / "repacked.kwfx";
        m_dir.write("repacked.kwfx", bzip2Repack(entries, password));
        formatapitest::LogCapture log;
        EXPECT_EQ(contents(path, password), expected);
        EXPECT_TRUE(appendText(path, password));
        EXPECT_EQ(contents(path, password), expectedAppended);
        EXPECT_EQ(log.take(), std::vector<std::string>());
    }
}

// The densest documents the library writes: properties of 100,000 equal
// state ids (1.7 MB of markup, 200,000 elements), re-packed by bzip2 at its
// best (some 370 bytes: 1,070 nodes a byte, under a third of the bound's
// density), plain and under WinZip AES-256, read as written and take an
// append.
TEST_F(DocumentSizeBound, PropertiesOf100000EqualIdsRepackedByBzip2ReadAndTakeAnAppend) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings(), 1, 100000);
    const std::string expected = contents(written);
    std::string ids;
    for (int i = 0; i < 100000; ++i) ids += " 7";
    ASSERT_NE(expected.find("properties state_selection " + ids + "\n"), std::string::npos);
    const std::vector<Entry> entries = qentest::archiveEntries(written);
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(*password ? "AES-256" : "plain");
        const std::string path = m_dir / "repacked.kwfx";
        m_dir.write("repacked.kwfx", bzip2Repack(entries, password));
        formatapitest::LogCapture log;
        EXPECT_EQ(contents(path, password), expected);
        if (*password) {
            EXPECT_TRUE(appendText(path, password));
            EXPECT_NE(contents(path, password).find("text more appended\n"), std::string::npos);
        }
        EXPECT_EQ(log.take(), std::vector<std::string>());
    }
}

// An open of cases whose descriptions each state far more than deflate makes
// of their bzip2, every entry re-packed by bzip2: 20 descriptions of 2 MiB
// of blanks (a few dozen bytes each) read; of 60, the open reads 32 (64 MiB)
// and is refused at the 33rd, before anything of it is decoded. 100 cases
// of 3,000 table rows each (129 KB) read: the main document, which the open
// reads again twice for each case, stays within deflate however many cases
// it lists, and so takes nothing of the open's 64 MiB.
TEST_F(DocumentSizeBound, AnOpenReadsAtMost64MiBOfDocumentsBeyondDeflate) {
    struct Row {
        int cases;
        std::string description;
        bool opens;
    };
    const Row rows[] = {
        {20, std::string(2 * kMiB, ' '), true},
        {60, std::string(2 * kMiB, ' '), false},
        {100, tableRows(3000), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cases);
        ASSERT_TRUE(beyondDeflate(row.description));
        const std::string written = m_dir / "cases.kwfx";
        {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
            for (int id = 0; id < row.cases; ++id) {
                PtrRef<Case> view(new Case(file.get(), "View", id, 0));
                view->setDescription("-");
            }
            ASSERT_TRUE(file->close());
        }
        std::map<std::string, std::string> descriptions;
        for (int id = 0; id < row.cases; ++id)
            descriptions["Case" + std::to_string(id) + "/Description.html"] = row.description;
        const std::vector<Entry> entries = qentest::archiveEntries(written);
        const auto main =
            std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == "KWF.xml"; });
        ASSERT_NE(main, entries.end());
        EXPECT_FALSE(beyondDeflate(main->bytes));
        m_dir.write("repacked.kwfx", bzip2Repack(entries, "", descriptions));

        formatapitest::LogCapture log;
        PtrRef<File> file(new File);
        EXPECT_EQ(file->open((m_dir / "repacked.kwfx").c_str()), row.opens);
        if (row.opens) {
            EXPECT_EQ(log.take(), std::vector<std::string>());
            ASSERT_EQ(file->fileCaseCount(), size_t(row.cases));
            const Str expected(row.description);
            for (size_t i = 0; i < file->fileCaseCount(); ++i)
                EXPECT_TRUE(file->fileCase(i)->description() == expected) << i;
        } else {
            EXPECT_EQ(log.take(),
                      (std::vector<std::string>{
                          kRefusal, "Could not read case description specified in Case.xml.", "Archive is not open.",
                          "Unable to read raw data from 'KWF.xml', file not found.",
                          "Error reading main document (KWF.xml) file.", "Error reading case (index 33) from file."}));
        }
    }
}

// The library's own archives under a password, stored (level 0: each
// entry's bytes are its size and the AES salt, check and MAC) or deflated
// at every level, read as written.
TEST_F(DocumentSizeBound, PasswordArchivesOfEveryLevelRead) {
    const std::string plain = m_dir / "plain.kwfx";
    writeArchive(plain, FileSettings());
    const std::string expected = contents(plain);
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        FileSettings settings;
        settings.password = "pw";
        settings.compressionLevel = level;
        const std::string path = m_dir / ("level" + std::to_string(level) + ".kwfx");
        writeArchive(path, settings);
        formatapitest::LogCapture log;
        EXPECT_EQ(contents(path, Str("pw")), expected);
        EXPECT_EQ(log.take(), std::vector<std::string>());
    }
}

// A geometry information block of 50,000 equal parts, each addPartInfo(0, 1,
// "Part") (ids are stored as given): bzip2 packs its document to some 230
// nodes a byte, beyond the density of blocks without a caller's list, and
// its parse builds more nodes than a dense document may. Re-packed by
// Info-ZIP (zip -Z bzip2) and 7-Zip (BZip2 -mx=9 under AES-256), each also
// without the table of contents (the folder scanned), it reads equal part
// for part, every block of the archive is fetched, and it takes an append
// and reads equal again.
TEST_F(DocumentSizeBound, EqualPartsRepackedByBzip2ReadEqualAndTakeAnAppend) {
    const int parts = 50000;
    const std::string written = m_dir / "parts.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
        ASSERT_NO_FATAL_FAILURE(addModelDatabase(file.get()));
        PtrRef<qen::kwfx::GeometryInfoBlock> info(new qen::kwfx::GeometryInfoBlock(1));
        for (int i = 0; i < parts; ++i) info->addPartInfo(0, 1, "Part");
        ASSERT_TRUE(file->database(0)->writeBlock(info.get()));
        ASSERT_TRUE(file->close());
    }
    // The session's lines, then the parts as read.
    const auto read = [](const std::string& path, const Str& password) {
        std::string session = contents(path, password);
        PtrRef<File> file(new File);
        if (!file->open(path.c_str(), password) || file->databaseCount() != 1) return session + "not opened\n";
        Database* database = file->database(0);
        for (int t = 0; t < Block::ILLEGAL; ++t)
            for (size_t i = 0; t != Block::GEOMETRYINFO && i < database->blockCount(static_cast<Block::BlockType>(t));
                 ++i)
                if (!database->blockByIndex(static_cast<Block::BlockType>(t), i)) session += "not fetched\n";
        PtrRef<Block> block = database->blockById(Block::GEOMETRYINFO, 1);
        const auto* info = dynamic_cast<const qen::kwfx::GeometryInfoBlock*>(block.get());
        if (!info) return session + "no parts\n";
        size_t equal = 0;
        for (size_t p = 0; p < info->partCount(0); ++p)
            if (info->partId(0, p) == 1 && info->partName(0, p) == Str("Part")) ++equal;
        session += "parts " + std::to_string(info->partCount(0)) + " equal " + std::to_string(equal) + "\n";
        file->close();
        return session;
    };
    const std::string expected = read(written, Str());
    ASSERT_NE(expected.find("parts 50000 equal 50000\n"), std::string::npos) << expected;
    // Denser than a block without a caller's list may be, and more
    // nodes than a dense document may build.
    for (const Entry& e : qentest::archiveEntries(written)) {
        if (e.name != "Database000/GeometryInfo/GeometryInfo0001.xml") continue;
        const uint64_t nodes =
            wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(e.bytes.data()), e.bytes.size());
        EXPECT_GT(nodes, KWFxDocumentCall::DENSE_DOCUMENT_MAX);
        EXPECT_GT(nodes, bzip2(e.bytes).size() * KWFxDocumentCall::DENSE_BLOCK_BZIP2_NODES_PER_BYTE);
    }
    const std::string tree = m_dir / "tree";
    int status = -1;
    formatapitest::run("mkdir '" + tree + "' && cd '" + tree + "' && 7zz x -bd -bso0 -y '" + written + "'", &status);
    ASSERT_EQ(status, 0);
    const struct {
        const char* how;
        const char* command;
        const char* password;
        const char* withoutToc; // what leaves the table of contents out
    } tools[] = {
        {"Info-ZIP -Z bzip2", "zip -q -r -9 -Z bzip2", "", " -x Database000/Database-TOC.xml"},
        {"7-Zip AES-256 BZip2", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9 -mem=AES256 -ppw", "pw",
         " '-x!Database000/Database-TOC.xml'"},
    };
    for (const auto& tool : tools) {
        for (const bool scanned : {false, true}) {
            SCOPED_TRACE(tool.how);
            SCOPED_TRACE(scanned ? "without its table of contents" : "with its table of contents");
            const std::string repacked = m_dir / "repacked.kwfx";
            formatapitest::run("rm -f '" + repacked + "' && cd '" + tree + "' && " + tool.command + " '" + repacked +
                                   "' ." + (scanned ? tool.withoutToc : ""),
                               &status);
            ASSERT_EQ(status, 0);
            formatapitest::LogCapture log;
            EXPECT_EQ(read(repacked, tool.password), expected);
            EXPECT_TRUE(appendText(repacked, tool.password));
            std::string appended = expected;
            appended.insert(appended.find("close "), "text more appended\n");
            EXPECT_EQ(read(repacked, tool.password), appended);
            // The scan says so at each open before the append's close
            // writes the table.
            const std::vector<std::string> lines = log.take();
            EXPECT_EQ(lines.empty(), !scanned);
            for (const std::string& line : lines)
                EXPECT_TRUE(scanned && line == "Database TOC file not found; scanning the database folder.") << line;
        }
    }
}

} // namespace
} // namespace document_size_bound_test
