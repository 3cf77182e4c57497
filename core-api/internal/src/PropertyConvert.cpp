#include "qen/PropertyConvert.h"

#include "PropertySetPrivate.h"
#include "VariantPrivate.h"
#include "qen/Convert.h"
#include "wvk/Assert.h"
#include "wvk/String.h"

#include <map>
#include <string>

namespace qen {

Variant::DataType PropertyConvert::toVariantType(wvk::Variant::Type type) {
    const int t = static_cast<int>(type);
    if (t < Variant::INVALID || t > Variant::ARRAY) {
        WVK_ASSERT_TEXT(false, "0");
        return Variant::INVALID;
    }
    return static_cast<Variant::DataType>(t);
}

// The public variant keeps the framework form, so the conversions copy it
// whole; kind by kind this is the same value.
Variant PropertyConvert::toVariant(const wvk::Variant& variant) {
    const int t = static_cast<int>(variant.type());
    if (t <= Variant::INVALID || t > Variant::ARRAY) return Variant();
    return VariantPrivate::wrap(variant);
}

std::vector<Variant> PropertyConvert::toVariantArray(const std::vector<wvk::Variant>& variants) {
    std::vector<Variant> result;
    result.reserve(variants.size());
    for (const wvk::Variant& v : variants) result.push_back(toVariant(v));
    return result;
}

wvk::Variant PropertyConvert::toWvkVariant(const Variant& variant) {
    if (variant.type() == Variant::INVALID) return wvk::Variant();
    return VariantPrivate::of(variant);
}

std::vector<wvk::Variant> PropertyConvert::toWvkVariantArray(const std::vector<Variant>& variants) {
    std::vector<wvk::Variant> result;
    result.reserve(variants.size());
    for (const Variant& v : variants) result.push_back(toWvkVariant(v));
    return result;
}

// Both ways go through the sets' private data: memory running out throws
// here (the public accessors would give an empty part of the set instead).
PtrRef<PropertySet> PropertyConvert::toPropertySet(const wvk::PropertySet& propertySet) {
    PtrRef<PropertySet> result(new PropertySet(Convert::toStr(propertySet.classType())));
    const std::vector<wvk::String> srcKeys = propertySet.allKeys();
    const std::vector<wvk::Variant> srcValues = propertySet.allValues();
    WVK_ASSERT_TEXT(srcKeys.size() == srcValues.size(), "srcKeys.size() == srcValues.size()");
    std::map<std::wstring, Variant>& values = result->m_pimpl->m_values;
    // Made in place (the keys are distinct): an assignment would keep an
    // invalid value when memory runs out, where a copy throws.
    for (size_t i = 0; i < srcKeys.size() && i < srcValues.size(); ++i)
        values.emplace(srcKeys[i].toStdWString(), toVariant(srcValues[i]));
    return result;
}

wvk::ref<wvk::PropertySet> PropertyConvert::toWvkPropertySet(const PropertySet& propertySet) {
    const PropertySetPrivate& source = *propertySet.m_pimpl;
    wvk::ref<wvk::PropertySet> result = new wvk::PropertySet(wvk::String(source.m_classType));
    for (const auto& entry : source.m_values) result->setValue(wvk::String(entry.first), toWvkVariant(entry.second));
    return result;
}

wvk::ref<wvk::PropertySetCollection>
PropertyConvert::toWvkPropertySetCollection(const PropertySetCollection& collection) {
    wvk::ref<wvk::PropertySetCollection> result = new wvk::PropertySetCollection;
    for (size_t i = 0; i < collection.count(); ++i) {
        const PropertySet* gcPropSet = collection.propertySet(i);
        WVK_ASSERT_TEXT(gcPropSet, "gcPropSet");
        if (gcPropSet) result->addPropertySet(toWvkPropertySet(*gcPropSet).p());
    }
    return result;
}

} // namespace qen
