#pragma once

#include "qen/Vec3d.h"

#include <cfloat>
#include <climits>
#include <cstddef>

namespace qen {

// Values that stand for a missing result in every layer. A double counts as
// undefined from 1e308 upwards and a float from 2.99e38 upwards.
constexpr int UNDEFINED_INT = INT_MAX;
constexpr size_t UNDEFINED_SIZE_T = ~static_cast<size_t>(0);
constexpr double UNDEFINED_DOUBLE = DBL_MAX;
constexpr float UNDEFINED_FLOAT = FLT_MAX;
constexpr Vec3d UNDEFINED_VECTOR(DBL_MAX, DBL_MAX, DBL_MAX);

} // namespace qen
