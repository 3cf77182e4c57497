// Memory running out while an open or an append reads a case's or a
// database's documents: the call fails and registers nothing, or it read
// everything the archive holds. An append that closes true has kept it all.
// Each run is judged by what was read and what the archive then holds, not
// by which thread took the failed allocation.

#include "AllocFailureInjector.h"
#include "FormatApiTestSupport.h"
#include "TempDir.h"

#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/ResultBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// The archive layer takes an entry's bytes from malloc, which the injector
// does not reach: this program's malloc fails the n-th call when armed
// (every thread's calls counted, operator new's among them, as the
// injector's new takes its memory from malloc), and is the sanitizer's or
// the C library's otherwise.
extern "C" void* __interceptor_malloc(size_t) __attribute__((weak));
extern "C" void* __libc_malloc(size_t);

// Plain words read with the compiler's atomics: the dynamic linker calls
// malloc before the sanitizer has set itself up.
namespace {
bool g_mallocArmed = false;
long g_mallocSeen = 0;
long g_mallocFailAt = 0;
bool g_mallocFailed = false;
} // namespace

extern "C" __attribute__((no_sanitize("address", "undefined"))) void* malloc(size_t size) {
    if (__atomic_load_n(&g_mallocArmed, __ATOMIC_RELAXED)) {
        const long n = __atomic_add_fetch(&g_mallocSeen, 1, __ATOMIC_RELAXED);
        if (n == __atomic_load_n(&g_mallocFailAt, __ATOMIC_RELAXED)) {
            __atomic_store_n(&g_mallocFailed, true, __ATOMIC_RELAXED);
            return nullptr;
        }
    }
    return __interceptor_malloc ? __interceptor_malloc(size) : __libc_malloc(size);
}

