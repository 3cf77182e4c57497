/*
 * Drives KWFxAccess through whole archive life cycles: entries are written, the archive is usually
 * closed and reopened in another mode, and the content is read back raw or typed. Most tests share
 * a fixture that holds one archive in a temporary folder and a log capture. Taking the log also
 * empties it, so each comparison covers the messages since the previous one, in order. The later
 * tests build their own objects because they need several archive objects, a capture that starts
 * after the setup, or an archive held in memory.
 */
#include "KWOKWFxAccess.h"

#include "KWFloatArray.h"
#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWIntArray.h"
#include "KWStringArray.h"
#include "KWUbyteArray.h"
#include "KWVectorFloatArray.h"
#include "OneCopyCheck.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kwokw_fx_access_entries_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;

// The text passes through c_str(), so it would end at its first NUL. Text beyond ASCII is built
// from wide literals in the tests instead of going through here.
KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// The converted text lives in temporaries that end with the return statement. The std::string is
// built from the pointer before that, so the caller owns its own copy.
std::string narrow(const KWString& s) {
    return s.ToWvkString().toUtf8().ptr();
}

// Keeps the order of the list, so comparing the result checks the sequence of a listing as well as
// its content.
std::vector<std::string> strings(const KWStringArray& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetNum(); ++i) out.push_back(narrow(list[i]));
    return out;
}

// An archive created in a temporary folder, open for writing.
class Entries : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on an open
    // archive.
    void SetUp() override { ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE)); }

    // A failed read gives the marker "<failed>", which keeps it apart from an empty entry, which
    // gives "". The length comes from size(), so zero bytes inside an entry survive.
    std::string raw(const std::string& name) {
        KWFxZipRawData data;
        if (!access.ReadDataRaw(K(name), &data)) return "<failed>";
        return std::string(static_cast<const char*>(data.data()), data.size());
    }
    // The last argument is false, so writing a name the archive already has is a failure here. The
    // ASSERT leaves this helper only; the calling test is marked as failed but runs on.
    void write(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(access.WriteDataRaw(K(name), bytes.data(), static_cast<KWuint>(bytes.size()), false));
    }

    // The order of these members matters. The path is built from the folder, so the folder comes
    // first, and members are destroyed in reverse: the archive object goes while the log capture
    // and the folder still exist.
    TempDir dir;
    std::string path = dir / "entries.kwfx";
    LogCapture log;
    KWFxAccess access;
};

// A lookup treats both slashes alike but compares letters exactly, and it needs the full path: the
// bare file name is not found.
TEST_F(Entries, NamesUseBackslashesAndMatchCaseSensitively) {
    write("Database001\\Nodes\\Nodes0001.dat", "abcd");
    EXPECT_TRUE(access.FileExists(K("Database001\\Nodes\\Nodes0001.dat")));
    EXPECT_TRUE(access.FileExists(K("Database001/Nodes/Nodes0001.dat")));
    EXPECT_FALSE(access.FileExists(K("database001\\Nodes\\Nodes0001.dat")));
    EXPECT_FALSE(access.FileExists(K("Nodes0001.dat")));
    // The lookup returns a position counted from 0, and this is the single entry of the archive.
    // The failed FileExists calls above must leave no message either.
    EXPECT_EQ(access.InternalFindFile(K("Database001\\Nodes\\Nodes0001.dat"), KWFxAccess::LOG_ERRORS), 0);
    EXPECT_EQ(log.take(), Lines());

    EXPECT_EQ(raw("DATABASE001\\Nodes\\Nodes0001.dat"), "<failed>");
    EXPECT_EQ(log.take(), Lines{"Unable to read raw data from 'DATABASE001\\Nodes\\Nodes0001.dat', file not found."});

    KWFxZipRawData data;
    // With LOG_NONE the same kind of miss that was just reported stays silent, so the failure
    // shows in the return value alone.
    EXPECT_FALSE(access.InternalReadDataRaw(K("missing"), KWFxAccess::LOG_NONE, &data));
    EXPECT_EQ(log.take(), Lines());

    access.Close();
    // After the close, LOG_NONE and FileExists hide even the message that the archive is not open.
    // ReadDataRaw reports it, followed by its own message about the entry, while WriteDataRaw adds
    // nothing to it.
    EXPECT_FALSE(access.InternalReadDataRaw(K("x"), KWFxAccess::LOG_NONE, &data));
    EXPECT_FALSE(access.FileExists(K("x")));
    EXPECT_EQ(log.take(), Lines());
    EXPECT_FALSE(access.ReadDataRaw(K("x"), &data));
    EXPECT_EQ(log.take(), (Lines{"Archive is not open.", "Unable to read raw data from 'x', file not found."}));
    EXPECT_FALSE(access.WriteDataRaw(K("x"), "a", 1, false));
    EXPECT_EQ(log.take(), Lines{"Archive is not open."});
}

