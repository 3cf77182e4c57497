#pragma once

// What other ZIP tools make of an archive this SDK wrote: Python's zipfile
// and `7zz l` list the same entries (7-Zip also walks the local headers, so
// an unlisted copy of an entry shows up there), the file begins with a
// listed entry's local header, and `7zz x` without -y and with no terminal
// (it would ask before overwriting a name extracted twice) extracts every
// entry, each equal to what the ZIP layer reads with the password (a folder
// entry, as other writers make them, a folder). And the
// file's own bytes, read here without the ZIP layer: the listed entries
// (local header, data, data descriptor) tile the file from its start to the
// directory, and the directory with the end records ends it.

#include "KWFxZipArchive.h"
#include "RunCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qentest {

// Empty when the listed entries' spans (local header, data, data descriptor
// where bit 3 is set) follow one another from offset 0 to the central
// directory, and the directory, the Zip64 end record and locator where
// there is one, and the end record with its comment end the file; else what
// went wrong. Any bytes at all are a result, never a crash.
inline std::string tilingProblems(const std::string& b) {
    const uint64_t size = b.size();
    // Callers see to at + n <= size.
    const auto get = [&b](uint64_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[static_cast<size_t>(at) + i]);
        return v;
    };
    const auto within = [](uint64_t at, uint64_t length, uint64_t end) { return at <= end && length <= end - at; };
    const uint64_t kMax32 = 0xFFFFFFFFu;

    // The end record whose comment runs exactly to the end of the file.
    uint64_t eocd = size;
    for (uint64_t back = 0; back <= 0xFFFF && back + 22 <= size; ++back) {
        const uint64_t at = size - 22 - back;
        if (get(at, 4) == 0x06054b50 && get(at + 20, 2) == back) {
            eocd = at;
            break;
        }
    }
    if (eocd == size) return "no end record with its comment ends the file\n";
    std::string problems;
    uint64_t entries = get(eocd + 10, 2), directorySize = get(eocd + 12, 4), directory = get(eocd + 16, 4);
    uint64_t directoryEnd = eocd;
    if (eocd >= 20 && get(eocd - 20, 4) == 0x07064b50) {
        const uint64_t locator = eocd - 20, z = get(locator + 8, 8);
        if (!within(z, 56, locator) || get(z, 4) != 0x06064b50) return "the Zip64 locator names no Zip64 end record\n";
        if (get(z + 4, 8) != locator - z - 12) problems += "the Zip64 end record does not end at its locator\n";
        entries = get(z + 32, 8);
        directorySize = get(z + 40, 8);
        directory = get(z + 48, 8);
        directoryEnd = z;
    } else if (entries == 0xFFFF || directorySize == kMax32 || directory == kMax32) {
        return "the end record needs a Zip64 end record, and none stands before it\n";
    }
    if (!within(directory, directorySize, size))
        return "the directory (" + std::to_string(directory) + ", " + std::to_string(directorySize) +
               " bytes) lies beyond the file\n";
    if (directory + directorySize != directoryEnd)
        problems += "the directory ends at " + std::to_string(directory + directorySize) +
                    ", the end records start at " + std::to_string(directoryEnd) + "\n";

    struct Span {
        uint64_t start, end;
        std::string name;
    };
    std::vector<Span> spans;
    uint64_t at = directory, count = 0;
    const uint64_t end = directory + directorySize;
    while (at < end) {
        if (!within(at, 46, end) || get(at, 4) != 0x02014b50) {
            problems += "no central record at " + std::to_string(at) + "\n";
            break;
        }
        const uint64_t nameLength = get(at + 28, 2), extraLength = get(at + 30, 2), commentLength = get(at + 32, 2);
        const uint64_t recordSize = 46 + nameLength + extraLength + commentLength;
        if (!within(at, recordSize, end)) {
            problems += "the central record at " + std::to_string(at) + " runs past the directory\n";
            break;
        }
        const std::string name = b.substr(static_cast<size_t>(at + 46), static_cast<size_t>(nameLength));
        const uint64_t crc = get(at + 16, 4);
        uint64_t packed = get(at + 20, 4), unpacked = get(at + 24, 4), local = get(at + 42, 4);
        // The Zip64 field holds, in this order, the values whose fields are full.
        const uint64_t extraEnd = at + 46 + nameLength + extraLength;
        for (uint64_t e = at + 46 + nameLength; e + 4 <= extraEnd;) {
            const uint64_t length = get(e + 2, 2);
            if (length > extraEnd - e - 4) break;
            if (get(e, 2) == 1) {
                uint64_t p = e + 4;
                for (uint64_t* v : {&unpacked, &packed, &local}) {
                    if (*v != kMax32) continue;
                    if (p + 8 > e + 4 + length) break;
                    *v = get(p, 8);
                    p += 8;
                }
                break;
            }
            e += 4 + length;
        }
        at += recordSize;
        ++count;
        if (unpacked == kMax32 || packed == kMax32 || local == kMax32) {
            problems += name + ": its record lacks a Zip64 value\n";
            continue;
        }
        if (!within(local, 30, size) || get(local, 4) != 0x04034b50) {
            problems += name + ": no local header at " + std::to_string(local) + "\n";
            continue;
        }
        const uint64_t localName = get(local + 26, 2), localExtra = get(local + 28, 2);
        const uint64_t data = local + 30 + localName + localExtra;
        if (!within(data, packed, size)) {
            problems += name + ": its data run past the end of the file\n";
            continue;
        }
        Span span{local, data + packed, name};
        if (get(local + 6, 2) & 0x0008) {
            // Eight-byte sizes behind a local Zip64 field, or where a size needs them.
            bool wide = packed >= kMax32 || unpacked >= kMax32;
            for (uint64_t e = local + 30 + localName; e + 4 <= data;) {
                const uint64_t length = get(e + 2, 2);
                if (length > data - e - 4) break;
                wide = wide || get(e, 2) == 1;
                e += 4 + length;
            }
            // Signed, else unsigned (whose CRC may read as the signature);
            // either way the record's values.
            uint64_t descriptor = 0;
            for (const uint64_t skip : {4, 0}) {
                const uint64_t length = skip + (wide ? 20 : 12), v = span.end + skip;
                if (!within(span.end, length, size) || (skip && get(span.end, 4) != 0x08074b50)) continue;
                if (get(v, 4) == crc && (wide ? get(v + 4, 8) == packed && get(v + 12, 8) == unpacked
                                              : get(v + 4, 4) == packed && get(v + 8, 4) == unpacked)) {
                    descriptor = length;
                    break;
                }
            }
            if (!descriptor)
                problems +=
                    name + ": no data descriptor with its record's values at " + std::to_string(span.end) + "\n";
            span.end += descriptor;
        }
        spans.push_back(span);
    }
    if (count != entries)
        problems += "the directory holds " + std::to_string(count) + " records, the end record says " +
                    std::to_string(entries) + "\n";

    std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.start < y.start; });
    uint64_t covered = 0;
    for (const Span& s : spans) {
        if (s.start > covered)
            problems += "bytes " + std::to_string(covered) + " to " + std::to_string(s.start) + " before " + s.name +
                        " are no listed entry's\n";
        if (s.start < covered)
            problems +=
                s.name + " at " + std::to_string(s.start) + " overlaps what ends at " + std::to_string(covered) + "\n";
        covered = std::max(covered, s.end);
    }
    if (covered < directory)
        problems += "bytes " + std::to_string(covered) + " to " + std::to_string(directory) +
                    " before the directory are no listed entry's\n";
    if (covered > directory)
        problems += "the entries run to " + std::to_string(covered) + ", into the directory at " +
                    std::to_string(directory) + "\n";
    return problems;
}

