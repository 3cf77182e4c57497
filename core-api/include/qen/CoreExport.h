#pragma once

// Marks the public interface of libQenCore; everything else stays hidden.
#define QEN_CORE_EXPORT __attribute__((visibility("default")))
