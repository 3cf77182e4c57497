// A user's archive is never lost: whatever ends a writing session (a full
// disk, a failed close, a second writer, an exception), the file at the path
// is the old archive or the complete new one. (Sessions killed at random
// points: bench/kill.)

#include "FormatApiTestSupport.h"
#include "KWOKWFxAccess.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace file_write_safety_test {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::NodeBlock;
using qen::kwfx::StateInfoBlock;

using Names = std::vector<std::string>;

// Coordinates that deflate cannot shrink much.
std::vector<float> coordinates(size_t nodes, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::vector<float> xyz(3 * nodes);
    for (float& v : xyz) v = value(random);
    return xyz;
}

bool writeNodes(Database* database, size_t nodes, unsigned seed, int id = 1) {
    PtrRef<NodeBlock> block(new NodeBlock(id, false));
    return block->setNodes(coordinates(nodes, seed)) && database->writeBlock(block.get());
}

// The blocks close requires besides the nodes.
bool complete(Database* database) {
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    return states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME) && states->addGroupInfo(2, "", {1}) &&
           geometry->addElementBlock(0, 2, 7) && database->writeBlock(states.get()) &&
           database->writeBlock(geometry.get());
}

// Nodes and a state info block, but no geometry block: close fails.
bool incomplete(Database* database) {
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    return writeNodes(database, 100, 7) && states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME) &&
           database->writeBlock(states.get());
}

// One session: database id with the given nodes added by create or append.
bool writeSession(const std::string& path, bool append, int id, size_t nodes, unsigned seed) {
    PtrRef<File> file(new File);
    if (!(append ? file->openForAppend(path.c_str()) : file->create(path.c_str(), FileSettings()))) return false;
    {
        PtrRef<Database> database(new Database(file.get(), "db" + std::to_string(id), id));
        if (!writeNodes(database.get(), nodes, seed) || !complete(database.get())) return false;
    }
    return file->close();
}

// The database ids of the archive, with the node count of each; empty when
// the archive does not open.
std::vector<std::pair<int, size_t>> contents(const std::string& path) {
    std::vector<std::pair<int, size_t>> found;
    PtrRef<File> file(new File);
    if (!file->open(path.c_str())) return found;
    for (size_t i = 0; i < file->databaseCount(); ++i) {
        Database* database = file->database(i);
        PtrRef<Block> nodes = database->blockByIndex(Block::NODES, 0);
        found.push_back({database->id(), nodes ? static_cast<NodeBlock*>(nodes.get())->nodes().size() : 0});
    }
    file->close();
    return found;
}

// Runs body in a child process; its exit code, or 128 + the signal that
// ended it.
int inChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            formatapitest::LogCapture quiet;
            code = body();
        } catch (...) {}
        _exit(code);
    }
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 4 x 4 pixels of one grey.
PtrRef<qen::Image> grey(unsigned char value) {
    std::vector<unsigned char> rgba(4 * 4 * 4, value);
    PtrRef<qen::Image> image(new qen::Image);
    image->setFromRgba(rgba.data(), 4, 4);
    return image;
}

// The red of an image's first pixel; -1 without an image.
int shade(const qen::Image* image) {
    if (!image || image->width() == 0 || image->height() == 0) return -1;
    std::vector<unsigned char> rgb(static_cast<size_t>(image->width()) * image->height() * 3);
    image->getAsRgb(rgb.data(), rgb.size());
    return rgb[0];
}

// The registrations in the main document that start with the text, each up
// to its closing bracket.
Names registrations(const std::string& main, const std::string& start) {
    Names found;
    for (size_t at = main.find(start); at != std::string::npos; at = main.find(start, at + 1))
        found.push_back(main.substr(at, main.find('>', at) + 1 - at));
    return found;
}

// Rewrites "KWF.xml" of the archive with every match of the regular
// expression replaced (std::regex_replace: the replacement may name groups
// as $1).
void rewriteMainDocument(const std::string& path, const std::string& pattern, const std::string& replacement) {
    const std::string text = formatapitest::mainDocument(path);
    const std::string changed = std::regex_replace(text, std::regex(pattern), replacement);
    ASSERT_NE(changed, text) << pattern;
    KWFxAccess access;
    ASSERT_TRUE(access.Open(KWString(path.c_str()), KW_ZIP_OPEN));
    ASSERT_TRUE(access.WriteDataRaw(KWString(L"KWF.xml"), changed.data(), static_cast<KWuint>(changed.size()), true));
    ASSERT_TRUE(access.Close());
}

class FileWriteSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        formatapitest::instance();
        m_path = m_dir / "a.kwfx";
        ASSERT_TRUE(writeSession(m_path, false, 0, 10, 1));
        m_old = TempDir::read(m_path);
    }

    TempDir m_dir;
    std::string m_path;
    std::string m_old;
    formatapitest::LogCapture m_log;
};

TEST_F(FileWriteSafetyTest, CreateOverAnArchiveOnAFullDiskKeepsTheOldArchive) {
    // The child may write no file beyond 256 KiB, as on a full disk.
    const int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {256u << 10, 256u << 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        PtrRef<File> file(new File);
        if (!file->create(m_path.c_str(), FileSettings())) return 3;
        PtrRef<Database> database(new Database(file.get(), "big", 1));
        if (!writeNodes(database.get(), 100000, 2) || !complete(database.get())) return 4;
        const bool first = file->close();
        const bool second = file->close();
        return first || second ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "both closes report the failure";
    EXPECT_EQ(TempDir::read(m_path), m_old);
    EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
}

TEST_F(FileWriteSafetyTest, AppendWhoseCloseFailsLeavesTheArchiveAsItWas) {
    // No file may grow past 64 KiB while the close runs, as on a full disk:
    // the archive cannot be completed.
    struct FullDisk {
        rlimit old{};
        void (*handler)(int) = SIG_DFL;
        FullDisk() {
            getrlimit(RLIMIT_FSIZE, &old);
            handler = signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {64u << 10, old.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~FullDisk() {
            setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, handler);
        }
    };
    for (const bool closeAgain : {true, false}) {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(m_path.c_str()));
        Database* read = file->database(0);
        ASSERT_NE(read, nullptr);
        {
            PtrRef<Database> database(new Database(file.get(), "big", 1));
            ASSERT_TRUE(writeNodes(database.get(), 1000000, 3));
            ASSERT_TRUE(complete(database.get()));
        }
        m_log.take();
        bool closed;
        {
            const FullDisk full;
            closed = file->close();
        }
        EXPECT_FALSE(closed);
        const Names messages = m_log.take();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), "Error writing file.");
        // What was read stays registered until the archive is complete.
        EXPECT_EQ(file->database(0), read);
        if (closeAgain) {
            EXPECT_FALSE(file->close());
            EXPECT_EQ(file->internal_access(), nullptr);
        }
        file = nullptr;
        EXPECT_TRUE(m_log.take().empty()) << "the second close and the release are quiet";
        EXPECT_EQ(TempDir::read(m_path), m_old);
        EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
    }
}

