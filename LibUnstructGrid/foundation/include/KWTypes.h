#pragma once

// Basic types of the kernel.
typedef bool KWbool;
typedef int KWint;
typedef unsigned int KWuint;
typedef unsigned char KWubyte;
typedef float KWfloat;
typedef double KWdouble;
typedef void KWvoid;

// "No value" markers: the largest int, float and double.
constexpr int UNDEFINED_INT = 2147483647;
constexpr float UNDEFINED_FLOAT = 3.40282346638528859811704183484516925e+38F;
constexpr double UNDEFINED_DOUBLE = 1.79769313486231570814527423731704357e+308;
