/*
 * Checks the file classes and stream helpers against real files in a temporary directory. KWFile
 * turns mode flags into a stdio mode string, opens the file by it and moves whole items, reporting
 * how many were complete. KWBinaryFile adds optional byte swapping on top, and the free functions
 * work on a plain FILE*. Contents are prepared and read back through TempDir, apart from the
 * classes under test, so an error in writing cannot be hidden by a matching one in reading. The
 * expected bytes assume a little-endian host with 4-byte int and float.
 */
#include "KWOFile.h"

#include "TempDir.h"
#include "wvk/String.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kwo_file_test {
namespace {

KWString Path(const std::string& utf8)
{
    return KWString(wvk::String::fromUtf8(utf8.c_str()));
}

// Takes ints so that zero bytes and values above 127 can be listed plainly; a C string would end
// at the first zero.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(KWFile, ModeStrings)
{
    const int R = KW_FILE_READ, W = KW_FILE_WRITE, A = KW_FILE_APPEND, T = KW_FILE_TEXT;
    const int C = KW_FILE_CREATE, K = KW_FILE_KEEP_EXISTING, U = KW_FILE_UNICODE;
    const struct {
        int mode;
        const char* text;
        // Set where the first open must not truncate but a missing file should still be created:
        // "r+b" is tried first and a creating open follows. R | W | K lacks C and W | K does not,
        // in effect, need it, so only the latter retries.
        bool retry;
    } cases[] = {
        {R, "rb", false},
        {W, "wb", false},
        {W | T, "wt", false},
        {R | W, "r+b", false},
        {R | W | C, "w+b", false},
        {R | W | C | K, "r+b", true},
        {R | W | K, "r+b", false},
        {W | K, "r+b", true},
        {W | C, "wb", false},
        {A, "ab", false},
        {A | R, "a+b", false},
        {A | W | K, "ab", false},
        {R | U, "rb,ccs=UNICODE", false},
        {R | T | U, "rt,ccs=UNICODE", false},
        {0, "b", false},
        {T, "t", false},
    };
    for (const auto& c : cases) {
        // Starts out as the opposite of the expected value, so the function has to write false as
        // well as true.
        bool retry = !c.retry;
        EXPECT_EQ(KWFile::GetModeString(c.mode, &retry), c.text) << c.mode;
        EXPECT_EQ(retry, c.retry) << c.mode;
    }
    // The retry pointer may be left out.
    EXPECT_EQ(KWFile::GetModeString(R), "rb");
}

TEST(KWFile, ValidModes)
{
    // A mode needs at least one of the bits 1, 2 and 4 and nothing beyond 127. 8, 16 and 96 lack
    // the first; 128, 129 and -1 carry bits that are too high.
    for (int mode : {0, 8, 16, 128, 129, 32 | 64, -1})
        EXPECT_FALSE(KWFile::IsValidMode(mode)) << mode;
    for (int mode : {1, 2, 4, 7, 127})
        EXPECT_TRUE(KWFile::IsValidMode(mode)) << mode;
}

TEST(KWFile, OpenReadWriteClose)
{
    TempDir dir;
    EXPECT_FALSE(KWFile(KWString(L""), KW_FILE_READ).Open());
    EXPECT_FALSE(KWFile(KWString(), KW_FILE_READ).Open());
    EXPECT_FALSE(KWFile(Path(dir / "missing"), KW_FILE_READ).Open());

    const int values[3] = {1, 2, 3};
    {
        KWFile out(Path(dir / "f"), KW_FILE_WRITE);
        ASSERT_TRUE(out.Open());
        EXPECT_TRUE(out.IsOpen());
        EXPECT_EQ(out.Write(values, 4, 3), 3);
        EXPECT_TRUE(out.Flush());
        // Still open at destruction: closed then.
    }
    EXPECT_EQ(TempDir::read(dir / "f").size(), 12u);

    KWFile in(Path(dir / "f"), KW_FILE_READ);
    ASSERT_TRUE(in.Open());
    int back[4] = {};
    // The end is reported only after a read has run into it, as with feof.
    EXPECT_FALSE(in.IsEOF());
    // Four items are asked for but the 12 bytes hold three, so the count of complete items comes
    // back.
    EXPECT_EQ(in.Read(back, 4, 4), 3);
    EXPECT_TRUE(in.IsEOF());
    EXPECT_EQ(std::vector<int>(back, back + 3), std::vector<int>(values, values + 3));
    EXPECT_EQ(in.Write(values, 4, 1), 0); // opened for reading only

    EXPECT_TRUE(in.Rewind());
    // Skip counts bytes, not items: 4 bytes pass the first int, and the next one read is 2.
    EXPECT_TRUE(in.Skip(4));
    EXPECT_EQ(in.Read(back, 4, 1), 1);
    EXPECT_EQ(back[0], 2);
    EXPECT_TRUE(in.SeekToEnd());
    EXPECT_EQ(in.Read(back, 4, 1), 0);
    // Negative sizes and counts must be caught before they turn into huge unsigned values for
    // stdio.
    EXPECT_EQ(in.Read(back, -4, 1), 0);
    EXPECT_EQ(in.Read(back, 4, -1), 0);

    // Opening again starts afresh.
    ASSERT_TRUE(in.Open());
    // SeekToEnd left the position at the end, so this read succeeds only because Open started
    // over.
    EXPECT_EQ(in.Read(back, 4, 1), 1);
    EXPECT_EQ(back[0], 1);

    in.Close();
    EXPECT_FALSE(in.IsOpen());
    // Closing twice must do no harm, and calls on a closed file fail instead of reaching a null
    // stream.
    in.Close();
    EXPECT_EQ(in.Read(back, 4, 1), 0);
    EXPECT_EQ(in.Write(values, 4, 1), 0);
    EXPECT_FALSE(in.Skip(0));
    EXPECT_FALSE(in.Rewind());
    EXPECT_FALSE(in.SeekToEnd());
    EXPECT_FALSE(in.Flush());
    // A closed file counts as being at its end, so a loop that reads until then stops.
    EXPECT_TRUE(in.IsEOF());
}

TEST(KWFile, NonAsciiNameReachesDiskAsUtf8)
{
    TempDir dir;
    KWString name(wvk::String::fromUtf8(dir.path().c_str()));
    name += L"/\u00e9\u4e2d.bin";
    KWFile out(name, KW_FILE_WRITE);
    ASSERT_TRUE(out.Open());
    EXPECT_EQ(out.Write("ab", 1, 2), 2);
    out.Close();
    // U+00E9 is C3 A9 in UTF-8 and U+4E2D is E4 B8 AD. The name is spelled in bytes here to check
    // what is on disk.
    EXPECT_EQ(TempDir::read(dir / "\xC3\xA9\xE4\xB8\xAD.bin"), "ab");
}

TEST(KWFile, TruncatingAndAppendingModes)
{
    TempDir dir;
    const std::string path = dir.write("f", "abcdef");
    {
        // "r+b" keeps the content and starts at offset 0, so one byte is replaced in place.
        KWFile f(Path(path), KW_FILE_READ | KW_FILE_WRITE);
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.Write("X", 1, 1), 1);
    }
    EXPECT_EQ(TempDir::read(path), "Xbcdef");
    {
        KWFile f(Path(path), KW_FILE_APPEND | KW_FILE_READ);
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.Write("gh", 1, 2), 2);
        // Needed between writing and reading: C requires a positioning call when an update stream
        // changes direction. Append mode sends writes to the end, but reads may start anywhere.
        EXPECT_TRUE(f.Rewind());
        char c = 0;
        EXPECT_EQ(f.Read(&c, 1, 1), 1);
        EXPECT_EQ(c, 'X');
    }
    EXPECT_EQ(TempDir::read(path), "Xbcdefgh");
    {
        // "w+b" empties the file on opening, without any write.
        KWFile f(Path(path), KW_FILE_READ | KW_FILE_WRITE | KW_FILE_CREATE);
        ASSERT_TRUE(f.Open());
    }
    EXPECT_EQ(TempDir::read(path), "");
    EXPECT_FALSE(KWFile(Path(dir / "missing"), KW_FILE_READ | KW_FILE_WRITE).Open());
}

