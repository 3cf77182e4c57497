// Archives made to be read one way by one ZIP reader and another way by
// another: a second directory hidden in a comment, a Zip64 end record that
// names another directory, local headers that tell another story than their
// records, pieces that inflate alone but not joined; encrypted archives the
// library writes, tampered with as a hostile user would; JPEG snapshots whose
// headers promise more than their bytes hold. Each row of the table builds
// one archive and says what a reader must make of it, from a file and from
// memory alike: refuse it at the open, fail the read of an entry, or read the
// entry's one true contents; through the KWFx layer, the result and the
// logged errors, never wrong data or an allocation of what a header merely
// announces.

#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "HostileTails.h"
#include "KWFxZipImage.h"
#include "KWOImage.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxImageJpeg.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace kw_fx_hostile_archives_test {
namespace {

using kwfxtest::archiveOf;
using kwfxtest::CommandResult;
using kwfxtest::crcOf;
using kwfxtest::deflatePieces;
using kwfxtest::Item;
using kwfxtest::LogCapture;
using kwfxtest::pieceField;
using kwfxtest::Pieces;
using kwfxtest::put16;
using kwfxtest::put32;
using kwfxtest::readLogged;
using kwfxtest::run;
using kwfxtest::Zip;
using kwfxtest::zip64Field;
using Lines = std::vector<std::string>;

std::string text(size_t n, unsigned seed) {
    const std::vector<unsigned char> floats = kwfxtest::femLikeBytes(n / 4 + 1, seed);
    return std::string(reinterpret_cast<const char*>(floats.data()), n);
}

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

uint32_t get16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t get32(const std::string& b, size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}
void set16(std::string* b, size_t at, uint32_t v) {
    (*b)[at] = static_cast<char>(v & 0xff);
    (*b)[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void set32(std::string* b, size_t at, uint32_t v) {
    set16(b, at, v & 0xffff);
    set16(b, at + 2, v >> 16);
}

// ------------------------------------------------------- archive records

// Where an extra field's data lie in the image (0: absent).
size_t findExtra(const std::string& image, size_t extraStart, size_t extraLength, uint32_t id, uint32_t* length) {
    for (size_t at = extraStart; at + 4 <= extraStart + extraLength;) {
        const uint32_t fieldId = get16(image, at), fieldLength = get16(image, at + 2);
        if (fieldId == id) {
            *length = fieldLength;
            return at + 4;
        }
        at += 4 + fieldLength;
    }
    return 0;
}

// One entry of an archive without Zip64 records or comment: its central
// record and its local header, and where its fields lie.
struct Record {
    std::string name;
    size_t central = 0, local = 0, body = 0;
    uint32_t compressedSize = 0, size = 0, crc = 0;
    size_t centralAes = 0, localAes = 0; // the AES field's data (0: none)
    size_t pieces = 0; // the pieces field's data (0: none)
    uint32_t piecesLength = 0;
};

std::vector<Record> records(const std::string& image) {
    std::vector<Record> list;
    if (image.size() < 22) return list;
    const size_t end = image.size() - 22;
    const uint32_t count = get16(image, end + 10);
    size_t at = get32(image, end + 16);
    for (uint32_t i = 0; i < count && at + 46 <= image.size(); ++i) {
        Record r;
        r.central = at;
        r.crc = get32(image, at + 16);
        r.compressedSize = get32(image, at + 20);
        r.size = get32(image, at + 24);
        const uint32_t nameLength = get16(image, at + 28), extraLength = get16(image, at + 30),
                       commentLength = get16(image, at + 32);
        r.name = image.substr(at + 46, nameLength);
        uint32_t length = 0;
        r.centralAes = findExtra(image, at + 46 + nameLength, extraLength, 0x9901, &length);
        r.pieces = findExtra(image, at + 46 + nameLength, extraLength, 0x6B51, &r.piecesLength);
        r.local = get32(image, at + 42);
        const uint32_t localName = get16(image, r.local + 26), localExtra = get16(image, r.local + 28);
        r.localAes = findExtra(image, r.local + 30 + localName, localExtra, 0x9901, &length);
        r.body = r.local + 30 + localName + localExtra;
        list.push_back(r);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return list;
}

const Record* recordNamed(const std::vector<Record>& list, const std::string& name) {
    for (const Record& r : list)
        if (r.name == name) return &r;
    return nullptr;
}

// The encrypted bodies of two entries of equal stored length trade places,
// their pieces fields with them: each body keeps its salt and MAC, so only
// what ties it to its record can tell.
std::string swapBodies(std::string image, const std::string& first, const std::string& second) {
    const std::vector<Record> list = records(image);
    const Record* a = recordNamed(list, first);
    const Record* b = recordNamed(list, second);
    if (!a || !b || a->compressedSize != b->compressedSize || a->piecesLength != b->piecesLength) return std::string();
    const std::string bodyA = image.substr(a->body, a->compressedSize);
    image.replace(a->body, a->compressedSize, image.substr(b->body, b->compressedSize));
    image.replace(b->body, b->compressedSize, bodyA);
    if (a->pieces && b->pieces) {
        const std::string piecesA = image.substr(a->pieces, a->piecesLength);
        image.replace(a->pieces, a->piecesLength, image.substr(b->pieces, b->piecesLength));
        image.replace(b->pieces, b->piecesLength, piecesA);
    }
    return image;
}

// Two records swapped whole: the bodies trade places as above, and each
// takes its CRC along, in the record and the local header alike.
std::string swapWithCrcs(const std::string& image, const std::string& first, const std::string& second) {
    std::string swapped = swapBodies(image, first, second);
    const std::vector<Record> list = records(swapped);
    const Record* a = recordNamed(list, first);
    const Record* b = recordNamed(list, second);
    if (!a || !b) return std::string();
    for (const size_t at : {a->central + 16, a->local + 14}) set32(&swapped, at, b->crc);
    for (const size_t at : {b->central + 16, b->local + 14}) set32(&swapped, at, a->crc);
    return swapped;
}

// Every AES entry as an older writer left it: AE-2, the CRC kept (crc true)
// or 0 as WinZip writes AE-2.
std::string asAe2(std::string image, bool crc) {
    for (const Record& r : records(image)) {
        if (!r.centralAes) continue;
        set16(&image, r.centralAes, 2);
        set16(&image, r.localAes, 2);
        if (!crc) {
            set32(&image, r.central + 16, 0);
            set32(&image, r.local + 14, 0);
        }
    }
    return image;
}

// ------------------------------------------------------------ the archives

// Texts of equal length whose deflated forms are of equal length too.
std::string dotted(char letter, size_t length) {
    std::string s(length, letter);
    for (size_t i = 0; i < length; i += 7) s[i] = '.';
    return s;
}

std::string bytesText(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// An archive the library creates with the password "secret": the entries
// at the given deflate level (1 above a piece's size cuts them into pieces).
std::string encryptedArchive(const std::vector<std::pair<std::string, std::string>>& entries, int level) {
    TempDir dir;
    const std::string path = dir / "encrypted.kwfx";
    KWFxAccess access;
    if (!access.Open(K(path), KW_ZIP_CREATE) || !access.SetPassword(K("secret"))) return std::string();
    access.SetCompressionSettings(level, 7, 65536, 65536);
    for (const auto& e : entries)
        if (!access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false))
            return std::string();
    if (!access.Close()) return std::string();
    return TempDir::read(path);
}

const std::string kTextA = dotted('a', 300), kTextB = dotted('b', 300);
// Incompressible, so that both pieced entries deflate to the same lengths.
const std::string kPiecedA = bytesText(kwfxtest::randomBytes(3u << 20, 1));
const std::string kPiecedB = bytesText(kwfxtest::randomBytes(3u << 20, 2));

std::string wholeArchive(int level) {
    return encryptedArchive({{"a.txt", kTextA}, {"b.txt", kTextB}}, level);
}
std::string piecedArchive() {
    return encryptedArchive({{"a.dat", kPiecedA}, {"b.dat", kPiecedB}}, 1);
}

// A baseline JPEG of width x height pixels in three components sampled
// 2 x 2, 1 x 1, 1 x 1, with one Huffman code of one bit in each table (every
// block then codes in two bits), whose scan holds dataBytes zero bytes
// before the end marker. 64032 x 4100 with two data bytes is 184 bytes.
// Arithmetic coded (no Huffman tables), the same picture.
std::string blockJpeg(uint32_t width, uint32_t height, size_t dataBytes, bool arithmetic = false) {
    std::string b = "\xff\xd8";
    b += std::string("\xff\xdb\x00\x43\x00", 5) + std::string(64, '\x01');
    b += std::string(arithmetic ? "\xff\xc9\x00\x11\x08" : "\xff\xc0\x00\x11\x08", 5);
    b.push_back(static_cast<char>(height >> 8));
    b.push_back(static_cast<char>(height & 0xff));
    b.push_back(static_cast<char>(width >> 8));
    b.push_back(static_cast<char>(width & 0xff));
    b += std::string("\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 10);
    if (!arithmetic) b += std::string("\xff\xc4\x00\x4a", 4);
    for (const char table : {'\x00', '\x10', '\x01', '\x11'}) {
        if (arithmetic) break;
        b.push_back(table);
        b += std::string("\x01", 1) + std::string(15, '\0'); // one code of one bit
        b += std::string(1, '\0'); // symbol 0: DC difference 0, AC end of block
    }
    b += std::string("\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00", 14);
    b += std::string(dataBytes, '\0');
    b += "\xff\xd9";
    return b;
}

// A picture the codec writes, cut short inside its scan: keep bytes of it.
std::string cutJpeg(size_t keep) {
    KWRGBImage image;
    image.SetSize(64, 64, true);
    for (int i = 0; i < image.GetDataSize(); ++i) image.GetData()[i] = static_cast<KWubyte>(i * 7);
    std::vector<unsigned char> bytes;
    if (!KWFxImageJpeg::WriteToMemory(image, &bytes)) return std::string();
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size())));
}

// A flat 1 x 4000 picture as cjpeg writes it progressive, luma sampled
// 4 x 4, in one DC scan per component (375 bytes); djpeg decodes it.
std::string tallProgressiveJpeg() {
    TempDir dir;
    dir.write(
        "tall.ppm", "P6\n1 4000\n255\n" + [] {
            std::string pixels;
            for (int i = 0; i < 4000; ++i) pixels += "\xc8\x1e\x5a";
            return pixels;
        }());
    dir.write("scans", "0: 0 0 0 0;\n1: 0 0 0 0;\n2: 0 0 0 0;\n");
    const CommandResult made = run("cjpeg -progressive -optimize -sample 4x4,1x1,1x1 -scans " + dir / "scans" +
                                   " -outfile " + dir / "tall.jpeg" + " " + dir / "tall.ppm");
    EXPECT_EQ(made.status, 0) << made.output;
    const CommandResult decoded = run("djpeg -outfile " + dir / "out.ppm" + " " + dir / "tall.jpeg");
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    return TempDir::read(dir / "tall.jpeg");
}

// ------------------------------------------------------------- the readers

// Both entries read back with exactly the given contents.
std::function<bool(KWFxAccess&)> readsAs(const std::string& first, const std::string& firstData,
                                         const std::string& second, const std::string& secondData) {
    return [=](KWFxAccess& access) {
        KWFxZipRawData a, b;
        return access.ReadDataRaw(K(first), &a) && access.ReadDataRaw(K(second), &b) &&
               std::string(static_cast<const char*>(a.data()), a.size()) == firstData &&
               std::string(static_cast<const char*>(b.data()), b.size()) == secondData;
    };
}

bool readSnapshot(KWFxAccess& access) {
    KWRGBImage image;
    return access.ReadImage(K("Case001\\Snapshot.jpeg"), &image) && image.GetDataSize() > 0;
}

const std::string kCrcError = "Error returned from file access library : CRC error";
const std::string kDecodeError = "Error decoding JPEG image 'Case001\\Snapshot.jpeg'";

// What a reader must make of an archive: the ZIP layer refuses it, fails the
// read of its entry or reads it; or a read through the KWFx layer gives its
// result and its logged errors.
struct Outcome {
    enum Kind { REFUSED, READ_FAILS, READS, KWFX_READ } kind = REFUSED;
    std::string entry; // read (READ_FAILS, READS)
    std::string text; // the error (REFUSED, READ_FAILS) or the contents (READS)
    std::string password; // for the reads (KWFX_READ: set only when not empty)
    size_t count = 0; // entries, when given
    // KWFX_READ: the read, its result, its logged errors. With maxGrowth the
    // read runs in a child process whose peak resident memory may grow by at
    // most this much.
    std::function<bool(KWFxAccess&)> read;
    bool result = false;
    Lines errors;
    size_t maxGrowth = 0;
};
Outcome zipOutcome(Outcome::Kind kind, const std::string& entry, const std::string& text, const std::string& password,
                   size_t count) {
    Outcome o;
    o.kind = kind;
    o.entry = entry;
    o.text = text;
    o.password = password;
    o.count = count;
    return o;
}
Outcome refused(const std::string& error) {
    return zipOutcome(Outcome::REFUSED, "", error, "", 0);
}
Outcome readFails(const std::string& entry, const std::string& error, const std::string& password = "") {
    return zipOutcome(Outcome::READ_FAILS, entry, error, password, 0);
}
Outcome reads(const std::string& entry, const std::string& contents, const std::string& password = "",
              size_t count = 0) {
    return zipOutcome(Outcome::READS, entry, contents, password, count);
}
Outcome kwfxRead(const std::string& password, const std::function<bool(KWFxAccess&)>& read, bool result,
                 const Lines& errors, size_t maxGrowth = 0) {
    Outcome o = zipOutcome(Outcome::KWFX_READ, "", "", password, 0);
    o.read = read;
    o.result = result;
    o.errors = errors;
    o.maxGrowth = maxGrowth;
    return o;
}

struct Row {
    std::string name;
    std::function<std::string()> build;
    Outcome expected;
};

const size_t kPiece = 64u << 10;

// A pieced entry whose first piece is cut by damage (the stored bytes of
// every piece in order; the field lists them as cut).
Item piecedItem(const std::string& name, const std::string& data, const std::string& password,
                const std::function<void(std::vector<std::string>*)>& damage) {
    const Pieces cut = deflatePieces(data, kPiece, Z_FULL_FLUSH);
    std::vector<std::string> pieces;
    for (size_t i = 0, at = 0; i < cut.sizes.size(); at += cut.sizes[i], ++i)
        pieces.push_back(cut.packed.substr(at, cut.sizes[i]));
    damage(&pieces);
    Item item{name, data};
    std::vector<uint32_t> sizes;
    for (const std::string& p : pieces) {
        item.packed += p;
        sizes.push_back(static_cast<uint32_t>(p.size()));
    }
    item.centralExtra = pieceField(static_cast<uint32_t>(kPiece), sizes);
    item.password = password;
    return item;
}

// Python's zipfile reads the entry of the archive with these contents.
void expectPythonReads(const std::string& image, const std::string& entry, const std::string& contents) {
    TempDir dir;
    const std::string path = dir.write("third.zip", image), out = dir / "entry";
    const CommandResult result = run("python3 -c \"import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1]) as z:\n"
                                     "    open(sys.argv[3], 'wb').write(z.read(sys.argv[2]))\" " +
                                     path + " " + entry + " " + out);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(TempDir::read(out) == contents) << "Python's zipfile reads other contents";
}

std::vector<Row> rows() {
    const std::string first = text(3000, 1), second = text(3000, 2);
    const std::string pieced = text(4 * kPiece + 1234, 3);
    std::vector<Row> table;

    // The real directory lists two entries whose bytes overlap; its end
    // record's comment holds a second directory and end record that list
    // them apart, and a few bytes after those that its comment does not
    // cover. libzip, opened without its consistency check, might read that
    // second directory: refused for it before the overlap is looked at.
    table.push_back({"decoy end record in the comment, overlapping entries behind it",
                     [=] {
                         Zip zip;
                         // b.txt lies inside the stored bytes of a.txt.
                         Zip inner;
                         const std::string innerRecord = inner.add({"b.txt", second, 0});
                         const std::string outerRecord = zip.add({"a.txt", first + inner.bytes, 0});
                         const uint64_t innerAt = 30 + 5 + first.size();
                         std::string bRecord = innerRecord;
                         bRecord[42] = static_cast<char>(innerAt & 0xff);
                         bRecord[43] = static_cast<char>((innerAt >> 8) & 0xff);
                         // A copy of b.txt on its own, for the decoy.
                         const uint64_t copyAt = zip.bytes.size();
                         zip.bytes += inner.bytes;
                         std::string copyRecord = innerRecord;
                         copyRecord[42] = static_cast<char>(copyAt & 0xff);
                         copyRecord[43] = static_cast<char>((copyAt >> 8) & 0xff);
                         const uint64_t at = zip.directory({outerRecord, bRecord});
                         const uint64_t endAt = zip.bytes.size();
                         Zip decoy;
                         decoy.bytes = outerRecord + copyRecord;
                         decoy.endOf(2, decoy.bytes.size(), endAt + 22, "");
                         zip.endOf(2, endAt - at, at, decoy.bytes + "xyz");
                         return zip.bytes;
                     },
                     refused("Zip archive inconsistent")});

    // a.txt twice, under two directories: the Zip64 end record (its locator
    // before the end record) names the second.
    const auto twoDirectories = [=](bool saturated) {
        Zip zip;
        const std::string one = zip.add({"a.txt", first});
        const std::string two = zip.add({"a.txt", second});
        const uint64_t at1 = zip.directory({one});
        const uint64_t size1 = zip.bytes.size() - at1;
        const uint64_t at2 = zip.directory({two});
        const uint64_t size2 = zip.bytes.size() - at2;
        zip.end64(1, size2, at2);
        if (saturated)
            zip.endOf(0xffff, 0xffffffff, 0xffffffff, "");
        else
            zip.endOf(1, size1, at1, "");
        return zip.bytes;
    };
    table.push_back({"Zip64 end record naming another directory than the end record",
                     [=] { return twoDirectories(false); }, refused("Zip archive inconsistent")});
    table.push_back({"Zip64 end record behind a saturated end record", [=] { return twoDirectories(true); },
                     reads("a.txt", second)});

    const auto local = [=](const std::function<void(Item*)>& change) {
        return [=] {
            Item item{"a.txt", first};
            change(&item);
            return archiveOf({Item("before.txt", second), item});
        };
    };
    table.push_back({"local header flagged encrypted, its record not", local([](Item* i) { i->localFlags = 1; }),
                     refused("Zip archive inconsistent")});
    // Behind a data descriptor, local sizes of 0 are not given: as streaming
    // writers leave them, also saturated with Zip64 values of 0 (Python's
    // zipfile with Zip64). Sizes that are given must be the record's, and
    // without the descriptor 0 is a size like any other.
    const auto sizes = [=](uint16_t flags, uint32_t compressedSize, uint32_t size, const std::string& zip64) {
        return local([=](Item* i) {
            i->localFlags = flags;
            if (flags & 8) i->localCrc = 0;
            i->localCompressedSize = compressedSize;
            i->localSize = size;
            i->localExtra = zip64;
        });
    };
    const uint32_t sat = 0xffffffff;
    table.push_back({"data descriptor, local CRC and sizes 0", sizes(8, 0, 0, ""), reads("a.txt", first)});
    table.push_back({"data descriptor, local sizes saturated with Zip64 values 0",
                     sizes(8, sat, sat, zip64Field({0, 0})), reads("a.txt", first)});
    table.push_back(
        {"data descriptor, local sizes given and wrong", sizes(8, 10, 10, ""), refused("Zip archive inconsistent")});
    table.push_back({"data descriptor, local Zip64 sizes given and wrong", sizes(8, sat, sat, zip64Field({10, 10})),
                     refused("Zip archive inconsistent")});
    table.push_back({"no data descriptor, local sizes 0", sizes(0, 0, 0, ""), refused("Zip archive inconsistent")});
    table.push_back({"no data descriptor, local sizes saturated with Zip64 values 0",
                     sizes(0, sat, sat, zip64Field({0, 0})), refused("Zip archive inconsistent")});
    // A local Zip64 field holds the original size, then the compressed size,
    // both whenever either is saturated (libzip and Python's zipfile read
    // it so). A field that holds just the saturated original size, as some
    // writers leave it, reads too; values that are not the record's do not.
    const uint64_t packedSize = kwfxtest::deflatePieces(first, first.size() + 1, Z_FINISH).packed.size();
    const uint64_t size = first.size();
    const uint32_t packed32 = static_cast<uint32_t>(packedSize);
    table.push_back({"local compressed size saturated, Zip64 (original, compressed)",
                     [=] {
                         const std::string image = sizes(0, sat, 3000, zip64Field({size, packedSize}))();
                         expectPythonReads(image, "a.txt", first);
                         return image;
                     },
                     reads("a.txt", first)});
    table.push_back({"local compressed size saturated, Zip64 (compressed, original)",
                     sizes(0, sat, 3000, zip64Field({packedSize, size})), refused("Zip archive inconsistent")});
    table.push_back({"local compressed size saturated, Zip64 compressed size wrong",
                     sizes(0, sat, 3000, zip64Field({size, packedSize + 1})), refused("Zip archive inconsistent")});
    table.push_back({"local original size saturated, Zip64 holding it alone",
                     sizes(0, packed32, sat, zip64Field({size})), reads("a.txt", first)});
    table.push_back({"local original size saturated, Zip64 holding it alone and wrong",
                     sizes(0, packed32, sat, zip64Field({size + 1})), refused("Zip archive inconsistent")});
    // libzip's consistency check wanted the field in its shape: the original
    // size's slot, then the compressed size's where that is saturated, and
    // no more; or three values, the header's sizes and an offset of 0.
    table.push_back({"local original size saturated, Zip64 (original, compressed)",
                     sizes(0, packed32, sat, zip64Field({size, packedSize})), refused("Zip archive inconsistent")});
    table.push_back({"local compressed size saturated, Zip64 holding it alone",
                     sizes(0, sat, 3000, zip64Field({packedSize})), refused("Zip archive inconsistent")});
    table.push_back({"local original size saturated, Zip64 (original, compressed, offset 0)",
                     sizes(0, packed32, sat, zip64Field({size, packedSize, 0})), reads("a.txt", first)});
    table.push_back({"local sizes saturated, Zip64 (original, compressed, offset 1)",
                     sizes(0, sat, sat, zip64Field({size, packedSize, 1})), refused("Zip archive inconsistent")});
    // Info-ZIP's zip -fz: the local header (version 4.5) saturates both
    // sizes and gives both in its Zip64 field, as a local header's must; the
    // record (version 2.0, a folder's 1.0) saturates the original size
    // alone. The same values read, whatever the versions; other values, or
    // a version the Zip64 field does not call for, do not.
    const auto forced = [=](const std::string& name, const std::string& data, int method, uint32_t recordVersion,
                            int localVersion, const std::vector<uint64_t>& local64, uint32_t localPacked) {
        return [=] {
            Item item{name, data, method};
            item.localVersion = localVersion;
            item.localCompressedSize = localPacked;
            item.localSize = sat;
            item.localExtra = zip64Field(local64);
            item.centralExtra = zip64Field({data.size()});
            std::string image = archiveOf({Item("before.txt", second), item});
            const std::vector<Record> list = records(image);
            const Record* r = recordNamed(list, name);
            set16(&image, r->central + 6, recordVersion);
            set32(&image, r->central + 24, sat);
            return image;
        };
    };
    table.push_back({"zip -fz: local sizes in a Zip64 field of both, version 4.5 over 2.0",
                     forced("a.txt", first, 8, 20, 45, {size, packedSize}, sat), reads("a.txt", first)});
    table.push_back({"zip -fz: a folder's local sizes in a Zip64 field of both, version 4.5 over 1.0",
                     forced("dir/", "", 0, 10, 45, {0, 0}, sat), reads("dir/", "")});
    table.push_back({"zip -fz: the local Zip64 original size another",
                     forced("a.txt", first, 8, 20, 45, {size + 1, packedSize}, sat),
                     refused("Zip archive inconsistent")});
    table.push_back({"zip -fz: the local Zip64 compressed size another",
                     forced("a.txt", first, 8, 20, 45, {size, packedSize - 1}, sat),
                     refused("Zip archive inconsistent")});
    table.push_back({"zip -fz: local version 4.6", forced("a.txt", first, 8, 20, 46, {size, packedSize}, sat),
                     refused("Zip archive inconsistent")});
    table.push_back({"local version 4.5 over 2.0, a Zip64 field of the original size alone",
                     forced("a.txt", first, 8, 20, 45, {size}, packed32), refused("Zip archive inconsistent")});
    table.push_back({"local header with another size", local([](Item* i) { i->localSize = 2999; }),
                     refused("Zip archive inconsistent")});
    table.push_back({"local header with another name", local([](Item* i) { i->localName = "b.txt"; }),
                     refused("Zip archive inconsistent")});
    // What libzip's consistency check refused, which the reader checks now:
    // the method, the CRC without a data descriptor, a higher version
    // needed, another modification time, extra fields that do not parse, an
    // AES entry's local header without its AES field; the packed bytes
    // running on into the directory. Trailing zero bytes (an aligner's
    // padding) and a time written otherwise (62 seconds past 12:33 is
    // 12:34:02, as libzip compares times) pass.
    const auto refusedLocal = [&](const char* name, const std::function<void(Item*)>& change) {
        table.push_back({name, local(change), refused("Zip archive inconsistent")});
    };
    refusedLocal("local header with another method", [](Item* i) { i->localMethod = 0; });
    refusedLocal("local header with another CRC", [=](Item* i) { i->localCrc = crcOf(first) ^ 1; });
    refusedLocal("local header needing a higher version", [](Item* i) { i->localVersion = 45; });
    refusedLocal("local header with another time", [](Item* i) { i->localTime = 1; });
    refusedLocal("local extra field longer than its block",
                 [](Item* i) { i->localExtra = zip64Field({1}).substr(0, 10); });
    refusedLocal("local extra fields followed by a byte not 0", [](Item* i) { i->localExtra = std::string("\1", 1); });
    table.push_back({"local extra fields followed by three zero bytes",
                     local([](Item* i) { i->localExtra = std::string(3, '\0'); }), reads("a.txt", first)});
    table.push_back({"local time written otherwise",
                     [=] {
                         Item item{"a.txt", first};
                         item.localTime = (12 << 11) | (33 << 5) | 31;
                         std::string image = archiveOf({Item("before.txt", second), item});
                         const std::vector<Record> list = records(image);
                         const Record* r = recordNamed(list, "a.txt");
                         set16(&image, r->central + 12, (12 << 11) | (34 << 5) | 1);
                         return image;
                     },
                     reads("a.txt", first)});
    table.push_back({"AES entry whose local header lacks its AES field",
                     [=] {
                         Item item{"a.txt", first};
                         item.password = "pw";
                         item.localAesField = false;
                         return archiveOf({item});
                     },
                     refused("Zip archive inconsistent")});
    // The method libzip compares is the one the AES field names.
    table.push_back({"AES entry whose local AES field names another method",
                     [=] {
                         Item item{"a.txt", first};
                         item.password = "pw";
                         std::string image = archiveOf({item});
                         set16(&image, records(image)[0].localAes + 5, 0);
                         return image;
                     },
                     refused("Zip archive inconsistent")});
    // A local header flagged UTF-8 whose name libzip does not take for
    // UTF-8: a byte that leads no sequence, a sequence cut by the name's
    // end, a control character.
    for (const char* name : {"a\xff.txt", "a.txt\xc3", "a\x01.txt"})
        table.push_back({std::string("local header flagged UTF-8, name ") +
                             (name[1] == '\x01' ? "with a control character" : "not UTF-8"),
                         [=] {
                             Item item{name, first};
                             item.localFlags = 0x800;
                             return archiveOf({item});
                         },
                         refused("Zip archive inconsistent")});
    // libzip compared the name an Info-ZIP Unicode path field gives, where
    // its CRC is the stored name's.
    const auto pathField = [=](uint32_t crc) {
        return local([=](Item* i) {
            put16(&i->localExtra, 0x7075);
            put16(&i->localExtra, 5 + 7);
            i->localExtra += '\1';
            put32(&i->localExtra, crc);
            i->localExtra += "b\xc3\xa9.txt";
        });
    };
    table.push_back({"local Unicode path field giving another name", pathField(crcOf("a.txt")),
                     refused("Zip archive inconsistent")});
    table.push_back(
        {"local Unicode path field of another name's CRC", pathField(crcOf("a.txt") ^ 1), reads("a.txt", first)});
    // A Unicode path field naming the name the stored bytes read as (a name
    // not flagged UTF-8 from code page 437, one flagged as it is) reads as
    // that name, in both headers or in one; a field naming another name is
    // refused, one whose CRC is not the stored name's is not looked at.
    // Where a header holds a second field of the stored name's CRC (which
    // Info-ZIP's unzip goes by), it too must name that name.
    struct Unicode {
        const char* what;
        std::string stored;
        uint16_t flags;
        std::string named;
        bool local, central;
        uint32_t crcChange;
        Outcome outcome;
        std::string second = std::string(); // a second field's name; empty: none
        uint32_t secondCrcChange = 0;
    };
    const std::string cp437 = "a\x81.txt", cp437Read = "a\xc3\xbc.txt", other = "a\xc3\xa9.txt";
    const Unicode unicode[] = {
        {"in both headers", cp437, 0, cp437Read, true, true, 0, reads(cp437Read, first)},
        {"in the record alone", cp437, 0, cp437Read, false, true, 0, reads(cp437Read, first)},
        {"in the local header alone", cp437, 0, cp437Read, true, false, 0, reads(cp437Read, first)},
        {"naming another name", cp437, 0, other, true, true, 0, refused("Zip archive inconsistent")},
        {"naming another name, in the record alone", cp437, 0, other, false, true, 0,
         refused("Zip archive inconsistent")},
        {"naming another name, of another name's CRC", cp437, 0, other, true, true, 1, reads(cp437Read, first)},
        {"over a name flagged UTF-8", cp437Read, 0x800, cp437Read, true, true, 0, reads(cp437Read, first)},
        // Not flagged but UTF-8, the stored bytes read as UTF-8: their code
        // page 437 reading is another name.
        {"naming the code page 437 reading of a name in UTF-8", cp437Read, 0, "a\xe2\x94\x9c\xe2\x95\x9d.txt", true,
         true, 0, refused("Zip archive inconsistent")},
        {"twice, naming it", cp437, 0, cp437Read, true, true, 0, reads(cp437Read, first), cp437Read},
        {"naming it, then another name, in the record", cp437, 0, cp437Read, false, true, 0,
         refused("Zip archive inconsistent"), other},
        {"naming it, then another name, in the local header", cp437, 0, cp437Read, true, false, 0,
         refused("Zip archive inconsistent"), other},
        {"naming it, then another name of another name's CRC", cp437, 0, cp437Read, true, true, 0,
         reads(cp437Read, first), other, 1},
        {"over an ASCII name twice, naming it", "a.txt", 0, "a.txt", true, true, 0, reads("a.txt", first), "a.txt"},
        {"over an ASCII name, naming it, then another name, in the record", "a.txt", 0, "a.txt", false, true, 0,
         refused("Zip archive inconsistent"), "evil.txt"},
        {"over an ASCII name, naming it, then another name, in the local header", "a.txt", 0, "a.txt", true, false, 0,
         refused("Zip archive inconsistent"), "evil.txt"},
    };
    for (const Unicode& u : unicode)
        table.push_back({std::string("Unicode path field ") + u.what,
                         [=] {
                             std::string field;
                             const auto add = [&](const std::string& named, uint32_t crcChange) {
                                 put16(&field, 0x7075);
                                 put16(&field, static_cast<uint32_t>(5 + named.size()));
                                 field += '\1';
                                 put32(&field, crcOf(u.stored) ^ crcChange);
                                 field += named;
                             };
                             add(u.named, u.crcChange);
                             if (!u.second.empty()) add(u.second, u.secondCrcChange);
                             Item item{u.stored, first};
                             if (u.local) item.localExtra = field;
                             if (u.central) item.centralExtra = field;
                             std::string image = archiveOf({Item("before.txt", second), item});
                             const std::vector<Record> list = records(image);
                             const Record* r = recordNamed(list, u.stored);
                             set16(&image, r->central + 8, u.flags);
                             set16(&image, r->local + 6, u.flags);
                             return image;
                         },
                         u.outcome});
    table.push_back({"local header flagged UTF-8, name in UTF-8",
                     [=] {
                         Item item{"caf\xc3\xa9.txt", first};
                         item.localFlags = 0x800;
                         return archiveOf({item});
                     },
                     reads("caf\xc3\xa9.txt", first)});
    // A record whose packed bytes reach the next entry's local header: the
    // entries overlap, where its local header agrees with it; where that
    // gives other sizes, it disagrees, as it always did first.
    for (const bool agreeing : {true, false})
        table.push_back({agreeing ? "packed bytes reaching the next entry"
                                  : "packed bytes reaching the next entry, its local header giving other sizes",
                         [=] {
                             std::string image = archiveOf({Item("a.txt", first), Item("b.txt", second)});
                             const std::vector<Record> list = records(image);
                             const Record* r = recordNamed(list, "a.txt");
                             set32(&image, r->central + 20, r->compressedSize + 4);
                             if (agreeing) set32(&image, r->local + 18, r->compressedSize + 4);
                             return image;
                         },
                         refused(agreeing ? "Entries overlap: 'b.txt' lies inside the bytes of 'a.txt'"
                                          : "Zip archive inconsistent")});
    table.push_back({"packed bytes running on into the directory",
                     [=] {
                         std::string image = archiveOf({Item("before.txt", second), Item("a.txt", first)});
                         const std::vector<Record> list = records(image);
                         const Record* r = recordNamed(list, "a.txt");
                         set32(&image, r->central + 20, r->compressedSize + 4);
                         set32(&image, r->local + 18, r->compressedSize + 4);
                         return image;
                     },
                     refused("Not a zip archive")});
    // Info-ZIP streaming: a local header with the size, a CRC and a
    // compressed size of 0, the descriptor behind the packed bytes holding
    // them. That descriptor must hold the record's values, and lie before
    // the next local header (here the directory's start).
    const auto streamed = [=](const std::function<void(std::string*)>& change, bool last) {
        return [=] {
            Item item{"a.txt", first};
            item.localFlags = 8;
            item.localCrc = 0;
            item.localCompressedSize = 0;
            std::string d;
            put32(&d, 0x08074b50);
            put32(&d, crcOf(first));
            put32(&d, static_cast<uint32_t>(packedSize));
            put32(&d, static_cast<uint32_t>(first.size()));
            change(&d);
            item.descriptor = d;
            return last ? archiveOf({Item("before.txt", second), item}) : archiveOf({item, Item("after.txt", second)});
        };
    };
    table.push_back({"streamed, the descriptor holding the record's values", streamed([](std::string*) {}, false),
                     reads("a.txt", first)});
    table.push_back({"streamed, the descriptor unsigned, before the directory",
                     streamed([](std::string* d) { d->erase(0, 4); }, true), reads("a.txt", first)});
    table.push_back({"streamed, the descriptor with another CRC", streamed([](std::string* d) { (*d)[4] ^= 1; }, false),
                     refused("Zip archive inconsistent")});
    table.push_back({"streamed, the descriptor with another compressed size",
                     streamed([](std::string* d) { (*d)[8] ^= 1; }, false), refused("Zip archive inconsistent")});
    table.push_back({"streamed, no descriptor", streamed([](std::string* d) { d->clear(); }, false),
                     refused("Zip archive inconsistent")});
    // A second end record, in the comment of the first, whose directory
    // lists a copy of the streamed entry: libzip, whose own check fails the
    // first directory, would read the second.
    table.push_back({"streamed, a second directory in the end record's comment",
                     [=] {
                         // before.txt, then a.txt streamed; the directory's bytes.
                         const std::string image = streamed([](std::string*) {}, true)();
                         const std::vector<Record> list = records(image);
                         const size_t directory = list[0].central;
                         Zip zip;
                         zip.bytes = image.substr(0, directory);
                         const std::string copy = zip.add(Item("a.txt", first));
                         const uint64_t at = zip.directory({image.substr(directory, image.size() - 22 - directory)});
                         const uint64_t endAt = zip.bytes.size();
                         Zip decoy;
                         decoy.bytes = image.substr(directory, list[1].central - directory) + copy;
                         decoy.endOf(2, decoy.bytes.size(), endAt + 22, "");
                         zip.endOf(2, endAt - at, at, decoy.bytes + "xyz");
                         return zip.bytes;
                     },
                     refused("Zip archive inconsistent")});
    // A stored entry's bytes holding a directory and an end record naming
    // it where it lies. libzip weighs such an end record only where its
    // records agree with the local headers they name, as its check judges
    // them (which leaves the encryption bit alone): a.txt's record as it
    // is, or flagged encrypted, could give libzip that directory; one
    // naming b.bin's local header as a.txt never does, and the archive
    // reads as its one directory says.
    const auto endRecordInData = [=](const std::function<void(std::string*, uint32_t)>& change) {
        return [=] {
            Zip zip;
            const std::string record = zip.add(Item("a.txt", first, 0));
            const uint32_t bAt = static_cast<uint32_t>(zip.bytes.size());
            std::string copy = record;
            change(&copy, bAt);
            Zip decoy;
            decoy.bytes = copy;
            decoy.endOf(1, copy.size(), bAt + 30 + 5, "");
            const std::string other = zip.add(Item("b.bin", decoy.bytes + second, 0));
            zip.end(zip.directory({record, other}), 2);
            return zip.bytes;
        };
    };
    table.push_back({"an entry's bytes holding an end record whose directory matches",
                     endRecordInData([](std::string*, uint32_t) {}), refused("Zip archive inconsistent")});
    table.push_back({"an entry's bytes holding an end record whose directory matches but for the encryption bit",
                     endRecordInData([](std::string* r, uint32_t) { (*r)[8] |= 1; }),
                     refused("Zip archive inconsistent")});
    // libzip weighs end records that start up to 65,558 bytes from the end
    // (one byte further back than any that could end the file).
    table.push_back({"an entry's bytes holding an end record 65,558 bytes from the end whose directory matches",
                     [=] {
                         Zip zip;
                         const std::string record = zip.add(Item("a.txt", first, 0));
                         Zip decoy;
                         decoy.bytes = record;
                         decoy.endOf(1, record.size(), zip.bytes.size() + 30 + 5, "");
                         // Behind it: the padding, two records and the end record.
                         decoy.bytes += std::string(65558 - 22 - 2 * 51 - 22, 'x');
                         const std::string other = zip.add(Item("b.bin", decoy.bytes, 0));
                         zip.end(zip.directory({record, other}), 2);
                         return zip.bytes;
                     },
                     refused("Zip archive inconsistent")});
    table.push_back({"an entry's bytes holding an end record whose record names another local header",
                     endRecordInData([](std::string* r, uint32_t bAt) {
                         for (int i = 0; i < 4; ++i) (*r)[42 + i] = static_cast<char>(bAt >> (8 * i));
                     }),
                     reads("a.txt", first)});
    // Such end records, each naming one directory of copies of a.txt's
    // record and (unless every record matches) one naming b.bin's local
    // header as a.txt. Each record is told once however many end records
    // name it: a hundred naming 201 records are a directory that fails at
    // its last; a directory of records beyond what the reader checks (a
    // bound on what a file of thousands could cost) is refused, and says
    // so; one that matches stays refused, however many name it.
    const auto longDirectory = [=](size_t copies, int ends, bool matching) {
        return [=] {
            Zip zip;
            const std::string record = zip.add(Item("a.txt", first, 0));
            const uint32_t dataAt = static_cast<uint32_t>(zip.bytes.size() + 30 + 5);
            std::string last = record;
            if (!matching) last[42] = 1;
            Zip decoy;
            for (size_t i = 0; i < copies; ++i) decoy.bytes += record;
            decoy.bytes += last;
            const size_t directorySize = decoy.bytes.size();
            for (int i = 0; i < ends; ++i) decoy.endOf(copies + 1, directorySize, dataAt, "");
            const std::string other = zip.add(Item("b.bin", decoy.bytes, 0));
            zip.end(zip.directory({record, other}), 2);
            return zip.bytes;
        };
    };
    table.push_back({"an entry's bytes holding a hundred end records naming one long directory",
                     longDirectory(200, 100, false), reads("a.txt", first)});
    table.push_back({"an entry's bytes holding a hundred end records naming one long matching directory",
                     longDirectory(200, 100, true), refused("Zip archive inconsistent")});
    table.push_back({"an entry's bytes holding an end record naming 17,000 records", longDirectory(17000, 1, false),
                     refused("Zip archive inconsistent: other end records name more directory records than are "
                             "checked")});
    // libzip, opening the archive, weighs its own end record alone: however
    // many other end records name however long directories (with Zip64, as
    // many records as their Zip64 end records name), the check above decides.
    const auto manyEndRecords = [=](size_t copies, int ends, uint64_t zip64Count, bool saturatedDisks = false) {
        return [=] {
            Zip zip;
            const std::string record = zip.add(Item("a.txt", first, 0));
            const uint32_t dataAt = static_cast<uint32_t>(zip.bytes.size() + 30 + 5);
            std::string other = record;
            other[42] = 1;
            Zip decoy;
            decoy.bytes = other;
            for (size_t i = 1; i < copies; ++i) decoy.bytes += record;
            const size_t directorySize = decoy.bytes.size();
            for (int i = 0; i < ends; ++i) {
                if (zip64Count == 0) {
                    decoy.endOf(copies, directorySize, dataAt, "");
                    continue;
                }
                // The locator names where the Zip64 end record lies in the file.
                const uint64_t at = dataAt + decoy.bytes.size();
                decoy.end64(static_cast<size_t>(zip64Count), directorySize, dataAt);
                for (int b = 0; b < 8; ++b) decoy.bytes[decoy.bytes.size() - 12 + b] = static_cast<char>(at >> (8 * b));
                decoy.endOf(0xffff, 0xffffffff, 0xffffffff, "");
                // The disk numbers too, as some writers leave them.
                if (saturatedDisks) decoy.bytes.replace(decoy.bytes.size() - 18, 4, 4, '\xff');
            }
            const std::string stored = zip.add(Item("b.bin", decoy.bytes, 0));
            zip.end(zip.directory({record, stored}), 2);
            return zip.bytes;
        };
    };
    table.push_back({"an entry's bytes holding 60 end records naming 300 records, the first naming another header",
                     manyEndRecords(300, 60, 0), reads("a.txt", first)});
    for (const int ends : {50, 63, 1000})
        table.push_back({"an entry's bytes holding " + std::to_string(ends) +
                             " end records naming 16,000 records, the first naming another header",
                         manyEndRecords(16000, ends, 0), reads("a.txt", first)});
    table.push_back({"an entry's bytes holding 63 end records naming 16,000 records, the last naming another header",
                     longDirectory(15999, 63, false), reads("a.txt", first)});
    table.push_back({"an entry's bytes holding 200 Zip64 end records naming 16,000 records, the first naming another "
                     "header",
                     manyEndRecords(16000, 200, 16000), reads("a.txt", first)});
    table.push_back({"an entry's bytes holding 200 Zip64 end records naming 16,000 records, their disk numbers "
                     "saturated",
                     manyEndRecords(16000, 200, 16000, true), reads("a.txt", first)});
    table.push_back({"an entry's bytes holding 200 Zip64 end records naming 2^40 records of a directory of 16,000",
                     manyEndRecords(16000, 200, uint64_t(1) << 40), reads("a.txt", first)});
    // What would have libzip's open weigh other directories for minutes: a
    // stored entry's bytes holding many end records naming a directory of
    // two records of 16,383 extra fields each, the first naming a local
    // header of as many (libzip merges them pair by pair for each end
    // record), also with an empty directory's end record hidden in the
    // second record's comment; or naming a directory whose first record is
    // longer than they state (libzip reads on through 10,000 more for each).
    // The archive reads as its one directory says, the entry's bytes whole.
    const auto inEntry = [=](const std::function<std::string(uint64_t)>& tail) {
        return [=] {
            Zip zip;
            const std::string record = zip.add(Item("a.txt", first, 0));
            const uint64_t base = zip.bytes.size() + 30 + 5;
            const std::string other = zip.add(Item("b.bin", tail(base), 0));
            zip.end(zip.directory({record, other}), 2);
            return zip.bytes;
        };
    };
    using hostiletails::manyFieldsDirectory;
    using hostiletails::pastItsLengthDirectory;
    table.push_back({"an entry's bytes holding 1,000 end records naming two records of 16,383 extra fields",
                     inEntry([](uint64_t base) { return manyFieldsDirectory(16383, 1000, base); }),
                     reads("b.bin", manyFieldsDirectory(16383, 1000, 30 + 5 + 3000 + 30 + 5))});
    table.push_back({"an entry's bytes holding 1,000 end records naming two records of 16,383 extra fields, an empty "
                     "directory's end record in the second's comment",
                     inEntry([](uint64_t base) { return manyFieldsDirectory(16383, 1000, base, true); }),
                     reads("b.bin", manyFieldsDirectory(16383, 1000, 30 + 5 + 3000 + 30 + 5, true))});
    table.push_back({"an entry's bytes holding 2,000 end records naming a directory running past their length",
                     inEntry([](uint64_t base) { return pastItsLengthDirectory(10000, 2000, base); }),
                     reads("b.bin", pastItsLengthDirectory(10000, 2000, 30 + 5 + 3000 + 30 + 5))});
    // Another writer's archive of 100 entries whose local headers and
    // records carry 16,383 extra fields each, an empty directory's end
    // record hidden in its last record's comment: libzip would take that
    // directory too and compare the archive's with its local headers, pair
    // by pair (over a minute). What libzip keeps of the archive's own
    // directory cannot be hidden from it: refused at once.
    table.push_back({"100 entries of 16,383 extra fields, an end record hidden in the last record's comment",
                     [] { return hostiletails::ownRecordsHidingAnEndRecord(100, 16383); },
                     refused("Zip archive inconsistent")});
    table.push_back({"the same without the end record", [] {
                         std::string image = hostiletails::ownRecordsHidingAnEndRecord(100, 16383);
                         // The comment's signature made another byte.
                         image[image.size() - 22 - 22] = 'Q';
                         return image;
                     },
                     reads("e99", "", "", 100)});
    // Readers that take the last end-record signature of the file's tail
    // with room for a whole end record behind it, and place its directory
    // by its size (Python's zipfile, Info-ZIP's unzip), would take one in
    // the archive's comment for the archive's, whatever offset it states
    // (here 0, a local header): refused. With less room, it is text.
    const auto commented = [=](bool entry, const std::string& comment) {
        return [=] {
            Zip zip;
            std::vector<std::string> list;
            if (entry) list.push_back(zip.add(Item("a.txt", first, 0)));
            zip.end(zip.directory(list), list.size(), comment);
            return zip.bytes;
        };
    };
    const std::string endInComment = [] {
        Zip end;
        end.endOf(1, 51, 0, "");
        return end.bytes;
    }();
    // (Text behind it: one that ends the file too is refused anyway.)
    table.push_back({"an end record in the archive's comment, text behind it",
                     commented(true, "by another writer " + endInComment + "xyz"),
                     refused("Zip archive inconsistent")});
    table.push_back({"an end record 22 bytes before the end, its comment running past it",
                     commented(true, "by another writer " + endInComment.substr(0, 20) + std::string("\x01\x00", 2)),
                     refused("Zip archive inconsistent")});
    table.push_back({"an end record in the comment of an archive of no entries, text behind it",
                     commented(false, endInComment + "xyz"), refused("Zip archive inconsistent")});
    table.push_back({"an end record in the archive's comment cut to its first 21 bytes",
                     commented(true, "by another writer " + endInComment.substr(0, 21)), reads("a.txt", first)});
    // A signature made of the comment's length (the bytes "PK") and its
    // first two bytes.
    table.push_back({"an end-record signature across the comment's length and its start",
                     commented(true, std::string("\x05\x06", 2) + std::string(0x4b50 - 2, 'x')),
                     refused("Zip archive inconsistent")});
    table.push_back({"no entries, bytes behind the end record",
                     [] {
                         Zip zip;
                         zip.end(0, 0);
                         return zip.bytes + "xyz";
                     },
                     refused("Zip archive inconsistent")});
    table.push_back({"streamed, the descriptor running into the directory",
                     streamed([](std::string* d) { d->resize(8); }, true), refused("Zip archive inconsistent")});

    for (const std::string password : {"", "pw"}) {
        const std::string with = password.empty() ? "" : ", encrypted";
        // The first piece's full flush without the stored block's lengths:
        // alone it inflates whole, joined its last bits start a block that
        // the next piece's bytes do not make.
        table.push_back({"piece ending inside a block header" + with,
                         [=] {
                             return archiveOf({piecedItem("e", pieced, password, [](std::vector<std::string>* p) {
                                 (*p)[0].resize((*p)[0].size() - 4);
                             })});
                         },
                         readFails("e", "Zlib error", password)});
        // The pieces of a partial flush do not end on a byte: the pieces
        // field is of no use, the joined stream is sound.
        table.push_back({"pieces cut where the stream goes on" + with,
                         [=] {
                             const Pieces cut = deflatePieces(pieced, kPiece, Z_PARTIAL_FLUSH);
                             Item item{"e", pieced};
                             item.packed = cut.packed;
                             item.centralExtra = pieceField(static_cast<uint32_t>(kPiece), cut.sizes);
                             item.password = password;
                             return archiveOf({item});
                         },
                         reads("e", pieced, password)});
    }

    table.push_back({"65,535 entries from Python's zipfile, no Zip64 records",
                     [] {
                         TempDir dir;
                         const std::string path = dir / "many.zip";
                         EXPECT_EQ(run("python3 -c \"import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                       "    for i in range(65535): z.writestr('e%d' % i, str(i))\" " +
                                       path)
                                       .status,
                                   0);
                         return TempDir::read(path);
                     },
                     reads("e65534", "65534", "", 65535)});

    const auto whole = readsAs("a.txt", kTextA, "b.txt", kTextB);
    const auto piecedBoth = readsAs("a.dat", kPiecedA, "b.dat", kPiecedB);
    const auto add = [&](const std::string& name, const std::function<std::string()>& build, const Outcome& o) {
        table.push_back({name, build, o});
    };
    add(
        "stored entries as written", [] { return wholeArchive(0); }, kwfxRead("secret", whole, true, {}));
    add(
        "stored entries with their bodies swapped", [] { return swapBodies(wholeArchive(0), "a.txt", "b.txt"); },
        kwfxRead("secret", whole, false, {kCrcError}));
    add(
        "deflated entries with their bodies swapped", [] { return swapBodies(wholeArchive(6), "a.txt", "b.txt"); },
        kwfxRead("secret", whole, false, {kCrcError}));
    add("pieced entries as written", piecedArchive, kwfxRead("secret", piecedBoth, true, {}));
    add(
        "pieced entries with their bodies and pieces fields swapped",
        [] { return swapBodies(piecedArchive(), "a.dat", "b.dat"); },
        kwfxRead("secret", piecedBoth, false, {kCrcError}));
    // What older writers left: AE-2 with the CRC (this library before), AE-2
    // with CRC 0 (WinZip's rule, so nothing is checked).
    add(
        "AE-2 entries keeping their CRC", [] { return asAe2(wholeArchive(6), true); },
        kwfxRead("secret", whole, true, {}));
    add(
        "AE-2 entries keeping their CRC, bodies swapped",
        [] { return swapBodies(asAe2(wholeArchive(6), true), "a.txt", "b.txt"); },
        kwfxRead("secret", whole, false, {kCrcError}));
    add(
        "AE-2 entries with CRC 0", [] { return asAe2(wholeArchive(6), false); }, kwfxRead("secret", whole, true, {}));
    add(
        "pieced AE-2 entries keeping their CRC", [] { return asAe2(piecedArchive(), true); },
        kwfxRead("secret", piecedBoth, true, {}));
    // What the AES tie leaves open: the CRC fields are not authenticated.
    const auto crossed = readsAs("a.txt", kTextB, "b.txt", kTextA);
    add(
        "records swapped whole, CRCs along", [] { return swapWithCrcs(wholeArchive(6), "a.txt", "b.txt"); },
        kwfxRead("secret", crossed, true, {}));
    add(
        "AE-2 entries with CRC 0, bodies swapped",
        [] { return swapBodies(asAe2(wholeArchive(6), false), "a.txt", "b.txt"); },
        kwfxRead("secret", crossed, true, {}));

    const auto snapshot = [](const std::string& jpeg) {
        return [=] { return archiveOf({Item("Case001/Snapshot.jpeg", jpeg, 0)}); };
    };
    // 4002 x 513 MCUs of six blocks would need 1.5 MB; 787 MB of pixels.
    add("184-byte JPEG declaring 64032 x 4100 pixels", snapshot(blockJpeg(64032, 4100, 2)),
        kwfxRead("", readSnapshot, false, {kDecodeError}, size_t(64) << 20));
    // 64 x 64 pixels are 16 MCUs, 96 blocks: 12 bytes from the scan's start
    // to the end marker's end are the least.
    add("arithmetic-coded JPEG declaring 64032 x 4100 pixels", snapshot(blockJpeg(64032, 4100, 2, true)),
        kwfxRead("", readSnapshot, false, {kDecodeError}, size_t(64) << 20));
    add("JPEG one byte short of a bit per block", snapshot(blockJpeg(64, 64, 9)),
        kwfxRead("", readSnapshot, false, {kDecodeError}));
    add("JPEG of one bit per block, ending early", snapshot(blockJpeg(64, 64, 10)),
        kwfxRead("", readSnapshot, true, {}));
    add("JPEG cut inside its scan", snapshot(cutJpeg(1000)), kwfxRead("", readSnapshot, true, {}));
    // Luma sampled 4 x 4: 500 blocks of luma and 125 of each chroma, each
    // component in a DC scan of its own, so no scan codes the 1500 blocks
    // that would pad 125 MCUs of 32 x 32 pixels.
    add("progressive 1 x 4000 JPEG, one DC scan per component", snapshot(tallProgressiveJpeg()),
        kwfxRead("", readSnapshot, true, {}));
    return table;
}

// The read through the KWFx layer, from the file at path and from memory.
void expectKwfxRead(const std::string& image, const std::string& path, const Outcome& o) {
    LogCapture log;
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        KWFxZipMemFile* mem = new KWFxZipMemFile(image.data(), image.size());
        mem->AddRef();
        {
            KWFxAccess access;
            const bool opened =
                fromFile ? access.Open(K(path), KW_ZIP_OPEN_READONLY) : access.Open(mem, KW_ZIP_OPEN_READONLY);
            EXPECT_TRUE(opened);
            if (opened) {
                if (!o.password.empty()) {
                    EXPECT_TRUE(access.SetPassword(K(o.password)));
                }
                Lines errors;
                EXPECT_EQ(readLogged([&] { return o.read(access); }, log, o.maxGrowth, &errors), o.result);
                EXPECT_EQ(errors, o.errors);
                access.Close();
            }
            log.take();
        }
        mem->Release();
    }
}

void expectOutcome(const std::string& image, const Outcome& o) {
    ASSERT_FALSE(image.empty());
    TempDir dir;
    const std::string path = dir.write("hostile.kwfx", image);
    if (o.kind == Outcome::KWFX_READ) {
        expectKwfxRead(image, path, o);
        return;
    }
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        KWFxZipMemFile* mem = new KWFxZipMemFile(image.data(), image.size());
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(2);
            const std::string openError = kwfxtest::openRefusal(zip, path, fromFile ? nullptr : mem);
            if (o.kind == Outcome::REFUSED) {
                EXPECT_EQ(openError, o.text);
            } else {
                EXPECT_EQ(openError, "");
                if (o.count) {
                    EXPECT_EQ(zip.GetCount(), o.count);
                }
                zip.SetPassword(o.password);
                const size_t index = zip.FindFile(o.entry);
                if (openError.empty() && index != KWFxZipArchive::NOT_FOUND) {
                    std::string contents, error;
                    try {
                        void* data = nullptr;
                        size_t size = 0;
                        zip.Extract(index, &data, &size);
                        contents.assign(static_cast<const char*>(data), size);
                        std::free(data);
                    } catch (const KWFxZipException& e) {
                        error = e.GetErrorDescription();
                    }
                    if (o.kind == Outcome::READS) {
                        EXPECT_EQ(error, "");
                        EXPECT_TRUE(contents == o.text) << "wrong contents, " << contents.size() << " bytes";
                    } else {
                        EXPECT_EQ(error, o.text);
                        EXPECT_TRUE(contents.empty()) << contents.size() << " bytes served";
                    }
                } else if (openError.empty()) {
                    ADD_FAILURE() << o.entry << " not found";
                }
            }
        }
        mem->Release();
    }
}

