#pragma once

// A document padded before its root's end tag with empty elements and a
// comment of random letters, packed by bzip2 -9 or raw deflate -9, whose
// parse weight sits just within a density (nodes a packed byte) or just
// beyond it: the comment's length is the least that brings the weight within
// it, or one less (the letters of each length begin with those of any shorter
// one, so the packed size grows with the length). What the tests of each document kind's density feed the
// reader.

#include "PackedStreams.h"
#include "wvk/XmlDocument.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace qentest {

struct DensePadded {
    std::string document;
    std::string packed;
    uint64_t nodes = 0;
};

// Both documents: just within (first) and just beyond; empty ones when the
// elements alone are within the density.
inline std::pair<DensePadded, DensePadded> padToDensity(const std::string& document, size_t elements, uint64_t perByte,
                                                        bool bzip2Packed) {
    const size_t end = document.rfind("</");
    std::string elementsText;
    elementsText.reserve(4 * elements);
    for (size_t i = 0; i < elements; ++i) elementsText += "<a/>";
    // The comment's letters add no node: the weight is that of any length.
    uint64_t nodes = 0;
    const auto make = [&](size_t length) {
        DensePadded p;
        std::mt19937 random(7);
        std::string letters(length, '\0');
        for (char& c : letters) c = static_cast<char>('a' + random() % 26);
        p.document = document.substr(0, end) + elementsText + "<!--" + letters + "-->" + document.substr(end);
        p.packed = bzip2Packed ? bzip2(p.document) : rawDeflate(p.document, 9, 9);
        if (nodes == 0)
            nodes = wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(p.document.data()),
                                                  p.document.size());
        p.nodes = nodes;
        return p;
    };
    const auto fits = [&](const DensePadded& p) { return p.nodes <= p.packed.size() * perByte; };
    // The least length within: doubled until within, then by bisection (the
    // packed size grows with it).
    size_t low = 0, high = 16;
    if (fits(make(low))) return {};
    while (!fits(make(high))) {
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        (fits(make(middle)) ? high : low) = middle;
    }
    std::pair<DensePadded, DensePadded> both(make(high), make(low));
    if (!fits(both.first) || fits(both.second)) return {};
    return both;
}

} // namespace qentest