TEST(KWFile, KeepExistingCreatesOnlyWhatIsMissing)
{
    TempDir dir;
    for (int mode : {KW_FILE_READ | KW_FILE_WRITE | KW_FILE_CREATE | KW_FILE_KEEP_EXISTING,
                     KW_FILE_WRITE | KW_FILE_KEEP_EXISTING}) {
        SCOPED_TRACE(mode);
        // Both passes use the same name, so the file left by the first is removed to make the
        // second start without one.
        const std::string path = dir / "new";
        ::unlink(path.c_str());
        {
            KWFile f(Path(path), mode);
            ASSERT_TRUE(f.Open());
            EXPECT_EQ(f.Write("abc", 1, 3), 3);
            // Readable and writable, like the mode it was asked for.
            EXPECT_TRUE(f.Rewind());
            char c = 0;
            EXPECT_EQ(f.Read(&c, 1, 1), 1);
            EXPECT_EQ(c, 'a');
        }
        EXPECT_EQ(TempDir::read(path), "abc");
        {
            KWFile f(Path(path), mode);
            ASSERT_TRUE(f.Open());
            // "Xbc" shows the existing file was opened without truncation; a creating mode would
            // have left just "X".
            EXPECT_EQ(f.Write("X", 1, 1), 1);
        }
        EXPECT_EQ(TempDir::read(path), "Xbc");
    }
    // A missing directory is not created.
    EXPECT_FALSE(KWFile(Path(dir / "no/f"), KW_FILE_WRITE | KW_FILE_KEEP_EXISTING).Open());
    EXPECT_FALSE(TempDir::exists(dir / "no"));
    // Something there that does not open stays as it is.
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0700), 0);
    // A directory makes the open for writing fail although the name exists, so failure alone does
    // not mean that the file is missing.
    EXPECT_FALSE(KWFile(Path(dir / "d"), KW_FILE_WRITE | KW_FILE_KEEP_EXISTING).Open());
}

