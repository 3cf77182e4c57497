/*
 * Checks the path functions of KWPath.h, from splitting off names, directories and extensions to
 * relative, absolute and shortened paths and file access. The string tests compare results as
 * std::wstring through W, many of them from tables where a new case is one more row. Several
 * functions edit the KWString passed to them, which is why such tests keep a named string and look
 * at it again after the call. The access tests work on real files in a scratch directory, and some
 * change the working directory of the whole process, which the fixture puts back.
 */
#include "KWPath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kw_path_test {
namespace {

// Gives a null string a visible marker, so a comparison with L"" tells an empty result from a null
// one. GetWideChars is reached only when the string is not null.
std::wstring W(const KWString& s)
{
    return s.IsNull() ? std::wstring(L"<null>") : std::wstring(s.GetWideChars());
}

TEST(KWPath, FileName)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* withExt;
        const wchar_t* withoutExt;
    };
    // The extension is cut at the last dot of the name, so c.tar.gz leaves c.tar and the dot in
    // the directory a.b is ignored. A dot that opens the name starts no extension, hence .profile
    // stays whole. Quotes are dropped in the row that contains a slash.
    const Case cases[] = {
        {L"/data/model.txt", L"model.txt", L"model"},
        {L"dir/", L"", L""},
        {L"report", L"report", L"report"},
        {L"/home/.profile", L".profile", L".profile"},
        {L"a.b/c.tar.gz", L"c.tar.gz", L"c.tar"},
        {L"\"/x/my file.txt\"", L"my file.txt", L"my file"},
        // Without a "/" quotes stay; backslashes do not split.
        {L"\"q.txt\"", L"\"q.txt\"", L"\"q"},
        {L"C:\\dir\\f.txt", L"C:\\dir\\f.txt", L"C:\\dir\\f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W(KWGetFileName(KWString(c.path), true)), c.withExt) << c.path;
        EXPECT_EQ(W(KWGetFileName(KWString(c.path), false)), c.withoutExt) << c.path;
    }
    EXPECT_TRUE(KWGetFileName(KWString(), false).IsEmpty());
}

