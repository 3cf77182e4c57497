#include "wvk/XmlDocumentImpl.h"

#include "wvk/NumberText.h"
#include "wvk/XmlPreScan.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale.h>

namespace wvk {

namespace {

// A neutral URN: it names no organisation and no web address.
const char kNamespaceUri[] = "urn:kwfx:document";

std::string utf8(const String& text) {
    const CharArray bytes = text.toUtf8();
    return std::string(bytes.ptr(), bytes.size());
}

// Numbers are read with the "C" conventions whatever the process locale.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtod in the "C" locale; false when no number could be read.
bool readDouble(const char* text, double* value) {
    char* end = nullptr;
    const locale_t locale = cLocale();
    const double result = locale ? strtod_l(text, &end, locale) : std::strtod(text, &end);
    if (end == text) return false;
    *value = result;
    return true;
}

// Narrows to float; finite values beyond the float range stay at its limit
// (the largest float is the undefined value).
float toFloat(double value) {
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0 ? FLT_MAX : -FLT_MAX;
    return static_cast<float>(value);
}

// What readDouble reads, at float precision: strtof rounds the text once,
// where a narrowed double may round twice.
bool readFloat(const char* text, float* value) {
    double wide = 0.0;
    if (!readDouble(text, &wide)) return false;
    if (!std::isfinite(wide) || std::fabs(wide) > FLT_MAX) {
        *value = toFloat(wide);
        return true;
    }
    char* end = nullptr;
    const locale_t locale = cLocale();
    *value = locale ? strtof_l(text, &end, locale) : std::strtof(text, &end);
    return true;
}

std::string generalForm(double value) {
    return utf8(String::number(value, 'g', -1));
}
std::string generalForm(float value) {
    return utf8(String::number(value, 'g', -1));
}

// A NaN written with its mantissa keeps it; strtod would set the quiet bit.
bool readNumber(const char* text, double* value) {
    return readNanText(text, value) || readDouble(text, value);
}
bool readNumber(const char* text, float* value) {
    return readNanText(text, value) || readFloat(text, value);
}

// Splits at blanks only and converts each of exactly three pieces with
// strtod, or strtof for floats (an unreadable piece gives 0).
template <typename T>
bool readTriple(const std::string& text, T out[3]) {
    const std::vector<String> pieces = String(text).split(" ");
    if (pieces.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i) {
        const CharArray ascii = pieces[i].toAscii();
        T value = 0;
        out[i] = readNumber(ascii.ptr(), &value) ? value : T(0);
    }
    return true;
}

void setFound(bool* found, bool value) {
    if (found) *found = value;
}

// Length of the UTF-8 sequence at text[i] when it is well formed and its
// character is one XML 1.0 can carry; 0 otherwise.
size_t xmlCharLength(const std::string& text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return String::isXmlChar(lead) ? 1 : 0;
    size_t length;
    uint32_t code;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length]) return 0;
    return String::isXmlChar(code) ? length : 0;
}

const char kFeff[] = "\xEF\xBB\xBF";

// The user data (its address) of a text node whose U+FEFF is printed as a
// reference when the text is made only of white space and U+FEFF.
char feffAsReferenceMark;

// White space and U+FEFF alone, U+FEFF among them. TinyXML, and so the
// reader of earlier versions, steps over a raw U+FEFF as over a blank: with
// blanks alone beside it, such a text would read back empty.
bool blanksAndFeff(const std::string& text) {
    bool feff = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (text.compare(i, 3, kFeff) != 0) return false;
        feff = true;
        i += 2;
    }
    return feff;
}

bool feffAsReference(const TiXmlText& text) {
    return text.GetUserData() == &feffAsReferenceMark && blanksAndFeff(text.ValueStr());
}

// Markup characters, quotes and control characters as entities; "&" always.
// A control character is written as the reference earlier versions wrote and
// read back as it was (the public calls refuse one a caller gives). Any other
// character XML cannot carry (NUL, which would read back cut there, U+FFFE,
// U+FFFF, a surrogate, a value beyond U+10FFFF, a byte that is no UTF-8)
// sets *unfit: the document is then not printed at all. With feffReference,
// U+FEFF is written as a reference too.
void encodeText(const std::string& text, std::string* out, bool* unfit, bool feffReference = false) {
    out->reserve(out->size() + text.size());
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char* entity = nullptr;
        size_t width = 1;
        char buffer[8];
        switch (c) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        default:
            if (c < 32) {
                if (c == 0) *unfit = true;
                std::snprintf(buffer, sizeof(buffer), "&#x%02X;", static_cast<unsigned>(c));
                entity = buffer;
            } else if (c >= 0x80) {
                const size_t length = xmlCharLength(text, i);
                if (length == 0) {
                    *unfit = true;
                } else if (feffReference && text.compare(i, length, kFeff) == 0) {
                    entity = "&#xFEFF;";
                    width = length;
                } else {
                    i += length - 1;
                }
            }
            break;
        }
        if (!entity) continue;
        out->append(text, plain, i - plain);
        out->append(entity);
        plain = i + width;
        i += width - 1;
    }
    out->append(text, plain, std::string::npos);
}

