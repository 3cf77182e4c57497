/*
 * Asserts on destruction that no counted reference to the object remains.
 */
#include "wvk/Object.h"

#include "wvk/Assert.h"

namespace wvk {

Object::~Object() {
    WVK_ASSERT(m_refCount == 0);
}

} // namespace wvk
