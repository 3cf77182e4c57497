// A large model written and read through the public interface, side by side
// with its peers on the same arrays: one thread of libdeflate and zlib's
// compress2 on the archive's own entries, and HDF5 (chunked, gzip) writing
// and reading the same arrays. An HMAC-SHA1 over the encrypted archive's
// bytes, which WinZip AES takes in order on one thread, is the yardstick of
// what encryption may add to a read or a write.
//
// The model: a block of hexahedra over about --nodes nodes (2,000,000 unless
// told otherwise), 5 states of a scalar and a vector result, in binary.
// Every row (one write or one read) runs --rounds times, the rows of a round
// in a shuffled order so that a slow spell of the machine falls on ours and
// on the peers' alike; a row's figure is its fastest run. A row runs on the
// first cores of the process's affinity mask (2 for one worker and the
// single-threaded peers, else as many as workers), its worker count set by
// the environment variable QEN_KWFX_WORKERS and by the archive's own setter.
// Reads open the archive, fetch every block and copy every value out through
// the public accessors, as a user does.
//
// The peak resident memory of a write over its start is taken in a process
// of its own (this program, started again with --memory-child). With
// --linear[=N] the write and the read run again on a model of N nodes
// (8,000,000 unless given) to check that their cost grows linearly.
//
// Afterwards every target is printed as a ratio to its peer with PASS or
// MISS; the exit status is 1 when one is missed, 2 when something failed.

#include "KWFxZipArchive.h"
#include "KWOKWFxAccess.h"
#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"

#include "../common/BenchSupport.h"

#include <hdf5.h>
#include <libdeflate.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zip.h>
#include <zlib.h>

#include <malloc.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using qen::PtrRef;
using qen::Str;
using namespace qen::kwfx;
using namespace bench;

const char bench::kProgram[] = "qen_bench_archive";

namespace {

const long kDefaultNodes = 2000000;
const long kDefaultLinearNodes = 8000000;
const int kDefaultRounds = 5;
const int kStateCount = 5;
const char* const kPassword = "bench-password";
// Workers of the archives written for the read rows and of the memory runs.
const int kSetupWorkers = 4;

// Block ids.
const int kNodes = 1;
const int kElements = 2;
const int kScalar = 100; // + state id: its values blocks
const int kVector = 200;

// ---------------------------------------------------------------- the model

// The user's arrays, which every write starts from.
struct Model {
    Grid grid;
    std::vector<float> coordinates;
    std::vector<int> connectivity;
    std::vector<std::vector<float>> scalars, vectors;

    explicit Model(const Grid& g) : grid(g), coordinates(3 * g.nodes()), connectivity(8 * g.elements()) {
        const int nodes = static_cast<int>(g.nodes()), elements = static_cast<int>(g.elements());
        for (int n = 0; n < nodes; ++n) nodeCoordinates(g, n, &coordinates[3 * static_cast<size_t>(n)]);
        for (int e = 0; e < elements; ++e) hexahedron(g, e, &connectivity[8 * static_cast<size_t>(e)]);
        for (int s = 1; s <= kStateCount; ++s) {
            scalars.emplace_back(g.nodes());
            vectors.emplace_back(3 * g.nodes());
            for (int n = 0; n < nodes; ++n) {
                const float* xyz = &coordinates[3 * static_cast<size_t>(n)];
                scalars.back()[n] = scalarValue(xyz, n, s);
                vectorValue(xyz, n, s, &vectors.back()[3 * static_cast<size_t>(n)]);
            }
        }
    }

    size_t largestArrayBytes() const {
        return std::max({coordinates.size() * sizeof(float), connectivity.size() * sizeof(int),
                         vectors.front().size() * sizeof(float)});
    }
};

// ---------------------------------------------------------------- environment

cpu_set_t g_mask; // the process's affinity mask at start
std::vector<int> g_maskCores;

// The first count cores of the mask for the calling thread (threads it
// starts afterwards inherit them); count <= 0 restores the whole mask.
void useCores(int count) {
    cpu_set_t set;
    if (count <= 0 || count >= static_cast<int>(g_maskCores.size())) {
        set = g_mask;
    } else {
        CPU_ZERO(&set);
        for (int i = 0; i < count; ++i) CPU_SET(g_maskCores[i], &set);
    }
    if (sched_setaffinity(0, sizeof(set), &set) != 0) fail("sched_setaffinity failed");
}

int usableCores(int wanted) {
    return std::min(wanted, static_cast<int>(g_maskCores.size()));
}

// The library's workers for the archives made from here on: through the
// environment (read where the library looks at it) and the archive's setter.
void setWorkerEnvironment(int workers) {
    setenv("QEN_KWFX_WORKERS", std::to_string(workers).c_str(), 1);
}

volatile size_t g_sink;

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) fail("cannot read " + path);
    unsigned char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// One HMAC-SHA1 (OpenSSL's, as the library's entries take it) over bytes.
