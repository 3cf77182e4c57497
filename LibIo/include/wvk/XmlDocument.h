#pragma once

#include "wvk/Array.h"
#include "wvk/Color.h"
#include "wvk/Object.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wvk {

// One element of an XML document. Elements belong to their document: a
// pointer handed out stays valid until the element is removed, the document
// is cleared or the document goes away.
//
// Names and texts go in as UTF-8. Getters return the default whenever they
// cannot give a value and report through `found` (may be null) whether the
// attribute counted as present.
class XmlElement {
public:
    virtual ~XmlElement();

    virtual void setAttributeBool(const String& name, bool value) = 0;
    virtual void setAttributeString(const String& name, const String& value) = 0;
    virtual void setAttributeInt(const String& name, int value) = 0;
    virtual void setAttributeInt64(const String& name, int64_t value) = 0;
    // The largest float (double) is written as "Undefined".
    virtual void setAttributeFloat(const String& name, float value) = 0;
    virtual void setAttributeDouble(const String& name, double value) = 0;
    virtual void setAttributeVector(const String& name, const Vec3d& value) = 0;
    virtual void setAttributeColor(const String& name, const Color3f& value) = 0;
    // Numbers a caller gave: the shortest text that reads back as the same
    // value (NumberText.h), where the forms above keep six digits. The
    // largest float (double) stays "Undefined".
    void setAttributeFloatExact(const String& name, float value);
    void setAttributeDoubleExact(const String& name, double value);
    void setAttributeVectorExact(const String& name, const Vec3d& value);

    virtual bool getAttributeBool(const String& name, bool defaultValue, bool* found = nullptr) const = 0;
    virtual String getAttributeString(const String& name, const String& defaultValue, bool* found = nullptr) const = 0;
    virtual int getAttributeInt(const String& name, int defaultValue, bool* found = nullptr) const = 0;
    virtual int64_t getAttributeInt64(const String& name, int64_t defaultValue, bool* found = nullptr) const = 0;
    virtual float getAttributeFloat(const String& name, float defaultValue, bool* found = nullptr) const = 0;
    virtual double getAttributeDouble(const String& name, double defaultValue, bool* found = nullptr) const = 0;
    virtual Vec3d getAttributeVector(const String& name, const Vec3d& defaultValue, bool* found = nullptr) const = 0;
    virtual Color3f getAttributeColor(const String& name, const Color3f& defaultValue, bool* found = nullptr) const = 0;

    // Appends every attribute's name and value, in attribute order; the
    // lists are not emptied first.
    virtual void getAttributes(std::vector<String>* names, std::vector<String>* values) const = 0;

    virtual const XmlElement* firstChildElement() const = 0;
    virtual XmlElement* firstChildElement() = 0;
    virtual const XmlElement* firstChildElement(const String& name) const = 0;
    virtual XmlElement* firstChildElement(const String& name) = 0;
    virtual const XmlElement* nextSiblingElement() const = 0;
    virtual XmlElement* nextSiblingElement() = 0;
    virtual const XmlElement* nextSiblingElement(const String& name) const = 0;
    virtual XmlElement* nextSiblingElement(const String& name) = 0;

    // A new element of no document, to be filled before appendChildElement
    // puts it into one: what is built aside never leaves a half-made node
    // in a document when memory runs out on the way.
    static std::unique_ptr<XmlElement> createDetached(const String& name);
    // Appends a new last child; a non-empty text becomes its text. The child
    // is attached only once complete.
    virtual XmlElement* addChildElement(const String& name, const String& text = String()) = 0;
    // As addChildElement, for a caller's text that earlier versions of this
    // SDK must read back as given: when it is made only of white space and
    // U+FEFF (holding one), each U+FEFF is printed as the reference
    // "&#xFEFF;", as control characters are. Their reader steps over a raw
    // U+FEFF as over a blank, and drops such a text when blanks alone stand
    // beside it. Any other text is printed as addChildElement's is.
    virtual XmlElement* addChildElementFeffAsReference(const String& name, const String& text) = 0;
    // Appends an element made by createDetached as the last child, taking it
    // over; allocates nothing. False (the element deleted) for a null one or
    // one of another kind.
    virtual bool appendChildElement(std::unique_ptr<XmlElement> child) noexcept = 0;
    // Deletes a direct child with its subtree; false for anything else.
    virtual bool removeChildElement(XmlElement* child) = 0;