// Shifted values are made piece by piece for a large level 1 entry: every
// piece, the short last one too, holds the values of its own place.
TEST_F(Entries, ShiftedIntegersAcrossPieces) {
    access.SetCompressionSettings(1, 0, 0, 0);
    KWIntArray ints;
    // The array takes 600001 * 4 = 2400004 bytes. Two pieces of 1048576 bytes hold 262144 values
    // each, which leaves 75713 values for the last piece.
    const int n = 600001; // three pieces of 1 MiB, the last one short
    ints.Alloc(n, -1, true);
    // Each value differs from all the others, so a piece filled from the wrong place shows up. The
    // largest is 600000 * 7 - 5 = 4199995, well inside an int.
    for (int i = 0; i < n; ++i) ints[i] = i * 7 - 5;
    // The offset 1 is added to the stored values only: the first goes from -5 in the array to -4
    // in the entry. The check on the last element shows that the shift was not made in the
    // caller's array.
    ASSERT_TRUE(access.WriteDataIntOffset(K("shifted.dat"), ints, 1));
    EXPECT_EQ(ints[n - 1], (n - 1) * 7 - 5) << "the caller's array is left alone";
    ASSERT_TRUE(access.Close());
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    KWIntArray back;
    ASSERT_TRUE(access.ReadDataInt(K("shifted.dat"), &back));
    ASSERT_EQ(back.GetNum(), n);
    int wrong = 0;
    // The comparison is made before the addition, so each mismatch adds 1. Counting them gives one
    // failure message instead of up to 600001.
    for (int i = 0; i < n; ++i) wrong += back[i] != i * 7 - 4;
    EXPECT_EQ(wrong, 0);
}

TEST_F(Entries, TypedEntriesAreLittleEndianWithoutHeader) {
    KWIntArray ints;
    for (int v : {1, 2, -1}) ints.Add(v);
    EXPECT_TRUE(access.WriteDataInt(K("ints.dat"), ints));
    // The explicit length 12 is needed because the literal holds zero bytes, at which a plain C
    // string would end. Three values of four bytes fill it with no room for a count in front.
    EXPECT_EQ(raw("ints.dat"), std::string("\x01\0\0\0\x02\0\0\0\xff\xff\xff\xff", 12));

    KWVectorFloatArray vectors;
    const float xyz[6] = {1.0f, 2.0f, 3.0f, -4.0f, 0.5f, 6.0f};
    vectors.SetData(xyz, 2, 0);
    EXPECT_TRUE(access.WriteDataVectorAsFloat(K("v.dat"), vectors));
    // Two vectors of three floats make 24 bytes. The expected bytes are taken from the array in
    // memory, so this comparison relies on a little-endian host.
    EXPECT_EQ(raw("v.dat"), std::string(reinterpret_cast<const char*>(xyz), 24));
    EXPECT_EQ(vectors.GetNum(), 2) << "the caller's array is left alone";

    KWFloatArray floats;
    floats.Add(1.5f);
    floats.Add(-2.25f);
    EXPECT_TRUE(access.WriteDataFloat(K("f.dat"), floats));
    KWUbyteArray bytes;
    bytes.Add(7);
    EXPECT_TRUE(access.WriteData(K("b.dat"), bytes));
    // 13 bytes are three whole integers and one stray byte: 13 / 4 = 3, remainder 1.
    write("odd.dat", std::string("\x05\0\0\0\x06\0\0\0\x07\0\0\0\x08", 13));

    // Read back after a close, and the remainder of an odd size is ignored.
    ASSERT_TRUE(access.Close());
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    KWIntArray readInts;
    // A stale value that must be gone after the read. If the read appended to the array, the count
    // would be 4 instead of 3.
    readInts.Add(99);
    EXPECT_TRUE(access.ReadDataInt(K("odd.dat"), &readInts));
    ASSERT_EQ(readInts.GetNum(), 3);
    EXPECT_EQ(readInts[2], 7);
    EXPECT_TRUE(access.ReadDataInt(K("ints.dat"), &readInts));
    ASSERT_EQ(readInts.GetNum(), 3);
    EXPECT_EQ(readInts[2], -1);
    KWVectorFloatArray readVectors;
    EXPECT_TRUE(access.ReadDataVectorAsFloat(K("v.dat"), &readVectors));
    ASSERT_EQ(readVectors.GetNum(), 2);
    EXPECT_EQ(readVectors[1].x, -4.0f);
    EXPECT_EQ(readVectors[1].z, 6.0f);
    KWFloatArray readFloats;
    EXPECT_TRUE(access.ReadDataFloat(K("f.dat"), &readFloats));
    ASSERT_EQ(readFloats.GetNum(), 2);
    EXPECT_EQ(readFloats[1], -2.25f);
    KWUbyteArray readBytes;
    EXPECT_TRUE(access.ReadData(K("b.dat"), &readBytes));
    ASSERT_EQ(readBytes.GetNum(), 1);
    EXPECT_EQ(readBytes[0], 7);

    // A failed read does not keep the old content. The three values from ints.dat are gone
    // afterwards, so callers cannot fall back on what the array held before.
    EXPECT_FALSE(access.ReadDataInt(K("none.dat"), &readInts));
    EXPECT_EQ(readInts.GetNum(), 0) << "emptied before the read";
    EXPECT_EQ(log.take(), Lines{"Unable to read raw data from 'none.dat', file not found."});
}

