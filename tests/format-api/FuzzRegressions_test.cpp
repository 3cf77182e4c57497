// Replays, through the fuzz targets' own bodies, the checked-in corpus and
// every input that once made a target fail (tests/fuzz/regressions/<target>).
// Each must run through under the sanitizers; the readers may log. (Here,
// where the components are initialised: the archive target also opens the
// input through the public interface.)

#include "FormatApiTestSupport.h"
#include "FuzzTargets.h"
#include "TempDir.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_regressions_test {
namespace {

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const char* target, void (*run)(const uint8_t*, size_t)) {
    formatapitest::instance();
    formatapitest::LogCapture log;
    size_t count = 0;
    for (const char* kind : {"regressions", "corpus"}) {
        for (const std::string& path : filesIn(std::string(QEN_FUZZ_DIR) + "/" + kind + "/" + target)) {
            SCOPED_TRACE(path);
            const std::string bytes = TempDir::read(path);
            run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            log.take();
            ++count;
        }
    }
    EXPECT_GT(count, 0u) << target;
}

TEST(FuzzRegressions, ArchiveInputsRunThrough) {
    replay("archive", qenfuzz::archive);
}

TEST(FuzzRegressions, XmlInputsRunThrough) {
    replay("xml", qenfuzz::xml);
}

TEST(FuzzRegressions, DataFileInputsRunThrough) {
    replay("datafile", qenfuzz::datafile);
}

TEST(FuzzRegressions, ImageInputsRunThrough) {
    replay("image", qenfuzz::image);
}

// What the ZIP layer makes of an archive of the corpus, from a file and
// from memory: how many entries it opens with, or the refusal.
std::string verdict(const std::string& bytes, const std::string& path) {
    std::string line;
    for (const bool fromFile : {true, false}) {
        KWFxZipMemFile* mem = new KWFxZipMemFile(bytes.data(), bytes.size());
        mem->AddRef();
        {
            KWFxZipArchive zip;
            try {
                if (fromFile)
                    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
                else
                    zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
                line += " opens " + std::to_string(zip.GetCount());
            } catch (const KWFxZipException& e) {
                line += " refused (" + e.GetErrorDescription() + ")";
            }
        }
        mem->Release();
    }
    return line;
}

// Every archive of the corpus keeps the verdict the list beside it gives
// (with QEN_WRITE_FUZZ_VERDICTS=1, the list is written anew instead).
TEST(FuzzRegressions, ArchiveCorpusKeepsItsVerdicts) {
    formatapitest::instance();
    formatapitest::LogCapture log;
    TempDir dir;
    const std::string listPath = std::string(QEN_FUZZ_DIR) + "/verdicts/archive.txt";
    std::string list;
    for (const std::string& path : filesIn(std::string(QEN_FUZZ_DIR) + "/corpus/archive")) {
        const std::string bytes = TempDir::read(path);
        const std::string copy = dir.write("input.zip", bytes);
        list += path.substr(path.rfind('/') + 1) + verdict(bytes, copy) + "\n";
        log.take();
    }
    if (const char* write = std::getenv("QEN_WRITE_FUZZ_VERDICTS")) {
        if (std::string(write) == "1") {
            std::ofstream(listPath) << list;
            return;
        }
    }
    std::ifstream in(listPath);
    std::stringstream expected;
    expected << in.rdbuf();
    ASSERT_FALSE(expected.str().empty()) << listPath;
    // Line by line, so that a failure names the archives.
    std::istringstream want(expected.str()), got(list);
    for (;;) {
        std::string a, b;
        const bool more = static_cast<bool>(std::getline(want, a));
        if (!std::getline(got, b) && !more) break;
        EXPECT_EQ(b, a);
    }
}

} // namespace
} // namespace fuzz_regressions_test
