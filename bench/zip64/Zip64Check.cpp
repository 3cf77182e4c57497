// Writes an archive past the 4 GiB limits of the classic ZIP fields (two
// entries of 4 GiB + 12345 bytes, one pieced at level 1 and one stored, and
// small ones before and after) twice: created, and appended to an empty
// archive. The two must be the same bytes, read back whole, and pass
// `unzip -t`. Then one more entry is appended to it, which moves every kept
// entry behind it (the last ones past 4 GiB, their offsets in Zip64 fields):
// it must read back whole and pass `unzip -t` as well. Needs about 9 GB of
// disk in the folder and a few minutes; run by hand.
//
//   qen_check_zip64 [folder ($TMPDIR or /tmp)]
//
// Exits with 1 when the archives differ or do not read back.

#include "KWFxZipArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const size_t kHuge = (size_t(1) << 32) + 12345;

void addEntries(KWFxZipArchive& zip) {
    const std::vector<unsigned char> small(1000, 7);
    const KWFxZipArchive::Fill fill = [](unsigned char* out, size_t offset, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(((offset + i) * 7) >> 10);
    };
    zip.AddFile(small.data(), small.size(), "small", 6, 7, false);
    zip.AddFileFilled(kHuge, fill, "huge-fast", 1, 7, false);
    zip.AddFileFilled(kHuge, fill, "huge-stored", 0, 7, false);
    zip.AddFile(small.data(), small.size(), "after", 6, 7, false);
}

void write(const std::string& path, bool appended) {
    std::remove(path.c_str());
    if (appended) {
        KWFxZipArchive empty;
        empty.Open(path.c_str(), KWFxZipArchive::CREATE);
        empty.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    KWFxZipArchive zip;
    zip.SetFixedTime(1700000000);
    zip.Open(path.c_str(), appended ? KWFxZipArchive::OPEN : KWFxZipArchive::CREATE);
    addEntries(zip);
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

bool readsBack(const std::string& path) {
    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    bool ok = zip.GetCount() >= 4;
    for (size_t i = 0; ok && i < zip.GetCount(); ++i) {
        std::vector<unsigned char> bytes(static_cast<size_t>(zip.GetEntrySize(i)));
        ok = zip.ExtractInto(i, bytes.data(), bytes.size());
    }
    return ok;
}

bool sameFiles(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (same) {
        const size_t na = std::fread(ba.data(), 1, ba.size(), fa), nb = std::fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin());
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

} // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : tmp && *tmp ? tmp : "/tmp";
    const std::string direct = folder + "/qen-zip64-direct.zip", appended = folder + "/qen-zip64-appended.zip";
    bool ok = false;
    try {
        write(direct, false);
        write(appended, true);
        const bool same = sameFiles(direct, appended);
        const bool read = readsBack(direct);
        const bool unzipOk = std::system(("unzip -tq '" + direct + "' >/dev/null").c_str()) == 0;
        std::printf("created and appended to an empty archive: %s; reads back: %s; unzip -t: %s\n",
                    same ? "same bytes" : "DIFFERENT", read ? "yes" : "NO", unzipOk ? "ok" : "FAILED");
        std::remove(appended.c_str());
        {
            KWFxZipArchive zip;
            zip.Open(direct.c_str(), KWFxZipArchive::OPEN);
            const std::vector<unsigned char> first(5000, 3);
            zip.AddFile(first.data(), first.size(), "first", 6, 7, false);
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        const bool moved = readsBack(direct);
        const bool movedUnzip = std::system(("unzip -tq '" + direct + "' >/dev/null").c_str()) == 0;
        std::printf("one entry appended before the kept ones: reads back: %s; unzip -t: %s\n", moved ? "yes" : "NO",
                    movedUnzip ? "ok" : "FAILED");
        ok = same && read && unzipOk && moved && movedUnzip;
    } catch (const KWFxZipException& e) {
        std::fprintf(stderr, "qen_check_zip64: %s\n", e.GetErrorDescription().c_str());
    }
    std::remove(direct.c_str());
    std::remove(appended.c_str());
    return ok ? 0 : 1;
}
