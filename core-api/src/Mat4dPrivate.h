#pragma once

#include "wvk/Matrix4.h"

namespace qen {

// The 16 values of a qen::Mat4d, in the same column-major order.
class Mat4dPrivate {
public:
    wvk::Mat4d m;
};

} // namespace qen
