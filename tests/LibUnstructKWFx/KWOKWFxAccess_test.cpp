/*
 * Drives KWFxAccess through whole cycles of open, write, close and read, on files in a temporary
 * directory and on images in memory. K, addRaw and readRaw turn plain strings into calls on the
 * access object and the zip archive it hands out. Messages go to a LogCapture, and taking them
 * empties it, so the place of each take among the calls matters. Two cases also run outside zip
 * tools on the archive, which has to be finished first by a close or by destroying the object.
 */
#include "KWOKWFxAccess.h"

#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kwokw_fx_access_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// The levels are read from the access object at the moment of the add, so settings made later do
// not affect the entry. A read-only archive refuses the entry by returning false.
bool addRaw(KWFxAccess& access, const std::string& name, const std::string& bytes) {
    return access.GetZipArchive()->AddFile(bytes.data(), bytes.size(), name, access.GetCompressionLevel(),
                                           access.GetSmartLevel(), false);
}

// Extract allocates the buffer and hands it over, so the bytes are copied and the buffer released
// with free, not delete. An exception from Extract, as for an encrypted entry without its
// password, goes on to the caller.
std::string readRaw(KWFxAccess& access, const std::string& name) {
    KWFxZipArchive* zip = access.GetZipArchive();
    void* data = nullptr;
    size_t size = 0;
    zip->Extract(zip->FindFile(name), &data, &size);
    std::string bytes(static_cast<char*>(data), size);
    std::free(data);
    return bytes;
}

TEST(KWFxAccess, FreshObjectAndRecords) {
    KWFxAccess access;
    EXPECT_TRUE(access.IsClosed());
    EXPECT_FALSE(access.IsReadOnly());
    EXPECT_EQ(access.GetCompressionLevel(), -1);
    EXPECT_EQ(access.GetSmartLevel(), 7);
    EXPECT_EQ(access.GetBufferSize(), 65536);
    EXPECT_TRUE(access.GetArchivePath().IsNull());
    EXPECT_TRUE(KWFxAccess::PathSeparator() == KWString(L"\\"));

    KWFxInfoCase info;
    EXPECT_EQ(info.id, -1);
    EXPECT_EQ(info.databaseId, -1);
    EXPECT_FALSE(info.fullDatabase);
    EXPECT_TRUE(info.name == KWString(L"") && info.xmlFile == KWString(L"") && info.folder == KWString(L""));
    KWFxInfoDatabase db;
    EXPECT_EQ(db.id, -1);
}

TEST(KWFxAccess, OpensInEachModeAndReopens) {
    TempDir dir;
    const std::string path = dir / "model.kwfx";
    LogCapture log;
    KWFxAccess access;
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
    EXPECT_FALSE(TempDir::exists(path)) << "the new archive appears at the close";
    EXPECT_FALSE(access.IsReadOnly());
    EXPECT_TRUE(addRaw(access, "KWF.xml", "<KWF/>"));
    EXPECT_TRUE(access.Close());
    EXPECT_TRUE(access.Close()) << "closing twice";
    EXPECT_TRUE(access.GetArchivePath() == K(path));

    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    EXPECT_TRUE(access.IsReadOnly());
    EXPECT_EQ(readRaw(access, "KWF.xml"), "<KWF/>");
    EXPECT_FALSE(addRaw(access, "more", "x"));
    EXPECT_TRUE(access.Close());
    // Reopen takes no arguments: it goes back to the path and the mode of the last open.
    ASSERT_TRUE(access.Reopen());
    EXPECT_TRUE(access.IsReadOnly()) << "reopens read-only";
    access.Close();

    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN));
    EXPECT_FALSE(access.IsReadOnly());
    EXPECT_TRUE(addRaw(access, "Case1\\Case.xml", "<Case/>"));
    access.Close();
    ASSERT_TRUE(access.Reopen());
    // The entry was added with a backslash in its name and is found with a slash, so both count as
    // the same separator.
    EXPECT_EQ(readRaw(access, "Case1/Case.xml"), "<Case/>");
    EXPECT_EQ(log.take(), Lines());
}

