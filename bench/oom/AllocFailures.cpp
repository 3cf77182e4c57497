// Makes allocations fail in small archive sessions, each run in a child
// process of its own, and judges what every run leaves.
//
//   qen_bench_alloc_failures [folder ($TMPDIR or /tmp)]
//
// Two modes: "one" fails a single allocation, each in turn; "exhausted"
// fails every allocation from the N-th on, as memory that stays gone.
// Each allocation of a session is failed in both modes where it is the
// first 300 (first-use set-up) or from the start of a write's close on
// (where the archive writer and the libraries it calls write for us); in
// between, "one" takes the odd allocations and "exhausted" the even ones,
// so that every allocation is failed once at half the runs
// (QEN_SWEEP_SPLIT=0: all in both modes).
// Allocations are counted from the session's first call, in a process that
// has only started the libraries (so first-use set-up inside a session is
// swept too). The sessions, each over an existing archive at its path:
//   create          a small model (nodes, tetrahedra, vector values, a set,
//                   a case with a snapshot) replacing the archive;
//   read            open, then every database, block, case and text file;
//   append          a state added as README.md's "Adding a state" does it;
//   open-close      open and close, nothing read;
//   append-close    openForAppend and close, nothing added;
//   create-pw, append-pw, read-pw   the same with a password: key
//                   derivation (PBKDF2, 1,000 rounds per encrypted entry)
//                   makes ~50 times the allocations, so these take every one
//                   of the first 1,000 (where the cipher's first use sets
//                   OpenSSL up; QEN_SWEEP_HEAD) and a sample of ~300 spread
//                   over the whole session; then densely, with no worker
//                   threads (QEN_KWFX_WORKERS=0), every allocation from the
//                   start of the close (create-pw, append-pw: where our
//                   writer writes) or of the read of the last
//                   entry (read-pw, whose close makes none; QEN_SWEEP_READS=
//                   all: from the first read after the open) to the end,
//                   but for key derivation's rounds, of which ~100 spread
//                   over that part are taken (see "dense sweeps" below);
//   create-pieces   a level-1 create with a password and a node entry
//                   larger than a piece (100,000 nodes): allocations of
//                   16 KiB or more only (all sizes are ~90,000);
//   image-files     the core library's JPEG and PNG files, saved and loaded.
//
// A session stops at the first call that fails and releases its File
// without close, as a user giving up would. A std::bad_alloc from what
// README.md lets throw (making a Str, a Variant or an object with new) ends
// it as it would a user's code, by unwinding. A run is a fault when the
// child is killed by a signal (abort: SIGABRT, also std::terminate and
// failed assertions), hangs past a safety stop, lets an exception out of a
// public call, reports wrong data as good (every call said true and no more
// errors were logged than without failure, but the archive or what was read
// differs from the run without failure: every database, block, case and
// text file through the API and, without a password, every entry's bytes
// through libzip, KWF.xml's export date and time aside), loses the old
// archive (a write said false, or the session unwound, yet the path does not
// hold the old bytes; or another call said false and the changed archive
// does not read), leaves anything else in its folder (TMPDIR points there),
// or when an open that said true lacks a database, case, text file or
// block. Exits with 1 when any run is a fault.
//
// One line per fault (QEN_SWEEP_PRINT of them per session and mode, 8 by
// default) and a summary line per session and mode. Children run in
// parallel, as many as the affinity mask has cores (QEN_SWEEP_JOBS).
//
// QEN_SWEEP_ONE="append one 123" (a session, "one" or "exhausted", the
// allocation) runs a single session in this process, for a debugger
// (QEN_SWEEP_LOG=1 prints the log); the count can shift by a few where
// worker threads allocate, so QEN_SWEEP_BT=1 makes each child that a signal
// ends print its stack. A fault of a dense sweep is printed with
// "(QEN_KWFX_WORKERS=0)": set that too to run it alone (its count may
// differ from the sweep's by a few there too). QEN_SWEEP_ONLY=
// "append,read" limits the sessions, QEN_SWEEP_DENSE=0 leaves the dense
// sweeps out and "only" runs them alone, QEN_SWEEP_FLOOR sets the smallest
// allocation counted.

#include "qen/CoreComponent.h"
#include "qen/Image.h"
#include "qen/ImageIoJpeg.h"
#include "qen/ImageIoPng.h"
#include "qen/LogDestination.h"
#include "qen/LogManager.h"
#include "qen/PropertySet.h"
#include "qen/PtrRef.h"
#include "qen/Variant.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include "../common/SessionSupport.h"
#include "KeyDerivationRounds.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<bool> g_armed{false};
std::atomic<long> g_seen{0};
long g_failAt = 0; // 0: none fails
bool g_forGood = false; // every allocation from g_failAt on fails
size_t g_floor = 0; // smaller allocations are neither counted nor failed
// The sweep's own bookkeeping on the session's thread.
thread_local bool t_own = false;

// The system's LodePNG dereferences some of its own allocations unchecked
// (lodepng_convert and lodepng_huffman_code_lengths while encoding): a fault
// of that library that no call of ours can avoid. Its direct allocations
// are neither counted nor failed; those it makes through operator new are.
uintptr_t g_lodepngStart = 0, g_lodepngEnd = 0;

int findLodepng(dl_phdr_info* info, size_t, void*) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "liblodepng")) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        g_lodepngStart = info->dlpi_addr + segment.p_vaddr;
        g_lodepngEnd = g_lodepngStart + segment.p_memsz;
    }
    return 1;
}

bool fromLodepng(const void* caller) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(caller);
    return at >= g_lodepngStart && at < g_lodepngEnd;
}

// Key derivation's rounds told apart (see KeyDerivationRounds.h): ~98% of
// a password session's allocations, all alike.
// Where the counting run notes each allocation's kind (1: a round's).
unsigned char* g_roundsOf = nullptr;
long g_roundsCap = 0;

bool fails(size_t size, const void* caller) {
    if (!g_armed.load(std::memory_order_relaxed) || size < g_floor || t_own || fromLodepng(caller)) return false;
    const long n = g_seen.fetch_add(1, std::memory_order_relaxed) + 1;
    if (g_roundsOf && n < g_roundsCap) g_roundsOf[n] = keyrounds::inRounds();
    return g_failAt > 0 && (g_forGood ? n >= g_failAt : n == g_failAt);
}

// A failed allocation sets errno as the C library's does: glibc's own
// callers (thread creation among them) assert on it.
void* refused() {
    errno = ENOMEM;
    return nullptr;
}

} // namespace

