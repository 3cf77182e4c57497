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

} // namespace
} // namespace fuzz_regressions_test