// An array without elements is a valid thing to store: the entry exists with no bytes, and reading
// it succeeds and clears the target, which is filled with one value beforehand to show that.
TEST_F(Entries, EmptyArraysWriteEmptyEntries) {
    KWIntArray none;
    EXPECT_TRUE(access.WriteDataInt(K("empty.dat"), none));
    EXPECT_TRUE(access.FileExists(K("empty.dat")));
    KWIntArray back;
    back.Add(1);
    EXPECT_TRUE(access.ReadDataInt(K("empty.dat"), &back));
    EXPECT_EQ(back.GetNum(), 0);

    // A memory file's contents as an entry.
    KWFxZipMemFile* mem = new KWFxZipMemFile("image bytes", 11);
    // The test takes a reference of its own for the length of the call and gives it back before
    // the entry is read. The entry therefore has to hold the bytes itself, without help from the
    // memory file.
    mem->AddRef();
    EXPECT_TRUE(access.WriteMemFile(mem, K("Case1\\image.raw")));
    mem->Release();
    EXPECT_EQ(raw("Case1\\image.raw"), "image bytes");
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(Entries, ExistingNamesAreReplacedOnlyWhenAsked) {
    KWIntArray ints;
    ints.Add(1);
    EXPECT_TRUE(access.WriteDataInt(K("a.dat"), ints));
    // The second value makes the refused write 8 bytes long, so the size of 4 checked below proves
    // that the first version is still there untouched.
    ints.Add(2);
    EXPECT_FALSE(access.WriteDataInt(K("a.dat"), ints));
    // The refusal is reported twice, first by the raw write that the typed one is built on and
    // then by the typed write itself.
    EXPECT_EQ(log.take(), (Lines{"Could not add file 'a.dat' to archive", "Could not write integer data."}));
    EXPECT_EQ(raw("a.dat").size(), 4u);

    EXPECT_TRUE(access.WriteDataRaw(K("a.dat"), "xyz", 3, true));
    EXPECT_EQ(raw("a.dat"), "xyz");
    // An empty rewrite replaces as well.
    EXPECT_FALSE(access.WriteDataRaw(K("a.dat"), nullptr, 0, false));
    EXPECT_EQ(log.take(), Lines{"Could not add empty file 'a.dat' to archive"});
    EXPECT_TRUE(access.WriteDataRaw(K("a.dat"), nullptr, 0, true));
    EXPECT_EQ(raw("a.dat"), "");

    // WriteDataInt was refused above for an existing name. This setting makes such calls replace
    // the entry, without a replace argument on each one.
    access.SetReplaceExisting();
    ASSERT_TRUE(access.Close());
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN));
    EXPECT_TRUE(access.WriteDataInt(K("a.dat"), ints)) << "the setting survives close and open";
    KWFxZipRawData data;
    EXPECT_TRUE(access.ReadDataRaw(K("a.dat"), &data));
    // The array holds 1 and 2 by now, so 8 bytes show that the new content is in place. The
    // listing below shows one name, so the replaced entry is not listed beside it.
    EXPECT_EQ(data.size(), 8u);
    KWStringArray list;
    access.FindFiles(KWString(L""), true, &list);
    EXPECT_EQ(strings(list), std::vector<std::string>{"a.dat"});
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(Entries, TextEntriesAreUtf8WhateverTheLocale) {
    // With a null argument setlocale only asks for the current locale. The "C" locale is the point
    // of the test: a conversion that went through it could not be relied on for the characters
    // used below.
    ASSERT_STREQ(setlocale(LC_ALL, nullptr), "C");
    EXPECT_TRUE(access.WriteDataString(K("abc.txt"), KWString(L"abc")));
    // The terminating zero is part of the entry, so three characters take four bytes and an empty
    // text takes one.
    EXPECT_EQ(raw("abc.txt"), std::string("abc\0", 4));
    EXPECT_TRUE(access.WriteDataString(K("empty.txt"), KWString(L"")));
    EXPECT_EQ(raw("empty.txt"), std::string("\0", 1));
    const KWString text(L"Gr\u00fc\u00dfe \u2603 \U0001F600");
    EXPECT_TRUE(access.WriteDataString(K("utf8.txt"), text));
    // The literal is split in two because "e" is also a hex digit, and joined it would be read as
    // part of the escape before it. The count is 7 bytes for the first word, 1 for the space, 3, 1
    // and 4 for the rest, and 1 for the terminator: 17.
    EXPECT_EQ(raw("utf8.txt"), std::string("Gr\xc3\xbc\xc3\x9f"
                                           "e \xe2\x98\x83 \xf0\x9f\x98\x80\0",
                                           17));
    // An entry without the terminating zero, as another writer might store it. Reading has to take
    // its end from the size of the entry.
    write("noterm.txt", "abc");

    struct Case {
        const char* name;
        KWString expected;
    } cases[] = {{"abc.txt", KWString(L"abc")},
                 {"empty.txt", KWString(L"")},
                 {"utf8.txt", text},
                 {"noterm.txt", KWString(L"abc")}};
    for (const Case& c : cases) {
        // The old text makes sure that a read which reports success but leaves its target alone is
        // noticed, above all for the empty entry.
        KWString back(L"old");
        EXPECT_TRUE(access.ReadDataString(K(c.name), &back)) << c.name;
        EXPECT_TRUE(back == c.expected) << c.name << ": " << narrow(back);
    }

    // A high surrogate with nothing after it has no UTF-8 form. The text is refused as a whole,
    // and no entry, not even one holding the leading "a", is left behind.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_FALSE(access.WriteDataString(K("bad.txt"), KWString(lone)));
    EXPECT_FALSE(access.FileExists(K("bad.txt")));
    EXPECT_EQ(log.take(), Lines{"Could not write string."});

    // A text of 4 GiB or more of UTF-8 could not be read back whole: it is
    // refused before anything of it is read or written.
    const wchar_t few[] = L"abc";
    // The length claims far more than the four characters that exist, so the test can pass only if
    // the length is checked before the text is touched. Each character needs at least one byte, so
    // UINT_MAX of them and a terminator reach 4 GiB.
    EXPECT_FALSE(access.WriteDataText(K("huge.txt"), few, size_t(UINT_MAX)));
    EXPECT_FALSE(access.FileExists(K("huge.txt")));
    EXPECT_EQ(log.take(), (Lines{"Error returned from file access library : Entry too large", "Could not write string."}));
}

