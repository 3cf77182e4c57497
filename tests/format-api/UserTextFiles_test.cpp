#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxAccess.h"
#include "TempDir.h"
#include "qen/kwfx/File.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace user_text_files_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::File;
using qen::kwfx::FileSettings;

using Texts = std::vector<std::string>;

class UserTextFilesTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    static std::string listing(const std::string& archive) {
        return formatapitest::run("'" + std::string(QEN_PYTHON3) +
                                  "' -c 'import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "for n in z.namelist():\n"
                                  "    if n.startswith(\"UserData\"): print(n, z.read(n).hex())' '" +
                                  archive + "'");
    }

    TempDir m_dir;
};

TEST_F(UserTextFilesTest, AddedTextsComeBackByIndex) {
    const std::string archive = m_dir / "texts.kwfx";
    const Str text(L"line 1\n\u00fc \u20ac \U0001F600");
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
        formatapitest::LogCapture log;
        EXPECT_TRUE(file->addUserTextFile("notes", text));
        EXPECT_TRUE(file->addUserTextFile("run.2", "deck"));
        EXPECT_EQ(file->userTextFileCount(), 2u);
        EXPECT_EQ(log.take(), Texts());
        EXPECT_TRUE(file->close());
    }
    // UTF-8 with a terminating zero byte, under the caller's name plus ".txt".
    EXPECT_EQ(listing(archive), "UserData/notes.txt 6c696e6520310ac3bc20e282ac20f09f988000\n"
                                "UserData/run.2.txt 6465636b00\n");

    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    formatapitest::LogCapture log;
    ASSERT_EQ(file->userTextFileCount(), 2u);
    EXPECT_EQ(file->userTextFileName(0), Str("notes"));
    EXPECT_EQ(file->userTextFileContent(0), text);
    EXPECT_EQ(file->userTextFileName(1), Str("run.2"));
    EXPECT_EQ(file->userTextFileContent(1), Str("deck"));
    EXPECT_EQ(log.take(), Texts());

    EXPECT_EQ(file->userTextFileName(2), Str());
    EXPECT_EQ(file->userTextFileContent(2), Str());
    EXPECT_EQ(log.take(), (Texts{"No user text file was found at index 2", "No user text file was found at index 2"}));

    // An archive opened for reading refuses the write.
    EXPECT_FALSE(file->addUserTextFile("late", "x"));
    EXPECT_EQ(log.take(), (Texts{"The file is read only.", "Could not write string.",
                                 "Error writing the user file to the KWFx file."}));
}

// The listing follows every add: a new name comes at the end, a replaced
// one keeps its place.
TEST_F(UserTextFilesTest, ListingFollowsAddsAndReplacesWhileAppending) {
    const std::string archive = m_dir / "append.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
        EXPECT_TRUE(file->addUserTextFile("notes", "one"));
        EXPECT_TRUE(file->addUserTextFile("other", "two"));
        EXPECT_TRUE(file->close());
    }
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        ASSERT_EQ(file->userTextFileCount(), 2u);
        EXPECT_TRUE(file->addUserTextFile("notes", "uno"));
        EXPECT_EQ(file->userTextFileCount(), 2u);
        EXPECT_EQ(file->userTextFileContent(0), Str("uno"));
        EXPECT_TRUE(file->addUserTextFile("third", "three"));
        ASSERT_EQ(file->userTextFileCount(), 3u);
        EXPECT_EQ(file->userTextFileName(2), Str("third"));
        EXPECT_EQ(file->userTextFileContent(2), Str("three"));
        EXPECT_TRUE(file->close());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    Texts read;
    for (size_t i = 0; i < file->userTextFileCount(); ++i)
        read.push_back(file->userTextFileName(i).toUtf8() + "=" +
                       file->userTextFileContent(i).toUtf8());
    EXPECT_EQ(read, (Texts{"notes=uno", "other=two", "third=three"}));
}