TEST(KWPath, FileExtensionAndDirectoryPart)
{
    EXPECT_EQ(W(KWGetFileExtension(KWString(L"/a/file.txt"))), L".txt");
    // The only dot belongs to the directory, so the file has no extension.
    EXPECT_EQ(W(KWGetFileExtension(KWString(L"/a.b/file"))), L"");
    // Here the leading dot does start an extension, unlike in KWGetFileName, which keeps .profile
    // as a name.
    EXPECT_EQ(W(KWGetFileExtension(KWString(L".profile"))), L".profile");
    EXPECT_EQ(W(KWGetFileExtension(KWString(L"x.tar.gz"))), L".gz");
    EXPECT_EQ(W(KWGetFileExtension(KWString(L""))), L"");
    // A null path gives an empty string that is not itself null, since W would otherwise return
    // its marker.
    EXPECT_EQ(W(KWGetFileExtension(KWString())), L"");

    struct Case {
        const wchar_t* path;
        const wchar_t* with;
        const wchar_t* without;
    };
    // The flag decides whether the closing slash is kept: a/b/c gives a/b/ or a/b. The root keeps
    // its slash both ways, because without it the result would be empty, the same as for a name
    // with no directory.
    const Case cases[] = {
        {L"/file", L"/", L"/"},
        {L"a/b/c", L"a/b/", L"a/b"},
        {L"file", L"", L""},
        {L"\"/x y/z\"", L"/x y/", L"/x y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W(KWGetDirectoryPart(KWString(c.path), true)), c.with) << c.path;
        EXPECT_EQ(W(KWGetDirectoryPart(KWString(c.path), false)), c.without) << c.path;
    }
}

TEST(KWPath, JoinConvertQuoteAndRelative)
{
    EXPECT_EQ(W(KWJoinPath(KWString(L"/a"), KWString(L"b"))), L"/a/b");
    // A directory that already ends in a slash gets no second one. An empty or null directory adds
    // none either, so b stays relative instead of becoming /b.
    EXPECT_EQ(W(KWJoinPath(KWString(L"/a/"), KWString(L"b"))), L"/a/b");
    EXPECT_EQ(W(KWJoinPath(KWString(L""), KWString(L"b"))), L"b");
    EXPECT_EQ(W(KWJoinPath(KWString(), KWString(L"b"))), L"b");

    EXPECT_EQ(W(KWConvertToUnixPath(KWString(L"Case1\\Textures\\x.raw"))), L"Case1/Textures/x.raw");

    // The inner quotes and the outer blanks go, and so does the blank after f, which ends the text
    // once the last quote is gone. One new pair of quotes then encloses the whole.
    KWString quoted(L"  \"/my dir\"/f \" ");
    EXPECT_EQ(W(KWQuotePath(quoted)), L"\"/my dir/f\"");
    EXPECT_EQ(W(quoted), L"\"/my dir/f\"") << "changed in place";

    EXPECT_TRUE(KWIsRelativePath(KWString()));
    EXPECT_TRUE(KWIsRelativePath(KWString(L"")));
    EXPECT_TRUE(KWIsRelativePath(KWString(L"a/b")));
    // Only a leading slash makes a path absolute here, so a leading backslash still counts as
    // relative.
    EXPECT_TRUE(KWIsRelativePath(KWString(L"\\a")));
    EXPECT_FALSE(KWIsRelativePath(KWString(L"/a")));
    EXPECT_EQ(W(KWGetPathSeparator()), L"/");
}

TEST(KWPath, SamePathNormalisesBothInPlace)
{
    // The comparison trims the blanks and turns backslashes into slashes in the argument itself,
    // so the caller's string differs afterwards.
    KWString a(L"  C:\\data\\x.txt ");
    KWString b(L"C:/data/x.txt");
    EXPECT_TRUE(KWIsSamePath(a, b));
    EXPECT_EQ(W(a), L"C:/data/x.txt");

    KWString c(L"/Data/x.txt");
    KWString d(L"/data/x.txt");
    EXPECT_FALSE(KWIsSamePath(c, d)) << "case-sensitive";

    // Two null strings count as the same path, but null and empty do not, although
    // KWIsRelativePath answers alike for both.
    KWString n1, n2;
    EXPECT_TRUE(KWIsSamePath(n1, n2));
    KWString n3, e(L"");
    EXPECT_FALSE(KWIsSamePath(n3, e));
}

TEST(KWPath, RemoveAndReplaceExtension)
{
    struct Case {
        const wchar_t* path;
        bool removed;
        const wchar_t* after;
    };
    // The flag tells whether something was cut, and false goes with an unchanged path. In C:\d.x\f
    // the dot lies before the last backslash, so it belongs to a directory.
    const Case cases[] = {
        {L"/a/data.txt", true, L"/a/data"},
        {L"/a.b/data", false, L"/a.b/data"},
        {L".profile", false, L".profile"},
        {L"C:\\d.x\\f", false, L"C:\\d.x\\f"},
        {L"C:\\d\\f.x", true, L"C:\\d\\f"},
        // The last "\" is the separator whenever there is one.
        {L"a.b\\c/d", false, L"a.b\\c/d"},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        KWString p(c.path);
        EXPECT_EQ(KWRemoveExtension(p), c.removed) << c.path;
        EXPECT_EQ(W(p), c.after) << c.path;
    }

    KWString path(L"/a/data.txt");
    KWString ext(L"dat");
    KWReplaceExtension(path, ext);
    EXPECT_EQ(W(path), L"/a/data.dat");
    EXPECT_EQ(W(ext), L".dat") << "the caller's extension gains its dot";

    // Replacing needs an extension to replace: a name without one is left alone and dat is not
    // appended. KWSetExtension is the function that appends.
    KWString noExt(L"/a.b/data");
    KWString ext2(L"dat");
    KWReplaceExtension(noExt, ext2);
    EXPECT_EQ(W(noExt), L"/a.b/data");

    // A blank extension is ignored, so path keeps the .dat it received above instead of losing it.
    KWString blank(L"  ");
    KWReplaceExtension(path, blank);
    EXPECT_EQ(W(path), L"/a/data.dat");
}

TEST(KWPath, SetExtension)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        bool replaceAny;
        const wchar_t* after;
    };
    // With replaceAny false the extension is appended unless the path already ends in it: data.txt
    // becomes data.txt.dat, while data.dat stays. That test is case-sensitive, so data.DAT gains a
    // second extension. With replaceAny true an existing extension is swapped.
    const Case cases[] = {
        {L"data.txt", L"dat", false, L"data.txt.dat"}, {L"data.txt", L"dat", true, L"data.dat"},
        {L"data", L"dat", false, L"data.dat"},         {L"data", L".dat", true, L"data.dat"},
        {L"data.dat", L"dat", false, L"data.dat"},     {L"data.DAT", L"dat", false, L"data.DAT.dat"},
        {L"data.txt", L" ", true, L"data.txt"},
    };
    for (const Case& c : cases) {
        KWString p(c.path);
        KWString e(c.ext);
        KWSetExtension(p, e, c.replaceAny);
        EXPECT_EQ(W(p), c.after) << c.path << " " << c.ext;
    }
}

