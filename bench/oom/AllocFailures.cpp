// Makes one allocation of 16 KiB or more fail, at each such place in turn,
// in a small create, append and read of a password-protected archive with
// the default workers, each session in a child process of its own. Every
// child must end normally, with no exception let out of a public call, and
// the path must then hold the old archive or the complete new one.
//
//   qen_bench_alloc_failures [nodes (3000)] [folder ($TMPDIR or /tmp)]
//
// A fourth session creates an archive at level 1 whose node entry is larger
// than a piece (100,000 nodes), so that pieces are deflated and sealed too.
//
// The allocator functions are replaced in this program, so libzip,
// libdeflate and OpenSSL allocate through them as well as the libraries.
// Exits with 1 when any run ends otherwise.

#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/Image.h"
#include "qen/ImageIoJpeg.h"
#include "qen/ImageIoPng.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include "../common/SessionSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

const size_t kLarge = 16u << 10;
std::atomic<bool> g_armed{false};
std::atomic<long> g_seen{0};
long g_failAt = 0; // 0: none fails

// Whether this allocation is the one to fail.
bool fails(size_t size) {
    if (size < kLarge || !g_armed.load(std::memory_order_relaxed)) return false;
    return g_seen.fetch_add(1, std::memory_order_relaxed) + 1 == g_failAt;
}

} // namespace

