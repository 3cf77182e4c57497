#pragma once

// Kernel colours: RGB bytes (the form stored and compared), RGB floats in
// [0, 1] (the form computed with) and RGBA floats. Nothing clamps float
// components unless stated; IsValid is the range test.

#include "KWTypes.h"

class KWColor3f;

class KWColor3ub {
public:
    constexpr KWColor3ub() : r(0), g(0), b(0) {}
    constexpr KWColor3ub(KWubyte red, KWubyte green, KWubyte blue) : r(red), g(green), b(blue) {}
    // 255 x component rounded to one decimal, then truncated: 0.9999 gives
    // 255 where Set gives 254. Each byte keeps the low eight bits.
    explicit KWColor3ub(const KWColor3f& colour);

    // 255 x component truncated; each byte keeps the low eight bits (1.2 gives 50).
    void Set(const KWColor3f& colour);
    void Set(float red, float green, float blue);

    // tolerance 0: exact; otherwise each component within tolerance.
    KWbool IsEqual(const KWColor3ub& other, KWint tolerance) const;
    void Invert();
    // Each component times factor, limited to [0, 255] and truncated.
    void Scale(float factor);

    constexpr KWbool operator==(const KWColor3ub& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr KWbool operator!=(const KWColor3ub& o) const { return !(*this == o); }

    KWubyte r;
    KWubyte g;
    KWubyte b;
};

class KWColor3f {
public:
    constexpr KWColor3f() : r(0.0f), g(0.0f), b(0.0f) {}
    constexpr KWColor3f(float red, float green, float blue) : r(red), g(green), b(blue) {}
    // Each byte / 255.
    explicit KWColor3f(const KWColor3ub& colour);

    KWbool IsValid() const;
    void Invert();
    float GetLuminance() const;
    // Black on light colours (luminance above 0.5), else white.
    KWColor3f GetContrastColor() const;

    // Hue in degrees, saturation, value and lightness in [0, 1]. The setters
    // return false and leave the colour unchanged for a hue they refuse; a
    // getter writes only the outputs whose pointers are not null.
    KWbool SetHSV(float hue, float saturation, float value);
    // Without a hue (grey, black) the hue is -1.
    void GetHSV(float* hue, float* saturation, float* value) const;
    KWbool SetHSL(float hue, float saturation, float lightness);
    // Pure red gives hue 360, not 0.
    void GetHSL(float* hue, float* saturation, float* lightness) const;

    KWbool operator==(const KWColor3f& o) const { return r == o.r && g == o.g && b == o.b; }
    KWbool operator!=(const KWColor3f& o) const { return !(*this == o); }

    float r;
    float g;
    float b;
};

class KWColor4f {
public:
    constexpr KWColor4f() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr KWColor4f(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    // Each byte / 255, opaque.
    explicit KWColor4f(const KWColor3ub& colour);

    KWbool IsValid() const;
    // All four components, the opacity included.
    void Invert();

    KWbool operator==(const KWColor4f& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    KWbool operator!=(const KWColor4f& o) const { return !(*this == o); }

    float r;
    float g;
    float b;
    float a;
};

// Named colours. Constant-initialised, so they hold their values in every
// unit before any code runs, whatever the order of static initialisation.
inline constexpr KWColor3ub KW_COLOR_RED(255, 0, 0);
inline constexpr KWColor3ub KW_COLOR_GREEN(0, 255, 0);
inline constexpr KWColor3ub KW_COLOR_BLUE(0, 0, 255);
inline constexpr KWColor3ub KW_COLOR_YELLOW(255, 255, 0);
inline constexpr KWColor3ub KW_COLOR_CYAN(0, 255, 255);
inline constexpr KWColor3ub KW_COLOR_MAGENTA(255, 0, 255);
inline constexpr KWColor3ub KW_COLOR_WHITE(255, 255, 255);
inline constexpr KWColor3ub KW_COLOR_BLACK(0, 0, 0);
inline constexpr KWColor3ub KW_COLOR_LIGHT_GRAY(192, 192, 192);
inline constexpr KWColor3ub KW_COLOR_GRAY(128, 128, 128);
inline constexpr KWColor3ub KW_COLOR_DARK_GRAY(64, 64, 64);
inline constexpr KWColor3ub KW_COLOR_BROWN(165, 42, 42);
inline constexpr KWColor3ub KW_COLOR_CRIMSON(220, 20, 60);
inline constexpr KWColor3ub KW_COLOR_DARK_BLUE(0, 0, 139);
inline constexpr KWColor3ub KW_COLOR_DARK_CYAN(0, 139, 139);
inline constexpr KWColor3ub KW_COLOR_DARK_GREEN(0, 100, 0);
inline constexpr KWColor3ub KW_COLOR_DARK_MAGENTA(139, 0, 139);
inline constexpr KWColor3ub KW_COLOR_DARK_ORANGE(255, 140, 0);
inline constexpr KWColor3ub KW_COLOR_DARK_RED(139, 0, 0);
inline constexpr KWColor3ub KW_COLOR_DARK_VIOLET(148, 0, 211);
inline constexpr KWColor3ub KW_COLOR_DEEP_PINK(255, 20, 147);
inline constexpr KWColor3ub KW_COLOR_FOREST_GREEN(34, 139, 34);
inline constexpr KWColor3ub KW_COLOR_GOLD(255, 215, 0);
inline constexpr KWColor3ub KW_COLOR_GREEN_YELLOW(173, 255, 47);
inline constexpr KWColor3ub KW_COLOR_INDIGO(75, 0, 130);
inline constexpr KWColor3ub KW_COLOR_OLIVE(128, 128, 0);
inline constexpr KWColor3ub KW_COLOR_ORANGE(255, 165, 0);
inline constexpr KWColor3ub KW_COLOR_ORANGE_RED(255, 69, 0);
inline constexpr KWColor3ub KW_COLOR_ORCHID(218, 112, 214);
inline constexpr KWColor3ub KW_COLOR_PINK(255, 192, 203);
inline constexpr KWColor3ub KW_COLOR_PURPLE(128, 0, 128);
inline constexpr KWColor3ub KW_COLOR_SEA_GREEN(46, 139, 87);
inline constexpr KWColor3ub KW_COLOR_SKY_BLUE(135, 206, 235);
inline constexpr KWColor3ub KW_COLOR_VIOLET(238, 130, 238);
inline constexpr KWColor3ub KW_COLOR_YELLOW_GREEN(154, 205, 50);
