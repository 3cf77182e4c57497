// A large model written and read through the public interface, against zlib
// on the same bytes: 2 million hexahedra over 2 million nodes, 5 states of a
// scalar and a vector result, written in binary at compression level 1.
//
// The benchmarks time the write (1, 2 and 4 compression workers, and with a
// password), the read (open, every block fetched with its data) and zlib's
// compress2 and uncompress at level 1 over the archive's entries,
// uncompressed. Each runs a few times, the runs of all of them shuffled
// together, so that a slower or faster spell of the machine falls on ours and
// on zlib's alike; a figure takes each one's fastest run. Afterwards the
// figures are printed with their targets; the peak resident memory of a
// write is taken in a process of its own (this program, started again with
// --write-for-memory). Exits with 1 when a figure misses its target.

#include "KWFxZipArchive.h"
#include "KWOKWFxAccess.h"
#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using qen::PtrRef;
using qen::Str;
using namespace qen::kwfx;

namespace {

// 128 x 128 x 123 hexahedra: 2,015,232 elements over 2,063,484 nodes.
const int NX = 128, NY = 128, NZ = 123;
const int kNodeCount = (NX + 1) * (NY + 1) * (NZ + 1);
const int kElementCount = NX * NY * NZ;
const int kStateCount = 5;
const int kLevel = 1;
const char* const kPassword = "bench-password";
const int kRepetitions = 5;

// Block ids.
const int kNodes = 1;
const int kElements = 2;
const int kScalar = 100; // + state id: its values blocks
const int kVector = 200;

// Fixed allowance of the memory target: code, libraries, worker stacks and
// compressors, the layer's in-memory budget and queue, XML documents.
const double kMemoryAllowanceMiB = 64.0;

// ---------------------------------------------------------------- the model

int nodeIndex(int i, int j, int k) {
    return (k * (NY + 1) + j) * (NX + 1) + i;
}

void nodeCoordinates(int n, float* xyz) {
    const int i = n % (NX + 1), j = (n / (NX + 1)) % (NY + 1), k = n / ((NX + 1) * (NY + 1));
    // A slightly distorted grid, as a mesher leaves it.
    xyz[0] = 0.01f * i + 1e-4f * static_cast<float>((j * 7 + k * 3) % 11);
    xyz[1] = 0.01f * j + 1e-4f * static_cast<float>((i * 5 + k) % 13);
    xyz[2] = 0.02f * k;
}

void hexahedron(int e, int* nodes) {
    const int i = e % NX, j = (e / NX) % NY, k = e / (NX * NY);
    const int v[8] = {
        nodeIndex(i, j, k),     nodeIndex(i + 1, j, k),     nodeIndex(i + 1, j + 1, k),     nodeIndex(i, j + 1, k),
        nodeIndex(i, j, k + 1), nodeIndex(i + 1, j, k + 1), nodeIndex(i + 1, j + 1, k + 1), nodeIndex(i, j + 1, k + 1)};
    std::memcpy(nodes, v, sizeof(v));
}

// Smooth fields over the nodes with the noise of a solver's last digits.
float scalarValue(int n, int state) {
    float xyz[3];
    nodeCoordinates(n, xyz);
    const unsigned hash = static_cast<unsigned>(n) * 2654435761u + static_cast<unsigned>(state) * 40503u;
    return 20.0f + 10.0f * state * xyz[0] * xyz[1] + xyz[2] + 1e-5f * static_cast<float>(hash >> 20);
}

void vectorValue(int n, int state, float* v) {
    float xyz[3];
    nodeCoordinates(n, xyz);
    const unsigned hash = static_cast<unsigned>(n) * 2246822519u + static_cast<unsigned>(state) * 3266489917u;
    v[0] = 1e-3f * state * xyz[2] * xyz[2] + 1e-8f * static_cast<float>(hash >> 24);
    v[1] = -2e-4f * state * xyz[0];
    v[2] = -1e-3f * state * xyz[0] * xyz[0] + 1e-8f * static_cast<float>((hash >> 8) & 0xff);
}

// The model in memory, built once for the throughput benchmarks.
struct ModelData {
    std::vector<float> coordinates;
    std::vector<int> connectivity;
    std::vector<std::vector<float>> scalars, vectors;