extern "C" {
void* malloc(size_t size) {
    return fails(size) ? nullptr : __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    const size_t total = size && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    return fails(total) ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* old, size_t size) {
    return fails(size) ? nullptr : __libc_realloc(old, size);
}
void* memalign(size_t alignment, size_t size) {
    return fails(size) ? nullptr : __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    return fails(size) ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (fails(size)) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::NodeBlock;

using sessions::readAll;
using sessions::writeAll;
using sessions::writeDatabase;

namespace {

const char* const kPassword = "sweep";
size_t g_nodes = 3000;
// The coordinates of databases 1 and 2, made before any allocation fails.
std::vector<std::vector<float>> g_expected;

std::vector<float> coordinates(size_t nodes, int seed) {
    std::vector<float> xyz(3 * nodes);
    for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = static_cast<float>((i * 7919 + seed * 104729) % 100003) / 7.0f;
    return xyz;
}

// Besides the nodes, a create writes tetrahedra over them, a value per
// node, a set of every element and a case with a snapshot: arrays of 16 KiB
// or more, so that the setters' copies are swept too.
// The caller's arrays, made before any allocation fails.
std::vector<int> g_connectivity, g_members;
std::vector<float> g_values;
PtrRef<qen::Image> g_snapshot;

bool makeModelArrays(size_t nodes) {
    const size_t elements = 2 * nodes;
    g_connectivity.resize(4 * elements);
    g_members.resize(elements);
    for (size_t i = 0; i < g_connectivity.size(); ++i) g_connectivity[i] = static_cast<int>(i % nodes);
    for (size_t i = 0; i < elements; ++i) g_members[i] = static_cast<int>(i);
    g_values.resize(3 * nodes);
    for (size_t i = 0; i < g_values.size(); ++i) g_values[i] = static_cast<float>(i) * 0.5f;
    g_snapshot = new qen::Image;
    unsigned char* rgba = g_snapshot->allocateRgba(96, 64);
    if (!rgba) return false;
    for (size_t i = 0; i < 96 * 64 * 4; ++i) rgba[i] = static_cast<unsigned char>(i * 31);
    return true;
}

bool writeModel(File* file, Database* database) {
    using namespace qen::kwfx;
    const std::vector<int>& connectivity = g_connectivity;
    const std::vector<int>& members = g_members;
    const std::vector<float>& values = g_values;
    PtrRef<ElementBlock> element(new ElementBlock(2, false, false));
    PtrRef<ResultValuesBlock> result(new ResultValuesBlock(3, ResultValuesBlock::VECTOR3D, false));
    PtrRef<SetBlock> set(new SetBlock(4, false));
    element->setNodeBlockId(1);
    result->setMapToBlockId(1, Block::NODES);
    set->setItemType(SetBlock::ELEMENT);
    set->setSetName("all");
    set->addItems(members.data(), members.size(), 2);
    if (!element->addElements(ElementBlock::TETRAHEDRONS, connectivity) || !result->setResultValues(values) ||
        !database->writeBlock(element.get()) || !database->writeBlock(result.get()) ||
        !database->writeBlock(set.get()))
        return false;
    PtrRef<Case> fileCase(new Case(file, "sweep", 0, database->id()));
    fileCase->setDescription("<p>swept</p>");
    fileCase->setSnapshot(g_snapshot.get());
    return true;
}

bool create(const std::string& path, const std::vector<float>& xyz, int level = 5, bool model = false) {
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.password = kPassword;
    settings.compressionLevel = level;
    if (!file->create(path.c_str(), settings)) return false;
    if (!writeDatabase(file.get(), 1, xyz)) return false;
    if (model && !writeModel(file.get(), file->database(0))) return false;
    return file->close();
}

bool append(const std::string& path, const std::vector<float>& xyz) {
    PtrRef<File> file(new File);
    if (!file->openForAppend(path.c_str(), kPassword)) return false;
    if (!writeDatabase(file.get(), 2, xyz)) return false;
    return file->close();
}

// Whether the archive holds just the databases 1 .. count, each with all its
// nodes.
bool holdsComplete(const std::string& path, int count) {
    PtrRef<File> file(new File);
    if (!file->open(path.c_str(), kPassword)) return false;
    bool complete = file->databaseCount() == static_cast<size_t>(count);
    for (int d = 0; complete && d < count; ++d) {
        Database* database = file->database(static_cast<size_t>(d));
        complete = database && database->id() == d + 1;
        PtrRef<Block> block = complete ? database->blockByIndex(Block::NODES, 0) : PtrRef<Block>();
        complete = complete && block;
        if (!complete) break;
        const std::vector<float>& expected = g_expected[static_cast<size_t>(d)];
        const std::vector<qen::Vec3f> read = static_cast<NodeBlock*>(block.get())->nodes();
        complete = read.size() * 3 == expected.size();
        for (size_t i = 0; complete && i < read.size(); ++i)
            complete = read[i].x() == expected[3 * i] && read[i].y() == expected[3 * i + 1] &&
                       read[i].z() == expected[3 * i + 2];
    }
    return file->close() && complete;
}

// The core library's image files: the snapshot saved as JPEG and PNG beside
// the archive and loaded back (the archive stays as it was).
bool imageFiles(const std::string& path) {
    const std::string jpeg = path + ".jpeg", png = path + ".png";
    PtrRef<qen::Image> fromJpeg, fromPng;
    const bool ok = qen::ImageIoJpeg::saveImage(*g_snapshot, jpeg.c_str()) &&
                    (fromJpeg = qen::ImageIoJpeg::loadImage(jpeg.c_str())) &&
                    qen::ImageIoPng::saveImage(*g_snapshot, png.c_str()) &&
                    (fromPng = qen::ImageIoPng::loadImage(png.c_str())) && fromPng->width() == 96 &&
                    fromJpeg->width() == 96;
    std::remove(jpeg.c_str());
    std::remove(png.c_str());
    return ok;
}

// A create at level 1 with entries larger than a piece: the workers deflate
// and seal them piece by piece.
enum Kind { CREATE, APPEND, READ, CREATE_PIECES, IMAGE_FILES };
const char* const kKindNames[] = {"create", "append", "read", "create-pieces", "image-files"};
const size_t kPiecedNodes = 100000;

// The session of the kind, with the allocator armed; 0 when it ended with
// any result (1 when it failed, if succeeded is given), 3 when an exception
// left a public call.
int session(Kind kind, const std::string& path, const std::vector<float>& xyz, bool* succeeded = nullptr) {
    g_seen = 0;
    g_armed = true;
    int status = 0;
    try {
        bool ok = false;
        if (kind == CREATE || kind == CREATE_PIECES)
            ok = create(path, xyz, kind == CREATE ? 5 : 1, kind == CREATE);
        else if (kind == APPEND)
            ok = append(path, xyz);
        else if (kind == IMAGE_FILES)
            ok = imageFiles(path);
        else
            ok = holdsComplete(path, 1);
        if (succeeded) *succeeded = ok;
    } catch (...) {
        status = 3;
    }
    g_armed = false;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    g_nodes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3000;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
    folder += "/qen-oom-XXXXXX";
    if (!mkdtemp(&folder[0])) return 2;
    const std::string path = folder + "/a.kwfx";

    PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(qen::InitializationOptions());
    if (!instance || !qen::kwfx::KWFxComponent::initialize(instance.get())) return 2;
    // Failures are logged by the thousand; only the verdicts are of interest.
    const char* one = std::getenv("QEN_SWEEP_ONE");
    if (!one && !std::freopen("/dev/null", "w", stderr)) return 2;
    const std::vector<float> first = coordinates(g_nodes, 1), second = coordinates(g_nodes, 2);
    const std::vector<float> pieced = coordinates(kPiecedNodes, 3);
    g_expected = {first, second};
    if (!makeModelArrays(g_nodes)) return 2;
    if (!create(path, first) || !holdsComplete(path, 1)) {
        std::printf("the archive to start from could not be written\n");
        return 2;
    }
    const std::string old = readAll(path);

    // One run in this process, with its log, to follow it in a debugger:
    // QEN_SWEEP_ONE="create 4" (a kind and the allocation to fail).
    if (one) {
        char kind[16] = {};
        if (std::sscanf(one, "%15s %ld", kind, &g_failAt) != 2) return 2;
        for (Kind k : {CREATE, APPEND, READ, CREATE_PIECES, IMAGE_FILES})
            if (std::strcmp(kind, kKindNames[k]) == 0)
                return session(k, path, k == CREATE ? first : k == CREATE_PIECES ? pieced : second);
        return 2;
    }

    bool clean = true;
    for (Kind kind : {CREATE, APPEND, READ, CREATE_PIECES, IMAGE_FILES}) {
        const std::vector<float>& xyz = kind == CREATE ? first : kind == CREATE_PIECES ? pieced : second;
        // The new archive's database 1 holds what this session writes.
        g_expected[0] = kind == CREATE_PIECES ? pieced : first;
        // Counted in this process, without failures.
        writeAll(path, old);
        g_failAt = 0;
        bool succeeded = false;
        const int counted = session(kind, path, xyz, &succeeded);
        const long count = g_seen;
        const int expectedDatabases = kind == APPEND ? 2 : 1;
        if (counted != 0 || !succeeded || (kind != READ && kind != IMAGE_FILES && !holdsComplete(path, expectedDatabases))) {
            std::printf("the %s session failed without a failed allocation\n", kKindNames[kind]);
            return 2;
        }
        int oldArchive = 0, newArchive = 0, hangs = 0, signals = 0, escapes = 0, other = 0;
        for (long n = 1; n <= count; ++n) {
            writeAll(path, old);
            const pid_t pid = fork();
            if (pid < 0) return 2;
            if (pid == 0) {
                g_failAt = n;
                _exit(session(kind, path, xyz));
            }
            // A generous safety stop: a session takes milliseconds.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            int status = 0;
            pid_t done = 0;
            while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (done == 0) {
                kill(pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
                ++hangs;
                std::printf("%s, allocation %ld failed: hung\n", kKindNames[kind], n);
            } else if (WIFSIGNALED(status)) {
                ++signals;
                std::printf("%s, allocation %ld failed: signal %d\n", kKindNames[kind], n, WTERMSIG(status));
            } else if (WEXITSTATUS(status) != 0) {
                ++escapes;
                std::printf("%s, allocation %ld failed: an exception left a public call\n", kKindNames[kind], n);
            }
            if (readAll(path) == old) {
                ++oldArchive;
            } else if (kind != READ && kind != IMAGE_FILES && holdsComplete(path, expectedDatabases)) {
                ++newArchive;
            } else {
                ++other;
                std::printf("%s, allocation %ld failed: the path holds neither archive\n", kKindNames[kind], n);
            }
        }
        std::printf("%s: %ld allocations of 16 KiB or more failed in turn: %d old archive, %d complete new, "
                    "%d other; %d hung, %d signalled, %d let an exception out\n",
                    kKindNames[kind], count, oldArchive, newArchive, other, hangs, signals, escapes);
        std::fflush(stdout);
        clean = clean && other == 0 && hangs == 0 && signals == 0 && escapes == 0;
    }
    std::remove(path.c_str());
    rmdir(folder.c_str());
    return clean ? 0 : 1;
}