TEST(KWPath, MakeRelativePath)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* relative;
    };
    // The base names a file, so its last part is dropped first: /a/b/d/other.txt stands for
    // /a/b/d, and one step up leads to ../c/file.txt. Sharing only the root is not enough, so such
    // a path is returned unchanged. So are a relative path, one paired with a relative base, and a
    // path ending in a slash.
    const Case cases[] = {
        {L"/a/b/c/file.txt", L"/a/b/d/other.txt", L"../c/file.txt"},
        {L"/a/b/c/file.txt", L"/a/b/x.txt", L"c/file.txt"},
        {L"/a/b/c/file.txt", L"/x/y.txt", L"/a/b/c/file.txt"},
        {L"/a/b/f.txt", L"/a/b/g.txt", L"f.txt"},
        {L"/a/b/f.txt", L"/a/b/c/d/g.txt", L"../../f.txt"},
        // A common prefix ending inside a name is not a common directory.
        {L"/a/bc/f", L"/a/bd/g", L"../bc/f"},
        {L"/a/b/f", L"/a/bc/g", L"../b/f"},
        {L"/a/bc/f", L"/a/b/g", L"../bc/f"},
        {L"/ab/f", L"/ac/g", L"/ab/f"},
        {L"a/b/f", L"/a/b/g", L"a/b/f"},
        {L"/a/b/f", L"a/b/g", L"/a/b/f"},
        {L"/a/b/", L"/a/b/g", L"/a/b/"},
        {L"", L"/a/b/g", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W(KWMakeRelativePath(KWString(c.path), KWString(c.base))), c.relative)
            << c.path << " against " << c.base;
    }
}

TEST(KWPath, MakeAbsolutePath)
{
    struct Case {
        const wchar_t* relative;
        const wchar_t* base;
        const wchar_t* absolute;
    };
    // The base loses its file name, then a leading .. removes one directory: /a/b/c/f stands for
    // /a/b/c, and ../../x climbs to /a/x. Backslashes in the relative path separate too. If the
    // base is not absolute, the relative path comes back as it was.
    const Case cases[] = {
        {L"../c/file.txt", L"/a/b/d/other.txt", L"/a/b/c/file.txt"},
        {L"../../x", L"/a/b/c/f", L"/a/x"},
        {L"x", L"/a/f", L"/a/x"},
        {L"..\\..\\x", L"/a/b/c/f", L"/a/x"},
        {L"/abs/x", L"/a/f", L"/abs/x"},
        {L"x", L"a/f", L"x"},
        {L"x", L"", L"x"},
        {L"x", L"/\"a b\"/f", L"/a b/x"},
        {L"x", L"\"/a/f\"", L"x"}, // a quoted base is not absolute
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W(KWMakeAbsolutePath(KWString(c.relative), KWString(c.base))), c.absolute)
            << c.relative << " against " << c.base;
    }
    // Round trip with the relative form.
    const KWString base(L"/p/q/r/s.kwf");
    // The three paths lie in a sibling directory, in the base's own directory and two levels up,
    // which gives ../t/u.jpg, v.jpg and ../../x/y/z.jpg. They lead back only if both functions
    // drop the base's file name alike.
    for (const wchar_t* path : {L"/p/q/t/u.jpg", L"/p/q/r/v.jpg", L"/p/x/y/z.jpg"}) {
        const KWString rel = KWMakeRelativePath(KWString(path), base);
        EXPECT_EQ(W(KWMakeAbsolutePath(rel, base)), path) << W(rel);
    }
}

