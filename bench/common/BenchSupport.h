#pragma once

// What the programs that time archives share: how they fail, their folder of
// files, the machine they report, their counts from the command line, how
// they time their rows, and the model they write (a block of hexahedra with
// smooth fields over its nodes).

#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

// The program's name for its messages; each program defines it.
extern const char kProgram[];

// Ends the program with status 2: a figure from a failed run means nothing.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", kProgram, what.c_str());
    std::exit(2);
}

// What a shell command prints; *status, when given, its wait status.
inline std::string shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

// What a child writes into a pipe until it closes its end.
inline std::string readToEnd(int fd) {
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
}

inline qen::PtrRef<qen::Instance> initializeLibraries() {
    qen::InitializationOptions options;
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    if (!instance || !qen::kwfx::KWFxComponent::initialize(instance.get())) fail("cannot initialise the libraries");
    return instance;
}

// ---------------------------------------------------------------- files

// The program's own folder under $TMPDIR (else /tmp).
inline std::string g_directory;

inline void makeDirectory(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) fail("cannot make a temporary directory");
    g_directory = pattern;
}

inline std::string filePath(const std::string& name) {
    return g_directory + "/" + name;
}

inline double fileMB(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0.0;
}

// ---------------------------------------------------------------- the machine

inline std::string cpuName() {
    FILE* info = std::fopen("/proc/cpuinfo", "r");
    if (!info) return "unknown";
    char line[512];
    std::string name = "unknown";
    while (std::fgets(line, sizeof(line), info))
        if (std::strncmp(line, "model name", 10) == 0) {
            const char* colon = std::strchr(line, ':');
            if (colon) name = colon + 2;
            name.erase(name.find_last_not_of("\n ") + 1);
            break;
        }
    std::fclose(info);
    return name;
}

// A whole decimal number within [least, most], else the program ends.
inline long parseCount(const std::string& text, const char* what, long least, long most) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < least || value > most) fail(std::string("bad ") + what + ": " + text);
    return value;
}

// ---------------------------------------------------------------- rows

// Every row (a name, run() and the seconds of its runs) once a round, the
// rows of a round in a shuffled order so that a slow spell of the machine
// falls on all of them; before(row) and after(row) run just outside the timed
// span. A row that fails ends the program.
template <class Row, class Before, class After>
void timeRounds(std::vector<Row>& rows, int rounds, const std::string& heading, Before before, After after) {
    std::mt19937 random(74);
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    for (int r = 1; r <= rounds; ++r) {
        std::shuffle(order.begin(), order.end(), random);
        std::fprintf(stderr, "%sround %d of %d\n", heading.c_str(), r, rounds);
        for (size_t i : order) {
            Row& row = rows[i];
            before(row);
            const auto start = std::chrono::steady_clock::now();
            const bool ok = row.run();
            const auto end = std::chrono::steady_clock::now();
            after(row);
            if (!ok) fail("row failed: " + row.name);
            row.seconds.push_back(std::chrono::duration<double>(end - start).count());
        }
    }
}

// ---------------------------------------------------------------- the model

// nx * ny * nz hexahedra over (nx + 1) * (ny + 1) * (nz + 1) nodes.
struct Grid {
    int nx = 0, ny = 0, nz = 0;
    size_t nodes() const { return static_cast<size_t>(nx + 1) * (ny + 1) * (nz + 1); }
    size_t elements() const { return static_cast<size_t>(nx) * ny * nz; }
};

// As near a cube as the count allows: 2,000,000 gives 126^3 = 2,000,376
// nodes, 8,000,000 gives 200^3.
inline Grid gridFor(long nodes) {
    const long side = std::max(2L, std::lround(std::cbrt(static_cast<double>(nodes))));
    const long layers = std::max(2L, std::lround(static_cast<double>(nodes) / static_cast<double>(side * side)));
    Grid g;
    g.nx = g.ny = static_cast<int>(side - 1);
    g.nz = static_cast<int>(layers - 1);
    return g;
}

