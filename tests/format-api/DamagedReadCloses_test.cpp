#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace damaged_read_closes_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::StateInfoBlock;

using Texts = std::vector<std::string>;

const std::string kLayer = "Error returned from file access library : ";

// An archive of a database (state information, nodes, a geometry) and two
// user texts.
bool writeArchive(const std::string& path) {
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings())) return false;
    bool ok = formatapitest::addSampleDatabase(file.get());
    std::string text;
    for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    ok &= file->addUserTextFile("a", text.c_str());
    ok &= file->addUserTextFile("b", "b");
    return file->close() && ok;
}

// Damaged bytes of an entry read when asked for (a block's data file, a user
// text) close the archive whichever call meets them: every later read or
// write fails, "Archive is not open." first, until the file is opened again;
// after an append the close fails too and the old file stays as it was.
TEST(DamagedReadCloses, EveryLaterCallFailsAndAnAppendLeavesTheOldFile) {
    formatapitest::instance();
    TempDir dir;
    const std::string good = dir / "good.kwfx";
    ASSERT_TRUE(writeArchive(good));
    struct Row {
        const char* entry;
        // Reads the damaged entry; true when the read gave something.
        bool (*read)(File*);
        Texts after; // logged after the layer's reason
    };
    const Row rows[] = {
        {"Database000/Nodes/Nodes0001.dat",
         [](File* f) { return PtrRef<Block>(f->database(0)->blockById(Block::NODES, 1)).get() != nullptr; },
         {"Could not read binary vector data.", "Error reading node data", "Error reading block of type 0 with id 1 from file"}},
        {"UserData/a.txt", [](File* f) { return !f->userTextFileContent(0).isEmpty(); },
         {"Not able to read user text file : UserData/a.txt"}},
    };
    for (const Row& row : rows) {
        std::string bytes = TempDir::read(good);
        ASSERT_TRUE(formatapitest::damageEntry(&bytes, row.entry)) << row.entry;
        for (const bool append : {false, true}) {
            const std::string what = std::string(row.entry) + (append ? ", append" : ", read");
            const std::string path = dir.write("damaged.kwfx", bytes);
            PtrRef<File> file(new File);
            ASSERT_TRUE(append ? file->openForAppend(path.c_str()) : file->open(path.c_str())) << what;
            formatapitest::LogCapture log;
            EXPECT_FALSE(row.read(file.get())) << what;
            Texts logged = log.take();
            ASSERT_FALSE(logged.empty()) << what;
            EXPECT_EQ(logged.front().compare(0, kLayer.size(), kLayer), 0) << what << ": " << logged.front();
            logged.erase(logged.begin());
            EXPECT_EQ(logged, row.after) << what;

            // An intact entry read later.
            EXPECT_EQ(PtrRef<Block>(file->database(0)->blockById(Block::STATEINFO, 1)).get(), nullptr) << what;
            logged = log.take();
            ASSERT_FALSE(logged.empty()) << what;
            EXPECT_EQ(logged.front(), "Archive is not open.") << what;
            if (!append) {
                EXPECT_TRUE(file->close()) << what;
                ASSERT_TRUE(file->open(path.c_str())) << what;
                EXPECT_NE(PtrRef<Block>(file->database(0)->blockById(Block::STATEINFO, 1)).get(), nullptr) << what;
                EXPECT_TRUE(file->close()) << what;
                continue;
            }
            EXPECT_FALSE(file->addUserTextFile("c", "c")) << what;
            logged = log.take();
            ASSERT_FALSE(logged.empty()) << what;
            EXPECT_EQ(logged.front(), "Archive is not open.") << what;
            PtrRef<StateInfoBlock> states(new StateInfoBlock);
            ASSERT_TRUE(states->addStateInfo(2, "t", 2.0f, StateInfoBlock::TIME));
            EXPECT_FALSE(file->database(0)->writeBlock(states.get())) << what;
            EXPECT_FALSE(file->close()) << what;
            log.take();
            file = nullptr;
            EXPECT_EQ(TempDir::read(path), bytes) << what;
            EXPECT_EQ(folderNames(dir.path()), (Texts{"damaged.kwfx", "good.kwfx"})) << what;
        }
    }
}

} // namespace
} // namespace damaged_read_closes_test