TEST(KWPath, AbbreviatePath)
{
    // Early results.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"  "), KWString(), 10)), L"");
    // A path inside the given directory loses that prefix; one outside it comes back whole while
    // it fits the limit.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"/w/dir/f.txt"), KWString(L"/w/dir"), 100)), L"f.txt");
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"/w/dir/f.txt"), KWString(L"/w/other"), 100)), L"/w/dir/f.txt");
    // The limit does not cut a file name: longname.txt has 12 characters and is returned whole at
    // a limit of 8.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"/w/dir/longname.txt"), KWString(), 8)), L"longname.txt");
    // With no slash in it the path comes back whole, although its 10 characters exceed the limit
    // of 5.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"C:\\a\\b.txt"), KWString(), 5)), L"C:\\a\\b.txt");
    // Shortened forms.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"C:\\a\\b\\c\\d/f.txt"), KWString(), 14)), L"C:\\a\\...\\f.txt");
    // Another directory name is shown when it fits. The form with d has 16 characters and is
    // chosen at 17; the one with c and d has 18 and is chosen at 18, so a result may fill the
    // limit exactly.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"C:\\a\\b\\c\\d\\e/f.txt"), KWString(), 17)), L"C:\\a\\...\\d\\f.txt");
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"C:\\a\\b\\c\\d\\e/f.txt"), KWString(), 18)), L"C:\\a\\...\\c\\d\\f.txt");
    // For a network path the server and the share together form the part that is kept in front, as
    // C:\a does above.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"\\\\srv\\share\\b\\c\\d/f.txt"), KWString(), 20)),
              L"\\\\srv\\share\\...\\f.txt");
    // Nothing behind the first two parts: the name alone.
    EXPECT_EQ(W(KWAbbreviatePath(KWString(L"C:\\a/f.txt"), KWString(), 8)), L"f.txt");
}

// A scratch directory, removed with its content at the end.
class KWPathAccess : public ::testing::Test {
protected:
    // Creates the directory and notes the current one, since tests may change into the scratch
    // directory. mkdtemp replaces the X characters in place, so it needs the string's own writable
    // buffer, and m_dir is set only after it succeeds.
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR is treated like an unset one; otherwise the directory would be created
        // directly under the root.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kwpath_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_cwd = cwd;
    }
    // Goes back to the stored directory before deleting, so that the process is not left in a
    // directory that no longer exists. rm removes symbolic links without following them, so the
    // targets of links made by a test survive.
    void TearDown() override
    {
        if (chdir(m_cwd.c_str()) != 0) {
            ADD_FAILURE() << "cannot restore the working directory";
        }
        std::string command = "rm -rf '" + m_dir + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "cannot remove " << m_dir;
        }
    }
    // Widens byte by byte, which is right for ASCII only. A name with other characters has to be
    // added as a wide literal.
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
    // on.
    void MakeFile(const std::string& path)
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }

    std::string m_dir;
    std::string m_cwd;
};

TEST_F(KWPathAccess, CheckFileAccessModes)
{
    const std::string file = m_dir + "/f.txt";
    MakeFile(file);
    const std::wstring wfile = Wide(file);
    for (int mode = 0; mode <= 3; ++mode)
        EXPECT_TRUE(KWCheckFileAccess(wfile.c_str(), mode)) << mode;
    // Modes outside 0 to 3 are refused even though this file passes all four valid ones.
    EXPECT_FALSE(KWCheckFileAccess(wfile.c_str(), 4));
    EXPECT_FALSE(KWCheckFileAccess(wfile.c_str(), -1));
    EXPECT_FALSE(KWCheckFileAccess(nullptr, 3));
    const std::wstring missing = Wide(m_dir + "/missing");
    for (int mode = 0; mode <= 3; ++mode)
        EXPECT_FALSE(KWCheckFileAccess(missing.c_str(), mode)) << mode;
}