inline int nodeIndex(const Grid& g, int i, int j, int k) {
    return (k * (g.ny + 1) + j) * (g.nx + 1) + i;
}

inline void nodeCoordinates(const Grid& g, int n, float* xyz) {
    const int i = n % (g.nx + 1), j = (n / (g.nx + 1)) % (g.ny + 1), k = n / ((g.nx + 1) * (g.ny + 1));
    // A slightly distorted grid, as a mesher leaves it.
    xyz[0] = 0.01f * i + 1e-4f * static_cast<float>((j * 7 + k * 3) % 11);
    xyz[1] = 0.01f * j + 1e-4f * static_cast<float>((i * 5 + k) % 13);
    xyz[2] = 0.02f * k;
}

// Element e's eight nodes, the elements running along x, then y, then z.
inline void hexahedron(const Grid& g, int e, int* nodes) {
    const int i = e % g.nx, j = (e / g.nx) % g.ny, k = e / (g.nx * g.ny);
    const int v[8] = {nodeIndex(g, i, j, k),
                      nodeIndex(g, i + 1, j, k),
                      nodeIndex(g, i + 1, j + 1, k),
                      nodeIndex(g, i, j + 1, k),
                      nodeIndex(g, i, j, k + 1),
                      nodeIndex(g, i + 1, j, k + 1),
                      nodeIndex(g, i + 1, j + 1, k + 1),
                      nodeIndex(g, i, j + 1, k + 1)};
    std::memcpy(nodes, v, sizeof(v));
}

// Smooth fields over the nodes with the noise of a solver's last digits.
inline float scalarValue(const float* xyz, int n, int state) {
    const unsigned hash = static_cast<unsigned>(n) * 2654435761u + static_cast<unsigned>(state) * 40503u;
    return 20.0f + 10.0f * state * xyz[0] * xyz[1] + xyz[2] + 1e-5f * static_cast<float>(hash >> 20);
}

inline void vectorValue(const float* xyz, int n, int state, float* v) {
    const unsigned hash = static_cast<unsigned>(n) * 2246822519u + static_cast<unsigned>(state) * 3266489917u;
    v[0] = 1e-3f * state * xyz[2] * xyz[2] + 1e-8f * static_cast<float>(hash >> 24);
    v[1] = -2e-4f * state * xyz[0];
    v[2] = -1e-3f * state * xyz[0] * xyz[0] + 1e-8f * static_cast<float>((hash >> 8) & 0xff);
}

// State info 1 with states 1 to count, their times a tenth apart.
inline bool writeStateInfo(qen::kwfx::Database* db, int count) {
    using namespace qen::kwfx;
    bool ok = true;
    qen::PtrRef<StateInfoBlock> states(new StateInfoBlock);
    for (int s = 1; s <= count; ++s)
        ok &= states->addStateInfo(s, qen::Str(), 0.1f * static_cast<float>(s), StateInfoBlock::TIME);
    ok &= db->writeBlock(states.get());
    return ok;
}

// Geometry 1 with the element block in states 1 to count.
inline bool writeGeometry(qen::kwfx::Database* db, int elementBlockId, int count) {
    bool ok = true;
    qen::PtrRef<qen::kwfx::GeometryBlock> geometry(new qen::kwfx::GeometryBlock(1));
    for (int s = 1; s <= count; ++s) ok &= geometry->addElementBlockForState(0, elementBlockId, s, 1);
    ok &= db->writeBlock(geometry.get());
    return ok;
}

// A values block over the nodes of a node block.
inline bool writeNodeValues(qen::kwfx::Database* db, int id,
                            qen::kwfx::ResultValuesBlock::ResultValueDimension dimension, int nodeBlockId,
                            const std::vector<float>& values) {
    using namespace qen::kwfx;
    qen::PtrRef<ResultValuesBlock> block(new ResultValuesBlock(id, dimension, false));
    bool ok = block->setMapToBlockId(nodeBlockId, Block::NODES);
    ok &= block->setResultValues(values);
    ok &= db->writeBlock(block.get());
    return ok;
}

} // namespace bench