extern "C" {
void* malloc(size_t size) {
    return fails(size, __builtin_return_address(0)) ? refused() : __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    const size_t total = size && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    return fails(total, __builtin_return_address(0)) ? refused() : __libc_calloc(count, size);
}
void* realloc(void* old, size_t size) {
    return fails(size, __builtin_return_address(0)) ? refused() : __libc_realloc(old, size);
}
void* memalign(size_t alignment, size_t size) {
    return fails(size, __builtin_return_address(0)) ? refused() : __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    return fails(size, __builtin_return_address(0)) ? refused() : __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (fails(size, __builtin_return_address(0))) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

using namespace qen::kwfx;
using qen::PtrRef;
using qen::Str;
using sessions::readAll;
using sessions::writeAll;

namespace {

// ---------------------------------------------------------------------------
// What a child reports, in memory shared with the parent.

enum Failure { NO_FAILURE, WRITE_FAILED, CALL_FAILED, UNWOUND };

struct Report {
    long allocations;
    int failure;
    int errors; // errors logged during the session
    int exceptionOut;
    int incomplete; // an open said true without all the archive holds
    int ended; // the session function returned or unwound
    int readOk; // verification: the archive opened and read
    uint64_t hash; // what was read (read sessions, verification)
    char call[48]; // the first call that failed or threw
    char detail[96];
    char escape[96]; // the exception that left a call
};

// The archive's shape: counts an open that said true must show.
const int kMaxDatabases = 4;
struct Shape {
    int databases, cases, texts;
    int blocks[kMaxDatabases][Block::ILLEGAL];
};

struct Shared {
    Shape shape[2]; // of the plain and of the password base archive
    Report slots[64];
};
Shared* g_shared = nullptr;

std::atomic<int> g_errors{0};

// Counts errors; prints them in the single-run mode.
class CountingLog : public qen::LogDestination {
public:
    explicit CountingLog(bool print) : m_print(print) {}
    Str targetName() const override { return "sweep"; }
    void log(const qen::LogEvent& event) override {
        if (event.level() == 1) g_errors.fetch_add(1);
        if (m_print) {
            t_own = true;
            std::fprintf(stderr, "[%d] %s\n", event.level(), event.message().toUtf8().c_str());
            t_own = false;
        }
    }

private:
    bool m_print;
};

struct Hash {
    uint64_t value = 1469598103934665603ull;
    void bytes(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T& v) {
        bytes(&v, sizeof v);
    }
    template <class T>
    void add(const std::vector<T>& v) {
        add(v.size());
        if (!v.empty()) bytes(v.data(), v.size() * sizeof(T));
    }
    void add(const Str& s) {
        add(s.size());
        bytes(s.c_str(), s.size() * sizeof(wchar_t));
    }
};

void copyText(char* to, size_t size, const char* text) {
    std::snprintf(to, size, "%s", text);
}

// Thrown on after a std::bad_alloc that a user's code may get: from making
// a Str or Variant (a call's text result too), a new object, the program's
// own containers.
struct Unwound {};

// Called before each step of a session (the dense sweeps fork their runs
// there; null elsewhere).
void (*g_beforeStep)(const char* what) = nullptr;

// The session's steps: public calls, whose failure ends the session, and
// the program's own constructions, which may throw std::bad_alloc.
struct Steps {
    Report* report;
    Shape* shape; // null: no counts to compare

    void failed(int failure, const char* what) {
        if (report->failure != NO_FAILURE) return;
        report->failure = failure;
        copyText(report->call, sizeof report->call, what);
    }
    void escaped(const char* what, const char* type) {
        if (!report->exceptionOut) std::snprintf(report->escape, sizeof report->escape, "%s out of %s", type, what);
        report->exceptionOut = 1;
    }
    template <class F>
    bool call(const char* what, bool write, F f) {
        if (g_beforeStep) g_beforeStep(what);
        bool ok = false;
        try {
            ok = f();
        } catch (const Unwound&) {
            throw;
        } catch (const std::bad_alloc&) {
            escaped(what, "bad_alloc");
            throw;
        } catch (const std::exception&) {
            escaped(what, "exception");
            throw;
        } catch (...) {
            escaped(what, "unknown exception");
            throw;
        }
        if (!ok) failed(write ? WRITE_FAILED : CALL_FAILED, what);
        return ok;
    }
    template <class F>
    bool act(const char* what, F f) {
        return call(what, false, [&] {
            f();
            return true;
        });
    }
    template <class F>
    void make(const char* what, F f) {
        if (g_beforeStep) g_beforeStep(what);
        try {
            f();
        } catch (const std::bad_alloc&) {
            failed(UNWOUND, what);
            throw Unwound();
        } catch (...) {
            escaped(what, "an exception other than bad_alloc");
            throw;
        }
    }
    // A text read: making its Str may throw, as making any Str does.
    template <class F>
    void text(Hash& h, F f) {
        try {
            h.add(f());
        } catch (const std::bad_alloc&) {
            failed(UNWOUND, "a Str made");
            throw Unwound();
        }
    }
    // The archive's text file count; false (the session stops) for the
    // count's failure value, none where the archive holds some.
    bool textCount(File* file, size_t* texts) {
        return call("userTextFileCount", false, [&] {
            *texts = file->userTextFileCount();
            return *texts != 0 || !shape || shape->texts == 0;
        });
    }
    // After an open that said true: whatever the archive holds is there.
    // False when a count gave its failure value: the session stops there.
    bool complete(File* file) {
        if (!shape) return true;
        size_t texts = 0;
        if (!textCount(file, &texts)) return false;
        bool ok = file->databaseCount() == static_cast<size_t>(shape->databases) &&
                  file->fileCaseCount() == static_cast<size_t>(shape->cases) &&
                  texts == static_cast<size_t>(shape->texts);
        for (int d = 0; ok && d < shape->databases; ++d) {
            Database* database = file->database(static_cast<size_t>(d));
            ok = database != nullptr;
            for (int t = 0; ok && t < Block::ILLEGAL; ++t)
                ok = database->blockCount(static_cast<Block::BlockType>(t)) == static_cast<size_t>(shape->blocks[d][t]);
        }
        if (!ok && !report->incomplete) {
            report->incomplete = 1;
            copyText(report->detail, sizeof report->detail, "counts after the open");
        }
        return true;
    }
};

// ---------------------------------------------------------------------------
// Reading everything an archive holds into a hash.

bool readBlock(Steps& s, Database* database, Block::BlockType type, size_t index, Hash& h) {
    PtrRef<Block> block;
    if (!s.call("blockByIndex", false, [&] { return bool(block = database->blockByIndex(type, index)); })) {
        if (!s.report->detail[0])
            std::snprintf(s.report->detail, sizeof s.report->detail, "block %zu of type %d", index, int(type));
        return false;
    }
    h.add(block->blockId());
    h.add(static_cast<int>(block->blockType()));
    switch (type) {
    case Block::NODES: {
        const NodeBlock* b = static_cast<const NodeBlock*>(block.get());
        return s.act("nodes", [&] {
            const std::vector<qen::Vec3f> nodes = b->nodes();
            h.add(nodes.size());
            for (const qen::Vec3f& v : nodes) {
                h.add(v.x());
                h.add(v.y());
                h.add(v.z());
            }
            h.add(b->nodeIds());
        });
    }
    case Block::ELEMENTS: {
        const ElementBlock* b = static_cast<const ElementBlock*>(block.get());
        h.add(b->nodeBlockId());
        h.add(b->elementCount());
        h.add(b->elementGroupCount());
        for (size_t g = 0; g < b->elementGroupCount(); ++g) {
            std::vector<int> nodes, ids;
            h.add(static_cast<int>(b->elementGroupType(g)));
            if (!s.call("elementGroup", false, [&] { return b->elementGroup(g, &nodes, &ids); })) return false;
            h.add(nodes);
            h.add(ids);
        }
        return true;
    }
    case Block::GEOMETRY: {
        const GeometryBlock* b = static_cast<const GeometryBlock*>(block.get());
        return s.act("geometry", [&] {
            h.add(b->geometryCountPerState());
            h.add(b->stateCount());
            for (size_t g = 0; g < b->geometryCountPerState(); ++g)
                for (size_t st = 0; st < b->stateCount(); ++st) {
                    h.add(b->partCount(g, st));
                    h.add(b->elementBlockIds(g, st));
                }
        });
    }
    case Block::GEOMETRYINFO: {
        const GeometryInfoBlock* b = static_cast<const GeometryInfoBlock*>(block.get());
        return s.act("geometry info", [&] {
            for (size_t g = 0; g < b->geometryCountPerState(); ++g)
                for (size_t p = 0; p < b->partCount(g); ++p) {
                    h.add(b->partId(g, p));
                    s.text(h, [&] { return b->partName(g, p); });
                }
        });
    }
    case Block::RESULT: {
        const ResultBlock* b = static_cast<const ResultBlock*>(block.get());
        return s.act("result", [&] {
            h.add(static_cast<int>(b->resultType()));
            h.add(static_cast<int>(b->resultMapping()));
            s.text(h, [&] { return b->name(); });
            h.add(b->resultId());
            h.add(b->stateCount());
            for (size_t st = 0; st < b->stateCount(); ++st) {
                h.add(b->stateId(st));
                h.add(b->resultValuesBlocks(st));
            }
        });
    }
    case Block::RESULTVALUES: {
        const ResultValuesBlock* b = static_cast<const ResultValuesBlock*>(block.get());
        return s.act("result values", [&] {
            h.add(b->mapToBlockId());
            h.add(static_cast<int>(b->dimension()));
            h.add(b->resultValues());
            h.add(b->mapToItemIds());
        });
    }
    case Block::STATEINFO: {
        const StateInfoBlock* b = static_cast<const StateInfoBlock*>(block.get());
        return s.act("state info", [&] {
            for (size_t st = 0; st < b->stateCount(); ++st) {
                h.add(b->stateId(st));
                s.text(h, [&] { return b->stateName(st); });
                h.add(b->stateReferenceValue(st));
                h.add(static_cast<int>(b->stateReferenceValueType(st)));
            }
            for (size_t g = 0; g < b->groupCount(); ++g) {
                h.add(b->groupId(g));
                s.text(h, [&] { return b->groupName(g); });
                h.add(b->groupStateIds(g));
            }
        });
    }
    default:
        return true;
    }
}

void addImage(Hash& h, const qen::Image* image) {
    h.add(image ? image->width() : 0u);
    h.add(image ? image->height() : 0u);
    if (image && image->rawPointer()) h.bytes(image->rawPointer(), image->byteCount());
}

bool readCase(Steps& s, const Case* fileCase, Hash& h) {
    return s.act("case", [&] {
        h.add(fileCase->id());
        h.add(fileCase->databaseId());
        s.text(h, [&] { return fileCase->name(); });
        s.text(h, [&] { return fileCase->description(); });
        const qen::PropertySetCollection* properties = fileCase->properties();
        h.add(properties ? properties->count() : size_t(0));
        for (size_t p = 0; properties && p < properties->count(); ++p) {
            const qen::PropertySet* set = properties->propertySet(p);
            s.text(h, [&] { return set->classType(); });
            // Keys and values are Str and Variant objects: making them may throw.
            std::vector<Str> keys;
            s.make("keys", [&] { keys = set->allKeys(); });
            for (const Str& key : keys) {
                h.add(key);
                s.make("value", [&] {
                    const qen::Variant value = set->value(key);
                    h.add(static_cast<int>(value.type()));
                    if (value.type() == qen::Variant::STRING) h.add(value.getString());
                });
            }
        }
        addImage(h, fileCase->snapshot());
        h.add(fileCase->imageCount());
        for (size_t i = 0; i < fileCase->imageCount(); ++i) {
            s.text(h, [&] { return fileCase->imageName(i); });
            addImage(h, fileCase->image(i));
        }
    });
}

// Every database, block, case and text file of the open archive.
bool readAllOf(Steps& s, File* file, Hash& h) {
    h.add(file->databaseCount());
    for (size_t d = 0; d < file->databaseCount(); ++d) {
        Database* database = nullptr;
        if (!s.call("database", false, [&] { return (database = file->database(d)) != nullptr; })) return false;
        if (!s.act("database", [&] {
                h.add(database->id());
                s.text(h, [&] { return database->name(); });
            }))
            return false;
        for (int t = 0; t < Block::ILLEGAL; ++t) {
            const Block::BlockType type = static_cast<Block::BlockType>(t);
            const size_t count = database->blockCount(type);
            h.add(count);
            // A set block is counted but not handed out to readers.
            for (size_t i = 0; type != Block::SET && i < count; ++i)
                if (!readBlock(s, database, type, i, h)) return false;
        }
    }
    h.add(file->fileCaseCount());
    for (size_t c = 0; c < file->fileCaseCount(); ++c) {
        const Case* fileCase = nullptr;
        if (!s.call("fileCase", false, [&] { return (fileCase = file->fileCase(c)) != nullptr; })) return false;
        if (!readCase(s, fileCase, h)) return false;
    }
    size_t texts = 0;
    if (!s.textCount(file, &texts)) return false;
    h.add(texts);
    for (size_t t = 0; t < texts; ++t)
        if (!s.act("user text file", [&] {
                s.text(h, [&] { return file->userTextFileName(t); });
                s.text(h, [&] { return file->userTextFileContent(t); });
            }))
            return false;
    return true;
}

// The text of an element blanked: the export's date and time.
void blank(std::string& text, const char* element) {
    const std::string open = std::string("<") + element + ">", close = std::string("</") + element + ">";
    const size_t from = text.find(open);
    const size_t to = from == std::string::npos ? from : text.find(close, from);
    if (to != std::string::npos) std::fill(text.begin() + long(from + open.size()), text.begin() + long(to), '#');
}

// The central directory's names and sizes and, without a password, every
// entry's CRC-32 and bytes, as libzip reads them ("KWF.xml" without the
// time of the export).
bool zipContent(const std::string& path, bool withBytes, Hash& h) {
    int error = 0;
    // Stricter than the library's own open, which leaves this check to its
    // reader: every archive judged here is one the library wrote, whose
    // local headers all hold their CRC and sizes.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return false;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::string bytes;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t st;
        ok = zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0;
        if (!ok) break;
        const std::string name = st.name;
        h.bytes(name.data(), name.size());
        h.add(static_cast<uint64_t>(st.size));
        if (!withBytes) continue;
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        ok = entry != nullptr;
        bytes.assign(st.size, '\0');
        ok = ok && zip_fread(entry, &bytes[0], st.size) == static_cast<zip_int64_t>(st.size);
        if (entry) zip_fclose(entry);
        if (name == "KWF.xml") {
            blank(bytes, "ExportDate");
            blank(bytes, "ExportTime");
        } else {
            h.add(st.crc);
        }
        h.bytes(bytes.data(), bytes.size());
    }
    zip_discard(archive);
    return ok;
}

// ---------------------------------------------------------------------------
// The archives and sessions.

const char* const kPassword = "sweep";
const size_t kCreateNodes = 1000;
const size_t kPiecedNodes = 100000;

// The arrays of the sessions, made before any allocation fails.
struct Arrays {
    std::vector<float> beam, beamX; // README's beam: coordinates, x per node
    std::vector<int> hexahedra;
    std::vector<float> nodes, pieced, values;
    std::vector<int> tetrahedra, members;
    PtrRef<qen::Image> snapshot;
};
Arrays g_arrays;

const int NX = 4, NY = 3, NZ = 2;
int beamNode(int i, int j, int k) {
    return (k * (NY + 1) + j) * (NX + 1) + i;
}

std::vector<float> coordinates(size_t nodes, int seed) {
    std::vector<float> xyz(3 * nodes);
    for (size_t i = 0; i < xyz.size(); ++i)
        xyz[i] = static_cast<float>((i * 7919 + static_cast<size_t>(seed) * 104729) % 100003) / 7.0f;
    return xyz;
}

bool makeArrays() {
    Arrays& a = g_arrays;
    for (int k = 0; k <= NZ; ++k)
        for (int j = 0; j <= NY; ++j)
            for (int i = 0; i <= NX; ++i) {
                a.beam.insert(a.beam.end(), {0.25f * i, 0.1f * j, 0.1f * k});
                a.beamX.push_back(0.25f * i);
            }
    for (int k = 0; k < NZ; ++k)
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i)
                a.hexahedra.insert(a.hexahedra.end(),
                                   {beamNode(i, j, k), beamNode(i + 1, j, k), beamNode(i + 1, j + 1, k),
                                    beamNode(i, j + 1, k), beamNode(i, j, k + 1), beamNode(i + 1, j, k + 1),
                                    beamNode(i + 1, j + 1, k + 1), beamNode(i, j + 1, k + 1)});
    a.nodes = coordinates(kCreateNodes, 1);
    a.pieced = coordinates(kPiecedNodes, 3);
    const size_t elements = 2 * kCreateNodes;
    for (size_t i = 0; i < 4 * elements; ++i) a.tetrahedra.push_back(static_cast<int>(i % kCreateNodes));
    for (size_t i = 0; i < elements; ++i) a.members.push_back(static_cast<int>(i));
    for (size_t i = 0; i < 3 * kCreateNodes; ++i) a.values.push_back(static_cast<float>(i) * 0.5f);
    a.snapshot = new qen::Image;
    unsigned char* rgba = a.snapshot->allocateRgba(96, 64);
    if (!rgba) return false;
    for (size_t i = 0; i < 96 * 64 * 4; ++i) rgba[i] = static_cast<unsigned char>(i * 31);
    return true;
}

// README's beam archive: two states, nodes, hexahedra, a geometry, a
// temperature and a displacement, a case with a camera and a text file.
bool writeBeam(const std::string& path, bool password) {
    const Arrays& a = g_arrays;
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.vendorName = "Qen";
    settings.applicationName = "beam_example";
    if (password) settings.password = kPassword;
    if (!file->create(path.c_str(), settings)) return false;
    PtrRef<Database> db(new Database(file.get(), "Beam", 0, Database::SIMULATION_TYPE_STRUCTURAL));
    bool ok = true;
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    ok &= states->addStateInfo(1, "Half load", 0.5f, StateInfoBlock::TIME);
    ok &= states->addStateInfo(2, "Full load", 1.0f, StateInfoBlock::TIME);
    ok &= db->writeBlock(states.get());
    PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
    ok &= nodes->setNodes(a.beam);
    ok &= db->writeBlock(nodes.get());
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    elements->setNodeBlockId(1);
    ok &= elements->addElements(ElementBlock::HEXAHEDRONS, a.hexahedra);
    ok &= db->writeBlock(elements.get());
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    for (int state = 1; state <= 2; ++state) ok &= geometry->addElementBlockForState(0, 2, state, 1);
    ok &= db->writeBlock(geometry.get());
    PtrRef<ResultBlock> temperature(new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    temperature->setName("Temperature");
    temperature->setResultId(1);
    PtrRef<ResultBlock> displacement(new ResultBlock(20, ResultBlock::DISPLACEMENT, ResultBlock::NODE_MAPPING));
    displacement->setName("Displacement");
    displacement->setResultId(2);
    for (int state = 1; state <= 2; ++state) {
        const float load = 0.5f * static_cast<float>(state);
        std::vector<float> scalars, vectors;
        for (float x : a.beamX) {
            scalars.push_back(20.0f + 60.0f * load * x);
            vectors.insert(vectors.end(), {0.0f, 0.0f, -0.01f * load * x * x});
        }
        PtrRef<ResultValuesBlock> s(new ResultValuesBlock(10 + state, ResultValuesBlock::SCALAR1D, false));
        ok &= s->setMapToBlockId(1, Block::NODES) && s->setResultValues(scalars) && db->writeBlock(s.get());
        ok &= temperature->addResultValuesBlock(10 + state, state);
        PtrRef<ResultValuesBlock> v(new ResultValuesBlock(20 + state, ResultValuesBlock::VECTOR3D, false));
        ok &= v->setMapToBlockId(1, Block::NODES) && v->setResultValues(vectors) && db->writeBlock(v.get());
        ok &= displacement->addResultValuesBlock(20 + state, state);
    }
    ok &= db->writeBlock(temperature.get());
    ok &= db->writeBlock(displacement.get());
    PtrRef<Case> view(new Case(file.get(), "Front view", 0, db->id()));
    PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
    camera->setValue("projection_type", qen::Variant("ortho"));
    PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
    properties->addPropertySet(camera.get());
    ok &= view->setProperties(properties.get());
    ok &= file->addUserTextFile("solver.log", "Converged in 12 iterations.\n");
    return file->close() && ok;
}

enum Kind {
    CREATE,
    READ,
    APPEND,
    OPEN_CLOSE,
    APPEND_CLOSE,
    CREATE_PW,
    APPEND_PW,
    READ_PW,
    CREATE_PIECES,
    IMAGE_FILES,
    KIND_COUNT
};
const char* const kKindNames[] = {"create",    "read",      "append",  "open-close",    "append-close",
                                  "create-pw", "append-pw", "read-pw", "create-pieces", "image-files"};

// Allocations smaller than this are neither counted nor failed.
size_t floorOf(Kind kind) {
    if (const char* floor = std::getenv("QEN_SWEEP_FLOOR")) return std::strtoul(floor, nullptr, 10);
    return kind == CREATE_PIECES ? 16u << 10 : 0;
}

bool withPassword(Kind kind) {
    return kind == CREATE_PW || kind == APPEND_PW || kind == READ_PW || kind == CREATE_PIECES;
}
bool writes(Kind kind) {
    return kind == CREATE || kind == APPEND || kind == APPEND_CLOSE || kind == CREATE_PW || kind == APPEND_PW ||
           kind == CREATE_PIECES;
}
bool reads(Kind kind) {
    return kind == READ || kind == READ_PW;
}

// A create: today's small model (or the pieced nodes at level 1).
bool createSession(Steps& s, const std::string& path, bool password, bool pieced) {
    const Arrays& a = g_arrays;
    PtrRef<File> file;
    FileSettings settings;
    Str name, dbName, none, setName, caseName, description;
    std::vector<int> groupStates;
    s.make("File", [&] {
        file = new File;
        name = path.c_str();
        dbName = "db1";
        setName = "all";
        caseName = "sweep";
        description = "<p>swept</p>";
        if (password) settings.password = kPassword;
        groupStates.push_back(1);
    });
    settings.compressionLevel = pieced ? 1 : 5;
    if (!s.call("create", false, [&] { return file->create(name, settings); })) return false;
    PtrRef<Database> database;
    PtrRef<NodeBlock> nodes;
    PtrRef<StateInfoBlock> states;
    PtrRef<GeometryBlock> geometry;
    s.make("blocks", [&] {
        database = new Database(file.get(), dbName, 1);
        nodes = new NodeBlock(1, false);
        states = new StateInfoBlock;
        geometry = new GeometryBlock(1);
    });
    if (!s.call("setNodes", false, [&] { return nodes->setNodes(pieced ? a.pieced : a.nodes); }) ||
        !s.call("writeBlock nodes", true, [&] { return database->writeBlock(nodes.get()); }) ||
        !s.call("addStateInfo", false, [&] { return states->addStateInfo(1, none, 0.0f, StateInfoBlock::TIME); }) ||
        !s.call("addGroupInfo", false, [&] { return states->addGroupInfo(2, none, groupStates); }) ||
        !s.call("addElementBlock", false, [&] { return geometry->addElementBlock(0, 2, 7); }) ||
        !s.call("writeBlock states", true, [&] { return database->writeBlock(states.get()); }) ||
        !s.call("writeBlock geometry", true, [&] { return database->writeBlock(geometry.get()); }))
        return false;
    if (!pieced) {
        PtrRef<ElementBlock> element;
        PtrRef<ResultValuesBlock> result;
        PtrRef<SetBlock> set;
        PtrRef<Case> fileCase;
        s.make("model blocks", [&] {
            element = new ElementBlock(2, false, false);
            result = new ResultValuesBlock(3, ResultValuesBlock::VECTOR3D, false);
            set = new SetBlock(4, false);
        });
        if (!s.act("setNodeBlockId", [&] { element->setNodeBlockId(1); }) ||
            !s.call("setMapToBlockId", false, [&] { return result->setMapToBlockId(1, Block::NODES); }) ||
            !s.act("setItemType", [&] { set->setItemType(SetBlock::ELEMENT); }) ||
            !s.act("setSetName", [&] { set->setSetName(setName); }) ||
            !s.act("addItems", [&] { set->addItems(a.members.data(), a.members.size(), 2); }) ||
            !s.call("addElements", false,
                    [&] { return element->addElements(ElementBlock::TETRAHEDRONS, a.tetrahedra); }) ||
            !s.call("setResultValues", false, [&] { return result->setResultValues(a.values); }) ||
            !s.call("writeBlock elements", true, [&] { return database->writeBlock(element.get()); }) ||
            !s.call("writeBlock values", true, [&] { return database->writeBlock(result.get()); }) ||
            !s.call("writeBlock set", true, [&] { return database->writeBlock(set.get()); }))
            return false;
        s.make("Case", [&] { fileCase = new Case(file.get(), caseName, 0, database->id()); });
        if (!s.act("setDescription", [&] { fileCase->setDescription(description); }) ||
            !s.act("setSnapshot", [&] { fileCase->setSnapshot(g_arrays.snapshot.get()); }))
            return false;
    }
    return s.call("close", false, [&] { return file->close(); });
}

// The File of an open and the texts it is given, made as a user's code
// makes them.
void makeFile(Steps& s, const std::string& path, bool password, PtrRef<File>& file, Str& name, Str& pass) {
    s.make("File", [&] {
        file = new File;
        name = path.c_str();
        if (password) pass = kPassword;
    });
}

// README's "Adding a state": state info block 1 again with all three states,
// geometry 1 again, the values of state 3, the temperature again.
bool appendSession(Steps& s, const std::string& path, bool password, bool addState) {
    PtrRef<File> file;
    Str name, pass;
    makeFile(s, path, password, file, name, pass);
    if (!s.call("openForAppend", false,
                [&] { return password ? file->openForAppend(name, pass) : file->openForAppend(name); }))
        return false;
    if (!s.complete(file.get())) return false;
    if (addState) {
        Database* db = nullptr;
        if (!s.call("database", false, [&] { return (db = file->database(0)) != nullptr; })) return false;
        PtrRef<StateInfoBlock> states;
        PtrRef<GeometryBlock> geometry;
        PtrRef<ResultValuesBlock> scalars;
        PtrRef<ResultBlock> temperature;
        Str names[3], temperatureName;
        std::vector<float> values;
        s.make("blocks", [&] {
            states = new StateInfoBlock;
            geometry = new GeometryBlock(1);
            scalars = new ResultValuesBlock(13, ResultValuesBlock::SCALAR1D, false);
            temperature = new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING);
            names[0] = "Half load";
            names[1] = "Full load";
            names[2] = "Overload";
            temperatureName = "Temperature";
            for (float x : g_arrays.beamX) values.push_back(20.0f + 60.0f * 1.5f * x);
        });
        for (int state = 1; state <= 3; ++state)
            if (!s.call("addStateInfo", false, [&] {
                    return states->addStateInfo(state, names[state - 1], 0.5f * static_cast<float>(state),
                                                StateInfoBlock::TIME);
                }))
                return false;
        if (!s.call("writeBlock states", true, [&] { return db->writeBlock(states.get()); })) return false;
        for (int state = 1; state <= 3; ++state)
            if (!s.call("addElementBlockForState", false,
                        [&] { return geometry->addElementBlockForState(0, 2, state, 1); }))
                return false;
        if (!s.call("writeBlock geometry", true, [&] { return db->writeBlock(geometry.get()); }) ||
            !s.call("setMapToBlockId", false, [&] { return scalars->setMapToBlockId(1, Block::NODES); }) ||
            !s.call("setResultValues", false, [&] { return scalars->setResultValues(values); }) ||
            !s.call("writeBlock values", true, [&] { return db->writeBlock(scalars.get()); }) ||
            !s.act("setName", [&] { temperature->setName(temperatureName); }) ||
            !s.act("setResultId", [&] { temperature->setResultId(1); }))
            return false;
        for (int state = 1; state <= 3; ++state)
            if (!s.call("addResultValuesBlock", false,
                        [&] { return temperature->addResultValuesBlock(10 + state, state); }))
                return false;
        if (!s.call("writeBlock result", true, [&] { return db->writeBlock(temperature.get()); })) return false;
    }
    return s.call("close", false, [&] { return file->close(); });
}

// An open, then everything read (or nothing), then the close.
bool readSession(Steps& s, const std::string& path, bool password, bool readEverything, Hash& h) {
    PtrRef<File> file;
    Str name, pass;
    makeFile(s, path, password, file, name, pass);
    if (!s.call("open", false, [&] { return password ? file->open(name, pass) : file->open(name); })) return false;
    if (!s.complete(file.get())) return false;
    if (readEverything && !readAllOf(s, file.get(), h)) return false;
    return s.call("close", false, [&] { return file->close(); });
}

// The snapshot saved as JPEG and PNG beside the archive and loaded back.
bool imageSession(Steps& s, const std::string& path) {
    std::string jpeg, png;
    Str jpegName, pngName;
    s.make("names", [&] {
        jpeg = path + ".jpeg";
        png = path + ".png";
        jpegName = jpeg.c_str();
        pngName = png.c_str();
    });
    const qen::Image& image = *g_arrays.snapshot;
    PtrRef<qen::Image> fromJpeg, fromPng;
    const bool ok =
        s.call("saveImage jpeg", false, [&] { return qen::ImageIoJpeg::saveImage(image, jpegName); }) &&
        s.call("loadImage jpeg", false, [&] { return bool(fromJpeg = qen::ImageIoJpeg::loadImage(jpegName)); }) &&
        s.call("saveImage png", false, [&] { return qen::ImageIoPng::saveImage(image, pngName); }) &&
        s.call("loadImage png", false, [&] { return bool(fromPng = qen::ImageIoPng::loadImage(pngName)); }) &&
        s.call("sizes", false, [&] { return fromPng->width() == 96 && fromJpeg->width() == 96; });
    std::remove(jpeg.c_str());
    std::remove(png.c_str());
    return ok;
}

// Runs the session with the allocator armed and fills the report.
void runSession(Kind kind, const std::string& path, Report* report) {
    std::memset(report, 0, sizeof *report);
    Steps s{report, withPassword(kind) ? &g_shared->shape[1] : &g_shared->shape[0]};
    if (kind == CREATE || kind == CREATE_PW || kind == CREATE_PIECES || kind == IMAGE_FILES) s.shape = nullptr;
    Hash h;
    g_errors = 0;
    g_seen = 0;
    g_armed = true;
    try {
        if (g_beforeStep) g_beforeStep("the session");
        switch (kind) {
        case CREATE:
        case CREATE_PW:
        case CREATE_PIECES:
            createSession(s, path, kind != CREATE, kind == CREATE_PIECES);
            break;
        case APPEND:
        case APPEND_PW:
        case APPEND_CLOSE:
            appendSession(s, path, kind == APPEND_PW, kind != APPEND_CLOSE);
            break;
        case READ:
        case READ_PW:
        case OPEN_CLOSE:
            readSession(s, path, kind == READ_PW, kind != OPEN_CLOSE, h);
            break;
        case IMAGE_FILES:
            imageSession(s, path);
            break;
        default:
            break;
        }
    } catch (...) {
        // An exception out of a public call is noted where it left; one from
        // the program's own objects (a Str, a new block) ends the session as
        // it would a user's.
        if (!report->exceptionOut) s.failed(UNWOUND, "the program's own allocation");
    }
    g_armed = false;
    report->allocations = g_seen;
    report->errors = g_errors;
    report->hash = h.value;
    report->ended = 1;
}

// The archive at the path read back in full (verification, unarmed).
void verify(const std::string& path, bool password, bool zipBytes, Report* report) {
    std::memset(report, 0, sizeof *report);
    Steps s{report, nullptr};
    Hash h;
    bool ok = false;
    try {
        ok = readSession(s, path, password, true, h) && zipContent(path, zipBytes, h);
    } catch (...) {
        ok = false;
    }
    report->readOk = ok;
    report->hash = h.value;
    report->ended = 1;
}

// The counts of the archive at the path (unarmed).
void measureShape(const std::string& path, bool password, Shape* shape, Report* report) {
    std::memset(shape, 0, sizeof *shape);
    std::memset(report, 0, sizeof *report);
    PtrRef<File> file(new File);
    const bool ok = password ? file->open(path.c_str(), kPassword) : file->open(path.c_str());
    if (!ok || file->databaseCount() > size_t(kMaxDatabases)) return;
    shape->databases = static_cast<int>(file->databaseCount());
    shape->cases = static_cast<int>(file->fileCaseCount());
    shape->texts = static_cast<int>(file->userTextFileCount());
    for (int d = 0; d < shape->databases; ++d)
        for (int t = 0; t < Block::ILLEGAL; ++t)
            shape->blocks[d][t] =
                static_cast<int>(file->database(size_t(d))->blockCount(static_cast<Block::BlockType>(t)));
    report->readOk = file->close();
    report->ended = 1;
}

// ---------------------------------------------------------------------------
// Children and verdicts.

// QEN_SWEEP_BT: a child that a signal ends prints its stack on stdout first.
// One write, so that the stacks of children in parallel do not interleave.
void printStack(int sig) {
    g_armed = false;
    void* frames[64];
    const int count = backtrace(frames, 64);
    static char text[16384];
    size_t used = size_t(std::snprintf(text, sizeof text, "signal %d in run %ld:\n", sig, g_failAt));
    char** symbols = backtrace_symbols(frames, count);
    for (int i = 0; symbols && i < count && used < sizeof text; ++i)
        used += size_t(std::snprintf(text + used, sizeof text - used, "  %s\n", symbols[i]));
    if (write(1, text, std::min(used, sizeof text - 1)) < 0) _exit(1);
    signal(sig, SIG_DFL);
    raise(sig);
}

void printStacksOnSignals() {
    void* warm[1];
    backtrace(warm, 1); // loads the unwinder before any allocation fails
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) signal(sig, printStack);
}