// Raw texts (CDATA, comments) are written as they are; they too must hold
// only characters XML can carry.
void checkRaw(const std::string& text, bool* unfit) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = xmlCharLength(text, i);
        if (length == 0) {
            *unfit = true;
            return;
        }
        i += length;
    }
}

void appendAttributes(const TiXmlElement& element, std::string* out, bool* unfit) {
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next()) {
        const char quote = a->ValueStr().find('"') == std::string::npos ? '"' : '\'';
        out->push_back(' ');
        encodeText(a->NameTStr(), out, unfit);
        out->push_back('=');
        out->push_back(quote);
        encodeText(a->ValueStr(), out, unfit);
        out->push_back(quote);
    }
}

void appendDeclaration(const TiXmlDeclaration& declaration, std::string* out) {
    out->append("<?xml ");
    const std::pair<const char*, const char*> fields[] = {{"version", declaration.Version()},
                                                          {"encoding", declaration.Encoding()},
                                                          {"standalone", declaration.Standalone()}};
    for (const auto& field : fields) {
        if (!field.second || !*field.second) continue;
        out->append(field.first).append("=\"").append(field.second).append("\" ");
    }
    out->append("?>");
}

// The layout of TinyXML's printer (TiXmlPrinter): one node per line, an
// element whose only child is a (non-CDATA) text on one line.
class Printer {
public:
    Printer(const char* indent, const char* lineBreak, std::string* out)
        : m_indent(indent), m_lineBreak(lineBreak), m_out(out) {}

    // A character XML cannot carry was met.
    bool unfit() const { return m_unfit; }

    void node(const TiXmlNode& node, int depth) {
        if (const TiXmlElement* element = node.ToElement()) {
            this->element(*element, depth);
        } else if (const TiXmlText* text = node.ToText()) {
            indent(depth);
            if (text->CDATA()) {
                checkRaw(text->ValueStr(), &m_unfit);
                m_out->append("<![CDATA[").append(text->ValueStr()).append("]]>");
            } else {
                encodeText(text->ValueStr(), m_out, &m_unfit, feffAsReference(*text));
            }
            m_out->append(m_lineBreak);
        } else if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
            indent(depth);
            appendDeclaration(*declaration, m_out);
            m_out->append(m_lineBreak);
        } else if (const TiXmlComment* comment = node.ToComment()) {
            indent(depth);
            checkRaw(comment->ValueStr(), &m_unfit);
            m_out->append("<!--").append(comment->ValueStr()).append("-->").append(m_lineBreak);
        } else if (const TiXmlUnknown* unknown = node.ToUnknown()) {
            indent(depth);
            m_out->append("<").append(unknown->ValueStr()).append(">").append(m_lineBreak);
        }
    }

private:
    void indent(int depth) {
        for (int i = 0; i < depth; ++i) m_out->append(m_indent);
    }

    void element(const TiXmlElement& element, int depth) {
        indent(depth);
        m_out->push_back('<');
        m_out->append(element.ValueStr());
        appendAttributes(element, m_out, &m_unfit);
        const TiXmlNode* first = element.FirstChild();
        if (!first) {
            m_out->append(" />").append(m_lineBreak);
            return;
        }
        m_out->push_back('>');
        const TiXmlText* onlyText = first == element.LastChild() ? first->ToText() : nullptr;
        if (onlyText && !onlyText->CDATA()) {
            encodeText(onlyText->ValueStr(), m_out, &m_unfit, feffAsReference(*onlyText));
        } else {
            m_out->append(m_lineBreak);
            for (const TiXmlNode* child = first; child; child = child->NextSibling()) node(*child, depth + 1);
            indent(depth);
        }
        m_out->append("</").append(element.ValueStr()).append(">").append(m_lineBreak);
    }

    const char* m_indent;
    const char* m_lineBreak;
    std::string* m_out;
    bool m_unfit = false;
};