// Empty when every tool agrees; else what went wrong. into: an empty folder
// for 7-Zip's extraction.
inline std::string oneCopyProblems(const std::string& path, const std::string& password, const std::string& into) {
    std::ifstream whole(path, std::ios::binary);
    std::string problems = tilingProblems(std::string(std::istreambuf_iterator<char>(whole), {}));
    const std::string pw = password.empty() ? std::string() : " '-p" + password + "'";
    CommandResult listed = run("python3 -c 'import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "print(min(i.header_offset for i in z.infolist()))\n"
                               "for n in sorted(z.namelist()): print(n)' '" +
                               path + "'");
    std::vector<std::string> zipfileNames;
    std::istringstream lines(listed.output);
    std::string line, firstOffset;
    std::getline(lines, firstOffset);
    while (std::getline(lines, line)) zipfileNames.push_back(line);
    if (listed.status != 0 || zipfileNames.empty()) return problems + "zipfile: " + listed.output;
    if (firstOffset != "0") problems += "the first local header is no listed entry's (" + firstOffset + ")\n";
    std::ifstream head(path, std::ios::binary);
    char magic[4] = {};
    head.read(magic, 4);
    if (std::string(magic, 4) != std::string("PK\x03\x04", 4)) problems += "the file does not begin with PK\\3\\4\n";

    const CommandResult sevenList = run("7zz l -slt" + pw + " '" + path + "' </dev/null");
    std::vector<std::string> sevenNames;
    std::istringstream sevenLines(sevenList.output);
    bool entries = false;
    while (std::getline(sevenLines, line)) {
        if (line == "----------") entries = true;
        if (entries && line.compare(0, 7, "Path = ") == 0) sevenNames.push_back(line.substr(7));
    }
    std::sort(sevenNames.begin(), sevenNames.end());
    // 7-Zip lists a folder entry without its closing slash.
    std::vector<std::string> listedNames = zipfileNames;
    for (std::string& n : listedNames)
        if (!n.empty() && n.back() == '/') n.pop_back();
    std::sort(listedNames.begin(), listedNames.end());
    if (sevenList.status != 0 || sevenNames != listedNames) {
        problems += "7zz l lists:";
        for (const std::string& n : sevenNames) problems += " " + n;
        problems += "\nzipfile lists:";
        for (const std::string& n : zipfileNames) problems += " " + n;
        problems += "\n";
    }

    const CommandResult extracted = run("7zz x" + pw + " '-o" + into + "' '" + path + "' </dev/null");
    if (extracted.status != 0) problems += "7zz x: " + std::to_string(extracted.status) + " " + extracted.output;
    KWFxZipArchive zip;
    try {
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
        for (const std::string& name : zipfileNames) {
            const size_t index = zip.FindFile(name);
            if (index == KWFxZipArchive::NOT_FOUND) {
                problems += "not found: " + name + "\n";
                continue;
            }
            // Plain entries are read without the password, which refuses them.
            zip.SetPassword(zip.GetEntryEncryptionMethod(index) == KWFxZipArchive::ENC_NONE ? "" : password);
            // Another writer's folder entry ("UserData/") is a folder there.
            if (name.back() == '/') {
                struct stat st = {};
                if (stat((into + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    problems += "no folder extracted: " + name + "\n";
                continue;
            }
            void* data = nullptr;
            size_t size = 0;
            zip.Extract(index, &data, &size);
            const std::string expected(static_cast<const char*>(data), size);
            std::free(data);
            std::ifstream file(into + "/" + name, std::ios::binary);
            const std::string got((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.good() && !file.eof()) problems += "not extracted: " + name + "\n";
            if (got != expected) problems += "extracted other bytes: " + name + "\n";
        }
    } catch (const KWFxZipException& e) {
        problems += "the ZIP layer: " + e.GetErrorDescription() + "\n";
    }
    return problems;
}

} // namespace qentest
