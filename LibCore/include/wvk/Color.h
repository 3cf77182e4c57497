/*
 * Holds colours in four plain value types, RGB and RGBA, each as floats or as bytes. Conversions
 * that change between float and byte, or start from a named colour, are explicit constructors,
 * while adding an opaque alpha to an RGB colour of the same component type happens implicitly.
 * Components sit in a small array in r, g, b, a order, which ptr() exposes directly. Setters and
 * the mutable accessors store what they are given, so range checks are left to the caller through
 * isValid() on the float types.
 */
#pragma once

namespace wvk {

// The named colours; the byte values are defined once in Color.cpp and every
// float or RGBA form is derived from them.
enum ColorIdent : int {
    // The values count up from 0 in this order, so a name inserted in the middle renumbers those
    // after it.
    RED,
    GREEN,
    BLUE,
    YELLOW,
    CYAN,
    MAGENTA,
    WHITE,
    BLACK,
    LIGHT_GRAY,
    GRAY,
    DARK_GRAY,
    BROWN,
    CRIMSON,
    DARK_BLUE,
    DARK_YELLOW,
    DARK_CYAN,
    DARK_GREEN,
    DARK_MAGENTA,
    DARK_ORANGE,
    DARK_RED,
    DARK_VIOLET,
    DEEP_PINK,
    FOREST_GREEN,
    GOLD,
    GREEN_YELLOW,
    INDIGO,
    OLIVE,
    ORANGE,
    ORANGE_RED,
    ORCHID,
    PINK,
    PURPLE,
    SEA_GREEN,
    SKY_BLUE,
    VIOLET,
    YELLOW_GREEN,
    STEEL_TEAL
};

// Declared ahead because the float classes take the byte classes by reference in their
// constructors before those are defined.
class Color3ub;
class Color4ub;

// RGB colour of three floats, valid from 0 to 1 (not enforced).
class Color3f {
public:
    constexpr Color3f() : m_rgb{0.0f, 0.0f, 0.0f} {}
    constexpr Color3f(float r, float g, float b) : m_rgb{r, g, b} {}
    explicit Color3f(ColorIdent colorIdent);
    explicit Color3f(const Color3ub& other);
    // Allows c = RED on an existing colour, although the explicit constructor keeps a bare RED
    // from being passed where a Color3f is expected.
    Color3f& operator=(ColorIdent colorIdent);

    static Color3f fromByteColor(unsigned char r, unsigned char g, unsigned char b);

    // Exact comparison without tolerance: colours that differ by a rounding error are unequal, and
    // a NaN component makes a colour unequal even to itself.
    bool operator==(const Color3f& o) const {
        return m_rgb[0] == o.m_rgb[0] && m_rgb[1] == o.m_rgb[1] && m_rgb[2] == o.m_rgb[2];
    }
    bool operator!=(const Color3f& o) const { return !(*this == o); }

    constexpr float r() const { return m_rgb[0]; }
    constexpr float g() const { return m_rgb[1]; }
    constexpr float b() const { return m_rgb[2]; }
    float& r() { return m_rgb[0]; }
    float& g() { return m_rgb[1]; }
    float& b() { return m_rgb[2]; }

    void set(float r, float g, float b) {
        m_rgb[0] = r;
        m_rgb[1] = g;
        m_rgb[2] = b;
    }
    bool isValid() const;
    const float* ptr() const { return m_rgb; }
    float* ptr() { return m_rgb; }

    // Rounded and clamped to 0..255.
    unsigned char rByte() const;
    // The Color3ub constructor truncates instead, so the two routes can differ by one: 0.999 * 255
    // = 254.745 gives 255 here but 254 there.
    unsigned char gByte() const;
    unsigned char bByte() const;

private:
    float m_rgb[3];
};

// RGB colour of three bytes.
class Color3ub {
public:
    constexpr Color3ub() : m_rgb{0, 0, 0} {}
    constexpr Color3ub(unsigned char r, unsigned char g, unsigned char b) : m_rgb{r, g, b} {}
    explicit Color3ub(ColorIdent colorIdent);
    // Each byte is 255 * component, truncated (no rounding).
    explicit Color3ub(const Color3f& other);
    Color3ub& operator=(ColorIdent colorIdent);

    bool operator==(const Color3ub& o) const {
        return m_rgb[0] == o.m_rgb[0] && m_rgb[1] == o.m_rgb[1] && m_rgb[2] == o.m_rgb[2];
    }
    bool operator!=(const Color3ub& o) const { return !(*this == o); }

    unsigned char r() const { return m_rgb[0]; }
    unsigned char g() const { return m_rgb[1]; }
    unsigned char b() const { return m_rgb[2]; }
    unsigned char& r() { return m_rgb[0]; }
    unsigned char& g() { return m_rgb[1]; }
    unsigned char& b() { return m_rgb[2]; }

