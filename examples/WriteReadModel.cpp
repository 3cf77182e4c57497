// Writes a small model into a KWFx archive through the public interface and
// reads it back: a block of 4 x 3 x 2 hexahedra with its nodes, a geometry
// naming its part, two states with a temperature (scalar) and a displacement
// (vector) result, an element set, a case with view properties and a
// snapshot, and a user text file. Prints what it finds in the archive and
// exits with 1 when anything is missing or differs from what was written.
//
//   qen_example [archive path]     (default: example.kwfx)

#include "qen/CoreComponent.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using qen::PtrRef;
using qen::Str;
using namespace qen::kwfx;

namespace {

// Block ids, unique within the database.
const int kNodes = 1;
const int kElements = 2;
// Result values blocks take this id plus the state id, so states 1 and 2 give 11 and 12 here and
// 21 and 22 for the displacement. The gap of ten keeps them clear of the other ids while state ids
// stay below 10.
const int kTemperature = 10;
const int kDisplacement = 20;
const int kTopLayer = 30;
// Result values blocks: result block id + state id.

const int NX = 4, NY = 3, NZ = 2;
// Entry s belongs to state id s + 1. The values serve both as reference times and as load factors
// in the result formulas.
const float kStateTimes[] = {0.5f, 1.0f};

// Index of a grid node with i running fastest, then j, then k. With 5 nodes along i and 4 along j,
// node (1, 2, 1) gives (1 * 4 + 2) * 5 + 1 = 31; the whole grid covers 0 to 59.
int nodeIndex(int i, int j, int k) {
    return (k * (NY + 1) + j) * (NX + 1) + i;
}

// Raised by check() and read at the end of main, where a value above zero turns into exit code 1.
int failures = 0;

// Reports a failed condition and carries on, so one run lists several problems. It does not stop
// the caller: code after a failed check still has to test its pointers before using them.
void check(bool ok, const char* what) {
    if (ok) return;
    std::printf("FAILED: %s\n", what);
    ++failures;
}

// Returns a temporary string. Its c_str() may be passed straight to printf, as the temporary lives
// until the end of that statement, but the pointer must not be stored.
std::string text(const Str& s) {
    return s.toUtf8();
}

// Builds the model block by block and closes the archive. After a successful create, results are
// gathered with &=, which does not short-circuit: later steps still run after a failure, and the
// function returns false at the end.
bool writeModel(const std::string& path) {
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.vendorName = "Qen";
    settings.applicationName = "qen_example";
    settings.compressionLevel = 6;
    if (!file->create(path.c_str(), settings)) return false;

    PtrRef<Database> db(new Database(file.get(), "Beam", 0, Database::SIMULATION_TYPE_STRUCTURAL,
                                     Database::SOLUTION_TYPE_TRANSIENT, "A clamped steel beam"));
    bool ok = true;

    // The state ids 1 and 2 set here are the ones that the geometry and both results refer to
    // below.
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    ok &= states->addStateInfo(1, "Half load", kStateTimes[0], StateInfoBlock::TIME);
    ok &= states->addStateInfo(2, "Full load", kStateTimes[1], StateInfoBlock::TIME);
    ok &= db->writeBlock(states.get());

    // Nodes with ids 101, 102 ...; the elements refer to them by index.
    std::vector<float> coordinates;
    // Runs parallel to coordinates: entry n is the id of the node whose x, y and z start at
    // coordinates[3 * n].
    std::vector<int> nodeIds;
    // The nesting must match nodeIndex(), with k outermost and i innermost. Nodes are appended
    // without an explicit index, so their position equals nodeIndex(i, j, k) only in this order,
    // and the connectivity relies on that.
    for (int k = 0; k <= NZ; ++k)
        for (int j = 0; j <= NY; ++j)
            for (int i = 0; i <= NX; ++i) {
                coordinates.insert(coordinates.end(), {0.25f * i, 0.1f * j, 0.1f * k});
                nodeIds.push_back(101 + nodeIndex(i, j, k));
            }
    PtrRef<NodeBlock> nodes(new NodeBlock(kNodes, true));
    ok &= nodes->setNodes(coordinates, nodeIds);
    ok &= db->writeBlock(nodes.get());

    std::vector<int> connectivity;
    std::vector<int> elementIds;
    for (int k = 0; k < NZ; ++k)
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i) {
                // Four nodes round the lower face, then the four above them in the same order. The
                // first element gets 0, 1, 6, 5, 20, 21, 26, 25.
                connectivity.insert(connectivity.end(),
                                    {nodeIndex(i, j, k), nodeIndex(i + 1, j, k), nodeIndex(i + 1, j + 1, k),
                                     nodeIndex(i, j + 1, k), nodeIndex(i, j, k + 1), nodeIndex(i + 1, j, k + 1),
                                     nodeIndex(i + 1, j + 1, k + 1), nodeIndex(i, j + 1, k + 1)});
                // The size before the push is the element's position, so ids run from 1001 to 1024
                // in the order of the connectivity.
                elementIds.push_back(1001 + static_cast<int>(elementIds.size()));
            }
    // The flags say that element ids are supplied and that nodes are given by index. With the
    // second one true, the connectivity would have to hold the ids from 101 upwards instead.
    PtrRef<ElementBlock> elements(new ElementBlock(kElements, true, false));
    // Must precede writeBlock, whose validity check requires a node block id that is not negative.
    elements->setNodeBlockId(kNodes);
    ok &= elements->addElements(ElementBlock::HEXAHEDRONS, connectivity, elementIds);
    ok &= db->writeBlock(elements.get());

