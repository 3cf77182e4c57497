// User text files: free texts of the calling program in the archive folder
// "UserData", found again by listing that folder.

#include "Convert_p.h"
#include "File_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxAccess.h"
#include "KWPath.h"
#include "KWStringArray.h"

#include <cstdint>

namespace qen {
namespace kwfx {

namespace {

const wchar_t* const kUserDataFolder = L"UserData";

// The entries lying directly in the folder, in archive order; none without
// an archive object.
void listUserTextFiles(KWFxAccess* access, KWStringArray* names) {
    WVK_ASSERT_TEXT(access, "m_kwfxAccess");
    if (access) access->FindFiles(KWString(kUserDataFolder), false, names);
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
    if (!checkEntryName(filename)) return false;
    const KWString entry =
        KWString(kUserDataFolder) + KWFxAccess::PathSeparator() + Convert::toKWString(filename + Str(".txt"));
    if (!m_kwfxAccess->WriteDataString(entry, Convert::toKWString(content))) {
        QEN_KWFX_LOG_ERROR("Error writing the user file to the KWFx file.");
        return false;
    }
    return true;
}

size_t FilePrivate::userTextFileCount() const {
    KWStringArray names;
    listUserTextFiles(m_kwfxAccess, &names);
    return static_cast<size_t>(names.GetNum());
}

Str FilePrivate::userTextFileName(size_t textFileIndex) const {
    KWStringArray names;
    listUserTextFiles(m_kwfxAccess, &names);
    if (textFileIndex >= static_cast<size_t>(names.GetNum())) {
        logNoFileAt(textFileIndex);
        return Str();
    }
    return Convert::fromKWString(KWGetFileName(names[static_cast<int>(textFileIndex)], false));
}

Str FilePrivate::userTextFileContent(size_t textFileIndex) const {
    KWStringArray names;
    listUserTextFiles(m_kwfxAccess, &names);
    if (textFileIndex >= static_cast<size_t>(names.GetNum())) {
        logNoFileAt(textFileIndex);
        return Str();
    }
    const KWString& entry = names[static_cast<int>(textFileIndex)];
    KWString text;
    if (!m_kwfxAccess->ReadDataString(entry, &text)) {
        QEN_KWFX_LOG_ERROR(::wvk::String("Not able to read user text file : %1").arg(entry.ToWvkString(), 0, L' '));
        return Str();
    }
    return Convert::fromKWString(text);
}

} // namespace kwfx
} // namespace qen