sigset_t g_childMask;

// Forks a child that runs f and exits; its pid.
template <class F>
pid_t spawn(F f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    sigprocmask(SIG_UNBLOCK, &g_childMask, nullptr);
    f();
    _exit(0);
}

// Waits for a child, killing it after the safety stop. False when it hung.
bool await(pid_t pid, int* status, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) return true;
        if (std::chrono::steady_clock::now() > deadline) break;
        timespec wait{0, 50 * 1000 * 1000};
        sigtimedwait(&g_childMask, nullptr, &wait);
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {}
    return false;
}

const int kSafetySeconds = 300;

enum Fault { SIGNAL, HANG, EXCEPTION_OUT, ABORT, WRONG_DATA, OLD_LOST, NOT_CLEAN, INCOMPLETE, FAULT_KINDS };
const char* const kFaultNames[] = {
    "signal",           "hang",           "exception out", "abort", "wrong data", "old archive lost",
    "folder not clean", "open incomplete"};

// Whether the folder holds nothing but the archive.
bool folderClean(const std::string& folder, std::string* extra) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool clean = true;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "a.kwfx") continue;
        clean = false;
        *extra = name;
    }
    closedir(dir);
    return clean;
}

std::string reportText(const Report& r, bool ended = true) {
    std::string text;
    if (r.call[0]) text += std::string(" first failed: ") + r.call + ";";
    if (r.detail[0]) text += std::string(" ") + r.detail + ";";
    if (r.escape[0]) text += std::string(" ") + r.escape + ";";
    if (ended) text += " " + std::to_string(r.errors) + " error(s) logged";
    return text;
}

