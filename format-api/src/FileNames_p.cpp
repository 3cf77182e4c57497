// Names and passwords the caller gives reach the file system and the archive
// as UTF-8 C strings. A NUL would end them early, and a character that UTF-8
// cannot hold (a surrogate, a value beyond U+10FFFF, or a byte that 8-bit
// input could not decode, kept as a negative wchar_t) would be dropped on the
// way: such a text is refused instead, so that nothing is written under
// another name or password than the one asked for. Entry names the caller
// gives are found again only through the listing of their folder, so a
// name it would give back otherwise is refused as well.

#include "File_p.h"
#include "KWFxLog_p.h"
#include "XmlText_p.h"

#include <cstdint>

namespace qen {
namespace kwfx {

namespace {

bool encodable(wchar_t c) {
    const uint32_t code = static_cast<uint32_t>(c);
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

bool isSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

bool isControl(wchar_t c) {
    const uint32_t code = static_cast<uint32_t>(c);
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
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

// The name as a log shows it: every character UTF-8 cannot hold, and every
// control character (NUL included), as '?', so that the log line stays one.
::wvk::String shown(const Str& name) {
    std::wstring text = name.toStdWString();
    for (wchar_t& c : text)
        if (!encodable(c) || isControl(c)) c = L'?';
    return ::wvk::String(text);
}

// Logs what, the position and the name shown.
void logAt(const char* what, const Str& name, size_t position) {
    QEN_KWFX_LOG_ERROR(
        ::wvk::String(what).arg(static_cast<uint64_t>(position), 0, L' ').arg(shown(name), 0, L' '));
}

// The first character UTF-8 cannot hold, logged after the subject; a byte of
// 8-bit text that is not UTF-8 is named as that byte.
void logUnencodable(const char* subject, const Str& name, size_t position) {
    const wchar_t c = name.c_str()[position];
    if (isUndecodedByte(c)) {
        QEN_KWFX_LOG_ERROR(::wvk::String("%1 holds a byte that is not UTF-8 (%2 at position %3): '%4'.")
                               .arg(::wvk::String(subject), 0, L' ')
                               .arg(characterCode(c), 0, L' ')
                               .arg(static_cast<uint64_t>(position), 0, L' ')
                               .arg(shown(name), 0, L' '));
        return;
    }
    QEN_KWFX_LOG_ERROR(::wvk::String("%1 holds a character that cannot be written as UTF-8 (at position %2): '%3'.")
                           .arg(::wvk::String(subject), 0, L' ')
                           .arg(static_cast<uint64_t>(position), 0, L' ')
                           .arg(shown(name), 0, L' '));
}

// Position of the first character the listing of a folder cannot give back:
// it splits folders at either separator and drops double quotation marks.
size_t firstUnlisted(const Str& name) {
    const wchar_t* chars = name.c_str();
    for (size_t i = 0; i < name.size(); ++i)
        if (chars[i] == L'/' || chars[i] == L'\\' || chars[i] == L'"') return i;
    return Str::npos;
}

// Logs "<subject> <what>", the position and the name shown.
void logPathFault(const char* subject, const char* what, const Str& name, size_t position) {
    QEN_KWFX_LOG_ERROR(::wvk::String("%1 %2 (at position %3): '%4'.")
                           .arg(::wvk::String(subject), 0, L' ')
                           .arg(::wvk::String(what), 0, L' ')
                           .arg(static_cast<uint64_t>(position), 0, L' ')
                           .arg(shown(name), 0, L' '));
}

} // namespace

::wvk::String FilePrivate::shownName(const Str& name) {
    return shown(name);
}

bool FilePrivate::checkEntryPath(const Str& path, const char* subject) {
    if (!checkEntryNameCharacters(path)) return false;
    const wchar_t* chars = path.c_str();
    const size_t size = path.size();
    if (size > 0 && isSeparator(chars[0])) {
        logPathFault(subject, "starts with a folder separator", path, 0);
        return false;
    }
    // A drive: a letter and a colon.
    if (size >= 2 && chars[1] == L':' &&
        ((chars[0] >= L'A' && chars[0] <= L'Z') || (chars[0] >= L'a' && chars[0] <= L'z'))) {
        logPathFault(subject, "starts with a drive", path, 0);
        return false;
    }
    size_t segmentStart = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || isSeparator(chars[i])) {
            if (i - segmentStart == 2 && chars[segmentStart] == L'.' && chars[segmentStart + 1] == L'.') {
                logPathFault(subject, "holds '..', which leads out of its folder", path, segmentStart);
                return false;
            }
            segmentStart = i + 1;
        } else if (isControl(chars[i])) {
            QEN_KWFX_LOG_ERROR(::wvk::String("%1 holds a control character (%2 at position %3): '%4'.")
                                   .arg(::wvk::String(subject), 0, L' ')
                                   .arg(characterCode(chars[i]), 0, L' ')
                                   .arg(static_cast<uint64_t>(i), 0, L' ')
                                   .arg(shown(path), 0, L' '));
            return false;
        }
    }
    return true;
}

bool FilePrivate::checkEntryName(const Str& name) {
    return checkEntryPath(name, "Given file name string") && checkListedName(name);
}

bool FilePrivate::checkFileName(const Str& filename) {
    const size_t nul = firstNul(filename);
    if (nul != Str::npos) {
        logAt("File name string holds a NUL character (at position %1): '%2'.", filename, nul);
        return false;
    }
    const size_t position = firstUnencodable(filename);
    if (position == Str::npos) return true;
    logUnencodable("File name string", filename, position);
    return false;
}

bool FilePrivate::checkEntryNameCharacters(const Str& name) {
    const size_t nul = firstNul(name);
    if (nul != Str::npos) {
        logAt("Given file name string holds a NUL character (at position %1): '%2'.", name, nul);
        return false;
    }
    const size_t position = firstUnencodable(name);
    if (position == Str::npos) return true;
    logUnencodable("Given file name string", name, position);
    return false;
}

bool FilePrivate::checkListedName(const Str& name) {
    const size_t position = firstUnlisted(name);
    if (position == Str::npos) return true;
    logAt(name.c_str()[position] == L'"'
              ? "Given file name string holds a double quotation mark (at position %1): '%2'."
              : "Given file name string holds a folder separator (at position %1): '%2'.",
          name, position);
    return false;
}

bool FilePrivate::checkUserText(const Str& content) {
    // Only the offending character and its place are logged, never the text.
    const size_t nul = firstNul(content);
    if (nul != Str::npos) {
        QEN_KWFX_LOG_ERROR(::wvk::String("Given file content string holds a NUL character (at position %1).")
                               .arg(static_cast<uint64_t>(nul), 0, L' '));
        return false;
    }
    const size_t position = firstUnencodable(content);
    if (position == Str::npos) return true;
    const wchar_t c = content.c_str()[position];
    QEN_KWFX_LOG_ERROR(::wvk::String(isUndecodedByte(c)
                                         ? "Given file content string holds a byte that is not UTF-8 (%1 at position %2)."
                                         : "Given file content string holds a character that cannot be written as "
                                           "UTF-8 (%1 at position %2).")
                           .arg(characterCode(c), 0, L' ')
                           .arg(static_cast<uint64_t>(position), 0, L' '));
    return false;
}

bool FilePrivate::checkPassword(const Str& password) {
    // The password itself is never logged.
    if (firstNul(password) != Str::npos) {
        QEN_KWFX_LOG_ERROR("Password string holds a NUL character.");
        return false;
    }
    const size_t position = firstUnencodable(password);
    if (position == Str::npos) return true;
    if (isUndecodedByte(password.c_str()[position]))
        QEN_KWFX_LOG_ERROR("Password string holds a byte that is not UTF-8.");
    else
        QEN_KWFX_LOG_ERROR("Password string holds a character that cannot be written as UTF-8.");
    return false;
}

} // namespace kwfx
} // namespace qen