// A name added again replaces its text, in a create as in an append (over
// the archive's text or one added in the same session), and keeps its place.
TEST_F(UserTextFilesTest, ANameAddedAgainReplacesItsText) {
    const std::string archive = m_dir / "twice.kwfx";
    formatapitest::LogCapture log;
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "create");
        PtrRef<File> file(new File);
        ASSERT_TRUE(append ? file->openForAppend(archive.c_str()) : file->create(archive.c_str(), FileSettings()));
        EXPECT_TRUE(file->addUserTextFile("n", append ? "3" : "1"));
        EXPECT_TRUE(file->addUserTextFile("other", "o"));
        EXPECT_TRUE(file->addUserTextFile("n", append ? "4" : "2"));
        ASSERT_EQ(file->userTextFileCount(), 2u);
        EXPECT_EQ(file->userTextFileContent(0), Str(append ? "4" : "2"));
        EXPECT_EQ(log.take(), Texts());
        EXPECT_TRUE(file->close());
        EXPECT_EQ(listing(archive), append ? "UserData/n.txt 3400\nUserData/other.txt 6f00\n"
                                           : "UserData/n.txt 3200\nUserData/other.txt 6f00\n");
    }
}

TEST_F(UserTextFilesTest, RefusedArguments) {
    PtrRef<File> file(new File);
    formatapitest::LogCapture log;
    // No archive: nothing logged, and the getters answer without a failed
    // check.
    EXPECT_FALSE(file->addUserTextFile("notes", "text"));
    EXPECT_EQ(log.take(), Texts());
    {
        AssertRecorder asserts(0);
        EXPECT_EQ(file->userTextFileCount(), 0u);
        EXPECT_EQ(file->userTextFileName(0), Str());
        EXPECT_EQ(asserts.take(), Texts());
        EXPECT_EQ(log.take(), Texts{"No user text file was found at index 0"});
    }

    const std::string archive = m_dir / "refused.kwfx";
    ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
    const struct {
        const char* name;
        const char* content;
        const char* message;
    } rows[] = {
        {"", "text", "Given file name string was empty."},
        {"notes", "", "Given file content string was empty."},
        {"..\\outside", "text",
         "Given file name string holds '..', which leads out of its folder (at position 0): '..\\outside'."},
        {"a/../../b", "text",
         "Given file name string holds '..', which leads out of its folder (at position 2): 'a/../../b'."},
        {"/root", "text", "Given file name string starts with a folder separator (at position 0): '/root'."},
        {"\\root", "text", "Given file name string starts with a folder separator (at position 0): '\\root'."},
        {"C:notes", "text", "Given file name string starts with a drive (at position 0): 'C:notes'."},
        {"new\nline", "text", "Given file name string holds a control character (U+000A at position 3): 'new?line'."},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(file->addUserTextFile(row.name, row.content)) << row.name;
        EXPECT_EQ(log.take(), Texts{row.message}) << row.name;
    }
    EXPECT_TRUE(file->close());
    EXPECT_EQ(listing(archive), "");
}

// A name is found again only through the listing of "UserData", which
// splits at either separator and drops double quotation marks: such a name
// is refused at the call, as is a text holding a NUL (read back only up to
// it). Every other name comes back whole.
TEST_F(UserTextFilesTest, WhatTheListingCannotGiveBackIsRefused) {
    const std::string archive = m_dir / "listed.kwfx";
    const struct {
        Str name;
        Str content;
        const char* message;
    } refused[] = {
        {"sub/inner", "text", "Given file name string holds a folder separator (at position 3): 'sub/inner'."},
        {"back\\slash", "text", "Given file name string holds a folder separator (at position 4): 'back\\slash'."},
        {"a/./b", "text", "Given file name string holds a folder separator (at position 1): 'a/./b'."},
        {"trailing/", "text", "Given file name string holds a folder separator (at position 8): 'trailing/'."},
        {"say \"hi\"", "text",
         "Given file name string holds a double quotation mark (at position 4): 'say \"hi\"'."},
        {"a\"b", "text", "Given file name string holds a double quotation mark (at position 1): 'a\"b'."},
        {"log", Str(std::string("a\0b", 3)), "Given file content string holds a NUL character (at position 1)."},
        {"log", Str(std::wstring(L"\0", 1)), "Given file content string holds a NUL character (at position 0)."},
    };
    const Str accepted[] = {"ab",
                            "run.2.final",
                            ".hidden",
                            "with space",
                            "it's (1)",
                            "PartTexture_x",
                            Str(L"M\u00fcller \u00e9t\u00e9"),
                            Str(L"\u65e5\u672c\u8a9e"),
                            Str(L"\U0001F680")};
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
        formatapitest::LogCapture log;
        for (const auto& row : refused) {
            SCOPED_TRACE(row.message);
            EXPECT_FALSE(file->addUserTextFile(row.name, row.content));
            EXPECT_EQ(log.take(), Texts{row.message});
        }
        for (const Str& name : accepted) EXPECT_TRUE(file->addUserTextFile(name, name + Str(" text")));
        EXPECT_EQ(log.take(), Texts());
        EXPECT_TRUE(file->close());
    }
    // Only the accepted names are in the archive, each once.
    std::string expected;
    for (const Str& name : accepted) expected += "UserData/" + name.toUtf8() + ".txt\n";
    EXPECT_EQ(formatapitest::run("'" + std::string(QEN_PYTHON3) +
                                 "' -c 'import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "for n in z.namelist():\n"
                                 "    if n.startswith(\"UserData\"): sys.stdout.buffer.write(n.encode() + b\"\\n\")' '" +
                                 archive + "'"),
              expected);

    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    formatapitest::LogCapture log;
    Texts read, written;
    for (size_t i = 0; i < file->userTextFileCount(); ++i)
        read.push_back(file->userTextFileName(i).toUtf8() + "=" + file->userTextFileContent(i).toUtf8());
    for (const Str& name : accepted) written.push_back(name.toUtf8() + "=" + name.toUtf8() + " text");
    EXPECT_EQ(read, written);
    EXPECT_EQ(log.take(), Texts());
}