    void set(unsigned char r, unsigned char g, unsigned char b) {
        m_rgb[0] = r;
        m_rgb[1] = g;
        m_rgb[2] = b;
    }
    const unsigned char* ptr() const { return m_rgb; }
    unsigned char* ptr() { return m_rgb; }

private:
    unsigned char m_rgb[3];
};

// RGBA colour of four floats.
class Color4f {
public:
    // The default is opaque black, not transparent: alpha starts at 1.
    constexpr Color4f() : m_rgba{0.0f, 0.0f, 0.0f, 1.0f} {}
    constexpr Color4f(float r, float g, float b, float a) : m_rgba{r, g, b, a} {}
    // Deliberately not explicit, so a Color3f can be passed where a Color4f is expected and
    // arrives with alpha 1.
    constexpr Color4f(const Color3f& rgb) : m_rgba{rgb.r(), rgb.g(), rgb.b(), 1.0f} {}
    constexpr Color4f(const Color3f& rgb, float alpha) : m_rgba{rgb.r(), rgb.g(), rgb.b(), alpha} {}
    // There is no assignment from ColorIdent here, unlike in the RGB classes, so a named colour
    // must be constructed: c = Color4f(RED).
    explicit Color4f(ColorIdent colorIdent);
    explicit Color4f(const Color4ub& other);

    bool operator==(const Color4f& o) const {
        return m_rgba[0] == o.m_rgba[0] && m_rgba[1] == o.m_rgba[1] && m_rgba[2] == o.m_rgba[2] &&
               m_rgba[3] == o.m_rgba[3];
    }
    bool operator!=(const Color4f& o) const { return !(*this == o); }

    // The const accessors return references, unlike those of Color3f, so a kept result follows
    // later changes and must not outlive the colour.
    const float& r() const { return m_rgba[0]; }
    const float& g() const { return m_rgba[1]; }
    const float& b() const { return m_rgba[2]; }
    const float& a() const { return m_rgba[3]; }
    float& r() { return m_rgba[0]; }
    float& g() { return m_rgba[1]; }
    float& b() { return m_rgba[2]; }
    float& a() { return m_rgba[3]; }

    void set(float r, float g, float b, float a) {
        m_rgba[0] = r;
        m_rgba[1] = g;
        m_rgba[2] = b;
        m_rgba[3] = a;
    }
    void set(const Color3f& rgb, float alpha) { set(rgb.r(), rgb.g(), rgb.b(), alpha); }
    // Resets alpha to 1 and so loses an earlier transparency; pass a().to the two-argument form to
    // keep it.
    void set(const Color3f& rgb) { set(rgb.r(), rgb.g(), rgb.b(), 1.0f); }
    bool isValid() const;
    const float* ptr() const { return m_rgba; }
    float* ptr() { return m_rgba; }
    // Drops alpha without multiplying it in: (1, 0, 0, 0.5) becomes (1, 0, 0).
    Color3f toColor3f() const { return Color3f(m_rgba[0], m_rgba[1], m_rgba[2]); }

private:
    float m_rgba[4];
};

// RGBA colour of four bytes.
class Color4ub {
public:
    // 255 is full alpha in bytes, matching the 1.0 default of Color4f.
    constexpr Color4ub() : m_rgba{0, 0, 0, 255} {}
    constexpr Color4ub(unsigned char r, unsigned char g, unsigned char b, unsigned char a) : m_rgba{r, g, b, a} {}
    Color4ub(const Color3ub& rgb, unsigned char alpha) : m_rgba{rgb.r(), rgb.g(), rgb.b(), alpha} {}
    Color4ub(const Color3ub& rgb) : m_rgba{rgb.r(), rgb.g(), rgb.b(), 255} {}
    explicit Color4ub(ColorIdent colorIdent);
    // Each byte is 255 * component, truncated (no rounding).
    explicit Color4ub(const Color4f& other);

    // Alpha counts too, so two colours with equal RGB but different transparency are unequal.
    bool operator==(const Color4ub& o) const {
        return m_rgba[0] == o.m_rgba[0] && m_rgba[1] == o.m_rgba[1] && m_rgba[2] == o.m_rgba[2] &&
               m_rgba[3] == o.m_rgba[3];
    }
    bool operator!=(const Color4ub& o) const { return !(*this == o); }

    unsigned char r() const { return m_rgba[0]; }
    unsigned char g() const { return m_rgba[1]; }
    unsigned char b() const { return m_rgba[2]; }
    unsigned char a() const { return m_rgba[3]; }
    unsigned char& r() { return m_rgba[0]; }
    unsigned char& g() { return m_rgba[1]; }
    unsigned char& b() { return m_rgba[2]; }
    unsigned char& a() { return m_rgba[3]; }

    void set(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        m_rgba[0] = r;
        m_rgba[1] = g;
        m_rgba[2] = b;
        m_rgba[3] = a;
    }
    const unsigned char* ptr() const { return m_rgba; }
    // Points at four consecutive bytes inside the object, valid only while it lives; writes
    // through it change the colour.
    unsigned char* ptr() { return m_rgba; }

private:
    unsigned char m_rgba[4];
};

} // namespace wvk