bool hmacSha1(const std::vector<unsigned char>& bytes) {
    static const unsigned char key[32] = {1, 2, 3};
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t length = 0;
    const bool ok = ctx && EVP_MAC_init(ctx, key, sizeof(key), params) == 1 &&
                    EVP_MAC_update(ctx, bytes.data(), bytes.size()) == 1 &&
                    EVP_MAC_final(ctx, out, &length, sizeof(out)) == 1;
    g_sink = out[0];
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return ok;
}

// ---------------------------------------------------------------- KWFx

// Every block filled from the user's arrays in one call, as a solver that
// holds its results does.
bool writeModel(const std::string& path, const Model& m, const Str& password, int workers, int level) {
    setWorkerEnvironment(workers);
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.binary = true;
    settings.compressionLevel = level;
    settings.password = password;
    settings.vendorName = "Qen";
    settings.applicationName = "qen_bench_archive";
    if (!file->create(path.c_str(), settings)) return false;
    file->internal_access()->GetZipArchive()->SetWorkerCount(workers);

    PtrRef<Database> db(new Database(file.get(), "Model", 0));
    bool ok = true;
    ok &= writeStateInfo(db.get(), kStateCount);
    {
        PtrRef<NodeBlock> nodes(new NodeBlock(kNodes, false));
        ok &= nodes->setNodes(m.coordinates);
        ok &= db->writeBlock(nodes.get());
    }
    {
        PtrRef<ElementBlock> elements(new ElementBlock(kElements, false, false));
        elements->setNodeBlockId(kNodes);
        ok &= elements->addElements(ElementBlock::HEXAHEDRONS, m.connectivity);
        ok &= db->writeBlock(elements.get());
    }
    ok &= writeGeometry(db.get(), kElements, kStateCount);
    PtrRef<ResultBlock> scalar(new ResultBlock(kScalar, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    scalar->setResultId(1);
    PtrRef<ResultBlock> vector(new ResultBlock(kVector, ResultBlock::VECTOR, ResultBlock::NODE_MAPPING));
    vector->setResultId(2);
    for (int s = 1; s <= kStateCount; ++s) {
        ok &= writeNodeValues(db.get(), kScalar + s, ResultValuesBlock::SCALAR1D, kNodes, m.scalars[s - 1]);
        ok &= scalar->addResultValuesBlock(kScalar + s, s);
        ok &= writeNodeValues(db.get(), kVector + s, ResultValuesBlock::VECTOR3D, kNodes, m.vectors[s - 1]);
        ok &= vector->addResultValuesBlock(kVector + s, s);
    }
    ok &= db->writeBlock(scalar.get());
    ok &= db->writeBlock(vector.get());
    return file->close() && ok;
}

template <class T>
bool sameValues(const std::vector<T>& got, const std::vector<T>& expected) {
    return got.size() == expected.size() && std::memcmp(got.data(), expected.data(), got.size() * sizeof(T)) == 0;
}

// Opens the archive, fetches every block and copies every value out through
// the public accessors. With expected, compares them with the model.
bool readModel(const std::string& path, const Str& password, int workers, const Model* expected) {
    setWorkerEnvironment(workers);
    PtrRef<File> file(new File);
    if (!(password.isEmpty() ? file->open(path.c_str()) : file->open(path.c_str(), password))) return false;
    file->internal_access()->GetZipArchive()->SetWorkerCount(workers);
    bool ok = file->databaseCount() == 1;
    size_t blocks = 0, values = 0;
    for (size_t d = 0; d < file->databaseCount(); ++d) {
        Database* db = file->database(d);
        for (int t = Block::NODES; t < Block::ILLEGAL; ++t) {
            const Block::BlockType type = static_cast<Block::BlockType>(t);
            for (size_t i = 0; i < db->blockCount(type); ++i) {
                PtrRef<Block> block = db->blockByIndex(type, i);
                if (!block) {
                    ok = false;
                    continue;
                }
                ++blocks;
                if (type == Block::NODES) {
                    const std::vector<qen::Vec3f> nodes = static_cast<NodeBlock*>(block.get())->nodes();
                    values += 3 * nodes.size();
                    if (expected) {
                        ok &= nodes.size() * 3 == expected->coordinates.size();
                        for (size_t n = 0; ok && n < nodes.size(); ++n)
                            ok &= nodes[n].x() == expected->coordinates[3 * n] &&
                                  nodes[n].y() == expected->coordinates[3 * n + 1] &&
                                  nodes[n].z() == expected->coordinates[3 * n + 2];
                    }
                } else if (type == Block::ELEMENTS) {
                    const ElementBlock* elements = static_cast<ElementBlock*>(block.get());
                    std::vector<int> connectivity;
                    for (size_t g = 0; g < elements->elementGroupCount(); ++g) {
                        ok &= elements->elementGroup(g, &connectivity, nullptr);
                        values += connectivity.size();
                        if (expected) ok &= sameValues(connectivity, expected->connectivity);
                    }
                } else if (type == Block::RESULTVALUES) {
                    const std::vector<float> v = static_cast<ResultValuesBlock*>(block.get())->resultValues();
                    values += v.size();
                    if (expected) {
                        const int id = block->blockId();
                        const int s = id > kVector ? id - kVector : id - kScalar;
                        ok &= s >= 1 && s <= kStateCount &&
                              sameValues(v, id > kVector ? expected->vectors[s - 1] : expected->scalars[s - 1]);
                    }
                }
            }
        }
    }
    g_sink = values;
    // State info, nodes, elements, geometry, 2 results, 10 values blocks.
    ok &= blocks == 6 + 2 * kStateCount;
    return file->close() && ok;
}

// The archive's entries, uncompressed, read with libzip.
struct Entries {
    std::vector<std::vector<unsigned char>> plain;
    size_t count = 0;
    size_t bytes = 0;
    size_t largest = 0;
};

Entries readEntries(const std::string& path, bool keepBytes) {
    Entries e;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) fail("cannot open the written archive with libzip");
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    e.count = count > 0 ? static_cast<size_t>(count) : 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, i, 0, &st) != 0) fail("cannot stat an entry with libzip");
        e.bytes += st.size;
        e.largest = std::max<size_t>(e.largest, st.size);
        if (!keepBytes) continue;
        zip_file_t* f = zip_fopen_index(archive, i, 0);
        if (!f) fail("cannot read an entry with libzip");
        std::vector<unsigned char> bytes(st.size);
        if (zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) fail("short entry");
        zip_fclose(f);
        e.plain.push_back(std::move(bytes));
    }
    zip_close(archive);
    return e;
}