TEST_F(Entries, StreamedEntries) {
    EXPECT_FALSE(access.WriteNewFile(KWString(L"abc")));
    EXPECT_FALSE(access.CloseNewFile());
    EXPECT_EQ(log.take(), (Lines{"Error writing new file", "Error closing new file."}));

    ASSERT_TRUE(access.OpenNewFile(K("Database001\\Nodes0001.txt")));
    // While a streamed entry is open, the archive takes no second one, no change of password and
    // no ordinary write. The three refusals are logged in the order of the calls, and the open
    // entry is not harmed by them.
    EXPECT_FALSE(access.OpenNewFile(K("other.txt")));
    EXPECT_FALSE(access.SetPassword(KWString(L"pw")));
    EXPECT_FALSE(access.WriteDataRaw(K("other.txt"), "x", 1, false));
    EXPECT_EQ(log.take(), (Lines{"Error opening new file", "Failed to set archive encryption method",
                                 "Could not add file 'other.txt' to archive"}));
    EXPECT_TRUE(access.WriteNewFile(KWString(L"12345")));
    EXPECT_TRUE(access.WriteNewFile(KWString(L" \u00e9\u2603")));
    EXPECT_TRUE(access.CloseNewFile());
    // The pieces are joined with nothing between them. No terminating zero is added at the close,
    // unlike the entries of WriteDataString, and comparing with the literal would show an extra
    // byte.
    EXPECT_EQ(raw("Database001\\Nodes0001.txt"), "12345 \xc3\xa9\xe2\x98\x83");
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(Entries, ReadOnlyArchivesRefuseWrites) {
    write("a.txt", "a");
    access.Close();
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    KWIntArray ints;
    ints.Add(3);
    EXPECT_FALSE(access.WriteDataInt(K("b.dat"), ints));
    EXPECT_EQ(log.take(), (Lines{"The file is read only.", "Could not write integer data."}));
    EXPECT_FALSE(access.FileExists(K("b.dat")));
    // The name is two blanks, yet the one message is about the read-only archive, so that state is
    // reported whatever the name looks like.
    EXPECT_FALSE(access.WriteDataRaw(K("  "), "a", 1, false));
    EXPECT_EQ(log.take(), Lines{"The file is read only."});
}

TEST_F(Entries, ListingsMatchWholeFolderNames) {
    // Case10 begins with the same letters as Case1 and must not turn up in its listings. Textures
    // lies one level deeper, which tells the listings with and without sub-folders apart.
    for (const char* name : {"KWF.xml", "Case1\\Case.xml", "Case1\\Snapshot.jpeg", "Case1\\Textures\\t1.raw",
                             "Case10\\Case.xml", "Case3\\Case.xml", "Other7\\x.txt", "Database001\\Database.xml"})
        write(name, "x");

    KWStringArray list;
    EXPECT_TRUE(access.FindFiles(K("Case1"), false, &list));
    // File listings come back with forward slashes although the names were written with
    // backslashes.
    EXPECT_EQ(strings(list), (std::vector<std::string>{"Case1/Case.xml", "Case1/Snapshot.jpeg"}));
    // The list is emptied between the calls so that each comparison sees the result of one call
    // alone.
    list.Remove(0, list.GetNum());
    EXPECT_TRUE(access.FindFiles(K("Case1"), true, &list));
    EXPECT_EQ(strings(list),
              (std::vector<std::string>{"Case1/Case.xml", "Case1/Snapshot.jpeg", "Case1/Textures/t1.raw"}));
    list.Remove(0, list.GetNum());
    EXPECT_TRUE(access.FindFiles(KWString(L""), false, &list));
    // An empty folder name reaches one level further than a named one: of the eight entries only
    // Case1\Textures\t1.raw is left out. The folder index differs here and counts just the root's
    // own files.
    EXPECT_EQ(list.GetNum(), 7) << "root and first-level entries";

    KWStringArray folders;
    // The list starts with two names to show how results are merged: Zeta stays, Case3 is not
    // added a second time, and the whole list ends up sorted as text, so Case10 stands before
    // Case3.
    folders.SetAtGrow(0, KWString(L"Zeta"));
    folders.SetAtGrow(1, KWString(L"Case3"));
    EXPECT_TRUE(access.FindSubFolders(KWString(L""), false, &folders));
    EXPECT_EQ(strings(folders),
              (std::vector<std::string>{"Case1", "Case10", "Case3", "Database001", "Other7", "Zeta"}));
    folders.Remove(0, folders.GetNum());
    EXPECT_TRUE(access.FindSubFolders(K("Case1"), false, &folders));
    // Folders are given with their full path and with backslashes, unlike the names that FindFiles
    // gives.
    EXPECT_EQ(strings(folders), std::vector<std::string>{"Case1\\Textures"});

    KWString folder;
    // Entries are counted from 0 in the order of writing, so 3 is the texture, the fourth name. A
    // position past the end is refused.
    EXPECT_TRUE(access.GetEntryFolder(3, &folder));
    EXPECT_EQ(narrow(folder), "Case1\\Textures");
    EXPECT_FALSE(access.GetEntryFolder(99, &folder));

    // The result is the highest number in use plus one, and gaps are not filled: Case1, Case3 and
    // Case10 give 11. Leading zeros do not matter, so Database001 gives 2.
    EXPECT_EQ(access.GetNextFolderNumber(KWString(L""), K("Case")), 11);
    EXPECT_EQ(access.GetNextFolderNumber(KWString(L""), K("Database")), 2);
    EXPECT_EQ(access.GetNextFolderNumber(KWString(L""), K("Other")), 8);
    EXPECT_EQ(access.GetNextFolderNumber(K("Case3"), K("Case")), 1) << "no sub-folders";
    EXPECT_EQ(log.take(), Lines());
}

// The folder index gives what FindFiles lists for a folder without its
// sub-folders, follows every entry added, and starts afresh with the next
// archive opened.
TEST_F(Entries, FolderIndexAgreesWithTheListing) {
    // Collects a folder's names through the index, one position at a time. On the way it checks
    // that the position just past the end and -1 both fail and leave the output string as it was.
    auto indexed = [&](const char* folder) {
        std::vector<std::string> names;
        const int count = access.GetFolderFileCount(K(folder));
        for (int i = 0; i < count; ++i) {
            KWString name;
            EXPECT_TRUE(access.GetFolderFileName(K(folder), i, &name));
            names.push_back(narrow(name));
        }
        KWString past(L"unchanged");
        EXPECT_FALSE(access.GetFolderFileName(K(folder), count, &past));
        EXPECT_FALSE(access.GetFolderFileName(K(folder), -1, &past));
        EXPECT_EQ(narrow(past), "unchanged");
        return names;
    };
    auto listed = [&](const char* folder) {
        KWStringArray list;
        EXPECT_TRUE(access.FindFiles(K(folder), false, &list));
        return strings(list);
    };
    // The texture b.raw is written before a.raw, so the expected order is that of writing and not
    // of the alphabet. The entries in Case10 and in the deeper folder must stay out of
    // Case1\Textures.
    for (const char* name : {"KWF.xml", "Case1\\Textures\\b.raw", "Case1\\Case.xml", "Case1\\Textures\\a.raw",
                             "Case10\\Textures\\c.raw", "Case1\\Textures\\deeper\\d.raw"})
        write(name, "x");
    EXPECT_EQ(indexed("Case1\\Textures"), (std::vector<std::string>{"Case1/Textures/b.raw", "Case1/Textures/a.raw"}));
    EXPECT_EQ(indexed("Case1\\Textures"), listed("Case1\\Textures"));
    EXPECT_EQ(indexed("Case1"), listed("Case1"));
    // The root is compared with a fixed list and not with listed(""), because FindFiles with an
    // empty name would add the files of the first-level folders too.
    EXPECT_EQ(indexed(""), std::vector<std::string>{"KWF.xml"});
    EXPECT_EQ(indexed("Case2"), std::vector<std::string>());

    // A new name at the end; a replaced one keeps its place.
    write("Case1\\Textures\\0.raw", "x");
    ASSERT_TRUE(access.WriteDataRaw(K("Case1\\Textures\\b.raw"), "yy", 2, true));
    // The index was already in use before these two writes, so an index built once and then kept
    // unchanged would fail here.
    EXPECT_EQ(indexed("Case1\\Textures"), (std::vector<std::string>{"Case1/Textures/b.raw", "Case1/Textures/a.raw",
                                                                     "Case1/Textures/0.raw"}));
    EXPECT_EQ(indexed("Case1\\Textures"), listed("Case1\\Textures"));
    ASSERT_TRUE(access.Close());
    EXPECT_EQ(access.GetFolderFileCount(K("Case1\\Textures")), 0) << "closed";

    // Another archive of as many entries through the same object.
    const std::string other = dir / "other.kwfx";
    ASSERT_TRUE(access.Open(K(other), KW_ZIP_CREATE));
    // Seven entries match the first archive, which has six names and the added 0.raw. An index
    // that noticed a new archive by its entry count alone would still answer for the old one.
    for (int i = 0; i < 7; ++i) write("Elsewhere\\" + std::to_string(i), "x");
    ASSERT_TRUE(access.Close());
    ASSERT_TRUE(access.Open(K(other), KW_ZIP_OPEN_READONLY));
    EXPECT_EQ(access.GetFolderFileCount(K("Elsewhere")), 7);
    ASSERT_TRUE(access.Close());
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    EXPECT_EQ(indexed("Case1\\Textures"), listed("Case1\\Textures"));
    EXPECT_EQ(access.GetFolderFileCount(K("Elsewhere")), 0);
    EXPECT_EQ(log.take(), Lines());
}

TEST(KWFxAccessEntries, NextFolderNumberSkipsOtherPrefixes) {
    TempDir dir;
    KWFxAccess access;
    ASSERT_TRUE(access.Open(K(dir / "n.kwfx"), KW_ZIP_CREATE));
    // Other7 has the highest number of the three but another prefix, so the answer for Case is 3 +
    // 1 = 4.
    for (const char* name : {"Case1\\a", "Case3\\a", "Other7\\a"}) access.WriteDataRaw(K(name), "x", 1, false);
    EXPECT_EQ(access.GetNextFolderNumber(KWString(L""), K("Case")), 4);
    // This number is the largest int, so adding one is impossible and the result stays at that
    // value. It is then a number already taken, not a free one.
    access.WriteDataRaw(K("Case2147483647\\a"), "x", 1, false);
    EXPECT_EQ(access.GetNextFolderNumber(KWString(L""), K("Case")), 2147483647) << "no overflow";
}

TEST(KWFxAccessEntries, LayerErrorsCloseTheArchive) {
    TempDir dir;
    const std::string path = dir / "enc.kwfx";
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        EXPECT_FALSE(access.HasEncryptedEntries());
        // The password applies to entries written after it is set, and the archive counts as
        // holding encrypted entries once the first of them has been written. The block ends
        // without a Close, so destroying the object has to finish the file.
        ASSERT_TRUE(access.SetPassword(KWString(L"pw")));
        access.WriteDataString(K("secret.txt"), KWString(L"hidden"));
        EXPECT_TRUE(access.HasEncryptedEntries());
    }
    LogCapture log;
    KWFxAccess access;
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN));
    EXPECT_TRUE(access.HasEncryptedEntries());
    // A wrong password goes unnoticed until an entry is read with it. That read fails, closes the
    // archive and makes the next write fail as well.
    access.SetPassword(KWString(L"wrong"));
    KWString text;
    EXPECT_FALSE(access.ReadDataString(K("secret.txt"), &text));
    EXPECT_TRUE(access.IsClosed());
    EXPECT_FALSE(access.WriteDataRaw(K("more"), "x", 1, false));
    EXPECT_EQ(log.take(),
              (Lines{"Error returned from file access library : Wrong password provided", "Archive is not open."}));
    // Reopen needs no path, as the object still knows its archive. The right password is set
    // before the next read to take the place of the wrong one.
    ASSERT_TRUE(access.Reopen());
    access.SetPassword(KWString(L"pw"));
    EXPECT_TRUE(access.ReadDataString(K("secret.txt"), &text));
    EXPECT_EQ(narrow(text), "hidden");
}