    virtual String name() const = 0;
    // The text of the first text child (CDATA included); empty without one.
    virtual String valueText() const = 0;
    virtual bool setValueText(const String& text) = 0;
};

// An XML document. Made only by create() and held through ref<>.
// Nothing here logs: every failure is a false or null result.
class XmlDocument : public Object {
public:
    // A new document holding only the declaration (1.0, UTF-8, standalone).
    static ref<XmlDocument> create();
    // The namespace every root element the system writes carries as "xmlns".
    static const char* namespaceUri();
    // Process-wide; create() switches preserving on again.
    static void setPreserveWhiteSpace(bool preserve);
    // Documents nested deeper than this are refused by loadFile and
    // parseFromByteArray before they are parsed.
    static constexpr int MaxNestingDepth = 256;
    // So are documents with an element of more attributes than this:
    // TinyXML looks each attribute's name up among those before it, a parse
    // that grows with the square of an element's attributes (the library's
    // elements carry at most a dozen).
    static constexpr int MaxAttributesPerElement = 256;
    // At most how many nodes a parse of the bytes builds: TinyXML's
    // elements, attributes, text runs, comments, declarations and other
    // markup (those made before a parse error included); the import copies
    // no more of them. Counted in one pass over the bytes, allocating
    // nothing: every markup node starts at a '<' of its own, every text run
    // ends at one (or at the end), every attribute has its own '=' in a
    // start tag outside its quoted values, at most MaxAttributesPerElement
    // of them between two '<'. Text, comments, CDATA and quoted values add
    // only their '<'.
    static uint64_t parseWeight(const unsigned char* data, size_t size);
    // The name of the root element a parse of the bytes (parseFromByteArray)
    // makes, read as the parser reads what stands before it (declarations,
    // comments, other markup), in time and memory linear in that; false
    // where the bytes have no element there. Whether the rest parses is not
    // asked.
    static bool rootElementName(const unsigned char* data, size_t size, std::string* name);
    // The bytes this thread has handed to parseFromByteArray's parser (for
    // tests: what a refused document never reaches).
    static uint64_t bytesParsedOnThread();

    ~XmlDocument() override;

    virtual void clear() = 0;
    virtual bool hasParseError() const = 0;
    // Appends a top-level element: "xmlns" when given, then "ID" when id >= 0.
    virtual XmlElement* createRootElement(const String& name, int id = -1, const String& xmlns = String()) = 0;
    // The first element; null when there is none or its name differs from a
    // non-empty name.
    virtual const XmlElement* getRootElement(const String& name = String()) const = 0;
    virtual XmlElement* getRootElement(const String& name = String()) = 0;
    // Loading and parsing add the document's root element (a copy of it)
    // without clearing first; on failure the document is unchanged.
    virtual bool loadFile(const String& fileName) = 0;
    // Saving and printing write control characters but NUL as references
    // ("&#x0B;"), as earlier versions did; they refuse (false, nothing
    // written) a document holding any other character XML 1.0 cannot carry
    // (String::isXmlChar), a control character in CDATA or a comment, or
    // bytes that are no UTF-8.
    virtual bool saveFile(const String& fileName) const = 0;
    virtual bool saveFileCompact(const String& fileName) const = 0;
    // An empty array clears the document and succeeds.
    virtual bool parseFromByteArray(const Array<unsigned char>& data) = 0;
    // Replaces the contents of data by the printed document (no NUL byte);
    // false, with data empty, for a document XML cannot carry.
    virtual bool printToByteArray(Array<unsigned char>* data) const = 0;

protected:
    XmlDocument();
};

} // namespace wvk
