// Archives written through the public interface, checked by Debian's tools:
// Info-ZIP's unzip (which cannot read AES entries, so plain archives only),
// 7-Zip with the password, and Python's zipfile; and archives Python's
// zipfile streams, read back. Whatever the caller's bytes hold (a texture
// whose pixels carry another directory's end record), the archive opens.
// Whatever a session rewrote (the main document, a retried close's case
// documents, a user text or image added again), the archive holds one copy
// of each entry, which 7-Zip lists and extracts as zipfile lists it.

#include "FormatApiTestSupport.h"
#include "HostileTails.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxGeometryBlock.h"
#include "OneCopyCheck.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace third_party_archive_check_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::NodeBlock;
using qen::kwfx::StateInfoBlock;

// The kernel's geometry block, one geometry of one part for state 1, as
// the database writes any block.
class Geometry : public Block {
public:
    Geometry() : Block(3), m_kernel(new KWFxGeometryBlock(nullptr, 3)) {
        m_kernel->AddRef();
        m_kernel->SetGeometryCountPerState(1);
        KWFxGeometryBlockState* state = new KWFxGeometryBlockState(1, 1);
        state->AddPart(0, KWFxGeometryBlockPart(1, 2, KWFX_BLOCK_ELEMENTS));
        m_kernel->AddState(state);
    }
    ~Geometry() override { m_kernel->Release(); }
    KWFxBlock* internal_kwfxBlock() const override { return m_kernel; }

private:
    KWFxGeometryBlock* m_kernel;
};

class ThirdPartyArchiveCheck : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    // A database, a case and a user text file.
    static void write(const std::string& path, const Str& password) {
        PtrRef<File> file(new File);
        FileSettings settings;
        settings.password = password;
        settings.vendorName = "Vendor";
        settings.applicationName = "Check";
        ASSERT_TRUE(file->create(path.c_str(), settings));

        PtrRef<Database> database(new Database(file.get(), "Model", 0));
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        ASSERT_TRUE(states->addStateInfo(1, "first", 0.5f, StateInfoBlock::TIME));
        ASSERT_TRUE(database->writeBlock(states.get()));
        PtrRef<NodeBlock> nodes(new NodeBlock(1, true));
        ASSERT_TRUE(nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4}));
        ASSERT_TRUE(database->writeBlock(nodes.get()));
        PtrRef<Geometry> geometry(new Geometry);
        ASSERT_TRUE(database->writeBlock(geometry.get()));

        PtrRef<qen::Image> image;
        PtrRef<Case> view = formatapitest::addSampleCase(file.get(), &image);
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->addImage("steel", image.get()));

        ASSERT_TRUE(file->addUserTextFile("notes", Str(L"solver input \u00fc")));
        ASSERT_TRUE(file->close());
    }

    // Python's zipfile: every entry with its encryption flag, and for a
    // plain archive the result of testing every CRC.
    static std::string zipfileListing(const std::string& path) {
        return formatapitest::run("'" + std::string(QEN_PYTHON3) +
                                  "' -c 'import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                                  "    print(i.filename, i.flag_bits & 1)\n"
                                  "if not any(i.flag_bits & 1 for i in z.infolist()): print(\"testzip\", "
                                  "z.testzip())' '" +
                                  path + "'");
    }

    TempDir m_dir;
};

// Every entry of the archive written, in name order.
const char* const kEntries[] = {
    "Case0/Case.xml",
    "Case0/Description.html",
    "Case0/KWFxProperties.xml",
    "Case0/Snapshot.jpeg",
    "Case0/Textures/PartTexture_steel.raw",
    "Database000/Database-TOC.xml",
    "Database000/Database.xml",
    "Database000/Geometry/Geometry0003.xml",
    "Database000/Nodes/Nodes0001-IDs.dat",
    "Database000/Nodes/Nodes0001.dat",
    "Database000/Nodes/Nodes0001.xml",
    "Database000/StateInfo/StateInfo0001.xml",
    "KWF.xml",
    "UserData/notes.txt",
};

std::string expectedListing(bool encrypted) {
    std::string listing;
    for (const char* entry : kEntries) listing += std::string(entry) + (encrypted ? " 1\n" : " 0\n");
    return encrypted ? listing : listing + "testzip None\n";
}

TEST_F(ThirdPartyArchiveCheck, PlainArchive) {
    const std::string path = m_dir / "plain.kwfx";
    write(path, Str());

    int status = -1;
    const std::string tested = formatapitest::run("unzip -t '" + path + "'", &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;

    // Every CRC checks out.
    EXPECT_EQ(zipfileListing(path), expectedListing(false));
}

TEST_F(ThirdPartyArchiveCheck, EncryptedArchive) {
    const std::string path = m_dir / "secret.kwfx";
    write(path, "s3cret pw");

    int status = -1;
    const std::string tested = formatapitest::run("7zz t '-ps3cret pw' '" + path + "'", &status);
    EXPECT_EQ(status, 0) << tested;
    EXPECT_NE(tested.find("Everything is Ok"), std::string::npos) << tested;
    formatapitest::run("7zz t -pwrong '" + path + "'", &status);
    EXPECT_NE(status, 0);

    // Every entry is listed, and every one is encrypted.
    EXPECT_EQ(zipfileListing(path), expectedListing(true));

    // And it reads back through the library with the password.
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(path.c_str(), "s3cret pw"));
    ASSERT_EQ(file->fileCaseCount(), 1u);
    EXPECT_EQ(file->fileCase(0)->description(), Str("<h1>Stress</h1>"));
    EXPECT_EQ(file->fileCase(0)->imageCount(), 1u);
    PtrRef<const qen::Image> snapshot(file->fileCase(0)->snapshot());
    ASSERT_NE(snapshot.get(), nullptr);
    EXPECT_EQ(snapshot->width(), 16u);
    ASSERT_EQ(file->userTextFileCount(), 1u);
    EXPECT_EQ(file->userTextFileContent(0), Str(L"solver input \u00fc"));
    EXPECT_TRUE(file->close());
}

