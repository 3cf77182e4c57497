// Kills a process at random points while it creates an archive over an
// existing one, and while it appends a database to an existing one, and
// counts what the path holds afterwards: the old archive or the complete new
// one, never anything else. Also counts the files a killed session leaves
// beside the archive: none, but the complete new archive under its temporary
// name where the kill came between its naming and the rename.
//
//   qen_bench_killed_writes [rounds (20)] [nodes (200000)] [folder ($TMPDIR or /tmp)]
//
// Exits with 1 when any round leaves something else or another file.

#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/KWFxComponent.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include "../common/SessionSupport.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::NodeBlock;

using sessions::readAll;
using sessions::writeAll;

namespace {

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") found.push_back(e->d_name);
        closedir(dir);
    }
    return found;
}

std::vector<float> coordinates(size_t nodes, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::vector<float> xyz(3 * nodes);
    for (float& v : xyz) v = value(random);
    return xyz;
}

// One database of the given nodes, with what a close needs of it.
bool writeDatabase(File* file, int id, size_t nodes) {
    return sessions::writeDatabase(file, id, coordinates(nodes, static_cast<unsigned>(id)));
}

// Creates the archive with one database of the given nodes.
bool writeArchive(const std::string& path, int id, size_t nodes) {
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings())) return false;
    if (!writeDatabase(file.get(), id, nodes)) return false;
    return file->close();
}

// Appends a database of the given nodes to the archive.
bool appendDatabase(const std::string& path, int id, size_t nodes) {
    PtrRef<File> file(new File);
    if (!file->openForAppend(path.c_str())) return false;
    if (!writeDatabase(file.get(), id, nodes)) return false;
    return file->close();
}

// Whether the archive opens and holds just the databases (id, nodes), in
// order, with all their nodes.
bool holdsComplete(const std::string& path, const std::vector<std::pair<int, size_t>>& databases) {
    PtrRef<File> file(new File);
    if (!file->open(path.c_str())) return false;
    bool complete = file->databaseCount() == databases.size();
    for (size_t d = 0; complete && d < databases.size(); ++d) {
        const int id = databases[d].first;
        const size_t nodes = databases[d].second;
        complete = file->database(d)->id() == id;
        PtrRef<Block> block = complete ? file->database(d)->blockByIndex(Block::NODES, 0) : PtrRef<Block>();
        complete = complete && block;
        if (!complete) break;
        const std::vector<float> expected = coordinates(nodes, static_cast<unsigned>(id));
        const std::vector<qen::Vec3f> read = static_cast<NodeBlock*>(block.get())->nodes();
        complete = read.size() == nodes;
        for (size_t i = 0; complete && i < nodes; ++i)
            complete = read[i].x() == expected[3 * i] && read[i].z() == expected[3 * i + 2];
    }
    file->close();
    return complete;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const size_t nodes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = argc > 3 ? argv[3] : (tmp && *tmp ? tmp : "/tmp");
    folder += "/qen-killed-XXXXXX";
    if (!mkdtemp(&folder[0])) return 2;
    const std::string path = folder + "/a.kwfx";

    PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(qen::InitializationOptions());
    if (!instance || !qen::kwfx::KWFxComponent::initialize(instance.get())) return 2;
    if (!writeArchive(path, 1, 1000)) return 2;
    const std::string old = readAll(path);

    // Sessions of one kind killed at random points, up to a little past
    // what an uninterrupted one takes.
    std::mt19937 random(12345);
    bool clean = true;
    auto killRounds = [&](const char* kind, bool (*write)(const std::string&, int, size_t),
                          const std::vector<std::pair<int, size_t>>& expected) {
        auto session = [&](long killAfterMicroseconds) {
            writeAll(path, old);
            const pid_t pid = fork();
            if (pid == 0) _exit(write(path, 2, nodes) ? 0 : 1);
            if (killAfterMicroseconds >= 0) {
                usleep(static_cast<useconds_t>(killAfterMicroseconds));
                kill(pid, SIGKILL);
            }
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return status;
        };
        // One whole session first: how long one takes.
        const auto start = std::chrono::steady_clock::now();
        const int status = session(-1);
        const long took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !holdsComplete(path, expected)) {
            std::fprintf(stderr, "the uninterrupted %s session failed\n", kind);
            std::exit(2);
        }
        int oldArchive = 0, newArchive = 0, other = 0, named = 0, leftovers = 0;
        for (int round = 0; round < rounds; ++round) {
            session(std::uniform_int_distribution<long>(0, took * 6 / 5)(random));
            const bool kept = readAll(path) == old;
            if (kept)
                ++oldArchive;
            else if (holdsComplete(path, expected))
                ++newArchive;
            else
                ++other;
            for (const std::string& name : names(folder)) {
                if (name == "a.kwfx") continue;
                // The new archive has a name for the moment between its
                // naming and the rename that puts it in the old one's place;
                // a kill there leaves it complete beside the old one.
                const std::string left = folder + "/" + name;
                if (kept && name.compare(0, 7, "a.kwfx.") == 0 && name.size() == 13 && holdsComplete(left, expected)) {
                    ++named;
                } else {
                    ++leftovers;
                    std::fprintf(stderr, "%s session, round %d: %s left\n", kind, round, name.c_str());
                }
                std::remove(left.c_str());
            }
        }
        std::printf("%s session of %zu nodes: %.3f s; %d killed sessions: %d old archive, %d complete new, %d other; "
                    "%d killed before the rename with the new archive named beside the old; "
                    "%d other temporary files left\n",
                    kind, nodes, took / 1e6, rounds, oldArchive, newArchive, other, named, leftovers);
        clean = clean && other == 0 && leftovers == 0;
    };
    killRounds("create", &writeArchive, {{2, nodes}});
    killRounds("append", &appendDatabase, {{1, 1000}, {2, nodes}});
    std::remove(path.c_str());
    rmdir(folder.c_str());
    return clean ? 0 : 1;
}
