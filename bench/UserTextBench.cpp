// An archive holding thousands of user text files: opened, every text named
// and read by its index. Counts and names come from the archive's folder
// index, so the pass is linear in the number of texts (compare the per-text
// times at 2,000 and 8,000; 8,000 should take well under a second).

#include "qen/CoreComponent.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/KWFxComponent.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::File;

// The archives, written once per count and removed at exit.
class Archives {
public:
    ~Archives() {
        for (const auto& made : m_paths) unlink(made.second.c_str());
        if (!m_dir.empty()) rmdir(m_dir.c_str());
    }

    const std::string& WithTexts(int count) {
        auto found = m_paths.find(count);
        if (found != m_paths.end()) return found->second;
        if (m_dir.empty()) {
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base && *base ? base : "/tmp") + "/qenbench-XXXXXX";
            m_dir = mkdtemp(&pattern[0]) ? pattern : std::string("/tmp");
        }
        const std::string path = m_dir + "/texts" + std::to_string(count) + ".kwfx";
        PtrRef<File> file(new File);
        file->create(path.c_str(), qen::kwfx::FileSettings());
        for (int i = 0; i < count; ++i)
            file->addUserTextFile(Str(("note" + std::to_string(i)).c_str()),
                                  Str(("text of note " + std::to_string(i) + ", a line or two long").c_str()));
        file->close();
        return m_paths[count] = path;
    }

private:
    std::string m_dir;
    std::map<int, std::string> m_paths;
};

Archives& TheArchives() {
    static qen::PtrRef<qen::Instance> instance = [] {
        qen::PtrRef<qen::Instance> created = qen::CoreComponent::initialize(qen::InitializationOptions());
        qen::kwfx::KWFxComponent::initialize(created.get());
        return created;
    }();
    static Archives archives;
    return archives;
}

void BM_UserTextFilesListAndRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = TheArchives().WithTexts(count);
    for (auto _ : state) {
        PtrRef<File> file(new File);
        if (!file->open(path.c_str())) {
            state.SkipWithError("cannot open the archive");
            break;
        }
        const size_t listed = file->userTextFileCount();
        size_t chars = 0;
        for (size_t i = 0; i < listed; ++i) chars += file->userTextFileName(i).size() + file->userTextFileContent(i).size();
        benchmark::DoNotOptimize(chars);
        file->close();
        if (listed != static_cast<size_t>(count)) {
            state.SkipWithError("texts missing");
            break;
        }
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UserTextFilesListAndRead)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
