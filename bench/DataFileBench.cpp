// Data files of the blocks: writing and reading node points as ASCII text and
// as binary entries (per-item times; the ASCII forms format and parse every
// value, the binary ones copy the array).

#include "KWOKWFxAccess.h"
#include "KWOKWFxDatabase.h"
#include "KWVectorFloatArray.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// An archive in a fresh temporary directory with one created database.
class Archive {
public:
    // The directory has to exist before the path is built, and the archive has to be open before
    // the documents and the database are created in it.
    Archive() : m_dir(TempDirectory()), m_database(&m_access) {
        const std::string path = m_dir + "/bench.kwfx";
        m_access.Open(KWString(path.c_str()), KW_ZIP_CREATE);
        m_access.SetCompressionSettings(1, 7, 65536, 0);
        wvk::ref<wvk::XmlDocument> main = m_access.CreateMainDocument(KWString(L"Bench"), KWString(L"V"), 1, nullptr);
        m_access.WriteXmlFile(KWString(L"KWF.xml"), *main, false);
        m_database.Create(KWString(L"Model"), 1, KWString(L""), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER,
                          KWString(L""));
    }
    // The archive is closed before its file is unlinked, and the file goes before the directory,
    // since rmdir removes empty directories only.
    ~Archive() {
        m_access.Close();
        const std::string path = m_dir + "/bench.kwfx";
        unlink(path.c_str());
        rmdir(m_dir.c_str());
    }
    KWFxDatabase& Database() { return m_database; }

private:
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the XXXXXX in place, so it
    // needs the string's own writable buffer; if it fails, /tmp itself is used.
    static std::string TempDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qenbench-XXXXXX";
        return mkdtemp(&pattern[0]) ? pattern : std::string("/tmp");
    }

    // The order of these members matters: the database is given the address of m_access, so it is
    // declared after it and destroyed before it.
    std::string m_dir;
    KWFxAccess m_access;
    KWFxDatabase m_database;
};

// Values vary from point to point, so the text forms differ in length. Point 102 is about (37.74,
// -1.5, 0.102), as 102 % 101 is 1.
KWVectorFloatArray Points(int n) {
    KWVectorFloatArray points;
    for (int i = 0; i < n; ++i)
        points.Add(KWVectorFloat(0.37f * static_cast<float>(i), -1.5f * static_cast<float>(i % 101), 1e-3f * i));
    return points;
}

void BM_WriteDataVector(benchmark::State& state) {
    const bool ascii = state.range(1) != 0;
    const KWVectorFloatArray points = Points(static_cast<int>(state.range(0)));
    Archive archive;
    archive.Database().SetAsciiDataFiles(ascii);
    int entry = 0;
    for (auto _ : state) {
        // A new name per iteration, points0, points1 and so on, so no write meets an entry of the
        // same name. The archive therefore grows during the run.
        const KWString name("points%d", entry++);
        if (!archive.Database().WriteDataVector(name, points)) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Four runs: 65536 and 262144 points, each as binary (0) and as ASCII (1).
BENCHMARK(BM_WriteDataVector)->ArgsProduct({{1 << 16, 1 << 18}, {0, 1}})->ArgNames({"points", "ascii"});

void BM_ReadDataVector(benchmark::State& state) {
    const bool ascii = state.range(1) != 0;
    const int n = static_cast<int>(state.range(0));
    Archive archive;
    archive.Database().SetAsciiDataFiles(ascii);
    // Written once, outside the timed loop, in the format chosen just before.
    archive.Database().WriteDataVector(KWString(L"points"), Points(n));
    // The read needs the entry's file name as the database forms it, not the bare name passed to
    // the write.
    const KWString name = archive.Database().GetDataFileName(KWString(L"points"));
    KWVectorFloatArray back;
    for (auto _ : state) {
        if (!archive.Database().ReadDataVector(name, &back, n)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.GetDataPtr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDataVector)->ArgsProduct({{1 << 16, 1 << 18}, {0, 1}})->ArgNames({"points", "ascii"});

} // namespace