TEST_F(FileWriteSafetyTest, ASecondWriterIsRefusedAndWritersInTurnBothCount) {
    // The children fork while the first writer is open: it starts no thread
    // that could hold the allocator's lock at the fork.
    ScopedEnv noWorkers("QEN_KWFX_WORKERS", "0");
    PtrRef<File> first(new File);
    ASSERT_TRUE(first->openForAppend(m_path.c_str()));
    const int refused = inChild([&] {
        int failures = 0;
        PtrRef<File> appender(new File);
        if (appender->openForAppend(m_path.c_str())) failures |= 1;
        appender->close();
        PtrRef<File> creator(new File);
        if (creator->create(m_path.c_str(), FileSettings())) failures |= 2;
        creator->close();
        PtrRef<File> reader(new File);
        if (!reader->open(m_path.c_str()) || reader->databaseCount() != 1) failures |= 4;
        reader->close();
        return failures;
    });
    EXPECT_EQ(refused, 0) << "1: append, 2: create not refused, 4: reader blocked";
    {
        PtrRef<Database> database(new Database(first.get(), "first", 1));
        ASSERT_TRUE(writeNodes(database.get(), 100, 4));
        ASSERT_TRUE(complete(database.get()));
    }
    ASSERT_TRUE(first->close());
    EXPECT_EQ(inChild([&] { return writeSession(m_path, true, 2, 200, 5) ? 0 : 1; }), 0);
    EXPECT_EQ(contents(m_path), (std::vector<std::pair<int, size_t>>{{0, 10}, {1, 100}, {2, 200}}));
}

TEST_F(FileWriteSafetyTest, AnExceptionMidwayDiscardsTheSession) {
    for (const bool append : {false, true}) {
        try {
            PtrRef<File> file(new File);
            ASSERT_TRUE(append ? file->openForAppend(m_path.c_str()) : file->create(m_path.c_str(), FileSettings()));
            PtrRef<Database> database(new Database(file.get(), "half", 1));
            ASSERT_TRUE(writeNodes(database.get(), 1000, 6));
            throw std::runtime_error("the caller fails before the geometry");
        } catch (const std::runtime_error&) {}
        EXPECT_EQ(TempDir::read(m_path), m_old) << (append ? "append" : "create");
        EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
    }

    // A file made while an exception is already in flight (in a destructor
    // run by the unwinding) is completed when released in its own flow.
    struct WritesWhileUnwinding {
        std::string path;
        ~WritesWhileUnwinding() {
            PtrRef<File> file(new File);
            file->create(path.c_str(), FileSettings());
        }
    };
    const std::string other = m_dir / "other.kwfx";
    try {
        WritesWhileUnwinding writer{other};
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {}
    EXPECT_TRUE(File::isKWFxFile(other.c_str()));
}

TEST_F(FileWriteSafetyTest, ASessionWhoseCloseFailedIsDiscardedWhenReleasedOrReused) {
    const std::string other = m_dir / "other.kwfx";
    const std::string failure = "Could not write database (id 1) to file.";
    enum class End { CloseThenRelease, ReleaseOnly, CloseThenCreate, CloseThenOpen, CloseTwiceThenRelease };
    for (const bool append : {false, true}) {
        for (const End end : {End::CloseThenRelease, End::ReleaseOnly, End::CloseThenCreate, End::CloseThenOpen,
                              End::CloseTwiceThenRelease}) {
            const std::string what = (append ? "append, end " : "create, end ") + std::to_string(int(end));
            PtrRef<File> file(new File);
            ASSERT_TRUE(append ? file->openForAppend(m_path.c_str()) : file->create(m_path.c_str(), FileSettings()));
            {
                PtrRef<Database> database(new Database(file.get(), "half", 1));
                ASSERT_TRUE(incomplete(database.get()));
            }
            m_log.take();
            if (end != End::ReleaseOnly) {
                EXPECT_FALSE(file->close()) << what;
            }
            if (end == End::CloseTwiceThenRelease) {
                EXPECT_FALSE(file->close()) << what;
            }
            if (end == End::CloseThenCreate) {
                ASSERT_TRUE(file->create(other.c_str(), FileSettings())) << what;
            }
            if (end == End::CloseThenOpen) {
                ASSERT_TRUE(file->open(m_path.c_str())) << what;
                EXPECT_EQ(file->databaseCount(), 1u) << what;
            }
            file = nullptr;
            const Names messages = m_log.take();
            const size_t closes = end == End::CloseTwiceThenRelease ? 2 : 1;
            EXPECT_EQ(size_t(std::count(messages.begin(), messages.end(), failure)), closes)
                << what << ": logged once per close that failed, not again when released";
            EXPECT_EQ(TempDir::read(m_path), m_old) << what;
            const Names expected = end == End::CloseThenCreate ? Names{"a.kwfx", "other.kwfx"} : Names{"a.kwfx"};
            EXPECT_EQ(folderNames(m_dir.path()), expected) << what;
            unlink(other.c_str());
        }
    }

    // A new path gets no file.
    const std::string fresh = m_dir / "new.kwfx";
    for (const bool closeFirst : {true, false}) {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(fresh.c_str(), FileSettings()));
        {
            PtrRef<Database> database(new Database(file.get(), "half", 1));
            ASSERT_TRUE(incomplete(database.get()));
        }
        if (closeFirst) {
            EXPECT_FALSE(file->close());
        }
        file = nullptr;
        EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
    }
    m_log.take();
}

// A session in which a write gave its failure value is committed only by an
// explicit close: released or reused without one, it is discarded (the
// path keeps the old archive, a new path gets no file). Without a failed
// write the release commits, as before.
TEST_F(FileWriteSafetyTest, ASessionWithAFailedWriteIsCommittedOnlyByAnExplicitClose) {
    struct FailedWrite {
        const char* name;
        std::function<bool(File*, Database*)> write; // false: the write failed, as it must
    };
    const FailedWrite writes[] = {
        {"no failed write", [](File*, Database*) { return true; }},
        {"a block with a negative id",
         [](File*, Database* db) {
             PtrRef<NodeBlock> nodes(new NodeBlock(-1, false));
             return !db->writeBlock(nodes.get());
         }},
        {"a geometry block without states",
         [](File*, Database* db) {
             PtrRef<GeometryBlock> geometry(new GeometryBlock(2));
             return !db->writeBlock(geometry.get());
         }},
        {"a block written twice", [](File*, Database* db) { return !writeNodes(db, 10, 3); }},
        {"a user text outside its folder", [](File* f, Database*) { return !f->addUserTextFile("../up", "t"); }},
        {"a database whose name is refused",
         [](File* f, Database*) {
             PtrRef<Database> refused(new Database(f, qen::Str(L"bad\x01"), 5));
             return refused->id() == -1 || !refused->writeBlock(PtrRef<NodeBlock>(new NodeBlock(1, false)).get());
         }},
    };
    const std::string fresh = m_dir / "new.kwfx";
    const std::string other = m_dir / "other.kwfx";
    enum class End { Release, Reuse, CloseThenRelease };
    for (const FailedWrite& failed : writes) {
        for (const char* mode : {"create", "append", "new"}) {
            for (const End end : {End::Release, End::Reuse, End::CloseThenRelease}) {
                const std::string what = std::string(failed.name) + ", " + mode + ", end " + std::to_string(int(end));
                const std::string path = std::string(mode) == "new" ? fresh : m_path;
                m_dir.write("a.kwfx", m_old);
                PtrRef<File> file(new File);
                ASSERT_TRUE(std::string(mode) == "append" ? file->openForAppend(path.c_str())
                                                          : file->create(path.c_str(), FileSettings()))
                    << what;
                {
                    PtrRef<Database> database(new Database(file.get(), "db1", 1));
                    ASSERT_TRUE(writeNodes(database.get(), 10, 2) && complete(database.get())) << what;
                    ASSERT_TRUE(failed.write(file.get(), database.get())) << what;
                }
                if (end == End::CloseThenRelease) {
                    EXPECT_TRUE(file->close()) << what;
                }
                if (end == End::Reuse) {
                    ASSERT_TRUE(file->create(other.c_str(), FileSettings())) << what;
                }
                file = nullptr;
                unlink(other.c_str());
                // Committed: database 1 is there (beside database 0 when appended).
                const bool committed = end == End::CloseThenRelease || std::string(failed.name) == "no failed write";
                const std::vector<std::pair<int, size_t>> read = contents(path);
                if (committed) {
                    ASSERT_FALSE(read.empty()) << what;
                    EXPECT_EQ(read.back(), std::make_pair(1, size_t(10))) << what;
                } else if (std::string(mode) == "new") {
                    EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"}) << what;
                } else {
                    EXPECT_EQ(TempDir::read(m_path), m_old) << what;
                }
                EXPECT_EQ(folderNames(m_dir.path()).size(), std::string(mode) == "new" && committed ? 2u : 1u)
                    << what;
                unlink(fresh.c_str());
            }
        }
    }
    m_log.take();
}

