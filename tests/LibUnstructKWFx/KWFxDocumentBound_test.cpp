// A document the library reads by itself states at most 1032 times its
// compressed bytes (the most deflate makes of them; under WinZip AES the
// salt, password check and MAC are no part of them): one byte fewer and it
// is refused before anything of it is decoded, the archive closed as after
// any failed read. The same entry read as data reads what it states.
// The archives are built here byte by byte.

#include "KWOKWFxAccess.h"

#include "KWFxTestSupport.h"
#include "KWFxZipImage.h"
#include "TempDir.h"
#include "wvk/XmlDocument.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw_fx_document_bound_test {
namespace {

using kwfxtest::archiveOf;
using kwfxtest::Item;
using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;

const char kRefusal[] = "Error returned from file access library : Entry is longer than its compressed data can hold";

std::string bzip2(const std::string& data) {
    std::string out(data.size() / 100 + 600, '\0');
    unsigned int length = static_cast<unsigned int>(out.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(&out[0], &length, const_cast<char*>(data.data()),
                                       static_cast<unsigned int>(data.size()), 9, 0, 0),
              BZ_OK);
    out.resize(length);
    return out;
}

TEST(KWFxDocumentBound, ADocumentStatesAtMost1032TimesItsCompressedBytes) {
    // A document of 1032 KiB whose bzip2 stream is far shorter: padded
    // behind its end (which the reader passes over) to 1 KiB, or 1 byte less.
    const std::string document = "<Doc/>" + std::string(1032 * 1024 - 6, ' ');
    const std::string stream = bzip2(document);
    ASSERT_LT(stream.size(), 1024u);
    TempDir dir;
    for (const char* password : {"", "pw"}) {
        for (const size_t packed : {size_t(1024), size_t(1023)}) {
            SCOPED_TRACE(std::string(*password ? "AES, " : "plain, ") + std::to_string(packed) + " bytes");
            Item item("Doc.xml", document, 12);
            item.packed = stream + std::string(packed - stream.size(), '\0');
            item.password = password;
            Item text = item;
            text.name = "Text.txt";
            const std::string path = dir / "bound.kwfx";
            dir.write("bound.kwfx", archiveOf({item, text}));

            LogCapture log;
            KWFxAccess access;
            ASSERT_TRUE(access.Open(KWString(path.c_str()), KW_ZIP_OPEN_READONLY));
            if (*password) {
                ASSERT_TRUE(access.SetPassword(KWString(password)));
            }
            // Data, user texts: what they state.
            KWFxZipRawData raw;
            ASSERT_TRUE(access.ReadDataRaw(KWString(L"Text.txt"), &raw));
            EXPECT_EQ(std::string(static_cast<const char*>(raw.data()), raw.size()), document);

            wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
            const bool read = access.ReadXmlFile(KWString(L"Doc.xml"), doc.p());
            if (packed == 1024) {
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

} // namespace
} // namespace kw_fx_document_bound_test
