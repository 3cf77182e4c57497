// Entries deflated in pieces, each ending with a full flush, and described by
// the pieces field of the central directory: they read back whole through
// every read path and worker count, plain or WinZip AES; a field that does
// not describe the entry is ignored; damage is reported as for any entry.
// The archives are built here byte by byte, independently of the writer.

#include "KWFxReadWatch.h"
#include "KWFxTestSupport.h"
#include "KWFxZipImage.h"
#include "KWFxZipArchive.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kw_fx_zip_pieces_test {
namespace {

using kwfxtest::archiveOf;
using kwfxtest::deflatePieces;
using kwfxtest::femLikeBytes;
using kwfxtest::Item;
using kwfxtest::pieceField;
using kwfxtest::Pieces;
using kwfxtest::run;

// Reads counted, and changed as if the file changed between two reads.
using kwfxtest::g_bytesRead;
using kwfxtest::g_changeAt;
using kwfxtest::g_watchReads;

typedef std::vector<unsigned char> Bytes;

struct Entry {
    std::string name;
    Bytes data;
    std::string packed; // deflated
    std::string centralExtra; // besides the AES field
    std::string password; // empty: not encrypted
};

// A ZIP image of deflated entries (a central directory extra field each).
std::string zipImage(const std::vector<Entry>& entries) {
    std::vector<Item> items;
    for (const Entry& e : entries) {
        Item item{e.name, std::string(e.data.begin(), e.data.end())};
        item.packed = e.packed;
        item.centralExtra = e.centralExtra;
        item.password = e.password;
        items.push_back(item);
    }
    return archiveOf(items);
}

// Every entry read with Extract and with ExtractInto; each must give its data.
void expectEntries(KWFxZipArchive& zip, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const size_t index = zip.FindFile(e.name);
        ASSERT_NE(index, KWFxZipArchive::NOT_FOUND);
        void* data = nullptr;
        size_t size = 0;
        zip.Extract(index, &data, &size);
        EXPECT_TRUE(size == e.data.size() && std::memcmp(data, e.data.data(), size) == 0);
        std::free(data);
        Bytes into(e.data.size());
        ASSERT_TRUE(zip.ExtractInto(index, into.data(), into.size()));
        EXPECT_TRUE(into == e.data);
    }
}

// Opens the image from a file and from memory, with the given workers and
// password, and hands the archive on.
void withArchive(const std::string& image, int workers, const std::string& password,
                 const std::function<void(KWFxZipArchive&)>& use) {
    TempDir dir;
    const std::string path = dir.write("pieces.zip", image);
    {
        KWFxZipArchive zip;
        zip.SetWorkerCount(workers);
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        zip.SetPassword(password);
        use(zip);
    }
    KWFxZipMemFile* mem = new KWFxZipMemFile(image.data(), image.size());
    mem->AddRef();
    {
        KWFxZipArchive zip;
        zip.SetWorkerCount(workers);
        zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
        zip.SetPassword(password);
        use(zip);
    }
    mem->Release();
}

const size_t kPiece = 64u << 10;

Entry piecedEntry(const std::string& name, size_t bytes, unsigned seed, const std::string& password) {
    Entry e;
    e.name = name;
    e.data = femLikeBytes(bytes / 4, seed);
    const Pieces p = deflatePieces(e.data, kPiece, Z_FULL_FLUSH);
    e.packed = p.packed;
    e.centralExtra = pieceField(static_cast<uint32_t>(kPiece), p.sizes);
    e.password = password;
    return e;
}

TEST(KWFxZipPieces, ReadBackWithAnyWorkerCountPlainOrEncrypted) {
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(password);
        // Pieces of which the last is short or whole, one piece only, and
        // an entry large enough to be read in several chunks.
        std::vector<Entry> entries = {piecedEntry("a/short-last", 5 * kPiece + 1000, 1, password),
                                      piecedEntry("a/whole-last", 3 * kPiece, 2, password),
                                      piecedEntry("single", 1000, 3, password),
                                      piecedEntry("large", 24 * kPiece + 4, 4, password)};
        const std::string image = zipImage(entries);
        for (int workers : {0, 1, 4}) {
            SCOPED_TRACE(workers);
            withArchive(image, workers, password, [&](KWFxZipArchive& zip) { expectEntries(zip, entries); });
        }
        TempDir dir;
        const std::string path = dir.write("pieces.zip", image);
        if (*password) {
            EXPECT_EQ(run("7zz t -ppw " + path).status, 0);
        } else {
            EXPECT_EQ(run("unzip -tq " + path).status, 0);
            EXPECT_EQ(run("python3 -c \"import zipfile,sys; assert zipfile.ZipFile(sys.argv[1]).testzip() is None\" " +
                          path)
                          .status,
                      0);
        }
    }
}