TEST_F(FileWriteSafetyTest, AnAppendWhoseDatabaseCannotBeReadLeavesTheArchiveAsItWas) {
    // The second database's document has its first packed byte damaged: its
    // read fails on its check, while the archive and the first database read.
    ASSERT_TRUE(writeSession(m_path, true, 1, 20, 2));
    std::string bytes = TempDir::read(m_path);
    ASSERT_TRUE(formatapitest::damageEntry(&bytes, "Database001/Database.xml"));
    m_dir.write("a.kwfx", bytes);
    for (const bool close : {true, false}) {
        PtrRef<File> file(new File);
        EXPECT_FALSE(file->openForAppend(m_path.c_str()));
        // Neither a close nor the release completes what could not be read.
        if (close) {
            EXPECT_FALSE(file->close());
        }
        file = nullptr;
        EXPECT_EQ(TempDir::read(m_path), bytes);
        EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
    }
    m_log.take();
}

// A main document without its database or case list holds none of them, and
// one without file information still takes an append. One whose later reads
// fail (a database entry without its id) fails the open or the append:
// nothing read stays registered, the archive is as it was and nothing is left
// beside it.
TEST_F(FileWriteSafetyTest, AMainDocumentWithoutAListHoldsNoneAndOneThatCannotBeReadWholeFails) {
    ASSERT_TRUE(writeSession(m_path, true, 1, 20, 2));
    const std::string good = TempDir::read(m_path);
    struct Row {
        const char* name;
        const char* pattern; // replaced in KWF.xml by the replacement
        const char* replacement;
        bool opens;       // open for reading succeeds
        bool appends;     // open for append succeeds
        size_t databases; // what an open that succeeds holds
        size_t cases;
    };
    // A list the main document lacks holds nothing; what it lists must read.
    const Row rows[] = {
        {"no database list", "<Databases>[\\s\\S]*</Databases>", "", true, true, 0, 0},
        {"no case list", "<Cases\\s*/>|<Cases>[\\s\\S]*</Cases>", "", true, true, 2, 0},
        {"a database without its id", "<Database ID=\"1\"", "<Database", false, false, 0, 0},
        {"no file information", "<FileInfo>[\\s\\S]*</FileInfo>", "", true, true, 2, 0},
    };
    for (const Row& row : rows) {
        m_dir.write("a.kwfx", good);
        rewriteMainDocument(m_path, row.pattern, row.replacement);
        const std::string bytes = TempDir::read(m_path);
        for (const bool append : {false, true}) {
            const std::string what = std::string(row.name) + (append ? ", append" : ", open");
            PtrRef<File> file(new File);
            const bool opened = append ? file->openForAppend(m_path.c_str()) : file->open(m_path.c_str());
            EXPECT_EQ(opened, append ? row.appends : row.opens) << what;
            if (!opened) {
                EXPECT_EQ(file->databaseCount(), 0u) << what;
                EXPECT_EQ(file->fileCaseCount(), 0u) << what;
                EXPECT_FALSE(file->close()) << what;
            } else {
                EXPECT_EQ(file->databaseCount(), row.databases) << what;
                EXPECT_EQ(file->fileCaseCount(), row.cases) << what;
                if (!append) {
                    EXPECT_TRUE(file->close()) << what;
                }
            }
            file = nullptr;
            // An append that opened writes the archive again at its release.
            if (opened && append) continue;
            EXPECT_EQ(TempDir::read(m_path), bytes) << what;
            EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"}) << what;
        }
    }
    m_log.take();
}