TEST(KWFxHostileArchives, AreRefusedOrReadAsTheirOneDirectorySays) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        expectOutcome(row.build(), row.expected);
    }
}

// Bytes holding ends end records that name one directory of records
// copies of a record (of a.txt, naming no local header), with 64 bytes of
// noise before and after; base: where they lie in the file.
std::string decoyDirectory(size_t records, size_t ends, uint64_t base) {
    Zip scratch;
    std::string record = scratch.add(Item("a.txt", "x", 0));
    set32(&record, 42, 1);
    Zip decoy;
    decoy.bytes = text(64, 9);
    const uint64_t at = base + decoy.bytes.size();
    for (size_t i = 0; i < records; ++i) decoy.bytes += record;
    for (size_t i = 0; i < ends; ++i) decoy.endOf(records, records * record.size(), at, "");
    return decoy.bytes + text(64, 10);
}

// A create or an append whose stored entry holds end records naming other
// directories (a record of each names no local header, so none could be
// the archive's) closes, however many name however long a directory (1,518
// naming 16,000 records each, which libzip would once have read at length;
// 60 naming 300), and the archive opens, the entry read back whole; the
// old file's comment, end-record signatures and all, stays byte for byte.
TEST(KWFxHostileArchives, ClosesTakeEndRecordsNoReaderTakes) {
    TempDir dir;
    // A comment naming end records in words, each signature in its last 21
    // bytes: too few for an end record.
    const std::string comment = std::string("written by another writer: PK\x05\x06 PK\5\6 and ") + "PK\x05\x06";
    const std::string old = [&] {
        Zip zip;
        const std::string record = zip.add(Item("a.txt", text(3000, 1), 0));
        zip.end(zip.directory({record}), 1, comment);
        return zip.bytes;
    }();
    const std::string path = dir / "closed.zip";
    struct Decoys {
        size_t records, ends;
    };
    for (const bool append : {false, true}) {
        for (const Decoys& d : {Decoys{16000, 1518}, Decoys{300, 60}}) {
            SCOPED_TRACE(std::string(append ? "append, " : "create, ") + std::to_string(d.ends) + " end records");
            const auto write = [&](const std::string& bytes) {
                std::remove(path.c_str());
                if (append) dir.write("closed.zip", old);
                std::string error;
                try {
                    KWFxZipArchive zip;
                    zip.Open(path.c_str(), append ? KWFxZipArchive::OPEN : KWFxZipArchive::CREATE);
                    zip.AddFile(bytes.data(), bytes.size(), "b.bin", 0, 0, false);
                    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
                } catch (const KWFxZipException& e) {
                    error = e.GetErrorDescription();
                }
                return error;
            };
            // Written once naming nothing, to learn where the bytes land.
            const std::string first = decoyDirectory(d.records, d.ends, 0);
            ASSERT_EQ(write(first), "");
            const size_t base = TempDir::read(path).find(first);
            ASSERT_NE(base, std::string::npos);
            EXPECT_EQ(write(decoyDirectory(d.records, d.ends, base)), "");
            const std::string written = TempDir::read(path);
            if (append) {
                EXPECT_EQ(written.substr(written.size() - comment.size()), comment);
                EXPECT_EQ(get16(written, written.size() - comment.size() - 2), comment.size());
            }
            expectOutcome(written, reads("b.bin", decoyDirectory(d.records, d.ends, base)));
        }
    }
}

