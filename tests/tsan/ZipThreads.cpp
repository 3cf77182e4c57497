// Run under ThreadSanitizer (its own build, see scripts/test.sh): the ZIP
// layer's worker threads, with the caller's thread taking work too, write
// archives over memory and straight into a file, plain and encrypted, at
// levels 1 (entries cut into pieces) and 5, with entries held until the
// close (in memory and beyond the budget in their spill file) and entries
// replaced after others were written, read pending entries back before the
// close, and read the archives back with their pieces inflated on several
// threads. Any report fails the run.

#include "KWFxZipArchive.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes pattern(size_t size, unsigned seed) {
    Bytes b(size);
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<unsigned char>((i % 64 < 48) ? (i / 64) & 0xff : x >> 24);
    }
    return b;
}

struct Entry {
    std::string name;
    Bytes bytes;
    int level;
    bool hold;
};

std::vector<Entry> entries() {
    std::vector<Entry> list;
    list.push_back({"held/small", pattern(3000, 11), 5, true});
    for (unsigned i = 0; i < 3; ++i)
        list.push_back({"fast/" + std::to_string(i), pattern((3u << 20) + i, i), 1, false});
    for (unsigned i = 0; i < 8; ++i)
        list.push_back({"small/" + std::to_string(i), pattern(5000 + 999 * i, i), 1, false});
    // Packed beyond one read chunk: read as one stream, its MAC on a helper.
    list.push_back({"five", pattern(6u << 20, 9), 5, false});
    list.push_back({"held/large", pattern(2u << 20, 12), 1, true});
    list.push_back({"stored", pattern(100000, 10), 0, false});
    return list;
}

Bytes extract(KWFxZipArchive& zip, const std::string& name) {
    const size_t index = zip.FindFile(name);
    if (index == KWFxZipArchive::NOT_FOUND) return Bytes{0xEE};
    Bytes out(static_cast<size_t>(zip.GetEntrySize(index)));
    if (!out.empty() && !zip.ExtractInto(index, out.data(), out.size())) {
        void* data = nullptr;
        size_t size = 0;
        zip.Extract(index, &data, &size);
        out.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        std::free(data);
    }
    return out;
}

int g_failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "qen_tsan_zip: %s\n", what.c_str());
    ++g_failures;
}

// Over the memory file when no path is given.
void open(KWFxZipArchive& zip, const char* password, KWFxZipMemFile* mem, const std::string& path, int mode) {
    zip.SetWorkerCount(4);
    // The large held entry goes to its spill file.
    zip.SetMemoryBudget(1u << 18);
    zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
    zip.SetPassword(password);
    if (path.empty())
        zip.Open(mem, mode);
    else
        zip.Open(path.c_str(), mode);
}

void writeAndRead(const std::vector<Entry>& list, const char* password, const std::string& path) {
    KWFxZipMemFile* mem = new KWFxZipMemFile;
    mem->AddRef();
    {
        KWFxZipArchive zip;
        open(zip, password, mem, path, KWFxZipArchive::CREATE);
        // The first ones written again once all are in: a held one, and one
        // in the file with others behind it.
        for (size_t k = 0; k < list.size() + 2; ++k) {
            const Entry& e = list[k < list.size() ? k : k - list.size()];
            check(zip.AddFile(e.bytes.data(), e.bytes.size(), e.name, e.level, 7, k >= list.size(), e.hold),
                  "add " + e.name);
        }
        check(extract(zip, "fast/0") == list[1].bytes, "pending fast/0");
        check(extract(zip, "held/large") == list[list.size() - 2].bytes, "pending held/large");
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    KWFxZipArchive zip;
    open(zip, password, mem, path, KWFxZipArchive::OPEN_READONLY);
    for (const Entry& e : list) check(extract(zip, e.name) == e.bytes, "read " + e.name);
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    mem->Release();
}

} // namespace

int main() {
    char folder[] = "/tmp/qen-tsan-zip-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    const std::string path = std::string(folder) + "/a.zip";
    const std::vector<Entry> list = entries();
    try {
        for (const char* password : {"", "pw"}) {
            writeAndRead(list, password, "");
            writeAndRead(list, password, path);
        }
    } catch (const KWFxZipException& e) {
        check(false, e.GetErrorDescription());
    }
    unlink(path.c_str());
    rmdir(folder);
    std::printf("qen_tsan_zip: %s\n", g_failures ? "FAILED" : "ok");
    return g_failures ? 1 : 0;
}
