#pragma once

// Archives whose table of contents names a block many times, or that have
// none, built from an archive the SDK wrote: the block documents a reader
// parses for their metadata (results, set, transformation results) padded
// to just within the block density of bzip2, the table's line of one block
// repeated. What the tests of an open's parses and the measurements of its
// CPU open (qen_bench_open).

#include "ArchiveEntries.h"
#include "DensePadding.h"
#include "KWFxZipArchive.h"
#include "PackedStreams.h"
#include "StoredZip.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace repeatedlistings {

const char kFolder[] = "Database000/";
const char kResults[] = "Database000/Results/Results0001.xml";
const char kSet[] = "Database000/Set/Set0001.xml";
const char kTransformationResults[] = "Database000/TransformationResults/TransformationResults0001.xml";
const char kToc[] = "Database000/Database-TOC.xml";

// The model: a state, three nodes, a triangle, its geometry, a result block
// (ID 1) over a values block, a set block (ID 1) and a transformation
// results block (ID 1). False when a write failed.
inline bool writeModel(const std::string& path) {
    using namespace qen::kwfx;
    using qen::PtrRef;
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings())) return false;
    PtrRef<Database> database(new Database(file.get(), "Model", 0));
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    bool ok = states->addStateInfo(1, "first", 0.5f, StateInfoBlock::TIME) && database->writeBlock(states.get());
    PtrRef<NodeBlock> nodes(new NodeBlock(1, true));
    ok = ok && nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 2, 3}) &&
         database->writeBlock(nodes.get());
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    elements->setNodeBlockId(1);
    ok = ok && elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}) && database->writeBlock(elements.get());
    PtrRef<GeometryBlock> geometry(new GeometryBlock(3));
    ok = ok && geometry->addElementBlock(0, 2, -1) && database->writeBlock(geometry.get());
    PtrRef<ResultValuesBlock> values(new ResultValuesBlock(5, ResultValuesBlock::SCALAR1D, false));
    ok = ok && values->setMapToBlockId(1, Block::NODES) && values->setResultValues({1.0f, 2.0f, 3.0f}) &&
         database->writeBlock(values.get());
    PtrRef<ResultBlock> result(new ResultBlock(1, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    result->setName("Temperature");
    result->setResultId(4);
    result->addAttribute("unit", "K");
    ok = ok && result->addResultValuesBlock(5, 1) && database->writeBlock(result.get());
    PtrRef<SetBlock> set(new SetBlock(1, false));
    set->setSetId(8);
    set->setSetName("Corner");
    const int items[] = {0};
    set->addItems(items, 1, 2);
    ok = ok && database->writeBlock(set.get());
    PtrRef<TransformationResultBlock> moves(new TransformationResultBlock(1));
    moves->setName("Moves");
    moves->setResultId(6);
    ok = ok && moves->addTransformationResultValuesBlock(20, 1) && database->writeBlock(moves.get());
    return file->close() && ok;
}

// An entry as it will lie in the archive.
struct Stored {
    std::string name;
    std::string bytes; // uncompressed
    bool bzip2 = false;
    std::string packed; // bzip2 only: the stream (deflate is made here)
};

// The archive's bytes: every entry deflated but those packed by bzip2.
inline std::string zipOf(const std::vector<Stored>& entries) {
    std::vector<storedzip::Stored> stored;
    for (const Stored& e : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size())));
        stored.push_back({e.name, e.bzip2 ? 12 : 8, e.bzip2 ? e.packed : qentest::rawDeflate(e.bytes, 6), crc,
                          static_cast<uint32_t>(e.bytes.size())});
    }
    return storedzip::zipOf(stored);
}

// The model's entries; those named in padded padded before their root's end
// tag with elements empty elements and a comment, to just within the block
// density of bzip2, and stored so. False when one cannot be padded so.
inline bool paddedEntries(const std::string& modelPath, const std::vector<std::string>& padded, size_t elements,
                          uint64_t perByte, std::vector<Stored>* out) {
    for (const qentest::ArchiveEntry& e : qentest::archiveEntries(modelPath)) {
        Stored s;
        s.name = e.name;
        s.bytes = e.bytes;
        for (const std::string& name : padded) {
            if (name != e.name) continue;
            const auto both = qentest::padToDensity(e.bytes, elements, perByte, true);
            if (both.first.packed.empty()) return false;
            s.bytes = both.first.document;
            s.packed = both.first.packed;
            s.bzip2 = true;
        }
        out->push_back(s);
    }
    return true;
}

// The table's line of a block (its element, "<Type ID=... File=.../>").
inline std::string tocLine(const std::string& toc, const std::string& typeName) {
    const size_t start = toc.find("<" + typeName + " ");
    if (start == std::string::npos) return std::string();
    const size_t end = toc.find("/>", start);
    return end == std::string::npos ? std::string() : toc.substr(start, end + 2 - start);
}

// The table with the line of a block's type repeated until it stands times
// times, every other copy naming its document with "/" where the table has
// "\": both spellings name the same entry.
inline bool repeatLine(std::string* toc, const std::string& typeName, size_t times) {
    const std::string line = tocLine(*toc, typeName);
    if (line.empty()) return false;
    std::string slashed = line;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    std::string lines;
    for (size_t i = 0; i < times; ++i) lines += i % 2 ? slashed : line;
    toc->replace(toc->find(line), line.size(), lines);
    return true;
}

} // namespace repeatedlistings