// Another writer's archive whose record's comment holds an end record
// stating one record of one byte at the offset where an append's directory
// will start, past the old file's end: from a file and from memory, the
// append's close either fails, the old bytes kept, or leaves an archive
// that opens; never one the next open refuses.
TEST(KWFxHostileArchives, AppendsCloseOnlyWhatOpens) {
    const std::string first = text(3000, 1), second = text(3000, 2);
    const auto old = [&](uint32_t directory) {
        Zip zip;
        std::string record = zip.add(Item("a.txt", first, 0));
        Zip end;
        end.endOf(1, 1, directory, "");
        set16(&record, 32, 22);
        zip.end(zip.directory({record + end.bytes}), 1);
        return zip.bytes;
    };
    TempDir dir;
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        // The close's error (none: it closed) and the bytes after it.
        const auto append = [&](const std::string& image, std::string* after) {
            const std::string path = dir.write("old.zip", image);
            KWFxZipMemFile* mem = new KWFxZipMemFile(image.data(), image.size());
            mem->AddRef();
            std::string error;
            try {
                KWFxZipArchive zip;
                if (fromFile)
                    zip.Open(path.c_str(), KWFxZipArchive::OPEN);
                else
                    zip.Open(mem, KWFxZipArchive::OPEN);
                zip.AddFile(second.data(), second.size(), "b.txt", 0, 0, false);
                zip.Close(KWFxZipArchive::CLOSE_NORMAL);
            } catch (const KWFxZipException& e) {
                error = e.GetErrorDescription();
            }
            *after = fromFile ? TempDir::read(path) : std::string(mem->GetData().begin(), mem->GetData().end());
            mem->Release();
            return error;
        };
        // Where the appended directory starts, learnt from an end record
        // naming offset 0 (a local header).
        std::string after;
        ASSERT_EQ(append(old(0), &after), "");
        const uint32_t directory = get32(after, after.size() - 22 + 16);
        const std::string image = old(directory);
        ASSERT_GT(directory, image.size());
        const std::string error = append(image, &after);
        if (!error.empty()) {
            EXPECT_EQ(error.compare(0, 24, "Zip archive inconsistent"), 0) << error;
            EXPECT_TRUE(after == image) << "the old bytes changed";
            continue;
        }
        ASSERT_EQ(get32(after, after.size() - 22 + 16), directory);
        expectOutcome(after, reads("b.txt", second, "", 2));
    }
}

