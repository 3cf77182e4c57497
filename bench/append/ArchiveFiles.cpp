/*
 * Creates new archives through the library and copies existing ones with plain system calls,
 * reporting failure as a null reference or false.
 */
#include "ArchiveFiles.h"

#include "../common/BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

qen::PtrRef<qen::kwfx::File> newArchive(const std::string& path) {
    qen::PtrRef<qen::kwfx::File> file(new qen::kwfx::File);
    qen::kwfx::FileSettings settings;
    settings.vendorName = "Qen";
    settings.applicationName = bench::kProgram;
    if (!file->create(path.c_str(), settings)) return nullptr;
    return file;
}

bool copyArchive(const std::string& from, const std::string& to) {
    static std::vector<char> buffer(1 << 20);
    // Lies in the target's own directory, so the rename stays within one file system and replaces
    // the target in one step.
    const std::string temporary = to + ".new";
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    while (ok) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than asked: if 600 of 1,000 go out, the next call offers the
        // remaining 400.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
            ok = w > 0;
            done += w;
        }
    }
    close(in);
    if (out >= 0) ok &= fsync(out) == 0 && close(out) == 0;
    // After a failed read or write ok is false, so the rename is skipped and the old target stays.
    return ok && rename(temporary.c_str(), to.c_str()) == 0;
}