// The layout of TinyXML's file printer: four blanks per level, texts inside
// mixed content written inline.
void printNodeForFile(const TiXmlNode& node, int depth, std::string* out, bool* unfit) {
    auto indent = [out](int levels) {
        for (int i = 0; i < levels; ++i) out->append("    ");
    };
    if (const TiXmlElement* element = node.ToElement()) {
        indent(depth);
        out->push_back('<');
        out->append(element->ValueStr());
        appendAttributes(*element, out, unfit);
        const TiXmlNode* first = element->FirstChild();
        if (!first) {
            out->append(" />");
        } else if (first == element->LastChild() && first->ToText()) {
            out->push_back('>');
            printNodeForFile(*first, depth + 1, out, unfit);
            out->append("</").append(element->ValueStr()).append(">");
        } else {
            out->push_back('>');
            for (const TiXmlNode* child = first; child; child = child->NextSibling()) {
                if (!child->ToText()) out->push_back('\n');
                printNodeForFile(*child, depth + 1, out, unfit);
            }
            out->push_back('\n');
            indent(depth);
            out->append("</").append(element->ValueStr()).append(">");
        }
    } else if (const TiXmlText* text = node.ToText()) {
        if (text->CDATA()) {
            checkRaw(text->ValueStr(), unfit);
            out->push_back('\n');
            indent(depth);
            out->append("<![CDATA[").append(text->ValueStr()).append("]]>\n");
        } else {
            encodeText(text->ValueStr(), out, unfit, feffAsReference(*text));
        }
    } else if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
        appendDeclaration(*declaration, out);
    } else if (const TiXmlComment* comment = node.ToComment()) {
        indent(depth);
        checkRaw(comment->ValueStr(), unfit);
        out->append("<!--").append(comment->ValueStr()).append("-->");
    } else if (const TiXmlUnknown* unknown = node.ToUnknown()) {
        indent(depth);
        out->append("<").append(unknown->ValueStr()).append(">");
    }
}

// Copies a parsed element's content into one of ours: attributes in order,
// text children, the white space TinyXML dropped before the end tag, then
// the child elements. Comments and other nodes are left out.
class Importer {
public:
    Importer(const char* text, const std::vector<xmlscan::ScannedElement>& scanned)
        : m_text(text), m_scanned(scanned), m_keepSpace(!TiXmlBase::IsWhiteSpaceCondensed()) {}

    void copy(const TiXmlElement& from, XmlElementImpl* to) {
        const xmlscan::ScannedElement* scanned = match(from);
        for (const TiXmlAttribute* a = from.FirstAttribute(); a; a = a->Next()) {
            to->setRawAttribute(a->NameTStr(), a->ValueStr());
        }
        for (const TiXmlNode* child = from.FirstChild(); child; child = child->NextSibling()) {
            const TiXmlText* text = child->ToText();
            if (!text) continue;
            TiXmlText* copy = new TiXmlText(text->ValueStr());
            copy->SetCDATA(text->CDATA());
            to->LinkEndChild(copy);
        }
        if (m_keepSpace && scanned && !scanned->space.empty()) to->LinkEndChild(new TiXmlText(scanned->space));
        for (const TiXmlElement* child = from.FirstChildElement(); child; child = child->NextSiblingElement()) {
            XmlElementImpl* copy = new XmlElementImpl(child->ValueStr());
            to->LinkEndChild(copy);
            this->copy(*child, copy);
        }
    }

private:
    // Elements come in start-tag order, as the scan saw them; a name that
    // differs would mean the two readings part, and nothing is added then.
    const xmlscan::ScannedElement* match(const TiXmlElement& element) {
        const size_t index = m_next++;
        if (!m_aligned) return nullptr;
        if (index < m_scanned.size()) {
            const xmlscan::ScannedElement& scanned = m_scanned[index];
            if (element.ValueStr().compare(0, std::string::npos, m_text + scanned.nameBegin, scanned.nameLength) == 0) {
                return &scanned;
            }
        }
        m_aligned = false;
        return nullptr;
    }

    const char* m_text;
    const std::vector<xmlscan::ScannedElement>& m_scanned;
    bool m_keepSpace;
    size_t m_next = 0;
    bool m_aligned = true;
};

const XmlElementImpl* asImpl(const TiXmlElement* element) {
    return static_cast<const XmlElementImpl*>(element);
}