std::string labelledBody(char label) {
    return std::string(1, label) + text(200000, static_cast<unsigned>(label));
}

// An archive of two entries, plain and encrypted, each telling which archive
// it belongs to; stored, so that the two archives differ in their bytes only.
std::string labelled(char label) {
    const std::string body = labelledBody(label);
    KWFxZipMemFile* mem = new KWFxZipMemFile;
    mem->AddRef();
    {
        KWFxZipArchive zip;
        zip.SetFixedTime(1700000000);
        zip.Open(mem, KWFxZipArchive::CREATE);
        zip.AddFile(body.data(), body.size(), "plain", 0, 0, false);
        zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
        zip.SetPassword("pw");
        zip.AddFile(body.data(), body.size(), "sealed", 0, 0, false);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    const std::vector<unsigned char>& data = mem->GetData();
    std::string image(data.begin(), data.end());
    mem->Release();
    return image;
}

// Another process keeps renaming one of two valid archives over the path:
// every open reads one whole archive, never parts of both. A fixed number of
// reads, each waiting until the path was replaced since the one before; the
// clock only stops a renamer that never gets to run.
TEST(KWFxHostileArchives, ReadsOneFileWhileThePathIsReplaced) {
    TempDir dir;
    const std::string a = labelled('A'), b = labelled('B');
    ASSERT_EQ(a.size(), b.size());
    const std::string bodyA = labelledBody('A'), bodyB = labelledBody('B');
    const std::string pathA = dir.write("a.zip", a), pathB = dir.write("b.zip", b);
    const std::string path = dir.write("read.zip", a);
    EXPECT_EQ(run("7zz t -ppw " + pathA).status, 0);
    const std::string linkA = dir / "a.link", linkB = dir / "b.link";
    void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    std::atomic<long>& renames = *new (shared) std::atomic<long>(0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) {
            if (link(pathA.c_str(), linkA.c_str()) == 0 && rename(linkA.c_str(), path.c_str()) == 0) ++renames;
            if (link(pathB.c_str(), linkB.c_str()) == 0 && rename(linkB.c_str(), path.c_str()) == 0) ++renames;
        }
    }
    const int reads = 40;
    int failures = 0, replacedWhileReading = 0;
    long lastSeen = renames.load();
    bool stalled = false;
    std::string firstFailure;
    for (int r = 0; r < reads && !stalled; ++r) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (renames.load() == lastSeen && !(stalled = std::chrono::steady_clock::now() > giveUp)) usleep(100);
        const long before = renames.load();
        try {
            KWFxZipArchive zip;
            zip.SetWorkerCount(2);
            zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
            std::string seen[2];
            for (int i = 0; i < 2; ++i) {
                if (i == 1) zip.SetPassword("pw");
                void* data = nullptr;
                size_t size = 0;
                zip.Extract(zip.FindFile(i ? "sealed" : "plain"), &data, &size);
                seen[i].assign(static_cast<const char*>(data), size);
                std::free(data);
            }
            const std::string& body = !seen[0].empty() && seen[0][0] == 'A' ? bodyA : bodyB;
            if (seen[0] != body || seen[1] != body) throw KWFxZipException("parts of both archives");
        } catch (const KWFxZipException& e) {
            if (failures++ == 0) firstFailure = e.GetErrorDescription();
        }
        lastSeen = renames.load();
        if (lastSeen != before) ++replacedWhileReading;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(stalled) << "the renaming process made no progress for a minute";
    EXPECT_EQ(failures, 0) << "of " << reads << " reads; first: " << firstFailure;
    // Said, not judged: how often the path changed during a read depends on
    // the scheduler.
    std::printf("%d of %d reads saw the path replaced while they read\n", replacedWhileReading, reads);
    munmap(shared, sizeof(std::atomic<long>));
}