struct Session {
    Kind kind;
    bool forGood;
    std::string old; // the archive the session starts from
    long allocations = 0; // of the run without failure
    uint64_t expected = 0; // what it writes or reads, hashed
    int errors = 0; // logged by it (a case without a snapshot logs one)
    bool noWorkers = false; // run with QEN_KWFX_WORKERS=0
};

struct Slot {
    std::string folder, path;
    pid_t pid = 0;
    long n = 0;
    bool verifying = false;
    int status = 0; // the session child's
    Report session; // copied out of the shared report
    std::chrono::steady_clock::time_point deadline;
};

struct Tally {
    long runs = 0;
    long faults[FAULT_KINDS] = {};
    int printed = 0;
    std::atomic<int>* shared = nullptr; // lines printed, where processes share the session
};

// Fault lines printed per session and mode (QEN_SWEEP_PRINT sets it).
int g_printedPerSession = 8;

void fault(const Session& session, Tally& tally, Fault kind, long n, const std::string& text) {
    ++tally.faults[kind];
    const int printed = tally.shared ? tally.shared->fetch_add(1) : tally.printed++;
    if (printed >= g_printedPerSession) return;
    std::printf("  %s %s %ld%s: %s:%s\n", kKindNames[session.kind], session.forGood ? "exhausted" : "one", n,
                session.noWorkers ? " (QEN_KWFX_WORKERS=0)" : "", kFaultNames[kind], text.c_str());
    std::fflush(stdout);
}

