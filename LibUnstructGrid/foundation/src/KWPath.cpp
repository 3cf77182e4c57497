/*
 * Splits, joins, quotes and converts wide-string file paths, and asks the system whether a file
 * can be reached. The name, extension and directory getters split at the last "/" and strip double
 * quotes from the part they cut out, while removing or replacing an extension and building
 * relative paths also recognise "\". Several functions take non-const strings and rewrite them in
 * place, so a caller that needs its original text must keep a copy. The functions that change an
 * extension build on one another, and they leave the dotted form in the caller's extension string.
 */
#include "KWPath.h"

#include "wvk/CharArray.h"
#include "wvk/String.h"

#include <unistd.h>

namespace {

int LastSlash(const KWString& s)
{
    return s.Find(L'/', -1, false, true);
}

int LastBackslash(const KWString& s)
{
    return s.Find(L'\\', -1, false, true);
}

// The later of the last "/" and the last "\".
int LastAnySeparator(const KWString& s)
{
    const int slash = LastSlash(s);
    const int backslash = LastBackslash(s);
    return slash > backslash ? slash : backslash;
}

// The last "\", or the last "/" when the path holds no "\".
int LastBackslashElseSlash(const KWString& s)
{
    const int backslash = LastBackslash(s);
    return backslash >= 0 ? backslash : LastSlash(s);
}

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

bool StartsWithChar(const KWString& s, wchar_t c)
{
    return s.GetLength() > 0 && s.GetWideChars()[0] == c;
}

bool EndsWithChar(const KWString& s, wchar_t c)
{
    const int length = s.GetLength();
    return length > 0 && s.GetWideChars()[length - 1] == c;
}

// The file-name part: behind the last "/" without double quotes, or the
// whole path when there is no "/".
KWString FileNamePart(const KWString& path)
{
    const int slash = LastSlash(path);
    if (slash < 0)
        return path;
    KWString name = path.Mid(slash + 1);
    name.RemoveChar(L'"');
    return name;
}

// Up to and including the last "/", without double quotes; empty (null)
// when there is no "/".
KWString DirectoryWithSeparator(const KWString& path)
{
    const int slash = LastSlash(path);
    if (slash < 0)
        return KWString();
    KWString dir = path.Left(slash + 1);
    dir.RemoveChar(L'"');
    return dir;
}

// Lets callers pass "txt" or ".txt" alike; both come back as ".txt".
KWString DotPrefixed(const KWString& extension)
{
    if (StartsWithChar(extension, L'.'))
        return extension;
    return KWString(L".") + extension;
}

} // namespace

KWString KWGetFileName(const KWString& path, bool keepExtension)
{
    KWString name = FileNamePart(path);
    if (!keepExtension) {
        const int dot = name.Find(L'.', -1, false, true);
        // The dot must have something in front of it, so ".profile" keeps its whole name instead
        // of becoming empty.
        if (dot >= 1)
            name.Truncate(dot);
    }
    return name;
}

// The result includes the dot. The search runs on the file-name part, so the dot in "/a.d/b" is
// not mistaken for an extension and the result is empty.
KWString KWGetFileExtension(const KWString& path)
{
    if (path.IsEmpty())
        return KWString(L"");
    const KWString name = FileNamePart(path);
    const int dot = name.Find(L'.', -1, false, true);
    if (dot < 0)
        return KWString(L"");
    return name.Mid(dot);
}

KWString KWGetDirectoryPart(const KWString& path, bool withSeparator)
{
    const int slash = LastSlash(path);
    if (slash < 0)
        return KWString(L"");
    // For "/x" the slash at index 0 is itself the directory. Cutting in front of it would give an
    // empty string, which is the answer for a path without a directory.
    KWString dir = slash == 0 ? KWString(L"/") : path.Left(withSeparator ? slash + 1 : slash);
    dir.RemoveChar(L'"');
    return dir;
}

// An empty directory adds no "/", since that would turn a relative name into an absolute path.
KWString KWJoinPath(const KWString& directory, const KWString& name)
{
    if (directory.IsEmpty())
        return name;
    if (EndsWithChar(directory, L'/'))
        return directory + name;
    return directory + KWString(L"/") + name;
}

KWString KWConvertToUnixPath(const KWString& path)
{
    KWString result(path);
    result.ReplaceChar(L'\\', L'/');
    return result;
}

// Both arguments are trimmed and get forward slashes in place before the comparison. This compares
// text; the file system is not consulted, so links or ".." parts are not resolved.
bool KWIsSamePath(KWString& a, KWString& b)
{
    a.Trim();
    b.Trim();
    a.ReplaceChar(L'\\', L'/');
    b.ReplaceChar(L'\\', L'/');
    return a.Compare(b) == 0;
}

KWString KWQuotePath(KWString& path)
{
    // Old quotes go first, so that blanks just inside them are trimmed too and a path that is
    // already quoted does not end up with two pairs.
    path.RemoveChar(L'"');
    path.Trim();
    path = KWString(L"\"") + path + KWString(L"\"");
    return path;
}

