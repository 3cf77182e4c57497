/*
 * Converts property set collections to an XML element tree and back. Writing descends from
 * collection to set to value: each valid value becomes one element whose tag gives its type, whose
 * text or child elements give its content, and whose "key" attribute gives its key. Reading walks
 * the same levels, and an entry or array item it cannot read is left out while the rest are kept.
 * Arrays recurse through the same value functions in both directions. The tags and text forms of
 * the two directions must be changed together.
 */
#include "wvk/PropertyXmlSerializer.h"

#include "wvk/Assert.h"
#include "wvk/NumberText.h"

#include <utility>

namespace wvk {

namespace {

// The shortest text that reads back as the same value, "inf" and "nan" too.
String exactText(double value) {
    return String(exactNumberText(value));
}
// Floats need their own overload: widened to double, 0.1f is about 0.10000000149011612, and the
// digits would describe that double.
String exactText(float value) {
    return String(exactNumberText(value));
}

// Reads what exactText writes at its own precision; other texts as the
// string reader takes them, so that what was read before still reads.
template <typename T>
bool readNumberText(const String& text, T* value, T (String::*read)(bool*) const) {
    const CharArray ascii = text.toAscii();
    const std::string plain(ascii.ptr(), ascii.size());
    if (readExactNumber(plain, value)) return true;
    bool ok = false;
    const T number = (text.*read)(&ok);
    if (ok) {
        *value = number;
        return true;
    }
    // Older archives hold the largest double (the undefined value) in 15
    // digits, "1.79769313486232e+308", which lies just beyond it.
    return readBeyondRangeAsLargest(plain, value);
}

bool readDoubleText(const String& text, double* value) {
    return readNumberText(text, value, &String::toDouble);
}
bool readFloatText(const String& text, float* value) {
    return readNumberText(text, value, &String::toFloat);
}

} // namespace

// Without a parent nothing is written. An empty collection still gets its element.
void PropertyXmlSerializer::toXml(const PropertySetCollection& propertySetCollection, XmlElement* parent) {
    WVK_ASSERT(parent);
    if (!parent) return;
    XmlElement* xmlPropSetColl = parent->addChildElement("PropertySetCollection", String());
    WVK_ASSERT(xmlPropSetColl);
    if (!xmlPropSetColl) return;
    for (size_t i = 0; i < propertySetCollection.count(); ++i) {
        const PropertySet* ps = propertySetCollection.propertySet(i);
        WVK_ASSERT(ps);
        if (ps) propertySetToXml(*ps, xmlPropSetColl);
    }
}

void PropertyXmlSerializer::propertySetToXml(const PropertySet& propertySet, XmlElement* parent) {
    XmlElement* xmlPropSet = parent->addChildElement("PropertySet", String());
    WVK_ASSERT(xmlPropSet);
    if (!xmlPropSet) return;
    xmlPropSet->setAttributeString("classType", propertySet.classType());

    // Keys and values are parallel lists: index i in one belongs to index i in the other.
    const std::vector<String> keys = propertySet.allKeys();
    const std::vector<Variant> values = propertySet.allValues();
    const size_t numKeyValues = keys.size();
    WVK_ASSERT(numKeyValues == values.size());
    // Both sizes bound the loop, so if the lists differ in length the surplus of the longer one is
    // left out instead of being read past the shorter.
    for (size_t i = 0; i < numKeyValues && i < values.size(); ++i) {
        // Skipped here because variantToXml expects a valid value and returns null for an invalid
        // one.
        if (!values[i].isValid()) continue;
        XmlElement* xmlKeyValueElement = variantToXml(values[i], xmlPropSet);
        WVK_ASSERT(xmlKeyValueElement);
        // The key is set here and not in variantToXml, which also writes array items, and those
        // carry no key.
        if (xmlKeyValueElement) xmlKeyValueElement->setAttributeString("key", keys[i]);
    }
}

// Returns the new element so that the caller can add to it, or null when the type has no XML form.
XmlElement* PropertyXmlSerializer::variantToXml(const Variant& variant, XmlElement* parent) {
    WVK_ASSERT(variant.isValid());
    switch (variant.type()) {
    case Variant::INVALID:
        return nullptr;
    case Variant::INT:
        return parent->addChildElement("Int", String::number(variant.getInt()));
    case Variant::UINT:
        return parent->addChildElement("UInt", String::number(variant.getUInt()));
    case Variant::DOUBLE:
        return parent->addChildElement("Double", exactText(variant.getDouble()));
    case Variant::FLOAT:
        return parent->addChildElement("Float", exactText(variant.getFloat()));
    case Variant::BOOL:
        // The reader takes "true" in any case as true and every other text as false.
        return parent->addChildElement("Bool", variant.getBool() ? "true" : "false");
    case Variant::VEC3D:
        return parent->addChildElement("Vec3d", vec3dToText(variant));
    case Variant::COLOR3F:
        return parent->addChildElement("Color3f", color3fToText(variant));
    case Variant::STRING:
        // So that earlier versions read a text of blanks and U+FEFF back.
        return parent->addChildElementFeffAsReference("String", variant.getString());
    case Variant::ARRAY:
        return arrayVariantToXml(variant, parent);
    }
    WVK_FAIL_MSG("Unhandled variant type");
    return nullptr;
}

// Recurses with variantToXml: an array of 1 and an inner array of 2 and 3 becomes an Array holding
// an Int and another Array, which holds two Ints.
XmlElement* PropertyXmlSerializer::arrayVariantToXml(const Variant& arrayVariant, XmlElement* parent) {
    WVK_ASSERT(arrayVariant.type() == Variant::ARRAY);
    XmlElement* xmlArray = parent->addChildElement("Array", String());
    for (const Variant& item : arrayVariant.arrayItems()) {
        if (item.isValid()) variantToXml(item, xmlArray);
    }
    return xmlArray;
}

// The reader splits at blanks and wants exactly three pieces, so the separators are part of the
// format.
String PropertyXmlSerializer::vec3dToText(const Variant& variant) {
    WVK_ASSERT(variant.type() == Variant::VEC3D);
    const Vec3d v = variant.getVec3d();
    return exactText(v.x()) + " " + exactText(v.y()) + " " + exactText(v.z());
}

String PropertyXmlSerializer::color3fToText(const Variant& variant) {
    WVK_ASSERT(variant.type() == Variant::COLOR3F);
    const Color3f c = variant.getColor3f();
    return exactText(c.r()) + " " + exactText(c.g()) + " " + exactText(c.b());
}

// Does not empty the collection first. Child elements with names other than "PropertySet" are
// passed over.
void PropertyXmlSerializer::toPropertySetCollection(const XmlElement& xmlPropertySetCollectionElement,
                                                    PropertySetCollection* propertySetCollection) {
    WVK_ASSERT(propertySetCollection);
    if (!propertySetCollection) return;
    WVK_ASSERT(xmlPropertySetCollectionElement.name() == "PropertySetCollection");
    for (const XmlElement* element = xmlPropertySetCollectionElement.firstChildElement("PropertySet"); element;
         element = element->nextSiblingElement("PropertySet")) {
        ref<PropertySet> propertySet = propertySetFromXml(*element);
        propertySetCollection->addPropertySet(propertySet.p());
    }
}

// Returns a set even when no entry can be read; a missing classType gives an empty one.
ref<PropertySet> PropertyXmlSerializer::propertySetFromXml(const XmlElement& xmlPropertySetElement) {
    WVK_ASSERT(xmlPropertySetElement.name() == "PropertySet");
    ref<PropertySet> propertySet = new PropertySet(xmlPropertySetElement.getAttributeString("classType", String()));
    for (const XmlElement* element = xmlPropertySetElement.firstChildElement(); element;
         element = element->nextSiblingElement()) {
        // Depth counts the arrays around the element, none for a direct child of a set.
        const Variant value = variantFromXml(*element, 0);
        if (!value.isValid()) continue;
        const String key = element->getAttributeString("key", String());
        // Entries without a key are dropped.
        if (!key.isEmpty()) propertySet->setValue(key, value);
    }
    return propertySet;
}

// Tags are compared in lower case, so "Int" and "INT" read alike. An unknown tag or an unreadable
// number gives an invalid Variant, which callers take as "leave this out".
Variant PropertyXmlSerializer::variantFromXml(const XmlElement& xmlKeyValueElement, int arrayDepth) {
    const String name = xmlKeyValueElement.name().toLower();
    // Handled before the text is fetched, as an array's content lies in its child elements. An
    // outermost array gets depth 1, one inside it depth 2.
    if (name == L"array") return arrayVariantFromXml(xmlKeyValueElement, arrayDepth + 1);
    const String text = xmlKeyValueElement.valueText();
    bool ok = false;
    if (name == L"int") {
        const int value = text.toInt(&ok);
        return ok ? Variant(value) : Variant();
    }
    if (name == L"uint") {
        const unsigned int value = text.toUInt(&ok);
        return ok ? Variant(value) : Variant();
    }
    if (name == L"double") {
        double value = 0.0;
        return readDoubleText(text, &value) ? Variant(value) : Variant();
    }
    if (name == L"float") {
        float value = 0.0f;
        return readFloatText(text, &value) ? Variant(value) : Variant();
    }
    if (name == L"bool") return Variant(text.toLower() == L"true");
    if (name == L"vec3d") return vec3dFromText(text);
    if (name == L"color3f") return color3fFromText(text);
    if (name == L"string") return Variant(text);
    return Variant();
}

// An array at depth MaxArrayDepth is still read; one nested a level deeper comes back invalid and
// is missing from its parent's items.
Variant PropertyXmlSerializer::arrayVariantFromXml(const XmlElement& xmlArrayVariantElement, int arrayDepth) {
    WVK_ASSERT(xmlArrayVariantElement.name().toLower() == "array");
    // A tree built in memory may be nested without limit; the stack is not.
    if (arrayDepth > MaxArrayDepth) return Variant();
    std::vector<Variant> items;
    for (const XmlElement* element = xmlArrayVariantElement.firstChildElement(); element;
         element = element->nextSiblingElement()) {
        // The depth is passed unchanged, since variantFromXml adds one only when the item is
        // itself an array; siblings therefore share a depth.
        Variant item = variantFromXml(*element, arrayDepth);
        if (item.isValid()) items.push_back(std::move(item));
    }
    return Variant(std::move(items));
}

Variant PropertyXmlSerializer::vec3dFromText(const String& text) {
    const std::vector<String> pieces = text.split(" ");
    if (pieces.size() != 3) return Variant();
    double xyz[3];
    for (size_t i = 0; i < 3; ++i) {
        // One unreadable component rejects the whole vector, so a half-read one is never returned.
        if (!readDoubleText(pieces[i], &xyz[i])) return Variant();
    }
    return Variant(Vec3d(xyz[0], xyz[1], xyz[2]));
}

Variant PropertyXmlSerializer::color3fFromText(const String& text) {
    const std::vector<String> pieces = text.split(" ");
    if (pieces.size() != 3) return Variant();
    float rgb[3];
    for (size_t i = 0; i < 3; ++i) {
        // Read directly as float, not through double, so that the components written by
        // color3fToText come back at their own precision.
        if (!readFloatText(pieces[i], &rgb[i])) return Variant();
    }
    return Variant(Color3f(rgb[0], rgb[1], rgb[2]));
}

} // namespace wvk
