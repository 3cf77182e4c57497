#pragma once

// What other ZIP tools make of an archive this SDK wrote: Python's zipfile
// and `7zz l` list the same entries (7-Zip also walks the local headers, so
// an unlisted copy of an entry shows up there), the file begins with a
// listed entry's local header, and `7zz x` without -y and with no terminal
// (it would ask before overwriting a name extracted twice) extracts every
// entry, each equal to what the ZIP layer reads with the password.

#include "KWFxZipArchive.h"
#include "RunCommand.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qentest {

// Empty when every tool agrees; else what went wrong. into: an empty folder
// for 7-Zip's extraction.
inline std::string oneCopyProblems(const std::string& path, const std::string& password, const std::string& into) {
    std::string problems;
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
    if (listed.status != 0 || zipfileNames.empty()) return "zipfile: " + listed.output;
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
    if (sevenList.status != 0 || sevenNames != zipfileNames) {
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