TEST(KWSwapByteOrder, ReversesEachItem)
{
    unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    KWSwapByteOrder(data, 4, 2);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 8), (std::vector<unsigned char>{4, 3, 2, 1, 8, 7, 6, 5}));

    // Sizes outside 2 to 32 leave the data alone. Two items of 33 bytes would also run far past
    // this 8-byte buffer.
    for (int size : {0, 1, 33, -2}) {
        unsigned char same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        KWSwapByteOrder(same, size, 2);
        EXPECT_EQ(same[0], 1) << size;
        EXPECT_EQ(same[7], 8) << size;
    }
    KWSwapByteOrder(nullptr, 4, 2);
    KWSwapByteOrder(data, 4, 0);

    // Every size from 2 to 32 against a plain reversal, three items each.
    for (int size = 2; size <= 32; ++size) {
        // The pattern i * 7 + 1 does not repeat within the 96 bytes of the largest case, so any
        // misplaced byte shows.
        std::vector<unsigned char> bytes(static_cast<size_t>(size) * 3);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        std::vector<unsigned char> expected = bytes;
        for (int k = 0; k < 3; ++k)
            std::reverse(expected.begin() + k * size, expected.begin() + (k + 1) * size);
        KWSwapByteOrder(bytes.data(), size, 3);
        EXPECT_EQ(bytes, expected) << size;
    }
}