// ---------------------------------------------------------------- HDF5

// One 2-d dataset, chunks of at most 1 MiB of whole rows, gzip at level.
bool h5Write(hid_t file, const char* name, hid_t fileType, hid_t memType, const void* data, size_t rows, size_t columns,
             int level) {
    const hsize_t dims[2] = {rows, columns};
    const hsize_t chunkRows = std::max<size_t>(1, std::min(rows, (size_t(1) << 20) / (columns * 4)));
    const hsize_t chunk[2] = {chunkRows, columns};
    const hid_t space = H5Screate_simple(2, dims, nullptr);
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    bool ok = space >= 0 && dcpl >= 0 && H5Pset_chunk(dcpl, 2, chunk) >= 0 && H5Pset_deflate(dcpl, level) >= 0;
    const hid_t set = ok ? H5Dcreate2(file, name, fileType, space, H5P_DEFAULT, dcpl, H5P_DEFAULT) : -1;
    ok &= set >= 0 && H5Dwrite(set, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
    if (set >= 0) ok &= H5Dclose(set) >= 0;
    if (dcpl >= 0) H5Pclose(dcpl);
    if (space >= 0) H5Sclose(space);
    return ok;
}

bool h5WriteModel(const std::string& path, const Model& m, int level) {
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) return false;
    const size_t nodes = m.grid.nodes();
    bool ok = h5Write(file, "coordinates", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, m.coordinates.data(), nodes, 3, level);
    ok &= h5Write(file, "connectivity", H5T_STD_I32LE, H5T_NATIVE_INT, m.connectivity.data(), m.grid.elements(), 8,
                  level);
    for (int s = 1; s <= kStateCount; ++s) {
        const std::string scalar = "scalar_" + std::to_string(s), vector = "vector_" + std::to_string(s);
        ok &= h5Write(file, scalar.c_str(), H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, m.scalars[s - 1].data(), nodes, 1, level);
        ok &= h5Write(file, vector.c_str(), H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, m.vectors[s - 1].data(), nodes, 3, level);
    }
    return H5Fclose(file) >= 0 && ok;
}