bool KWIsRelativePath(const KWString& path)
{
    return !StartsWithChar(path, L'/');
}

KWString KWGetPathSeparator()
{
    return KWString(L"/");
}

// Mode 0 asks for reading, 1 for writing, 2 for both and 3 for mere existence; other values give
// false, as does a null path.
bool KWCheckFileAccess(const wchar_t* path, int mode)
{
    int how;
    switch (mode) {
    case 0:
        how = R_OK;
        break;
    case 1:
        how = W_OK;
        break;
    case 2:
        how = R_OK | W_OK;
        break;
    case 3:
        how = F_OK;
        break;
    default:
        return false;
    }
    if (!path)
        return false;
    // access() takes narrow characters, so the wide path is converted to UTF-8 first. The local
    // keeps the converted bytes alive during the call.
    const wvk::CharArray utf8 = wvk::String(path).toUtf8();
    return access(utf8.ptr(), how) == 0;
}

// Existence is tested first, because it decides whether the file itself or its directory has to be
// asked. For a missing file, just mode 1 can still succeed; mode 2 fails, as there is nothing to
// read.
bool KWCanAccessFile(const wchar_t* path, int mode)
{
    if (!path)
        return false;
    if (KWCheckFileAccess(path, 3))
        return mode == 3 || KWCheckFileAccess(path, mode);
    if (mode != 1)
        return false;
    // A file that does not exist yet can be written when its directory can.
    // Network directories are tested the same way: that one exists says
    // nothing about whether we may create files in it.
    KWString dir = DirectoryWithSeparator(KWString(path));
    // A bare name such as "x.txt" has no directory part and would be created in the current
    // directory.
    if (dir.IsEmpty())
        dir = L".";
    return KWCheckFileAccess(dir.GetWideChars(), 1);
}

bool KWRemoveExtension(KWString& path)
{
    const int dot = path.Find(L'.', -1, false, true);
    const int separator = LastBackslashElseSlash(path);
    // The dot has to come after the last separator; otherwise "/a.b/c" would be cut to "/a". The
    // result tells whether anything was removed.
    if (dot >= 1 && dot > separator) {
        path.Truncate(dot);
        return true;
    }
    return false;
}

// Acts just when there is an extension to replace: a path without one stays as it is, and so does
// the extension argument. A blank extension changes nothing.
void KWReplaceExtension(KWString& path, KWString& extension)
{
    if (extension.IsBlank())
        return;
    const int dot = path.Find(L'.', -1, false, true);
    if (dot < 1 || dot < LastBackslashElseSlash(path))
        return;
    path.Truncate(dot);
    extension = DotPrefixed(extension);
    path += extension;
}

// Adds the extension where none exists. If a different one is present, replaceAny decides: "a.txt"
// with "dat" becomes "a.dat" when it is true and "a.txt.dat" when it is false. With replaceAny
// false, a path that already ends in the wanted extension is unchanged.
void KWSetExtension(KWString& path, KWString& extension, bool replaceAny)
{
    if (extension.IsBlank())
        return;
    extension = DotPrefixed(extension);
    const KWString existing = KWGetFileExtension(path);
    if (existing.IsBlank()) {
        path += extension;
    } else if (replaceAny) {
        KWReplaceExtension(path, extension);
    } else if (existing != extension) {
        path += extension;
    }
}

// Expresses path relative to the directory of baseFile. For "/a/b/c.txt" and "/a/d/e.txt" the
// shared directory is "/a/", one separator follows it in the base, and the result is "../b/c.txt".
// When no useful relation is found, path comes back unchanged.
KWString KWMakeRelativePath(const KWString& path, const KWString& baseFile)
{
    if (!StartsWithChar(path, L'/') || !StartsWithChar(baseFile, L'/'))
        return path;
    const int pathSep = LastAnySeparator(path);
    const int baseSep = LastAnySeparator(baseFile);
    // Stopping at the earlier of the two last separators keeps file names out of the comparison.
    const int n = pathSep < baseSep ? pathSep : baseSep;
    const wchar_t* p = path.GetWideChars();
    const wchar_t* b = baseFile.GetWideChars();
    if (n <= 0 || p[0] != b[0])
        return path;
    int k = 0;
    while (k < n && p[k] == b[k])
        ++k;
    // Sharing just the leading "/" is not treated as a common directory, so such paths stay
    // absolute.
    if (k <= 1)
        return path;
    // Back up to the last separator both share, so that a common prefix that
    // ends inside a name ("/a/bc" and "/a/bd") does not count as a common
    // directory. Both strings are longer than n, so index k is readable.
    int common = k;
    if (!(IsSeparator(p[k]) && p[k] == b[k])) {
        common = k - 1;
        while (common > 0 && !IsSeparator(p[common]))
            --common;
    }
    if (common <= 0)
        return path;
    const int start = common + 1;
    const int pathLength = path.GetLength();
    // Nothing of path is left behind the shared directory, as with "/a/b/" and "/a/b/c"; the
    // result would be an empty string.
    if (start >= pathLength)
        return path;
    const int baseLength = baseFile.GetLength();
    int ups = 0;
    // Separators left in the base are the directories to climb out of; its file name adds none.
    for (int i = start; i < baseLength; ++i) {
        if (IsSeparator(b[i]))
            ++ups;
    }
    KWString result(L"");
    for (int i = 0; i < ups; ++i)
        result += L"../";
    return result + path.Mid(start);
}