// The archive's file cut short under an open archive: reading an entry
// that lay in the lost bytes is an I/O failure, which closes the archive as
// damage does (memory running out alone leaves it open).
TEST(KWFxAccessEntries, ReadErrorsCloseTheArchive) {
    TempDir dir;
    const std::string path = dir / "cut.kwfx";
    // Bytes deflate cannot shrink: each entry takes half the file.
    std::string bytes(200000, '\0');
    // The fixed start value gives the same bytes in each run. It must not be 0, because shifts and
    // exclusive ors would then yield nothing but zeros, which deflate shrinks to almost nothing.
    uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        ASSERT_TRUE(access.WriteDataRaw(K("first"), bytes.data(), static_cast<KWuint>(bytes.size()), false));
        ASSERT_TRUE(access.WriteDataRaw(K("second"), bytes.data(), static_cast<KWuint>(bytes.size()), false));
        ASSERT_TRUE(access.Close());
    }
    LogCapture log;
    KWFxAccess access;
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    // With two entries of about 200000 bytes each, three quarters leave about 300000, so the cut
    // runs through the second entry. The archive is opened first because its directory stands at
    // the end of the file and is lost too.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 3 / 4);
    KWFxZipRawData second, first;
    EXPECT_FALSE(access.ReadDataRaw(K("second"), &second));
    EXPECT_TRUE(access.IsClosed());
    // The bytes of the first entry are still in the file, but the failure before has closed the
    // archive, so this read fails for that reason alone.
    EXPECT_FALSE(access.ReadDataRaw(K("first"), &first));
    EXPECT_EQ(log.take(), (Lines{"Error returned from file access library : Read error", "Archive is not open.",
                                 "Unable to read raw data from 'first', file not found."}));
}