    // One geometry: part 1 is the element block, in both states.
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    // Both states name the same element block, so the mesh is stored once although the geometry
    // has two states.
    ok &= geometry->addElementBlockForState(0, kElements, 1, 1);
    ok &= geometry->addElementBlockForState(0, kElements, 2, 1);
    ok &= db->writeBlock(geometry.get());
    PtrRef<GeometryInfoBlock> partNames(new GeometryInfoBlock(1));
    // Uses the same leading 0 and part id 1 as the geometry calls above, which ties the name to
    // that part.
    partNames->addPartInfo(0, 1, "Steel beam");
    ok &= db->writeBlock(partNames.get());

    // Per state: the temperature at the nodes, and the displacement (the
    // beam bends down along x, more under the full load).
    PtrRef<ResultBlock> temperature(new ResultBlock(kTemperature, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    temperature->setName("Temperature");
    temperature->setResultId(1);
    PtrRef<ResultBlock> displacement(
        new ResultBlock(kDisplacement, ResultBlock::DISPLACEMENT, ResultBlock::NODE_MAPPING));
    displacement->setName("Displacement");
    displacement->setResultId(2);
    const int nodeCount = static_cast<int>(nodeIds.size());
    // Values blocks are written inside the loop, while the two result blocks just collect their
    // ids and are written after it, once both states have been added.
    for (int state = 1; state <= 2; ++state) {
        const float load = kStateTimes[state - 1];
        std::vector<float> scalars, vectors;
        for (int n = 0; n < nodeCount; ++n) {
            // Three floats per node, x first.
            const float x = coordinates[3 * n];
            // Ranges from 20 at x = 0 to 20 + 60 * load at x = 1: 50 under half load, 80 under
            // full load.
            scalars.push_back(20.0f + 60.0f * load * x);
            // Zero at the clamped end and quadratic in x, reaching -0.005 at x = 1 under half load
            // and -0.01 under full load.
            vectors.insert(vectors.end(), {0.0f, 0.0f, -0.01f * load * x * x});
        }
        PtrRef<ResultValuesBlock> scalarValues(
            new ResultValuesBlock(kTemperature + state, ResultValuesBlock::SCALAR1D, false));
        // One value, or one vector, per node in the order of the node block; the loop above filled
        // both lists in that order.
        ok &= scalarValues->setMapToBlockId(kNodes, Block::NODES);
        ok &= scalarValues->setResultValues(scalars);
        ok &= db->writeBlock(scalarValues.get());
        ok &= temperature->addResultValuesBlock(kTemperature + state, state);

        PtrRef<ResultValuesBlock> vectorValues(
            new ResultValuesBlock(kDisplacement + state, ResultValuesBlock::VECTOR3D, false));
        ok &= vectorValues->setMapToBlockId(kNodes, Block::NODES);
        ok &= vectorValues->setResultValues(vectors);
        ok &= db->writeBlock(vectorValues.get());
        ok &= displacement->addResultValuesBlock(kDisplacement + state, state);
    }
    ok &= db->writeBlock(temperature.get());
    ok &= db->writeBlock(displacement.get());

    // The elements of the top layer, by index in the element block.
    PtrRef<SetBlock> topLayer(new SetBlock(kTopLayer, false));
    topLayer->setSetId(1);
    topLayer->setSetName("Top layer");
    std::vector<int> top;
    // Elements were created with k outermost, so a layer is one contiguous run. The last one
    // covers indices 12 to 23, not the element ids 1013 to 1024.
    for (int e = NX * NY * (NZ - 1); e < NX * NY * NZ; ++e) top.push_back(e);
    topLayer->addItems(top.data(), top.size(), kElements);
    ok &= db->writeBlock(topLayer.get());

    // A stored view: orthographic camera, a snapshot of 64 x 48 pixels.
    PtrRef<Case> view(new Case(file.get(), "Front view", 0, db->id()));
    view->setDescription("<h1>Temperature</h1><p>Front view under full load.</p>");
    PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
    PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
    camera->setValue("projection_type", qen::Variant("ortho"));
    // The set is added before setProperties() is called, because the schema check runs on what the
    // collection holds at that moment.
    properties->addPropertySet(camera.get());
    ok &= view->setProperties(properties.get());
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            rgb.insert(rgb.end(), {static_cast<unsigned char>(4 * x), static_cast<unsigned char>(5 * y), 128});
    PtrRef<qen::Image> snapshot(new qen::Image);
    // Expects 64 * 48 * 3 = 9216 bytes, row by row. The gradient peaks at 4 * 63 = 252 and 5 * 47
    // = 235, so both casts stay within a byte.
    snapshot->setFromRgb(rgb.data(), 64, 48);
    view->setSnapshot(snapshot.get());

    ok &= file->addUserTextFile("solver.log", Str(L"Converged in 12 iterations.\nMaximum temperature 80 \u00b0C.\n"));
    // Has to come last: the table of contents, the case properties and the snapshot reach the
    // archive here. A failure counts as a failed write.
    ok &= file->close();
    return ok;
}

// The table is indexed by the enum value, so its order must follow BlockType from 0 to 9. Values
// outside that range give "unknown".
const char* typeName(Block::BlockType type) {
    static const char* const names[] = {"node",
                                        "element",
                                        "geometry",
                                        "geometry information",
                                        "result",
                                        "result values",
                                        "transformation result",
                                        "transformation result values",
                                        "state information",
                                        "set"};
    return type >= 0 && type < Block::ILLEGAL ? names[type] : "unknown";
}

// Finds the range of tuples of stride floats, where stride must be at least 1. An incomplete tuple
// at the end is skipped, and an empty list leaves lo at +infinity and hi at -infinity.
void minMax(const std::vector<float>& values, size_t stride, float* lo, float* hi) {
    *lo = HUGE_VALF;
    *hi = -HUGE_VALF;
    for (size_t i = 0; i + stride <= values.size(); i += stride) {
        float v = 0.0f;
        for (size_t c = 0; c < stride; ++c) v += values[i + c] * values[i + c];
        // Single values keep their sign, so the sum of squares is dropped for them. Longer tuples
        // use their length: (0, 0, -0.005) counts as 0.005.
        v = stride == 1 ? values[i] : std::sqrt(v);
        *lo = std::min(*lo, v);
        *hi = std::max(*hi, v);
    }
}

// Opens the archive with a new File, prints its contents and compares selected values with the
// constants used for writing. Problems are recorded through check(), so the walk goes on past a
// missing block.
void readModel(const std::string& path) {
    PtrRef<File> file(new File);
    check(file->open(path.c_str()), "open the archive");
    std::printf("Archive %s: %zu database(s), %zu case(s), %zu user text file(s)\n", path.c_str(),
                file->databaseCount(), file->fileCaseCount(), file->userTextFileCount());
    check(file->databaseCount() == 1 && file->fileCaseCount() == 1 && file->userTextFileCount() == 1,
          "one database, one case, one user text file");

    for (size_t d = 0; d < file->databaseCount(); ++d) {
        Database* db = file->database(d);
        if (!db) continue;
        std::printf("Database %d \"%s\"\n", db->id(), text(db->name()).c_str());
        for (int t = Block::NODES; t < Block::ILLEGAL; ++t) {
            const size_t count = db->blockCount(static_cast<Block::BlockType>(t));
            if (count) std::printf("  %zu %s block(s)\n", count, typeName(static_cast<Block::BlockType>(t)));
        }
        // Checked by count alone, since set blocks are not handed out by the lookups.
        check(db->blockCount(Block::SET) == 1, "one set block");

        PtrRef<Block> stateBlock = db->blockByIndex(Block::STATEINFO, 0);
        // The cast gives null for a missing block as well as for one of another class, so one test
        // covers both. The raw pointer stays valid as long as stateBlock holds the block.
        const StateInfoBlock* states = dynamic_cast<const StateInfoBlock*>(stateBlock.get());
        check(states && states->stateCount() == 2, "two states");
        for (size_t s = 0; states && s < states->stateCount(); ++s)
            std::printf("  state %d \"%s\" at time %g\n", states->stateId(s), text(states->stateName(s)).c_str(),
                        static_cast<double>(states->stateReferenceValue(s)));

        PtrRef<Block> nodeBlock = db->blockById(Block::NODES, kNodes);
        NodeBlock* nodes = dynamic_cast<NodeBlock*>(nodeBlock.get());
        // Expects 5 * 4 * 3 = 60 nodes. Ids start at 101, so the lookup of id 160 printed below
        // should give the last index, 59.
        check(nodes && nodes->nodeCount() == (NX + 1) * (NY + 1) * (NZ + 1), "node count");
        if (nodes)
            std::printf("  nodes: %zu, ids %s, node id 160 at index %d\n", nodes->nodeCount(),
                        nodes->nodeIds().empty() ? "no" : "yes", nodes->nodeIndex(160));

        PtrRef<Block> elementBlock = db->blockById(Block::ELEMENTS, kElements);
        const ElementBlock* elements = dynamic_cast<const ElementBlock*>(elementBlock.get());
        check(elements && elements->elementCount() == NX * NY * NZ &&
                  elements->elementGroupType(0) == ElementBlock::HEXAHEDRONS,
              "hexahedra");
        if (elements)
            std::printf("  elements: %zu in %zu group(s), node block %d, %zu connectivity entries\n",
                        elements->elementCount(), elements->elementGroupCount(), elements->nodeBlockId(),
                        elements->elementNodeCount());

        PtrRef<Block> geometryBlock = db->blockByIndex(Block::GEOMETRY, 0);
        const GeometryBlock* geometry = dynamic_cast<const GeometryBlock*>(geometryBlock.get());
        check(geometry && geometry->stateCount() == 2 && geometry->partCount(0, 0) == 1, "geometry");
        PtrRef<Block> infoBlock = db->blockByIndex(Block::GEOMETRYINFO, 0);
        const GeometryInfoBlock* info = dynamic_cast<const GeometryInfoBlock*>(infoBlock.get());
        if (geometry && info && info->partCount(0) == 1)
            std::printf("  geometry: %zu state(s), part %d \"%s\" = element block %d\n", geometry->stateCount(),
                        info->partId(0, 0), text(info->partName(0, 0)).c_str(), geometry->elementBlockIds(0, 0)[0]);
        else
            check(false, "part name");

        // Blocks of a type are ordered by id, so the temperature (10) comes before the
        // displacement (20).
        for (size_t r = 0; r < db->blockCount(Block::RESULT); ++r) {
            PtrRef<Block> resultBlock = db->blockByIndex(Block::RESULT, r);
            const ResultBlock* result = dynamic_cast<const ResultBlock*>(resultBlock.get());
            check(result && result->stateCount() == 2, "result states");
            if (!result) continue;
            std::printf("  result %d \"%s\" (%s at nodes)\n", result->resultId(), text(result->name()).c_str(),
                        result->resultType() == ResultBlock::SCALAR ? "scalar" : "vector");
            for (size_t s = 0; s < result->stateCount(); ++s) {
                const std::vector<int> ids = result->resultValuesBlocks(s);
                // An empty id list yields a null reference instead of reading ids[0]; the cast
                // then gives null and the check below reports it.
                PtrRef<Block> valuesBlock = ids.empty() ? PtrRef<Block>() : db->blockById(Block::RESULTVALUES, ids[0]);
                const ResultValuesBlock* values = dynamic_cast<const ResultValuesBlock*>(valuesBlock.get());
                check(values != nullptr, "result values");
                if (!values) continue;
                const std::vector<float> v = values->resultValues();
                const size_t stride = static_cast<size_t>(values->dimension());
                float lo = 0.0f, hi = 0.0f;
                minMax(v, stride, &lo, &hi);
                // Expects 60 floats for the temperature and 180 for the displacement. Without a
                // node block the expected size is 0, so any values found are reported as a
                // failure.
                check(v.size() == stride * static_cast<size_t>(nodes ? nodes->nodeCount() : 0), "one value per node");
                std::printf("    state %d: %zu value(s), %s %g to %g\n", result->stateId(s), v.size() / stride,
                            stride == 1 ? "range" : "magnitude", static_cast<double>(lo), static_cast<double>(hi));
            }
        }
    }

    for (size_t c = 0; c < file->fileCaseCount(); ++c) {
        const Case* view = file->fileCase(c);
        if (!view) continue;
        // The reference takes over the new image that snapshot() returns. The properties pointer
        // below carries no reference of its own and is used only while the file still holds the
        // case.
        PtrRef<const qen::Image> snapshot(view->snapshot());
        const qen::PropertySetCollection* properties = view->properties();
        std::printf("Case %d \"%s\" of database %d: %zu property set(s), snapshot %ux%u, description %s\n", view->id(),
                    text(view->name()).c_str(), view->databaseId(), properties ? properties->count() : size_t(0),
                    snapshot ? snapshot->width() : 0u, snapshot ? snapshot->height() : 0u,
                    text(view->description()).c_str());
        check(properties && properties->count() == 1 && snapshot && snapshot->width() == 64, "case contents");
    }

    for (size_t t = 0; t < file->userTextFileCount(); ++t)
        std::printf("User text file \"%s\":\n%s", text(file->userTextFileName(t)).c_str(),
                    text(file->userTextFileContent(t)).c_str());
    check(file->userTextFileCount() == 1 && file->userTextFileName(0) == Str("solver.log"), "user text file");
    check(file->close(), "close");
}

} // namespace

// Initialises the core before the KWFx component, which needs its instance, and keeps that
// instance until main returns. A failed initialisation or write ends the run at once with 1; later
// problems are counted and decide the exit code at the end.
int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "example.kwfx";

    qen::InitializationOptions options;
    PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    if (!instance || !KWFxComponent::initialize(instance.get())) {
        std::printf("Cannot initialise the libraries.\n");
        return 1;
    }

    if (!writeModel(path)) {
        std::printf("Writing %s failed.\n", path.c_str());
        return 1;
    }
    std::printf("Wrote %s.\n", path.c_str());
    // Under the very name given, also when it holds non-ASCII characters.
    if (FILE* written = std::fopen(path.c_str(), "rb"))
        std::fclose(written);
    else
        check(false, "archive on disk under the name given");
    // writeModel has closed its file by now, so the values compared come from the archive and not
    // from objects still in memory.
    readModel(path);
    if (failures) {
        std::printf("%d check(s) failed.\n", failures);
        return 1;
    }
    std::printf("Read back everything that was written.\n");
    return 0;
}