// The verdict on a run once its session child and (when needed) its
// verification have ended.
void judge(const Session& session, Tally& tally, Slot& slot, int status, bool hung, const Report* verified) {
    const Report& r = slot.session;
    const long n = slot.n;
    if (hung) return fault(session, tally, HANG, n, reportText(r, false));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return fault(session, tally, sig == SIGABRT ? ABORT : SIGNAL, n,
                     " signal " + std::to_string(sig) + ";" + reportText(r, false));
    }
    if (!r.ended)
        return fault(session, tally, SIGNAL, n,
                     " exited with " + std::to_string(WEXITSTATUS(status)) + " inside the session");
    if (r.exceptionOut) fault(session, tally, EXCEPTION_OUT, n, reportText(r));
    if (r.incomplete) fault(session, tally, INCOMPLETE, n, reportText(r));
    const bool allTrue = r.failure == NO_FAILURE && r.errors == session.errors && !r.exceptionOut;
    if (session.kind != IMAGE_FILES) {
        const std::string now = readAll(slot.path);
        const bool same = now == session.old;
        if (!writes(session.kind)) {
            if (!same) fault(session, tally, OLD_LOST, n, " a read changed the archive;" + reportText(r));
            if (reads(session.kind) && allTrue && r.hash != session.expected)
                fault(session, tally, WRONG_DATA, n, " what was read differs;" + reportText(r));
        } else if (allTrue) {
            if (!verified || !verified->readOk || verified->hash != session.expected)
                fault(
                    session, tally, WRONG_DATA, n,
                    std::string(verified && verified->readOk ? " the archive differs" : " the archive does not read") +
                        ";" + reportText(r));
        } else if (r.failure == WRITE_FAILED || r.failure == UNWOUND) {
            if (!same)
                fault(session, tally, OLD_LOST, n,
                      std::string(" released without close after a ") +
                          (r.failure == WRITE_FAILED ? "failed write" : "bad_alloc") + ";" + reportText(r));
        } else if (!same && (!verified || !verified->readOk)) {
            fault(session, tally, OLD_LOST, n,
                  std::string(" changed and does not read") + (verified ? "" : " (reading it crashed)") + ";" +
                      reportText(r));
        }
    }
    std::string extra;
    if (!folderClean(slot.folder, &extra)) fault(session, tally, NOT_CLEAN, n, " left " + extra + ";" + reportText(r));
}

// Whether the run needs its archive read back in a child of its own.
bool needsVerification(const Session& session, const Slot& slot, int status) {
    if (!writes(session.kind) || !WIFEXITED(status) || !slot.session.ended) return false;
    const Report& r = slot.session;
    const bool allTrue = r.failure == NO_FAILURE && r.errors == session.errors && !r.exceptionOut;
    if (allTrue) return true;
    if (r.failure == WRITE_FAILED || r.failure == UNWOUND) return false;
    return readAll(slot.path) != session.old;
}

void startVerification(const Session& session, Slot& slot, int index) {
    Report* report = &g_shared->slots[index];
    std::memset(report, 0, sizeof *report);
    slot.verifying = true;
    slot.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSafetySeconds);
    const bool password = withPassword(session.kind);
    const std::string path = slot.path;
    slot.pid = spawn([&] { verify(path, password, !password, report); });
}

// What a run that a signal ended left, gone before the next run.
void emptyFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    for (const std::string& name : names) std::remove(name.c_str());
}

