#pragma once

// Reads the indices of a primitive set through its raw array when the set is
// one of the four indexed kinds, so that bulk loops over many indices make
// one type test per set instead of one virtual call per index.

#include "wvk/PrimitiveSet.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUIntScoped.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/PrimitiveSetIndexedUShortScoped.h"

#include <cstddef>
#include <cstdint>

namespace wvk {
namespace primitive_set_detail {

template <typename IndexT>
struct RawIndices {
    const IndexT* data;
    uint32_t operator()(size_t i) const { return data[i]; }
};

struct VirtualIndices {
    const PrimitiveSet* set;
    uint32_t operator()(size_t i) const { return set->index(i); }
};

// Calls body(reader) with a reader of the set's indices 0 .. indexCount() - 1.
template <typename IndexT>
const IndexT* rawStart(const Array<IndexT>* indices, size_t firstElement) {
    return indices && indices->ptr() ? indices->ptr() + firstElement : nullptr;
}

template <typename Body>
void withIndexReader(const PrimitiveSet& set, Body body) {
    if (const auto* s = dynamic_cast<const PrimitiveSetIndexedUInt*>(&set)) {
        body(RawIndices<uint32_t>{rawStart(s->indices(), 0)});
    } else if (const auto* s = dynamic_cast<const PrimitiveSetIndexedUShort*>(&set)) {
        body(RawIndices<uint16_t>{rawStart(s->indices(), 0)});
    } else if (const auto* s = dynamic_cast<const PrimitiveSetIndexedUIntScoped*>(&set)) {
        body(RawIndices<uint32_t>{rawStart(s->indices(), s->firstElement())});
    } else if (const auto* s = dynamic_cast<const PrimitiveSetIndexedUShortScoped*>(&set)) {
        body(RawIndices<uint16_t>{rawStart(s->indices(), s->firstElement())});
    } else {
        body(VirtualIndices{&set});
    }
}

} // namespace primitive_set_detail
} // namespace wvk
