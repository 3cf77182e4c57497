// Reads an archive back through the C++ library and prints what its blocks
// hold, one line per fact, so that the Python tests can compare an archive
// written from Python with what they put in. Set blocks are counted only:
// the database hands none out.
#include "qen/CoreComponent.h"
#include "qen/Mat4d.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/Vec3f.h"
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
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qen::kwfx;

std::string utf8(const qen::Str& text) {
    return text.toUtf8();
}

// Elements go through std::to_string, so this is meant for whole numbers: {1, 2, 3} gives
// "[1,2,3]" and an empty vector gives "[]".
template <typename T>
std::string list(const std::vector<T>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ",";
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// %g keeps six significant digits and drops trailing zeros, so 1.0f prints as "1" and 0.1f as
// "0.1". Expected strings in the tests depend on this format.
std::string floats(const std::vector<float>& values) {
    std::string out = "[";
    // Holds one value at a time with its comma; the longest %g result for a float, such as
    // "-1.17549e-38", fits easily.
    char buf[32];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(buf, sizeof(buf), "%s%g", i ? "," : "", static_cast<double>(values[i]));
        out += buf;
    }
    return out + "]";
}

void printNodes(const NodeBlock& b) {
    std::vector<float> xyz;
    // Coordinates are flattened in x, y, z order, so three nodes print nine numbers and the n-th
    // id belongs to the n-th triple.
    for (const qen::Vec3f& v : b.nodes()) {
        xyz.push_back(v.x());
        xyz.push_back(v.y());
        xyz.push_back(v.z());
    }
    std::printf("  nodes %d: %s ids %s\n", b.blockId(), floats(xyz).c_str(), list(b.nodeIds()).c_str());
}

void printElements(const ElementBlock& b) {
    std::printf("  elements %d: node block %d, %zu elements, ids %d, by ids %d\n", b.blockId(), b.nodeBlockId(),
                b.elementCount(), b.hasElementIds() ? 1 : 0, b.referNodesByIds() ? 1 : 0);
    for (size_t g = 0; g < b.elementGroupCount(); ++g) {
        // Declared inside the loop so that each group starts with empty vectors. Without element
        // ids, a null pointer is passed below, ids stays empty and the line ends in "[]".
        std::vector<int> nodes, ids;
        b.elementGroup(g, &nodes, b.hasElementIds() ? &ids : nullptr);
        std::printf("    group %d: %s ids %s\n", static_cast<int>(b.elementGroupType(g)), list(nodes).c_str(),
                    list(ids).c_str());
    }
}

void printGeometry(const GeometryBlock& b) {
    std::printf("  geometry: %zu per state, %zu states\n", b.geometryCountPerState(), b.stateCount());
    for (size_t s = 0; s < b.stateCount(); ++s) {
        for (size_t g = 0; g < b.geometryCountPerState(); ++g) {
            // The state is the outer loop and is printed first, but elementBlockIds takes the
            // geometry index before the state index.
            std::printf("    state %zu geometry %zu: %s\n", s, g, list(b.elementBlockIds(g, s)).c_str());
        }
    }
}

void printGeometryInfo(const GeometryInfoBlock& b) {
    for (size_t g = 0; g < b.geometryCountPerState(); ++g) {
        for (size_t p = 0; p < b.partCount(g); ++p) {
            std::printf("  part %zu/%zu: %d %s\n", g, p, b.partId(g, p), utf8(b.partName(g, p)).c_str());
        }
    }
}

void printStates(const StateInfoBlock& b) {
    for (size_t s = 0; s < b.stateCount(); ++s) {
        std::printf("  state %d: %s %g %d\n", b.stateId(s), utf8(b.stateName(s)).c_str(),
                    static_cast<double>(b.stateReferenceValue(s)), static_cast<int>(b.stateReferenceValueType(s)));
    }
    // Groups are printed after all the states, with the ids of their member states rather than
    // indices.
    for (size_t g = 0; g < b.groupCount(); ++g) {
        std::printf("  state group %d: %s %s\n", b.groupId(g), utf8(b.groupName(g)).c_str(),
                    list(b.groupStateIds(g)).c_str());
    }
}

// Result type and mapping are printed as the integers behind their enums, so renumbering those
// enums changes the output.
void printResult(const ResultBlock& b) {
    std::printf("  result %d: %s id %d type %d mapping %d\n", b.blockId(), utf8(b.name()).c_str(), b.resultId(),
                static_cast<int>(b.resultType()), static_cast<int>(b.resultMapping()));
    for (size_t s = 0; s < b.stateCount(); ++s) {
        std::printf("    state %d: %s\n", b.stateId(s), list(b.resultValuesBlocks(s)).c_str());
    }
}

