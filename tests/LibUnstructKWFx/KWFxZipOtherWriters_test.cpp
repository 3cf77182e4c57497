// Archives other writers make, read by the ZIP layer's own reader: 7-Zip's
// methods and AES key lengths, names not flagged UTF-8 (libzip reads them
// as the independent reference), and directories whose names collide in
// libzip's name hash.

#include "KWFxZipArchive.h"

#include "KWFxTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kw_fx_zip_other_writers_test {
namespace {

using kwfxtest::randomBytes;
using kwfxtest::run;

// The archive at path, or (fromMemory) a memory file of its bytes, open for
// reading with the password; null with *refusal where it is refused.
struct Opened {
    KWFxZipMemFile* memory = nullptr;
    KWFxZipArchive zip;
    Opened(const std::string& path, bool fromMemory, const std::string& password) {
        zip.SetPassword(password);
        if (fromMemory) {
            const std::string bytes = TempDir::read(path);
            memory = new KWFxZipMemFile(bytes.data(), bytes.size());
            memory->AddRef();
            zip.Open(memory, KWFxZipArchive::OPEN_READONLY);
        } else {
            zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        }
    }
    ~Opened() {
        zip.Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
        if (memory) memory->Release();
    }
};

// The entry's bytes, or its refusal in brackets.
std::string read(KWFxZipArchive& zip, size_t index) {
    try {
        const std::vector<unsigned char> bytes = kwfxtest::extractEntry(zip, index);
        return std::string(bytes.begin(), bytes.end());
    } catch (const KWFxZipException& e) {
        return "[" + e.GetErrorDescription() + "]";
    }
}

// 7-Zip's stored, deflated and bzip2 entries, plain and under each AES key
// length (7-Zip writes AE-2, without a CRC, for some of them: those too
// read), with the right, a wrong and no password, from a path and from
// memory; straight into a buffer of the entry's size too.
TEST(KWFxZipOtherWriters, ReadsEveryMethodAndKeyLengthOf7Zip) {
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i) + " of some text\n";
    const std::vector<unsigned char> noise = randomBytes(70000, 5);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.txt", ""},
        {"small.txt", "tiny"},
        {"nineteen.txt", std::string(19, 'x')},
        {"noise.bin", std::string(noise.begin(), noise.end())},
        {"text.txt", text}};
    const std::string source = dir / "source";
    ASSERT_EQ(run("mkdir -p '" + source + "'").status, 0);
    std::string list;
    for (const auto& f : files) {
        dir.write("source/" + f.first, f.second);
        list += " '" + f.first + "'";
    }
    for (const char* method : {"Copy", "Deflate", "BZip2"}) {
        for (const char* cipher : {"", "AES128", "AES192", "AES256"}) {
            SCOPED_TRACE(std::string(method) + " " + cipher);
            const std::string path = dir / (std::string(method) + cipher + ".zip");
            const std::string encrypt = *cipher ? std::string(" -mem=") + cipher + " -ppw" : "";
            ASSERT_EQ(run("cd '" + source + "' && 7zz a -tzip -mm=" + method + encrypt + " '" + path + "'" + list)
                          .status,
                      0);
            for (const bool fromMemory : {false, true}) {
                for (const char* password : {"pw", "wrong", ""}) {
                    if (!*cipher && *password) continue;
                    SCOPED_TRACE(std::string(fromMemory ? "memory" : "path") + ", password '" + password + "'");
                    Opened opened(path, fromMemory, password);
                    KWFxZipArchive& zip = opened.zip;
                    ASSERT_EQ(zip.GetCount(), files.size());
                    for (const auto& f : files) {
                        const size_t index = zip.FindFile(f.first);
                        ASSERT_NE(index, KWFxZipArchive::NOT_FOUND) << f.first;
                        const std::string expected = !*cipher || std::string(password) == "pw" ? f.second
                                                     : *password ? "[Wrong password provided]"
                                                                 : "[No password provided]";
                        EXPECT_EQ(read(zip, index), expected) << f.first;
                        if (f.second.empty() || expected != f.second) continue;
                        std::string into(f.second.size(), '\0');
                        if (zip.ExtractInto(index, &into[0], into.size())) {
                            EXPECT_EQ(into, f.second) << f.first;
                        }
                    }
                }
            }
        }
    }
}

// A small archive of empty stored entries with the given names, none
// flagged UTF-8; with a Zip64 end record where the count needs one.
std::string archiveBytes(const std::vector<std::string>& names) {
    std::string out, central;
    const auto put16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>((v >> 8) & 0xff);
    };
    const auto put32 = [&](std::string& s, uint32_t v) {
        put16(s, v & 0xffff);
        put16(s, v >> 16);
    };
    const auto put64 = [&](std::string& s, uint64_t v) {
        put32(s, static_cast<uint32_t>(v));
        put32(s, static_cast<uint32_t>(v >> 32));
    };
    for (const std::string& name : names) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50);
        for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) put16(out, v);
        for (int i = 0; i < 3; ++i) put32(out, 0);
        put16(out, static_cast<uint32_t>(name.size()));
        put16(out, 0);
        out += name;
        put32(central, 0x02014b50);
        for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x21u}) put16(central, v);
        for (int i = 0; i < 3; ++i) put32(central, 0);
        put16(central, static_cast<uint32_t>(name.size()));
        for (int i = 0; i < 4; ++i) put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    const uint64_t start = out.size(), count = names.size();
    out += central;
    const bool zip64 = count >= 0xffff;
    if (zip64) {
        const uint64_t end64 = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, central.size());
        put64(out, start);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, end64);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, zip64 ? 0xffff : static_cast<uint32_t>(count));
    put16(out, zip64 ? 0xffff : static_cast<uint32_t>(count));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, static_cast<uint32_t>(start));
    put16(out, 0);
    return out;
}

