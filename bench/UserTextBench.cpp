// An archive holding thousands of user text files: opened, every text named
// and read by its index. Counts and names come from the archive's folder
// index, so the pass is linear in the number of texts (compare the per-text
// times at 2,000 and 8,000; 8,000 should take well under a second).
//
// BM_UserTextMemory: the peak memory of one large user text (128 MiB, or
// QEN_BENCH_TEXT_MIB), added (create, addUserTextFile, close) and read
// (open, userTextFileContent), each in a child process of its own whose
// peak resident set starts from what is resident before the calls, as a
// multiple of the text's UTF-8 bytes: from C++ and, where the Python
// modules were built, from Python (bench/user_text_memory.py, the text a
// str, read through str(); and a qencore.Str made of the str). Kinds: deck lines (ASCII), a text of 1- to
// 4-byte characters, and a bzip2 entry of spaces stating its whole size in
// a few KiB (read only; the multiple is of the size it states).

#include "qen/CoreComponent.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/KWFxComponent.h"

#include <benchmark/benchmark.h>

#include "KWFxZipArchive.h"

#include <bzlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// The text of a kind, about mib MiB of UTF-8: a block of 4096 numbered
// lines repeated (as bench/user_text_memory.py makes it); the bzip2 kind is
// spaces.
std::string TextOf(const std::string& kind, size_t mib) {
    std::string block;
    char line[160];
    for (int i = 0; i < 4096; ++i) {
        if (kind == "ascii")
            std::snprintf(line, sizeof(line), "GRID    %8d       0.5     1.25    -3.0\n", i);
        else if (kind == "non-ascii")
            std::snprintf(line, sizeof(line),
                          "Spannung \xcf\x83 %8d = 12.5 N/mm\xc2\xb2 \xe2\x80\x93 Knoten \xe6\x95\xb0\xe6\x8d\xae "
                          "\xf0\x9f\x9a\x80\n",
                          i);
        else
            std::snprintf(line, sizeof(line), " ");
        block += line;
    }
    const size_t blocks = ((mib << 20) + block.size() - 1) / block.size();
    std::string text;
    text.reserve(blocks * block.size());
    for (size_t i = 0; i < blocks; ++i) text += block;
    return text;
}

size_t StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return static_cast<size_t>(std::stoull(line.substr(n + 1))) * 1024;
    return 0;
}

// Runs work in a forked child whose peak resident set starts again from
// what is resident at the call: the growth of the peak, in bytes, and what
// work returned after a space; empty when the child failed.
std::string MeasuredInChild(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    const pid_t child = fork();
    if (child < 0) return std::string();
    if (child == 0) {
        close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const size_t before = StatusBytes("VmRSS");
        const std::string out = work();
        const std::string line = std::to_string(StatusBytes("VmHWM") - before) + " " + out;
        const bool sent = write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        _exit(sent && !out.empty() ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : std::string();
}

void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>((v >> 8) & 0xff));
}