// Pixels (RGB, one row) that carry a central record and behind it an end
// record listing it at directoryAt: another directory inside the texture's
// entry, the rest noise that does not compress. The record names the local
// header at 0 as "x.txt", which is the main document's: no reader could
// take that directory for the archive's.
std::vector<unsigned char> decoyPixels(size_t pixels, uint32_t directoryAt) {
    std::vector<unsigned char> rgb(pixels * 3);
    std::mt19937 random(7);
    for (unsigned char& b : rgb) b = static_cast<unsigned char>(random() >> 24);
    const auto put = [&](size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) rgb[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    const size_t record = rgb.size() - 300, recordSize = 46 + 5;
    put(record, 0x02014b50, 4);
    put(record + 4, 20, 2);
    put(record + 6, 20, 2);
    for (size_t i = 8; i < 46; ++i) rgb[record + i] = 0;
    put(record + 20, 3, 4);
    put(record + 24, 3, 4);
    put(record + 28, 5, 2);
    for (size_t i = 0; i < 5; ++i) rgb[record + 46 + i] = static_cast<unsigned char>("x.txt"[i]);
    const size_t end = record + recordSize;
    put(end, 0x06054b50, 4);
    put(end + 4, 0, 4);
    put(end + 8, 1, 2);
    put(end + 10, 1, 2);
    put(end + 12, recordSize, 4);
    put(end + 16, directoryAt, 4);
    put(end + 20, 0, 2);
    return rgb;
}

// Pixels (RGB, one row) holding, behind 64 bytes of noise, a local header
// named "p" with no data, a directory of records naming it, and ends end
// records each naming that directory, the rest noise; base: where pixel 0
// lies in the file. The record at other names it as "q" (none where other
// is records): no reader takes a directory with such a record.
std::vector<unsigned char> directoryPixels(size_t records, size_t ends, size_t other, uint32_t base) {
    const size_t local = 64, directory = local + 31, directorySize = 47 * records;
    const size_t pixels = (directory + directorySize + 22 * ends + 64) / 3 + 1;
    std::vector<unsigned char> rgb(pixels * 3);
    std::mt19937 random(11);
    for (unsigned char& b : rgb) b = static_cast<unsigned char>(random() >> 24);
    size_t at = local;
    const auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) rgb[at++] = static_cast<unsigned char>(i < 8 ? value >> (8 * i) : 0);
    };
    // Version 20, stored, the time 0 of 1 January 1980, CRC and sizes 0.
    put(0x04034b50, 4);
    put(20, 2);
    put(0, 4);
    put(0, 2);
    put(0x21, 2);
    put(0, 12);
    put(1, 2);
    put(0, 2);
    put('p', 1);
    for (size_t i = 0; i < records; ++i) {
        put(0x02014b50, 4);
        put(20, 2);
        put(20, 2);
        put(0, 4);
        put(0, 2);
        put(0x21, 2);
        put(0, 12);
        put(1, 2);
        put(0, 12);
        put(base + local, 4);
        put(i == other ? 'q' : 'p', 1);
    }
    for (size_t i = 0; i < ends; ++i) {
        put(0x06054b50, 4);
        put(0, 4);
        put(records, 2);
        put(records, 2);
        put(directorySize, 4);
        put(base + directory, 4);
        put(0, 2);
    }
    return rgb;
}

