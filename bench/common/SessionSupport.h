#pragma once

// What the programs that interrupt archive sessions share: the archive's
// bytes in and out, and one small database with what a close needs of it.

#include "qen/PtrRef.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sessions {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Database id, named "db<id>", holding the given nodes, a state and a
// geometry.
inline bool writeDatabase(qen::kwfx::File* file, int id, const std::vector<float>& xyz) {
    using namespace qen::kwfx;
    qen::PtrRef<Database> database(new Database(file, ("db" + std::to_string(id)).c_str(), id));
    qen::PtrRef<NodeBlock> block(new NodeBlock(1, false));
    qen::PtrRef<StateInfoBlock> states(new StateInfoBlock);
    qen::PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    return block->setNodes(xyz) && database->writeBlock(block.get()) &&
           states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME) && states->addGroupInfo(2, "", {1}) &&
           geometry->addElementBlock(0, 2, 7) && database->writeBlock(states.get()) &&
           database->writeBlock(geometry.get());
}

} // namespace sessions
