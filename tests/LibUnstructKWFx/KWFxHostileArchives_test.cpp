// Archives made to be read one way by one ZIP reader and another way by
// another: a second directory hidden in a comment, a Zip64 end record that
// names another directory, local headers that tell another story than their
// records, pieces that inflate alone but not joined. Each row of the table
// builds one archive byte by byte and says what a reader must make of it,
// from a file and from memory alike: refuse it at the open, fail the read of
// an entry, or read the entry's one true contents.

#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using kwfxtest::put16;
using kwfxtest::put32;
using kwfxtest::run;

namespace {

void put64(std::string* out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v & 0xffffffffu));
    put32(out, static_cast<uint32_t>(v >> 32));
}

std::string text(size_t n, unsigned seed) {
    const std::vector<unsigned char> floats = kwfxtest::femLikeBytes(n / 4 + 1, seed);
    return std::string(reinterpret_cast<const char*>(floats.data()), n);
}

uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One raw deflate stream of data, cut after every pieceSize bytes by
// deflate(flush); the sizes of the cuts in sizes.
std::string deflateCut(const std::string& data, size_t pieceSize, int flush, std::vector<uint32_t>* sizes) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64 * (data.size() / pieceSize + 2), '\0');
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    for (size_t at = 0; at < data.size(); at += pieceSize) {
        const size_t n = std::min(pieceSize, data.size() - at);
        const bool last = at + n == data.size();
        const uLong before = z.total_out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = static_cast<uInt>(n);
        deflate(&z, last ? Z_FINISH : flush);
        if (sizes) sizes->push_back(static_cast<uint32_t>(z.total_out - before));
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The private pieces field of the central directory: version 1, the piece
// size, the count, each piece's deflated size.
std::string piecesField(uint32_t pieceSize, const std::vector<uint32_t>& sizes) {
    std::string d(1, '\1');
    put32(&d, pieceSize);
    put32(&d, static_cast<uint32_t>(sizes.size()));
    for (uint32_t s : sizes) put32(&d, s);
    std::string field;
    put16(&field, 0x6B51);
    put16(&field, static_cast<uint32_t>(d.size()));
    return field + d;
}

// WinZip AES-256 around the packed bytes: salt, password check, counter-mode
// ciphertext (little-endian counter from 1), 10 bytes of HMAC-SHA1 of the
// ciphertext.
std::string aesSeal(const std::string& packed, const std::string& password, unsigned char saltByte = 1) {
    unsigned char salt[16];
    for (int i = 0; i < 16; ++i) salt[i] = static_cast<unsigned char>(saltByte + i);
    unsigned char keys[66];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, 16, 1000, EVP_sha1(), 66, keys);
    std::string cipher = packed;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, keys, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (size_t at = 0; at < cipher.size(); at += 16) {
        unsigned char counter[16] = {}, stream[16];
        const uint64_t block = at / 16 + 1;
        for (int i = 0; i < 8; ++i) counter[i] = static_cast<unsigned char>(block >> (8 * i));
        int n = 0;
        EVP_EncryptUpdate(ctx, stream, &n, counter, 16);
        for (size_t i = 0; i < 16 && at + i < cipher.size(); ++i) cipher[at + i] ^= static_cast<char>(stream[i]);
    }
    EVP_CIPHER_CTX_free(ctx);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha1(), keys + 32, 32, reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(), mac,
         &macLength);
    return std::string(reinterpret_cast<const char*>(salt), 16) +
           std::string(reinterpret_cast<const char*>(keys + 64), 2) + cipher +
           std::string(reinterpret_cast<const char*>(mac), 10);
}

// One entry as the archive declares it.
struct Item {
    Item(const std::string& n, const std::string& d, int m = 8) : name(n), data(d), method(m) {}

    std::string name;
    std::string data;
    int method = 8; // 0 stored, 8 deflated
    std::string packed; // when set: the stored bytes (before encryption)
    std::string centralExtra; // besides the AES field
    std::string password; // WinZip AES-256 (AE-2) when set
    // What the local header says where it differs from the record.
    const char* localName = nullptr;
    uint16_t localFlags = 0; // or-ed in
    int64_t localCompressedSize = -1;
    int64_t localSize = -1;
};

// Local headers and bytes, then any directories and end records the row
// puts after them.
struct Zip {
    std::string bytes;

