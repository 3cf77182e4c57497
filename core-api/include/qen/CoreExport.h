#pragma once

// Marks the public interface of libQenCore; everything else stays hidden.
#define QEN_CORE_EXPORT __attribute__((visibility("default")))
// Members of exported classes that take framework types: each library
// compiles its own (with its own framework copy), and neither exports them.
#define QEN_CORE_INTERNAL __attribute__((visibility("hidden")))