const TiXmlElement* findElement(const TiXmlNode* node, const std::string* name) {
    for (; node; node = node->NextSibling()) {
        const TiXmlElement* element = node->ToElement();
        if (element && (!name || element->ValueStr() == *name)) return element;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------

XmlElement::~XmlElement() = default;

XmlElementImpl::XmlElementImpl(const String& name) : TiXmlElement(utf8(name)) {}
XmlElementImpl::XmlElementImpl(const std::string& utf8Name) : TiXmlElement(utf8Name) {}
XmlElementImpl::~XmlElementImpl() = default;

void XmlElementImpl::setRawAttribute(const std::string& name, const std::string& value) {
    const bool existed = Attribute(name) != nullptr;
    try {
        SetAttribute(name, value);
    } catch (...) {
        // A new attribute is made before its value is set: without its
        // value it goes again, so a failed set changes nothing.
        if (!existed) RemoveAttribute(name);
        throw;
    }
}

const std::string* XmlElementImpl::rawAttribute(const String& name) const {
    return Attribute(utf8(name));
}

void XmlElementImpl::setAttributeBool(const String& name, bool value) {
    setRawAttribute(utf8(name), value ? "true" : "false");
}

void XmlElementImpl::setAttributeString(const String& name, const String& value) {
    setRawAttribute(utf8(name), utf8(value));
}

void XmlElementImpl::setAttributeInt(const String& name, int value) {
    setRawAttribute(utf8(name), std::to_string(value));
}

void XmlElementImpl::setAttributeInt64(const String& name, int64_t value) {
    setRawAttribute(utf8(name), std::to_string(value));
}

void XmlElementImpl::setAttributeFloat(const String& name, float value) {
    setRawAttribute(utf8(name), value == FLT_MAX ? std::string("Undefined") : generalForm(value));
}

void XmlElementImpl::setAttributeDouble(const String& name, double value) {
    setRawAttribute(utf8(name), value == DBL_MAX ? std::string("Undefined") : generalForm(value));
}

void XmlElementImpl::setAttributeVector(const String& name, const Vec3d& value) {
    setRawAttribute(utf8(name), generalForm(value.x()) + " " + generalForm(value.y()) + " " + generalForm(value.z()));
}

void XmlElementImpl::setAttributeColor(const String& name, const Color3f& value) {
    setRawAttribute(utf8(name), generalForm(value.r()) + " " + generalForm(value.g()) + " " + generalForm(value.b()));
}

namespace {

// The largest value stays the undefined one.
template <typename T>
String exactAttributeText(T value, T undefined) {
    return value == undefined ? String("Undefined") : String(exactNumberText(value));
}

} // namespace

void XmlElement::setAttributeFloatExact(const String& name, float value) {
    setAttributeString(name, exactAttributeText(value, FLT_MAX));
}

void XmlElement::setAttributeDoubleExact(const String& name, double value) {
    setAttributeString(name, exactAttributeText(value, DBL_MAX));
}

void XmlElement::setAttributeVectorExact(const String& name, const Vec3d& value) {
    setAttributeString(name, String(exactNumberText(value.x()) + " " + exactNumberText(value.y()) + " " +
                                    exactNumberText(value.z())));
}

bool XmlElementImpl::getAttributeBool(const String& name, bool defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    if (!value || value->empty()) {
        setFound(found, false);
        return defaultValue;
    }
    setFound(found, true);
    if ((*value)[0] == '1') return true;
    if ((*value)[0] == '0') return false;
    const String word = String(*value).toLower();
    if (word == L"yes" || word == L"on" || word == L"true") return true;
    if (word == L"no" || word == L"off" || word == L"false") return false;
    return defaultValue;
}

String XmlElementImpl::getAttributeString(const String& name, const String& defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    setFound(found, value != nullptr);
    return value ? String::fromUtf8(value->c_str()) : defaultValue;
}

int XmlElementImpl::getAttributeInt(const String& name, int defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    setFound(found, false);
    if (!value) return defaultValue;
    // As sscanf "%d" reads; a number beyond the int range counts as unreadable.
    const char* text = value->c_str();
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < INT_MIN || number > INT_MAX) return defaultValue;
    setFound(found, true);
    return static_cast<int>(number);
}

int64_t XmlElementImpl::getAttributeInt64(const String& name, int64_t defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    setFound(found, false);
    if (!value) return defaultValue;
    bool ok = false;
    const int64_t number = String(*value).toInt64(&ok);
    if (!ok) return defaultValue;
    setFound(found, true);
    return number;
}

float XmlElementImpl::getAttributeFloat(const String& name, float defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    if (!value || value->empty()) {
        setFound(found, false);
        return defaultValue;
    }
    setFound(found, true);
    if (*value == "Undefined") return FLT_MAX;
    float number = 0.0f;
    return readNumber(value->c_str(), &number) ? number : defaultValue;
}

double XmlElementImpl::getAttributeDouble(const String& name, double defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    if (!value || value->empty()) {
        setFound(found, false);
        return defaultValue;
    }
    setFound(found, true);
    if (*value == "Undefined") return DBL_MAX;
    double number = 0.0;
    return readNumber(value->c_str(), &number) ? number : defaultValue;
}

Vec3d XmlElementImpl::getAttributeVector(const String& name, const Vec3d& defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    if (!value || value->empty()) {
        setFound(found, false);
        return defaultValue;
    }
    setFound(found, true);
    double xyz[3];
    if (!readTriple(*value, xyz)) return defaultValue;
    return Vec3d(xyz[0], xyz[1], xyz[2]);
}

Color3f XmlElementImpl::getAttributeColor(const String& name, const Color3f& defaultValue, bool* found) const {
    const std::string* value = rawAttribute(name);
    if (!value || value->empty()) {
        setFound(found, false);
        return defaultValue;
    }
    setFound(found, true);
    float rgb[3];
    if (!readTriple(*value, rgb)) return defaultValue;
    return Color3f(rgb[0], rgb[1], rgb[2]);
}

void XmlElementImpl::getAttributes(std::vector<String>* names, std::vector<String>* values) const {
    for (const TiXmlAttribute* a = FirstAttribute(); a; a = a->Next()) {
        // Decoded as getAttributeString decodes: a caller that copies
        // attributes through the lists keeps non-ASCII text.
        if (names) names->push_back(String::fromUtf8(a->Name()));
        if (values) values->push_back(String::fromUtf8(a->Value()));
    }
}

const XmlElement* XmlElementImpl::firstChildElement() const {
    const TiXmlElement* element = findElement(FirstChild(), nullptr);
    return element ? asImpl(element) : nullptr;
}

XmlElement* XmlElementImpl::firstChildElement() {
    return const_cast<XmlElement*>(static_cast<const XmlElementImpl*>(this)->firstChildElement());
}

const XmlElement* XmlElementImpl::firstChildElement(const String& name) const {
    const std::string wanted = utf8(name);
    const TiXmlElement* element = findElement(FirstChild(), &wanted);
    return element ? asImpl(element) : nullptr;
}

XmlElement* XmlElementImpl::firstChildElement(const String& name) {
    return const_cast<XmlElement*>(static_cast<const XmlElementImpl*>(this)->firstChildElement(name));
}

const XmlElement* XmlElementImpl::nextSiblingElement() const {
    const TiXmlElement* element = findElement(NextSibling(), nullptr);
    return element ? asImpl(element) : nullptr;
}

XmlElement* XmlElementImpl::nextSiblingElement() {
    return const_cast<XmlElement*>(static_cast<const XmlElementImpl*>(this)->nextSiblingElement());
}

const XmlElement* XmlElementImpl::nextSiblingElement(const String& name) const {
    const std::string wanted = utf8(name);
    const TiXmlElement* element = findElement(NextSibling(), &wanted);
    return element ? asImpl(element) : nullptr;
}

XmlElement* XmlElementImpl::nextSiblingElement(const String& name) {
    return const_cast<XmlElement*>(static_cast<const XmlElementImpl*>(this)->nextSiblingElement(name));
}

std::unique_ptr<XmlElement> XmlElement::createDetached(const String& name) {
    return std::unique_ptr<XmlElement>(new XmlElementImpl(name));
}

XmlElement* XmlElementImpl::addChildElement(const String& name, const String& text) {
    std::unique_ptr<XmlElementImpl> child(new XmlElementImpl(name));
    if (!text.isEmpty()) child->setValueText(text);
    XmlElementImpl* added = child.release();
    LinkEndChild(added);
    return added;
}

XmlElement* XmlElementImpl::addChildElementFeffAsReference(const String& name, const String& text) {
    std::unique_ptr<XmlElementImpl> child(new XmlElementImpl(name));
    if (!text.isEmpty()) {
        child->setValueText(text);
        child->FirstChild()->SetUserData(&feffAsReferenceMark);
    }
    XmlElementImpl* added = child.release();
    LinkEndChild(added);
    return added;
}

bool XmlElementImpl::appendChildElement(std::unique_ptr<XmlElement> child) noexcept {
    XmlElementImpl* impl = dynamic_cast<XmlElementImpl*>(child.get());
    if (!impl || impl->Parent()) return false;
    child.release();
    // Links pointers only.
    LinkEndChild(impl);
    return true;
}

bool XmlElementImpl::removeChildElement(XmlElement* child) {
    XmlElementImpl* impl = dynamic_cast<XmlElementImpl*>(child);
    if (!impl || impl->Parent() != static_cast<TiXmlNode*>(this)) return false;
    return RemoveChild(impl);
}

String XmlElementImpl::name() const {
    return String(ValueStr());
}

String XmlElementImpl::valueText() const {
    for (const TiXmlNode* child = FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText()) return String::fromUtf8(text->Value());
    }
    return String();
}