// Names neither ASCII nor UTF-8 are taken from code page 437, as libzip
// takes them: every byte value after one that rules out UTF-8, and names
// that are ASCII or UTF-8 without the flag, as they are.
TEST(KWFxZipOtherWriters, NamesNotFlaggedUtf8ReadAsLibzipReadsThem) {
    std::vector<std::string> names = {"plain.txt", "caf\xc3\xa9.txt", "tab\tand\x7f"};
    for (int b = 1; b < 256; ++b) names.push_back(std::string("\x81") + static_cast<char>(b) + ".dat");
    TempDir dir;
    const std::string path = dir.write("names.zip", archiveBytes(names));
    int error = 0;
    zip_t* reference = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_TRUE(reference != nullptr);
    for (const bool fromMemory : {false, true}) {
        Opened opened(path, fromMemory, "");
        ASSERT_EQ(opened.zip.GetCount(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            zip_stat_t st;
            ASSERT_EQ(zip_stat_index(reference, i, 0, &st), 0);
            EXPECT_EQ(*opened.zip.GetEntryName(i), std::string(st.name)) << i;
        }
        EXPECT_EQ(*opened.zip.GetEntryName(0), "plain.txt");
        EXPECT_EQ(*opened.zip.GetEntryName(1), "caf\xc3\xa9.txt");
        // 0x81 0x41: "ü" and "A".
        EXPECT_EQ(*opened.zip.GetEntryName(3 + 0x40), "\xc3\xbc" "A.dat");
        EXPECT_NE(opened.zip.FindFile("\xc3\xbc\xc3\xa9.dat"), KWFxZipArchive::NOT_FOUND);
    }
    zip_discard(reference);
}

// libzip's name hash (djb2: h = 33 h + c from 5381) cannot tell the blocks
// "ab" and "bA" apart: a directory of names made of them, or of names that
// share only the low bits of that hash (a slot of its table), made libzip's
// open walk one chain for every name. The layer's open reads the tail, the
// directory and each local header once: such names open in about the time
// of ordinary ones, from a path and from memory.
TEST(KWFxZipOtherWriters, CollidingNamesOpenAsFastAsOrdinaryOnes) {
    const size_t kBits = 17, kCount = size_t(1) << kBits;
    std::vector<std::string> sameHash, sameSlot, ordinary;
    for (size_t i = 0; i < kCount; ++i) {
        std::string name;
        for (size_t k = 0; k < kBits; ++k) name += (i >> k) & 1 ? "bA" : "ab";
        sameHash.push_back(name);
        // A prefix of its own, then four characters that bring the hash's
        // low 18 bits to 0.
        std::string prefix = "n" + std::to_string(1000000 + i) + "_";
        uint32_t h = 5381;
        for (const unsigned char c : prefix) h = h * 33 + c;
        const uint32_t mask = (1u << 18) - 1, base = h * 33 * 33 * 33 * 33 + 32u * (35937 + 1089 + 33 + 1);
        uint32_t u = (0u - base) & mask;
        const uint32_t d1 = u / 35937;
        u -= d1 * 35937;
        const uint32_t d2 = u / 1089;
        u -= d2 * 1089;
        const uint32_t d3 = u / 33, d4 = u % 33;
        for (const uint32_t d : {d1, d2, d3, d4}) prefix += static_cast<char>(32 + d);
        sameSlot.push_back(prefix);
        ordinary.push_back("Database000/Nodes/Nodes" + std::to_string(1000000 + i) + ".dat");
    }
    TempDir dir;
    double seconds[3] = {};
    int k = 0;
    for (const std::vector<std::string>* names : {&ordinary, &sameHash, &sameSlot}) {
        const std::string path = dir.write("names" + std::to_string(k) + ".zip", archiveBytes(*names));
        for (const bool fromMemory : {false, true}) {
            const auto start = std::chrono::steady_clock::now();
            Opened opened(path, fromMemory, "");
            seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ASSERT_EQ(opened.zip.GetCount(), kCount);
            EXPECT_EQ(opened.zip.FindFile(names->back()), kCount - 1);
            EXPECT_EQ(opened.zip.FindFile((*names)[kCount / 3]), kCount / 3);
        }
        ++k;
    }
    // The check on the hash above, done once here: every name of the slot
    // file lands in the same slot.
    uint32_t h = 5381;
    for (const unsigned char c : sameSlot[12345]) h = h * 33 + c;
    EXPECT_EQ(h & ((1u << 18) - 1), 0u);
    // libzip took minutes for either file; a generous bound, far from it.
    for (int i = 1; i < 3; ++i) EXPECT_LT(seconds[i], 3 * seconds[0] + 5) << i;
}

} // namespace
} // namespace kw_fx_zip_other_writers_test