bool saidIn(const std::vector<std::string>& logged, const char* text) {
    for (const std::string& line : logged)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

const char* const kBeyondTheCheck = "written bytes hold end records naming more directory records than are checked";

// Pixels (RGB, one row) holding, behind 64 bytes of noise, the bytes made
// for where they lie (base: where pixel 0 lies in the file), the rest noise.
std::vector<unsigned char> tailPixels(uint32_t base, const std::function<std::string(uint64_t)>& bytesAt) {
    const std::string bytes = bytesAt(uint64_t(base) + 64);
    std::vector<unsigned char> rgb((64 + bytes.size() + 64) / 3 * 3 + 3);
    std::mt19937 random(13);
    for (unsigned char& b : rgb) b = static_cast<unsigned char>(random() >> 24);
    std::copy(bytes.begin(), bytes.end(), rgb.begin() + 64);
    return rgb;
}

// A texture whose pixels hold other directories' end records, written in a
// create. Where no reader could take any of them for the archive's (a
// record names its local header by another name), however many end records
// name one directory, the close and the open succeed, the texture reads
// back equal, and every other reader reads the archive. One that could (its
// records match) fails the close, and nothing is left at the path; so does
// one whose records are more than the close's check reads, which says so.
TEST_F(ThirdPartyArchiveCheck, TexturesHoldingEndRecordsOfOtherDirectories) {
    const char* const anotherDirectory = "written bytes would read as another directory";
    const char* const beyondTheCheck = kBeyondTheCheck;
    struct Decoy {
        const char* name;
        int level;
        // The pixels, pixel 0 where given in the file.
        std::function<std::vector<unsigned char>(uint32_t base)> pixels;
        const char* refusal; // null: the close succeeds
    };
    // One record behind an end record, naming the local header at 0 as
    // "x.txt", at the default level too (where noise is stored too, in
    // deflate's stored blocks).
    const auto oneRecord = [](uint32_t base) { return decoyPixels(3000, base + 3000 * 3 - 300); };
    const Decoy decoys[] = {
        {"an end record naming a record of another name, stored", 0, oneRecord, nullptr},
        {"an end record naming a record of another name, default level", -1, oneRecord, nullptr},
        {"60 end records naming one directory of 300 records, the last of another name", 0,
         [](uint32_t base) { return directoryPixels(300, 60, 299, base); }, nullptr},
        {"an end record naming a directory of 300 matching records", 0,
         [](uint32_t base) { return directoryPixels(300, 1, 300, base); }, anotherDirectory},
        {"60 end records naming one directory of 300 matching records", 0,
         [](uint32_t base) { return directoryPixels(300, 60, 300, base); }, anotherDirectory},
        {"an end record naming a directory of 17,000 records, the last of another name", 0,
         [](uint32_t base) { return directoryPixels(17000, 1, 16999, base); }, beyondTheCheck},
        // Each record is read once, but looked up again for each end record
        // naming it: a million times at most.
        {"80 end records naming one directory of 16,000 records, the last of another name", 0,
         [](uint32_t base) { return directoryPixels(16000, 80, 15999, base); }, beyondTheCheck},
        // The check of them stops at the first record; libzip, which once
        // read every directory whole first (24 million records), weighs the
        // archive's own end record alone.
        {"1,518 end records naming one directory of 16,000 records, the first of another name", 0,
         [](uint32_t base) { return directoryPixels(16000, 1518, 0, base); }, nullptr},
        // What would have kept libzip's open busy for minutes: directories
        // of two records of 16,383 extra fields each, naming a local header
        // of as many (also with an empty directory's end record hidden in
        // the second record's comment), or a directory running past the
        // length its end records state.
        {"1,000 end records naming two records of 16,383 extra fields", 0,
         [](uint32_t base) { return tailPixels(base, [](uint64_t at) {
                                 return hostiletails::manyFieldsDirectory(16383, 1000, at);
                             }); },
         nullptr},
        {"1,000 end records naming two records of 16,383 extra fields, an end record in a record's comment", 0,
         [](uint32_t base) { return tailPixels(base, [](uint64_t at) {
                                 return hostiletails::manyFieldsDirectory(16383, 1000, at, true);
                             }); },
         nullptr},
        {"2,000 end records naming a directory running past their length", 0,
         [](uint32_t base) { return tailPixels(base, [](uint64_t at) {
                                 return hostiletails::pastItsLengthDirectory(10000, 2000, at);
                             }); },
         nullptr},
    };
    for (const Decoy& decoy : decoys) {
        SCOPED_TRACE(decoy.name);
        // Each row apart: a failed assertion ends its row only.
        [&] {
            const std::string path = m_dir / ("decoy" + std::to_string(&decoy - decoys) + ".kwfx");
            formatapitest::LogCapture log;
            const auto write = [&](const std::vector<unsigned char>& rgb) {
                PtrRef<File> file(new File);
                FileSettings settings;
                settings.compressionLevel = decoy.level;
                EXPECT_TRUE(file->create(path.c_str(), settings));
                PtrRef<Case> view(new Case(file.get(), "View", 0, 0));
                PtrRef<qen::Image> image(new qen::Image);
                image->setFromRgb(rgb.data(), static_cast<unsigned int>(rgb.size() / 3), 1);
                EXPECT_TRUE(view->addImage("decoy", image.get()));
                return file->close();
            };
            // Written once as noise to learn where the pixels land, then with
            // the records naming what lies there.
            std::vector<unsigned char> rgb = decoy.pixels(0);
            const std::vector<unsigned char> noise(rgb.begin(), rgb.begin() + 64);
            std::vector<unsigned char> noisy = rgb;
            std::mt19937 random(5);
            for (size_t i = 64; i < noisy.size(); ++i) noisy[i] = static_cast<unsigned char>(random() >> 24);
            ASSERT_TRUE(write(noisy));
            const size_t base = TempDir::read(path).find(std::string(noise.begin(), noise.end()));
            ASSERT_NE(base, std::string::npos) << "the pixels are not in the file as they are";
            ASSERT_EQ(log.take(), std::vector<std::string>());
            rgb = decoy.pixels(static_cast<uint32_t>(base));
            std::remove(path.c_str());
            const bool closed = write(rgb);
            const std::vector<std::string> logged = log.take();
            if (decoy.refusal) {
                EXPECT_FALSE(closed);
                EXPECT_TRUE(saidIn(logged, decoy.refusal)) << ::testing::PrintToString(logged);
                EXPECT_FALSE(TempDir::exists(path));
                return;
            }
            ASSERT_TRUE(closed) << ::testing::PrintToString(logged);
            const std::string bytes = TempDir::read(path);
            ASSERT_EQ(bytes.compare(base, rgb.size(), std::string(rgb.begin(), rgb.end())), 0);
            ASSERT_NE(bytes.rfind("PK\x05\x06", bytes.size() - 22), std::string::npos);
            ASSERT_LT(bytes.size() - bytes.rfind("PK\x05\x06", bytes.size() - 22), 65536u);

            PtrRef<File> file(new File);
            ASSERT_TRUE(file->open(path.c_str())) << ::testing::PrintToString(log.take());
            ASSERT_EQ(file->fileCaseCount(), 1u);
            ASSERT_EQ(file->fileCase(0)->imageCount(), 1u);
            PtrRef<const qen::Image> image(file->fileCase(0)->image(0));
            ASSERT_NE(image.get(), nullptr);
            PtrRef<qen::Image> expected(new qen::Image);
            const size_t pixels = rgb.size() / 3;
            expected->setFromRgb(rgb.data(), static_cast<unsigned int>(pixels), 1);
            ASSERT_EQ(image->width(), pixels);
            EXPECT_EQ(std::memcmp(image->rawPointer(), expected->rawPointer(), pixels * 4), 0);
            EXPECT_TRUE(file->close());

            int status = -1;
            const std::string tested = formatapitest::run("unzip -t '" + path + "'", &status);
            EXPECT_EQ(status, 0) << tested;
            formatapitest::run("7zz t '" + path + "'", &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(formatapitest::python(path, "import sys, zipfile\n"
                                                  "print(zipfile.ZipFile(sys.argv[1]).testzip())\n"),
                      "None\n");
        }();
    }
}

std::string littleEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

uint32_t get32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// An end record of one disk listing count records of size bytes at offset,
// without a comment.
std::string endRecord(uint32_t count, uint32_t size, uint32_t offset) {
    return littleEndian(0x06054b50, 4) + littleEndian(0, 4) + littleEndian(count, 2) + littleEndian(count, 2) +
           littleEndian(size, 4) + littleEndian(offset, 4) + littleEndian(0, 2);
}

// The archive at path with a comment added, as another writer adds one: the
// library writes none, so its end record ends the file.
std::string withComment(const std::string& path, const std::string& comment) {
    std::string bytes = TempDir::read(path);
    bytes.replace(bytes.size() - 2, 2, littleEndian(comment.size(), 2));
    return bytes + comment;
}

// An archive the library writes at level 0, of a case whose 32 x 32 texture
// holds in its pixels, behind 64 bytes of noise, the local header of a
// "KWF.xml" of other text, and 64 bytes of noise further a central record
// naming it, whose comment runs on to an end record that another writer's
// comment holds, naming that record by its size. Such an end record, text
// behind it, its offset naming noise 32 bytes before the record (as a
// reader that places the directory by its size takes it: 32 bytes
// prepended), is what Python's zipfile and Info-ZIP's unzip take for the
// archive's: they read that "KWF.xml" alone. The library's checks of other
// directories pass it by: no central record lies at its offset.
TEST_F(ThirdPartyArchiveCheck, CommentsHoldingEndRecordsOtherReadersTake) {
    const std::string path = m_dir / "texture.kwfx";
    const std::string fake = "<?xml version=\"1.0\"?>\n<KWF>another archive's main document</KWF>\n";
    // Text behind the end record too: it does not end the file as the
    // archive's does (which would leave it open which is meant).
    const std::string prefix = "added by another writer ", suffix = " and text";
    const size_t local = 64, central = local + 30 + 7 + fake.size() + 64;
    // What base (where pixel 0 lies) and the archive's size make of the
    // pixels and of the end record the comment holds.
    const auto pixels = [&](uint64_t base, uint64_t size, std::string* end) {
        std::vector<unsigned char> rgb(32 * 32 * 3);
        std::mt19937 random(17);
        for (unsigned char& b : rgb) b = static_cast<unsigned char>(random() >> 24);
        uint32_t crc = 0xffffffff;
        for (const unsigned char c : fake) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
        crc = ~crc;
        const uint64_t endAt = size + prefix.size(), directory = base + central;
        // Version 20, stored, 1 January 1980.
        const std::string fields = littleEndian(20, 2) + littleEndian(0, 4) + littleEndian(0x210000, 4) +
                                   littleEndian(crc, 4) + littleEndian(fake.size(), 4) + littleEndian(fake.size(), 4) +
                                   littleEndian(7, 2);
        const std::string header = littleEndian(0x04034b50, 4) + fields + littleEndian(0, 2) + "KWF.xml" + fake;
        const std::string record = littleEndian(0x02014b50, 4) + littleEndian(20, 2) + fields + littleEndian(0, 2) +
                                   littleEndian(endAt - directory - 53, 2) + littleEndian(0, 8) +
                                   littleEndian(base + local - 32, 4) + "KWF.xml";
        std::copy(header.begin(), header.end(), rgb.begin() + local);
        std::copy(record.begin(), record.end(), rgb.begin() + central);
        *end = endRecord(1, static_cast<uint32_t>(endAt - directory), static_cast<uint32_t>(directory - 32));
        return rgb;
    };
    const auto write = [&](const std::vector<unsigned char>& rgb) {
        std::remove(path.c_str());
        PtrRef<File> file(new File);
        FileSettings settings;
        settings.compressionLevel = 0;
        EXPECT_TRUE(file->create(path.c_str(), settings));
        PtrRef<Case> view(new Case(file.get(), "View", 0, 0));
        PtrRef<qen::Image> image(new qen::Image);
        image->setFromRgb(rgb.data(), 32, 32);
        EXPECT_TRUE(view->addImage("decoy", image.get()));
        EXPECT_TRUE(file->close());
        return TempDir::read(path);
    };
    // Written once to learn where the pixels land and the archive's size,
    // then with the records naming what lies there.
    std::string end;
    const std::vector<unsigned char> first = pixels(0, 0, &end);
    const std::string noise(first.begin(), first.begin() + local);
    const std::string once = write(first);
    const size_t base = once.find(noise);
    ASSERT_NE(base, std::string::npos);
    const std::vector<unsigned char> rgb = pixels(base, once.size(), &end);
    const std::string written = write(rgb);
    ASSERT_EQ(written.size(), once.size());
    ASSERT_EQ(written.compare(base, rgb.size(), std::string(rgb.begin(), rgb.end())), 0);
    ASSERT_EQ(written.find(end.substr(0, 16)), std::string::npos);

    formatapitest::LogCapture log;
    // The end record with room behind it: zipfile and unzip read the other
    // "KWF.xml" alone, 7-Zip the archive's entries; the library refuses it.
    const std::string hostile = m_dir.write("hostile.kwfx", withComment(path, prefix + end + suffix));
    EXPECT_EQ(formatapitest::python(hostile, "import sys, zipfile\n"
                                             "z = zipfile.ZipFile(sys.argv[1])\n"
                                             "print(z.namelist(), z.read('KWF.xml').decode())\n"),
              "['KWF.xml'] " + fake + "\n");
    EXPECT_NE(formatapitest::run("unzip -p '" + hostile + "' KWF.xml").find(fake), std::string::npos);
    int status = -1;
    const std::string listed = formatapitest::run("7zz l '" + hostile + "'", &status);
    EXPECT_EQ(status, 0) << listed;
    EXPECT_NE(listed.find("Case0/Textures/PartTexture_decoy.raw"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("  KWF.xml\n"), listed.rfind("  KWF.xml\n")) << listed;
    PtrRef<File> file(new File);
    EXPECT_FALSE(file->open(hostile.c_str()));
    EXPECT_TRUE(saidIn(log.take(), "Zip archive inconsistent"));
    EXPECT_FALSE(file->openForAppend(hostile.c_str()));
    EXPECT_TRUE(saidIn(log.take(), "Zip archive inconsistent"));

    // Cut to its first 21 bytes it leaves no room for an end record: the
    // archive opens, and an append keeps the comment byte for byte.
    const std::string comment = prefix + end.substr(0, 21);
    const std::string cut = m_dir.write("cut.kwfx", withComment(path, comment));
    ASSERT_TRUE(file->openForAppend(cut.c_str())) << ::testing::PrintToString(log.take());
    ASSERT_EQ(file->fileCaseCount(), 1u);
    EXPECT_TRUE(file->addUserTextFile("notes", "appended"));
    ASSERT_TRUE(file->close()) << ::testing::PrintToString(log.take());
    const std::string appended = TempDir::read(cut);
    EXPECT_EQ(appended.substr(appended.size() - comment.size()), comment);
    ASSERT_TRUE(file->open(cut.c_str())) << ::testing::PrintToString(log.take());
    EXPECT_EQ(file->userTextFileCount(), 1u);
    PtrRef<const qen::Image> image(file->fileCase(0)->image(0));
    ASSERT_NE(image.get(), nullptr);
    PtrRef<qen::Image> expected(new qen::Image);
    expected->setFromRgb(rgb.data(), 32, 32);
    EXPECT_EQ(std::memcmp(image->rawPointer(), expected->rawPointer(), 32 * 32 * 4), 0);
    EXPECT_TRUE(file->close());
    EXPECT_EQ(log.take(), std::vector<std::string>());
}

// Another writer's archive (Python's zipfile repacking one the library
// wrote) whose comment, or whose last record's comment, holds an end record
// stating one record of one byte at the offset where an append's directory
// will start, past the file's end. An append either is refused at the open,
// or its close leaves an archive that opens, or fails leaving the old file
// as it was: never a close that says true over an archive the next open
// refuses.
TEST_F(ThirdPartyArchiveCheck, AppendsLeaveArchivesThatOpen) {
    const std::string written = m_dir / "written.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
        ASSERT_TRUE(file->addUserTextFile("notes", "solver input"));
        ASSERT_TRUE(file->close());
    }
    // Letters that do not compress much: the appended directory then starts
    // past the old file's end.
    std::string text(1500, 'a');
    std::mt19937 random(3);
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    const std::string prefix = "by another writer ", suffix = " and text";
    formatapitest::LogCapture log;
    for (const bool inArchiveComment : {true, false}) {
        SCOPED_TRACE(inArchiveComment ? "in the archive's comment" : "in the last record's comment");
        // Each row apart: a failed assertion ends its row only.
        [&] {
            const std::string path = m_dir / (inArchiveComment ? "archive.kwfx" : "record.kwfx");
            // zipfile's copy, the comment given in hexadecimal.
            const auto repack = [&](const std::string& comment) {
                std::remove(path.c_str());
                formatapitest::python(written,
                                      "import sys, zipfile\n"
                                      "comment = bytes.fromhex('" +
                                          formatapitest::hex(comment) +
                                          "')\n"
                                          "with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile('" +
                                          path +
                                          "', 'w', zipfile.ZIP_DEFLATED) as b:\n"
                                          "    infos = a.infolist()\n"
                                          "    for i in infos:\n"
                                          "        n = zipfile.ZipInfo(i.filename, (2020, 1, 1, 0, 0, 0))\n"
                                          "        n.compress_type = zipfile.ZIP_DEFLATED\n" +
                                          (inArchiveComment ? "" : "        if i is infos[-1]: n.comment = comment\n") +
                                          "        b.writestr(n, a.read(i))\n" +
                                          (inArchiveComment ? "    b.comment = comment\n" : ""));
                return TempDir::read(path);
            };
            const auto append = [&] {
                PtrRef<File> file(new File);
                if (!file->openForAppend(path.c_str())) return std::string("open refused");
                EXPECT_TRUE(file->addUserTextFile("more", text.c_str()));
                return std::string(file->close() ? "" : "close failed");
            };
            // Where the appended directory starts: learnt from an append of
            // the copy with a comment of as many bytes.
            const size_t commentSize = inArchiveComment ? prefix.size() + 22 + suffix.size() : 0;
            ASSERT_FALSE(repack(prefix + std::string(22, 'x') + suffix).empty());
            ASSERT_EQ(append(), "");
            const std::string learnt = TempDir::read(path);
            const uint32_t directory = get32(learnt, learnt.size() - 22 - commentSize + 16);
            const std::string old = repack(prefix + endRecord(1, 1, directory) + suffix);
            ASSERT_GT(directory, old.size());
            // In the archive's comment, with room behind it: zipfile takes it
            // (and finds no directory where it places one), 7-Zip reads the
            // archive.
            if (inArchiveComment) {
                EXPECT_NE(formatapitest::python(path, "import sys, zipfile\nzipfile.ZipFile(sys.argv[1])\n")
                              .find("BadZipFile"),
                          std::string::npos);
                int status = -1;
                formatapitest::run("7zz t '" + path + "'", &status);
                EXPECT_EQ(status, 0);
            }
            log.take();

            const std::string outcome = append();
            const std::vector<std::string> logged = log.take();
            const std::string now = TempDir::read(path);
            if (inArchiveComment) {
                EXPECT_EQ(outcome, "open refused");
            }
            if (!outcome.empty()) {
                EXPECT_TRUE(now == old) << outcome << ": the old file changed";
                EXPECT_TRUE(saidIn(logged, "Zip archive inconsistent")) << ::testing::PrintToString(logged);
                return;
            }
            EXPECT_EQ(get32(now, now.size() - 22 - commentSize + 16), directory);
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->open(path.c_str())) << ::testing::PrintToString(log.take());
            EXPECT_EQ(file->userTextFileCount(), 2u);
            EXPECT_TRUE(file->close());
        }();
    }
}

// Python's zipfile streaming to a pipe leaves the sizes to data descriptors:
// local sizes 0, and with Zip64 a Zip64 field of zeros, the sizes before it
// 0 or (newer Pythons) saturated. Such a copy of an archive reads as the
// archive.
TEST_F(ThirdPartyArchiveCheck, ReadsWhatPythonStreamsToAPipe) {
    const std::string path = m_dir / "plain.kwfx";
    write(path, Str());
    for (const bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "Zip64" : "no Zip64");
        const std::string streamed = m_dir / (zip64 ? "streamed64.kwfx" : "streamed.kwfx");
        // Then the local headers' forms: the descriptor flag, the sizes, the
        // Zip64 field's values.
        const std::string forms = formatapitest::run(
            "'" + std::string(QEN_PYTHON3) +
            "' -c 'import sys, struct, subprocess, zipfile\n"
            "source, out, zip64 = zipfile.ZipFile(sys.argv[1]), sys.argv[2], sys.argv[3] == \"1\"\n"
            "with open(out, \"wb\") as f:\n"
            "    cat = subprocess.Popen([\"cat\"], stdin=subprocess.PIPE, stdout=f)\n"
            "    with zipfile.ZipFile(cat.stdin, \"w\", zipfile.ZIP_DEFLATED) as w:\n"
            "        for i in source.infolist():\n"
            "            with w.open(i.filename, \"w\", force_zip64=zip64) as e: e.write(source.read(i))\n"
            "    cat.stdin.close()\n"
            "    cat.wait()\n"
            "data, forms = open(out, \"rb\").read(), set()\n"
            "for i in zipfile.ZipFile(out).infolist():\n"
            "    flags, sizes, name, extra = struct.unpack(\"<H10x8sHH\", data[i.header_offset + 6:i.header_offset + "
            "30])\n"
            "    at = i.header_offset + 30 + name\n"
            "    form = \"descriptor \" if flags & 8 else \"\"\n"
            "    form += {bytes(8): \"0\", bytes([255]) * 8: \"saturated\"}.get(sizes, \"given\")\n"
            "    if data[at:at + 4] == bytes([1, 0, 16, 0]):\n"
            "        form += \" zip64 \" + (\"0\" if data[at + 4:at + 20] == bytes(16) else \"given\")\n"
            "    forms.add(form)\n"
            "print(forms)' '" +
            path + "' '" + streamed + "' " + (zip64 ? "1" : "0"));
        if (zip64) {
            EXPECT_TRUE(forms == "{'descriptor 0 zip64 0'}\n" || forms == "{'descriptor saturated zip64 0'}\n")
                << forms;
        } else {
            EXPECT_EQ(forms, "{'descriptor 0'}\n");
        }

        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(streamed.c_str()));
        ASSERT_EQ(file->fileCaseCount(), 1u);
        EXPECT_EQ(file->fileCase(0)->description(), Str("<h1>Stress</h1>"));
        PtrRef<const qen::Image> snapshot(file->fileCase(0)->snapshot());
        ASSERT_NE(snapshot.get(), nullptr);
        EXPECT_EQ(snapshot->width(), 16u);
        ASSERT_EQ(file->databaseCount(), 1u);
        EXPECT_NE(file->database(0)->blockById(Block::NODES, 1).get(), nullptr);
        ASSERT_EQ(file->userTextFileCount(), 1u);
        EXPECT_EQ(file->userTextFileContent(0), Str(L"solver input \u00fc"));
        EXPECT_TRUE(file->close());
    }
}