// Counterpart of KWMakeRelativePath: "../b/c.txt" with base "/a/d/e.txt" drops one level from
// "/a/d" and yields "/a/b/c.txt". An absolute first argument, or a base that is not absolute,
// returns the first argument unchanged.
KWString KWMakeAbsolutePath(const KWString& relativePath, const KWString& baseFile)
{
    if (StartsWithChar(relativePath, L'/') || !StartsWithChar(baseFile, L'/'))
        return relativePath;
    int ups = 0;
    const KWString markers[] = {KWString(L"..\\"), KWString(L"../")};
    for (const KWString& marker : markers) {
        int at = relativePath.Find(marker, 0, true, true);
        while (at >= 0) {
            ++ups;
            at = relativePath.Find(marker, at + 3, true, true);
        }
    }
    // Both markers are three characters long, so this skips them in one cut. It relies on the
    // markers standing together at the start of the path.
    const KWString rest = relativePath.Mid(3 * ups);
    const int slash = LastSlash(baseFile);
    KWString dir = slash == 0 ? KWString(L"/") : baseFile.Left(slash);
    dir.RemoveChar(L'"');
    for (int i = 0; i < ups; ++i) {
        const int sep = LastAnySeparator(dir);
        if (sep >= 0)
            dir.Truncate(sep);
    }
    return dir + KWString(L"/") + rest;
}

// Shortens a path for display by replacing middle directories with "...". A file in the current
// directory is reduced to its name, even if the full path would fit. maxLength is a goal rather
// than a hard limit, since a long name or prefix is returned whole.
KWString KWAbbreviatePath(const KWString& path, const KWString& currentDirectory, int maxLength)
{
    if (path.IsBlank())
        return KWString(L"");
    KWString dir = DirectoryWithSeparator(path);
    if (dir.IsNull())
        dir = L"";
    const KWString name = KWGetFileName(path, true);
    // DirectoryWithSeparator leaves a trailing separator, which has to go before dir can equal a
    // directory written without one.
    if (!currentDirectory.IsEmpty() && !dir.IsEmpty() && !EndsWithChar(currentDirectory, L'\\'))
        dir.Truncate(dir.GetLength() - 1);

    if (dir == currentDirectory)
        return name;
    if (path.GetLength() < maxLength)
        return path;
    if (name.GetLength() >= maxLength)
        return name;

    const KWString backslash(L"\\");
    KWString work(path);
    KWString prefix;
    if (work.StartsWith(KWString(L"\\\\"))) {
        work = work.Mid(2);
        // The part calls walk through the same string one after another, so their order matters
        // and work must not be changed between them.
        const KWString first = work.GetFirstPart(L'\\');
        const KWString second = work.GetNextPart(L'\\');
        prefix = KWString(L"\\\\") + first + backslash + second;
    } else {
        const KWString first = work.GetFirstPart(L'\\');
        const KWString second = work.GetNextPart(L'\\');
        prefix = first + backslash + second;
    }
    const KWString rest = work.GetNextPart(L'\\');
    if (rest.IsEmpty())
        return name;

    KWString abbreviated = prefix + KWString(L"\\...\\") + name;
    if (abbreviated.GetLength() >= maxLength)
        return abbreviated;

    abbreviated = prefix + KWString(L"\\...\\");
    // The directories between the prefix and the file name, of which the
    // last ones are kept while they fit.
    KWString rem = rest + backslash + work.GetRemainingText();
    // The backslash added just above guarantees that one is found here, so the index cannot be
    // negative even when no text remained.
    rem.Truncate(LastBackslash(rem));
    auto lastPart = [](const KWString& s) {
        const int at = s.Find(L'\\', -1, false, true);
        return at < 0 ? s : s.Mid(at + 1);
    };
    KWString last = lastPart(rem);
    KWString tail(L"");
    // Directories are put in front of tail from the last one backwards. The sum leaves out the
    // backslash that comes with last, so the finished text can be exactly maxLength long but not
    // longer.
    while (abbreviated.GetLength() + tail.GetLength() + name.GetLength() + last.GetLength() < maxLength &&
           !last.IsEmpty()) {
        tail = last + backslash + tail;
        const int at = LastBackslash(rem);
        if (at >= 0)
            rem.Truncate(at);
        else
            rem = L"";
        last = lastPart(rem);
    }
    return abbreviated + tail + name;
}
