// A block write cut short by memory running out, at each of its allocations
// in turn: it leaves nothing behind, the same write then succeeds, and the
// closed archive opens and lists the block once.

#include "AllocFailureInjector.h"
#include "FormatApiTestSupport.h"
#include "TempDir.h"

#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace kw_fx_block_write_oomtest {
namespace {

using namespace qen;
using namespace qen::kwfx;

const char kToc[] = "Database000/Database-TOC.xml";

struct Archive {
    bool opened = false;
    std::string toc;
    std::vector<std::string> nodeEntries; // entries of Database000/Nodes/
};

// What libzip finds in the archive.
Archive inspect(const std::string& path) {
    Archive archive;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) return archive;
    archive.opened = true;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        if (name.rfind("Database000/Nodes/", 0) == 0) archive.nodeEntries.push_back(name);
    }
    zip_stat_t st;
    zip_file_t* file = zip_stat(zip, kToc, 0, &st) == 0 ? zip_fopen(zip, kToc, 0) : nullptr;
    if (file) {
        archive.toc.resize(st.size);
        if (zip_fread(file, &archive.toc[0], st.size) != static_cast<zip_int64_t>(st.size)) archive.toc.clear();
        zip_fclose(file);
    }
    zip_close(zip);
    return archive;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Quiet {
    Quiet() {
        if (!std::getenv("OOM_VERBOSE")) CoreComponent::logManager()->setDestination(nullptr);
    }
};

struct Case {
    const char* name;
    bool append;   // the block replaces the archive's one
    bool binary;   // data files binary or ASCII (streamed)
    allocfail::Mode mode;
    // Every step-th allocation and the last kTail: a write's bookkeeping
    // after its entries comes last. The Release sweep fails every one of
    // the same sessions' writes, so one case alone is taken whole.
    long step;
};
const long kTail = 16;

const Case kCases[] = {
    {"create_binary_once", false, true, allocfail::ONCE, 1},
    {"create_ascii_once", false, false, allocfail::ONCE, 3},
    {"create_binary_from", false, true, allocfail::FROM, 3},
    {"append_binary_once", true, true, allocfail::ONCE, 2},
    {"append_ascii_once", true, false, allocfail::ONCE, 3},
    {"append_binary_from", true, true, allocfail::FROM, 3},
};

PtrRef<NodeBlock> nodes(float scale) {
    PtrRef<NodeBlock> block(new NodeBlock(1, true));
    std::vector<float> xyz;
    std::vector<int> ids;
    for (int i = 0; i < 6; ++i) {
        xyz.insert(xyz.end(), {scale * i, 1.0f, 2.0f});
        ids.push_back(100 + i);
    }
    block->setNodes(xyz, ids);
    return block;
}

bool writeRest(Database* db) {
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    return geometry->addElementBlockForState(0, 2, 1, 1) && db->writeBlock(geometry.get());
}

// Writes the archive the append cases start from.
bool createBase(const std::string& path, bool binary) {
    FileSettings settings;
    settings.binary = binary;
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), settings)) return false;
    PtrRef<Database> db(new Database(file.get(), "M", 0, Database::SIMULATION_TYPE_STRUCTURAL));
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    return states->addStateInfo(1, "s", 1.0f, StateInfoBlock::TIME) && db->writeBlock(states.get()) &&
           db->writeBlock(nodes(1.0f).get()) && writeRest(db.get()) && file->close();
}

struct Outcome {
    bool first = false;  // the write with the allocation failed
    bool closed = false; // the close
};

// The session with allocation n of the node block's write failed (n = 0:
// none, counting them): the write, then the same write again when it
// failed, and the close.
Outcome session(const Case& c, const std::string& path, long n, long* count) {
    Outcome outcome;
    FileSettings settings;
    settings.binary = c.binary;
    PtrRef<File> file(new File);
    PtrRef<Database> db;
    Database* target = nullptr;
    if (c.append) {
        EXPECT_TRUE(file->openForAppend(path.c_str()));
        target = file->database(0);
    } else {
        EXPECT_TRUE(file->create(path.c_str(), settings));
        db = PtrRef<Database>(new Database(file.get(), "M", 0, Database::SIMULATION_TYPE_STRUCTURAL));
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        EXPECT_TRUE(states->addStateInfo(1, "s", 1.0f, StateInfoBlock::TIME) && db->writeBlock(states.get()));
        target = db.get();
    }
    if (!target) return outcome;
    PtrRef<NodeBlock> block = nodes(2.0f);
    {
        allocfail::Scope scope(n == 0 ? allocfail::COUNT : c.mode, n);
        outcome.first = target->writeBlock(block.get());
        if (count) *count = allocfail::count();
    }
    if (!outcome.first) {
        EXPECT_TRUE(target->writeBlock(block.get())) << "the write again, after allocation " << n;
    }
    if (!c.append) {
        EXPECT_TRUE(writeRest(target));
    }
    outcome.closed = file->close();
    return outcome;
}

