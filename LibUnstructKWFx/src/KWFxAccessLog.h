#pragma once

// Error messages of the archive access object: built only when its logger
// admits errors, with the code location of the calling member.

#include "KWFxZipArchive.h"
#include "KWString.h"
#include "wvk/CodeLocation.h"
#include "wvk/String.h"

#include <string>

#define KWFX_LOG_ERROR(message)                                                                                        \
    do {                                                                                                               \
        if (m_logger->level() >= 1) m_logger->log(::wvk::String(message), 1, WVK_CODE_LOCATION);                       \
    } while (0)

// The text that precedes the ZIP layer's description in its error messages.
#define KWFX_KIT_ERROR "Error returned from file access library : "

// Entry names go to the ZIP layer as UTF-8.
inline std::string KWFxToUtf8Name(const KWString& name) {
    return name.ToWvkString().toUtf8().ptr();
}

// The entries a session writes again: the main document at every
// registration, and what a close writes at each attempt. The ZIP layer
// holds them back until the close, so that the archive keeps only their
// last copy (utf8Name as given, with either separator).
inline bool KWFxRewrittenEntry(const std::string& utf8Name) {
    if (utf8Name == "KWF.xml") return true;
    const size_t slash = utf8Name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? utf8Name : utf8Name.substr(slash + 1);
    return last == "Case.xml" || last == "KWFxProperties.xml" || last == "Description.html" ||
           last == "Snapshot.jpeg" || last == "Database-TOC.xml";
}

// Why the ZIP layer refuses a name, when it is its length: an empty text
// for a name that fits.
inline wvk::String KWFxNameTooLong(const KWString& name) {
    const size_t bytes = KWFxToUtf8Name(name).size();
    if (bytes <= KWFxZipArchive::MAX_NAME_BYTES) return wvk::String();
    return wvk::String("The entry name is %1 bytes long; a ZIP archive holds names of at most %2 bytes.")
        .arg(static_cast<int64_t>(bytes))
        .arg(static_cast<int64_t>(KWFxZipArchive::MAX_NAME_BYTES));
}