void printResultValues(const ResultValuesBlock& b) {
    std::printf("  values %d: on %d, dimension %d: %s ids %s\n", b.blockId(), b.mapToBlockId(),
                static_cast<int>(b.dimension()), floats(b.resultValues()).c_str(), list(b.mapToItemIds()).c_str());
}

void printTransformation(const TransformationResultBlock& b) {
    std::printf("  transformation %d: %s id %d\n", b.blockId(), utf8(b.name()).c_str(), b.resultId());
    for (size_t s = 0; s < b.stateCount(); ++s) {
        std::printf("    state %d: %s\n", b.stateId(s), list(b.transformationResultValuesBlocks(s)).c_str());
    }
}

void printTransformationValues(const TransformationResultValuesBlock& b) {
    Block::BlockType type = Block::ILLEGAL;
    // The pointer must not be null, or mapToBlockId would give -1 without looking at the block. A
    // target it rejects shows up as -1 followed by the number of the type it found.
    const int target = b.mapToBlockId(&type);
    const qen::Mat4d m = b.matrix();
    // The translation is the fourth column of the public matrix, hence column 3 of rows 0 to 2.
    // The other entries are not printed.
    std::printf("  matrix %d: on %d/%d, translation %g %g %g\n", b.blockId(), target, static_cast<int>(type),
                m.rowCol(0, 3), m.rowCol(1, 3), m.rowCol(2, 3));
}

// The casts are unchecked and rely on blockType() naming the concrete class. A new case must pair
// the type with exactly that class, since a wrong pair is undefined behaviour.
void printBlock(const Block& block) {
    switch (block.blockType()) {
    case Block::NODES:
        printNodes(static_cast<const NodeBlock&>(block));
        break;
    case Block::ELEMENTS:
        printElements(static_cast<const ElementBlock&>(block));
        break;
    case Block::GEOMETRY:
        printGeometry(static_cast<const GeometryBlock&>(block));
        break;
    case Block::GEOMETRYINFO:
        printGeometryInfo(static_cast<const GeometryInfoBlock&>(block));
        break;
    case Block::STATEINFO:
        printStates(static_cast<const StateInfoBlock&>(block));
        break;
    case Block::RESULT:
        printResult(static_cast<const ResultBlock&>(block));
        break;
    case Block::RESULTVALUES:
        printResultValues(static_cast<const ResultValuesBlock&>(block));
        break;
    case Block::TRANSFORMATIONRESULT:
        printTransformation(static_cast<const TransformationResultBlock&>(block));
        break;
    case Block::TRANSFORMATIONRESULTVALUES:
        printTransformationValues(static_cast<const TransformationResultValuesBlock&>(block));
        break;
    // Types without a printer leave no detail lines; main has already printed their count.
    default:
        break;
    }
}

} // namespace

// Exits with 2 for a wrong argument count, 1 when initializing, opening or closing fails, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <archive>\n", argv[0]);
        return 2;
    }
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(qen::InitializationOptions());
    if (!KWFxComponent::initialize(instance.get())) return 1;
    qen::PtrRef<File> file(new File);
    if (!file->open(argv[1])) return 1;
    for (size_t d = 0; d < file->databaseCount(); ++d) {
        Database* database = file->database(d);
        std::printf("database %d: %s\n", database->id(), utf8(database->name()).c_str());
        // Walks the enum by number from NODES up to, but not including, ILLEGAL. Blocks are thus
        // grouped by type in enum order, and a type numbered outside that range would not be
        // listed.
        for (int type = Block::NODES; type < Block::ILLEGAL; ++type) {
            const Block::BlockType blockType = static_cast<Block::BlockType>(type);
            const size_t count = database->blockCount(blockType);
            if (count == 0) continue;
            std::printf(" type %d: %zu\n", type, count);
            for (size_t i = 0; i < count; ++i) {
                qen::PtrRef<Block> block = database->blockByIndex(blockType, i);
                // A null reference is skipped, so the count printed above can be larger than the
                // number of blocks described.
                if (block) printBlock(*block);
            }
        }
    }
    for (size_t c = 0; c < file->fileCaseCount(); ++c) {
        // The cast makes the call go through a const File, which selects the const form of
        // fileCase.
        const Case* fileCase = static_cast<const File&>(*file).fileCase(c);
        std::printf("case %d: %s on database %d\n", fileCase->id(), utf8(fileCase->name()).c_str(),
                    fileCase->databaseId());
    }
    // A failed close turns the exit code into 1 even though all the lines have been printed, so a
    // caller should check the code as well as the text.
    return file->close() ? 0 : 1;
}