TEST(KWFxAccess, OpenFailuresAndTheirMessages) {
    TempDir dir;
    const std::string good = dir / "good.kwfx";
    const std::string missing = dir / "missing.kwfx";
    const std::string text = dir.write("text.kwfx", "not an archive at all, just text\n");
    LogCapture log;
    KWFxAccess access;

    EXPECT_FALSE(access.Open(KWString(L" \t "), KW_ZIP_CREATE));
    EXPECT_EQ(log.take(), Lines{"No filename specified."});

    // The value 3 is none of the modes used by name here, yet it gives the same message: the file
    // is looked for before the mode is acted on.
    for (KWZipAccessMode mode : {KW_ZIP_OPEN, KW_ZIP_OPEN_READONLY, static_cast<KWZipAccessMode>(3)}) {
        EXPECT_FALSE(access.Open(K(missing), mode));
        EXPECT_EQ(log.take(), Lines{"File not found. '" + missing + "'"}) << mode;
        EXPECT_TRUE(access.GetArchivePath().IsNull()) << "nothing changed before the check";
    }

    // Another mode on an existing file opens nothing.
    EXPECT_FALSE(access.Open(K(text), static_cast<KWZipAccessMode>(3)));
    EXPECT_EQ(log.take(), Lines{"File still closed after opening it."});

    EXPECT_FALSE(access.Open(K(text), KW_ZIP_OPEN_READONLY));
    EXPECT_EQ(log.take(), Lines{"Error opening file. Error returned from file access library : Not a zip archive"});
    EXPECT_TRUE(access.IsClosed());
    EXPECT_FALSE(access.IsReadOnly()) << "keeps its former value";
    // Unlike the missing file, this one passes the existence check, so its path is stored although
    // the archive cannot be opened.
    EXPECT_TRUE(access.GetArchivePath() == K(text));

    EXPECT_FALSE(access.Open(K(dir / "no/such/dir/a.kwfx"), KW_ZIP_CREATE));
    Lines lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    // With start position 0, rfind can match only at the beginning, so the wording that the
    // library adds after the prefix is left open.
    EXPECT_EQ(lines[0].rfind("File creation error. Error returned from file access library : ", 0), 0u) << lines[0];

    // The object stays usable; a second open while open is refused.
    ASSERT_TRUE(access.Open(K(good), KW_ZIP_CREATE));
    EXPECT_FALSE(access.Open(K(text), KW_ZIP_OPEN_READONLY));
    // The cast picks the overload for memory files. The message shows that the check for an open
    // archive comes before the null pointer matters.
    EXPECT_FALSE(access.Open(static_cast<const KWFxZipMemFile*>(nullptr), KW_ZIP_OPEN_READONLY));
    EXPECT_EQ(log.take(), (Lines{"The archive is open, close it before opening.",
                                 "The archive is open, close it before opening."}));
    EXPECT_FALSE(access.IsClosed());
    EXPECT_TRUE(access.GetArchivePath() == K(good));
}

TEST(KWFxAccess, OpensOverMemoryImages) {
    LogCapture log;
    KWFxZipMemFile* mem = new KWFxZipMemFile;
    // The test needs a reference of its own to look at the image after the access object has gone.
    // The count starts at 0: this call makes it 1, the open makes it 2, and destroying the access
    // object brings it back to 1.
    mem->AddRef();
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(mem, KW_ZIP_CREATE));
        EXPECT_TRUE(access.GetArchivePath() == KWString(L""));
        EXPECT_TRUE(addRaw(access, "KWF.xml", "<KWF/>"));
        EXPECT_TRUE(access.Close());
        EXPECT_EQ(mem->GetRefCount(), 2) << "held until the object goes";
        EXPECT_GT(mem->GetData().size(), 22u);

        ASSERT_TRUE(access.Open(mem, KW_ZIP_OPEN_READONLY));
        EXPECT_EQ(readRaw(access, "KWF.xml"), "<KWF/>");
        access.Close();
        // Reopening works without a path too, from the memory file that the object still holds
        // after the close.
        ASSERT_TRUE(access.Reopen());
        EXPECT_TRUE(access.IsReadOnly());
        access.Close();

        // Appending leaves the new image in the memory file.
        ASSERT_TRUE(access.Open(mem, KW_ZIP_OPEN));
        EXPECT_TRUE(addRaw(access, "Case1\\Case.xml", "<Case/>"));
        EXPECT_TRUE(access.Close());
        ASSERT_TRUE(access.Open(mem, KW_ZIP_OPEN_READONLY));
        EXPECT_EQ(readRaw(access, "KWF.xml"), "<KWF/>");
        EXPECT_EQ(readRaw(access, "Case1/Case.xml"), "<Case/>");
        access.Close();
    }
    EXPECT_EQ(mem->GetRefCount(), 1);

    // A memory image that is no archive: both messages.
    KWFxZipMemFile* junk = new KWFxZipMemFile("junk junk junk junk junk junk", 29);
    KWFxAccess access;
    EXPECT_FALSE(access.Open(junk, KW_ZIP_OPEN_READONLY));
    // The same failure on a file opened by path logs the first message alone.
    EXPECT_EQ(log.take(), (Lines{"Error opening file. Error returned from file access library : Not a zip archive",
                                 "File still closed after opening it."}));
    // An open by path lets the memory file go.
    TempDir dir;
    ASSERT_TRUE(access.Open(K(dir / "a.kwfx"), KW_ZIP_CREATE));
    access.Close();
    mem->Release();
}