// An append writes our vendor id into the file information. A main document
// that lacks one of its elements, or holds a text the XML printer refuses
// (U+FFFE, as another writer may leave it), takes the append all the same: the reason
// is logged, the main document keeps what it held, and what was appended
// reads back. A control character earlier versions wrote as a reference is
// written back as read: nothing is refused, a new database joins.
TEST_F(FileWriteSafetyTest, AnAppendGoesOnWhenTheVendorInformationCannotBeWritten) {
    const Names refused{"Xml file 'KWF.xml' holds a character that XML cannot carry; it is not written.",
                        "Could not overwrite main document with new vendor info"};
    struct Row {
        const char* name;
        const char* pattern; // replaced in KWF.xml by the replacement
        const char* replacement;
        Names messages;
    };
    const Row rows[] = {
        {"no file information",
         "<FileInfo>[\\s\\S]*</FileInfo>",
         "",
         {"Error reading main document file, <FileInfo> missing"}},
        {"no vendor id", "<VendorID>[^<]*</VendorID>", "", {"Error reading main document file, <VendorID> missing"}},
        {"no vendor name",
         "<VendorName\\s*/>|<VendorName>[^<]*</VendorName>",
         "",
         {"Error reading main document file, <VendorName> missing"}},
        {"no export application",
         "<ExportApplication\\s*/>|<ExportApplication>[^<]*</ExportApplication>",
         "",
         {"Error reading main document file, <ExportApplication> missing"}},
        {"U+FFFE in the vendor name", "<VendorName\\s*/>|<VendorName>[^<]*</VendorName>",
         "<VendorName>Old\xEF\xBF\xBEMaker</VendorName>", refused},
        {"U+FFFE in a database name", "Name=\"db0\"", "Name=\"d\xEF\xBF\xBE" "b0\"", refused},
        {"a control character in the vendor name", "<VendorName\\s*/>|<VendorName>[^<]*</VendorName>",
         "<VendorName>Old&#x01;Maker</VendorName>", {}},
        {"a control character in a database name", "Name=\"db0\"", "Name=\"d&#x0B;b0\"", {}},
    };
    TempDir appended; // each row's archive, for Python's zipfile to check
    for (const Row& row : rows) {
        m_dir.write("a.kwfx", m_old);
        rewriteMainDocument(m_path, row.pattern, row.replacement);
        const std::string main = formatapitest::mainDocument(m_path);
        ASSERT_FALSE(main.empty()) << row.name;
        m_log.take();
        {
            PtrRef<File> file(new File);
            const bool appended = file->openForAppend(m_path.c_str());
            EXPECT_TRUE(appended) << row.name;
            if (!appended) continue;
            EXPECT_EQ(m_log.take(), row.messages) << row.name;
            ASSERT_EQ(file->databaseCount(), 1u) << row.name;
            EXPECT_TRUE(writeNodes(file->database(0), 30, 3, 2)) << row.name;
            if (row.messages == refused) {
                // No registration can be written: a new database fails when
                // it is made, and the rest of the session is committed.
                PtrRef<Database> added(new Database(file.get(), "db1", 1));
                EXPECT_EQ(added->id(), -1) << row.name;
                EXPECT_FALSE(writeNodes(added.get(), 5, 4)) << row.name;
                const Names logged = m_log.take();
                EXPECT_TRUE(std::find(logged.begin(), logged.end(), "Error creating database.") != logged.end())
                    << row.name;
                EXPECT_EQ(file->databaseCount(), 1u) << row.name;
                EXPECT_TRUE(file->addUserTextFile("notes", "kept")) << row.name;
            }
            if (row.messages.empty()) {
                PtrRef<Database> added(new Database(file.get(), "db1", 1));
                EXPECT_EQ(added->id(), 1) << row.name;
                EXPECT_TRUE(writeNodes(added.get(), 5, 4) && complete(added.get())) << row.name;
            }
            EXPECT_TRUE(file->close()) << row.name;
            EXPECT_EQ(m_log.take(), Names()) << row.name;
        }
        if (row.messages.empty()) {
            // Written again with the new database, the reference as read
            // ("Databases" takes its line of layout at its first rewrite).
            std::string registered = main;
            registered.insert(registered.find("\t</Databases>"),
                              "\t\t<Database ID=\"1\" Name=\"db1\" Folder=\"Database001\" />\n");
            registered.insert(registered.find("<Databases>\n") + 12, "\t\t&#x0A;&#x09;\n");
            EXPECT_EQ(formatapitest::mainDocument(m_path), registered) << row.name;
            EXPECT_EQ(contents(m_path), (std::vector<std::pair<int, size_t>>{{0, 10}, {1, 5}})) << row.name;
        } else {
            EXPECT_EQ(formatapitest::mainDocument(m_path), main) << row.name;
        }
        appended.write(row.name, TempDir::read(m_path));
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(m_path.c_str())) << row.name;
        ASSERT_EQ(file->databaseCount(), row.messages.empty() ? 2u : 1u) << row.name;
        for (const std::pair<int, size_t> nodes : {std::make_pair(1, 10), std::make_pair(2, 30)}) {
            PtrRef<Block> block = file->database(0)->blockById(Block::NODES, nodes.first);
            ASSERT_TRUE(block) << row.name;
            EXPECT_EQ(static_cast<NodeBlock*>(block.get())->nodes().size(), nodes.second) << row.name;
        }
        if (row.messages == refused) {
            ASSERT_EQ(file->userTextFileCount(), 1u) << row.name;
            EXPECT_EQ(file->userTextFileContent(0), qen::Str("kept")) << row.name;
        }
        EXPECT_TRUE(file->close()) << row.name;
    }
    // Every entry of every archive unpacks and matches its CRC.
    std::string allGood;
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) allGood += "None\n";
    EXPECT_EQ(formatapitest::run(std::string("'") + QEN_PYTHON3 +
                                 "' -c 'import glob, sys, zipfile\n"
                                 "for p in glob.glob(sys.argv[1] + \"/*\"): print(zipfile.ZipFile(p).testzip())' '" +
                                 appended.path() + "'"),
              allGood);
    m_log.take();
}

// A main document that lists a database or a case twice (its id twice, or
// two of them over one folder, folders compared as the archive resolves
// them) is refused by open and openForAppend: both would be read, and at the
// close of an append the later one's final write would put back what it read
// over what was written through the other. Nothing is registered and the
// archive stays as it was. A name listed twice is no such fault.
TEST_F(FileWriteSafetyTest, AMainDocumentListingADatabaseOrACaseTwiceIsRefused) {
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(m_path.c_str()));
        PtrRef<Database> database(new Database(file.get(), "db1", 1));
        ASSERT_TRUE(writeNodes(database.get(), 20, 2) && complete(database.get()));
        PtrRef<Case> first(new Case(file.get(), "c0", 0, 0));
        PtrRef<Case> second(new Case(file.get(), "c1", 1, 1));
        ASSERT_TRUE(file->close());
    }
    const std::string good = TempDir::read(m_path);
    struct Row {
        const char* name;
        const char* pattern; // replaced in KWF.xml by the replacement
        const char* replacement;
        const char* reason; // null: the archive opens
    };
    const Row rows[] = {
        {"a database id twice", "(<Database ID=\"0\"[^>]*>)",
         "$1<Database ID=\"0\" Name=\"db9\" Folder=\"Database009\"/>",
         "Database with id 0 is listed twice in the main document."},
        {"a database id twice, over a folder differing in letter case", "(<Database ID=\"0\"[^>]*>)",
         "$1<Database ID=\"0\" Name=\"db0\" Folder=\"database000\"/>",
         "Database with id 0 is listed twice in the main document."},
        {"two databases in one folder", "Folder=\"Database001\"", "Folder=\"Database000\"",
         "Databases with ids 0 and 1 share the folder 'Database000' in the main document."},
        {"a case id twice", "(<Case ID=\"0\"[^>]*>)",
         "$1<Case ID=\"0\" Name=\"c0\" DatabaseID=\"0\" Folder=\"Case9\" FullDatabase=\"true\"/>",
         "Case with id 0 is listed twice in the main document."},
        {"a case id twice, the second without a folder", "(<Case ID=\"0\"[^>]*>)",
         "$1<Case ID=\"0\" Name=\"c0\" DatabaseID=\"0\"/>", "Case with id 0 is listed twice in the main document."},
        {"two cases in one folder", "Folder=\"Case1\"", "Folder=\"Case0\"",
         "Cases with ids 0 and 1 share the folder 'Case0' in the main document."},
        {"two cases in one folder written with either separator", "Folder=\"Case0\"([\\s\\S]*)Folder=\"Case1\"",
         "Folder=\"Sub/Case0\"$1Folder=\"Sub\\Case0\"",
         "Cases with ids 0 and 1 share the folder 'Sub\\Case0' in the main document."},
        // The archive's names are compared case-sensitively: case 1's
        // document is then missing, which is logged and read past.
        {"two case folders differing in letter case", "Folder=\"Case1\"", "Folder=\"case0\"", nullptr},
        {"a database name twice", "Name=\"db1\"", "Name=\"db0\"", nullptr},
        // One id over one folder is the same database listed again.
        {"a database listed again with its attributes in another order", "(<Database ID=\"0\"[^>]*>)",
         "$1<Database Name=\"db0\" ID=\"0\" Folder=\"Database000\"/>", nullptr},
        {"a case name twice", "Name=\"c1\"", "Name=\"c0\"", nullptr},
    };
    for (const Row& row : rows) {
        m_dir.write("a.kwfx", good);
        rewriteMainDocument(m_path, row.pattern, row.replacement);
        const std::string bytes = TempDir::read(m_path);
        for (const bool append : {false, true}) {
            const std::string what = std::string(row.name) + (append ? ", append" : ", open");
            m_log.take();
            PtrRef<File> file(new File);
            const bool opened = append ? file->openForAppend(m_path.c_str()) : file->open(m_path.c_str());
            if (!row.reason) {
                EXPECT_TRUE(opened) << what;
                EXPECT_EQ(file->databaseCount(), 2u) << what;
                EXPECT_EQ(file->fileCaseCount(), 2u) << what;
                EXPECT_TRUE(file->close()) << what;
                continue;
            }
            EXPECT_FALSE(opened) << what;
            EXPECT_EQ(m_log.take(), (Names{row.reason, "Error opening file."})) << what;
            EXPECT_EQ(file->databaseCount(), 0u) << what;
            EXPECT_EQ(file->fileCaseCount(), 0u) << what;
            EXPECT_FALSE(file->close()) << what;
            file = nullptr;
            EXPECT_TRUE(TempDir::read(m_path) == bytes) << what << ": the archive changed";
            EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"}) << what;
        }
    }
    m_log.take();
}