// A session that writes the main document and a case document again and
// again, user texts again amid other entries and at the end, beside a block
// large enough for pieces (level 1): the archive holds one copy of each
// entry, the last, by path and over a memory file, created and appended to,
// with and without a password; every tool lists and extracts it so.
struct Flow {
    const char* name;
    // Chooses a KWFxZipMemFile instead of a file on disk as the place the archive is written to.
    bool memory;
    // Adds a second session on the finished archive, which writes the same names again with new
    // texts.
    bool append;
    const char* password;
    // The layer's memory budget: with 0 the held entries wait in their
    // spill file.
    size_t budget;
};

// The layer's own.
const size_t kDefaultBudget = 4u << 20;

// The two flows with a budget of 0 differ in everything else: one creates by path with a password,
// the other appends over memory without one. Each name goes into the trace, so a failure tells
// which flow it belongs to.
const Flow kFlows[] = {
    {"create", false, false, "", kDefaultBudget},
    {"create with a password", false, false, "pw", kDefaultBudget},
    {"create with a password, held entries spilled", false, false, "pw", 0},
    {"create over memory", true, false, "", kDefaultBudget},
    {"append", false, true, "", kDefaultBudget},
    {"append over memory with a password", true, true, "pw", kDefaultBudget},
    {"append over memory, held entries spilled", true, true, "", 0},
};

