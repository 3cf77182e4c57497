#pragma once

// Internal to the libraries: converts between the public values and
// property sets and the framework forms. Each library compiles it next to its
// own copy of the framework, and neither exports it, so applications never
// see framework types.

#include "qen/PropertySet.h"
#include "qen/PtrRef.h"
#include "qen/Variant.h"
#include "wvk/Object.h"
#include "wvk/PropertySet.h"
#include "wvk/Variant.h"

#include <vector>

namespace qen {

class PropertyConvert {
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