// Earlier versions listed a case again when a failed close was retried,
// with what the caller had changed in between. A registration with the id
// of an earlier one over the same folder, whatever its other attributes, is
// that one listed again: read once, taking the last, logged. An append that
// changes such a case leaves it listed once, and adds a state to the
// database.
TEST_F(FileWriteSafetyTest, ARegistrationRepeatedOverItsFolderIsReadOnceTakingTheLast) {
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(m_path.c_str()));
        PtrRef<Case> fileCase(new Case(file.get(), "c0", 0, 0));
        ASSERT_TRUE(file->close());
    }
    const std::string good = TempDir::read(m_path);
    const char* const databaseRepeated =
        "Database with id 0 is listed twice over one folder in the main document: the last is read.";
    const char* const caseRepeated = "Case with id 0 is listed twice over one folder in the main document: the last "
                                     "is read.";
    struct Row {
        const char* name;
        const char* pattern; // its first match is replaced in KWF.xml
        const char* replacement;
        Names logged;
        const char* caseName; // as read
        bool derivedResultsDisabled;
    };
    const Row rows[] = {
        {"a database word for word", "(<Database ID=\"0\"[^>]*>)", "$1$1", {databaseRepeated}, "c0", false},
        {"a database under another name", "(<Database ID=\"0\"[^>]*>)",
         "$1<Database ID=\"0\" Name=\"db0, renamed\" Folder=\"Database000\"/>", {databaseRepeated}, "c0", false},
        {"a case word for word", "(<Case ID=\"0\"[^>]*>)", "$1$1", {caseRepeated}, "c0", false},
        {"a case renamed, derived results disabled", "(<Case ID=\"0\"[^>]*>)",
         "$1<Case ID=\"0\" Name=\"c0, renamed\" DatabaseID=\"0\" Folder=\"Case0\" FullDatabase=\"FALSE\"/>",
         {caseRepeated}, "c0, renamed", true},
        {"a case three times", "(<Case ID=\"0\"[^>]*>)",
         "$1<Case Name=\"c0, renamed\" ID=\"0\" Folder=\"Case0\"/>"
         "<Case ID=\"0\" Name=\"c0, last\" DatabaseID=\"0\" Folder=\"Case0\" FullDatabase=\"true\"/>",
         {caseRepeated, caseRepeated}, "c0, last", false},
    };
    for (const Row& row : rows) {
        m_dir.write("a.kwfx", good);
        rewriteMainDocument(m_path, row.pattern, row.replacement);
        for (const bool append : {false, true}) {
            const std::string what = std::string(row.name) + (append ? ", append" : ", open");
            PtrRef<File> file(new File);
            {
                formatapitest::LogCapture warnings({"qen.comp.kwfx"}, 2);
                ASSERT_TRUE(append ? file->openForAppend(m_path.c_str()) : file->open(m_path.c_str())) << what;
                EXPECT_EQ(warnings.take(), row.logged) << what;
            }
            ASSERT_EQ(file->databaseCount(), 1u) << what;
            ASSERT_EQ(file->fileCaseCount(), 1u) << what;
            EXPECT_EQ(file->fileCase(0)->name(), qen::Str(row.caseName)) << what;
            EXPECT_EQ(file->fileCase(0)->derivedResultsDisabled(), row.derivedResultsDisabled) << what;
            if (append) {
                // A second state: the state information and the geometry
                // again, with both states.
                Database* database = file->database(0);
                PtrRef<StateInfoBlock> states(new StateInfoBlock);
                PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
                EXPECT_TRUE(states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME) &&
                            states->addStateInfo(3, "", 1.0f, StateInfoBlock::TIME) &&
                            states->addGroupInfo(2, "", {1, 3}) && geometry->addElementBlock(0, 2, 7) &&
                            database->writeBlock(states.get()) && database->writeBlock(geometry.get()))
                    << what;
                file->fileCase(0)->setName("c0, again");
            }
            EXPECT_TRUE(file->close()) << what;
        }
        // The state the append added reads back, and the case its new name,
        // listed once.
        const std::string main = formatapitest::mainDocument(m_path);
        EXPECT_EQ(registrations(main, "<Case "),
                  Names{"<Case ID=\"0\" Name=\"c0, again\" DatabaseID=\"0\" Folder=\"Case0\" FullDatabase=\"" +
                        std::string(row.derivedResultsDisabled ? "false" : "true") + "\" />"})
            << row.name;
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(m_path.c_str())) << row.name;
        ASSERT_EQ(file->databaseCount(), 1u) << row.name;
        PtrRef<Block> states = file->database(0)->blockById(Block::STATEINFO, 1);
        ASSERT_TRUE(states) << row.name;
        EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateCount(), 2u) << row.name;
        EXPECT_EQ(contents(m_path), (std::vector<std::pair<int, size_t>>{{0, 10}})) << row.name;
        ASSERT_EQ(file->fileCaseCount(), 1u) << row.name;
        EXPECT_EQ(file->fileCase(0)->name(), qen::Str("c0, again")) << row.name;
        EXPECT_TRUE(file->close()) << row.name;
    }
    m_log.take();
}