TEST(KWBinaryFile, SingleValues)
{
    TempDir dir;
    const std::string path = dir.write("f", Bytes({0, 0, 0, 0x2A, 0x3F, 0x80, 0, 0, 1}));
    // The bytes are big-endian: 00 00 00 2A is 42 and 3F 80 00 00 is 1.0f once reversed.
    KWBinaryFile swapped(Path(path), KW_FILE_READ, true);
    ASSERT_TRUE(swapped.Open());
    EXPECT_TRUE(swapped.GetSwapBytes());
    int i = 0;
    float f = 0;
    EXPECT_TRUE(swapped.ReadInt(&i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(swapped.ReadFloat(&f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_FALSE(swapped.ReadInt(&i)); // one byte left

    KWBinaryFile plain(Path(path), KW_FILE_READ, false);
    ASSERT_TRUE(plain.Open());
    EXPECT_TRUE(plain.ReadInt(&i));
    // Unswapped, the same four bytes read as 0x2A000000, which is 42 * 16777216.
    EXPECT_EQ(i, 704643072);

    KWBinaryFile out(Path(dir / "out"), KW_FILE_WRITE, true);
    EXPECT_FALSE(out.WriteInt(1)); // not open yet
    ASSERT_TRUE(out.Open());
    EXPECT_TRUE(out.WriteInt(42));
    EXPECT_TRUE(out.WriteFloat(1.0f));
    // Affects only the values written from here on, so the second 42 goes out as 2A 00 00 00.
    out.SetSwapBytes(false);
    EXPECT_FALSE(out.GetSwapBytes());
    EXPECT_TRUE(out.WriteInt(42));
    out.Close();
    EXPECT_EQ(TempDir::read(dir / "out"), Bytes({0, 0, 0, 0x2A, 0x3F, 0x80, 0, 0, 0x2A, 0, 0, 0}));
}

TEST(KWBinaryFile, BlocksSwapOnReadOnly)
{
    TempDir dir;
    const std::string path = dir / "f";
    {
        KWBinaryFile out(Path(path), KW_FILE_WRITE, true);
        ASSERT_TRUE(out.Open());
        // Block writes go out as they are.
        const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(out.Write(bytes, 1, 6), 6);
    }
    EXPECT_EQ(TempDir::read(path), Bytes({1, 2, 3, 4, 5, 6}));

    KWBinaryFile in(Path(path), KW_FILE_READ, true);
    ASSERT_TRUE(in.Open());
    unsigned char buffer[8] = {};
    // Only the items read are swapped: the partial second one is not.
    EXPECT_EQ(in.Read(buffer, 4, 2), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), Bytes({4, 3, 2, 1, 5, 6}));

    ASSERT_TRUE(in.Rewind());
    EXPECT_EQ(in.Read(buffer, 2, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), Bytes({2, 1, 4, 3, 6, 5}));
    ASSERT_TRUE(in.Rewind());
    EXPECT_EQ(in.Read(buffer, 1, 6), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), Bytes({1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(in.Rewind());
    // Any item size in the supported range is reversed as a whole, not only 2, 4 and 8.
    EXPECT_EQ(in.Read(buffer, 6, 1), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), Bytes({6, 5, 4, 3, 2, 1}));

    // Through the base class, as the format code calls it.
    KWFile& base = in;
    ASSERT_TRUE(base.Rewind());
    EXPECT_EQ(base.Read(buffer, 2, 1), 1);
    // The file starts with 1, so a 2 here means the call through the base reached the swapping
    // Read.
    EXPECT_EQ(buffer[0], 2);
}

// A stream on a file of the temporary directory, closed at the end.
struct Stream {
    explicit Stream(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {}
    // A failed fopen leaves a null pointer, which fclose does not accept. In the tests the stream
    // is declared after the TempDir and is therefore closed before that is destroyed.
    ~Stream()
    {
        if (file)
            std::fclose(file);
    }
    FILE* file;
};

TEST(KWStreamHelpers, SizeAndPosition)
{
    TempDir dir;
    Stream s(dir.write("f", "0123456789"));
    ASSERT_NE(s.file, nullptr);
    EXPECT_EQ(KWGetFileSize(s.file), 10);
    EXPECT_EQ(KWGetFileSize(nullptr), 0);

    // Relative to the current position: the '3' read later also requires that KWGetFileSize left
    // the stream at the start.
    EXPECT_TRUE(KWSeekRelative(s.file, 3));
    fpos_t pos;
    ASSERT_TRUE(KWGetFilePosition(s.file, &pos));
    EXPECT_TRUE(KWSeekFileEnd(s.file));
    EXPECT_EQ(std::ftell(s.file), 10);
    EXPECT_TRUE(KWSetFilePosition(s.file, pos));
    EXPECT_EQ(std::fgetc(s.file), '3');
    EXPECT_TRUE(KWRewindFile(s.file));
    EXPECT_EQ(std::fgetc(s.file), '0');
    // The position is 1 after the last fgetc, so this would land before the start of the file and
    // is refused.
    EXPECT_FALSE(KWSeekRelative(s.file, -100));

    EXPECT_FALSE(KWGetFilePosition(nullptr, &pos));
    EXPECT_FALSE(KWGetFilePosition(s.file, nullptr));
    EXPECT_FALSE(KWSetFilePosition(nullptr, pos));
    EXPECT_FALSE(KWSeekRelative(nullptr, 0));
    EXPECT_FALSE(KWRewindFile(nullptr));
    EXPECT_FALSE(KWSeekFileEnd(nullptr));
}

TEST(KWStreamHelpers, BinaryContent)
{
    TempDir dir;
    std::string high;
    for (int c = 32; c <= 254; ++c)
        high.push_back(static_cast<char>(c));
    // 1023 filler bytes put the zero at byte 1024, the last one examined; one more filler byte
    // moves it out of reach.
    const std::string lead(1023, 'a');
    const struct {
        std::string bytes;
        bool binary;
    } cases[] = {
        {"", false},
        {"abc\r\n", false},
        {high + "\t\n\r", false},
        {Bytes({'a', 0, 'b'}), true},
        {Bytes({255}), true},
        {Bytes({31}), true},
        {lead + Bytes({0}), true}, // byte 1024
        {lead + "a" + Bytes({0}), false}, // byte 1025 is not looked at
    };
    int n = 0;
    for (const auto& c : cases) {
        Stream s(dir.write("f" + std::to_string(n++), c.bytes));
        ASSERT_NE(s.file, nullptr);
        // Moves off the start, so that the check has to rewind before scanning and again
        // afterwards. A scan from here would reach byte 1025 and call the last case binary.
        std::fgetc(s.file);
        // n was already advanced for the file name, so a failure message shows the case index plus
        // one.
        EXPECT_EQ(KWIsBinaryFile(s.file), c.binary) << n;
        EXPECT_EQ(std::ftell(s.file), 0) << n;
    }
    EXPECT_FALSE(KWIsBinaryFile(nullptr));
}

TEST(KWStreamHelpers, ByteSwapProbe)
{
    TempDir dir;
    Stream little(dir.write("le", Bytes({42, 0, 0, 0, 9})));
    Stream big(dir.write("be", Bytes({0, 0, 0, 42})));
    // Reads as 0x01000001 in either byte order. When the value fits the range as it stands, the
    // file is not taken as swapped.
    Stream both(dir.write("both", Bytes({1, 0, 0, 1})));
    Stream shortFile(dir.write("short", Bytes({0, 0, 0})));
    EXPECT_FALSE(KWIsByteSwappedFile(little.file, 0, 1000));
    EXPECT_EQ(std::ftell(little.file), 0);
    // Read directly, the int is 704643072 and out of range; reversed it is 42 and fits. With a
    // range of 100 to 1000 neither reading fits, and the answer is false.
    EXPECT_TRUE(KWIsByteSwappedFile(big.file, 0, 1000));
    EXPECT_FALSE(KWIsByteSwappedFile(big.file, 100, 1000));
    EXPECT_FALSE(KWIsByteSwappedFile(both.file, 0, 0x7FFFFFFF));
    // Three bytes do not make an int, so there is nothing to judge by.
    EXPECT_FALSE(KWIsByteSwappedFile(shortFile.file, 0, 0x7FFFFFFF));
    EXPECT_FALSE(KWIsByteSwappedFile(nullptr, 0, 1));
}

} // namespace
} // namespace kwo_file_test