bool XmlElementImpl::setValueText(const String& text) {
    const std::string bytes = utf8(text);
    for (TiXmlNode* child = FirstChild(); child; child = child->NextSibling()) {
        if (TiXmlText* existing = child->ToText()) {
            existing->SetValue(bytes);
            // A CDATA section cannot hold its own end marker.
            if (existing->CDATA() && bytes.find("]]>") != std::string::npos) existing->SetCDATA(false);
            return true;
        }
    }
    LinkEndChild(new TiXmlText(bytes));
    return true;
}

// ---------------------------------------------------------------------------

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

ref<XmlDocument> XmlDocument::create() {
    ref<XmlDocument> document(new XmlDocumentImpl);
    TiXmlBase::SetCondenseWhiteSpace(false);
    return document;
}

const char* XmlDocument::namespaceUri() {
    return kNamespaceUri;
}

void XmlDocument::setPreserveWhiteSpace(bool preserve) {
    TiXmlBase::SetCondenseWhiteSpace(!preserve);
}

XmlDocumentImpl::XmlDocumentImpl() {
    LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", "yes"));
}

XmlDocumentImpl::~XmlDocumentImpl() = default;

void XmlDocumentImpl::clear() {
    Clear();
}

bool XmlDocumentImpl::hasParseError() const {
    return Error();
}