// The AES field's vendor version and the CRC of every encrypted entry,
// local header and central record alike: AE-1 with the CRC from 20 bytes
// on, AE-2 with CRC 0 below.
void expectWinZipRule(const std::string& image, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::vector<Record> list = records(image);
    ASSERT_EQ(list.size(), entries.size());
    for (const auto& e : entries) {
        SCOPED_TRACE(e.first);
        const Record* r = recordNamed(list, e.first);
        ASSERT_TRUE(r != nullptr);
        ASSERT_NE(r->centralAes, 0u);
        ASSERT_NE(r->localAes, 0u);
        const bool keepsCrc = e.second.size() >= 20;
        EXPECT_EQ(get16(image, r->centralAes), keepsCrc ? 1u : 2u);
        EXPECT_EQ(get16(image, r->localAes), keepsCrc ? 1u : 2u);
        EXPECT_EQ(r->crc, keepsCrc ? crcOf(e.second) : 0u);
        EXPECT_EQ(get32(image, r->local + 14), keepsCrc ? crcOf(e.second) : 0u);
    }
}

// Created and appended archives write the same AES fields, which third
// parties accept with the password.
TEST(KWFxZipAesCrc, EncryptedEntriesCarryTheirCrcFromTwentyBytes) {
    TempDir dir;
    const std::string path = dir / "rule.kwfx";
    std::vector<std::pair<std::string, std::string>> entries = {{"19.txt", dotted('c', 19)},
                                                                {"20.txt", dotted('d', 20)},
                                                                {"big.txt", dotted('e', 5000)},
                                                                {"pieced.dat", kPiecedA}};
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        ASSERT_TRUE(access.SetPassword(K("secret")));
        access.SetCompressionSettings(1, 7, 65536, 65536);
        for (const auto& e : entries)
            ASSERT_TRUE(access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false));
        ASSERT_TRUE(access.Close());
    }
    expectWinZipRule(TempDir::read(path), entries);
    EXPECT_EQ(kwfxtest::run("7zz t -psecret '" + path + "'").status, 0);

    // Appended through libzip, which encrypts stored entries itself.
    const std::vector<std::pair<std::string, std::string>> added = {
        {"added19.txt", dotted('f', 19)}, {"added.txt", dotted('g', 300)}, {"stored.txt", dotted('h', 300)}};
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN));
        ASSERT_TRUE(access.SetPassword(K("secret")));
        for (const auto& e : added) {
            access.SetCompressionSettings(e.first == "stored.txt" ? 0 : 6, 7, 65536, 65536);
            ASSERT_TRUE(access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false));
        }
        ASSERT_TRUE(access.Close());
    }
    entries.insert(entries.end(), added.begin(), added.end());
    expectWinZipRule(TempDir::read(path), entries);
    EXPECT_EQ(kwfxtest::run("7zz t -psecret '" + path + "'").status, 0);

    KWFxAccess back;
    ASSERT_TRUE(back.Open(K(path), KW_ZIP_OPEN_READONLY));
    ASSERT_TRUE(back.SetPassword(K("secret")));
    for (const auto& e : entries) {
        KWFxZipRawData raw;
        ASSERT_TRUE(back.ReadDataRaw(K(e.first), &raw)) << e.first;
        EXPECT_EQ(std::string(static_cast<const char*>(raw.data()), raw.size()), e.second) << e.first;
    }
}

TEST(KWFxZipAesCrc, ArchivesInMemoryFollowTheSameRule) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"19.txt", dotted('c', 19)}, {"big.txt", dotted('e', 5000)}, {"stored.txt", dotted('h', 300)}};
    KWFxZipMemFile* memory = new KWFxZipMemFile;
    memory->AddRef();
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(memory, KW_ZIP_CREATE));
        ASSERT_TRUE(access.SetPassword(K("secret")));
        for (const auto& e : entries) {
            access.SetCompressionSettings(e.first == "stored.txt" ? 0 : 6, 7, 65536, 65536);
            ASSERT_TRUE(access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false));
        }
        ASSERT_TRUE(access.Close());
    }
    const std::string image(memory->GetData().begin(), memory->GetData().end());
    memory->Release();
    expectWinZipRule(image, entries);
    TempDir dir;
    EXPECT_EQ(kwfxtest::run("7zz t -psecret '" + dir.write("memory.kwfx", image) + "'").status, 0);
}

} // namespace
} // namespace kw_fx_hostile_archives_test