    // The entry's local header and bytes; its central record (its local
    // header where it was put) is returned.
    std::string add(const Item& e) {
        const std::string packed = !e.packed.empty() ? e.packed : e.method == 8 ? deflateCut(e.data, e.data.size() + 1, Z_FINISH, nullptr) : e.data;
        const bool aes = !e.password.empty();
        const std::string stored = aes ? aesSeal(packed, e.password) : packed;
        std::string aesField;
        if (aes) {
            put16(&aesField, 0x9901);
            put16(&aesField, 7);
            put16(&aesField, 2);
            aesField += "AE";
            aesField.push_back(3);
            put16(&aesField, static_cast<uint32_t>(e.method));
        }
        const uint32_t crc = aes ? 0 : crcOf(e.data);
        const uint16_t flags = aes ? 1 : 0;
        const uint16_t method = aes ? 99 : static_cast<uint16_t>(e.method);
        const uint32_t version = aes ? 51 : 20;
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        const std::string localName = e.localName ? e.localName : e.name;
        put32(&bytes, 0x04034b50);
        put16(&bytes, version);
        put16(&bytes, flags | e.localFlags);
        put16(&bytes, method);
        put16(&bytes, 0);
        put16(&bytes, 0x21);
        put32(&bytes, crc);
        put32(&bytes, e.localCompressedSize >= 0 ? static_cast<uint32_t>(e.localCompressedSize)
                                                 : static_cast<uint32_t>(stored.size()));
        put32(&bytes, e.localSize >= 0 ? static_cast<uint32_t>(e.localSize) : static_cast<uint32_t>(e.data.size()));
        put16(&bytes, static_cast<uint32_t>(localName.size()));
        put16(&bytes, static_cast<uint32_t>(aesField.size()));
        bytes += localName + aesField + stored;

        const std::string extra = aesField + e.centralExtra;
        std::string record;
        put32(&record, 0x02014b50);
        put16(&record, version);
        put16(&record, version);
        put16(&record, flags);
        put16(&record, method);
        put16(&record, 0);
        put16(&record, 0x21);
        put32(&record, crc);
        put32(&record, static_cast<uint32_t>(stored.size()));
        put32(&record, static_cast<uint32_t>(e.data.size()));
        put16(&record, static_cast<uint32_t>(e.name.size()));
        put16(&record, static_cast<uint32_t>(extra.size()));
        put16(&record, 0);
        put16(&record, 0);
        put16(&record, 0);
        put32(&record, 0);
        put32(&record, offset);
        return record + e.name + extra;
    }

    // The records as a directory where the bytes end; its offset.
    uint64_t directory(const std::vector<std::string>& records) {
        const uint64_t at = bytes.size();
        for (const std::string& r : records) bytes += r;
        return at;
    }

    // The end record of the directory from offset to where the bytes end.
    void end(uint64_t offset, size_t count, const std::string& comment = std::string()) {
        endOf(count, bytes.size() - offset, offset, comment);
    }
    void endOf(size_t count, uint64_t size, uint64_t offset, const std::string& comment) {
        put32(&bytes, 0x06054b50);
        put32(&bytes, 0);
        put16(&bytes, static_cast<uint32_t>(count));
        put16(&bytes, static_cast<uint32_t>(count));
        put32(&bytes, static_cast<uint32_t>(size));
        put32(&bytes, static_cast<uint32_t>(offset));
        put16(&bytes, static_cast<uint32_t>(comment.size()));
        bytes += comment;
    }
    // The Zip64 end record and its locator.
    void end64(size_t count, uint64_t size, uint64_t offset) {
        const uint64_t at = bytes.size();
        put32(&bytes, 0x06064b50);
        put64(&bytes, 44);
        put16(&bytes, 45);
        put16(&bytes, 45);
        put32(&bytes, 0);
        put32(&bytes, 0);
        put64(&bytes, count);
        put64(&bytes, count);
        put64(&bytes, size);
        put64(&bytes, offset);
        put32(&bytes, 0x07064b50);
        put32(&bytes, 0);
        put64(&bytes, at);
        put32(&bytes, 1);
    }
};

std::string archiveOf(const std::vector<Item>& items) {
    Zip zip;
    std::vector<std::string> records;
    for (const Item& item : items) records.push_back(zip.add(item));
    const uint64_t at = zip.directory(records);
    zip.end(at, records.size());
    return zip.bytes;
}