// The round goes into the texts, so content left over from an earlier session is recognized. Its
// length also varies the block: "created" passes 7 and "appended" passes 8.
void session(KWFxAccess& access, const std::string& round) {
    const std::vector<unsigned char> block = kwfxtest::femLikeBytes(900000, round.size());
    // Replaces on each call, since the same names come up repeatedly. The ASSERT leaves the lambda
    // only, so the session continues after a failed write.
    const auto put = [&](const char* name, const std::string& text) {
        ASSERT_TRUE(access.WriteDataRaw(K(name), text.data(), static_cast<KWuint>(text.size()), true)) << name;
    };
    put("KWF.xml", "<KWF>" + round + " 1</KWF>");
    put("Database001\\Database.xml", "<Database/>");
    put("KWF.xml", "<KWF>" + round + " 2</KWF>");
    put("UserData\\amid.txt", "first " + round);
    ASSERT_TRUE(access.WriteDataRaw(K("Database001\\Nodes\\Nodes0001.dat"), block.data(),
                                    static_cast<KWuint>(block.size()), true));
    // The first version of this text was written before the large block and this one comes after
    // it. Replacing it therefore concerns an entry that is no longer the latest.
    put("UserData\\amid.txt", "second " + round);
    put("Case1\\Case.xml", "<Case>" + round + " 1</Case>");
    put("KWF.xml", "<KWF>" + round + " 3</KWF>");
    put("UserData\\tail.txt", "first " + round);
    put("UserData\\tail.txt", "second " + round);
    put("Case1\\Case.xml", "<Case>" + round + " 2</Case>");
    // Held entries read back before the close.
    KWString text;
    // The archive is still open, so the third version of the document has to be found wherever it
    // is being held, in memory or in the spill file.
    EXPECT_TRUE(access.ReadDataString(K("KWF.xml"), &text));
    EXPECT_EQ(narrow(text), "<KWF>" + round + " 3</KWF>");
}

