#pragma once

#include "wvk/XmlDocument.h"

#include <tinyxml.h>

#include <string>

namespace wvk {

// Every element of a document is one of these, so navigation can always hand
// out XmlElement pointers.
class XmlElementImpl : public XmlElement, public TiXmlElement {
public:
    explicit XmlElementImpl(const String& name);
    explicit XmlElementImpl(const std::string& utf8Name);
    ~XmlElementImpl() override;

    void setAttributeBool(const String& name, bool value) override;
    void setAttributeString(const String& name, const String& value) override;
    void setAttributeInt(const String& name, int value) override;
    void setAttributeInt64(const String& name, int64_t value) override;
    void setAttributeFloat(const String& name, float value) override;
    void setAttributeDouble(const String& name, double value) override;
    void setAttributeVector(const String& name, const Vec3d& value) override;
    void setAttributeColor(const String& name, const Color3f& value) override;

    bool getAttributeBool(const String& name, bool defaultValue, bool* found = nullptr) const override;
    String getAttributeString(const String& name, const String& defaultValue, bool* found = nullptr) const override;
    int getAttributeInt(const String& name, int defaultValue, bool* found = nullptr) const override;
    int64_t getAttributeInt64(const String& name, int64_t defaultValue, bool* found = nullptr) const override;
    float getAttributeFloat(const String& name, float defaultValue, bool* found = nullptr) const override;
    double getAttributeDouble(const String& name, double defaultValue, bool* found = nullptr) const override;
    Vec3d getAttributeVector(const String& name, const Vec3d& defaultValue, bool* found = nullptr) const override;
    Color3f getAttributeColor(const String& name, const Color3f& defaultValue, bool* found = nullptr) const override;

    void getAttributes(std::vector<String>* names, std::vector<String>* values) const override;

    const XmlElement* firstChildElement() const override;
    XmlElement* firstChildElement() override;
    const XmlElement* firstChildElement(const String& name) const override;
    XmlElement* firstChildElement(const String& name) override;
    const XmlElement* nextSiblingElement() const override;
    XmlElement* nextSiblingElement() override;
    const XmlElement* nextSiblingElement(const String& name) const override;
    XmlElement* nextSiblingElement(const String& name) override;

    XmlElement* addChildElement(const String& name, const String& text = String()) override;
    XmlElement* addChildElementFeffAsReference(const String& name, const String& text) override;
    bool appendChildElement(std::unique_ptr<XmlElement> child) noexcept override;
    bool removeChildElement(XmlElement* child) override;

    String name() const override;
    String valueText() const override;
    bool setValueText(const String& text) override;

    // Sets an attribute from raw 8-bit texts.
    void setRawAttribute(const std::string& name, const std::string& value);
    // The raw 8-bit value; null when the attribute is absent.
    const std::string* rawAttribute(const String& name) const;
};

class XmlDocumentImpl : public XmlDocument, public TiXmlDocument {
public:
    XmlDocumentImpl();
    ~XmlDocumentImpl() override;

    void clear() override;
    bool hasParseError() const override;
    XmlElement* createRootElement(const String& name, int id = -1, const String& xmlns = String()) override;
    const XmlElement* getRootElement(const String& name = String()) const override;
    XmlElement* getRootElement(const String& name = String()) override;
    bool loadFile(const String& fileName) override;
    bool saveFile(const String& fileName) const override;
    bool saveFileCompact(const String& fileName) const override;
    bool parseFromByteArray(const Array<unsigned char>& data) override;
    bool printToByteArray(Array<unsigned char>* data) const override;

    // The document as text: one tab per level and "\n" per line, or compact
    // (no indentation, no line breaks). False, with the text empty, when it
    // holds a character XML cannot carry.
    bool print(std::string* out, bool compact = false) const;
    // The document as the file printer writes it (four blanks per level).
    bool printForFile(std::string* out) const;

private:
    // Parses NUL-terminated text and imports its root element.
    bool parseText(const char* text);
};

} // namespace wvk
