#pragma once

#include <cfloat>

// Basic types of the kernel.
typedef bool KWbool;
typedef int KWint;
typedef unsigned int KWuint;
typedef unsigned char KWubyte;
typedef float KWfloat;
typedef double KWdouble;
typedef void KWvoid;

// Values written for "not set"; the largest value of each type.
inline constexpr KWint UNDEFINED_INT = 2147483647;
inline constexpr KWfloat UNDEFINED_FLOAT = FLT_MAX;
inline constexpr KWdouble UNDEFINED_DOUBLE = DBL_MAX;