// A field that does not fit the entry, or pieces that are not independent,
// leave the entry to be read as one stream.
TEST(KWFxZipPieces, FieldsThatDoNotDescribeTheEntryAreIgnored) {
    const Entry base = piecedEntry("e", 4 * kPiece + 10, 5, "");
    const Pieces p = deflatePieces(base.data, kPiece, Z_FULL_FLUSH);
    const uint32_t piece = static_cast<uint32_t>(kPiece);
    std::vector<uint32_t> shifted = p.sizes;
    shifted[0] += 1;
    shifted[1] -= 1;
    std::vector<uint32_t> fewer(p.sizes.begin(), p.sizes.end() - 1);
    fewer.back() += p.sizes.back();
    std::vector<uint32_t> more = p.sizes;
    more.back() -= 1;
    more.push_back(1);
    const Pieces synced = deflatePieces(base.data, kPiece, Z_SYNC_FLUSH);
    std::string truncated = pieceField(piece, p.sizes);
    truncated.resize(truncated.size() - 2);
    truncated[2] = static_cast<char>(truncated.size() - 4);
    struct Case {
        const char* what;
        std::string packed;
        std::string field;
    };
    const std::vector<Case> cases = {
        {"sizes split wrongly", p.packed, pieceField(piece, shifted)},
        {"too few pieces for the size", p.packed, pieceField(piece, fewer)},
        {"too many pieces for the size", p.packed, pieceField(piece, more)},
        {"piece size that does not cover the entry", p.packed, pieceField(piece / 2, p.sizes)},
        {"piece size 0", p.packed, pieceField(0, p.sizes)},
        {"unknown version", p.packed, pieceField(piece, p.sizes, 2)},
        {"field cut short", p.packed, truncated},
        {"pieces that keep the history", synced.packed, pieceField(piece, synced.sizes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* password : {"", "pw"}) {
            Entry e = base;
            e.packed = c.packed;
            e.centralExtra = c.field;
            e.password = password;
            withArchive(zipImage({e}), 2, password, [&](KWFxZipArchive& zip) { expectEntries(zip, {e}); });
        }
    }
}

TEST(KWFxZipPieces, DamageAndPasswordsAreReportedAsForAnyEntry) {
    struct Case {
        const char* what;
        const char* password; // written with
        const char* reader; // read with
        std::function<void(std::string*)> damage; // on the image
        const char* error;
        bool oneStream = false; // else pieces
    };
    // The middle of the image lies within the packed bytes of its entry.
    const std::vector<Case> cases = {
        {"flipped byte in a middle piece, encrypted", "pw", "pw",
         [](std::string* s) { (*s)[s->size() / 2] ^= 1; }, "CRC error"},
        {"wrong password", "pw", "guess", [](std::string*) {}, "Wrong password provided"},
        {"no password", "pw", "", [](std::string*) {}, "No password provided"},
        {"flipped byte in a middle piece, plain", "", "", [](std::string* s) { (*s)[s->size() / 2] ^= 0x10; },
         nullptr},
        // Read in chunks, its MAC taken on a helper when there is one.
        {"flipped byte in a large stream, encrypted", "pw", "pw", [](std::string* s) { (*s)[s->size() / 2] ^= 1; },
         "CRC error", true},
        {"large stream, wrong password", "pw", "guess", [](std::string*) {}, "Wrong password provided", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry entry = piecedEntry("e", 6 * kPiece, 6, c.password);
        if (c.oneStream) {
            // Packed bytes beyond what is read whole.
            entry.data = kwfxtest::randomBytes(1100000, 7);
            entry.packed = deflatePieces(entry.data, entry.data.size(), Z_FINISH).packed;
            entry.centralExtra.clear();
        }
        std::string image = zipImage({entry});
        c.damage(&image);
        for (int workers : {0, 4}) {
            withArchive(image, workers, c.reader, [&](KWFxZipArchive& zip) {
                Bytes into(entry.data.size());
                try {
                    zip.ExtractInto(0, into.data(), into.size());
                    ADD_FAILURE() << "read without an error";
                } catch (const KWFxZipException& e) {
                    // A flipped deflate byte shows as bad data, a short
                    // stream or a CRC mismatch.
                    const std::string& text = e.GetErrorDescription();
                    if (c.error)
                        EXPECT_EQ(text, c.error);
                    else
                        EXPECT_TRUE(text == "CRC error" || text == "Zlib error" || text == "Premature end of file")
                            << text;
                }
            });
        }
    }
}

// An encrypted entry read as one stream, its MAC on a helper or not: its
// bytes are read once, and the MAC covers the very bytes decrypted, so a
// file that changes under the reader is caught.
TEST(KWFxZipPieces, EncryptedStreamIsReadOnceAndCheckedOnWhatWasRead) {
    Entry entry;
    entry.name = "e";
    entry.data = kwfxtest::randomBytes(1100000, 8);
    entry.packed = deflatePieces(entry.data, entry.data.size(), Z_FINISH).packed;
    entry.password = "pw";
    const std::string image = zipImage({entry});
    TempDir dir;
    const std::string path = dir.write("stream.zip", image);
    for (int workers : {0, 1, 4}) {
        SCOPED_TRACE(workers);
        KWFxZipArchive zip;
        zip.SetWorkerCount(workers);
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        zip.SetPassword("pw");
        Bytes into(entry.data.size());
        g_bytesRead = 0;
        g_watchReads = true;
        EXPECT_TRUE(zip.ExtractInto(0, into.data(), into.size()));
        g_watchReads = false;
        EXPECT_TRUE(into == entry.data);
        EXPECT_LT(g_bytesRead.load(), entry.packed.size() + 4096);
        g_changeAt = static_cast<int64_t>(image.size() / 2);
        g_watchReads = true;
        try {
            zip.ExtractInto(0, into.data(), into.size());
            ADD_FAILURE() << "read without an error";
        } catch (const KWFxZipException& e) {
            EXPECT_EQ(e.GetErrorDescription(), "CRC error");
        }
        g_watchReads = false;
        EXPECT_EQ(g_changeAt.load(), -1);
        g_changeAt = -1;
    }
}

// Keys derived from passwords shorter and longer than the HMAC's block (a
// longer one is hashed first): what another program sealed opens here, and
// what is sealed here opens in 7-Zip and here. Keys kept from one read never serve
// another password.
TEST(KWFxZipPieces, PasswordsOfAnyLengthGiveTheSameKeysAsOtherPrograms) {
    const std::vector<std::string> passwords = {"p", std::string(63, 'a'), std::string(64, 'b'), std::string(65, 'c'),
                                                std::string(200, 'd') + "e", "p\xC3\xA4sswort \xE6\x95\xB0\xE6\x8D\xAE"};
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        Entry e;
        e.name = "e";
        e.data = femLikeBytes(2000, 11);
        e.packed = deflatePieces(e.data, e.data.size(), Z_FINISH).packed;
        e.password = password;
        withArchive(zipImage({e}), 1, password, [&](KWFxZipArchive& zip) {
            expectEntries(zip, {e});
            zip.SetPassword("not " + password);
            Bytes into(e.data.size());
            try {
                zip.ExtractInto(0, into.data(), into.size());
                ADD_FAILURE() << "read with another password";
            } catch (const KWFxZipException& error) {
                EXPECT_EQ(error.GetErrorDescription(), "Wrong password provided");
            }
            zip.SetPassword(password);
            expectEntries(zip, {e});
        });

        TempDir dir;
        const std::string path = dir / "sealed.zip";
        {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::CREATE);
            ASSERT_TRUE(zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256));
            ASSERT_TRUE(zip.SetPassword(password));
            ASSERT_TRUE(zip.AddFile(e.data.data(), e.data.size(), "e", 6, 7, true));
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
            zip.SetPassword(password);
            expectEntries(zip, {e});
        }
        // 7-Zip takes passwords of up to 99 bytes for ZIP AES.
        if (password.size() < 100) {
            EXPECT_EQ(run("7zz t '-p" + password + "' " + path).status, 0);
        }
    }
}

} // namespace
} // namespace kw_fx_zip_pieces_test
