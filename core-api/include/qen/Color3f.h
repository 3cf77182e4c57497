#pragma once

#include "qen/CoreExport.h"

namespace qen {

// RGB colour of three floats meant to lie in 0.0 to 1.0. The component
// constructor reports values outside that range but stores them anyway.
class QEN_CORE_EXPORT Color3f {
public:
    Color3f() : m_color{0.0f, 0.0f, 0.0f} {}
    Color3f(float r, float g, float b);

    bool operator==(const Color3f& other) const;
    bool operator!=(const Color3f& other) const;

    const float& r() const { return m_color[0]; }
    const float& g() const { return m_color[1]; }
    const float& b() const { return m_color[2]; }
    float& r() { return m_color[0]; }
    float& g() { return m_color[1]; }
    float& b() { return m_color[2]; }

    // False when a component is below 0 or above 1 (a NaN passes).
    bool isValid() const;

private:
    float m_color[3];
};

} // namespace qen