// What the public interface reads of the archive: its databases with their
// blocks, its cases with their documents and images, its user texts; and
// (withEntries) every file entry the ZIP layer lists, by its size and an
// FNV-1a hash of its bytes.
std::string readThrough(const std::string& path, bool withEntries = true) {
    std::string out;
    PtrRef<File> file(new File);
    if (!file->open(path.c_str())) return "not opened";
    for (size_t d = 0; d < file->databaseCount(); ++d) {
        Database* database = file->database(d);
        out += "database " + database->name().toUtf8() + ":";
        for (int type = Block::NODES; type < Block::ILLEGAL; ++type)
            out += " " + std::to_string(database->blockCount(static_cast<Block::BlockType>(type)));
        PtrRef<Block> nodes = database->blockById(Block::NODES, 1);
        const NodeBlock* nodeBlock = dynamic_cast<const NodeBlock*>(nodes.get());
        out += ", nodes " + (nodeBlock ? std::to_string(nodeBlock->nodeCount()) : std::string("none")) + "\n";
    }
    for (size_t c = 0; c < file->fileCaseCount(); ++c) {
        const Case* view = file->fileCase(c);
        out += "case " + view->name().toUtf8() + ": " + view->description().toUtf8();
        PtrRef<const qen::Image> snapshot(view->snapshot());
        if (snapshot.get()) out += ", snapshot " + std::to_string(snapshot->width());
        for (size_t i = 0; i < view->imageCount(); ++i) {
            PtrRef<const qen::Image> image(view->image(i));
            out += ", image " + view->imageName(i).toUtf8() + " " + std::to_string(image.get() ? image->width() : 0);
        }
        out += "\n";
    }
    for (size_t t = 0; t < file->userTextFileCount(); ++t)
        out += "text " + file->userTextFileName(t).toUtf8() + ": " + file->userTextFileContent(t).toUtf8() + "\n";
    if (!file->close()) out += "not closed\n";
    if (!withEntries) return out;
    KWFxZipArchive zip;
    try {
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        std::vector<std::string> entries;
        for (size_t i = 0; i < zip.GetCount(); ++i) {
            void* data = nullptr;
            size_t size = 0;
            zip.Extract(i, &data, &size);
            const std::string bytes(static_cast<const char*>(data), size);
            std::free(data);
            // Folder entries are other writers' own.
            uint64_t hash = 14695981039346656037u;
            for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
            if (zip.GetEntryName(i)->back() != '/')
                entries.push_back(*zip.GetEntryName(i) + " " + std::to_string(size) + " " + std::to_string(hash));
        }
        std::sort(entries.begin(), entries.end());
        for (const std::string& e : entries) out += e + "\n";
    } catch (const KWFxZipException& e) {
        out += "the ZIP layer: " + e.GetErrorDescription() + "\n";
    }
    return out;
}

