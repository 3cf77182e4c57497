/*
 * Holds RGB and RGBA colours as float components meant to lie in 0..1. The constructors store the
 * values as given and then report those out of range through the framework's assert; nothing is
 * clamped, so isValid later judges the same values. Both classes share the helpers below, called
 * with 3 or 4 components.
 */
#include "qen/Color3f.h"
#include "qen/Color4f.h"

#include "wvk/Assert.h"

namespace qen {

namespace {

bool inRange(float v) {
    // Both comparisons are false for NaN, so a NaN component is reported at construction although
    // isValid accepts it.
    return v >= 0.0f && v <= 1.0f;
}

// Every component outside 0..1 is reported on its own.
void checkComponents(const float* c, int count) {
    // Both tables follow the component order r, g, b, a, and a count of 3 never reaches the alpha
    // entries. Color3f(1.5f, 0.5f, -0.1f) reports entries 0 and 2.
    static const char* const EXPRESSIONS[] = {"r >= 0.0f && r <= 1.0f", "g >= 0.0f && g <= 1.0f",
                                              "b >= 0.0f && b <= 1.0f", "a >= 0.0f && a <= 1.0f"};
    static const char* const MESSAGES[] = {
        "Red component must be in the 0.0 -> 1.0 range", "Green component must be in the 0.0 -> 1.0 range",
        "Blue component must be in the 0.0 -> 1.0 range", "Alpha component must be in the 0.0 -> 1.0 range"};
    for (int i = 0; i < count; ++i) {
        if (!inRange(c[i])) wvk::Assert::reportFailedAssert(__FILE__, __LINE__, EXPRESSIONS[i], MESSAGES[i]);
    }
}

// Deliberately not !inRange: a NaN component does not make a colour invalid.
bool componentsValid(const float* c, int count) {
    for (int i = 0; i < count; ++i) {
        if (c[i] < 0.0f || c[i] > 1.0f) return false;
    }
    return true;
}

} // namespace

Color3f::Color3f(float r, float g, float b) : m_color{r, g, b} {
    checkComponents(m_color, 3);
}

bool Color3f::operator==(const Color3f& other) const {
    // Compares exactly, without tolerance; a colour with a NaN component is unequal even to
    // itself.
    return m_color[0] == other.m_color[0] && m_color[1] == other.m_color[1] && m_color[2] == other.m_color[2];
}

bool Color3f::operator!=(const Color3f& other) const {
    return !(*this == other);
}

bool Color3f::isValid() const {
    return componentsValid(m_color, 3);
}

Color4f::Color4f(float r, float g, float b, float a) : m_color{r, g, b, a} {
    checkComponents(m_color, 4);
}

bool Color4f::operator==(const Color4f& other) const {
    return m_color[0] == other.m_color[0] && m_color[1] == other.m_color[1] && m_color[2] == other.m_color[2] &&
           m_color[3] == other.m_color[3];
}

bool Color4f::operator!=(const Color4f& other) const {
    return !(*this == other);
}

bool Color4f::isValid() const {
    return componentsValid(m_color, 4);
}

} // namespace qen
