/*
 * Carries XML text between std::string and the byte arrays that XmlDocument reads and writes, and
 * supplies the fixed text that printed documents start with. A test can parse a string, print the
 * document again and compare the result with declarationLine() and rootStart().
 */
#pragma once

#include "wvk/XmlDocument.h"

#include <string>

// Printing and parsing through byte arrays, as the archive layer does.
inline std::string printed(const wvk::XmlDocument& document) {
    wvk::ref<wvk::Array<unsigned char>> data = new wvk::Array<unsigned char>();
    document.printToByteArray(data.p());
    return std::string(reinterpret_cast<const char*>(data->ptr()), data->size());
}

inline bool parseInto(wvk::XmlDocument* document, const std::string& bytes) {
    wvk::ref<wvk::Array<unsigned char>> data = new wvk::Array<unsigned char>();
    // Empty input skips assign, so the parser gets an array of size zero.
    if (!bytes.empty()) data->assign(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return document->parseFromByteArray(*data);
}

// A new document (declaration first) with the parsed root, or null.
inline wvk::ref<wvk::XmlDocument> parsed(const std::string& bytes) {
    wvk::ref<wvk::XmlDocument> document = wvk::XmlDocument::create();
    return parseInto(document.p(), bytes) ? document : wvk::ref<wvk::XmlDocument>();
}

inline const std::string& declarationLine() {
    static const std::string line = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
    return line;
}

inline std::string rootStart(const std::string& name) {
    // The tag is left open, so the caller appends further attributes, "/>" or ">".
    return "<" + name + " xmlns=\"" + wvk::XmlDocument::namespaceUri() + "\"";
}