TEST(KWFxAccess, PasswordEncryptsLaterEntries) {
    TempDir dir;
    const std::string path = dir / "secret.kwfx";
    LogCapture log;
    KWFxAccess access;
    EXPECT_FALSE(access.SetPassword(KWString(L"pw")));
    EXPECT_EQ(log.take(), Lines{"Cannot set password, file is closed"});

    ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
    EXPECT_TRUE(addRaw(access, "plain.txt", "before the password"));
    // A password counts from the call onwards: plain.txt is already in and stays readable,
    // secret.txt is encrypted, and the empty password below switches encryption off for open.txt.
    EXPECT_TRUE(access.SetPassword(KWString(L"p\u00e4ss")));
    EXPECT_TRUE(addRaw(access, "secret.txt", "after the password"));
    EXPECT_TRUE(access.SetPassword(KWString(L"")));
    EXPECT_TRUE(addRaw(access, "open.txt", "encryption switched off"));

    // A streamed entry blocks password changes.
    ASSERT_TRUE(access.GetZipArchive()->OpenNewFile("stream.txt", -1));
    EXPECT_FALSE(access.SetPassword(KWString(L"x")));
    EXPECT_EQ(log.take(), Lines{"Failed to set archive encryption method"});
    access.GetZipArchive()->CloseNewFile();
    ASSERT_TRUE(access.Close());

    // The password reaches the archive as UTF-8.
    kwfxtest::CommandResult r = kwfxtest::run("7zz t -p$(printf 'p\\303\\244ss') " + path);
    EXPECT_EQ(r.status, 0) << r.output;
    // Bit 0 of an entry's flags marks it as encrypted, so the list must show 1 for secret.txt
    // alone. Both reads are made without a password.
    r = kwfxtest::run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                      "print([(i.filename, i.flag_bits & 1) for i in z.infolist()]); "
                      "print(z.read('plain.txt'), z.read('open.txt'))\" " +
                      path);
    EXPECT_EQ(r.output, "[('plain.txt', 0), ('secret.txt', 1), ('open.txt', 0), ('stream.txt', 0)]\n"
                        "b'before the password' b'encryption switched off'\n");

    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    // The open itself succeeds without the password; the failure comes when the entry is
    // extracted.
    EXPECT_THROW(readRaw(access, "secret.txt"), KWFxZipException) << "no password";
    access.Close();
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    access.SetPassword(KWString(L"p\u00e4ss"));
    EXPECT_EQ(readRaw(access, "secret.txt"), "after the password");
}

TEST(KWFxAccess, CloseReportsAnArchiveThatCouldNotBeFinished) {
    TempDir dir;
    const std::string folder = dir / "gone";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    LogCapture log;
    KWFxAccess access;
    // The archive file does not appear before the close, so the folder is still empty and rmdir
    // can succeed. The close then has no folder to put the file in.
    ASSERT_TRUE(access.Open(K(folder + "/a.kwfx"), KW_ZIP_CREATE));
    addRaw(access, "KWF.xml", "<KWF/>");
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    EXPECT_FALSE(access.Close());
    Lines lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error closing file. Error returned from file access library : ", 0), 0u) << lines[0];
    // Even a failed close leaves the object closed, so a second one has nothing left to do and
    // returns true.
    EXPECT_TRUE(access.IsClosed());
    EXPECT_TRUE(access.Close());
}

TEST(KWFxAccess, DestructionCompletesTheArchive) {
    TempDir dir;
    const std::string path = dir / "d.kwfx";
    {
        // The end of this block destroys the object with its archive still open, and the
        // destructor has to finish the file before the script reads it.
        KWFxAccess access;
        access.SetCompressionSettings(0, 7, 65536, 123);
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        addRaw(access, "data.txt", std::string(1000, 'a'));
    }
    kwfxtest::CommandResult r =
        kwfxtest::run("python3 -c \"import zipfile,sys; print([(i.filename, i.compress_type, i.file_size) for i in "
                      "zipfile.ZipFile(sys.argv[1]).infolist()])\" " +
                      path);
    EXPECT_EQ(r.output, "[('data.txt', 0, 1000)]\n") << "level 0 stores";
}

} // namespace
} // namespace kwokw_fx_access_test
