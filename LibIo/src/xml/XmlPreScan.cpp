#include "wvk/XmlPreScan.h"

#include <algorithm>
#include <cstring>

namespace wvk {
namespace xmlscan {

namespace {

using Ptr = const unsigned char*;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// TinyXML takes every byte from 127 up as a letter.
bool isNameStart(unsigned char c) {
    return c >= 127 || isAsciiAlpha(c) || c == '_';
}
bool isNameChar(unsigned char c) {
    return c >= 127 || isAsciiAlpha(c) || isAsciiDigit(c) || c == '_' || c == '-' || c == '.' || c == ':';
}

bool startsWith(Ptr p, const char* tag) {
    for (; *tag; ++p, ++tag) {
        if (*p != static_cast<unsigned char>(*tag)) return false;
    }
    return true;
}

unsigned char asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool startsWithNoCase(Ptr p, const char* tag) {
    for (; *tag; ++p, ++tag) {
        if (*p == 0 || asciiLower(*p) != asciiLower(static_cast<unsigned char>(*tag))) return false;
    }
    return true;
}

// The position just after the first occurrence of tag, or the terminating
// NUL when there is none.
Ptr skipPast(Ptr p, const char* tag) {
    const char* found = std::strstr(reinterpret_cast<const char*>(p), tag);
    if (!found) return p + std::strlen(reinterpret_cast<const char*>(p));
    return reinterpret_cast<Ptr>(found) + std::strlen(tag);
}

// An entity as TinyXML decodes it: appends the character (nothing for an
// unknown entity) and returns the position after it; null where TinyXML
// gives up. In a UTF-8 document a character from 128 up is appended as one
// byte 0x80 in place of its sequence: callers only ask whether it is blank.
Ptr decodeEntity(Ptr p, bool utf8, std::string* out) {
    if (p[1] == '#' && p[2]) {
        const bool hex = p[2] == 'x';
        if (hex && !p[3]) return nullptr;
        const char* semi = std::strchr(reinterpret_cast<const char*>(p + (hex ? 3 : 2)), ';');
        if (!semi) return nullptr;
        unsigned long ucs = 0;
        unsigned long mult = 1;
        const unsigned char stop = hex ? 'x' : '#';
        for (Ptr q = reinterpret_cast<Ptr>(semi) - 1; *q != stop; --q) {
            unsigned long digit;
            if (isAsciiDigit(*q)) {
                digit = *q - '0';
            } else if (hex && *q >= 'a' && *q <= 'f') {
                digit = *q - 'a' + 10u;
            } else if (hex && *q >= 'A' && *q <= 'F') {
                digit = *q - 'A' + 10u;
            } else {
                return nullptr;
            }
            ucs += mult * digit;
            mult *= hex ? 16u : 10u;
        }
        out->push_back(utf8 && ucs >= 0x80 ? '\x80' : static_cast<char>(ucs));
        return reinterpret_cast<Ptr>(semi) + 1;
    }
    static const struct {
        const char* text;
        char chr;
    } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : named) {
        if (startsWith(p, entity.text)) {
            out->push_back(entity.chr);
            return p + std::strlen(entity.text);
        }
    }
    return p + 1;
}

} // namespace

PreScan::PreScan(const char* text, int maxDepth, int maxAttributes)
    : m_text(text), m_base(reinterpret_cast<Ptr>(text)), m_maxDepth(maxDepth), m_maxAttributes(maxAttributes) {}

PreScan::Ptr PreScan::skipSpace(Ptr p) const {
    while (*p) {
        if (m_encoding == Encoding::Utf8 && p[0] == 0xEF &&
            ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)))) {
            p += 3;
        } else if (isSpace(*p)) {
            ++p;
        } else {
            break;
        }
    }
    return p;
}

// One character of text as TinyXML steps over it. In a UTF-8 document a lead
// byte makes TinyXML jump over the bytes that should follow it, whatever
// they are; the sequence must therefore be whole (refused otherwise). Each
// lead byte is given the longest length TinyXML may take for it: a whole
// sequence then ends where byte-wise stepping would.
PreScan::Ptr PreScan::advanceChar(Ptr p) const {
    const unsigned char c = *p;
    if (m_encoding != Encoding::Utf8 || c < 0xC0) return p + 1;
    const int length = c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return nullptr;
    }
    return p + length;
}

PreScan::Kind PreScan::identify(Ptr p) const {
    if (startsWithNoCase(p, "<?xml")) return Kind::Declaration;
    if (startsWith(p, "<!--")) return Kind::Comment;
    if (startsWith(p, "<![CDATA[")) return Kind::CData;
    if (startsWith(p, "<!")) return Kind::Unknown;
    if (p[1] && isNameStart(p[1])) return Kind::Element;
    return Kind::Unknown;
}

