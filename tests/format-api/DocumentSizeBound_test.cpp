// The documents the library reads by itself (the main document, a
// database's document and table of contents, a case's document, properties
// and description, a block's document) stating, truthfully, 512 MiB in a
// few KiB of bzip2: each is refused before anything of it is decoded, and
// the calls give what a damaged copy of the same document gives, the
// archive closed after it. What other writers make of the library's
// archives (7-Zip's bzip2 re-pack, plain and under WinZip AES) and its own
// archives under a password at every level still read as written.

#include "Bzip2Zeros.h"
#include "FormatApiTestSupport.h"
#include "KWFxZipArchive.h"
#include "PeakResident.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace document_size_bound_test {
namespace {

using qen::PtrRef;
using qen::Str;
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

// A database of states, nodes, elements and geometry; a case with a
// description, properties and a snapshot; a user text.
void writeArchive(const std::string& path, const FileSettings& settings) {
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->create(path.c_str(), settings));
    PtrRef<Database> database(new Database(file.get(), "Model", 0));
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

    ASSERT_TRUE(formatapitest::addSampleCase(file.get()));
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
                out << "properties " << set->classType().toStdString() << " "
                    << set->value("projection_type").getString().toStdString() << "\n";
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

struct Entry {
    std::string name;
    std::string bytes;
};

std::vector<Entry> entriesOf(const std::string& path) {
    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    std::vector<Entry> entries;
    for (size_t i = 0; i < zip.GetCount(); ++i) {
        void* data = nullptr;
        size_t size = 0;
        zip.Extract(i, &data, &size);
        entries.push_back({*zip.GetEntryName(i), std::string(static_cast<const char*>(data), size)});
        std::free(data);
    }
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    return entries;
}

void put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string* out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// An entry as it lies in the archive.
struct Stored {
    std::string name;
    int method;
    std::string packed;
    uint32_t crc;
    uint32_t size;
};

Stored deflated(const Entry& e) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, e.bytes.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.bytes.data()));
    z.avail_in = static_cast<uInt>(e.bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size())));
    return {e.name, 8, out, crc, static_cast<uint32_t>(e.bytes.size())};
}

std::string zipOf(const std::vector<Stored>& entries) {
    std::string image, directory;
    for (const Stored& e : entries) {
        const uint32_t offset = static_cast<uint32_t>(image.size());
        std::string fields;
        put16(&fields, e.method == 12 ? 46 : 20);
        put16(&fields, 0);
        put16(&fields, static_cast<uint32_t>(e.method));
        put32(&fields, 0x00210000);
        put32(&fields, e.crc);
        put32(&fields, static_cast<uint32_t>(e.packed.size()));
        put32(&fields, e.size);
        put16(&fields, static_cast<uint32_t>(e.name.size()));
        put16(&fields, 0);
        put32(&image, 0x04034b50);
        image += fields + e.name + e.packed;
        put32(&directory, 0x02014b50);
        put16(&directory, 20);
        directory += fields;
        put16(&directory, 0);
        put16(&directory, 0);
        put16(&directory, 0);
        put32(&directory, 0);
        put32(&directory, offset);
        directory += e.name;
    }
    const uint32_t at = static_cast<uint32_t>(image.size());
    image += directory;
    put32(&image, 0x06054b50);
    put32(&image, 0);
    put16(&image, static_cast<uint32_t>(entries.size()));
    put16(&image, static_cast<uint32_t>(entries.size()));
    put32(&image, static_cast<uint32_t>(directory.size()));
    put32(&image, at);
    put16(&image, 0);
    return image;
}

class DocumentSizeBound : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
    TempDir m_dir;
};

