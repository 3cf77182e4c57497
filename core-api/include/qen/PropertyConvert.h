#pragma once

// For the format library: converts between the public values and property
// sets and the framework forms, so it pulls in the framework headers.

#include "qen/CoreExport.h"
#include "qen/PropertySet.h"
#include "qen/PtrRef.h"
#include "qen/Variant.h"
#include "wvk/Object.h"
#include "wvk/PropertySet.h"
#include "wvk/Variant.h"

#include <vector>

namespace qen {

class QEN_CORE_EXPORT PropertyConvert {
public:
    static Variant::DataType toVariantType(wvk::Variant::Type type);
    static Variant toVariant(const wvk::Variant& variant);
    static std::vector<Variant> toVariantArray(const std::vector<wvk::Variant>& variants);
    static wvk::Variant toWvkVariant(const Variant& variant);
    static std::vector<wvk::Variant> toWvkVariantArray(const std::vector<Variant>& variants);
    // New objects every time: the result shares nothing with the source.
    static PtrRef<PropertySet> toPropertySet(const wvk::PropertySet& propertySet);
    static wvk::ref<wvk::PropertySet> toWvkPropertySet(const PropertySet& propertySet);
    static wvk::ref<wvk::PropertySetCollection> toWvkPropertySetCollection(const PropertySetCollection& collection);
};

} // namespace qen
