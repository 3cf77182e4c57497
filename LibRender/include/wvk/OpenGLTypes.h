#pragma once

// The OpenGL scalar types, spelled as the Khronos headers spell them on Linux
// x86-64, so that a host may include its own OpenGL headers beside these.
// The library itself includes no OpenGL header and links no OpenGL library.
typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef void GLvoid;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef unsigned char GLubyte;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;
typedef double GLclampd;
typedef char GLchar;
typedef signed long int GLsizeiptr;
typedef signed long int GLintptr;