// Compression runs on the caller's thread: which allocation fails does not
// depend on the workers' timing.
class NoWorkers {
public:
    NoWorkers() {
        const char* old = std::getenv("QEN_KWFX_WORKERS");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("QEN_KWFX_WORKERS", "0", 1);
    }
    ~NoWorkers() {
        if (m_had)
            setenv("QEN_KWFX_WORKERS", m_old.c_str(), 1);
        else
            unsetenv("QEN_KWFX_WORKERS");
    }

private:
    bool m_had = false;
    std::string m_old;
};

class BlockWriteRetry : public ::testing::TestWithParam<Case> {};

TEST_P(BlockWriteRetry, FailedWriteLeavesNoTraceAndIsWrittenOnceOnRetry) {
    const Case& c = GetParam();
    formatapitest::instance();
    Quiet quiet;
    NoWorkers noWorkers;
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    std::string base;
    if (c.append) {
        ASSERT_TRUE(createBase(path, c.binary));
        base = TempDir::read(path);
    }
    long count = 0;
    ASSERT_TRUE(session(c, path, 0, &count).closed);
    const Archive expected = inspect(path);
    ASSERT_EQ(occurrences(expected.toc, "<Nodes "), 1u);
    ASSERT_EQ(expected.nodeEntries.size(), 3u); // document, points, ids
    ASSERT_GT(count, 0);

    int faults = 0;
    long failedWrites = 0;
    for (long n = 1; n <= count && faults < 3; ++n) {
        if ((n - 1) % c.step != 0 && n <= count - kTail) continue;
        if (c.append)
            dir.write("a.kwfx", base);
        else
            std::remove(path.c_str());
        const Outcome outcome = session(c, path, n, nullptr);
        const std::string at = std::string(c.name) + ", allocation " + std::to_string(n);
        if (!outcome.first) ++failedWrites;
        if (!outcome.closed) {
            // Only a write that said true may leave its failure to the close
            // (its bytes failed to compress); the path then holds what it held.
            const bool kept = outcome.first && TempDir::read(path) == base;
            EXPECT_TRUE(kept) << at << ": the close failed" << (outcome.first ? " and the archive changed" : "");
            if (!kept) ++faults;
            continue;
        }
        const Archive now = inspect(path);
        bool ok = now.opened && occurrences(now.toc, "<Nodes ") == 1 && now.nodeEntries == expected.nodeEntries;
        EXPECT_TRUE(ok) << at << ": the table of contents lists the block " << occurrences(now.toc, "<Nodes ")
                        << " times, " << now.nodeEntries.size() << " entries of its folder\n"
                        << now.toc;
        PtrRef<File> file(new File);
        const bool opened = file->open(path.c_str());
        EXPECT_TRUE(opened) << at << ": the archive does not open";
        Database* db = opened ? file->database(0) : nullptr;
        PtrRef<Block> read = db ? db->blockById(Block::NODES, 1) : PtrRef<Block>();
        const NodeBlock* block = dynamic_cast<const NodeBlock*>(read.get());
        const bool readBack =
            block && block->nodes() == nodes(2.0f)->nodes() && block->nodeIds() == nodes(2.0f)->nodeIds();
        EXPECT_TRUE(readBack) << at << ": the block does not read back as written";
        if (opened) file->close();
        if (!ok || !opened || !readBack) ++faults;
    }
    // The sweep reached the writes' failures.
    EXPECT_GT(failedWrites, 0);
}

INSTANTIATE_TEST_SUITE_P(Kernel, BlockWriteRetry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kw_fx_block_write_oomtest
