// A document the library reads by itself that states more than 1032 times
// its compressed bytes (the most deflate makes of them; under WinZip AES the
// salt, password check and MAC are no part of them), as bzip2 packs
// repetitive documents, is read up to 16 MiB; one byte more and it is
// refused before anything of it is decoded, the archive closed as after any
// failed read. One call reads at most 64 MiB of such documents, re-reads
// included; a read outside any call is a call of its own. The same entry
// read as data reads what it states. The archives are built here byte by
// byte.

#include "KWFxZipArchive.h"
#include "KWOKWFxAccess.h"

#include "DensePadding.h"
#include "KWFxTestSupport.h"
#include "KWFxZipImage.h"
#include "PackedStreams.h"
#include "TempDir.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using qentest::rawDeflate;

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
            const bool read = access.ReadXmlFile(KWString(L"Doc.xml"), doc.p(), KWFxXmlKind::Block);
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

// "<D>" and n empty elements: 2n + 7 nodes by the parse's weight.
std::string emptyElements(size_t n) {
    std::string text = "<D>";
    text.reserve(4 * n + 7);
    for (size_t i = 0; i < n; ++i) text += "<a/>";
    return text + "</D>";
}

// XML documents whose parse would build more nodes per compressed byte than
// their kind's density (properties: 3,000 for bzip2, 300 otherwise; a main
// document far fewer; an AES entry's salt, check and MAC no part of the
// bytes): one of more than 262,144 nodes is
// refused at once; one call parses at most 393,216 nodes of them, re-reads
// included; a read outside any call is one of its own; the next call starts
// afresh. Documents under the density count nothing, however often read,
// and the same entries read as documents that are not parsed, or as data,
// read whole.
TEST(KWFxDocumentBound, OneCallParsesAtMost393216NodesOfDocumentsDenserThanTheLibrarysOwn) {
    const std::string small = emptyElements(60000), large = emptyElements(120000), huge = emptyElements(140000);
    const uint64_t smallNodes = 120007, largeNodes = 240007;
    ASSERT_EQ(wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(large.data()), large.size()),
              largeNodes);
    const std::string largeStream = bzip2(large);
    ASSERT_LT(largeStream.size(), 80u);
    // The bzip2 stream padded behind its end to 80 bytes (240,000 nodes: one
    // node over) and 81 (243,000: under).
    Item dense("Dense.xml", large, 12), sparse("Sparse.xml", large, 12);
    dense.packed = largeStream + std::string(80 - largeStream.size(), '\0');
    sparse.packed = largeStream + std::string(81 - largeStream.size(), '\0');
    Item deflated("Deflated.xml", small, 8), huger("Huge.xml", huge, 8), stored("Stored.xml", huge, 0);
    deflated.packed = rawDeflate(small, 9, 9);
    huger.packed = rawDeflate(huge, 9, 9);
    ASSERT_GT(smallNodes, 300 * deflated.packed.size());
    TempDir dir;
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(*password ? "AES-256" : "plain");
        for (Item* item : {&dense, &sparse, &deflated, &huger, &stored}) item->password = password;
        dir.write("dense.kwfx", archiveOfItems({&dense, &sparse, &deflated, &huger, &stored}));
        KWFxZipArchive zip;
        ASSERT_EQ(kwfxtest::openRefusal(zip, dir / "dense.kwfx", nullptr), "");
        if (*password) {
            ASSERT_TRUE(zip.SetPassword(password));
        }
        // The refusal, or the bytes read.
        enum As { PROPERTIES, MAIN, TEXT };
        const auto read = [&](const char* name, As as = PROPERTIES) -> std::string {
            void* data = nullptr;
            size_t size = 0;
            try {
                if (as == TEXT)
                    zip.ExtractDocument(zip.FindFile(name), &data, &size);
                else
                    zip.ExtractXmlDocument(zip.FindFile(name), &data, &size,
                                           as == MAIN ? KWFxXmlKind::Main : KWFxXmlKind::Properties);
            } catch (const KWFxZipException& e) {
                return e.GetErrorDescription();
            }
            std::free(data);
            return std::to_string(size);
        };
        const std::string refused = "Entry is longer than its compressed data can hold";
        const std::string largeBytes = std::to_string(large.size()), smallBytes = std::to_string(small.size());

        EXPECT_EQ(read("Huge.xml"), refused);
        EXPECT_EQ(read("Huge.xml", TEXT), std::to_string(huge.size()));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(read("Dense.xml"), largeBytes) << i;
        EXPECT_EQ(KWFxDocumentCall::DenseNodes(), 0u);
        {
            const KWFxDocumentCall call;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(read("Sparse.xml"), largeBytes) << i;
                EXPECT_EQ(read("Stored.xml"), std::to_string(huge.size())) << i;
            }
            EXPECT_EQ(KWFxDocumentCall::DenseNodes(), 0u);
            EXPECT_EQ(read("Deflated.xml"), smallBytes);
            EXPECT_EQ(read("Dense.xml"), largeBytes);
            EXPECT_EQ(KWFxDocumentCall::DenseNodes(), smallNodes + largeNodes);
            {
                const KWFxDocumentCall inner;
                EXPECT_EQ(read("Dense.xml"), refused);
            }
            EXPECT_EQ(read("Deflated.xml"), refused);
            EXPECT_EQ(read("Dense.xml", TEXT), largeBytes);
            EXPECT_EQ(read("Sparse.xml"), largeBytes);
            EXPECT_EQ(KWFxDocumentCall::DenseNodes(), smallNodes + largeNodes);
        }
        {
            const KWFxDocumentCall call;
            EXPECT_EQ(read("Dense.xml"), largeBytes);
            EXPECT_EQ(read("Deflated.xml"), smallBytes);
            EXPECT_EQ(read("Huge.xml"), refused);
            // As a main document, the same bytes are dense (more than its
            // density of bzip2).
            EXPECT_EQ(read("Sparse.xml"), largeBytes);
            EXPECT_EQ(read("Sparse.xml", MAIN), refused);
            EXPECT_EQ(KWFxDocumentCall::DenseNodes(), smallNodes + largeNodes);
        }
        EXPECT_EQ(KWFxDocumentCall::DenseNodes(), 0u);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
}

