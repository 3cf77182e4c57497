#pragma once

// Marks the public interface of libQenKWFx; everything else stays hidden.
#define QEN_KWFX_EXPORT __attribute__((visibility("default")))
// Members of exported classes that take kernel or framework types: used
// inside the library only, never exported, so an application that calls one
// does not link.
#define QEN_KWFX_INTERNAL __attribute__((visibility("hidden")))
