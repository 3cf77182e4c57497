// Names and passwords the caller gives reach the file system and the archive
// as UTF-8 C strings. A NUL would end them early, and a character that UTF-8
// cannot hold (a surrogate, a value beyond U+10FFFF, or a byte that 8-bit
// input could not decode, kept as a negative wchar_t) would be dropped on the
// way: such a text is refused instead, so that nothing is written under
// another name or password than the one asked for.

#include "File_p.h"
#include "KWFxLog_p.h"

#include <cstdint>

namespace qen {
namespace kwfx {

namespace {

bool encodable(wchar_t c) {
    const uint32_t code = static_cast<uint32_t>(c);
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// Position of the first NUL; npos when there is none. The file system, the
// archive and the key derivation take C strings, which would end there.
size_t firstNul(const Str& text) {
    const wchar_t* chars = text.c_str();
    for (size_t i = 0; i < text.size(); ++i)
        if (chars[i] == L'\0') return i;
    return Str::npos;
}

// Position of the first character UTF-8 cannot hold; npos when there is none.
size_t firstUnencodable(const Str& text) {
    const wchar_t* chars = text.c_str();
    for (size_t i = 0; i < text.size(); ++i)
        if (!encodable(chars[i])) return i;
    return Str::npos;
}

// Logs what, the position and the name with every such character (and
// every NUL) shown as '?'.
void logUnencodable(const char* what, const Str& name, size_t position) {
    std::wstring shown = name.toStdWString();
    for (wchar_t& c : shown)
        if (!encodable(c) || c == L'\0') c = L'?';
    QEN_KWFX_LOG_ERROR(::wvk::String(what)
                           .arg(static_cast<uint64_t>(position), 0, L' ')
                           .arg(::wvk::String(shown), 0, L' '));
}

} // namespace

bool FilePrivate::checkFileName(const Str& filename) {
    const size_t nul = firstNul(filename);
    if (nul != Str::npos) {
        logUnencodable("File name string holds a NUL character (at position %1): '%2'.", filename, nul);
        return false;
    }
    const size_t position = firstUnencodable(filename);
    if (position == Str::npos) return true;
    logUnencodable("File name string holds a character that cannot be written as UTF-8 (at position %1): '%2'.",
                   filename, position);
    return false;
}

bool FilePrivate::checkEntryNameCharacters(const Str& name) {
    const size_t nul = firstNul(name);
    if (nul != Str::npos) {
        logUnencodable("Given file name string holds a NUL character (at position %1): '%2'.", name, nul);
        return false;
    }
    const size_t position = firstUnencodable(name);
    if (position == Str::npos) return true;
    logUnencodable(
        "Given file name string holds a character that cannot be written as UTF-8 (at position %1): '%2'.", name,
        position);
    return false;
}

bool FilePrivate::checkPassword(const Str& password) {
    // The password itself is never logged.
    if (firstNul(password) != Str::npos) {
        QEN_KWFX_LOG_ERROR("Password string holds a NUL character.");
        return false;
    }
    if (firstUnencodable(password) == Str::npos) return true;
    QEN_KWFX_LOG_ERROR("Password string holds a character that cannot be written as UTF-8.");
    return false;
}

} // namespace kwfx
} // namespace qen