// Each kind of document against its own densities, bzip2 and deflate: a
// document of more nodes than a dense one may build (over 262,144), padded
// to just within its kind's density, is read whole, taking nothing of the
// call; padded to just beyond it, it is refused before any of it reaches
// the parser, plain and under WinZip AES-256.
TEST(KWFxDocumentBound, EachKindIsReadJustWithinItsDensityAndRefusedJustBeyondIt) {
    const struct {
        KWFxXmlKind kind;
        const char* name;
    } kinds[] = {
        {KWFxXmlKind::Block, "block"}, {KWFxXmlKind::Properties, "properties"}, {KWFxXmlKind::Main, "main"},
        {KWFxXmlKind::Database, "database"}, {KWFxXmlKind::Toc, "toc"}, {KWFxXmlKind::Case, "case"},
        {KWFxXmlKind::GeometryInfoBlock, "geometry information"}, {KWFxXmlKind::GeometryBlock, "geometry"},
        {KWFxXmlKind::StateInfoBlock, "state information"}, {KWFxXmlKind::ResultsBlock, "results"},
        {KWFxXmlKind::CrossSectionsBlock, "cross sections"}, {KWFxXmlKind::PrecomputedBlock, "precomputed"},
    };
    TempDir dir;
    for (const auto& k : kinds) {
        for (const bool bzip2Packed : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (bzip2Packed ? ", bzip2" : ", deflate"));
            const uint64_t perByte = KWFxDocumentCall::DenseNodesPerByte(k.kind, bzip2Packed);
            Item within("Within.xml", "", bzip2Packed ? 12 : 8), beyond("Beyond.xml", "", bzip2Packed ? 12 : 8);
            const auto both = qentest::padToDensity("<D></D>", 135000, perByte, bzip2Packed);
            for (Item* item : {&within, &beyond}) {
                const qentest::DensePadded& p = item == &within ? both.first : both.second;
                ASSERT_FALSE(p.packed.empty());
                ASSERT_GT(p.nodes, KWFxDocumentCall::DENSE_DOCUMENT_MAX);
                // Just: a few bytes more or less (a thousandth) change the
                // verdict.
                const size_t few = std::max<size_t>(16, p.packed.size() / 1000);
                ASSERT_LT(p.nodes, (p.packed.size() + few) * perByte);
                ASSERT_GT(p.nodes, (p.packed.size() - few) * perByte);
                item->data = p.document;
                item->packed = p.packed;
            }
            for (const char* password : {"", "pw"}) {
                SCOPED_TRACE(*password ? "AES-256" : "plain");
                // The block kinds of a caller's list weigh as blocks do:
                // plain alone.
                if (*password && k.kind > KWFxXmlKind::Case) continue;
                within.password = beyond.password = password;
                dir.write("kinds.kwfx", archiveOfItems({&within, &beyond}));
                LogCapture log;
                KWFxAccess access;
                ASSERT_TRUE(access.Open(KWString((dir / "kinds.kwfx").c_str()), KW_ZIP_OPEN_READONLY));
                if (*password) {
                    ASSERT_TRUE(access.SetPassword(KWString(password)));
                }
                const KWFxDocumentCall call;
                wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
                uint64_t parsed = wvk::XmlDocument::bytesParsedOnThread();
                EXPECT_TRUE(access.ReadXmlFile(KWString(L"Within.xml"), doc.p(), k.kind));
                EXPECT_EQ(wvk::XmlDocument::bytesParsedOnThread() - parsed, within.data.size());
                EXPECT_NE(doc->getRootElement("D"), nullptr);
                EXPECT_EQ(KWFxDocumentCall::DenseNodes(), 0u);
                EXPECT_EQ(log.take(), Lines());
                parsed = wvk::XmlDocument::bytesParsedOnThread();
                EXPECT_FALSE(access.ReadXmlFile(KWString(L"Beyond.xml"), doc.p(), k.kind));
                EXPECT_EQ(wvk::XmlDocument::bytesParsedOnThread() - parsed, 0u);
                EXPECT_EQ(log.take(), Lines{kRefusal});
                EXPECT_TRUE(access.IsClosed());
            }
        }
    }
}