// A quoted value from just after its opening quote: the position after the
// closing quote, the terminating NUL when there is none, null on refusal.
// An entity is stepped over as TinyXML reads it, even where the value is not
// wanted: "&#x'x41;" is one character to TinyXML, quote and all.
PreScan::Ptr PreScan::scanQuotedText(Ptr p, unsigned char quote, std::string* value) const {
    std::string unused;
    while (*p && *p != quote) {
        if (*p == '&') {
            p = decodeEntity(p, false, value ? value : &unused);
            unused.clear();
            if (!p) return reinterpret_cast<Ptr>(m_text) + std::strlen(m_text);
            continue;
        }
        if (value) value->push_back(static_cast<char>(*p));
        p = advanceChar(p);
        if (!p) return nullptr;
    }
    return *p ? p + 1 : p;
}

bool PreScan::decodeBlank(Ptr begin, Ptr end, std::string* decoded) const {
    const bool utf8 = m_encoding == Encoding::Utf8;
    // In UTF-8 TinyXML steps over U+FEFF (and U+FFFE, U+FFFF) as it steps
    // over blanks, so a run of blanks holding one reaches the end tag and is
    // dropped. U+FEFF is text: the run is kept as it stands. A run holding
    // U+FFFE or U+FFFF, which no document may carry, stays dropped.
    if (utf8 && skipSpace(begin) == end && std::find(begin, end, 0xEF) != end) {
        for (Ptr p = begin; p < end; ++p) {
            if (*p == 0xEF && p[1] == 0xBF) return false;
        }
        decoded->assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
        return true;
    }
    for (Ptr p = begin; p < end;) {
        if (*p == '&') {
            p = decodeEntity(p, utf8, decoded);
            if (!p || p > end) return false;
        } else if (utf8 && *p >= 0xC0) {
            return false;
        } else {
            decoded->push_back(static_cast<char>(*p++));
        }
    }
    for (const char c : *decoded) {
        if (!isSpace(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The declaration as TinyXML reads it; null where TinyXML's reading of it
// fails (TinyXML then stops reading the document). m_refused tells a refusal.
PreScan::Ptr PreScan::scanDeclaration(Ptr p, std::string* encodingValue) {
    p += 5;
    while (*p) {
        if (*p == '>') return p + 1;
        p = skipSpace(p);
        // TinyXML would compare its attribute names against the end of the
        // text here, which some builds of it assert on.
        if (!*p) {
            m_refused = true;
            return nullptr;
        }
        const bool isVersion = startsWithNoCase(p, "version");
        const bool isEncoding = !isVersion && startsWithNoCase(p, "encoding");
        if (isVersion || isEncoding || startsWithNoCase(p, "standalone")) {
            while (*p && isNameChar(*p)) ++p;
            if (!*p) return nullptr;
            p = skipSpace(p);
            if (*p != '=') return nullptr;
            p = skipSpace(p + 1);
            if (!*p) return nullptr;
            std::string value;
            if (*p == '\'' || *p == '"') {
                p = scanQuotedText(p + 1, *p, &value);
                if (!p) {
                    m_refused = true;
                    return nullptr;
                }
                if (!*p) return nullptr;
            } else {
                while (*p && !isSpace(*p) && *p != '/' && *p != '>') {
                    if (*p == '\'' || *p == '"') return nullptr;
                    value.push_back(static_cast<char>(*p++));
                }
            }
            if (isEncoding && encodingValue) *encodingValue = value.c_str();
        } else {
            while (*p && *p != '>' && !isSpace(*p)) ++p;
        }
    }
    return nullptr;
}

// A start tag from its '<': the position after it, null on a TinyXML error
// or a refusal.
PreScan::Ptr PreScan::scanStartTag(Ptr p, Ptr* nameBegin, size_t* nameLength, bool* closed) {
    p = skipSpace(p + 1);
    if (!isNameStart(*p)) return nullptr;
    *nameBegin = p;
    while (*p && isNameChar(*p)) ++p;
    *nameLength = static_cast<size_t>(p - *nameBegin);
    if (!*p) return nullptr;
    int attributes = 0;
    while (true) {
        p = skipSpace(p);
        if (!*p) return nullptr;
        if (*p == '/') {
            if (p[1] != '>') return nullptr;
            *closed = true;
            return p + 2;
        }
        if (*p == '>') {
            *closed = false;
            return p + 1;
        }
        if (!isNameStart(*p)) return nullptr;
        if (++attributes > m_maxAttributes) {
            m_refused = true;
            return nullptr;
        }
        while (*p && isNameChar(*p)) ++p;
        if (!*p) return nullptr;
        p = skipSpace(p);
        if (*p != '=') return nullptr;
        p = skipSpace(p + 1);
        if (!*p) return nullptr;
        if (*p == '\'' || *p == '"') {
            p = scanQuotedText(p + 1, *p, nullptr);
            if (!p) {
                m_refused = true;
                return nullptr;
            }
        } else {
            while (*p && !isSpace(*p) && *p != '/' && *p != '>') {
                if (*p == '\'' || *p == '"') return nullptr;
                ++p;
            }
        }
        if (!*p) return nullptr;
    }
}

PreScan::Ptr PreScan::scanElementTree(Ptr p, bool record) {
    struct Open {
        Ptr nameBegin;
        size_t nameLength;
        size_t index;
    };
    const size_t notRecorded = static_cast<size_t>(-1);
    std::vector<Open> open;

    // Reads one start tag at p; pushes the element when it has content.
    auto startElement = [&](Ptr at) -> Ptr {
        if (open.size() >= static_cast<size_t>(m_maxDepth)) return nullptr;
        Ptr nameBegin = nullptr;
        size_t nameLength = 0;
        bool closed = false;
        Ptr next = scanStartTag(at, &nameBegin, &nameLength, &closed);
        if (!next) return nullptr;
        size_t index = notRecorded;
        if (record) {
            ScannedElement element;
            element.nameBegin = static_cast<size_t>(nameBegin - m_base);
            element.nameLength = nameLength;
            index = m_elements.size();
            m_elements.push_back(element);
        }
        if (!closed) open.push_back(Open{nameBegin, nameLength, index});
        return next;
    };

    p = startElement(p);
    while (p && !open.empty()) {
        // The run since the last markup: white space, or a text node.
        const Ptr runBegin = p;
        p = skipSpace(p);
        // An entity runs to its ';' whatever lies between (TinyXML checks
        // only the digits after its last 'x' or '#'): "&#x<!--x41;" is one
        // character, and markup follows it.
        std::string unused;
        while (*p && *p != '<') {
            if (*p == '&') {
                p = decodeEntity(p, m_encoding == Encoding::Utf8, &unused);
                unused.clear();
                if (!p) return nullptr;
                continue;
            }
            p = advanceChar(p);
            if (!p) {
                m_refused = true;
                return nullptr;
            }
        }
        if (!*p) return nullptr;
        if (p[1] == '/') {
            const Open& current = open.back();
            if (current.index != notRecorded && p > runBegin) {
                std::string decoded;
                if (decodeBlank(runBegin, p, &decoded)) m_elements[current.index].space.swap(decoded);
            }
            Ptr q = p + 2;
            // strncmp stops at the end of the text, which memcmp would read past.
            if (std::strncmp(reinterpret_cast<const char*>(q), reinterpret_cast<const char*>(current.nameBegin),
                             current.nameLength) != 0) {
                return nullptr;
            }
            q = skipSpace(q + current.nameLength);
            if (*q != '>') return nullptr;
            p = q + 1;
            open.pop_back();
            continue;
        }
        switch (identify(p)) {
        case Kind::Declaration:
            p = scanDeclaration(p, nullptr);
            break;
        case Kind::Comment:
            p = skipPast(p + 4, "-->");
            break;
        case Kind::CData: {
            const char* end = std::strstr(reinterpret_cast<const char*>(p + 9), "]]>");
            p = end ? reinterpret_cast<Ptr>(end) + 3 : nullptr;
            break;
        }
        case Kind::Unknown:
            p = skipPast(p + 1, ">");
            break;
        case Kind::Element:
            p = startElement(p);
            break;
        }
    }
    return p;
}

PreScan::Ptr PreScan::skipTopLevelNode(Ptr p, Kind kind, bool* verdict) {
    if (kind == Kind::Declaration) {
        std::string encoding;
        p = scanDeclaration(p, &encoding);
        if (m_refused || !p) {
            *verdict = !m_refused;
            return nullptr;
        }
        if (m_encoding == Encoding::Unknown) {
            m_encoding = (encoding.empty() || startsWithNoCase(reinterpret_cast<Ptr>(encoding.c_str()), "UTF-8") ||
                          startsWithNoCase(reinterpret_cast<Ptr>(encoding.c_str()), "UTF8"))
                             ? Encoding::Utf8
                             : Encoding::Legacy;
        }
    } else if (kind == Kind::Comment) {
        p = skipPast(p + 4, "-->");
    } else if (kind == Kind::CData) {
        p = skipPast(p + 9, "]]>");
    } else {
        p = skipPast(p + 1, ">");
    }
    return skipSpace(p);
}

bool PreScan::run() {
    Ptr p = m_base;
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) m_encoding = Encoding::Utf8;
    p = skipSpace(p);
    bool first = true;
    while (*p == '<') {
        const Kind kind = identify(p);
        if (kind == Kind::Element) {
            p = scanElementTree(p, first);
            // Any failure inside an element is a TinyXML error, or one of ours.
            if (!p) return false;
            first = false;
            p = skipSpace(p);
        } else {
            bool verdict = true;
            p = skipTopLevelNode(p, kind, &verdict);
            if (!p) return verdict;
        }
    }
    return true;
}

bool PreScan::rootName(std::string* name, size_t* nameEnd) {
    Ptr p = m_base;
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) m_encoding = Encoding::Utf8;
    p = skipSpace(p);
    while (*p == '<') {
        const Kind kind = identify(p);
        if (kind == Kind::Element) {
            // identify() saw a name start right after the '<'.
            const Ptr begin = p + 1;
            Ptr end = begin;
            while (*end && isNameChar(*end)) ++end;
            name->assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
            *nameEnd = static_cast<size_t>(end - m_base);
            return true;
        }
        bool verdict = true;
        p = skipTopLevelNode(p, kind, &verdict);
        if (!p) return false;
    }
    return false;
}

} // namespace xmlscan
} // namespace wvk