// Each document in turn as a bzip2 entry of 512 MiB of zeros, and beside
// it as a deflated copy whose CRC fails: the same calls fail, with the same
// messages but the file access library's text, in a process whose peak
// memory grows by far less than the document states.
TEST_F(DocumentSizeBound, DocumentsStatingMoreThanDeflateMakesAreRefusedBeforeDecoding) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings());
    const std::vector<Entry> entries = entriesOf(written);
    uint32_t zerosCrc = 0;
    const std::string zeros = qentest::bzip2Zeros(128, &zerosCrc);
    ASSERT_FALSE(zeros.empty());
    ASSERT_LT(zeros.size(), 5000u);
    const uint32_t stated = 512u << 20;

    struct Row {
        const char* document;
        const char* shows; // a line of the session that the refusal leaves
    };
    const Row rows[] = {
        {"KWF.xml", "open 0\n"},
        {"Database000/Database.xml", "open 0\n"},
        {"Database000/Database-TOC.xml", "open 0\n"},
        {"Case0/Case.xml", "open 0\n"},
        {"Case0/KWFxProperties.xml", "open 0\n"},
        {"Case0/Description.html", "open 0\n"},
        {"Database000/Nodes/Nodes0001.xml", "nodes 0\n"},
    };
    const std::string damagedPath = m_dir / "damaged.kwfx", boundPath = m_dir / "bound.kwfx";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document);
        std::vector<Stored> damaged, bound;
        bool found = false;
        for (const Entry& e : entries) {
            damaged.push_back(deflated(e));
            bound.push_back(damaged.back());
            if (e.name != row.document) continue;
            found = true;
            damaged.back().crc ^= 1;
            bound.back() = {e.name, 12, zeros, zerosCrc, stated};
        }
        ASSERT_TRUE(found);
        m_dir.write("damaged.kwfx", zipOf(damaged));
        m_dir.write("bound.kwfx", zipOf(bound));

        formatapitest::LogCapture log;
        bool closed = false;
        std::string expected = contents(damagedPath, Str(), &closed);
        EXPECT_TRUE(closed);
        for (const std::string& line : log.take())
            expected += line.compare(0, kKitError.size(), kKitError) == 0 ? kRefusal + "\n" : line + "\n";
        ASSERT_NE(expected.find(row.shows), std::string::npos) << expected;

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
        EXPECT_LT(growth, size_t(64) << 20);
        EXPECT_EQ(report.substr(newline + 1), expected);
    }
}

// 7-Zip's bzip2 re-pack of the library's archive, plain and under WinZip
// AES (128 and 256 bits), reads as the archive itself.
TEST_F(DocumentSizeBound, SevenZipBzip2RepacksReadAsWritten) {
    const std::string written = m_dir / "written.kwfx";
    writeArchive(written, FileSettings());
    const std::string expected = contents(written);
    ASSERT_NE(expected.find("nodes 3 0,0,0 1,0,0 0,1,0\n"), std::string::npos) << expected;
    ASSERT_NE(expected.find("case 0 View <h1>Stress</h1>\nproperties camera ortho\nsnapshot 16x8\n"), std::string::npos)
        << expected;
    int status = -1;
    formatapitest::run("mkdir '" + m_dir / "x" + "' && cd '" + m_dir / "x" + "' && 7zz x -bd -y '" + written + "'",
                       &status);
    ASSERT_EQ(status, 0);
    for (const char* cipher : {"", "AES128", "AES256"}) {
        SCOPED_TRACE(cipher);
        const std::string repacked = m_dir / (std::string("bzip2") + cipher + ".kwfx");
        const std::string encrypt = *cipher ? std::string(" -mem=") + cipher + " -ppw" : "";
        formatapitest::run("cd '" + m_dir / "x" + "' && 7zz a -bd -tzip -mm=BZip2" + encrypt + " '" + repacked +
                               "' KWF.xml Database000 Case0 UserData",
                           &status);
        ASSERT_EQ(status, 0);
        const std::string listing = formatapitest::run("7zz l -slt '" + repacked + "'" + (*cipher ? " -ppw" : ""));
        ASSERT_NE(listing.find("BZip2"), std::string::npos) << listing;
        formatapitest::LogCapture log;
        EXPECT_EQ(contents(repacked, *cipher ? Str("pw") : Str()), expected);
        EXPECT_EQ(log.take(), std::vector<std::string>());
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

} // namespace
} // namespace document_size_bound_test