// A name longer than the ZIP records' length field holds is refused, on
// create and on append; the archive keeps every other entry and still opens.
TEST_F(UserTextFilesTest, NameLongerThanZipHoldsIsRefused) {
    const std::string archive = m_dir / "long.kwfx";
    const std::string longName(70000, 'n');
    const Texts refused{"The entry name is 70013 bytes long; a ZIP archive holds names of at most 65535 bytes.",
                        "Could not add file 'UserData\\" + longName + ".txt' to archive", "Could not write string.",
                        "Error writing the user file to the KWFx file."};
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
        EXPECT_TRUE(file->addUserTextFile("notes", "one"));
        formatapitest::LogCapture log;
        EXPECT_FALSE(file->addUserTextFile(longName.c_str(), "lost"));
        EXPECT_TRUE(log.take() == refused);
        EXPECT_EQ(file->userTextFileCount(), 1u);
        EXPECT_TRUE(file->close());
    }
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        formatapitest::LogCapture log;
        EXPECT_FALSE(file->addUserTextFile(longName.c_str(), "lost"));
        EXPECT_TRUE(log.take() == refused);
        EXPECT_TRUE(file->addUserTextFile("other", "two"));
        EXPECT_TRUE(file->close());
    }
    EXPECT_EQ(listing(archive), "UserData/notes.txt 6f6e6500\nUserData/other.txt 74776f00\n");
    EXPECT_EQ(formatapitest::run("unzip -tq '" + archive + "' >/dev/null; echo $?"), "0\n");
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    EXPECT_EQ(file->userTextFileCount(), 2u);
}