// Text full of '=' builds no attribute: 20,000 element texts, quoted values
// (one holding a '>'), comments or CDATA sections of 100 '=' each, packed
// by bzip2 to a few hundred bytes, are no denser than their markup, and
// read as documents of values without taking anything of the call's nodes.
TEST(KWFxDocumentBound, TextFullOfEqualsSignsIsNoDenserThanItsMarkup) {
    const std::string equals(100, '=');
    const std::string pieces[] = {"<t>" + equals + "</t>", "<t v=\"" + equals + "\"/>", "<t v='>" + equals + "'/>",
                                  "<!--" + equals + "-->", "<![CDATA[" + equals + "]]>"};
    TempDir dir;
    for (const std::string& piece : pieces) {
        SCOPED_TRACE(piece.substr(0, 12));
        std::string text = "<D>";
        for (int i = 0; i < 20000; ++i) text += piece;
        text += "</D>";
        Item document("Equals.xml", text, 12);
        document.packed = bzip2(text);
        ASSERT_LT(document.packed.size() * KWFxDocumentCall::DenseNodesPerByte(KWFxXmlKind::Properties, true), 20000u * 100u);
        dir.write("equals.kwfx", archiveOfItems({&document}));
        KWFxZipArchive zip;
        ASSERT_EQ(kwfxtest::openRefusal(zip, dir / "equals.kwfx", nullptr), "");
        {
            const KWFxDocumentCall call;
            void* data = nullptr;
            size_t size = 0;
            EXPECT_NO_THROW(zip.ExtractXmlDocument(zip.FindFile("Equals.xml"), &data, &size, KWFxXmlKind::Properties));
            std::free(data);
            EXPECT_EQ(size, text.size());
            EXPECT_EQ(KWFxDocumentCall::DenseNodes(), 0u);
        }
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
}

} // namespace
} // namespace kw_fx_document_bound_test
