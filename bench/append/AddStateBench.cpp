// What adding one state to an existing archive costs, against the size of
// the archive. A session of File::openForAppend writes the whole archive
// again into a new file and puts it in the old one's place, so its time, its
// disk traffic and the free space it needs grow with the archive, not with
// the state added.
//
// For archives of a few sizes (--models: a block of hexahedra with a number
// of states of a scalar and a vector result over its nodes, written at the
// default compression level; by default three meshes with 5 states, about
// 10, 50 and 200 MB, and the smallest mesh again with more states up to the
// same sizes, as a transient analysis grows), three rows are timed in the
// same rounds:
// - append: one state added as the README's "Adding a state" does it (state
//   info block 1 again, geometry 1 again, a new result values block, the
//   result block again, close), each time to a fresh copy of the archive;
// - copy: the archive copied to a new file (read, write, fsync of the new
//   file, rename over the last copy), the floor an append that writes the
//   file again cannot beat;
// - state alone: the same four blocks written into a fresh archive, what
//   the state costs on its own.
// Every round runs the rows of every size in a shuffled order, so that a
// slow spell of the machine falls on all of them; a row's figure is its
// fastest run. The peak extra disk space of an append (the files the process
// holds open besides the old archive: the new archive until the rename, and
// the temporary data) is sampled in one more append of each size, untimed.
//
// Figures only, no targets: the exit status is 2 when something failed.

#include "qen/PtrRef.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include "../common/BenchSupport.h"
#include "ArchiveFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using qen::PtrRef;
using namespace qen::kwfx;
using namespace bench;

const char bench::kProgram[] = "qen_bench_add_state";