// Info-ZIP's zip -r re-packs the extracted archive with an entry for every
// folder ("UserData/", "Case0/Textures/" ...); with -fz (forced Zip64) each
// local header gives both sizes in a Zip64 field, each record the original
// size alone, a folder's record needing version 1.0 where its local header
// needs 4.5. The re-pack reads as the archive it was made from, an append
// keeps every entry, and every ZIP reader reads the result.
TEST_F(ThirdPartyArchiveCheck, ReadsAndAppendsWhatInfoZipRepacks) {
    const std::string path = m_dir / "plain.kwfx";
    write(path, Str());
    const std::string original = readThrough(path);
    ASSERT_NE(original.find("text notes"), std::string::npos) << original;
    for (const char* options : {"", " -fz"}) {
        SCOPED_TRACE(std::string("zip -qr") + options);
        const std::string tag = *options ? "fz" : "r";
        const std::string repacked = m_dir / ("repacked-" + tag + ".kwfx");
        int status = -1;
        formatapitest::run("mkdir '" + m_dir / tag + "' && cd '" + m_dir / tag + "' && unzip -q '" + path +
                               "' && zip -qr" + options + " '" + repacked + "' .",
                           &status);
        ASSERT_EQ(status, 0);
        const std::string names = "'" + std::string(QEN_PYTHON3) +
                                  "' -c 'import sys, zipfile\n"
                                  "print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))' '" +
                                  repacked + "'";
        const std::string before = formatapitest::run(names);
        ASSERT_NE(before.find("'UserData/'"), std::string::npos) << before;
        ASSERT_NE(before.find("'Case0/Textures/'"), std::string::npos) << before;

        formatapitest::LogCapture log;
        EXPECT_EQ(readThrough(repacked), original);
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(repacked.c_str()));
        ASSERT_EQ(file->userTextFileCount(), 1u);
        EXPECT_EQ(file->userTextFileName(0), Str("notes"));
        EXPECT_EQ(file->userTextFileContent(0), Str(L"solver input \u00fc"));
        ASSERT_EQ(file->fileCaseCount(), 1u);
        const Case* view = file->fileCase(0);
        ASSERT_EQ(view->imageCount(), 1u);
        EXPECT_EQ(view->imageName(0), Str("steel"));
        PtrRef<const qen::Image> texture(view->image(0));
        ASSERT_NE(texture.get(), nullptr);
        EXPECT_EQ(texture->width(), 16u);
        EXPECT_TRUE(file->close());

        ASSERT_TRUE(file->openForAppend(repacked.c_str()));
        EXPECT_EQ(file->userTextFileCount(), 1u);
        EXPECT_TRUE(file->addUserTextFile("more", "appended"));
        EXPECT_EQ(file->userTextFileCount(), 2u);
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), std::vector<std::string>());
        formatapitest::run("unzip -tq '" + repacked + "'", &status);
        EXPECT_EQ(status, 0);
        formatapitest::run("7zz t '" + repacked + "' </dev/null", &status);
        EXPECT_EQ(status, 0);
        const std::string listing = zipfileListing(repacked);
        EXPECT_NE(listing.find("testzip None\n"), std::string::npos) << listing;
        EXPECT_EQ(qentest::oneCopyProblems(repacked, "", m_dir / (tag + "-extracted")), "");
        std::string expected = before;
        expected.insert(expected.find("'UserData/'") + 12, " 'UserData/more.txt',");
        EXPECT_EQ(formatapitest::run(names), expected);
        EXPECT_EQ(readThrough(repacked, false), readThrough(path, false) + "text more: appended\n");
    }
}

