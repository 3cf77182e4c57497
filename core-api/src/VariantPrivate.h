/*
 * Lets library code cross between qen::Variant and the framework variant inside it.
 */
#pragma once

#include "qen/Variant.h"
#include "wvk/Variant.h"

#include <utility>

namespace qen {

// The private object of qen::Variant is the framework variant itself.
class VariantPrivate : public wvk::Variant {
public:
    VariantPrivate() = default;
    explicit VariantPrivate(const wvk::Variant& v) : wvk::Variant(v) {}
    explicit VariantPrivate(wvk::Variant&& v) noexcept : wvk::Variant(std::move(v)) {}

    // Borrows without copying; the reference must not outlive v.
    static const wvk::Variant& of(const qen::Variant& v) { return *v.m_pimpl; }
    static qen::Variant wrap(const wvk::Variant& v) {
        qen::Variant result;
        // Assigning the base part alone is enough because VariantPrivate adds no data of its own.
        static_cast<wvk::Variant&>(*result.m_pimpl) = v;
        return result;
    }
};

} // namespace qen
