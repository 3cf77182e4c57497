// A program over the public interface that the OpenSSL host tests run as a
// child, so that OpenSSL starts fresh in it (and under the configuration
// the test gives):
//   static-release PATH  a file of static storage writes a password archive
//                        and is released at exit without close;
//   missing-crypto DIR ENCRYPTED  on a host whose OpenSSL lacks what
//                        encryption needs: plain archives work, the password
//                        forms fail.
// Exit status 0 when every step went as expected; the log goes to standard
// error.

#include "qen/CoreComponent.h"
#include "qen/LogDestination.h"
#include "qen/LogManager.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qen;
using namespace qen::kwfx;

namespace {

// Made before main, released after it: the database first, so that it
// outlives the file's closing write.
PtrRef<Database> s_database;
File s_file;

PtrRef<Instance> start() {
    InitializationOptions options;
    options.setFailedAssertAction(InitializationOptions::CONTINUE);
    PtrRef<Instance> instance = CoreComponent::initialize(options);
    CoreComponent::logManager()->setDestination(PtrRef<LogDestination>(new LogDestinationConsole).get());
    CoreComponent::logManager()->setLevel(Str(""), 1);
    return instance;
}

// One tetrahedron in one state: the blocks a database must hold.
bool writeModel(Database* database) {
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    PtrRef<GeometryBlock> geometry(new GeometryBlock(3));
    elements->setNodeBlockId(1);
    return states->addStateInfo(1, "Load", 1.0f, StateInfoBlock::TIME) && database->writeBlock(states.get()) &&
           nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}) &&
           database->writeBlock(nodes.get()) &&
           elements->addElements(ElementBlock::TETRAHEDRONS, std::vector<int>{0, 1, 2, 3}) &&
           database->writeBlock(elements.get()) && geometry->addElementBlockForState(0, 2, 1, 1) &&
           database->writeBlock(geometry.get());
}

int staticRelease(const std::string& path) {
    PtrRef<Instance> instance = start();
    if (!KWFxComponent::initialize(instance.get())) return 2;
    FileSettings settings;
    settings.password = "s3cret pw";
    if (!s_file.create(path.c_str(), settings)) return 3;
    s_database = new Database(&s_file, "Model", 0, Database::SIMULATION_TYPE_STRUCTURAL);
    if (!writeModel(s_database.get())) return 4;
    // No close: the release at exit commits the session.
    return 0;
}

int missingCrypto(const std::string& dir, const std::string& encrypted) {
    PtrRef<Instance> instance = start();
    if (!KWFxComponent::initialize(instance.get())) return 2;
    const std::string plain = dir + "/plain.kwfx";
    {
        PtrRef<File> file(new File);
        if (!file->create(plain.c_str(), FileSettings())) return 3;
        PtrRef<Database> database(new Database(file.get(), "Model", 0, Database::SIMULATION_TYPE_STRUCTURAL));
        if (!writeModel(database.get()) || !file->addUserTextFile("notes", "plain") || !file->close()) return 4;
    }
    {
        PtrRef<File> file(new File);
        if (!file->open(plain.c_str()) || file->databaseCount() != 1 || file->userTextFileCount() != 1 ||
            file->userTextFileContent(0) != Str("plain") || !file->database(0)->blockByIndex(Block::NODES, 0).get())
            return 5;
    }
    // An append whose compressed entries outgrow the session's memory: they
    // wait in the spill file, which needs no key when nothing is encrypted.
    {
        std::string text(8u << 20, ' ');
        unsigned state = 1;
        for (char& c : text) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>('0' + (state >> 16) % 64);
        }
        PtrRef<File> file(new File);
        if (!file->openForAppend(plain.c_str()) || !file->addUserTextFile("large", text.c_str()) || !file->close())
            return 9;
        if (!file->open(plain.c_str()) || file->userTextFileCount() != 2 ||
            file->userTextFileContent(0).size() + file->userTextFileContent(1).size() != text.size() + 5)
            return 10;
    }
    std::fprintf(stderr, "-- password create\n");
    {
        FileSettings settings;
        settings.password = "s3cret pw";
        PtrRef<File> file(new File);
        if (file->create((dir + "/secret.kwfx").c_str(), settings)) return 6;
    }
    std::fprintf(stderr, "-- password open\n");
    {
        PtrRef<File> file(new File);
        if (file->open(encrypted.c_str(), "s3cret pw")) return 7;
    }
    std::fprintf(stderr, "-- password openForAppend\n");
    {
        PtrRef<File> file(new File);
        if (file->openForAppend(encrypted.c_str(), "s3cret pw")) return 8;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "static-release") == 0) return staticRelease(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "missing-crypto") == 0) return missingCrypto(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s static-release PATH | missing-crypto DIR ENCRYPTED\n", argv[0]);
    return 1;
}