void Put32(std::string* out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// The archive at path with its user text replaced by the bytes (and a zero
// byte) as bzip2, the other entries stored; false when it cannot be made.
bool WithBzip2Text(const std::string& path, const std::string& text, size_t* packedBytes) {
    std::string bytes = text;
    bytes.push_back('\0');
    std::string packed(bytes.size() / 50 + 4096, '\0');
    unsigned int length = static_cast<unsigned int>(packed.size());
    if (BZ2_bzBuffToBuffCompress(&packed[0], &length, &bytes[0], static_cast<unsigned int>(bytes.size()), 9, 0, 0) !=
        BZ_OK)
        return false;
    packed.resize(length);
    *packedBytes = length;
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    const uint32_t stated = static_cast<uint32_t>(bytes.size());
    bytes = std::string();

    KWFxZipArchive zip;
    try {
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    } catch (...) {
        return false;
    }
    if (!zip.IsOpen()) return false;
    std::string image, directory;
    const size_t count = zip.GetCount();
    for (size_t i = 0; i < count; ++i) {
        const std::string name = *zip.GetEntryName(i);
        std::string data;
        int method = 0;
        uint32_t entryCrc, size;
        if (name.compare(0, 9, "UserData/") == 0) {
            data = packed;
            method = 12;
            entryCrc = crc;
            size = stated;
        } else {
            void* raw = nullptr;
            size_t rawSize = 0;
            try {
                zip.Extract(i, &raw, &rawSize);
            } catch (...) {
                return false;
            }
            data.assign(static_cast<const char*>(raw), rawSize);
            std::free(raw);
            entryCrc = static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
            size = static_cast<uint32_t>(data.size());
        }
        const uint32_t offset = static_cast<uint32_t>(image.size());
        std::string fields;
        Put16(&fields, method == 12 ? 46 : 20);
        Put16(&fields, 0);
        Put16(&fields, static_cast<uint32_t>(method));
        Put32(&fields, 0x00210000);
        Put32(&fields, entryCrc);
        Put32(&fields, static_cast<uint32_t>(data.size()));
        Put32(&fields, size);
        Put16(&fields, static_cast<uint32_t>(name.size()));
        Put16(&fields, 0);
        Put32(&image, 0x04034b50);
        image += fields + name + data;
        Put32(&directory, 0x02014b50);
        Put16(&directory, 20);
        directory += fields;
        for (int k = 0; k < 3; ++k) Put16(&directory, 0);
        Put32(&directory, 0);
        Put32(&directory, offset);
        directory += name;
    }
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    const uint32_t at = static_cast<uint32_t>(image.size());
    image += directory;
    Put32(&image, 0x06054b50);
    Put32(&image, 0);
    Put16(&image, static_cast<uint32_t>(count));
    Put16(&image, static_cast<uint32_t>(count));
    Put32(&image, static_cast<uint32_t>(directory.size()));
    Put32(&image, at);
    Put16(&image, 0);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    return std::fclose(f) == 0 && written;
}

// "<peak growth> <UTF-8 bytes>" from the Python script, or empty.
std::string FromPython(const char* mode, const std::string& archive, const std::string& kind, size_t mib) {
#if defined(QEN_BENCH_PYTHON) && defined(QEN_BENCH_PYTHONPATH) && defined(QEN_BENCH_DIR)
    const std::string command = std::string("PYTHONPATH='") + QEN_BENCH_PYTHONPATH + "' '" + QEN_BENCH_PYTHON + "' '" +
                                QEN_BENCH_DIR + "/user_text_memory.py' " + mode + " '" + archive + "' " + kind + " " +
                                std::to_string(mib);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::string();
    std::string out;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    return pclose(pipe) == 0 ? out : std::string();
#else
    (void)mode, (void)archive, (void)kind, (void)mib;
    return std::string();
#endif
}

// The peak's growth over the text's bytes, from "<growth> <bytes>".
double Multiple(const std::string& report) {
    unsigned long long growth = 0, bytes = 0;
    if (std::sscanf(report.c_str(), "%llu %llu", &growth, &bytes) != 2 || bytes == 0) return -1;
    return static_cast<double>(growth) / static_cast<double>(bytes);
}

void BM_UserTextMemory(benchmark::State& state, const std::string& kind) {
    TheArchives();
    const char* given = std::getenv("QEN_BENCH_TEXT_MIB");
    const size_t mib = given && std::atoi(given) > 0 ? static_cast<size_t>(std::atoi(given)) : 128;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qenbench-text-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string archive = pattern + "/text.kwfx";
    const bool bzip2 = kind == "bzip2";
    for (auto _ : state) {
        const std::string utf8 = TextOf(kind, mib);
        const Str text = bzip2 ? Str("x") : Str(utf8);
        const size_t chars = bzip2 ? utf8.size() : text.size();
        // Added in a child (the caller's Str made before it starts).
        const std::string added = MeasuredInChild([&] {
            PtrRef<File> file(new File);
            const bool done = file->create(archive.c_str(), qen::kwfx::FileSettings()) &&
                              file->addUserTextFile("deck", text) && file->close();
            return done ? std::to_string(utf8.size()) : std::string();
        });
        size_t packed = 0;
        if (added.empty() || (bzip2 && !WithBzip2Text(archive, utf8, &packed))) {
            state.SkipWithError("the archive could not be written");
            break;
        }
        const std::string read = MeasuredInChild([&] {
            PtrRef<File> file(new File);
            if (!file->open(archive.c_str())) return std::string();
            const Str back = file->userTextFileContent(0);
            return back.size() == chars ? std::to_string(utf8.size()) : std::string();
        });
        if (read.empty()) {
            state.SkipWithError("the text did not read back");
            break;
        }
        if (!bzip2) state.counters["add_cpp"] = Multiple(added);
        state.counters["read_cpp"] = Multiple(read);
        if (bzip2) state.counters["bzip2_bytes"] = static_cast<double>(packed);
        const std::string pythonRead = FromPython("read", archive, kind, mib);
        if (!pythonRead.empty()) state.counters["read_py"] = Multiple(pythonRead);
        if (!bzip2) {
            const std::string pythonAdd = FromPython("add", archive, kind, mib);
            if (!pythonAdd.empty()) state.counters["add_py"] = Multiple(pythonAdd);
            const std::string pythonStr = FromPython("str", archive, kind, mib);
            if (!pythonStr.empty()) state.counters["str_py"] = Multiple(pythonStr);
        }
        state.counters["MiB"] = static_cast<double>(utf8.size()) / (1 << 20);
    }
    unlink(archive.c_str());
    rmdir(pattern.c_str());
}
BENCHMARK_CAPTURE(BM_UserTextMemory, ascii, std::string("ascii"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_UserTextMemory, non_ascii, std::string("non-ascii"))->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_UserTextMemory, bzip2, std::string("bzip2"))->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