    ModelData()
        : coordinates(3 * static_cast<size_t>(kNodeCount)), connectivity(8 * static_cast<size_t>(kElementCount)) {
        for (int n = 0; n < kNodeCount; ++n) nodeCoordinates(n, &coordinates[3 * static_cast<size_t>(n)]);
        for (int e = 0; e < kElementCount; ++e) hexahedron(e, &connectivity[8 * static_cast<size_t>(e)]);
        for (int s = 1; s <= kStateCount; ++s) {
            scalars.emplace_back(kNodeCount);
            vectors.emplace_back(3 * static_cast<size_t>(kNodeCount));
            for (int n = 0; n < kNodeCount; ++n) {
                scalars.back()[n] = scalarValue(n, s);
                vectorValue(n, s, &vectors.back()[3 * static_cast<size_t>(n)]);
            }
        }
    }
};

const ModelData& modelData() {
    static const ModelData data;
    return data;
}

std::string g_directory;

std::string archivePath(const char* name) {
    return g_directory + "/" + name;
}

void fail(const char* what) {
    std::fprintf(stderr, "qen_bench_archive: %s\n", what);
    std::exit(2);
}

// Writes the model. With data, every block is filled in one call from the
// arrays; without, block by block as a solver produces it, in small pieces,
// so that only the block being written is held.
bool writeModel(const std::string& path, const Str& password, int workers, const ModelData* data) {
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.binary = true;
    settings.compressionLevel = kLevel;
    settings.password = password;
    settings.vendorName = "Qen";
    settings.applicationName = "qen_bench_archive";
    if (!file->create(path.c_str(), settings)) return false;
    file->internal_access()->GetZipArchive()->SetWorkerCount(workers);

    PtrRef<Database> db(new Database(file.get(), "Model", 0));
    bool ok = true;
    {
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        for (int s = 1; s <= kStateCount; ++s)
            ok &= states->addStateInfo(s, Str(), 0.1f * static_cast<float>(s), StateInfoBlock::TIME);
        ok &= db->writeBlock(states.get());
    }
    {
        PtrRef<NodeBlock> nodes(new NodeBlock(kNodes, false));
        if (data) {
            ok &= nodes->setNodes(data->coordinates);
        } else {
            ok &= nodes->allocateNodes(kNodeCount);
            float xyz[3];
            for (int n = 0; n < kNodeCount; ++n) {
                nodeCoordinates(n, xyz);
                ok &= nodes->addNode(xyz[0], xyz[1], xyz[2]);
            }
        }
        ok &= db->writeBlock(nodes.get());
    }
    {
        PtrRef<ElementBlock> elements(new ElementBlock(kElements, false, false));
        elements->setNodeBlockId(kNodes);
        if (data) {
            ok &= elements->addElements(ElementBlock::HEXAHEDRONS, data->connectivity);
        } else {
            const int chunk = 4096;
            std::vector<int> nodes(8 * chunk);
            for (int e = 0; e < kElementCount; e += chunk) {
                const int count = std::min(chunk, kElementCount - e);
                for (int i = 0; i < count; ++i) hexahedron(e + i, &nodes[8 * static_cast<size_t>(i)]);
                ok &= elements->addElements(ElementBlock::HEXAHEDRONS, nodes.data(), 8 * static_cast<size_t>(count));
            }
        }
        ok &= db->writeBlock(elements.get());
    }
    {
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        for (int s = 1; s <= kStateCount; ++s) ok &= geometry->addElementBlockForState(0, kElements, s, 1);
        ok &= db->writeBlock(geometry.get());
    }
    PtrRef<ResultBlock> scalar(new ResultBlock(kScalar, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    scalar->setResultId(1);
    PtrRef<ResultBlock> vector(new ResultBlock(kVector, ResultBlock::VECTOR, ResultBlock::NODE_MAPPING));
    vector->setResultId(2);
    for (int s = 1; s <= kStateCount; ++s) {
        {
            PtrRef<ResultValuesBlock> values(new ResultValuesBlock(kScalar + s, ResultValuesBlock::SCALAR1D, false));
            ok &= values->setMapToBlockId(kNodes, Block::NODES);
            if (data) {
                ok &= values->setResultValues(data->scalars[s - 1]);
            } else {
                ok &= values->allocateResultValues(kNodeCount);
                for (int n = 0; n < kNodeCount; ++n) ok &= values->addResultValue1d(scalarValue(n, s));
            }
            ok &= db->writeBlock(values.get());
            ok &= scalar->addResultValuesBlock(kScalar + s, s);
        }
        {
            PtrRef<ResultValuesBlock> values(new ResultValuesBlock(kVector + s, ResultValuesBlock::VECTOR3D, false));
            ok &= values->setMapToBlockId(kNodes, Block::NODES);
            if (data) {
                ok &= values->setResultValues(data->vectors[s - 1]);
            } else {
                ok &= values->allocateResultValues(kNodeCount);
                float v[3];
                for (int n = 0; n < kNodeCount; ++n) {
                    vectorValue(n, s, v);
                    ok &= values->addResultValue3d(v[0], v[1], v[2]);
                }
            }
            ok &= db->writeBlock(values.get());
            ok &= vector->addResultValuesBlock(kVector + s, s);
        }
    }
    ok &= db->writeBlock(scalar.get());
    ok &= db->writeBlock(vector.get());
    return file->close() && ok;
}

// Opens the archive and fetches every block with its data.
bool readModel(const std::string& path, const Str& password) {
    PtrRef<File> file(new File);
    if (!(password.isEmpty() ? file->open(path.c_str()) : file->open(path.c_str(), password))) return false;
    bool ok = file->databaseCount() == 1;
    size_t blocks = 0;
    for (size_t d = 0; d < file->databaseCount(); ++d) {
        Database* db = file->database(d);
        for (int t = Block::NODES; t < Block::ILLEGAL; ++t) {
            const Block::BlockType type = static_cast<Block::BlockType>(t);
            for (size_t i = 0; i < db->blockCount(type); ++i) {
                PtrRef<Block> block = db->blockByIndex(type, i);
                ok &= block.get() != nullptr;
                ++blocks;
            }
        }
    }
    // State info, nodes, elements, geometry, 2 results, 10 values blocks.
    ok &= blocks == 6 + 2 * kStateCount;
    return file->close() && ok;
}

// ---------------------------------------------------------------- the entries

struct Entries {
    std::vector<std::vector<unsigned char>> plain; // every entry, uncompressed
    std::vector<std::vector<unsigned char>> zlib; // the same by compress2 at kLevel
    size_t bytes = 0;
    size_t largest = 0;
    std::string largestName;
};

const Entries& entries() {
    static const Entries all = [] {
        Entries e;
        const std::string path = archivePath("entries.kwfx");
        if (!writeModel(path, Str(), 1, &modelData())) fail("cannot write the model");
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!archive) fail("cannot open the written archive with libzip");
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_file_t* f = zip_stat_index(archive, i, 0, &st) == 0 ? zip_fopen_index(archive, i, 0) : nullptr;
            if (!f) fail("cannot read an entry with libzip");
            std::vector<unsigned char> bytes(st.size);
            if (zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) fail("short entry");
            zip_fclose(f);
            if (bytes.size() > e.largest) {
                e.largest = bytes.size();
                e.largestName = st.name;
            }
            e.bytes += bytes.size();
            std::vector<unsigned char> packed(compressBound(bytes.size()));
            uLongf packedSize = packed.size();
            if (compress2(packed.data(), &packedSize, bytes.data(), bytes.size(), kLevel) != Z_OK) fail("compress2");
            packed.resize(packedSize);
            e.plain.push_back(std::move(bytes));
            e.zlib.push_back(std::move(packed));
        }
        zip_close(archive);
        unlink(path.c_str());
        return e;
    }();
    return all;
}

// ---------------------------------------------------------------- benchmarks

void BM_Write(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const bool encrypted = state.range(1) != 0;
    const Entries& e = entries();
    const std::string path = archivePath("write.kwfx");
    for (auto _ : state)
        if (!writeModel(path, encrypted ? Str(kPassword) : Str(), workers, &modelData()))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.bytes));
    unlink(path.c_str());
}
BENCHMARK(BM_Write)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->ArgNames({"workers", "aes"})
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
    const Entries& e = entries();
    const std::string path = archivePath("read.kwfx");
    if (!writeModel(path, Str(), 4, &modelData())) state.SkipWithError("write failed");
    for (auto _ : state)
        if (!readModel(path, Str())) state.SkipWithError("read failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.bytes));
    unlink(path.c_str());
}
BENCHMARK(BM_Read)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2(benchmark::State& state) {
    const Entries& e = entries();
    std::vector<unsigned char> out(compressBound(e.largest));
    for (auto _ : state)
        for (const std::vector<unsigned char>& entry : e.plain) {
            uLongf size = out.size();
            if (compress2(out.data(), &size, entry.data(), entry.size(), kLevel) != Z_OK)
                state.SkipWithError("compress2 failed");
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.bytes));
}
BENCHMARK(BM_ZlibCompress2)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    const Entries& e = entries();
    std::vector<unsigned char> out(e.largest);
    for (auto _ : state)
        for (size_t i = 0; i < e.zlib.size(); ++i) {
            uLongf size = out.size();
            if (uncompress(out.data(), &size, e.zlib[i].data(), e.zlib[i].size()) != Z_OK || size != e.plain[i].size())
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.bytes));
}
BENCHMARK(BM_ZlibUncompress)->Iterations(1)->Repetitions(kRepetitions)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps the fastest run's real time per iteration, in seconds, by name.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
            const double s = run.GetAdjustedRealTime() / 1e3;
            auto found = seconds.find(run.benchmark_name());
            if (found == seconds.end() || s < found->second) seconds[run.benchmark_name()] = s;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// ---------------------------------------------------------------- memory