// A dataset read whole into a fresh array of the user's.
template <class T>
bool h5Read(hid_t file, const char* name, hid_t memType, std::vector<T>* out) {
    const hid_t set = H5Dopen2(file, name, H5P_DEFAULT);
    if (set < 0) return false;
    const hid_t space = H5Dget_space(set);
    hsize_t dims[2] = {0, 0};
    bool ok =
        space >= 0 && H5Sget_simple_extent_ndims(space) == 2 && H5Sget_simple_extent_dims(space, dims, nullptr) == 2;
    if (ok) {
        out->resize(dims[0] * dims[1]);
        ok = H5Dread(set, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, out->data()) >= 0;
    }
    if (space >= 0) H5Sclose(space);
    H5Dclose(set);
    return ok;
}

bool h5ReadModel(const std::string& path, const Model* expected) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) return false;
    bool ok = true;
    size_t values = 0;
    {
        std::vector<float> coordinates;
        ok &= h5Read(file, "coordinates", H5T_NATIVE_FLOAT, &coordinates);
        values += coordinates.size();
        if (expected) ok &= sameValues(coordinates, expected->coordinates);
    }
    {
        std::vector<int> connectivity;
        ok &= h5Read(file, "connectivity", H5T_NATIVE_INT, &connectivity);
        values += connectivity.size();
        if (expected) ok &= sameValues(connectivity, expected->connectivity);
    }
    for (int s = 1; s <= kStateCount; ++s) {
        const std::string scalar = "scalar_" + std::to_string(s), vector = "vector_" + std::to_string(s);
        // Fresh arrays, as the accessors of ours give.
        std::vector<float> scalars, vectors;
        ok &= h5Read(file, scalar.c_str(), H5T_NATIVE_FLOAT, &scalars);
        values += scalars.size();
        if (expected) ok &= sameValues(scalars, expected->scalars[s - 1]);
        ok &= h5Read(file, vector.c_str(), H5T_NATIVE_FLOAT, &vectors);
        values += vectors.size();
        if (expected) ok &= sameValues(vectors, expected->vectors[s - 1]);
    }
    g_sink = values;
    return H5Fclose(file) >= 0 && ok;
}

// ---------------------------------------------------------------- rows

struct Row {
    std::string name;
    int cores; // the first cores of the mask it runs on
    std::function<bool()> run;
    std::vector<double> seconds;

    double best() const { return seconds.empty() ? 0.0 : *std::min_element(seconds.begin(), seconds.end()); }
};

// Each row on its first cores of the mask.
void runRounds(std::vector<Row>& rows, int rounds, const char* pass) {
    timeRounds(
        rows, rounds, std::string(pass) + ": ", [](const Row& row) { useCores(row.cores); },
        [](const Row&) { useCores(0); });
}

void printRows(const std::vector<Row>& rows, double rawMB) {
    std::printf("  %-52s %5s %9s %9s %9s\n", "row", "cores", "best s", "worst s", "MB/s");
    for (const Row& row : rows) {
        const double worst = *std::max_element(row.seconds.begin(), row.seconds.end());
        std::printf("  %-52s %5d %9.3f %9.3f %9.1f\n", row.name.c_str(), row.cores, row.best(), worst,
                    rawMB / row.best());
    }
}

const Row& rowNamed(const std::vector<Row>& rows, const std::string& name) {
    for (const Row& row : rows)
        if (row.name == name) return row;
    fail("no row " + name);
    return rows.front();
}

// ---------------------------------------------------------------- targets

int g_missed = 0;

// A ratio with its bound; a target that names more cores than the mask has
// is printed but not judged.
void target(const std::string& what, double ratio, bool atLeast, double bound, int coresNeeded = 0) {
    const char* verdict;
    if (coresNeeded > static_cast<int>(g_maskCores.size())) {
        verdict = "SKIP (fewer cores in the mask)";
    } else if (atLeast ? ratio >= bound : ratio <= bound) {
        verdict = "PASS";
    } else {
        verdict = "MISS";
        ++g_missed;
    }
    std::printf("  %-72s %6.2f x  target %s %.2f  %s\n", what.c_str(), ratio, atLeast ? ">=" : "<=", bound, verdict);
}

