// Memory running out while an append meets a main document whose vendor
// information it cannot write, or an open meets one that lists a database
// twice: the call fails or does what it does with memory to spare, and the
// archive is as the results promise.

#include "FormatApiTestSupport.h"
#include "KWOKWFxAccess.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <new>
#include <regex>
#include <string>

namespace opens_oomtest {
namespace {

using namespace oomsweep;

// An archive without databases or cases whose main document is the created
// one with the expression's matches replaced.
void makeArchive(const std::string& path, const char* pattern, const char* replacement) {
    {
        PtrRef<File> file(new File);
        FileSettings settings;
        settings.vendorName = "Maker";
        ASSERT_TRUE(file->create(path.c_str(), settings));
        ASSERT_TRUE(file->close());
    }
    const std::string text = std::regex_replace(formatapitest::mainDocument(path), std::regex(pattern), replacement);
    KWFxAccess access;
    ASSERT_TRUE(access.Open(KWString(path.c_str()), KW_ZIP_OPEN));
    ASSERT_TRUE(access.WriteDataRaw(KWString(L"KWF.xml"), text.data(), static_cast<KWuint>(text.size()), true));
    ASSERT_TRUE(access.Close());
}

TEST(Opens, MemoryRunningOutWhileAnOpenMeetsAMainDocumentItDoesNotWrite) {
    struct Row {
        const char* name;
        const char* pattern;
        const char* replacement;
        bool appends; // with memory to spare
    };
    const Row rows[] = {
        {"no file information", "<FileInfo>[\\s\\S]*</FileInfo>", "", true},
        {"U+FFFE in the vendor name", "Maker", "Ma\xEF\xBF\xBEker", true},
        {"a database listed twice", "<Databases\\s*/>",
         "<Databases><Database ID=\"0\" Folder=\"D\"/><Database ID=\"0\" Folder=\"D\"/></Databases>", false},
    };
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    formatapitest::instance();
    formatapitest::LogCapture quiet;
    for (const Row& row : rows) {
        makeArchive(path, row.pattern, row.replacement);
        const std::string old = TempDir::read(path);
        const std::string main = formatapitest::mainDocument(path);
        for (const allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
            long n = 1;
            for (;; n += mode == allocfail::ONCE ? 1 : 5) {
                bool appended = false;
                bool closed = false;
                bool failed = false;
                {
                    allocfail::Scope scope(mode, n);
                    try {
                        PtrRef<File> file(new File);
                        appended = file->openForAppend(path.c_str());
                        closed = appended && file->close();
                    } catch (const std::bad_alloc&) {
                        // The File's own new.
                    }
                    failed = allocfail::failed();
                }
                const std::string at = std::string(row.name) + ", allocation " + std::to_string(n) +
                                       (mode == allocfail::ONCE ? " failed" : " on failed");
                EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"a.kwfx"}) << at;
                if (!failed) {
                    EXPECT_EQ(appended, row.appends) << at;
                    EXPECT_EQ(closed, row.appends) << at;
                }
                if (closed) {
                    // What the main document held stays.
                    EXPECT_EQ(formatapitest::mainDocument(path), main) << at;
                } else {
                    EXPECT_TRUE(TempDir::read(path) == old) << at << ": the archive changed";
                }
                dir.write("a.kwfx", old);
                if (!failed) break;
            }
            EXPECT_GT(n, 1) << row.name;
        }
    }
}

} // namespace
} // namespace opens_oomtest