// An earlier version wrote control characters as references: a case name
// as "&#x0B;" in KWF.xml and in the case's Case.xml, a property value as
// "&#x01;". An append that changes that read case (description, snapshot,
// and its properties or not) and adds a user text commits them all; what
// was read is written back as it was read. A caller's text with such a
// character is still refused where it is given.
TEST_F(FileWriteSafetyTest, AnAppendOverTextsWithControlCharactersCommitsWhatItChanges) {
    // The archive: this SDK's, with case 0 "Front view", a description and a
    // property "note" of "old"; Python's zipfile then copies every entry,
    // with the name written "Front&#x0B;view" and the value "ol&#x01;d".
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(m_path.c_str()));
        PtrRef<Case> view(new Case(file.get(), "Front view", 0, 0));
        view->setDescription("<p>old</p>");
        PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
        PtrRef<qen::PropertySet> notes(new qen::PropertySet("notes"));
        notes->setValue("note", qen::Variant(qen::Str("old")));
        properties->addPropertySet(notes.get());
        // Stored whatever the schema says of it.
        view->setProperties(properties.get());
        ASSERT_TRUE(file->close());
    }
    const std::string made = m_dir / "earlier.kwfx";
    ASSERT_EQ(formatapitest::python(m_path, "import sys, zipfile\n"
                                            "changes = {'KWF.xml': (b'\"Front view\"', b'\"Front&#x0B;view\"'),\n"
                                            "           'Case0/Case.xml': (b'\"Front view\"', b'\"Front&#x0B;view\"'),\n"
                                            "           'Case0/KWFxProperties.xml': (b'>old<', b'>ol&#x01;d<')}\n"
                                            "with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile('" +
                                                made +
                                                "', 'w', zipfile.ZIP_DEFLATED) as b:\n"
                                                "    for i in a.infolist():\n"
                                                "        data = a.read(i)\n"
                                                "        if i.filename in changes:\n"
                                                "            old, new = changes[i.filename]\n"
                                                "            assert old in data\n"
                                                "            data = data.replace(old, new)\n"
                                                "        b.writestr(i.filename, data)\n"),
              "");
    const std::string earlier = TempDir::read(made);
    const qen::Str name(std::wstring(L"Front\x0Bview"));
    const qen::Str readNote(std::wstring(L"ol\x01" L"d"));
    PtrRef<qen::Image> snapshot = grey(120);
    for (const bool newProperties : {false, true}) {
        const std::string what = newProperties ? "new properties" : "properties as read";
        m_dir.write("earlier.kwfx", earlier);
        m_log.take();
        {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->openForAppend(made.c_str())) << what;
            ASSERT_EQ(file->fileCaseCount(), 1u) << what;
            Case* view = file->fileCase(0);
            EXPECT_EQ(view->name(), name) << what;
            ASSERT_NE(view->properties(), nullptr) << what;
            EXPECT_EQ(view->properties()->propertySet(0)->value("note").getString(), readNote) << what;
            view->setName(qen::Str(std::wstring(L"given\x0B")));
            EXPECT_EQ(m_log.take(), Names{"Case name holds a character that XML cannot carry (U+000B at position 5)."})
                << what;
            view->setDescription("<p>new</p>");
            if (newProperties) {
                PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
                PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
                camera->setValue("projection_type", qen::Variant(qen::Str(std::wstring(L"or\x01tho"))));
                properties->addPropertySet(camera.get());
                EXPECT_FALSE(view->setProperties(properties.get())) << what;
                EXPECT_EQ(m_log.take(),
                          Names{"Property value holds a character that XML cannot carry (U+0001 at position 2)."})
                    << what;
                camera->setValue("projection_type", qen::Variant(qen::Str("ortho")));
                EXPECT_TRUE(view->setProperties(properties.get())) << what;
            } else {
                // The collection read, set again: its texts pass as read.
                PtrRef<qen::PropertySetCollection> read(view->properties());
                view->setProperties(read.get());
                EXPECT_EQ(view->properties(), read.get()) << what;
                // Validation's word only, stored all the same.
                EXPECT_EQ(m_log.take(), Names{"Property group 'notes' does not exist."}) << what;
            }
            view->setSnapshot(snapshot.get());
            EXPECT_TRUE(file->addUserTextFile("notes", "appended")) << what;
            EXPECT_TRUE(file->close()) << what;
            EXPECT_EQ(m_log.take(), Names()) << what;
        }
        int status = -1;
        formatapitest::run("unzip -tq '" + made + "'", &status);
        EXPECT_EQ(status, 0) << what << ": unzip -t";
        formatapitest::run("7zz t '" + made + "'", &status);
        EXPECT_EQ(status, 0) << what << ": 7zz t";
        EXPECT_EQ(formatapitest::python(made, "import sys, zipfile\n"
                                              "z = zipfile.ZipFile(sys.argv[1])\n"
                                              "print(z.testzip())\n"
                                              "for n in ('KWF.xml', 'Case0/Case.xml'):\n"
                                              "    print(b'Name=\"Front&#x0B;view\"' in z.read(n))\n"),
                  "None\nTrue\nTrue\n")
            << what;

        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(made.c_str())) << what;
        ASSERT_EQ(file->fileCaseCount(), 1u) << what;
        const Case* read = file->fileCase(0);
        EXPECT_EQ(read->name(), name) << what;
        EXPECT_EQ(read->description(), qen::Str("<p>new</p>")) << what;
        ASSERT_NE(read->properties(), nullptr) << what;
        ASSERT_EQ(read->properties()->count(), 1u) << what;
        const qen::PropertySet* set = read->properties()->propertySet(0);
        if (newProperties)
            EXPECT_EQ(set->value("projection_type").getString(), qen::Str("ortho")) << what;
        else
            EXPECT_EQ(set->value("note").getString(), readNote) << what;
        EXPECT_NEAR(shade(PtrRef<const qen::Image>(read->snapshot()).get()), 120, 8) << what;
        ASSERT_EQ(file->userTextFileCount(), 1u) << what;
        EXPECT_EQ(file->userTextFileContent(0), qen::Str("appended")) << what;
        EXPECT_EQ(contents(made), (std::vector<std::pair<int, size_t>>{{0, 10}})) << what;
        EXPECT_TRUE(file->close()) << what;
    }
}