// A database of one state's node, state info and geometry blocks; without
// its state info (written later) the close fails and can be retried.
PtrRef<Database> writeModel(File* file, bool withStates, int id = 0) {
    PtrRef<Database> database(new Database(file, id == 0 ? "Model" : "Other", id));
    if (withStates) {
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        EXPECT_TRUE(states->addStateInfo(1, "first", 0.5f, StateInfoBlock::TIME));
        EXPECT_TRUE(database->writeBlock(states.get()));
    }
    PtrRef<NodeBlock> nodes(new NodeBlock(1, true));
    std::vector<float> xyz(3000);
    std::vector<int> ids(1000);
    for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = static_cast<float>(i % 97) * 0.25f;
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i) + 1;
    EXPECT_TRUE(nodes->setNodes(xyz, ids));
    EXPECT_TRUE(database->writeBlock(nodes.get()));
    PtrRef<Geometry> geometry(new Geometry);
    EXPECT_TRUE(database->writeBlock(geometry.get()));
    return database;
}

PtrRef<qen::Image> picture(unsigned seed) {
    std::vector<unsigned char> rgb(64 * 32 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * seed);
    PtrRef<qen::Image> image(new qen::Image);
    image->setFromRgb(rgb.data(), 64, 32);
    return image;
}

// A case with every document a close writes, and a texture.
PtrRef<Case> writeCase(File* file, const char* name, int id) {
    PtrRef<Case> view(new Case(file, name, id, 0));
    view->setDescription("<h1>Stress</h1>");
    PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
    PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
    camera->setValue("projection_type", qen::Variant("ortho"));
    properties->addPropertySet(camera.get());
    EXPECT_TRUE(view->setProperties(properties.get()));
    view->setSnapshot(picture(3).get());
    EXPECT_TRUE(view->addImage("steel", picture(5).get()));
    return view;
}

