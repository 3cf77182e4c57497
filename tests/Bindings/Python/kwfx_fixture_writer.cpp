// Writes the archive the Python tests fetch blocks from: database 1 "model"
// with a state info block, the node block 1 (three nodes with ids 10, 20,
// 30) and a geometry block.
#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <archive>\n", argv[0]);
        return 2;
    }
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(qen::InitializationOptions());
    if (!qen::kwfx::KWFxComponent::initialize(instance.get())) return 1;

    qen::PtrRef<qen::kwfx::File> file(new qen::kwfx::File);
    if (!file->create(argv[1], qen::kwfx::FileSettings())) return 1;
    qen::PtrRef<qen::kwfx::Database> database(new qen::kwfx::Database(file.get(), "model", 1));

    qen::PtrRef<qen::kwfx::StateInfoBlock> states(new qen::kwfx::StateInfoBlock);
    qen::PtrRef<qen::kwfx::NodeBlock> nodes(new qen::kwfx::NodeBlock(1, true));
    qen::PtrRef<qen::kwfx::GeometryBlock> geometry(new qen::kwfx::GeometryBlock(1));
    // The nine floats are three x, y, z triples in the order of the ids, so id 20 belongs to the
    // point (1, 0, 0). The && chain stops at the first call that fails.
    const bool filled = states->addStateInfo(1, "Step 1", 0.5f, qen::kwfx::StateInfoBlock::TIME) &&
                        nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, {10, 20, 30}) &&
                        geometry->addElementBlock(0, 2, 7);
    // The blocks are written one after another and the file is closed last; the first failure
    // skips the rest and exits with 1.
    if (!filled || !database->writeBlock(states.get()) || !database->writeBlock(nodes.get()) ||
        !database->writeBlock(geometry.get()) || !file->close())
        return 1;
    // Reached only after close has succeeded, so this line and exit code 0 mean that every step
    // reported success.
    std::printf("written\n");
    return 0;
}
