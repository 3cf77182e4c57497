#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace wvk {
namespace xmlscan {

// One element of the first top-level element's tree, in start-tag order.
struct ScannedElement {
    size_t nameBegin = 0;
    size_t nameLength = 0;
    // The text that stands directly before the end tag when TinyXML drops it:
    // white space alone once decoded, or blanks and U+FEFF; empty otherwise.
    std::string space;
};

// Walks NUL-terminated text the way TinyXML's parser will read it, without
// recursion, before TinyXML sees it. It refuses text nested deeper than the
// limit (TinyXML's parser recurses once per level), an element of more
// attributes than their limit (TinyXML's check for a repeated name is a
// walk over those before it) and text that TinyXML
// would read as UTF-8 but whose multi-byte sequences are broken (TinyXML then
// steps over markup characters or past the terminating NUL). On the way it
// records the white space before each end tag, which TinyXML drops.
class PreScan {
public:
    PreScan(const char* text, int maxDepth, int maxAttributes = 256);

    // False: the text must not be handed to TinyXML.
    bool run();
    // The name of the first top-level element, as TinyXML reads the text up
    // to it (what stands before it followed as run() follows it), without
    // looking into the element: the root a parse of the text makes. False
    // when the text has none there. *nameEnd: the offset just past the name.
    bool rootName(std::string* name, size_t* nameEnd);
    const std::vector<ScannedElement>& rootElements() const { return m_elements; }

private:
    enum class Encoding { Unknown, Utf8, Legacy };
    enum class Kind { Declaration, Comment, CData, Unknown, Element };

    using Ptr = const unsigned char*;

    Ptr skipSpace(Ptr p) const;
    Ptr advanceChar(Ptr p) const;
    Kind identify(Ptr p) const;
    Ptr scanDeclaration(Ptr p, std::string* encodingValue);
    Ptr scanQuotedText(Ptr p, unsigned char quote, std::string* value) const;
    // The run [begin, end) before an end tag, decoded as TinyXML decodes
    // text, when TinyXML drops it; false when TinyXML keeps it, and for a
    // run that stays dropped (one holding U+FFFE or U+FFFF).
    bool decodeBlank(Ptr begin, Ptr end, std::string* decoded) const;
    Ptr scanStartTag(Ptr p, Ptr* nameBegin, size_t* nameLength, bool* closed);
    // p at the '<' of a top-level element; returns the position after it, or
    // null on refusal.
    Ptr scanElementTree(Ptr p, bool record);
    // p at the '<' of a top-level node that is no element: the position
    // after it and the blanks behind it; null where TinyXML stops reading
    // the text there (*verdict: run()'s result then).
    Ptr skipTopLevelNode(Ptr p, Kind kind, bool* verdict);

    const char* m_text;
    Ptr m_base;
    int m_maxDepth;
    int m_maxAttributes;
    Encoding m_encoding = Encoding::Unknown;
    bool m_refused = false;
    std::vector<ScannedElement> m_elements;
};

} // namespace xmlscan
} // namespace wvk