// The child: writes the model block by block and prints its peak RSS.
// Blocks freed go back to the system at once (glibc would keep up to 32 MiB
// chunks on its heap for reuse), so the peak is the write's working set.
int writeForMemory(const char* path) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    qen::InitializationOptions options;
    PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    if (!instance || !KWFxComponent::initialize(instance.get())) return 2;
    if (!writeModel(path, Str(), 4, nullptr)) return 3;
    unlink(path);
    // The peak of this program's own memory (getrusage's maximum would also
    // count the pages shared with the parent before the exec).
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 4;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    std::printf("%ld\n", peak);
    return peak > 0 ? 0 : 4;
}

// Runs this program again for one write; its peak RSS in KiB, or -1.
long peakResidentKiB() {
    const std::string path = archivePath("memory.kwfx");
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl("/proc/self/exe", "qen_bench_archive", "--write-for-memory", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[64];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::strtol(output.c_str(), nullptr, 10);
}

// ---------------------------------------------------------------- figures

int g_missed = 0;

void figure(const char* what, double value, const char* unit, const char* relation, double target, bool met) {
    std::printf("  %-52s %9.2f %-6s target %s %.2f %s  %s\n", what, value, unit, relation, target, unit,
                met ? "met" : "MISSED");
    if (!met) ++g_missed;
}

void printFigures(const Collector& runs) {
    const Entries& e = entries();
    const double mb = static_cast<double>(e.bytes) / 1e6;
    // Names run on with the iteration and repetition counts.
    auto seconds = [&](const std::string& name) {
        for (const auto& run : runs.seconds)
            if (run.first.compare(0, name.size() + 1, name + "/") == 0) return run.second;
        return 0.0;
    };
    const double write1 = seconds("BM_Write/workers:1/aes:0");
    const double write2 = seconds("BM_Write/workers:2/aes:0");
    const double write4 = seconds("BM_Write/workers:4/aes:0");
    const double writeAes = seconds("BM_Write/workers:1/aes:1");
    const double read = seconds("BM_Read");
    const double compress = seconds("BM_ZlibCompress2");
    const double decompress = seconds("BM_ZlibUncompress");
    if (!write1 || !write2 || !write4 || !writeAes || !read || !compress || !decompress) {
        std::printf("Some benchmarks did not run: no figures.\n");
        ++g_missed;
        return;
    }

    std::printf("\nModel: %d nodes, %d hexahedra, %d states of a scalar and a vector result; %zu entries, %.1f MB "
                "uncompressed, written in binary at level %d.\nEach figure: the fastest of %d runs, the runs of all "
                "benchmarks shuffled together.\n",
                kNodeCount, kElementCount, kStateCount, e.plain.size(), mb, kLevel, kRepetitions);
    std::printf("zlib on the same bytes: compress2 %.1f MB/s, uncompress %.1f MB/s.\n\n", mb / compress,
                mb / decompress);
    const double zlibWrite = mb / compress;
    figure("write, 1 worker (vs 2 x compress2)", mb / write1, "MB/s", ">=", 2 * zlibWrite,
           mb / write1 >= 2 * zlibWrite);
    std::printf("  %-52s %9.2f MB/s   (%.2f x compress2)\n", "write, 2 workers", mb / write2,
                (mb / write2) / zlibWrite);
    std::printf("  %-52s %9.2f MB/s   (%.2f x compress2)\n", "write, 4 workers", mb / write4,
                (mb / write4) / zlibWrite);
    figure("read (vs 0.8 x uncompress)", mb / read, "MB/s", ">=", 0.8 * mb / decompress,
           mb / read >= 0.8 * mb / decompress);
    figure("AES-256 write time / plain write time (1 worker)", writeAes / write1, "x", "<=", 1.15,
           writeAes / write1 <= 1.15);

    const long peak = peakResidentKiB();
    const double largestMiB = static_cast<double>(e.largest) / (1 << 20);
    const double limit = 2 * largestMiB + kMemoryAllowanceMiB;
    std::printf("  largest block's data: %s, %.1f MiB; allowance %.0f MiB\n", e.largestName.c_str(), largestMiB,
                kMemoryAllowanceMiB);
    if (peak < 0) {
        std::printf("  peak resident memory while writing: the writing process failed\n");
        ++g_missed;
    } else {
        figure("peak resident memory while writing (own process)", peak / 1024.0, "MiB", "<=", limit,
               peak / 1024.0 <= limit);
    }
    std::printf("\n%s\n", g_missed ? "Some targets were missed." : "All targets met.");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-for-memory") == 0) return writeForMemory(argv[2]);

    qen::InitializationOptions options;
    PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    if (!instance || !KWFxComponent::initialize(instance.get())) fail("cannot initialise the libraries");

    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qen-bench-archive-XXXXXX";
    if (!mkdtemp(&pattern[0])) fail("cannot make a temporary directory");
    g_directory = pattern;

    // The runs shuffled together unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    bool interleavingGiven = false;
    for (int i = 1; i < argc; ++i)
        interleavingGiven |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleavingGiven) args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printFigures(collector);
    benchmark::Shutdown();
    rmdir(g_directory.c_str());
    return g_missed ? 1 : 0;
}
