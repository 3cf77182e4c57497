#pragma once

// The texts of the built-in GLSL snippets, each line ending in a line feed;
// the repository pads the lines to a fixed width when it hands them out.
namespace wvk {
namespace snippets {

// Identifiers 0 to 20: vertex and fragment functions.
extern const char* const FUNCTION_SNIPPETS[21];
// Identifiers 21 to 37: vertex mains.
extern const char* const VERTEX_SNIPPETS[17];
// Identifiers 38 to 68: fragment mains.
extern const char* const FRAGMENT_SNIPPETS[31];
// Identifier 69.
extern const char* const GEOMETRY_PASS_THROUGH_TRIANGLE;

} // namespace snippets
} // namespace wvk
