#pragma once

// Marks the public interface of libQenKWFx; everything else stays hidden.
#define QEN_KWFX_EXPORT __attribute__((visibility("default")))