// README's retry flow: a close fails at a case, the caller mends it, changes
// the others, and closes again. The retry writes again whatever the failed
// attempt wrote for a case, so the archive holds what the cases hold then,
// each registered once, in a create as in an append.
TEST_F(FileWriteSafetyTest, ARetriedCloseCommitsWhatTheCasesHold) {
    PtrRef<qen::Image> texture = grey(10), snapshot = grey(40), later = grey(200);
    for (const bool append : {false, true}) {
        const std::string what = append ? "append" : "create";
        PtrRef<File> file(new File);
        ASSERT_TRUE(append ? file->openForAppend(m_path.c_str()) : file->create(m_path.c_str(), FileSettings()))
            << what;
        PtrRef<Database> database;
        if (!append) {
            database = new Database(file.get(), "db0", 0);
            ASSERT_TRUE(writeNodes(database.get(), 10, 1) && complete(database.get())) << what;
        }
        // Cases 0 and 2 are written whole first; case 1's collection,
        // changed by the caller after it was set, then fails the close.
        PtrRef<Case> first(new Case(file.get(), "first", 0, 0));
        first->setDescription("<p>one</p>");
        first->setSnapshot(snapshot.get());
        ASSERT_TRUE(first->addImage("steel", texture.get())) << what;
        PtrRef<Case> cleared(new Case(file.get(), "cleared", 2, 0));
        cleared->setDescription("<p>gone</p>");
        cleared->setSnapshot(snapshot.get());
        PtrRef<qen::PropertySetCollection> clearedProperties(new qen::PropertySetCollection);
        clearedProperties->addPropertySet(PtrRef<qen::PropertySet>(new qen::PropertySet("camera")).get());
        ASSERT_TRUE(cleared->setProperties(clearedProperties.get())) << what;
        PtrRef<Case> second(new Case(file.get(), "second", 1, 0));
        PtrRef<qen::PropertySet> set(new qen::PropertySet("Camera"));
        PtrRef<qen::PropertySetCollection> collection(new qen::PropertySetCollection);
        collection->addPropertySet(set.get());
        second->setProperties(collection.get());
        collection->propertySet(0)->setValue("note", qen::Variant(qen::Str(std::wstring(L"a\x01" L"b"))));
        m_log.take();
        EXPECT_FALSE(file->close()) << what;
        EXPECT_EQ(m_log.take(), (Names{"Property value holds a character that XML cannot carry (U+0001 at position 1).",
                                       "Eror writing case.", "Could not write case (id 1) to file."}))
            << what;
        EXPECT_EQ(TempDir::read(m_path), m_old) << what;

        first->setName("Vue \u00e9t\u00e9");
        first->setDescription("<p>two</p>");
        first->setSnapshot(later.get());
        first->setDerivedResultsDisabled(true);
        ASSERT_TRUE(first->addImage("steel", later.get())) << what;
        cleared->setDescription("");
        cleared->setSnapshot(nullptr);
        EXPECT_TRUE(cleared->setProperties(nullptr)) << what;
        second->setName("\u65e5\u672c\u8a9e");
        collection->propertySet(0)->setValue("note", qen::Variant(qen::Str("ab")));
        EXPECT_TRUE(file->close()) << what;
        EXPECT_EQ(m_log.take(), Names()) << what;
        file = nullptr;

        const std::string main = formatapitest::mainDocument(m_path);
        EXPECT_EQ(registrations(main, "<Case "),
                  (Names{"<Case ID=\"0\" Name=\"Vue \u00e9t\u00e9\" DatabaseID=\"0\" Folder=\"Case0\" "
                         "FullDatabase=\"false\" />",
                         "<Case ID=\"2\" Name=\"cleared\" DatabaseID=\"0\" Folder=\"Case2\" FullDatabase=\"true\" />",
                         "<Case ID=\"1\" Name=\"\u65e5\u672c\u8a9e\" DatabaseID=\"0\" Folder=\"Case1\" "
                         "FullDatabase=\"true\" />"}))
            << what;
        PtrRef<File> reopened(new File);
        ASSERT_TRUE(reopened->open(m_path.c_str())) << what;
        EXPECT_EQ(m_log.take(), Names()) << what;
        ASSERT_EQ(reopened->fileCaseCount(), 3u) << what;
        const Case* read = reopened->fileCase(0);
        EXPECT_EQ(read->name(), qen::Str(L"Vue \u00e9t\u00e9")) << what;
        EXPECT_EQ(read->description(), qen::Str("<p>two</p>")) << what;
        EXPECT_TRUE(read->derivedResultsDisabled()) << what;
        EXPECT_EQ(read->properties(), nullptr) << what;
        // JPEG: near the grey it was given.
        EXPECT_NEAR(shade(PtrRef<const qen::Image>(read->snapshot()).get()), 200, 8) << what;
        ASSERT_EQ(read->imageCount(), 1u) << what;
        EXPECT_EQ(read->imageName(0), qen::Str("steel")) << what;
        EXPECT_EQ(shade(PtrRef<const qen::Image>(read->image(0)).get()), 200) << what;

        read = reopened->fileCase(1);
        EXPECT_EQ(read->name(), qen::Str("cleared")) << what;
        EXPECT_EQ(read->description(), qen::Str()) << what;
        EXPECT_FALSE(read->derivedResultsDisabled()) << what;
        EXPECT_EQ(read->properties(), nullptr) << what;
        EXPECT_EQ(PtrRef<const qen::Image>(read->snapshot()).get(), nullptr) << what;
        m_log.take();

        read = reopened->fileCase(2);
        EXPECT_EQ(read->name(), qen::Str(L"\u65e5\u672c\u8a9e")) << what;
        ASSERT_NE(read->properties(), nullptr) << what;
        ASSERT_EQ(read->properties()->count(), 1u) << what;
        EXPECT_EQ(read->properties()->propertySet(0)->value("note").getString(), qen::Str("ab")) << what;
        EXPECT_TRUE(reopened->close()) << what;
        reopened = nullptr;
        ASSERT_TRUE(writeSession(m_path, false, 0, 10, 1));
        m_old = TempDir::read(m_path);
    }
    m_log.take();
}

// An archive an earlier version wrote through that flow, the caller having
// renamed case 0 between the attempts: case 0 is listed twice over its
// folder, first with the old name. It opens, reads the later name, and
// takes an appended state.
TEST_F(FileWriteSafetyTest, AnEarlierVersionsRetriedArchiveOpensAndTakesAnAppend) {
    m_dir.write("a.kwfx", TempDir::read(QEN_FORMAT_API_TEST_DATA "/retried-renamed-a1d084e.kwfx"));
    const Names repeated{"Case with id 0 is listed twice over one folder in the main document: the last is read."};
    for (const bool append : {false, true}) {
        const std::string what = append ? "append" : "open";
        PtrRef<File> file(new File);
        {
            formatapitest::LogCapture warnings({"qen.comp.kwfx", "qen.wvk.unstruct.kwfx"}, 2);
            ASSERT_TRUE(append ? file->openForAppend(m_path.c_str()) : file->open(m_path.c_str())) << what;
            EXPECT_EQ(warnings.take(), repeated) << what;
        }
        ASSERT_EQ(file->fileCaseCount(), 2u) << what;
        EXPECT_EQ(file->fileCase(0)->id(), 0) << what;
        EXPECT_EQ(file->fileCase(0)->name(), qen::Str("first, renamed")) << what;
        EXPECT_EQ(file->fileCase(1)->name(), qen::Str("second")) << what;
        ASSERT_EQ(file->databaseCount(), 1u) << what;
        if (append) {
            PtrRef<StateInfoBlock> states(new StateInfoBlock);
            PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
            EXPECT_TRUE(states->addStateInfo(1, "Load", 1.0f, StateInfoBlock::TIME) &&
                        states->addStateInfo(2, "Load 2", 2.0f, StateInfoBlock::TIME) &&
                        geometry->addElementBlockForState(0, 2, 1, 1) &&
                        geometry->addElementBlockForState(0, 2, 2, 1) &&
                        file->database(0)->writeBlock(states.get()) && file->database(0)->writeBlock(geometry.get()))
                << what;
        }
        EXPECT_TRUE(file->close()) << what;
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(m_path.c_str()));
    ASSERT_EQ(file->fileCaseCount(), 2u);
    EXPECT_EQ(file->fileCase(0)->name(), qen::Str("first, renamed"));
    PtrRef<Block> states = file->database(0)->blockById(Block::STATEINFO, 1);
    ASSERT_TRUE(states);
    EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateCount(), 2u);
    EXPECT_TRUE(file->close());
    m_log.take();
}

TEST_F(FileWriteSafetyTest, AFailedCloseStaysRetryable) {
    for (const bool append : {false, true}) {
        PtrRef<File> file(new File);
        ASSERT_TRUE(append ? file->openForAppend(m_path.c_str()) : file->create(m_path.c_str(), FileSettings()));
        PtrRef<Database> database(new Database(file.get(), "db1", 1));
        ASSERT_TRUE(incomplete(database.get()));
        EXPECT_FALSE(file->close());
        EXPECT_EQ(TempDir::read(m_path), m_old);
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        ASSERT_TRUE(geometry->addElementBlock(0, 2, 7) && database->writeBlock(geometry.get()));
        EXPECT_TRUE(file->close());
        file = nullptr;
        EXPECT_EQ(contents(m_path), (append ? std::vector<std::pair<int, size_t>>{{0, 10}, {1, 100}}
                                            : std::vector<std::pair<int, size_t>>{{1, 100}}));
        ASSERT_TRUE(writeSession(m_path, false, 0, 10, 1));
        m_old = TempDir::read(m_path);
    }
    m_log.take();
}

