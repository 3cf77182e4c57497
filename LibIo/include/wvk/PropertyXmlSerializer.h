#pragma once

#include "wvk/PropertySet.h"
#include "wvk/Variant.h"
#include "wvk/XmlDocument.h"

namespace wvk {

// Property-set collections as XML elements and back. Writing appends one
// "PropertySetCollection" element; reading skips whatever it cannot read
// (unknown element names, unreadable texts, missing keys) without notice.
class PropertyXmlSerializer {
public:
    static void toXml(const PropertySetCollection& propertySetCollection, XmlElement* parent);
    // Appends the sets read to the collection, which is not emptied first.
    static void toPropertySetCollection(const XmlElement& xmlPropertySetCollectionElement,
                                        PropertySetCollection* propertySetCollection);

    // Arrays nested deeper than this are not read.
    static constexpr int MaxArrayDepth = XmlDocument::MaxNestingDepth;

private:
    static void propertySetToXml(const PropertySet& propertySet, XmlElement* parent);
    static XmlElement* variantToXml(const Variant& variant, XmlElement* parent);
    static XmlElement* arrayVariantToXml(const Variant& arrayVariant, XmlElement* parent);
    static String vec3dToText(const Variant& variant);
    static String color3fToText(const Variant& variant);

    static ref<PropertySet> propertySetFromXml(const XmlElement& xmlPropertySetElement);
    static Variant variantFromXml(const XmlElement& xmlKeyValueElement, int arrayDepth);
    static Variant arrayVariantFromXml(const XmlElement& xmlArrayVariantElement, int arrayDepth);
    static Variant vec3dFromText(const String& text);
    static Variant color3fFromText(const String& text);
};

} // namespace wvk
