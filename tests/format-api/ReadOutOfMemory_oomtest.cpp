// A read that runs out of memory fails alone: the archive stays open, the
// same read made again gives what it gives without the failure, and an
// append session's close commits what the session wrote.

#include "AllocFailureInjector.h"
#include "FormatApiTestSupport.h"
#include "TempDir.h"

#include "qen/CoreComponent.h"
#include "qen/Image.h"
#include "qen/LogManager.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/NodeBlock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace read_out_of_memory_oomtest {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::NodeBlock;

class Quiet {
public:
    Quiet() { qen::CoreComponent::logManager()->setDestination(nullptr); }
    ~Quiet() { qen::CoreComponent::logManager()->setDestination(nullptr); }
};

// A database (state information, nodes, a geometry), a case with its
// snapshot and one more image, a small user text and one large enough to be
// written in pieces (read on the reader's workers).
bool writeArchive(const std::string& path, const char* password = "") {
    FileSettings settings;
    // Level 1 cuts large entries into pieces.
    settings.compressionLevel = 1;
    settings.password = password;
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), settings)) return false;
    bool ok = formatapitest::addSampleDatabase(file.get());
    PtrRef<qen::Image> snapshot;
    PtrRef<Case> view = formatapitest::addSampleCase(file.get(), &snapshot);
    ok &= view.get() && view->addImage("extra", snapshot.get());
    ok &= file->addUserTextFile("small", "small text");
    std::string large;
    for (int i = 0; large.size() < (5u << 20) / 2; ++i) large += "line " + std::to_string(i * 7919 % 10007) + "\n";
    ok &= file->addUserTextFile("large", large.c_str());
    return file->close() && ok;
}

std::string text(const qen::Str& s) {
    return s.toUtf8();
}

// The user texts by name.
std::string userTexts(File* file) {
    std::string all;
    for (size_t i = 0; i < file->userTextFileCount(); ++i)
        all += text(file->userTextFileName(i)) + "=" + text(file->userTextFileContent(i)).substr(0, 16) + ";";
    return all;
}

// Taken over: the caller owns the image.
std::string image(const qen::Image* read) {
    const PtrRef<const qen::Image> image(read);
    if (!image.get()) return "null";
    const size_t n = size_t(image->width()) * image->height() * 4;
    return std::to_string(image->width()) + "x" + std::to_string(image->height()) + ":" +
           std::string(reinterpret_cast<const char*>(image->rawPointer()), n);
}

std::string nodes(const PtrRef<Block>& block) {
    const NodeBlock* n = dynamic_cast<const NodeBlock*>(block.get());
    return n ? std::to_string(n->nodeCount()) : "null";
}

struct Row {
    const char* name;
    // What the read gives, in a text.
    std::function<std::string(File*)> read;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {"user text file", [](File* f) { return text(f->userTextFileContent(0)); }},
        {"user text file in pieces", [](File* f) { return text(f->userTextFileContent(1)).substr(0, 64); }},
        {"block by index", [](File* f) { return nodes(f->database(0)->blockByIndex(Block::NODES, 0)); }},
        {"block by id",
         [](File* f) {
             return PtrRef<Block>(f->database(0)->blockById(Block::STATEINFO, 1)).get() ? "state info" : "null";
         }},
        {"snapshot", [](File* f) { return image(f->fileCase(0)->snapshot()); }},
        {"image", [](File* f) { return image(f->fileCase(0)->image(0)); }},
    };
    return all;
}