void info(const std::string& what, double ratio) {
    std::printf("  %-72s %6.2f x\n", what.c_str(), ratio);
}

// ---------------------------------------------------------------- memory

long statusKiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, field, length) == 0) value = std::strtol(line + length, nullptr, 10);
    std::fclose(status);
    return value;
}

// The child: holds the model, then writes it once and prints the peak of
// its resident memory over the resident memory at the write's start, in
// KiB. Freed blocks go back to the system at once (glibc would otherwise
// keep chunks up to 32 MiB on its heap), so the peak is the write's own
// working set.
int memoryChild(const std::string& what, long nodes, const std::string& path) {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    qen::InitializationOptions options;
    PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    if (!instance || !KWFxComponent::initialize(instance.get())) return 2;
    const Model model(gridFor(nodes));
    const long start = statusKiB("VmRSS:");
    // Resets the high-water mark to the present resident size.
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    bool ok;
    if (what == "hdf5")
        ok = h5WriteModel(path, model, 1);
    else
        ok = writeModel(path, model, what == "kwfx-aes" ? Str(kPassword) : Str(), kSetupWorkers, 1);
    unlink(path.c_str());
    const long peak = statusKiB("VmHWM:");
    if (!ok || start < 0 || peak < 0) return 3;
    std::printf("%ld\n", std::max(0L, peak - start));
    return 0;
}

