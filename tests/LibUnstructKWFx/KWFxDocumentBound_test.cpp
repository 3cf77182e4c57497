// A document the library reads by itself that states more than 1032 times
// its compressed bytes (the most deflate makes of them; under WinZip AES the
// salt, password check and MAC are no part of them), as bzip2 packs
// repetitive documents, is read up to 16 MiB; one byte more and it is
// refused before anything of it is decoded, the archive closed as after any
// failed read. One call reads at most 64 MiB of such documents, re-reads
// included; a read outside any call is a call of its own. The same entry
// read as data reads what it states. The archives are built here byte by
// byte.

#include "KWOKWFxAccess.h"

#include "Bzip2Zeros.h"
#include "KWFxTestSupport.h"
#include "KWFxZipImage.h"
#include "TempDir.h"
#include "wvk/XmlDocument.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kw_fx_document_bound_test {
namespace {

using kwfxtest::archiveOf;
using kwfxtest::Item;
using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;

const char kRefusal[] = "Error returned from file access library : Entry is longer than its compressed data can hold";
const uint64_t kMiB = uint64_t(1) << 20;

using qentest::bzip2;

// The archive of the items, built in place.
std::string archiveOfItems(const std::vector<const Item*>& items) {
    kwfxtest::Zip zip;
    std::vector<std::string> records;
    for (const Item* item : items) records.push_back(zip.add(*item));
    zip.end(zip.directory(records), records.size());
    return zip.bytes;
}

// A document of 16 MiB (or one byte more) whose bzip2 stream is far shorter,
// padded behind its end (which the reader passes over) to the bytes given:
// beyond what deflate makes of them or not. Where it is refused, the same
// entry read as data reads what it states.
TEST(KWFxDocumentBound, ADocumentBeyondDeflateStatesAtMost16MiB) {
    struct Row {
        uint64_t size;
        size_t packed; // 0: the stream alone
        bool read;
    };
    const Row rows[] = {
        {16 * kMiB, 0, true}, // beyond deflate, at the most
        {16 * kMiB + 1, 16256, false}, // beyond deflate (16256 × 1032 < 16 MiB + 1)
        {16 * kMiB + 1, 16257, true}, // within deflate: any size
    };
    TempDir dir;
    for (const Row& row : rows) {
        Item item("Doc.xml", "<Doc/>" + std::string(static_cast<size_t>(row.size) - 6, ' '), 12);
        const std::string stream = bzip2(item.data);
        ASSERT_LT(stream.size(), 1024u);
        item.packed = row.packed ? stream + std::string(row.packed - stream.size(), '\0') : stream;
        for (const char* password : {"", "pw"}) {
            SCOPED_TRACE(std::string(*password ? "AES, " : "plain, ") + std::to_string(row.size) + " in " +
                         std::to_string(item.packed.size()));
            item.password = password;
            Item text("Text.txt", std::string(), 12);
            if (!row.read) {
                text = item;
                text.name = "Text.txt";
            }
            const std::string path = dir / "bound.kwfx";
            dir.write("bound.kwfx", archiveOfItems(row.read ? std::vector<const Item*>{&item}
                                                            : std::vector<const Item*>{&item, &text}));

            LogCapture log;
            KWFxAccess access;
            ASSERT_TRUE(access.Open(KWString(path.c_str()), KW_ZIP_OPEN_READONLY));
            if (*password) {
                ASSERT_TRUE(access.SetPassword(KWString(password)));
            }
            if (!row.read) {
                // Data, user texts: what they state.
                KWFxZipRawData raw;
                ASSERT_TRUE(access.ReadDataRaw(KWString(L"Text.txt"), &raw));
                EXPECT_TRUE(std::string(static_cast<const char*>(raw.data()), raw.size()) == item.data);
            }
            wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
            const bool read = access.ReadXmlFile(KWString(L"Doc.xml"), doc.p());
            if (row.read) {
                EXPECT_TRUE(read);
                EXPECT_NE(doc->getRootElement("Doc"), nullptr);
                EXPECT_FALSE(access.IsClosed());
                EXPECT_EQ(log.take(), Lines());
            } else {
                EXPECT_FALSE(read);
                EXPECT_TRUE(access.IsClosed());
                EXPECT_EQ(log.take(), Lines{kRefusal});
                KWFxZipRawData again;
                EXPECT_FALSE(access.ReadDataRaw(KWString(L"Text.txt"), &again));
                EXPECT_EQ(log.take(),
                          (Lines{"Archive is not open.", "Unable to read raw data from 'Text.txt', file not found."}));
            }
            access.Close();
        }
    }
}

// Documents read again and again: outside any call each read is one of its
// own; in one call (scopes inside it joining it) the documents beyond
// deflate it has taken in count, read whole or found damaged, and once they
// reach 64 MiB any other is refused before anything of it is decoded; a
// document within deflate still reads. The next call starts afresh.
TEST(KWFxDocumentBound, OneCallReadsAtMost64MiBOfDocumentsBeyondDeflate) {
    Item real("Real.xml", std::string(static_cast<size_t>(4 * kMiB), ' '), 12);
    real.packed = bzip2(real.data);
    // States 16 MiB; its stream fails at once.
    Item damaged("Damaged.xml", std::string(static_cast<size_t>(16 * kMiB), ' '), 12);
    damaged.packed = std::string(64, 'x');
    const Item deflated("Deflated.xml", std::string(static_cast<size_t>(kMiB), ' '), 8);
    TempDir dir;
    dir.write("calls.kwfx", archiveOfItems({&real, &damaged, &deflated}));
    KWFxZipArchive zip;
    ASSERT_EQ(kwfxtest::openRefusal(zip, dir / "calls.kwfx", nullptr), "");
    // The refusal, or the bytes read.
    const auto read = [&](const char* name) -> std::string {
        void* data = nullptr;
        size_t size = 0;
        try {
            zip.ExtractDocument(zip.FindFile(name), &data, &size);
        } catch (const KWFxZipException& e) {
            return e.GetErrorDescription();
        }
        const bool blank = size > 0 && data && static_cast<const char*>(data)[0] == ' ' &&
                           static_cast<const char*>(data)[size - 1] == ' ';
        std::free(data);
        return blank ? std::to_string(size) : "unexpected";
    };
    const std::string realBytes = std::to_string(4 * kMiB);
    const std::string invalid = "Compressed data invalid";
    const std::string refused = "Entry is longer than its compressed data can hold";

    for (int i = 0; i < 6; ++i) EXPECT_EQ(read("Damaged.xml"), invalid) << i;
    EXPECT_EQ(read("Real.xml"), realBytes);
    EXPECT_EQ(KWFxDocumentCall::BytesBeyondDeflate(), 0u);
    {
        const KWFxDocumentCall call;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(read("Real.xml"), realBytes) << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(read("Damaged.xml"), invalid) << i;
        EXPECT_EQ(KWFxDocumentCall::BytesBeyondDeflate(), 64 * kMiB);
        EXPECT_EQ(read("Deflated.xml"), std::to_string(kMiB));
        EXPECT_EQ(read("Real.xml"), refused);
        {
            const KWFxDocumentCall inner;
            EXPECT_EQ(read("Real.xml"), refused);
        }
        EXPECT_EQ(read("Damaged.xml"), refused);
        EXPECT_EQ(KWFxDocumentCall::BytesBeyondDeflate(), 64 * kMiB);
    }
    {
        const KWFxDocumentCall call;
        EXPECT_EQ(read("Real.xml"), realBytes);
        EXPECT_EQ(KWFxDocumentCall::BytesBeyondDeflate(), 4 * kMiB);
    }
    EXPECT_EQ(KWFxDocumentCall::BytesBeyondDeflate(), 0u);
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

} // namespace
} // namespace kw_fx_document_bound_test
