// A program as an application writes it: only the public headers and the
// two shared libraries. The format library logs through the core library's
// log manager once it is initialised, although each library carries its own
// framework copy.
#include "qen/CoreComponent.h"
#include "qen/LogDestination.h"
#include "qen/LogManager.h"
#include "qen/PropertySet.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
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

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Keeps each logged event as one line of text, so that main can test both that an error arrived
// and that a successful call logged nothing. Lines pile up until main clears them, so a check on
// them covers everything since the last clear.
class Capture : public qen::LogDestination {
public:
    qen::Str targetName() const override { return qen::Str("capture"); }
    void log(const qen::LogEvent& event) override {
        // The whole line is compared further down, so the ": " between source and message is part
        // of what the test expects.
        lines.push_back(event.source().toStdString() + ": " + event.message().toStdString());
    }
    std::vector<std::string> lines;
};

} // namespace

// Runs the format library through one process: initialisation, log levels, an empty archive, a
// case with a text file, then a database. The order matters, as later log checks build on the
// lines and levels left by earlier steps. Each failed check returns its own exit code; 29, 30 and
// 31 stand out of sequence.
int main() {
    qen::InitializationOptions options;
    options.setFailedAssertAction(qen::InitializationOptions::CONTINUE);
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    if (!instance) return 1;
    // The core comes first, because its instance is what the format library is initialised with.
    if (!qen::kwfx::KWFxComponent::initialize(instance.get())) return 2;
    if (!qen::kwfx::KWFxComponent::isInitialized()) return 3;
    if (qen::kwfx::KWFxComponent::version() != 0x30b00) return 4;
    if (qen::kwfx::KWFxComponent::versionString() != qen::Str("3.11.0")) return 5;

    qen::LogManager* manager = qen::CoreComponent::logManager();
    qen::PtrRef<Capture> capture(new Capture);
    manager->setDestination(capture.get());
    // The libraries make their loggers when initialised: a level set on
    // "qen" reaches the archive layer's and the format library's alike.
    manager->setLevel(qen::Str("qen"), 0);
    {
        // The directory does not exist, so the open must fail, and at level 0 that failure must
        // leave no line. The inner scope releases the file before the lines are looked at.
        qen::PtrRef<qen::kwfx::File> missing(new qen::kwfx::File);
        if (missing->open("/nonexistent-kwfx-consumer/missing.kwfx")) return 30;
    }
    if (!capture->lines.empty()) return 31;
    manager->setLevel(qen::Str("qen"), 2);
    // Level 1 still lets this library's errors through, which the empty file name below relies on.
    manager->setLevel(qen::Str("qen.comp.kwfx"), 1);

    // A writable array, since mkdtemp replaces the six X characters in place with the name it
    // made.
    char dir[] = "/tmp/kwfx-consumer-XXXXXX";
    if (!mkdtemp(dir)) return 6;
    const std::string path = std::string(dir) + "/model.kwfx";

    qen::PtrRef<qen::kwfx::File> file(new qen::kwfx::File);
    qen::kwfx::FileSettings settings;
    settings.vendorName = "Vendor";
    settings.applicationName = "Consumer";
    settings.compressionLevel = 9;
    // An archive with nothing in it must still be created, recognised, opened and appended to. The
    // || and && stop at the first failure, so close is called only after its open succeeded.
    if (!file->create(path.c_str(), settings) || !file->close()) return 7;
    if (!qen::kwfx::File::isKWFxFile(path.c_str())) return 8;
    if (!file->open(path.c_str()) || !file->close()) return 9;
    if (!file->openForAppend(path.c_str()) || !file->close()) return 10;
    if (!capture->lines.empty()) return 11;

    // The format library's errors reach the core's destination...
    if (file->open(qen::Str())) return 12;
    // Compares the full list, so a second line for the same failure, or one from another logger,
    // fails here too.
    if (capture->lines != std::vector<std::string>{"qen.comp.kwfx: File name string is empty."}) return 13;
    // ... and the level set through the core governs them.
    manager->setLevel(qen::Str("qen.comp.kwfx"), 0);
    if (file->open(qen::Str())) return 14;
    // The lines were not cleared: the one from the previous failure is still there, and a count of
    // 1 means the repeated failure added none.
    if (capture->lines.size() != 1) return 15;

    // The enumerations are plain values of the interface.
    if (qen::kwfx::Block::ILLEGAL != 10 || qen::kwfx::ElementBlock::UNKNOWN_ELEMENT != 17 ||
        qen::kwfx::ResultBlock::ELEMENT_FACE_MAPPING != 4 || qen::kwfx::ResultValuesBlock::TENSOR6D != 6 ||
        qen::kwfx::SetBlock::UNKNOWN_ITEM_TYPE != 1 || qen::kwfx::StateInfoBlock::OTHER != 3 ||
        qen::kwfx::Database::SOLUTION_TYPE_OTHER != 11)
        return 16;

    // A case and a user text file, written and read back.
    manager->setLevel(qen::Str("qen.comp.kwfx"), 1);
    // Drops the expected error, so that the emptiness checks from here to the end see only what
    // the write and read steps log.
    capture->lines.clear();
    // Reuses the closed file object and the same path, where the empty archive from above still
    // lies.
    if (!file->create(path.c_str(), settings)) return 17;
    qen::PtrRef<qen::kwfx::Case> view(new qen::kwfx::Case(file.get(), "View", file->unusedFileCaseId(), 0));
    qen::PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
    qen::PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
    camera->setValue("projection_type", qen::Variant("ortho"));
    properties->addPropertySet(camera.get());
    if (!view->setProperties(properties.get())) return 18;
    if (!file->addUserTextFile("notes", "text") || !file->close()) return 19;
    if (!file->open(path.c_str()) || file->fileCaseCount() != 1 || file->userTextFileCount() != 1) return 20;
    // A plain pointer obtained from the open file, so its name and properties are compared before
    // the close below.
    const qen::kwfx::Case* read = file->fileCase(0);
    if (!read || read->name() != qen::Str("View") || !read->properties() || read->properties()->count() != 1) return 21;
    if (file->userTextFileName(0) != qen::Str("notes") || file->userTextFileContent(0) != qen::Str("text")) return 22;
    if (!file->close() || !capture->lines.empty()) return 23;

    // A database written through the exported classes and read back.
    {
        qen::PtrRef<qen::kwfx::File> written(new qen::kwfx::File);
        if (!written->create(path.c_str(), settings)) return 24;
        // The id 3 differs from the index 0 used for reading, so the check after reopening shows
        // that the id itself was stored.
        qen::PtrRef<qen::kwfx::Database> database(new qen::kwfx::Database(written.get(), "db", 3));
        qen::PtrRef<qen::kwfx::StateInfoBlock> states(new qen::kwfx::StateInfoBlock);
        qen::PtrRef<qen::kwfx::NodeBlock> nodes(new qen::kwfx::NodeBlock(1, false));
        qen::PtrRef<qen::kwfx::GeometryBlock> geometry(new qen::kwfx::GeometryBlock(1));
        // Six floats make two nodes. The geometry names element block 2 by its id alone, before
        // that block is constructed.
        if (!states->addStateInfo(1, "", 0.0f, qen::kwfx::StateInfoBlock::TIME) ||
            !nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0}) || !geometry->addElementBlock(0, 2, -1))
            return 25;
        qen::PtrRef<qen::kwfx::ElementBlock> elements(new qen::kwfx::ElementBlock(2, false, false));
        // Must match the id given to the node block above; the beam's 0 and 1 are zero-based
        // positions among its two nodes.
        elements->setNodeBlockId(1);
        qen::PtrRef<qen::kwfx::GeometryInfoBlock> info(new qen::kwfx::GeometryInfoBlock(1));
        info->addPartInfo(0, 1, "Part");
        if (!elements->addElement(qen::kwfx::ElementBlock::BEAMS, std::vector<int>{0, 1}) ||
            qen::kwfx::ElementBlock::nodesPerElement(qen::kwfx::ElementBlock::HEXAHEDRONS) != 8 ||
            !database->writeBlock(elements.get()) || !database->writeBlock(info.get()))
            return 29;
        // The elements were written before the nodes they refer to, so this also shows that
        // writeBlock accepts blocks in that order.
        if (!database->writeBlock(states.get()) || !database->writeBlock(nodes.get()) ||
            !database->writeBlock(geometry.get()) || !written->close())
            return 26;
        // The count is tested before database(0) is used, so an archive without databases returns
        // 27 instead of dereferencing a missing one.
        if (!written->open(path.c_str()) || written->databaseCount() != 1 || written->database(0)->id() != 3 ||
            written->database(0)->blockCount(qen::kwfx::Block::GEOMETRY) != 1 ||
            written->database(0)->blockCount(qen::kwfx::Block::ELEMENTS) != 1 || !written->close())
            return 27;
    }
    if (!capture->lines.empty()) return 28;

    // Detaches the capture while it still exists: locals are destroyed in reverse order, so its
    // reference goes before the instance's.
    manager->setDestination(nullptr);
    // The file goes first, as rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
    std::puts("kwfx consumer ok");
    return 0;
}