// What a reader must make of an archive.
struct Outcome {
    enum Kind { REFUSED, READ_FAILS, READS } kind;
    std::string entry; // read (READ_FAILS, READS)
    std::string text; // the error (REFUSED, READ_FAILS) or the contents (READS)
    std::string password;
    size_t count = 0; // entries, when given
};
Outcome refused(const std::string& error) {
    return {Outcome::REFUSED, "", error, "", 0};
}
Outcome readFails(const std::string& entry, const std::string& error, const std::string& password = "") {
    return {Outcome::READ_FAILS, entry, error, password, 0};
}
Outcome reads(const std::string& entry, const std::string& contents, const std::string& password = "",
              size_t count = 0) {
    return {Outcome::READS, entry, contents, password, count};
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
    std::vector<uint32_t> sizes;
    const std::string stream = deflateCut(data, kPiece, Z_FULL_FLUSH, &sizes);
    std::vector<std::string> pieces;
    for (size_t i = 0, at = 0; i < sizes.size(); at += sizes[i], ++i) pieces.push_back(stream.substr(at, sizes[i]));
    damage(&pieces);
    Item item{name, data};
    sizes.clear();
    for (const std::string& p : pieces) {
        item.packed += p;
        sizes.push_back(static_cast<uint32_t>(p.size()));
    }
    item.centralExtra = piecesField(static_cast<uint32_t>(kPiece), sizes);
    item.password = password;
    return item;
}

std::vector<Row> rows() {
    const std::string first = text(3000, 1), second = text(3000, 2);
    const std::string pieced = text(4 * kPiece + 1234, 3);
    std::vector<Row> table;

    // The real directory lists two entries whose bytes overlap; its end
    // record's comment holds a second directory and end record that list
    // them apart, and a few bytes after those that its comment does not
    // cover.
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
                     refused("Entries overlap: 'b.txt' lies inside the bytes of 'a.txt'")});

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
    table.push_back({"Zip64 end record behind a saturated end record",
                     [=] { return twoDirectories(true); }, reads("a.txt", second)});

    const auto local = [=](const std::function<void(Item*)>& change) {
        return [=] {
            Item item{"a.txt", first};
            change(&item);
            return archiveOf({Item("before.txt", second), item});
        };
    };
    table.push_back({"local header flagged encrypted, its record not",
                     local([](Item* i) { i->localFlags = 1; }), refused("Zip archive inconsistent")});
    table.push_back({"local header's sizes behind a data descriptor flag",
                     local([](Item* i) {
                         i->localFlags = 8;
                         i->localCompressedSize = 10;
                         i->localSize = 10;
                     }),
                     refused("Zip archive inconsistent")});
    table.push_back({"local header with another size",
                     local([](Item* i) { i->localSize = 2999; }), refused("Zip archive inconsistent")});
    table.push_back({"local header with another name",
                     local([](Item* i) { i->localName = "b.txt"; }), refused("Zip archive inconsistent")});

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
                             std::vector<uint32_t> sizes;
                             Item item{"e", pieced};
                             item.packed = deflateCut(pieced, kPiece, Z_PARTIAL_FLUSH, &sizes);
                             item.centralExtra = piecesField(static_cast<uint32_t>(kPiece), sizes);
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
    return table;
}

void expectOutcome(const std::string& image, const Outcome& o) {
    TempDir dir;
    const std::string path = dir.write("hostile.zip", image);
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        KWFxZipMemFile* mem = new KWFxZipMemFile(image.data(), image.size());
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(2);
            std::string openError;
            try {
                if (fromFile)
                    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
                else
                    zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
            } catch (const KWFxZipException& e) {
                openError = e.GetErrorDescription();
            }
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

} // namespace

TEST(KWFxHostileArchives, AreRefusedOrReadAsTheirOneDirectorySays) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        expectOutcome(row.build(), row.expected);
    }
}

namespace {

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

} // namespace

// Another process keeps renaming one of two valid archives over the path:
// every open reads one whole archive, never parts of both.
TEST(KWFxHostileArchives, ReadsOneFileWhileThePathIsReplaced) {
    TempDir dir;
    const std::string a = labelled('A'), b = labelled('B');
    ASSERT_EQ(a.size(), b.size());
    const std::string bodyA = labelledBody('A'), bodyB = labelledBody('B');
    const std::string pathA = dir.write("a.zip", a), pathB = dir.write("b.zip", b);
    const std::string path = dir.write("read.zip", a);
    EXPECT_EQ(run("7zz t -ppw " + pathA).status, 0);
    const std::string linkA = dir / "a.link", linkB = dir / "b.link";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) {
            if (link(pathA.c_str(), linkA.c_str()) == 0) rename(linkA.c_str(), path.c_str());
            if (link(pathB.c_str(), linkB.c_str()) == 0) rename(linkB.c_str(), path.c_str());
        }
    }
    int reads = 0, failures = 0;
    std::string firstFailure;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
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
        ++reads;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(failures, 0) << "of " << reads << " reads; first: " << firstFailure;
    EXPECT_GT(reads, 10);
}
