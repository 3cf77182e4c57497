#pragma once

// Every entry of an archive as the ZIP layer reads it: name, bytes and
// stored size, in the archive's order. What tests and benchmarks re-pack or
// damage to make archives of their own.

#include "KWFxZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qentest {

struct ArchiveEntry {
    std::string name;
    std::string bytes; // uncompressed
    uint64_t compressed = 0; // as stored
};

inline std::vector<ArchiveEntry> archiveEntries(const std::string& path) {
    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    std::vector<ArchiveEntry> entries;
    for (size_t i = 0; i < zip.GetCount(); ++i) {
        void* data = nullptr;
        size_t size = 0;
        zip.Extract(i, &data, &size);
        KWFxZipEntryInfo info;
        zip.GetEntryInfo(i, &info);
        ArchiveEntry e;
        e.name = *zip.GetEntryName(i);
        if (size) e.bytes.assign(static_cast<const char*>(data), size);
        e.compressed = info.compressedSize;
        entries.push_back(e);
        std::free(data);
    }
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    return entries;
}

} // namespace qentest
