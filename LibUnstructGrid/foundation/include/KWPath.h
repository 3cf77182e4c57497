#pragma once

// Path-name helpers of the kernel. Directory and file-name parts are split at
// the last "/"; a few helpers also accept "\", the separator of paths written
// on other systems. The helpers taking a non-const reference change their
// argument in place.

#include "KWString.h"
#include "KWTypes.h"

// The part behind the last "/" with double quotes removed (the whole path,
// quotes included, when there is no "/"). Without keepExtension the name is
// cut at its last "." unless that is its first character.
KWString KWGetFileName(const KWString& path, bool keepExtension);
// ".txt" of the file-name part, from its last "." on; empty without one.
KWString KWGetFileExtension(const KWString& path);
// Up to the last "/", with or without it; "/" when that is the first
// character; empty without any "/". Double quotes are removed.
KWString KWGetDirectoryPart(const KWString& path, bool withSeparator);
KWString KWJoinPath(const KWString& directory, const KWString& name);
KWString KWConvertToUnixPath(const KWString& path);
// Trims both and turns "\" into "/" in both, then compares case-sensitively.
bool KWIsSamePath(KWString& a, KWString& b);
// Strips every double quote, trims and wraps the path in double quotes.
KWString KWQuotePath(KWString& path);
bool KWIsRelativePath(const KWString& path);
KWString KWGetPathSeparator();

// Mode 0 readable, 1 writable, 2 readable and writable, 3 existing; any other
// mode, a null path or a refusal of the C library gives false.
bool KWCheckFileAccess(const wchar_t* path, int mode);
// As KWCheckFileAccess, but a missing file counts as writable (mode 1) when
// the directory that would hold it is writable.
bool KWCanAccessFile(const wchar_t* path, int mode);

// Cuts the extension; false when there is none behind the last separator.
bool KWRemoveExtension(KWString& path);
// Replaces an existing extension; the extension gains a leading "." when it
// has none.
void KWReplaceExtension(KWString& path, KWString& extension);
// Appends the extension, replaces another one when replaceAny is set, or
// appends it behind a different one ("data.txt" + ".dat" = "data.txt.dat").
void KWSetExtension(KWString& path, KWString& extension, bool replaceAny);

// Relative path of a file from the directory of baseFile; both must be
// absolute "/" paths sharing more than the root, else the path comes back.
KWString KWMakeRelativePath(const KWString& path, const KWString& baseFile);
// The inverse: "../" at the start of relativePath climbs from the directory
// of baseFile.
KWString KWMakeAbsolutePath(const KWString& relativePath, const KWString& baseFile);
// Display form of a long "\" path: its first two parts, "...", as many of
// the last directories as fit, and the file name.
KWString KWAbbreviatePath(const KWString& path, const KWString& currentDirectory, int maxLength);