// Texts of a few MiB, deck lines and characters of every UTF-8 length (some
// cut by the 1 MiB pieces that level 1 compresses at once), added in a
// create and in an append, at level 1 and at the default level: the archive
// holds their UTF-8 and a zero byte (as Python's zipfile reads it), and each
// reads back equal.
TEST_F(UserTextFilesTest, LargeTextsComeBackByteForByte) {
    std::string deck, mixed;
    for (int i = 0; deck.size() < (5u << 19); ++i)
        deck += "GRID    " + std::to_string(i) + "       0.5     1.25    -3.0\n";
    const char* const characters[] = {"a", "\xc3\xbc", "\xe2\x82\xac", "\xf0\x9f\x9a\x80", "\n", "\xe6\x95\xb0"};
    for (size_t i = 0; mixed.size() < (5u << 19); ++i) mixed += characters[(i * 7 + i / 5) % 6];
    // A piece boundary falls inside a character.
    ASSERT_TRUE((static_cast<unsigned char>(mixed[1u << 20]) & 0xC0) == 0x80 ||
                (static_cast<unsigned char>(mixed[2u << 20]) & 0xC0) == 0x80);
    m_dir.write("deck.expected", deck + '\0');
    m_dir.write("mixed.expected", mixed + '\0');
    const Str deckText(deck), mixedText(mixed);

    for (const int level : {1, FileSettings().compressionLevel}) {
        for (const bool append : {false, true}) {
            SCOPED_TRACE(std::string(append ? "append" : "create") + " at level " + std::to_string(level));
            const std::string archive = m_dir / "large.kwfx";
            FileSettings settings;
            settings.compressionLevel = level;
            PtrRef<File> file(new File);
            if (append) {
                ASSERT_TRUE(file->create(archive.c_str(), settings));
                EXPECT_TRUE(file->addUserTextFile("deck", "short"));
                ASSERT_TRUE(file->close());
                ASSERT_TRUE(file->openForAppend(archive.c_str()));
            } else {
                ASSERT_TRUE(file->create(archive.c_str(), settings));
            }
            EXPECT_TRUE(file->addUserTextFile("deck", deckText));
            EXPECT_TRUE(file->addUserTextFile("mixed", mixedText));
            ASSERT_TRUE(file->close());

            EXPECT_EQ(formatapitest::python(archive,
                                            "import os, sys, zipfile\n"
                                            "z = zipfile.ZipFile(sys.argv[1])\n"
                                            "for n in ('deck', 'mixed'):\n"
                                            "    e = os.path.join(os.path.dirname(sys.argv[1]), n + '.expected')\n"
                                            "    print(n, z.read('UserData/' + n + '.txt') == open(e, 'rb').read())\n"),
                      "deck True\nmixed True\n");
            ASSERT_TRUE(file->open(archive.c_str()));
            ASSERT_EQ(file->userTextFileCount(), 2u);
            EXPECT_TRUE(file->userTextFileContent(0) == deckText);
            EXPECT_TRUE(file->userTextFileContent(1) == mixedText);
            EXPECT_TRUE(file->userTextFileContent(1).toUtf8() == mixed);
            EXPECT_TRUE(file->close());
        }
    }
}

// An entry's bytes decode as they always have: up to a zero byte or the
// end, UTF-8 of any length, a byte that leads no sequence kept as a
// negative (signed char) value, what follows a lead byte taken as its
// continuation, and the text ended where a character decodes as zero (an
// overlong zero, a sequence cut short).
TEST_F(UserTextFilesTest, EntryBytesDecodeAsBefore) {
    const struct {
        std::string bytes;
        std::wstring text;
    } rows[] = {
        {"deck\n\tline", L"deck\n\tline"},
        {std::string("ab\0cd", 6), L"ab"},
        {std::string("\0tail", 5), L""},
        {"", L""},
        {std::string("\xc3\xbc\xe2\x82\xac\xf0\x9f\x9a\x80", 10), L"\u00fc\u20ac\U0001F680"},
        {"a\x80z", std::wstring{L'a', static_cast<wchar_t>(-128), L'z'}},
        {"a\xc0\x80z", L"a"},
        {"a\xe2\x82", L"a"},
        {std::string("a\xe2\x82\0z", 5), L"a"},
        {"\xed\xa0\x80!", std::wstring{static_cast<wchar_t>(0xD800), L'!'}},
        {"\xf8\x88\x80\x80\x80", std::wstring{static_cast<wchar_t>(0x200000)}},
        {"\xfe\x81\x80\x80\x80\x80.", std::wstring{static_cast<wchar_t>(0x1000000), L'.'}},
        {"\xc3\x41", std::wstring{static_cast<wchar_t>(0xC1)}},
    };
    const std::string archive = m_dir / "bytes.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
        for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i)
            ASSERT_TRUE(file->internal_access()->WriteDataRaw(
                KWString(L"UserData") + KWFxAccess::PathSeparator() + KWString(std::to_wstring(i).c_str()) +
                    KWString(L".txt"),
                rows[i].bytes.data(), static_cast<KWuint>(rows[i].bytes.size()), false));
        ASSERT_TRUE(file->close());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    formatapitest::LogCapture log;
    ASSERT_EQ(file->userTextFileCount(), sizeof(rows) / sizeof(rows[0]));
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        SCOPED_TRACE(formatapitest::hex(rows[i].bytes));
        EXPECT_EQ(file->userTextFileName(i).toUtf8(), std::to_string(i));
        EXPECT_EQ(file->userTextFileContent(i).toStdWString(), rows[i].text);
    }
    EXPECT_EQ(log.take(), Texts());
}

} // namespace
} // namespace user_text_files_test