void startRun(const Session& session, Slot& slot, int index, long n) {
    emptyFolder(slot.folder);
    writeAll(slot.path, session.old);
    Report* report = &g_shared->slots[index];
    std::memset(report, 0, sizeof *report);
    slot.n = n;
    slot.verifying = false;
    slot.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSafetySeconds);
    const std::string path = slot.path;
    const Kind kind = session.kind;
    slot.pid = spawn([&] {
        setenv("TMPDIR", slot.folder.c_str(), 1);
        g_failAt = n;
        g_forGood = session.forGood;
        runSession(kind, path, report);
    });
}

// The runs that fail the allocations runs lists, jobs at a time.
Tally sweep(const Session& session, std::vector<Slot>& slots, const std::vector<long>& runs) {
    Tally tally;
    size_t next = 0;
    int busy = 0;
    const int jobs = static_cast<int>(slots.size());
    for (;;) {
        for (int i = 0; i < jobs && next < runs.size(); ++i) {
            if (slots[size_t(i)].pid) continue;
            startRun(session, slots[size_t(i)], i, runs[next++]);
            ++busy;
            ++tally.runs;
        }
        if (busy == 0) break;
        bool reaped = false;
        for (int i = 0; i < jobs; ++i) {
            Slot& slot = slots[size_t(i)];
            if (!slot.pid) continue;
            int status = 0;
            pid_t done = waitpid(slot.pid, &status, WNOHANG);
            const bool hung = done == 0 && std::chrono::steady_clock::now() > slot.deadline;
            if (hung) {
                kill(slot.pid, SIGKILL);
                while (waitpid(slot.pid, &status, 0) < 0 && errno == EINTR) {}
                done = slot.pid;
            }
            if (done != slot.pid) continue;
            reaped = true;
            slot.pid = 0;
            if (!slot.verifying) {
                slot.session = g_shared->slots[i];
                slot.status = status;
                if (!hung && needsVerification(session, slot, status)) {
                    startVerification(session, slot, i);
                    continue;
                }
                judge(session, tally, slot, status, hung, nullptr);
            } else {
                const Report verified = g_shared->slots[i];
                const bool readBack = !hung && WIFEXITED(status) && verified.ended;
                Report copy = verified;
                if (!readBack) copy.readOk = 0;
                judge(session, tally, slot, slot.status, false, readBack ? &copy : nullptr);
            }
            --busy;
        }
        if (!reaped) {
            timespec wait{0, 2 * 1000 * 1000};
            sigtimedwait(&g_childMask, nullptr, &wait);
        }
    }
    return tally;
}

