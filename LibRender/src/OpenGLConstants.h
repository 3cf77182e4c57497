#pragma once

// The OpenGL enumerants the library passes; the library includes no OpenGL
// header of its own.
#define GL_DEPTH_BUFFER_BIT 0x00000100
#define GL_STENCIL_BUFFER_BIT 0x00000400
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_SCISSOR_BOX 0x0C10
#define GL_SCISSOR_TEST 0x0C11
#define GL_MODELVIEW 0x1700
#define GL_PROJECTION 0x1701
#define GL_LINE_SMOOTH 0x0B20
#define GL_ARRAY_BUFFER 0x8892
#define GL_ELEMENT_ARRAY_BUFFER 0x8893
#define GL_STATIC_DRAW 0x88E4
