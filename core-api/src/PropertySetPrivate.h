/*
 * Holds a property set's class type and its values, ordered by key.
 */
#pragma once

#include "qen/PropertySet.h"

#include <map>
#include <string>

namespace qen {

class PropertySetPrivate {
public:
    std::wstring m_classType;
    std::map<std::wstring, Variant> m_values;
};

} // namespace qen