// Runs this program again for one write; the peak over start in KiB, or -1.
long peakOverStartKiB(const std::string& what, long nodes) {
    const std::string path = filePath("memory-" + what);
    const std::string count = std::to_string(nodes);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl("/proc/self/exe", "qen_bench_archive", "--memory-child", what.c_str(), count.c_str(), path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    const std::string output = readToEnd(fds[0]);
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::strtol(output.c_str(), nullptr, 10);
}

// ---------------------------------------------------------------- passes

struct Options {
    long nodes = kDefaultNodes;
    long linearNodes = 0; // 0: no linear-cost pass
    int rounds = kDefaultRounds;
};

void printModel(const Model& m, double rawMB, size_t entries) {
    std::printf("\nModel: %zu nodes, %zu hexahedra, %d states of a scalar and a vector result; %zu entries, %.1f MB "
                "uncompressed; largest array %.1f MB.\n",
                m.grid.nodes(), m.grid.elements(), kStateCount, entries, rawMB,
                static_cast<double>(m.largestArrayBytes()) / 1e6);
}

struct Throughput {
    double writeMBs = 0, readMBs = 0, h5ReadMBs = 0;
};

// All rows and targets on one model.
Throughput mainPass(const Options& o) {
    Throughput result;
    std::fprintf(stderr, "building the model of %ld nodes\n", o.nodes);
    const Model model(gridFor(o.nodes));
    const std::string plain1 = filePath("read-plain.kwfx"), aes1 = filePath("read-aes.kwfx");
    const std::string level5 = filePath("level5.kwfx"), h5gzip1 = filePath("gzip1.h5"), h5gzip5 = filePath("gzip5.h5");

    // The archives the reads and the sizes come from, checked value by value.
    if (!writeModel(plain1, model, Str(), kSetupWorkers, 1) || !writeModel(aes1, model, kPassword, kSetupWorkers, 1) ||
        !writeModel(level5, model, Str(), kSetupWorkers, 5))
        fail("cannot write the model");
    if (!h5WriteModel(h5gzip1, model, 1) || !h5WriteModel(h5gzip5, model, 5)) fail("cannot write the HDF5 files");
    if (!readModel(plain1, Str(), 1, &model) || !readModel(aes1, kPassword, 1, &model))
        fail("the archive read back differs from the model");
    if (!h5ReadModel(h5gzip1, &model)) fail("the HDF5 file read back differs from the model");

    // The peers' engines on the archive's own entries.
    const Entries entries = readEntries(plain1, true);
    const double rawMB = static_cast<double>(entries.bytes) / 1e6;
    std::vector<unsigned char> out(std::max(libdeflate_deflate_compress_bound(nullptr, entries.largest),
                                            static_cast<size_t>(compressBound(entries.largest))));
    libdeflate_compressor* deflater = libdeflate_alloc_compressor(1);
    if (!deflater) fail("libdeflate_alloc_compressor failed");
    size_t deflateBytes = 0, zlibBytes = 0;
    for (const std::vector<unsigned char>& entry : entries.plain) {
        deflateBytes += libdeflate_deflate_compress(deflater, entry.data(), entry.size(), out.data(), out.size());
        uLongf size = out.size();
        if (compress2(out.data(), &size, entry.data(), entry.size(), 1) != Z_OK) fail("compress2 failed");
        zlibBytes += size;
    }

    const std::vector<unsigned char> aesBytes = fileBytes(aes1);

    const Str none, password(kPassword);
    const std::string written = filePath("write.kwfx"), h5written = filePath("write.h5");
    auto ours = [&](int workers, int level, const Str& pass) {
        return [&, workers, level, pass] { return writeModel(written, model, pass, workers, level); };
    };
    std::vector<Row> rows = {
        {"write level 1, 1 worker", usableCores(2), ours(1, 1, none), {}},
        {"write level 1, 4 workers", usableCores(4), ours(4, 1, none), {}},
        {"write level 1, 8 workers", usableCores(8), ours(8, 1, none), {}},
        {"write level 5, 1 worker", usableCores(2), ours(1, 5, none), {}},
        {"write level 1, 1 worker, AES-256", usableCores(2), ours(1, 1, password), {}},
        {"libdeflate level 1, one thread, the entries",
         usableCores(2),
         [&] {
             for (const std::vector<unsigned char>& entry : entries.plain)
                 if (!libdeflate_deflate_compress(deflater, entry.data(), entry.size(), out.data(), out.size()))
                     return false;
             return true;
         },
         {}},
        {"zlib compress2 level 1, the entries",
         usableCores(2),
         [&] {
             for (const std::vector<unsigned char>& entry : entries.plain) {
                 uLongf size = out.size();
                 if (compress2(out.data(), &size, entry.data(), entry.size(), 1) != Z_OK) return false;
             }
             return true;
         },
         {}},
        {"HDF5 write, chunked gzip 1", usableCores(2), [&] { return h5WriteModel(h5written, model, 1); }, {}},
        {"HDF5 write, chunked gzip 5", usableCores(2), [&] { return h5WriteModel(h5written, model, 5); }, {}},
        {"read, 1 worker", usableCores(2), [&] { return readModel(plain1, none, 1, nullptr); }, {}},
        {"read, 4 workers", usableCores(4), [&] { return readModel(plain1, none, 4, nullptr); }, {}},
        {"read, 1 worker, AES-256", usableCores(2), [&] { return readModel(aes1, password, 1, nullptr); }, {}},
        {"read, 4 workers, AES-256", usableCores(4), [&] { return readModel(aes1, password, 4, nullptr); }, {}},
        {"HDF5 read (gzip 1 file)", usableCores(2), [&] { return h5ReadModel(h5gzip1, nullptr); }, {}},
        {"HMAC-SHA1, one thread, the AES-256 archive", usableCores(2), [&] { return hmacSha1(aesBytes); }, {}},
    };
    runRounds(rows, o.rounds, "main pass");
    libdeflate_free_compressor(deflater);
    unlink(written.c_str());
    unlink(h5written.c_str());

    std::fprintf(stderr, "measuring the peak memory of a write\n");
    const long peakPlain = peakOverStartKiB("kwfx", o.nodes);
    const long peakAes = peakOverStartKiB("kwfx-aes", o.nodes);
    const long peakH5 = peakOverStartKiB("hdf5", o.nodes);

    printModel(model, rawMB, entries.count);
    std::printf("Sizes: archive level 1 %.1f MB, level 5 %.1f MB; libdeflate-1 on the entries %.1f MB, zlib-1 %.1f "
                "MB; HDF5 gzip 1 %.1f MB, gzip 5 %.1f MB.\n",
                fileMB(plain1), fileMB(level5), static_cast<double>(deflateBytes) / 1e6,
                static_cast<double>(zlibBytes) / 1e6, fileMB(h5gzip1), fileMB(h5gzip5));
    std::printf("Each row: the fastest of %d rounds, the rows of a round shuffled; MB/s over the uncompressed "
                "entries.\n\n",
                o.rounds);
    printRows(rows, rawMB);

    auto time = [&](const char* name) { return rowNamed(rows, name).best(); };
    const double w1 = time("write level 1, 1 worker"), w4 = time("write level 1, 4 workers");
    const double w8 = time("write level 1, 8 workers"), w5 = time("write level 5, 1 worker");
    const double wAes = time("write level 1, 1 worker, AES-256");
    const double deflate = time("libdeflate level 1, one thread, the entries");
    const double zlib = time("zlib compress2 level 1, the entries");
    const double h5w1 = time("HDF5 write, chunked gzip 1"), h5w5 = time("HDF5 write, chunked gzip 5");
    const double r1 = time("read, 1 worker"), r4 = time("read, 4 workers");
    const double rAes1 = time("read, 1 worker, AES-256"), rAes4 = time("read, 4 workers, AES-256");
    const double h5r = time("HDF5 read (gzip 1 file)");
    const double hmac = time("HMAC-SHA1, one thread, the AES-256 archive");
    result.writeMBs = rawMB / w1;
    result.readMBs = rawMB / r1;
    result.h5ReadMBs = rawMB / h5r;

    std::printf("\nTargets (speed ratios: the peer's time over ours):\n");
    target("write level 1, 1 worker, 2 cores / libdeflate-1 one thread", deflate / w1, true, 2.0, 2);
    target("write level 1, 1 worker, 2 cores / HDF5 gzip 1", h5w1 / w1, true, 4.0, 2);
    info("write level 1, 1 worker, 2 cores / zlib compress2-1", zlib / w1);
    // The 1-worker write already keeps its 2 cores busy: the calling thread
    // compresses whenever it would wait.
    target("write level 1, 4 workers, 4 cores / 1 worker", w1 / w4, true, 1.4, 4);
    info("write level 1, 8 workers, " + std::to_string(usableCores(8)) + " cores / 1 worker", w1 / w8);
    target("write level 5, 1 worker, 2 cores / HDF5 gzip 5", h5w5 / w5, true, 2.5, 2);
    target("read, 1 worker, 2 cores / HDF5 read", h5r / r1, true, 1.2, 2);
    target("read, 4 workers, 4 cores / HDF5 read", h5r / r4, true, 1.6, 4);
    // WinZip AES takes an HMAC-SHA1 over every byte of an entry in order,
    // which no number of threads shares: what encryption adds is judged
    // against that HMAC's own time, taken in the same run.
    target("read, 1 worker: (AES-256 time - plain time) / HMAC-SHA1 time", (rAes1 - r1) / hmac, false, 1.3);
    info("read, 1 worker: AES-256 time / plain time", rAes1 / r1);
    target("read, 4 workers: (AES-256 time - plain time) / HMAC-SHA1 time", (rAes4 - r4) / hmac, false, 1.3);
    info("read, 4 workers: AES-256 time / plain time", rAes4 / r4);
    target("write level 1, 1 worker: (AES-256 time - plain time) / HMAC-SHA1 time", (wAes - w1) / hmac, false, 1.3);
    info("write level 1, 1 worker: AES-256 time / plain time", wAes / w1);
    target("archive size level 1 / libdeflate-1 on the entries",
           fileMB(plain1) * 1e6 / static_cast<double>(deflateBytes), false, 1.12);
    const double largestMB = static_cast<double>(model.largestArrayBytes()) / 1e6;
    const struct {
        const char* what;
        long kib;
        bool judged;
    } peaks[] = {{"write peak memory over start / largest array, 4 workers", peakPlain, true},
                 {"the same, AES-256", peakAes, true},
                 {"the same, HDF5 gzip 1 (for comparison)", peakH5, false}};
    for (const auto& p : peaks) {
        if (p.kib < 0) {
            std::printf("  %-72s the writing process failed\n", p.what);
            ++g_missed;
            continue;
        }
        const double peakMB = static_cast<double>(p.kib) * 1024.0 / 1e6;
        char what[128];
        std::snprintf(what, sizeof(what), "%s (%.1f MB)", p.what, peakMB);
        if (p.judged)
            target(what, peakMB / largestMB, false, 1.6);
        else
            info(what, peakMB / largestMB);
    }

    for (const std::string& path : {plain1, aes1, level5, h5gzip1, h5gzip5}) unlink(path.c_str());
    return result;
}

// The write and the read again on a larger model.
void linearPass(const Options& o, const Throughput& small) {
    std::fprintf(stderr, "building the model of %ld nodes\n", o.linearNodes);
    const Model model(gridFor(o.linearNodes));
    const std::string archive = filePath("linear.kwfx"), written = filePath("linear-write.kwfx");
    const std::string h5 = filePath("linear.h5");
    if (!writeModel(archive, model, Str(), kSetupWorkers, 1)) fail("cannot write the large model");
    if (!h5WriteModel(h5, model, 1)) fail("cannot write the large model's HDF5 file");
    if (!readModel(archive, Str(), 1, &model)) fail("the large archive read back differs from the model");
    const Entries entries = readEntries(archive, false);
    const double rawMB = static_cast<double>(entries.bytes) / 1e6;
    std::vector<Row> rows = {
        {"write level 1, 1 worker", usableCores(2), [&] { return writeModel(written, model, Str(), 1, 1); }, {}},
        {"read, 1 worker", usableCores(2), [&] { return readModel(archive, Str(), 1, nullptr); }, {}},
        {"HDF5 read (gzip 1 file)", usableCores(2), [&] { return h5ReadModel(h5, nullptr); }, {}},
    };
    runRounds(rows, o.rounds, "linear-cost pass");
    printModel(model, rawMB, entries.count);
    printRows(rows, rawMB);
    const double write = rawMB / rowNamed(rows, "write level 1, 1 worker").best();
    const double read = rawMB / rowNamed(rows, "read, 1 worker").best();
    const double h5read = rawMB / rowNamed(rows, "HDF5 read (gzip 1 file)").best();
    std::printf("\nLinear cost (MB/s at %zu nodes over MB/s at the first model's; write %.1f against %.1f, read %.1f "
                "against %.1f MB/s):\n",
                model.grid.nodes(), write, small.writeMBs, read, small.readMBs);
    target("write level 1, 1 worker: MB/s large / MB/s small", write / small.writeMBs, true, 0.9, 2);
    target("read, 1 worker: MB/s large / MB/s small", read / small.readMBs, true, 0.9, 2);
    info("read, 1 worker, large model / HDF5 read", read / h5read);
    for (const std::string& path : {archive, written, h5}) unlink(path.c_str());
}

// Node indices are ints.
long nodeCount(const char* text) {
    return parseCount(text, "node count", 8, 200000000);
}

void usage() {
    std::printf("usage: qen_bench_archive [--nodes N] [--rounds R] [--linear[=N]]\n"
                "  --nodes N     nodes of the model (default %ld)\n"
                "  --rounds R    rounds of every row, the fastest counts (default %d)\n"
                "  --linear[=N]  then the write and the read again at N nodes (default %ld)\n",
                kDefaultNodes, kDefaultRounds, kDefaultLinearNodes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--memory-child") == 0)
        return memoryChild(argv[2], std::strtol(argv[3], nullptr, 10), argv[4]);

    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--nodes" && i + 1 < argc) {
            o.nodes = nodeCount(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            o.rounds = static_cast<int>(parseCount(argv[++i], "round count", 1, 1000));
        } else if (arg == "--linear") {
            o.linearNodes = kDefaultLinearNodes;
        } else if (arg.compare(0, 9, "--linear=") == 0) {
            o.linearNodes = nodeCount(argv[i] + 9);
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    const PtrRef<qen::Instance> instance = initializeLibraries();

    if (sched_getaffinity(0, sizeof(g_mask), &g_mask) != 0) fail("sched_getaffinity failed");
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &g_mask)) g_maskCores.push_back(c);

    makeDirectory("qen-bench-archive");

    unsigned h5major = 0, h5minor = 0, h5release = 0;
    H5get_libversion(&h5major, &h5minor, &h5release);
    std::string cores;
    for (int c : g_maskCores) cores += (cores.empty() ? "" : ",") + std::to_string(c);
    std::printf("Machine: %s; %ld cores online, %zu in the affinity mask (%s).\n", cpuName().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), g_maskCores.size(), cores.c_str());
    std::printf("Peers: libdeflate %s, zlib %s, HDF5 %u.%u.%u. Our rows set the worker count through "
                "QEN_KWFX_WORKERS and the archive's setter.\n",
                LIBDEFLATE_VERSION_STRING, zlibVersion(), h5major, h5minor, h5release);
    std::fflush(stdout);

    const Throughput small = mainPass(o);
    if (o.linearNodes) linearPass(o, small);

    std::printf("\n%s\n", g_missed ? "Some targets were missed." : "All targets met.");
    rmdir(g_directory.c_str());
    return g_missed ? 1 : 0;
}