XmlElement* XmlDocumentImpl::createRootElement(const String& name, int id, const String& xmlns) {
    std::unique_ptr<XmlElementImpl> root(new XmlElementImpl(name));
    if (!xmlns.isEmpty()) root->setAttributeString("xmlns", xmlns);
    if (id >= 0) root->setAttributeInt("ID", id);
    XmlElementImpl* added = root.release();
    LinkEndChild(added);
    return added;
}

const XmlElement* XmlDocumentImpl::getRootElement(const String& name) const {
    const TiXmlElement* root = FirstChildElement();
    if (!root) return nullptr;
    if (!name.isEmpty() && root->ValueStr() != utf8(name)) return nullptr;
    return asImpl(root);
}

XmlElement* XmlDocumentImpl::getRootElement(const String& name) {
    return const_cast<XmlElement*>(static_cast<const XmlDocumentImpl*>(this)->getRootElement(name));
}

bool XmlDocumentImpl::parseText(const char* text) {
    xmlscan::PreScan scan(text, MaxNestingDepth, MaxAttributesPerElement);
    if (!scan.run()) return false;
    TiXmlDocument parsed;
    parsed.Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
    if (parsed.Error()) return false;
    const TiXmlElement* parsedRoot = parsed.RootElement();
    if (!parsedRoot) return false;

    // Copied aside and attached whole: memory running out on the way leaves
    // the document as it was.
    std::unique_ptr<XmlElementImpl> root(new XmlElementImpl(parsedRoot->ValueStr()));
    root->setRawAttribute("xmlns", kNamespaceUri);
    Importer(text, scan.rootElements()).copy(*parsedRoot, root.get());
    LinkEndChild(root.release());
    return true;
}

namespace {

bool weightBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The byte-order mark and the two non-characters TinyXML skips as blanks in
// a UTF-8 document.
bool weightMark(const unsigned char* p, const unsigned char* end) {
    return end - p >= 3 && p[0] == 0xEF && ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && p[2] >= 0xBE));
}