TEST_F(KWPathAccess, NonAsciiNamesReachTheFileSystemAsUtf8)
{
    // The narrow name holds the two UTF-8 bytes of the accented letter, the wide path the single
    // character U+00E9. Both name the same file only if the path is encoded as UTF-8 on its way to
    // the system.
    MakeFile(m_dir + "/caf\xc3\xa9.txt");
    const std::wstring path = Wide(m_dir) + L"/caf\u00e9.txt";
    EXPECT_TRUE(KWCheckFileAccess(path.c_str(), 3));
}

TEST_F(KWPathAccess, CanAccessFile)
{
    const std::string file = m_dir + "/f.txt";
    MakeFile(file);
    const std::wstring wfile = Wide(file);
    EXPECT_TRUE(KWCanAccessFile(wfile.c_str(), 3));
    EXPECT_TRUE(KWCanAccessFile(wfile.c_str(), 1));
    EXPECT_FALSE(KWCanAccessFile(wfile.c_str(), 7));

    // A missing file is writable when its directory is.
    const std::wstring fresh = Wide(m_dir + "/new.txt");
    EXPECT_TRUE(KWCanAccessFile(fresh.c_str(), 1));
    // Only mode 1 falls back on the directory. Modes 0 and 3 need the file itself, and mode 1
    // fails as well when the directory is missing.
    EXPECT_FALSE(KWCanAccessFile(fresh.c_str(), 0));
    EXPECT_FALSE(KWCanAccessFile(fresh.c_str(), 3));
    const std::wstring inMissingDir = Wide(m_dir + "/nodir/new.txt");
    EXPECT_FALSE(KWCanAccessFile(inMissingDir.c_str(), 1));
    EXPECT_FALSE(KWCanAccessFile(nullptr, 1));

    // Without a "/" the working directory holds the file.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    EXPECT_TRUE(KWCanAccessFile(L"plain.txt", 1));
}

// A directory that exists but cannot be written: an existence test would
// call a new file in it writable. Root passes permission bits, so a
// read-only mount stands in for it when the test runs as root.
TEST_F(KWPathAccess, NetworkStyleDirectoryMustBeWritableNotJustPresent)
{
    const std::string locked = m_dir + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    std::string target = locked;
    if (access(target.c_str(), W_OK) == 0)
        target = "/proc/sys";
    // The refusal tested below means something only if the directory exists and this process
    // cannot write to it, so the test is skipped otherwise.
    if (access(target.c_str(), F_OK) != 0 || access(target.c_str(), W_OK) == 0)
        GTEST_SKIP() << "no existing read-only directory to test with";

    // "\\srv\share/new.txt" names, relative to the working directory, a file
    // in the directory "\\srv\share".
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    // Backslashes are ordinary characters in a Linux file name, so a link can bear this name and
    // the slash alone separates it from new.txt.
    ASSERT_EQ(symlink(target.c_str(), "\\\\srv\\share"), 0);
    // Makes sure the directory is reached through the link; otherwise the refusal below could come
    // from a path that does not resolve.
    ASSERT_TRUE(KWCheckFileAccess(L"\\\\srv\\share/", 3));
    EXPECT_FALSE(KWCanAccessFile(L"\\\\srv\\share/new.txt", 1));

    // The same kind of name with a writable target is accepted, which shows that the refusal came
    // from the permissions and not from the spelling.
    ASSERT_EQ(symlink(m_dir.c_str(), "\\\\srv\\open"), 0);
    EXPECT_TRUE(KWCanAccessFile(L"\\\\srv\\open/new.txt", 1));
}

} // namespace
} // namespace kw_path_test