// The run without failure in a child (with no worker threads when asked):
// its count of allocations, what it writes or reads and the errors it logs.
// False, with a line printed, when it fails.
bool measure(Session& session, Slot& slot, void (*beforeStep)(const char*)) {
    const Kind kind = session.kind;
    emptyFolder(slot.folder);
    writeAll(slot.path, session.old);
    Report* report = &g_shared->slots[0];
    std::memset(report, 0, sizeof *report);
    int status = 0;
    const std::string path = slot.path;
    pid_t pid = spawn([&] {
        setenv("TMPDIR", slot.folder.c_str(), 1);
        if (session.noWorkers) setenv("QEN_KWFX_WORKERS", "0", 1);
        g_failAt = 0;
        g_beforeStep = beforeStep;
        runSession(kind, path, report);
    });
    if (!await(pid, &status, kSafetySeconds) || !WIFEXITED(status) || !report->ended || report->failure != NO_FAILURE ||
        report->exceptionOut) {
        std::printf("%s: the session fails without a failed allocation:%s\n", kKindNames[kind],
                    reportText(*report).c_str());
        return false;
    }
    session.allocations = report->allocations;
    session.expected = report->hash;
    session.errors = report->errors;
    if (writes(kind)) {
        const bool password = withPassword(kind);
        pid = spawn([&] { verify(path, password, !password, report); });
        if (!await(pid, &status, kSafetySeconds) || !report->readOk) {
            std::printf("%s: the archive written without failure does not read\n", kKindNames[kind]);
            return false;
        }
        session.expected = report->hash;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The dense sweeps of the password sessions. A run failing an allocation
// late in such a session would first repeat every key derivation before it:
// instead a driver process runs the session once without failure and,
// before each step, forks the runs whose allocation falls in that step, one
// at a time. Each run is judged (its archive read back) before the next,
// and the folder and the files the driver holds open are put back as they
// were at the fork. Worker threads do not survive a fork, so these sessions
// run with none (QEN_KWFX_WORKERS=0); a counting run before tells at which
// count each step starts and which allocations are key derivation's rounds.
// Drivers run side by side, each with its share of the runs.

const long kMaxAllocations = 1L << 20;
const int kMaxSteps = 1 << 14;
const int kMaxJobs = 64;
// Key derivation's rounds taken per session and mode, spread over them.
const long kRoundsSampled = 100;
// The split sweeps (below): allocations at the start failed in both modes,
// and how far before the close's first one both modes start again.
const long kSplitHead = 300;
const long kCloseMargin = 64;

struct Dense {
    long allocations; // of the counting run
    int steps; // the steps it went through
    int open, close; // the steps of the open and the close
    long stepAt[kMaxSteps]; // allocations made before each step
    unsigned char rounds[kMaxAllocations]; // 1: a round's
    long runs[kMaxJobs][2];
    long faults[kMaxJobs][2][FAULT_KINDS];
    int lost[kMaxJobs]; // a driver that could not fork or put back all its runs
    std::atomic<int> printed[2];
};
Dense* g_dense = nullptr;

// The counting run's steps; where the close and the open come.
void countStep(const char* what) {
    if (g_dense->steps < kMaxSteps) g_dense->stepAt[g_dense->steps] = g_seen;
    if (!std::strcmp(what, "close") && g_dense->close < 0) g_dense->close = g_dense->steps;
    if (!std::strcmp(what, "open") && g_dense->open < 0) g_dense->open = g_dense->steps;
    ++g_dense->steps;
}

// A file of the folder that the driver holds open when it forks.
struct HeldFile {
    int fd = -1, statusFlags = 0, fdFlags = 0;
    mode_t mode = 0;
    off_t offset = 0, size = 0;
    bool unnamed = false; // O_TMPFILE: put back as a new one, as a run may have named it
    std::string bytes; // of an unnamed one (a named one is only read)
    dev_t device = 0;
    ino_t inode = 0;
    int sameFileAs = -1; // an earlier held file of the same inode (its index)
    bool sameOpening = false; // and of the same open file description (a dup)
};

// Whether two descriptors share one open file description (kcmp, where the
// kernel has it; else taken as dups).
bool sameOpening(int a, int b) {
    const long result = syscall(SYS_kcmp, getpid(), getpid(), 0 /* KCMP_FILE */, a, b);
    return result == 0 || result < 0;
}

bool readFd(int fd, off_t size, std::string* bytes) {
    bytes->assign(static_cast<size_t>(size), '\0');
    for (off_t at = 0; at < size;) {
        const ssize_t got = pread(fd, &(*bytes)[static_cast<size_t>(at)], static_cast<size_t>(size - at), at);
        if (got <= 0) return false;
        at += got;
    }
    return true;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// The folder's names linked into the stash (so that their files survive a
// run's rename over them), and the open files of the folder.
bool capture(const std::string& folder, const std::string& stash, std::vector<HeldFile>* held) {
    emptyFolder(stash);
    held->clear();
    for (const std::string& name : namesIn(folder))
        if (link((folder + "/" + name).c_str(), (stash + "/" + name).c_str()) != 0) return false;
    for (const std::string& name : namesIn("/proc/self/fd")) {
        HeldFile file;
        file.fd = std::atoi(name.c_str());
        char target[4096];
        const ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        struct stat st;
        if (length <= 0 || std::string(target, size_t(length)).compare(0, folder.size() + 1, folder + "/") != 0 ||
            fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        file.statusFlags = fcntl(file.fd, F_GETFL);
        file.fdFlags = fcntl(file.fd, F_GETFD);
        file.mode = st.st_mode & 07777;
        file.offset = lseek(file.fd, 0, SEEK_CUR);
        file.size = st.st_size;
        file.unnamed = st.st_nlink == 0;
        file.device = st.st_dev;
        file.inode = st.st_ino;
        for (size_t i = 0; i < held->size() && file.sameFileAs < 0; ++i)
            if ((*held)[i].device == file.device && (*held)[i].inode == file.inode) {
                file.sameFileAs = static_cast<int>(i);
                file.sameOpening = sameOpening((*held)[i].fd, file.fd);
            }
        if (file.statusFlags < 0 || file.fdFlags < 0 || file.offset < 0 ||
            (file.unnamed && file.sameFileAs < 0 && !readFd(file.fd, file.size, &file.bytes)))
            return false;
        held->push_back(file);
    }
    return true;
}

// The folder and the open files as capture found them.
bool putBack(const std::string& folder, const std::string& stash, const std::vector<HeldFile>& held) {
    emptyFolder(folder);
    for (const std::string& name : namesIn(stash))
        if (link((stash + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0) return false;
    for (const HeldFile& file : held) {
        if (file.unnamed) {
            // One new file for all the descriptors of the old one.
            int fresh = -1;
            if (file.sameFileAs < 0)
                fresh = open(folder.c_str(), O_TMPFILE | O_RDWR, file.mode);
            else if (file.sameOpening)
                fresh = dup(held[size_t(file.sameFileAs)].fd);
            else
                fresh = open(("/proc/self/fd/" + std::to_string(held[size_t(file.sameFileAs)].fd)).c_str(), O_RDWR);
            bool ok = fresh >= 0 && fchmod(fresh, file.mode) == 0;
            for (size_t at = 0; ok && at < file.bytes.size();) {
                const ssize_t put = pwrite(fresh, file.bytes.data() + at, file.bytes.size() - at, off_t(at));
                ok = put > 0;
                at += ok ? size_t(put) : 0;
            }
            ok = ok && dup3(fresh, file.fd, (file.fdFlags & FD_CLOEXEC) ? O_CLOEXEC : 0) == file.fd &&
                 fcntl(file.fd, F_SETFL, file.statusFlags) == 0;
            if (fresh >= 0) close(fresh);
            if (!ok) return false;
        } else {
            struct stat st;
            if (fstat(file.fd, &st) != 0 || st.st_size != file.size) return false;
        }
        if (lseek(file.fd, file.offset, SEEK_SET) != file.offset) return false;
    }
    return true;
}

struct Driver {
    int index = 0;
    std::vector<long> runs; // its allocations to fail, in order
    size_t next = 0;
    int step = 0;
    bool lost = false;
    bool inRun = false; // this process is one of its runs
    Session sessions[2]; // "one" and "exhausted"
    Tally tallies[2];
    Slot slot;
    std::string stash;
};
Driver* g_driver = nullptr;

// Forks the run that fails allocation n (from n on: exhausted); true in the
// run, which goes on with the session. In the driver: waits, judges.
bool forkRun(Driver& d, long n, int mode) {
    Report* report = &g_shared->slots[d.index];
    std::memset(report, 0, sizeof *report);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_UNBLOCK, &g_childMask, nullptr);
        d.inRun = true;
        g_beforeStep = nullptr;
        g_failAt = n;
        g_forGood = mode != 0;
        return true;
    }
    if (pid < 0) {
        d.lost = true;
        return false;
    }
    const Session& session = d.sessions[mode];
    Tally& tally = d.tallies[mode];
    Slot& slot = d.slot;
    ++tally.runs;
    int status = 0;
    const bool ended = await(pid, &status, kSafetySeconds);
    slot.n = n;
    slot.status = status;
    slot.session = *report;
    if (!ended || !needsVerification(session, slot, status)) {
        judge(session, tally, slot, status, !ended, nullptr);
        return false;
    }
    std::memset(report, 0, sizeof *report);
    const std::string path = slot.path;
    int verifyStatus = 0;
    const bool readBack = await(spawn([&] {
                                    g_beforeStep = nullptr;
                                    verify(path, withPassword(session.kind), !withPassword(session.kind), report);
                                }),
                                &verifyStatus, kSafetySeconds) &&
                          WIFEXITED(verifyStatus) && report->ended;
    Report copy = *report;
    if (!readBack) copy.readOk = 0;
    judge(session, tally, slot, status, false, readBack ? &copy : nullptr);
    return false;
}

// Before each step of the driver's session: the runs whose allocation comes
// in this step.
void driverStep(const char*) {
    Driver& d = *g_driver;
    const long seen = g_seen;
    g_armed = false;
    const int step = d.step++;
    if (step >= g_dense->steps || g_dense->stepAt[step] != seen) d.lost = true;
    const long until = step + 1 < g_dense->steps ? g_dense->stepAt[step + 1] : g_dense->allocations;
    std::vector<HeldFile> held;
    bool captured = false;
    while (!d.lost && d.next < d.runs.size() && d.runs[d.next] <= until) {
        const long n = d.runs[d.next];
        if (n <= seen || (!captured && !(captured = capture(d.slot.folder, d.stash, &held)))) {
            d.lost = true;
            break;
        }
        for (int mode = 0; mode < 2; ++mode) {
            if (forkRun(d, n, mode)) {
                g_armed = true;
                return;
            }
            if (!putBack(d.slot.folder, d.stash, held)) d.lost = true;
        }
        ++d.next;
    }
    if (captured) emptyFolder(d.stash);
    g_armed = true;
}

// A driver: the session without failure, forking its runs on the way.
void drive(Driver& d, Kind kind) {
    sigprocmask(SIG_BLOCK, &g_childMask, nullptr);
    setenv("TMPDIR", d.slot.folder.c_str(), 1);
    setenv("QEN_KWFX_WORKERS", "0", 1);
    for (int mode = 0; mode < 2; ++mode) d.tallies[mode].shared = &g_dense->printed[mode];
    emptyFolder(d.slot.folder);
    writeAll(d.slot.path, d.sessions[0].old);
    g_driver = &d;
    g_beforeStep = driverStep;
    g_failAt = 0;
    Report own;
    runSession(kind, d.slot.path, &own);
    if (d.inRun) {
        g_shared->slots[d.index] = own;
        _exit(0);
    }
    if (d.next != d.runs.size() || own.failure != NO_FAILURE || own.exceptionOut) d.lost = true;
    for (int mode = 0; mode < 2; ++mode) {
        g_dense->runs[d.index][mode] = d.tallies[mode].runs;
        for (int f = 0; f < FAULT_KINDS; ++f) g_dense->faults[d.index][mode][f] = d.tallies[mode].faults[f];
    }
    g_dense->lost[d.index] = d.lost;
    std::fflush(stdout);
}

// The dense sweep of a password session, both modes; false when a run is a
// fault or the sweep could not run.
bool denseSweep(Kind kind, const std::string& old, std::vector<Slot>& slots, const std::string& base) {
    g_floor = floorOf(kind);
    Session session;
    session.kind = kind;
    session.old = old;
    session.noWorkers = true;
    std::memset(static_cast<void*>(g_dense), 0, sizeof *g_dense);
    g_dense->open = g_dense->close = -1;
    const auto start = std::chrono::steady_clock::now();
    g_roundsOf = g_dense->rounds;
    g_roundsCap = kMaxAllocations;
    const bool measured = measure(session, slots[0], countStep);
    g_roundsOf = nullptr;
    if (!measured) return false;
    // Dense from the close of a write. A read's close makes no allocation:
    // from the read of its last entry (the last step with a key derivation),
    // or with QEN_SWEEP_READS=all from the first read after the open.
    const bool allReads =
        kind == READ_PW && std::getenv("QEN_SWEEP_READS") && std::strcmp(std::getenv("QEN_SWEEP_READS"), "all") == 0;
    int from = kind == READ_PW ? g_dense->open + 1 : g_dense->close;
    for (int step = from; kind == READ_PW && !allReads && step < g_dense->steps && step < kMaxSteps; ++step) {
        const long end = step + 1 < g_dense->steps ? g_dense->stepAt[step + 1] : session.allocations;
        for (long n = g_dense->stepAt[step] + 1; n <= end && n < kMaxAllocations; ++n)
            if (g_dense->rounds[n]) {
                from = step;
                break;
            }
    }
    if (session.allocations >= kMaxAllocations || g_dense->steps > kMaxSteps || from < 0 || from >= g_dense->steps) {
        std::printf("%s: the counting run of the dense sweep went wrong\n", kKindNames[kind]);
        return false;
    }
    g_dense->allocations = session.allocations;
    const long first = g_dense->stepAt[from] + 1;
    long roundCount = 0;
    for (long n = first; n <= session.allocations; ++n) roundCount += g_dense->rounds[n];
    const long roundStep = std::max(1L, roundCount / kRoundsSampled);
    std::vector<long> runs;
    for (long n = first, round = 0; n <= session.allocations; ++n)
        if (!g_dense->rounds[n] || round++ % roundStep == 0) runs.push_back(n);

    const int jobs = static_cast<int>(slots.size());
    std::vector<Driver> drivers(static_cast<size_t>(jobs));
    std::vector<pid_t> pids;
    for (int i = 0; i < jobs; ++i) {
        Driver& d = drivers[size_t(i)];
        d.index = i;
        d.slot = slots[size_t(i)];
        d.stash = base + "/k" + std::to_string(i);
        if (mkdir(d.stash.c_str(), 0700) != 0 && errno != EEXIST) return false;
        for (size_t r = size_t(i); r < runs.size(); r += size_t(jobs)) d.runs.push_back(runs[r]);
        for (int mode = 0; mode < 2; ++mode) {
            d.sessions[mode] = session;
            d.sessions[mode].forGood = mode != 0;
        }
        pids.push_back(spawn([&] { drive(d, kind); }));
    }
    bool ok = true;
    for (int i = 0; i < jobs; ++i) {
        int status = 0;
        while (waitpid(pids[size_t(i)], &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || g_dense->lost[i]) {
            std::printf("%s: a driver of the dense sweep did not get through its runs\n", kKindNames[kind]);
            ok = false;
        }
        rmdir(drivers[size_t(i)].stash.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int mode = 0; mode < 2; ++mode) {
        long runCount = 0, total = 0, faults[FAULT_KINDS] = {};
        for (int i = 0; i < jobs; ++i) {
            runCount += g_dense->runs[i][mode];
            for (int f = 0; f < FAULT_KINDS; ++f) faults[f] += g_dense->faults[i][mode][f];
        }
        std::string text;
        for (int f = 0; f < FAULT_KINDS; ++f) {
            total += faults[f];
            if (faults[f]) text += std::string(", ") + kFaultNames[f] + " " + std::to_string(faults[f]);
        }
        std::printf("%s %s, no workers, from the %s: %ld runs (allocations %ld to %ld: every one but key "
                    "derivation's %ld rounds', every %ld-th of those), %ld faults%s (%.1f s for both modes)\n",
                    kKindNames[kind], mode ? "exhausted" : "one",
                    kind != READ_PW ? "close"
                    : allReads      ? "first read"
                                    : "last entry's read",
                    runCount, first, session.allocations, roundCount, roundStep, total, text.c_str(), seconds);
        ok = ok && total == 0;
    }
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Every symbol bound once, here, rather than lazily again in each of the
    // thousands of children.
    if (!std::getenv("LD_BIND_NOW") && setenv("LD_BIND_NOW", "1", 1) == 0) execv("/proc/self/exe", argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string base = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    base += "/qen-oom-XXXXXX";
    if (!mkdtemp(&base[0])) return 2;

    void* shared = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 2;
    g_shared = static_cast<Shared*>(shared);
    shared = mmap(nullptr, sizeof(Dense), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 2;
    g_dense = static_cast<Dense*>(shared);
    sigemptyset(&g_childMask);
    sigaddset(&g_childMask, SIGCHLD);
    sigprocmask(SIG_BLOCK, &g_childMask, nullptr);

    const char* one = std::getenv("QEN_SWEEP_ONE");
    dl_iterate_phdr(findLodepng, nullptr);
    if (!keyrounds::watching()) return 2;
    PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(qen::InitializationOptions());
    if (!instance || !KWFxComponent::initialize(instance.get())) return 2;
    // Failures are logged by the thousand: counted, printed in a single run.
    PtrRef<CountingLog> log(new CountingLog(one && std::getenv("QEN_SWEEP_LOG")));
    qen::CoreComponent::logManager()->setDestination(log.get());
    if (!std::getenv("QEN_SWEEP_LOG") && !std::freopen("/dev/null", "w", stderr)) return 2;
    if (!makeArrays()) return 2;
    if (std::getenv("QEN_SWEEP_BT")) printStacksOnSignals();

    // The base archives and their counts, made in children so that this
    // process stays as a program that has only started the libraries.
    std::string olds[2];
    for (int password = 0; password < 2; ++password) {
        const std::string path = base + (password ? "/beam-pw.kwfx" : "/beam.kwfx");
        int status = 0;
        Report* report = &g_shared->slots[0];
        std::memset(report, 0, sizeof *report);
        pid_t pid = spawn([&] { report->readOk = writeBeam(path, password != 0); });
        if (!await(pid, &status, kSafetySeconds) || !report->readOk) {
            std::printf("the archive to start from could not be written\n");
            return 2;
        }
        pid = spawn([&] { measureShape(path, password != 0, &g_shared->shape[password], report); });
        if (!await(pid, &status, kSafetySeconds) || !report->readOk) {
            std::printf("the archive to start from could not be read\n");
            return 2;
        }
        olds[password] = readAll(path);
        std::remove(path.c_str());
    }

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int jobs = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
    if (const char* j = std::getenv("QEN_SWEEP_JOBS")) jobs = std::atoi(j);
    jobs = std::max(1, std::min(jobs, 64));
    std::vector<Slot> slots(static_cast<size_t>(jobs));
    for (int i = 0; i < jobs; ++i) {
        slots[size_t(i)].folder = base + "/s" + std::to_string(i);
        slots[size_t(i)].path = slots[size_t(i)].folder + "/a.kwfx";
        if (mkdir(slots[size_t(i)].folder.c_str(), 0700) != 0) return 2;
    }

    // One run in this process, with its log: QEN_SWEEP_ONE="append one 123"
    // (a session, "one" or "exhausted", the allocation to fail).
    if (one) {
        char kindName[32] = {}, mode[16] = {};
        long n = 0;
        if (std::sscanf(one, "%31s %15s %ld", kindName, mode, &n) != 3) return 2;
        for (int k = 0; k < KIND_COUNT; ++k) {
            if (std::strcmp(kindName, kKindNames[k]) != 0) continue;
            const Kind kind = static_cast<Kind>(k);
            writeAll(slots[0].path, olds[withPassword(kind) ? 1 : 0]);
            setenv("TMPDIR", slots[0].folder.c_str(), 1);
            g_floor = floorOf(kind);
            g_failAt = n;
            g_forGood = std::strcmp(mode, "exhausted") == 0;
            Report* report = &g_shared->slots[0];
            runSession(kind, slots[0].path, report);
            std::printf("%s %s %ld: %ld allocations;%s%s%s\n", kindName, mode, n, report->allocations,
                        reportText(*report).c_str(), report->exceptionOut ? " exception out;" : "",
                        report->incomplete ? " open incomplete;" : "");
            const bool same = readAll(slots[0].path) == olds[withPassword(kind) ? 1 : 0];
            report = &g_shared->slots[1];
            const bool password = withPassword(kind);
            const std::string path = slots[0].path;
            int status = 0;
            const bool ended =
                await(spawn([&] { verify(path, password, !password, report); }), &status, kSafetySeconds);
            std::printf("%s holds %s, which %s (hash %016llx)%s\n", path.c_str(),
                        same ? "the old archive" : "another archive",
                        ended && report->readOk ? "reads back" : "does not read back",
                        static_cast<unsigned long long>(report->hash), reportText(*report).c_str());
            return 0;
        }
        return 2;
    }

    const char* only = std::getenv("QEN_SWEEP_ONLY");
    // QEN_SWEEP_DENSE: "0" leaves the dense sweeps out, "only" runs them alone.
    const char* denseText = std::getenv("QEN_SWEEP_DENSE");
    const bool dense = !denseText || std::strcmp(denseText, "0") != 0;
    const bool denseOnly = denseText && std::strcmp(denseText, "only") == 0;
    if (const char* printed = std::getenv("QEN_SWEEP_PRINT")) g_printedPerSession = std::atoi(printed);
    // QEN_SWEEP_SPLIT=0: every allocation of the sessions swept whole in
    // both modes (about twice the time).
    const char* splitText = std::getenv("QEN_SWEEP_SPLIT");
    const bool split = !splitText || std::strcmp(splitText, "0") != 0;
    bool clean = true;
    for (int k = 0; k < KIND_COUNT; ++k) {
        const Kind kind = static_cast<Kind>(k);
        if (only &&
            !std::strstr((std::string(",") + only + ",").c_str(), (std::string(",") + kKindNames[k] + ",").c_str()))
            continue;
        const bool sampled = kind == CREATE_PW || kind == APPEND_PW || kind == READ_PW;
        if (denseOnly) {
            if (sampled && !denseSweep(kind, olds[1], slots, base)) clean = false;
            continue;
        }
        g_floor = floorOf(kind);
        Session session;
        session.kind = kind;
        session.old = olds[withPassword(kind) ? 1 : 0];
        // The run without failure: its count of allocations and what it
        // writes or reads; for a split sweep of a write, also where its
        // close starts: from there on every allocation is failed in both
        // modes (the archive writer and the libraries it calls write for us
        // there). Counted with workers, so some tens of allocations early:
        // workers shift the count.
        const bool findClose = split && writes(kind);
        if (findClose) {
            std::memset(static_cast<void*>(g_dense), 0, sizeof *g_dense);
            g_dense->open = g_dense->close = -1;
        }
        if (!measure(session, slots[0], findClose ? countStep : nullptr) || (findClose && g_dense->steps > kMaxSteps)) {
            clean = false;
            continue;
        }
        long closeFrom = session.allocations + 1;
        if (findClose && g_dense->close >= 0)
            closeFrom = std::max(1L, g_dense->stepAt[g_dense->close] + 1 - kCloseMargin);
        for (int forGood = 0; forGood < 2; ++forGood) {
            session.forGood = forGood != 0;
            // Every allocation, but for the password forms the first 1,000
            // (where the first use of the cipher sets OpenSSL up) and then a
            // sample of a few hundred. Split: after the first kSplitHead
            // (first-use set-up) and before the close, "one" takes the odd
            // allocations and "exhausted" the even ones, so that each is
            // still failed once.
            const long step = sampled ? std::max(1L, session.allocations / 300) : 1;
            const char* headText = std::getenv("QEN_SWEEP_HEAD");
            const long head = !sampled ? (split ? kSplitHead : 0) : headText ? std::atol(headText) : 1000;
            std::vector<long> runs;
            for (long n = 1; n <= session.allocations; n += n < head ? 1 : step)
                if (sampled || !split || n <= head || n >= closeFrom || n % 2 == (forGood ? 0 : 1)) runs.push_back(n);
            const auto start = std::chrono::steady_clock::now();
            const Tally tally = sweep(session, slots, runs);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string faults;
            long total = 0;
            for (int f = 0; f < FAULT_KINDS; ++f) {
                total += tally.faults[f];
                if (tally.faults[f])
                    faults += std::string(", ") + kFaultNames[f] + " " + std::to_string(tally.faults[f]);
            }
            std::string which;
            if (sampled || !split)
                which = (head ? "the first " + std::to_string(head) + ", then every " : std::string("every ")) +
                        std::to_string(step);
            else
                which = "every one of the first " + std::to_string(head) +
                        (closeFrom <= session.allocations ? " and from " + std::to_string(closeFrom) + " (the close) on"
                                                          : std::string()) +
                        (session.allocations > head && closeFrom > head + 1
                             ? std::string(", between them the ") + (forGood ? "even" : "odd") + " ones"
                             : std::string());
            std::printf("%s %s: %ld runs (%ld allocations%s, %s), %ld faults%s (%.1f s)\n", kKindNames[k],
                        session.forGood ? "exhausted" : "one", tally.runs, session.allocations,
                        g_floor ? " of 16 KiB or more" : "", which.c_str(), total, faults.c_str(), seconds);
            std::fflush(stdout);
            clean = clean && total == 0;
        }
        if (sampled && dense && !denseSweep(kind, session.old, slots, base)) clean = false;
    }
    for (Slot& slot : slots) {
        emptyFolder(slot.folder);
        rmdir(slot.folder.c_str());
    }
    rmdir(base.c_str());
    return clean ? 0 : 1;
}
