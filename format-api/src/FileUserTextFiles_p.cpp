// User text files: free texts of the calling program in the archive folder
// "UserData", found again by listing that folder.

#include "Convert_p.h"
#include "File_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxAccess.h"
#include "KWPath.h"
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

namespace qen {
namespace kwfx {

namespace {

const wchar_t* const kUserDataFolder = L"UserData";

// The entries lying directly in the folder, in archive order, counted and
// named through the archive's folder index (no listing per call); none
// without an archive object (a new or closed file), which is no fault.
size_t countUserTextFiles(KWFxAccess* access) {
    return access ? static_cast<size_t>(access->GetFolderFileCount(KWString(kUserDataFolder))) : 0;
}

bool userTextFileEntry(KWFxAccess* access, size_t textFileIndex, KWString* entry) {
    return access && textFileIndex <= static_cast<size_t>(INT_MAX) &&
           access->GetFolderFileName(KWString(kUserDataFolder), static_cast<int>(textFileIndex), entry);
}

void logNoFileAt(size_t textFileIndex) {
    QEN_KWFX_LOG_ERROR(
        ::wvk::String("No user text file was found at index %1").arg(static_cast<uint64_t>(textFileIndex), 0, L' '));
}

} // namespace

bool FilePrivate::addUserTextFile(const Str& filename, const Str& content) {
    if (!m_kwfxAccess) return false;
    if (filename.isEmpty()) {
        QEN_KWFX_LOG_ERROR("Given file name string was empty.");
        return false;
    }
    if (content.isEmpty()) {
        QEN_KWFX_LOG_ERROR("Given file content string was empty.");
        return false;
    }
    if (!checkEntryName(filename) || !checkUserText(content)) return false;
    const KWString entry =
        KWString(kUserDataFolder) + KWFxAccess::PathSeparator() + Convert::toKWString(filename + Str(".txt"));
    // A name added again replaces its text, in a create as in an append, as
    // a case image does. The caller's characters go straight into the
    // archive's buffers as UTF-8: a large text is not copied on the way.
    if (!m_kwfxAccess->WriteDataText(entry, content.c_str(), content.size(), true)) {
        QEN_KWFX_LOG_ERROR("Error writing the user file to the KWFx file.");
        return false;
    }
    return true;
}

size_t FilePrivate::userTextFileCount() const {
    return countUserTextFiles(m_kwfxAccess);
}

Str FilePrivate::userTextFileName(size_t textFileIndex) const {
    KWString entry;
    if (!userTextFileEntry(m_kwfxAccess, textFileIndex, &entry)) {
        logNoFileAt(textFileIndex);
        return Str();
    }
    return Convert::fromKWString(KWGetFileName(entry, false));
}

Str FilePrivate::userTextFileContent(size_t textFileIndex) const {
    KWString entry;
    if (!userTextFileEntry(m_kwfxAccess, textFileIndex, &entry)) {
        logNoFileAt(textFileIndex);
        return Str();
    }
    // Decoded once, into the characters the result takes over.
    std::wstring text;
    if (!m_kwfxAccess->ReadDataText(entry, &text)) {
        QEN_KWFX_LOG_ERROR(::wvk::String("Not able to read user text file : %1").arg(entry.ToWvkString(), 0, L' '));
        return Str();
    }
    return Str(std::move(text));
}

} // namespace kwfx
} // namespace qen
