#pragma once

// The OpenGL enumerants the library passes; the library includes no OpenGL
// header of its own.
#define GL_LINE_SMOOTH 0x0B20
#define GL_ARRAY_BUFFER 0x8892
#define GL_ELEMENT_ARRAY_BUFFER 0x8893
#define GL_STATIC_DRAW 0x88E4