// Each allocation of the read failed in turn, on a file opened afresh: the
// read gives its value or its failure value (a block read reads the block's
// XML document too), and the same read made afterwards gives the value, the
// file's user texts counted as before. With a password, OpenSSL's contexts
// and key derivation are among them: the small user text only, and of the
// derivation's rounds (an allocation or more each) a sample.
TEST(ReadOutOfMemory, TheArchiveStaysOpenForTheNextRead) {
    formatapitest::instance();
    TempDir dir;
    // QEN_OOM_LOG=1 keeps the log.
    std::unique_ptr<Quiet> quiet(std::getenv("QEN_OOM_LOG") ? nullptr : new Quiet);
    for (const char* password : {"", "secret"}) {
        const std::string path = dir / (std::string(*password ? "encrypted" : "plain") + ".kwfx");
        ASSERT_TRUE(writeArchive(path, password));
        for (const Row& row : rows()) {
            if (*password && &row != &rows()[0]) break;
            std::string expected;
            long count = 0;
            allocfail::Stretch rounds;
            {
                PtrRef<File> file(new File);
                ASSERT_TRUE(file->open(path.c_str(), password)) << row.name;
                allocfail::Scope counting(allocfail::COUNT, 0);
                expected = row.read(file.get());
                count = allocfail::count();
                rounds = allocfail::keyDerivationRounds();
            }
            ASSERT_NE(expected, "null") << row.name;
            ASSERT_GT(count, 0) << row.name;
            int faults = 0;
            for (long n = 1; n <= count && faults < 3; ++n) {
                if (n > rounds.first && n < rounds.last && n % 64 != 0) continue;
                PtrRef<File> file(new File);
                ASSERT_TRUE(file->open(path.c_str(), password)) << row.name;
                std::string got;
                {
                    allocfail::Scope scope(allocfail::ONCE, n);
                    try {
                        got = row.read(file.get());
                    } catch (const std::bad_alloc&) {
                        got = "thrown";
                    }
                }
                const std::string again = row.read(file.get());
                const size_t texts = file->userTextFileCount();
                // The test's own copy of the value may be what failed.
                const bool failureValue = got.empty() || got == "null" || got == "thrown";
                if (again != expected || texts != 2 || (got != expected && !failureValue)) {
                    ++faults;
                    ADD_FAILURE() << row.name << (*password ? ", with a password" : "") << ", allocation " << n
                                  << " of " << count << " failed: gave "
                                  << (got == expected ? "the value" : got.substr(0, 40)) << ", then "
                                  << (again == expected ? "the value" : again.substr(0, 40)) << ", " << texts
                                  << " user texts";
                }
                EXPECT_TRUE(file->close()) << row.name << ", allocation " << n;
            }
        }
    }
}

// An append session whose read ran out of memory: its close commits what
// it wrote, and the old entries stay.
TEST(ReadOutOfMemory, AnAppendSessionCommitsItsWork) {
    formatapitest::instance();
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    ASSERT_TRUE(writeArchive(path));
    const std::string old = TempDir::read(path);
    // QEN_OOM_LOG=1 keeps the log.
    std::unique_ptr<Quiet> quiet(std::getenv("QEN_OOM_LOG") ? nullptr : new Quiet);
    const Row& row = rows()[1];
    long count = 0;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(path.c_str()));
        ASSERT_TRUE(file->addUserTextFile("added", "added text"));
        {
            allocfail::Scope counting(allocfail::COUNT, 0);
            row.read(file.get());
            count = allocfail::count();
        }
        EXPECT_TRUE(file->close());
    }
    ASSERT_GT(count, 0);
    std::string expected;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(path.c_str()));
        expected = userTexts(file.get());
        EXPECT_NE(expected.find("added=added text;"), std::string::npos) << expected;
    }
    int faults = 0;
    // A sample: each run writes the archive anew.
    const long step = count / 40 + 1;
    for (long n = 1; n <= count && faults < 3; n += step) {
        dir.write("a.kwfx", old);
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(path.c_str()));
        ASSERT_TRUE(file->addUserTextFile("added", "added text"));
        {
            allocfail::Scope scope(allocfail::ONCE, n);
            try {
                row.read(file.get());
            } catch (const std::bad_alloc&) {}
        }
        const bool closed = file->close();
        file = nullptr;
        PtrRef<File> reread(new File);
        const bool ok = closed && reread->open(path.c_str()) && userTexts(reread.get()) == expected;
        if (!ok) {
            ++faults;
            ADD_FAILURE() << "allocation " << n << " of " << count << " failed: the close "
                          << (closed ? "said true, but the archive lacks the session's text" : "failed");
        }
    }
}

} // namespace
} // namespace read_out_of_memory_oomtest
