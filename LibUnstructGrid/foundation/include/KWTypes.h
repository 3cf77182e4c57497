#pragma once

// Basic types of the kernel.
typedef bool KWbool;
typedef int KWint;
typedef unsigned int KWuint;
typedef unsigned char KWubyte;
typedef float KWfloat;
typedef double KWdouble;
typedef void KWvoid;
