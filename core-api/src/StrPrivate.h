#pragma once

#include "qen/Str.h"
#include "wvk/String.h"

#include <utility>

namespace qen {

// The private object of qen::Str is the framework string itself.
class StrPrivate : public wvk::String {
public:
    using wvk::String::String;
    StrPrivate() = default;
    explicit StrPrivate(const wvk::String& str) : wvk::String(str) {}

    static const wvk::String& of(const Str& str) { return *str.m_pimpl; }

    // Results are built by swapping the computed framework string into a new Str.
    static Str wrap(wvk::String&& str) {
        Str result;
        result.m_pimpl->swap(str);
        return result;
    }
};

} // namespace qen