namespace {

// Nodes and states of the archives: about 10, 50 and 200 MB at the default
// level, by the mesh and by the states.
struct ModelSize {
    long nodes;
    int states; // in the archive; the append adds one more
};
const std::vector<ModelSize> kDefaultModels = {{150000, 5}, {750000, 5}, {3000000, 5}, {150000, 30}, {150000, 120}};
const int kDefaultRounds = 5;

// Block ids.
const int kNodes = 1;
const int kElements = 2;
const int kScalar = 100000; // + state id: its values blocks
const int kVector = 200000;

// ---------------------------------------------------------------- the model

std::vector<float> coordinates(const Grid& g) {
    std::vector<float> xyz(3 * g.nodes());
    for (size_t n = 0; n < g.nodes(); ++n) nodeCoordinates(g, static_cast<int>(n), &xyz[3 * n]);
    return xyz;
}

std::vector<int> connectivity(const Grid& g) {
    std::vector<int> nodes(8 * g.elements());
    for (size_t e = 0; e < g.elements(); ++e) hexahedron(g, static_cast<int>(e), &nodes[8 * e]);
    return nodes;
}

std::vector<float> scalars(const std::vector<float>& xyz, int state) {
    std::vector<float> v(xyz.size() / 3);
    for (size_t n = 0; n < v.size(); ++n) v[n] = scalarValue(&xyz[3 * n], static_cast<int>(n), state);
    return v;
}

std::vector<float> vectors(const std::vector<float>& xyz, int state) {
    std::vector<float> v(xyz.size());
    for (size_t n = 0; n < v.size() / 3; ++n) vectorValue(&xyz[3 * n], static_cast<int>(n), state, &v[3 * n]);
    return v;
}

PtrRef<ResultBlock> nodeResult(int id, ResultBlock::ResultType type, const char* name, int resultId) {
    PtrRef<ResultBlock> result(new ResultBlock(id, type, ResultBlock::NODE_MAPPING));
    result->setName(name);
    result->setResultId(resultId);
    return result;
}

// The archive the appends start from.
bool writeModel(const std::string& path, const Grid& g, int stateCount) {
    PtrRef<File> file = newArchive(path);
    if (!file) return false;
    PtrRef<Database> db(new Database(file.get(), "Model", 0));
    const std::vector<float> xyz = coordinates(g);
    bool ok = writeStateInfo(db.get(), stateCount);
    {
        PtrRef<NodeBlock> nodes(new NodeBlock(kNodes, false));
        ok &= nodes->setNodes(xyz);
        ok &= db->writeBlock(nodes.get());
    }
    {
        PtrRef<ElementBlock> elements(new ElementBlock(kElements, false, false));
        elements->setNodeBlockId(kNodes);
        ok &= elements->addElements(ElementBlock::HEXAHEDRONS, connectivity(g));
        ok &= db->writeBlock(elements.get());
    }
    ok &= writeGeometry(db.get(), kElements, stateCount);
    PtrRef<ResultBlock> scalar = nodeResult(kScalar, ResultBlock::SCALAR, "Temperature", 1);
    PtrRef<ResultBlock> vector = nodeResult(kVector, ResultBlock::VECTOR, "Displacement", 2);
    for (int s = 1; s <= stateCount; ++s) {
        ok &= writeNodeValues(db.get(), kScalar + s, ResultValuesBlock::SCALAR1D, kNodes, scalars(xyz, s));
        ok &= scalar->addResultValuesBlock(kScalar + s, s);
        ok &= writeNodeValues(db.get(), kVector + s, ResultValuesBlock::VECTOR3D, kNodes, vectors(xyz, s));
        ok &= vector->addResultValuesBlock(kVector + s, s);
    }
    ok &= db->writeBlock(scalar.get());
    ok &= db->writeBlock(vector.get());
    return file->close() && ok;
}

// The blocks that add state stateCount + 1 to the scalar result, as the
// README writes them: state info 1 and geometry 1 with every state, the new
// values block, the result block with every state's values block.
bool writeNewState(Database* db, const std::vector<float>& values, int stateCount) {
    const int added = stateCount + 1;
    bool ok = writeStateInfo(db, added);
    ok &= writeGeometry(db, kElements, added);
    ok &= writeNodeValues(db, kScalar + added, ResultValuesBlock::SCALAR1D, kNodes, values);
    PtrRef<ResultBlock> scalar = nodeResult(kScalar, ResultBlock::SCALAR, "Temperature", 1);
    for (int s = 1; s <= added; ++s) ok &= scalar->addResultValuesBlock(kScalar + s, s);
    ok &= db->writeBlock(scalar.get());
    return ok;
}

bool appendState(const std::string& path, const std::vector<float>& values, int stateCount) {
    PtrRef<File> file(new File);
    if (!file->openForAppend(path.c_str()) || file->databaseCount() != 1) return false;
    const bool ok = writeNewState(file->database(0), values, stateCount);
    return file->close() && ok;
}

bool stateAlone(const std::string& path, const std::vector<float>& values, int stateCount) {
    PtrRef<File> file = newArchive(path);
    if (!file) return false;
    PtrRef<Database> db(new Database(file.get(), "Model", 0));
    const bool ok = writeNewState(db.get(), values, stateCount);
    return file->close() && ok;
}

// The appended archive holds the new state and its values, the others kept.
bool checkAppended(const std::string& path, const std::vector<float>& values, int stateCount) {
    PtrRef<File> file(new File);
    if (!file->open(path.c_str())) return false;
    bool ok = file->databaseCount() == 1;
    if (ok) {
        Database* db = file->database(0);
        PtrRef<Block> states = db->blockById(Block::STATEINFO, 1);
        PtrRef<Block> added = db->blockById(Block::RESULTVALUES, kScalar + stateCount + 1);
        ok = db->blockCount(Block::RESULTVALUES) == 2 * static_cast<size_t>(stateCount) + 1 && states && added &&
             static_cast<StateInfoBlock*>(states.get())->stateCount() == static_cast<size_t>(stateCount) + 1 &&
             static_cast<ResultValuesBlock*>(added.get())->resultValues() == values &&
             db->blockById(Block::RESULTVALUES, kVector + stateCount);
    }
    return file->close() && ok;
}

// ---------------------------------------------------------------- disk space

// Samples, every millisecond, the space taken by the regular files the
// process holds open other than the old archive: the new archive in the
// archive's folder, the temporary data elsewhere. Each file counts once.
class DiskSampler {
public:
    explicit DiskSampler(const std::string& oldArchive) {
        struct stat st;
        if (stat(oldArchive.c_str(), &st) == 0) m_old = {st.st_dev, st.st_ino};
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~DiskSampler() { stop(); }

    void stop() {
        if (!m_thread.joinable()) return;
        m_stop = true;
        m_thread.join();
    }

    // At the sample where the sum was largest.
    double peakFolderMB() const { return static_cast<double>(m_peakFolder) / 1e6; }
    double peakTemporaryMB() const { return static_cast<double>(m_peakTemporary) / 1e6; }

private:
    void sample() {
        DIR* fds = opendir("/proc/self/fd");
        if (!fds) return;
        std::vector<std::pair<dev_t, ino_t>> seen;
        long long folder = 0, temporary = 0;
        const std::string folderPrefix = g_directory + "/";
        while (dirent* entry = readdir(fds)) {
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            struct stat st;
            if (entry->d_name[0] == '.' || stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
            if (id == m_old || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            seen.push_back(id);
            char target[4096];
            const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
            if (n <= 0) continue;
            target[n] = 0;
            // A file without a name reads "<folder>/#<inode> (deleted)".
            const char* slash = std::strrchr(target, '/');
            const bool inFolder = slash && std::string(target, static_cast<size_t>(slash + 1 - target)) == folderPrefix;
            (inFolder ? folder : temporary) += static_cast<long long>(st.st_blocks) * 512;
        }
        closedir(fds);
        if (folder + temporary > m_peakFolder + m_peakTemporary) {
            m_peakFolder = folder;
            m_peakTemporary = temporary;
        }
    }

    std::pair<dev_t, ino_t> m_old{0, 0};
    std::atomic<bool> m_stop{false};
    long long m_peakFolder = 0, m_peakTemporary = 0;
    std::thread m_thread;
};

// ---------------------------------------------------------------- rows

struct Row {
    size_t size; // index of the archive size
    std::string name;
    std::function<bool()> prepare; // untimed, before each run
    std::function<bool()> run;
    std::vector<double> seconds;

    double best() const { return seconds.empty() ? 0.0 : *std::min_element(seconds.begin(), seconds.end()); }
};

void runRounds(std::vector<Row>& rows, int rounds) {
    timeRounds(
        rows, rounds, "",
        [](Row& row) {
            if (row.prepare && !row.prepare()) fail("cannot prepare row: " + row.name);
        },
        [](Row&) {});
}

// ---------------------------------------------------------------- the run

struct Size {
    Grid grid;
    int states = 0;
    std::string model, appended, copied, alone;
    std::vector<float> values; // of the state added
    double archiveMB = 0;
    double peakFolderMB = 0, peakTemporaryMB = 0;
};

std::string fileSystemName(const std::string& path) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return "unknown";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:
        return "ext4";
    case 0x58465342:
        return "XFS";
    case 0x9123683E:
        return "Btrfs";
    case 0x01021994:
        return "tmpfs";
    case 0x794C7630:
        return "overlayfs";
    default: {
        char text[32];
        std::snprintf(text, sizeof(text), "type 0x%lx", static_cast<unsigned long>(fs.f_type));
        return text;
    }
    }
}

void usage() {
    std::string models;
    for (const ModelSize& m : kDefaultModels)
        models += (models.empty() ? "" : ",") + std::to_string(m.nodes) + ":" + std::to_string(m.states);
    std::printf("usage: qen_bench_add_state [--models N[:S][,N[:S]...]] [--rounds R]\n"
                "       qen_bench_add_state --results [--rounds R]  (archives of many result blocks)\n"
                "  --models N:S,...  nodes and states (5 unless given) of the archives (default %s)\n"
                "  --rounds R        rounds of every row, the fastest counts (default %d)\n",
                models.c_str(), kDefaultRounds);
}

} // namespace

int manyResultsMain(int argc, char** argv);

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--results") return manyResultsMain(argc, argv);
    std::vector<ModelSize> models = kDefaultModels;
    int rounds = kDefaultRounds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--models" && i + 1 < argc) {
            models.clear();
            const std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                const std::string item = list.substr(at, comma - at);
                const size_t colon = std::min(item.find(':'), item.size());
                // Node indices are ints; the values blocks' ids leave room
                // for 99,999 states.
                const long nodes = parseCount(item.substr(0, colon), "node count", 8, 200000000);
                const long states =
                    colon < item.size() ? parseCount(item.substr(colon + 1), "state count", 1, 99998) : 5;
                models.push_back({nodes, static_cast<int>(states)});
                at = comma + 1;
            }
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = static_cast<int>(parseCount(argv[++i], "round count", 1, 1000));
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    const PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-bench-add-state");

    cpu_set_t mask;
    const int cores = sched_getaffinity(0, sizeof(mask), &mask) == 0 ? CPU_COUNT(&mask) : 0;
    std::printf("Machine: %s; %ld cores online, %d in the affinity mask. Archives in %s (%s).\n", cpuName().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), cores, g_directory.c_str(), fileSystemName(g_directory).c_str());
    std::fflush(stdout);

    std::vector<Size> sizes(models.size());
    std::vector<Row> rows;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Size& s = sizes[i];
        s.grid = gridFor(models[i].nodes);
        s.states = models[i].states;
        const std::string tag = std::to_string(i);
        s.model = filePath("model-" + tag + ".kwfx");
        s.appended = filePath("appended-" + tag + ".kwfx");
        s.copied = filePath("copied-" + tag + ".kwfx");
        s.alone = filePath("alone-" + tag + ".kwfx");
        std::fprintf(stderr, "writing the archive of %zu nodes and %d states\n", s.grid.nodes(), s.states);
        if (!writeModel(s.model, s.grid, s.states)) fail("cannot write the model");
        s.archiveMB = fileMB(s.model);
        s.values = scalars(coordinates(s.grid), s.states + 1);

        // One append checked, its peak disk space sampled; the copy's and
        // the fresh archive's targets exist before the timed runs, as the
        // appended archive does.
        if (!copyArchive(s.model, s.appended)) fail("cannot copy the model");
        {
            DiskSampler sampler(s.appended);
            if (!appendState(s.appended, s.values, s.states)) fail("cannot append to the model");
            sampler.stop();
            s.peakFolderMB = sampler.peakFolderMB();
            s.peakTemporaryMB = sampler.peakTemporaryMB();
        }
        if (!checkAppended(s.appended, s.values, s.states)) fail("the appended archive does not hold the new state");
        if (!copyArchive(s.model, s.copied) || !stateAlone(s.alone, s.values, s.states))
            fail("cannot write the peers' files");

        rows.push_back({i,
                        "append",
                        [&s] { return copyArchive(s.model, s.appended); },
                        [&s] { return appendState(s.appended, s.values, s.states); },
                        {}});
        rows.push_back({i, "copy", nullptr, [&s] { return copyArchive(s.model, s.copied); }, {}});
        rows.push_back({i, "state alone", nullptr, [&s] { return stateAlone(s.alone, s.values, s.states); }, {}});
    }

    runRounds(rows, rounds);

    auto best = [&](size_t size, const char* name) {
        for (const Row& row : rows)
            if (row.size == size && row.name == name) return row.best();
        fail(std::string("no row ") + name);
        return 0.0;
    };
    std::printf("\nEach archive: hexahedra, states of a scalar and a vector result over the nodes, default "
                "compression level; the append adds one state of the scalar (one values block over the nodes).\n"
                "Times: the fastest of %d rounds, the rows of all sizes shuffled in each round. ms/MB: per MB of "
                "the archive before the append.\n\n",
                rounds);
    std::printf("  %9s %6s %8s %8s %8s %8s %8s %8s %8s %10s %17s %8s\n", "nodes", "states", "archive", "append",
                "append", "copy", "copy", "append/", "state", "(append-", "peak extra disk", "extra/");
    std::printf("  %9s %6s %8s %8s %8s %8s %8s %8s %8s %10s %17s %8s\n", "", "", "MB", "ms", "ms/MB", "ms", "ms/MB",
                "copy", "alone ms", "alone)/copy", "MB (new + temp)", "archive");
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Size& s = sizes[i];
        const double append = best(i, "append") * 1e3, copy = best(i, "copy") * 1e3;
        const double alone = best(i, "state alone") * 1e3;
        char disk[64];
        std::snprintf(disk, sizeof(disk), "%.1f + %.1f", s.peakFolderMB, s.peakTemporaryMB);
        std::printf("  %9zu %6d %8.1f %8.1f %8.2f %8.1f %8.2f %8.2f %8.1f %10.2f %17s %8.2f\n", s.grid.nodes(),
                    s.states, s.archiveMB, append, append / s.archiveMB, copy, copy / s.archiveMB, append / copy, alone,
                    (append - alone) / copy, disk, (s.peakFolderMB + s.peakTemporaryMB) / s.archiveMB);
    }
    std::printf("\nappend: openForAppend, state info 1, geometry 1, the new values block, the result block, close. "
                "copy: read, write, fsync of a new file, rename over the last copy. state alone: the same four "
                "blocks in a fresh archive; append - state alone is what writing the archive again adds. Peak extra "
                "disk: the files the append holds open besides the old "
                "archive (the new archive in its folder + the temporary data), at the largest sample.\n");

    for (const Size& s : sizes)
        for (const std::string& path : {s.model, s.appended, s.copied, s.alone}) unlink(path.c_str());
    rmdir(g_directory.c_str());
    return 0;
}