namespace open_reads_whole_oomtest {
namespace {

// Fails the n-th malloc call made in its lifetime (none for 0).
class MallocFailure {
public:
    explicit MallocFailure(long n) {
        __atomic_store_n(&g_mallocSeen, 0, __ATOMIC_SEQ_CST);
        __atomic_store_n(&g_mallocFailed, false, __ATOMIC_SEQ_CST);
        __atomic_store_n(&g_mallocFailAt, n, __ATOMIC_SEQ_CST);
        __atomic_store_n(&g_mallocArmed, true, __ATOMIC_SEQ_CST);
    }
    ~MallocFailure() { __atomic_store_n(&g_mallocArmed, false, __ATOMIC_SEQ_CST); }
    MallocFailure(const MallocFailure&) = delete;
    MallocFailure& operator=(const MallocFailure&) = delete;
    static bool failed() { return __atomic_load_n(&g_mallocFailed, __ATOMIC_SEQ_CST); }
    static long count() { return __atomic_load_n(&g_mallocSeen, __ATOMIC_SEQ_CST); }
};

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::ResultBlock;

std::string text(const qen::Str& s) {
    return s.toUtf8();
}

PtrRef<ResultBlock> resultBlock(int id, const char* name, int resultId) {
    PtrRef<ResultBlock> result(new ResultBlock(id, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    result->setName(name);
    result->setResultId(resultId);
    result->addResultValuesBlock(11, 1);
    result->addAttribute("unit", "K");
    return result;
}

// One database (nodes, a geometry, a state and a result block) and one case
// with a description, a property set and a snapshot.
bool writeArchive(const std::string& path, const char* password = "") {
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.vendorName = "Maker";
    settings.password = password;
    if (!file->create(path.c_str(), settings)) return false;
    bool ok = formatapitest::addSampleDatabase(file.get());
    ok &= file->database(0) && file->database(0)->writeBlock(resultBlock(10, "Temperature", 1).get());
    ok &= formatapitest::addSampleCase(file.get()).get() != nullptr;
    return file->close() && ok;
}

std::string properties(const qen::PropertySetCollection* collection) {
    if (!collection) return "none";
    std::string all;
    for (size_t i = 0; i < collection->count(); ++i) {
        const qen::PropertySet* set = collection->propertySet(i);
        all += text(set->classType()) + "{";
        for (const qen::Str& key : set->allKeys()) all += text(key) + "=" + text(set->value(key).getString()) + ";";
        all += "}";
    }
    return all;
}

std::string results(Database* db) {
    std::string all;
    for (size_t i = 0; i < db->blockCount(Block::RESULT); ++i) {
        const PtrRef<Block> block = db->blockByIndex(Block::RESULT, i);
        const ResultBlock* result = dynamic_cast<const ResultBlock*>(block.get());
        if (!result) return all + "unreadable";
        all += std::to_string(result->blockId()) + ":" + text(result->name()) + "/" +
               std::to_string(result->resultId()) + "/" + text(result->attribute("unit")) + "/" +
               std::to_string(result->stateCount()) + ";";
    }
    return all;
}

// What the open file holds, as a caller reads it (the snapshot is read
// from the archive on request).
std::string contents(File* file) {
    std::string all;
    for (size_t d = 0; d < file->databaseCount(); ++d) {
        Database* db = file->database(d);
        all += "database " + std::to_string(db->id()) + " " + text(db->name()) + " blocks";
        for (int type = Block::NODES; type < Block::ILLEGAL; ++type)
            all += " " + std::to_string(db->blockCount(static_cast<Block::BlockType>(type)));
        all += " results " + results(db) + "\n";
    }
    for (size_t c = 0; c < file->fileCaseCount(); ++c) {
        const Case* fileCase = file->fileCase(c);
        const PtrRef<const qen::Image> snapshot(fileCase->snapshot());
        all += "case " + std::to_string(fileCase->id()) + " " + text(fileCase->name()) + " of " +
               std::to_string(fileCase->databaseId()) + " described '" + text(fileCase->description()) +
               "' properties " + properties(fileCase->properties()) + " snapshot " +
               (snapshot.get() ? std::to_string(snapshot->width()) + "x" + std::to_string(snapshot->height())
                               : std::string("none")) +
               "\n";
    }
    return all;
}

// The entries an open reads for a case and a database, each by the error
// its failed read logs.
struct Entry {
    const char* name;
    const char* message;
};
const Entry kEntries[] = {
    {"Case.xml", "Could not extract case document for case at index 0."},
    {"the description", "Could not read case description specified in Case.xml."},
    {"the properties", "Unable to read properties Xml from archive"},
    {"Database.xml", "Database Xml file not found."},
    {"the table of contents", "Cannot find database TOC file."},
    {"a result block's document", "Error reading block meta data."},
};

bool logged(const std::vector<std::string>& messages, const char* message) {
    for (const std::string& m : messages)
        if (m == message) return true;
    return false;
}

// An open with each of its allocations failed in turn: where it says true,
// it read what the archive holds; where an entry's read ran out of memory,
// it said false and left nothing registered. Every entry's read is met.
TEST(OpenReadsWhole, AnOpenFailsOrReadsEverything) {
    formatapitest::instance();
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    ASSERT_TRUE(writeArchive(path));
    std::string expected;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(path.c_str()));
        expected = contents(file.get());
    }
    ASSERT_NE(expected.find("described '<h1>Stress</h1>' properties camera{projection_type=ortho;}"),
              std::string::npos)
        << expected;
    ASSERT_NE(expected.find("results 10:Temperature/1/K/1;"), std::string::npos) << expected;
    const qen::Str name(path.c_str());
    formatapitest::LogCapture log;
    std::vector<int> met(sizeof kEntries / sizeof kEntries[0], 0);
    int faults = 0;
    long n = 1;
    for (;; ++n) {
        PtrRef<File> file(new File);
        bool opened = false;
        bool failed = false;
        {
            MallocFailure scope(n);
            opened = file->open(name);
            failed = MallocFailure::failed();
        }
        const std::vector<std::string> messages = log.take();
        std::string at = "allocation " + std::to_string(n) + " failed: ";
        std::string fault;
        if (opened) {
            const std::string got = contents(file.get());
            if (got != expected) fault = "the open said true, but read\n" + got;
        } else if (file->databaseCount() != 0 || file->fileCaseCount() != 0) {
            fault = "the open failed, but left databases or cases registered";
        }
        for (size_t i = 0; i < met.size(); ++i) {
            if (!logged(messages, kEntries[i].message)) continue;
            ++met[i];
            if (opened && fault.empty()) fault = std::string("the open said true after its read of ") +
                                                 kEntries[i].name + " failed";
        }
        if (!fault.empty() && ++faults <= 5) ADD_FAILURE() << at << fault;
        file->close();
        if (!failed) break;
    }
    EXPECT_GT(n, 100);
    for (size_t i = 0; i < met.size(); ++i)
        EXPECT_GT(met[i], 0) << "no failed allocation met the read of " << kEntries[i].name;
}

// An append with each allocation of openForAppend failed in turn, then the
// case renamed and a block written: a close that says true leaves every
// document of the archive and the session's work; any other end leaves the
// archive as it was.
TEST(OpenReadsWhole, AnAppendThatClosesKeepsEverything) {
    formatapitest::instance();
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    ASSERT_TRUE(writeArchive(path));
    const std::string old = TempDir::read(path);
    const auto work = [](File* file) {
        Case* fileCase = file->fileCaseCount() == 1 ? file->fileCase(0) : nullptr;
        if (fileCase) fileCase->setName("Renamed");
        Database* db = file->databaseCount() == 1 ? file->database(0) : nullptr;
        return fileCase && db && db->writeBlock(resultBlock(20, "Added", 2).get());
    };
    std::string expected;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(path.c_str()));
        ASSERT_TRUE(work(file.get()));
        ASSERT_TRUE(file->close());
        ASSERT_TRUE(file->open(path.c_str()));
        expected = contents(file.get());
    }
    dir.write("a.kwfx", old);
    ASSERT_NE(expected.find("case 0 Renamed of 0 described '<h1>Stress</h1>' properties camera{projection_type=ortho;} "
                            "snapshot 16x8"),
              std::string::npos)
        << expected;
    ASSERT_NE(expected.find("results 10:Temperature/1/K/1;20:Added/2/K/1;"), std::string::npos) << expected;
    const qen::Str name(path.c_str());
    formatapitest::LogCapture quiet;
    int faults = 0;
    long n = 1;
    for (;; ++n) {
        bool appended = false;
        bool failed = false;
        bool closed = false;
        std::string fault;
        {
            PtrRef<File> file(new File);
            {
                MallocFailure scope(n);
                appended = file->openForAppend(name);
                failed = MallocFailure::failed();
            }
            if (!appended && (file->databaseCount() != 0 || file->fileCaseCount() != 0))
                fault = "openForAppend failed, but left databases or cases registered";
            closed = appended && work(file.get()) && file->close();
        }
        // Each run starts from the old archive: a failed session must have
        // left it so.
        if (closed) {
            PtrRef<File> file(new File);
            const std::string got = file->open(path.c_str()) ? contents(file.get()) : "not opened";
            if (got != expected) fault = "the close said true, but the archive holds\n" + got;
            dir.write("a.kwfx", old);
        } else if (TempDir::read(path) != old) {
            fault = "the session failed, but the archive changed";
            dir.write("a.kwfx", old);
        }
        if (!fault.empty() && ++faults <= 5) ADD_FAILURE() << "allocation " << n << " failed: " << fault;
        quiet.take();
        if (!failed) break;
    }
    EXPECT_GT(n, 100);
}

} // namespace
} // namespace open_reads_whole_oomtest