TEST(KWFxAccessEntries, EveryToolListsAndExtractsOneCopyOfEachEntry) {
    for (const Flow& flow : kFlows) {
        SCOPED_TRACE(flow.name);
        TempDir dir;
        const std::string path = dir / "written.kwfx";
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        // Returns a new object that the caller puts into a unique_ptr at once. The checks are
        // EXPECT because ASSERT returns without a value, which a lambda that returns a pointer
        // cannot do. Level, budget and password are set before the session writes anything.
        const auto open = [&](KWZipAccessMode mode) {
            KWFxAccess* access = new KWFxAccess;
            EXPECT_TRUE(flow.memory ? access->Open(mem, mode) : access->Open(K(path), mode));
            access->SetCompressionSettings(1, 7, 65536, 65536);
            access->GetZipArchive()->SetMemoryBudget(flow.budget);
            if (mode == KW_ZIP_OPEN) access->SetReplaceExisting();
            EXPECT_TRUE(access->SetPassword(K(flow.password)));
            return access;
        };
        std::string round = "created";
        {
            std::unique_ptr<KWFxAccess> access(open(KW_ZIP_CREATE));
            session(*access, round);
            const std::string kept = "kept";
            // This entry is written in the first session only and not touched by the second, so
            // the appending flows show that rewriting the others leaves it in place.
            ASSERT_TRUE(access->WriteDataRaw(K("keep\\kept.txt"), kept.data(), 4, false));
            ASSERT_TRUE(access->Close());
        }
        if (flow.append) {
            round = "appended";
            std::unique_ptr<KWFxAccess> access(open(KW_ZIP_OPEN));
            session(*access, round);
            ASSERT_TRUE(access->Close());
        }
        // The other tools need a file, so the bytes of the memory file are copied to the path
        // first. This has to happen before the release, which gives up the test's reference to
        // them.
        if (flow.memory) dir.write("written.kwfx", std::string(mem->GetData().begin(), mem->GetData().end()));
        mem->Release();
        EXPECT_EQ(qentest::oneCopyProblems(path, flow.password, dir / "extracted"), "");
        // The directory lists each entry where its first write put it.
        EXPECT_EQ(qentest::run("python3 -c 'import sys, zipfile\n"
                               "print(*zipfile.ZipFile(sys.argv[1]).namelist())' " +
                               path)
                      .output,
                  "KWF.xml Database001/Database.xml UserData/amid.txt Database001/Nodes/Nodes0001.dat "
                  "Case1/Case.xml UserData/tail.txt keep/kept.txt\n");
        // A fresh object reads the finished file, so nothing can come from what the writer held.
        // The variable round names the last session by now, which makes "appended" the expected
        // text where there were two.
        KWFxAccess check;
        ASSERT_TRUE(check.Open(K(path), KW_ZIP_OPEN_READONLY));
        ASSERT_TRUE(check.SetPassword(K(flow.password)));
        KWString text;
        EXPECT_TRUE(check.ReadDataString(K("KWF.xml"), &text));
        EXPECT_EQ(narrow(text), "<KWF>" + round + " 3</KWF>");
        EXPECT_TRUE(check.ReadDataString(K("UserData\\amid.txt"), &text));
        EXPECT_EQ(narrow(text), "second " + round);
    }
}

} // namespace
} // namespace kwokw_fx_access_entries_test