bool weightNameStart(unsigned char c) {
    return c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool weightNameChar(unsigned char c) {
    return weightNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

bool weightStarts(const unsigned char* p, const unsigned char* end, const char* tag, bool noCase) {
    for (; *tag; ++p, ++tag) {
        if (p == end) return false;
        unsigned char c = *p;
        if (noCase && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        if (c != static_cast<unsigned char>(*tag)) return false;
    }
    return true;
}

// Where the character at p ends as TinyXML reads text and quoted values: an
// entity "&#...;" runs to the first ';' whatever lies between (TinyXML only
// checks the digits after the last 'x' or '#'), a UTF-8 lead byte takes its
// sequence. Null where TinyXML stops with an error, or where its reading
// depends on the document's encoding (a cut sequence).
const unsigned char* weightStep(const unsigned char* p, const unsigned char* end) {
    if (*p == '&' && end - p > 2 && p[1] == '#') {
        const bool hex = p[2] == 'x';
        const unsigned char* semi = static_cast<const unsigned char*>(
            std::memchr(p + (hex ? 3 : 2), ';', static_cast<size_t>(end - p - (hex ? 3 : 2))));
        if (!semi) return nullptr;
        for (const unsigned char* q = semi - 1; *q != (hex ? 'x' : '#'); --q) {
            const bool digit = *q >= '0' && *q <= '9';
            if (!digit && !(hex && ((*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F')))) return nullptr;
        }
        return semi + 1;
    }
    if (*p < 0xC0) return p + 1;
    const ptrdiff_t length = *p < 0xE0 ? 2 : (*p < 0xF0 ? 3 : 4);
    if (end - p < length) return nullptr;
    for (ptrdiff_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return nullptr;
    }
    return p + length;
}

// The weight without following the markup: an '=' anywhere may be an
// attribute, at most MaxAttributesPerElement of them between two '<'.
uint64_t weightOfEveryEquals(const unsigned char* p, const unsigned char* end) {
    uint64_t markup = 0, equals = 0, stretch = 0;
    const uint64_t most = XmlDocument::MaxAttributesPerElement;
    for (; p < end; ++p) {
        if (*p == '<') {
            ++markup;
            equals += std::min(stretch, most);
            stretch = 0;
        } else {
            stretch += *p == '=';
        }
    }
    equals += std::min(stretch, most);
    return 2 * markup + 1 + equals + 2;
}

} // namespace

uint64_t XmlDocument::parseWeight(const unsigned char* data, size_t size) {
    // TinyXML reads up to the first zero byte.
    const unsigned char* const zero = static_cast<const unsigned char*>(std::memchr(data, 0, size));
    const unsigned char* const end = zero ? zero : data + size;

    // Follows the markup as TinyXML's parser does, so that an '=' counts
    // only in a start tag outside its quoted values: text, comments, CDATA,
    // quoted values (a description's "====" rules, a case named "=====")
    // build no attribute. A declaration is followed as TinyXML reads it:
    // only its version, encoding and standalone values are quoted. Where
    // the reading is in doubt (TinyXML's error, a cut UTF-8 sequence whose
    // reading depends on the encoding, a byte-order mark before a
    // declaration's name) every '=' counts, as the parse may then follow
    // the markup otherwise.
    enum class In {
        Text,
        Tag,          // a start tag, outside its values
        AfterEquals,  // after an attribute's '=' and the blanks after it
        Quoted,       // an attribute's quoted value
        Comment,
        CData,
        Unknown,      // "<!...", "<?...", end tags and the like: to the first '>'
        Declaration,  // between a declaration's attributes
        DeclarationOther,
        DeclarationName,
        DeclarationBeforeEquals,
        DeclarationAfterEquals,
        DeclarationQuoted,
        DeclarationUnquoted,
    };
    In in = In::Text;
    unsigned char quote = 0;
    // Every '<' may start a node and end a text run, wherever it lies.
    const uint64_t markup = static_cast<uint64_t>(std::count(data, end, '<'));
    uint64_t equals = 0, tagEquals = 0;
    const uint64_t most = MaxAttributesPerElement;
    const unsigned char* p = data;
    while (p < end) {
        const unsigned char c = *p;
        if (c == '<') {
            tagEquals = 0;
            if (in == In::Text) {
                if (weightStarts(p, end, "<?xml", true)) {
                    in = In::Declaration;
                    p += 5;
                } else if (weightStarts(p, end, "<!--", false)) {
                    in = In::Comment;
                    p += 4;
                } else if (weightStarts(p, end, "<![CDATA[", false)) {
                    in = In::CData;
                    p += 9;
                } else {
                    in = end - p > 1 && weightNameStart(p[1]) ? In::Tag : In::Unknown;
                    ++p;
                }
                continue;
            }
        }
        switch (in) {
        case In::Text:
        case In::Quoted:
        case In::DeclarationQuoted:
            if (in != In::Text && c == quote) {
                in = in == In::Quoted ? In::Tag : In::Declaration;
                ++p;
            } else {
                p = weightStep(p, end);
                if (!p) return weightOfEveryEquals(data, end);
            }
            break;
        case In::Tag:
            if (c == '>') {
                in = In::Text;
            } else if (c == '=') {
                if (tagEquals < most) ++equals;
                ++tagEquals;
                in = In::AfterEquals;
            }
            ++p;
            break;
        case In::AfterEquals:
            if (weightMark(p, end)) {
                p += 3;
            } else if (weightBlank(c)) {
                ++p;
            } else if (c == '"' || c == '\'') {
                quote = c;
                in = In::Quoted;
                ++p;
            } else {
                in = In::Tag; // an unquoted value, or the tag's end: read again
            }
            break;
        case In::Comment:
            if (weightStarts(p, end, "-->", false)) {
                in = In::Text;
                p += 3;
            } else {
                ++p;
            }
            break;
        case In::CData:
            if (weightStarts(p, end, "]]>", false)) {
                in = In::Text;
                p += 3;
            } else {
                ++p;
            }
            break;
        case In::Unknown:
            if (c == '>') in = In::Text;
            ++p;
            break;
        case In::Declaration:
            if (c == '>') {
                in = In::Text;
                ++p;
            } else if (weightBlank(c)) {
                ++p;
            } else if (weightMark(p, end)) {
                return weightOfEveryEquals(data, end);
            } else if (weightStarts(p, end, "version", true) || weightStarts(p, end, "encoding", true) ||
                       weightStarts(p, end, "standalone", true)) {
                in = In::DeclarationName;
            } else {
                in = In::DeclarationOther;
            }
            break;
        case In::DeclarationOther:
            if (c == '>' || weightBlank(c)) {
                in = In::Declaration;
            } else {
                ++p;
            }
            break;
        case In::DeclarationName:
            if (weightNameChar(c)) {
                ++p;
            } else {
                in = In::DeclarationBeforeEquals;
            }
            break;
        case In::DeclarationBeforeEquals:
        case In::DeclarationAfterEquals:
            if (weightMark(p, end)) {
                p += 3;
            } else if (weightBlank(c)) {
                ++p;
            } else if (in == In::DeclarationBeforeEquals) {
                if (c != '=') return weightOfEveryEquals(data, end);
                in = In::DeclarationAfterEquals;
                ++p;
            } else if (c == '"' || c == '\'') {
                quote = c;
                in = In::DeclarationQuoted;
                ++p;
            } else {
                in = In::DeclarationUnquoted;
            }
            break;
        case In::DeclarationUnquoted:
            if (c == '"' || c == '\'') return weightOfEveryEquals(data, end);
            if (c == '/' || c == '>' || weightBlank(c)) {
                in = In::Declaration;
            } else {
                ++p;
            }
            break;
        }
    }
    // A markup node and a text run ending at each '<', one run ending at the
    // end, an attribute at each '=' counted; one node more for each of the
    // two that a parse error leaves half made.
    return 2 * markup + 1 + equals + 2;
}

bool XmlDocument::rootElementName(const unsigned char* data, size_t size, std::string* name) {
    // The text the parse reads: up to the first zero byte, and without a
    // last byte that is no '>' (see parseFromByteArray).
    const unsigned char* const zero = static_cast<const unsigned char*>(std::memchr(data, 0, size));
    const size_t length = zero ? static_cast<size_t>(zero - data) : (size > 0 && data[size - 1] != '>' ? size - 1 : size);
    // The root stands near the start of any real document: a growing head
    // of the text is scanned, ended as the text is. The scan stops with no
    // root where it reaches a head's end; a name ending before it is the
    // text's.
    for (size_t head = std::min<size_t>(length, 4096);; head = std::min(length, 2 * head)) {
        const std::string text(reinterpret_cast<const char*>(data), head);
        xmlscan::PreScan scan(text.c_str(), MaxNestingDepth, MaxAttributesPerElement);
        size_t nameEnd = 0;
        const bool found = scan.rootName(name, &nameEnd);
        if (head == length) return found;
        if (found && nameEnd < head) return true;
    }
}

namespace {
thread_local uint64_t t_bytesParsed = 0;
} // namespace

uint64_t XmlDocument::bytesParsedOnThread() {
    return t_bytesParsed;
}

bool XmlDocumentImpl::parseFromByteArray(const Array<unsigned char>& data) {
    const size_t size = data.size();
    if (size == 0) {
        clear();
        return true;
    }
    t_bytesParsed += size;
    const char* bytes = reinterpret_cast<const char*>(data.ptr());
    if (bytes[size - 1] == '\0') return parseText(bytes);
    std::string copy(bytes, size);
    if (copy.back() == '>') {
        copy.push_back('\0');
    } else {
        copy.back() = '\0';
    }
    return parseText(copy.c_str());
}

bool XmlDocumentImpl::loadFile(const String& fileName) {
    FILE* file = std::fopen(utf8(fileName).c_str(), "rb");
    if (!file) return false;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError || text.empty()) return false;
    // Line ends as TinyXML's file reader leaves them: CR LF and lone CR become LF.
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return parseText(text.c_str());
}

bool XmlDocumentImpl::print(std::string* out, bool compact) const {
    out->clear();
    Printer printer(compact ? "" : "\t", compact ? "" : "\n", out);
    for (const TiXmlNode* node = FirstChild(); node; node = node->NextSibling()) printer.node(*node, 0);
    if (!printer.unfit()) return true;
    out->clear();
    return false;
}

bool XmlDocumentImpl::printForFile(std::string* out) const {
    out->clear();
    bool unfit = false;
    for (const TiXmlNode* node = FirstChild(); node; node = node->NextSibling()) {
        printNodeForFile(*node, 0, out, &unfit);
        out->push_back('\n');
    }
    if (!unfit) return true;
    out->clear();
    return false;
}

bool XmlDocumentImpl::saveFile(const String& fileName) const {
    std::string text;
    if (!printForFile(&text)) return false;
    FILE* file = std::fopen(utf8(fileName).c_str(), "w");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && !std::ferror(file);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool XmlDocumentImpl::saveFileCompact(const String& fileName) const {
    std::string text;
    if (!print(&text, true)) return false;
    std::ofstream stream(utf8(fileName).c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!stream.is_open()) return false;
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    return true;
}

bool XmlDocumentImpl::printToByteArray(Array<unsigned char>* data) const {
    if (!data) return false;
    std::string text;
    const bool fit = print(&text);
    if (text.empty()) {
        data->resize(0);
        return fit;
    }
    data->assign(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return true;
}

} // namespace wvk