FileSettings settingsWith(const std::string& password) {
    FileSettings settings;
    settings.password = password.c_str();
    return settings;
}

struct Flow {
    const char* name;
    // Writes the archive at the path.
    std::function<void(const std::string& path, const std::string& password)> write;
};

const Flow kFlows[] = {
    {"create",
     [](const std::string& path, const std::string& password) {
         PtrRef<File> file(new File);
         ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
         PtrRef<Database> database = writeModel(file.get(), true);
         PtrRef<Case> view = writeCase(file.get(), "View", 0);
         ASSERT_TRUE(file->addUserTextFile("notes", "solver input"));
         ASSERT_TRUE(file->close());
     }},
    {"append",
     [](const std::string& path, const std::string& password) {
         {
             PtrRef<File> file(new File);
             ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
             PtrRef<Database> database = writeModel(file.get(), true);
             PtrRef<Case> view = writeCase(file.get(), "View", 0);
             ASSERT_TRUE(file->close());
         }
         PtrRef<File> file(new File);
         ASSERT_TRUE(password.empty() ? file->openForAppend(path.c_str())
                                      : file->openForAppend(path.c_str(), password.c_str()));
         PtrRef<Case> view = writeCase(file.get(), "Second", 1);
         ASSERT_TRUE(file->addUserTextFile("notes", "appended"));
         ASSERT_TRUE(file->close());
     }},
    // The second database has no state info: the close fails after the
    // first one's table of contents, the archive stays open, the state info
    // is written and the close made again.
    {"retried close",
     [](const std::string& path, const std::string& password) {
         PtrRef<File> file(new File);
         ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
         PtrRef<Database> first = writeModel(file.get(), true, 0);
         PtrRef<Database> second = writeModel(file.get(), false, 1);
         PtrRef<Case> view = writeCase(file.get(), "View", 0);
         ASSERT_FALSE(file->close());
         PtrRef<StateInfoBlock> states(new StateInfoBlock);
         ASSERT_TRUE(states->addStateInfo(1, "first", 0.5f, StateInfoBlock::TIME));
         ASSERT_TRUE(second->writeBlock(states.get()));
         ASSERT_TRUE(file->close());
     }},
    // The second case's properties take a text XML cannot carry after they
    // were set: the close fails after the first case is written; that one is
    // renamed, the text mended, and the close made again.
    {"retried close, case renamed between",
     [](const std::string& path, const std::string& password) {
         PtrRef<File> file(new File);
         ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
         PtrRef<Database> database = writeModel(file.get(), true, 0);
         PtrRef<Case> view = writeCase(file.get(), "View", 0);
         PtrRef<Case> other(new Case(file.get(), "Other", 1, 0));
         PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
         PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
         camera->setValue("projection_type", qen::Variant("ortho"));
         properties->addPropertySet(camera.get());
         ASSERT_TRUE(other->setProperties(properties.get()));
         camera->setValue("projection_type", qen::Variant(Str(L"ortho\u0001")));
         ASSERT_FALSE(file->close());
         view->setName("Renamed");
         view->setDescription("<h1>Strain</h1>");
         camera->setValue("projection_type", qen::Variant("ortho"));
         ASSERT_TRUE(file->close());
     }},
    // Added again under one name: with entries behind the first copy, and
    // as the last entry in the file.
    {"user text replaced amid",
     [](const std::string& path, const std::string& password) {
         PtrRef<File> file(new File);
         ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
         ASSERT_TRUE(file->addUserTextFile("notes", "first"));
         PtrRef<Database> database = writeModel(file.get(), true);
         ASSERT_TRUE(file->addUserTextFile("notes", "second, longer than the first"));
         ASSERT_TRUE(file->close());
     }},
    {"user text replaced at the tail",
     [](const std::string& path, const std::string& password) {
         PtrRef<File> file(new File);
         ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
         PtrRef<Database> database = writeModel(file.get(), true);
         ASSERT_TRUE(file->addUserTextFile("notes", "first"));
         ASSERT_TRUE(file->addUserTextFile("notes", "second"));
         ASSERT_TRUE(file->close());
     }},
    {"image replaced amid",
     [](const std::string& path, const std::string& password) {
         PtrRef<File> file(new File);
         ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
         PtrRef<Case> view = writeCase(file.get(), "View", 0);
         PtrRef<Database> database = writeModel(file.get(), true);
         ASSERT_TRUE(view->addImage("steel", picture(7).get()));
         ASSERT_TRUE(file->close());
     }},
    {"image replaced at the tail",
     [](const std::string& path, const std::string& password) {
         PtrRef<File> file(new File);
         ASSERT_TRUE(file->create(path.c_str(), settingsWith(password)));
         PtrRef<Database> database = writeModel(file.get(), true);
         PtrRef<Case> view = writeCase(file.get(), "View", 0);
         ASSERT_TRUE(view->addImage("steel", picture(7).get()));
         ASSERT_TRUE(file->close());
     }},
};

TEST_F(ThirdPartyArchiveCheck, EveryToolListsAndExtractsOneCopyOfEachEntry) {
    for (const Flow& flow : kFlows) {
        for (const char* password : {"", "s3cret pw"}) {
            SCOPED_TRACE(std::string(flow.name) + (*password ? ", with a password" : ""));
            const std::string tag = std::to_string(&flow - kFlows) + (*password ? "aes" : "plain");
            const std::string path = m_dir / (tag + ".kwfx");
            flow.write(path, password);
            EXPECT_EQ(qentest::oneCopyProblems(path, password, m_dir / (tag + "-extracted")), "");
        }
    }
}

} // namespace
} // namespace third_party_archive_check_test