// /proc/self/fd of a memory file, or of a deleted file, names no file where
// its link says: a create or an append there is refused at the call with the
// reason logged; nothing is made at that name, and the file keeps its bytes.
TEST_F(FileWriteSafetyTest, AWriteThroughALinkThatNamesNoFileIsRefusedWithTheReason) {
    const std::string memName = "kwfx-file-test-" + std::to_string(getpid());
    const std::string memMade = "/memfd:" + memName + " (deleted)";
    const int mem = memfd_create(memName.c_str(), MFD_CLOEXEC);
    ASSERT_GE(mem, 0);
    ASSERT_EQ(write(mem, m_old.data(), m_old.size()), static_cast<ssize_t>(m_old.size()));
    const int gone = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(std::remove(m_path.c_str()), 0);
    for (const int fd : {mem, gone}) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        for (const bool append : {false, true}) {
            SCOPED_TRACE(path + (append ? ", append" : ", create"));
            m_log.take();
            {
                PtrRef<File> file(new File);
                const bool opened =
                    append ? file->openForAppend(path.c_str()) : file->create(path.c_str(), FileSettings());
                EXPECT_FALSE(opened);
                if (opened) {
                    PtrRef<Database> database(new Database(file.get(), "db1", 1));
                    EXPECT_TRUE(writeNodes(database.get(), 10, 2) && complete(database.get()));
                    database = nullptr;
                    file->close();
                }
            }
            const Names messages = m_log.take();
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& message) {
                return message.find("Link names no file where its name says") != std::string::npos;
            })) << (messages.empty() ? "nothing logged" : messages.front());
            EXPECT_EQ(contents(path), (std::vector<std::pair<int, size_t>>{{0, 10}})) << "the file behind it";
        }
    }
    EXPECT_FALSE(TempDir::exists(memMade));
    std::remove(memMade.c_str());
    EXPECT_EQ(folderNames(m_dir.path()), Names{});
    close(mem);
    close(gone);
}

// An append writes its new file beside the archive: a folder that takes none
// refuses the append at the open, as it refuses a create, with the archive
// and the folder left as they were. Root passes permission bits, so then the
// check runs in a child that gives root up.
TEST_F(FileWriteSafetyTest, AnAppendInAFolderThatTakesNoNewFileIsRefusedAtTheOpen) {
    // The child forks from a process with no worker thread running.
    ScopedEnv noWorkers("QEN_KWFX_WORKERS", "0");
    ASSERT_EQ(chmod(m_path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0555), 0);
    const int status = inChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        // The archive itself stays readable and writable: only the folder
        // refuses.
        if (access(m_path.c_str(), R_OK | W_OK) != 0) return 3;
        formatapitest::LogCapture log;
        PtrRef<File> file(new File);
        if (file->openForAppend(m_path.c_str())) return 1;
        const Names messages = log.take();
        if (messages.size() < 2 || messages.back() != "Error creating file." ||
            messages.front().find("Permission denied") == std::string::npos)
            return 2;
        // Not open for append: nothing can be added.
        if (file->internal_access() && !file->internal_access()->IsClosed()) return 4;
        file = nullptr;
        PtrRef<File> reader(new File);
        return reader->open(m_path.c_str()) && reader->databaseCount() == 1 ? 0 : 5;
    });
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0700), 0);
    if (status == 3) GTEST_SKIP() << "no user without write permission on the folder to test with";
    EXPECT_EQ(status, 0) << "1: accepted, 2: other messages, 4: left open, 5: archive not read";
    EXPECT_EQ(TempDir::read(m_path), m_old);
    EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
}

// In a sticky folder (as /tmp) only the owner of a file or of the folder
// (or a process with CAP_FOWNER) may replace or remove the file: a create
// over, or an append to, a writable archive of another user there is
// refused at the open, for the reason the close would give, with the
// archive and the folder left as they were. The child gives root up.
TEST_F(FileWriteSafetyTest, AnArchiveInAStickyFolderThatOnlyItsOwnerMayReplaceIsRefusedAtTheOpen) {
    // The child forks from a process with no worker thread running.
    ScopedEnv noWorkers("QEN_KWFX_WORKERS", "0");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the archive and the folder to another user";
    const uid_t nobody = 65534;
    struct Case {
        uid_t file, folder;
        bool replaces;
    };
    for (const Case& c : {Case{0, 0, false}, Case{nobody, 0, true}, Case{0, nobody, true}}) {
        SCOPED_TRACE("archive of " + std::to_string(c.file) + ", folder of " + std::to_string(c.folder));
        ASSERT_EQ(chown(m_path.c_str(), c.file, c.file), 0);
        ASSERT_EQ(chmod(m_path.c_str(), 0666), 0);
        ASSERT_EQ(chown(m_dir.path().c_str(), c.folder, c.folder), 0);
        ASSERT_EQ(chmod(m_dir.path().c_str(), 01777), 0);
        const int status = inChild([&] {
            if (setgid(nobody) != 0 || setuid(nobody) != 0) return 3;
            if (access(m_path.c_str(), R_OK | W_OK) != 0 || access(m_dir.path().c_str(), W_OK | X_OK) != 0) return 3;
            for (const bool append : {false, true}) {
                formatapitest::LogCapture log;
                PtrRef<File> file(new File);
                const bool opened =
                    append ? file->openForAppend(m_path.c_str()) : file->create(m_path.c_str(), FileSettings());
                if (opened != c.replaces) return append ? 11 : 1;
                const Names messages = log.take();
                if (!opened &&
                    (messages.size() < 2 || messages.back() != "Error creating file." ||
                     messages.front().find("Can't rename file: Operation not permitted") == std::string::npos))
                    return append ? 12 : 2;
                if (!opened && file->internal_access() && !file->internal_access()->IsClosed())
                    return append ? 14 : 4;
                if (opened) {
                    const int id = append ? 6 : 5;
                    {
                        PtrRef<Database> database(new Database(file.get(), "db" + std::to_string(id), id));
                        if (!writeNodes(database.get(), 10, 5) || !complete(database.get())) return 6;
                    }
                    if (!file->close()) return append ? 17 : 7;
                }
            }
            return 0;
        });
        if (status == 3) GTEST_SKIP() << "no user to hand the archive to";
        EXPECT_EQ(status, 0) << "1/11: create/append not as expected, 2/12: other messages, 4/14: left open, "
                                "7/17: close failed";
        EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
        if (!c.replaces) {
            EXPECT_EQ(TempDir::read(m_path), m_old);
            continue;
        }
        EXPECT_EQ(contents(m_path), (std::vector<std::pair<int, size_t>>{{5, 10}, {6, 10}}));
        ASSERT_TRUE(writeSession(m_path, false, 0, 10, 1));
        m_old = TempDir::read(m_path);
    }
    // Root, with CAP_FOWNER, replaces an archive of another user there.
    ASSERT_EQ(chown(m_path.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(m_dir.path().c_str(), nobody, nobody), 0);
    EXPECT_TRUE(writeSession(m_path, false, 1, 10, 1));
    EXPECT_TRUE(writeSession(m_path, true, 2, 10, 1));
    EXPECT_EQ(contents(m_path), (std::vector<std::pair<int, size_t>>{{1, 10}, {2, 10}}));
    EXPECT_EQ(folderNames(m_dir.path()), Names{"a.kwfx"});
    ASSERT_EQ(chown(m_dir.path().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0700), 0);
}

} // namespace
} // namespace file_write_safety_test
