// qen_bench_add_state --results: what adding one state costs in an archive
// of many result blocks, where every result block of the new state is
// written again. Side by side, in the same rounds, for each shape (states x
// results; a small mesh, so that the blocks' count, not their bytes,
// decides):
// - append: openForAppend, state info 1 and geometry 1 again, per result a
//   new values block and the result block again, one user text, close;
// - empty append: openForAppend and close, nothing written (the open's
//   reading of every table of contents and block metadata, and the copy of
//   the kept entries);
// - fresh: the same blocks written into a new archive;
// - create: the whole archive written anew, the new state included;
// - copy: the archive copied (read, write, fsync, rename).
// Targets, printed as PASS or MISS: at 1,000 states x 50 results the append
// at most 1.2 x the empty append; at 2 x 3,000 at most 2 x the create; the
// append minus the empty append growing at most linearly in the result
// blocks (exponent at most 1.1 from 2 x 1,000 to 2 x 3,000).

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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using qen::PtrRef;
using namespace qen::kwfx;
using namespace bench;

int manyResultsMain(int argc, char** argv);

namespace {

const int kNodes = 1;
const int kElements = 2;
// Result blocks and values blocks number their ids each of their own.
const int kResultBase = 1000000; // + result: its result block
// Values block of result r (0-based) in state s: r * kStride + s.
const int kStride = 10000;
const int kMostStates = kStride - 2; // in the archive; the append adds one
const int kMostResults = 100000; // the values blocks' ids stay below 10^9

struct Shape {
    int states = 0; // in the archive; the append adds one more
    int results = 0;
    std::string model, appended, empty, fresh, created, copied;
    double archiveMB = 0;
};

std::vector<float> g_xyz;
std::vector<int> g_hexahedra;

void makeMesh() {
    if (!g_xyz.empty()) return;
    const Grid grid = gridFor(64);
    for (size_t n = 0; n < grid.nodes(); ++n) {
        float xyz[3];
        nodeCoordinates(grid, static_cast<int>(n), xyz);
        g_xyz.insert(g_xyz.end(), xyz, xyz + 3);
    }
    for (size_t e = 0; e < grid.elements(); ++e) {
        int nodes[8];
        hexahedron(grid, static_cast<int>(e), nodes);
        g_hexahedra.insert(g_hexahedra.end(), nodes, nodes + 8);
    }
}

std::vector<float> valuesOf(int result, int state) {
    std::vector<float> v(g_xyz.size() / 3);
    for (size_t n = 0; n < v.size(); ++n) v[n] = scalarValue(&g_xyz[3 * n], static_cast<int>(n), state) + result;
    return v;
}

bool writeResult(Database* db, int result, int states) {
    PtrRef<ResultBlock> block(new ResultBlock(kResultBase + result, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    block->setName(("Result " + std::to_string(result)).c_str());
    block->setResultId(result + 1);
    bool ok = true;
    for (int s = 1; s <= states; ++s) ok &= block->addResultValuesBlock(result * kStride + s, s);
    return db->writeBlock(block.get()) && ok;
}

// The blocks of state `state` as an append writes them: state info and
// geometry with every state so far, per result the new values block and the
// result block with every state's values block, one user text.
bool writeState(File* file, Database* db, const Shape& shape, int state) {
    bool ok = writeStateInfo(db, state);
    ok &= writeGeometry(db, kElements, state);
    for (int r = 0; r < shape.results; ++r) {
        ok &= writeNodeValues(db, r * kStride + state, ResultValuesBlock::SCALAR1D, kNodes, valuesOf(r, state));
        ok &= writeResult(db, r, state);
    }
    ok &= file->addUserTextFile(("state" + std::to_string(state) + ".txt").c_str(), "added");
    return ok;
}

// The archive of shape.states states, or with the appended one too.
bool writeModel(const std::string& path, const Shape& shape, int states) {
    PtrRef<File> file = newArchive(path);
    if (!file) return false;
    PtrRef<Database> db(new Database(file.get(), "Model", 0));
    bool ok = writeStateInfo(db.get(), states);
    {
        PtrRef<NodeBlock> nodes(new NodeBlock(kNodes, false));
        ok &= nodes->setNodes(g_xyz);
        ok &= db->writeBlock(nodes.get());
    }
    {
        PtrRef<ElementBlock> elements(new ElementBlock(kElements, false, false));
        elements->setNodeBlockId(kNodes);
        ok &= elements->addElements(ElementBlock::HEXAHEDRONS, g_hexahedra);
        ok &= db->writeBlock(elements.get());
    }
    ok &= writeGeometry(db.get(), kElements, states);
    for (int r = 0; r < shape.results; ++r) {
        for (int s = 1; s <= states; ++s)
            ok &= writeNodeValues(db.get(), r * kStride + s, ResultValuesBlock::SCALAR1D, kNodes, valuesOf(r, s));
        ok &= writeResult(db.get(), r, states);
    }
    return file->close() && ok;
}

bool appendState(const Shape& shape) {
    PtrRef<File> file(new File);
    if (!file->openForAppend(shape.appended.c_str()) || file->databaseCount() != 1) return false;
    const bool ok = writeState(file.get(), file->database(0), shape, shape.states + 1);
    return file->close() && ok;
}

bool emptyAppend(const Shape& shape) {
    PtrRef<File> file(new File);
    if (!file->openForAppend(shape.empty.c_str())) return false;
    return file->close();
}

bool fresh(const Shape& shape) {
    PtrRef<File> file = newArchive(shape.fresh);
    if (!file) return false;
    PtrRef<Database> db(new Database(file.get(), "Model", 0));
    const bool ok = writeState(file.get(), db.get(), shape, shape.states + 1);
    return file->close() && ok;
}

// Every result's values of the new state and its result block's state count.
bool checkAppended(const Shape& shape) {
    PtrRef<File> file(new File);
    if (!file->open(shape.appended.c_str()) || file->databaseCount() != 1) return false;
    Database* db = file->database(0);
    const int added = shape.states + 1;
    bool ok = db->blockCount(Block::RESULTVALUES) == static_cast<size_t>(shape.results) * added &&
              db->blockCount(Block::RESULT) == static_cast<size_t>(shape.results);
    for (int r = 0; ok && r < shape.results; ++r) {
        PtrRef<Block> values = db->blockById(Block::RESULTVALUES, r * kStride + added);
        PtrRef<Block> result = db->blockById(Block::RESULT, kResultBase + r);
        ok = values && result && static_cast<ResultValuesBlock*>(values.get())->resultValues() == valuesOf(r, added) &&
             static_cast<ResultBlock*>(result.get())->stateCount() == static_cast<size_t>(added) &&
             static_cast<ResultBlock*>(result.get())->resultValuesBlocks(static_cast<size_t>(added - 1)) ==
                 std::vector<int>{r * kStride + added};
    }
    return file->close() && ok;
}

void removeFiles(const std::vector<Shape>& all) {
    for (const Shape& s : all)
        for (const std::string& path : {s.model, s.appended, s.empty, s.fresh, s.created, s.copied})
            unlink(path.c_str());
    rmdir(g_directory.c_str());
}

struct Row {
    size_t shape;
    std::string name;
    std::function<bool()> prepare;
    std::function<bool()> run;
    std::vector<double> seconds;
    double best() const { return seconds.empty() ? 0.0 : *std::min_element(seconds.begin(), seconds.end()); }
};

} // namespace

bool writeManyResultsArchive(const std::string& path, int states, int results) {
    if (states < 1 || states > kMostStates || results < 1 || results > kMostResults) return false;
    makeMesh();
    Shape shape;
    shape.states = states;
    shape.results = results;
    return writeModel(path, shape, states);
}

std::pair<int, int> parseManyResultsShape(const std::string& shape) {
    const size_t x = std::min(shape.find('x'), shape.size());
    return {static_cast<int>(parseCount(shape.substr(0, x), "state count", 1, kMostStates)),
            static_cast<int>(parseCount(x < shape.size() ? shape.substr(x + 1) : "", "result count", 1, kMostResults))};
}

int manyResultsMain(int argc, char** argv) {
    int rounds = 3;
    std::vector<std::pair<int, int>> shapes = {{2, 1000}, {2, 3000}, {1000, 50}};
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = static_cast<int>(parseCount(argv[++i], "round count", 1, 1000));
        } else if (arg == "--shape" && i + 1 < argc) {
            // One shape alone (for a profile); no targets then.
            shapes = {parseManyResultsShape(argv[++i])};
        } else {
            std::printf("usage: qen_bench_add_state --results [--rounds R] [--shape SxR]  (default %d rounds)\n",
                        rounds);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    const PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-bench-add-results");
    makeMesh();
    std::printf("Machine: %s. Archives in %s.\n", cpuName().c_str(), g_directory.c_str());

    std::vector<Shape> all(shapes.size());
    std::vector<Row> rows;
    for (size_t i = 0; i < all.size(); ++i) {
        Shape& s = all[i];
        s.states = shapes[i].first;
        s.results = shapes[i].second;
        const std::string tag = std::to_string(i);
        s.model = filePath("model-" + tag + ".kwfx");
        s.appended = filePath("appended-" + tag + ".kwfx");
        s.empty = filePath("empty-" + tag + ".kwfx");
        s.fresh = filePath("fresh-" + tag + ".kwfx");
        s.created = filePath("created-" + tag + ".kwfx");
        s.copied = filePath("copied-" + tag + ".kwfx");
        std::fprintf(stderr, "writing the archive of %d states x %d results\n", s.states, s.results);
        if (!writeModel(s.model, s, s.states)) fail("cannot write the model");
        s.archiveMB = fileMB(s.model);
        if (!copyArchive(s.model, s.appended) || !appendState(s) || !checkAppended(s))
            fail("the appended archive does not read back");
        rows.push_back(
            {i, "append", [&s] { return copyArchive(s.model, s.appended); }, [&s] { return appendState(s); }, {}});
        rows.push_back(
            {i, "empty append", [&s] { return copyArchive(s.model, s.empty); }, [&s] { return emptyAppend(s); }, {}});
        rows.push_back({i, "fresh", nullptr, [&s] { return fresh(s); }, {}});
        rows.push_back({i, "create", nullptr, [&s] { return writeModel(s.created, s, s.states + 1); }, {}});
        rows.push_back({i, "copy", nullptr, [&s] { return copyArchive(s.model, s.copied); }, {}});
    }
    timeRounds(
        rows, rounds, "",
        [](Row& row) {
            if (row.prepare && !row.prepare()) fail("cannot prepare row: " + row.name);
        },
        [](Row&) {});
    auto best = [&](size_t shape, const char* name) {
        for (const Row& row : rows)
            if (row.shape == shape && row.name == name) return row.best();
        fail(std::string("no row ") + name);
        return 0.0;
    };
    std::printf("\nA mesh of %zu nodes; per result and state one values block. Times in s, the fastest of %d "
                "rounds.\n\n",
                g_xyz.size() / 3, rounds);
    std::printf("  %6s %7s %8s %8s %8s %8s %8s %8s %8s %8s\n", "states", "results", "MB", "append", "empty", "fresh",
                "create", "copy", "app/emp", "app/cre");
    for (size_t i = 0; i < all.size(); ++i) {
        const double append = best(i, "append"), empty = best(i, "empty append");
        const double create = best(i, "create");
        std::printf("  %6d %7d %8.1f %8.3f %8.3f %8.3f %8.3f %8.3f %8.2f %8.2f\n", all[i].states, all[i].results,
                    all[i].archiveMB, append, empty, best(i, "fresh"), create, best(i, "copy"), append / empty,
                    append / create);
    }
    if (all.size() != 3) {
        removeFiles(all);
        return 0;
    }
    const double ratioMany = best(2, "append") / best(2, "empty append");
    const double ratioCreate = best(1, "append") / best(1, "create");
    const double small = std::max(1e-6, best(0, "append") - best(0, "empty append"));
    const double large = std::max(1e-6, best(1, "append") - best(1, "empty append"));
    const double exponent = std::log(large / small) / std::log(3.0);
    std::printf("\n  %s  1,000 x 50: append / empty append = %.2f (target <= 1.2)\n",
                ratioMany <= 1.2 ? "PASS" : "MISS", ratioMany);
    std::printf("  %s  2 x 3,000: append / create = %.2f (target <= 2)\n", ratioCreate <= 2.0 ? "PASS" : "MISS",
                ratioCreate);
    std::printf("  %s  append - empty append from 2 x 1,000 to 2 x 3,000: exponent %.2f (target <= 1.1)\n",
                exponent <= 1.1 ? "PASS" : "MISS", exponent);
    removeFiles(all);
    return 0;
}
