// Opens archives whose last bytes hold end records naming other directories
// built to keep libzip's open busy (tests/common/HostileTails.h), each as a
// plain ZIP of one stored entry holding them and as a level-0 entry the ZIP
// layer writes (created, then opened), and prints for each open its time,
// the bytes it read from the file (every pread of the process while it
// ran) and its verdict. Each open runs in a child process stopped after the
// limit (seconds, 120 by default).
//
//   qen_check_tails [limit] [folder ($TMPDIR or /tmp)]

#include "HostileTails.h"
#include "KWFxZipArchive.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
std::atomic<uint64_t> g_read{0};
}

extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    typedef ssize_t (*Read)(int, void*, size_t, off_t);
    static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "pread"));
    const ssize_t n = real(fd, buf, count, offset);
    if (n > 0) g_read += static_cast<uint64_t>(n);
    return n;
}

namespace {

using hostiletails::put;

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
}

std::string readFile(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// A plain archive: a.txt (1,000 bytes), then b.bin stored holding the bytes
// made for where they lie.
std::string plainArchive(const std::function<std::string(uint64_t)>& tail) {
    const std::string a(1000, 'a');
    std::string bytes, directory;
    uint64_t local = 0;
    const auto add = [&](const std::string& name, const std::string& data) {
        local = bytes.size();
        // CRC 0: only the open is measured.
        bytes += hostiletails::localHeader(name, "") + data;
        // Sizes in the local header and the record: the stored data's.
        for (int i = 0; i < 4; ++i) {
            bytes[local + 18 + i] = static_cast<char>(data.size() >> (8 * i));
            bytes[local + 22 + i] = static_cast<char>(data.size() >> (8 * i));
        }
        std::string r = hostiletails::centralRecord(name, "", local);
        for (int i = 0; i < 4; ++i) {
            r[20 + i] = static_cast<char>(data.size() >> (8 * i));
            r[24 + i] = static_cast<char>(data.size() >> (8 * i));
        }
        directory += r;
    };
    add("a.txt", a);
    const uint64_t base = bytes.size() + 30 + 5;
    add("b.bin", tail(base));
    const uint64_t at = bytes.size();
    return bytes + directory + hostiletails::endRecord(2, directory.size(), at);
}

struct Outcome {
    double seconds = 0;
    uint64_t read = 0;
    std::string verdict;
};

// The open (read-only) in a child process, stopped after limit seconds.
Outcome timedOpen(const std::string& path, int limit) {
    int pipes[2];
    if (pipe(pipes) != 0) std::exit(2);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        alarm(static_cast<unsigned>(limit));
        g_read = 0;
        std::string verdict = "opens";
        try {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
            verdict += ", " + std::to_string(zip.GetCount()) + " entries";
        } catch (const KWFxZipException& e) {
            verdict = "refused: " + e.GetErrorDescription();
        }
        const std::string line = std::to_string(g_read.load()) + " " + verdict;
        if (write(pipes[1], line.data(), line.size()) < 0) _exit(3);
        _exit(0);
    }
    close(pipes[1]);
    std::string line;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0) line.append(buffer, static_cast<size_t>(n));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
        o.verdict = "undecided, stopped after " + std::to_string(limit) + " s";
        return o;
    }
    const size_t space = line.find(' ');
    o.read = std::strtoull(line.c_str(), nullptr, 10);
    o.verdict = space == std::string::npos ? "no verdict" : line.substr(space + 1);
    return o;
}

// b.bin stored (level 0) by the ZIP layer's writer in a created archive,
// written once to learn where its bytes land, then with the bytes made for
// that place. False where the close fails.
bool writtenArchive(const std::string& path, const std::function<std::string(uint64_t)>& tail, std::string* error) {
    const auto write = [&](const std::string& bytes) {
        try {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::CREATE);
            const std::string a(1000, 'a');
            zip.AddFile(a.data(), a.size(), "a.txt", 6, 7, false);
            zip.AddFile(bytes.data(), bytes.size(), "b.bin", 0, 7, false);
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        } catch (const KWFxZipException& e) {
            *error = e.GetErrorDescription();
            return false;
        }
        return true;
    };
    const std::string probe = tail(0);
    std::string marked = probe;
    for (size_t i = 0; i < marked.size(); ++i) marked[i] = static_cast<char>('A' + i % 23);
    if (!write(marked)) return false;
    const size_t base = readFile(path).find(marked);
    if (base == std::string::npos) {
        *error = "the bytes are not in the file as they are";
        return false;
    }
    return write(tail(base));
}

} // namespace

int main(int argc, char** argv) {
    const int limit = argc > 1 ? std::atoi(argv[1]) : 120;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 2 ? argv[2] : tmp ? tmp : "/tmp";
    const std::string path = folder + "/qen-tails-check.zip";
    struct Row {
        const char* name;
        std::function<std::string(uint64_t)> tail; // null: whole archive below
        std::function<std::string()> whole;
    };
    // 63 end records naming one directory of 16,000 records whose first
    // names another local header (no reader takes it).
    const auto sixtyThree = [](uint64_t base) {
        std::string records;
        for (size_t i = 0; i < 16000; ++i) records += hostiletails::centralRecord(i == 0 ? "q" : "p", "", 0);
        std::string bytes = hostiletails::localHeader("p", "");
        const uint64_t directory = base + bytes.size();
        bytes += records;
        for (int i = 0; i < 63; ++i) bytes += hostiletails::endRecord(16000, records.size(), directory);
        return bytes;
    };
    const Row rows[] = {
        {"2,976 end records naming two records of 16,383 extra fields",
         [](uint64_t base) { return hostiletails::manyFieldsDirectory(16383, 2976, base); }, nullptr},
        {"10 end records naming a directory of 100,001 records running past their length",
         [](uint64_t base) { return hostiletails::pastItsLengthDirectory(100000, 10, base); }, nullptr},
        {"2,977 end records naming a directory of 100,001 records running past their length",
         [](uint64_t base) { return hostiletails::pastItsLengthDirectory(100000, 2977, base); }, nullptr},
        {"63 end records naming 16,000 records", sixtyThree, nullptr},
        {"100 entries of 16,383 extra fields, an end record in the last record's comment", nullptr,
         [] { return hostiletails::ownRecordsHidingAnEndRecord(100, 16383); }},
        {"100 entries of 16,383 extra fields", nullptr,
         [] {
             std::string image = hostiletails::ownRecordsHidingAnEndRecord(100, 16383);
             image[image.size() - 44] = 'Q';
             return image;
         }},
    };
    for (const Row& row : rows) {
        for (const bool written : {false, true}) {
            if (written && !row.tail) continue;
            std::string error;
            if (written) {
                if (!writtenArchive(path, row.tail, &error)) {
                    std::printf("%-85s written: close fails: %s\n", row.name, error.c_str());
                    continue;
                }
            } else {
                writeFile(path, row.tail ? plainArchive(row.tail) : row.whole());
            }
            const uint64_t size = readFile(path).size();
            const Outcome o = timedOpen(path, limit);
            std::printf("%-85s %s: %8.2f s, %llu bytes read of %llu: %s\n", row.name, written ? "written" : "plain  ",
                        o.seconds, static_cast<unsigned long long>(o.read), static_cast<unsigned long long>(size),
                        o.verdict.c_str());
            std::fflush(stdout);
        }
    }
    std::remove(path.c_str());
    return 0;
}
