/*
 * Converts colours between byte and float channels and between RGB, HSV and HSL, and inverts,
 * scales and compares them. Float channels run from 0 to 1 and byte channels from 0 to 255; the
 * helpers at the top do the narrowing, clamping and widening that the classes share. The HSV and
 * HSL setters clamp everything but the hue, and leave the colour unchanged when they return false
 * for a hue. The getters skip a result whose pointer is null.
 */
#include "KWColor.h"

#include "KWMath.h"

#include <cmath>
#include <cstdlib>

namespace {

// Low eight bits of v truncated towards zero. A value no int can hold (or a
// NaN) gives 0, the low bits of the processor's out-of-range result, without
// the undefined conversion.
inline KWubyte LowByteOfTruncated(float v)
{
    // As a float the lower literal rounds to -2147483648, so that value is turned away too; its
    // low byte is 0 in either case.
    if (!(v > -2147483649.0f && v < 2147483648.0f)) {
        return 0;
    }
    // Larger values wrap instead of saturating: 300.7 is cut to 300 and leaves 44.
    return static_cast<KWubyte>(static_cast<KWint>(v));
}

inline KWbool IsUnit(float v)
{
    return v >= 0.0f && v <= 1.0f;
}

inline float ClampUnit(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

inline float Max3(float a, float b, float c)
{
    const float ab = a > b ? a : b;
    return ab > c ? ab : c;
}

inline float Min3(float a, float b, float c)
{
    const float ab = a < b ? a : b;
    return ab < c ? ab : c;
}

inline float FromByte(KWubyte v)
{
    return static_cast<float>(v / 255.0);
}

// One colour channel of an HSL colour; x is a hue in degrees.
float HslChannel(float m1, float m2, float x)
{
    if (x > 360.0f) {
        x -= 360.0f;
    } else if (x < 0.0f) {
        x += 360.0f;
    }
    // The channel climbs from m1 to m2 over the first 60 degrees, holds m2 up to 180, falls back
    // to m1 by 240 and stays there.
    if (x < 60.0f) {
        return m1 + (m2 - m1) * x / 60.0f;
    }
    if (x < 180.0f) {
        return m2;
    }
    if (x < 240.0f) {
        return m1 + (m2 - m1) * (240.0f - x) / 60.0f;
    }
    return m1;
}

} // namespace

// ---------------------------------------------------------------------------

KWColor3ub::KWColor3ub(const KWColor3f& colour)
    : r(LowByteOfTruncated(KWRoundToDecimals(1, 255.0f * colour.r))),
      g(LowByteOfTruncated(KWRoundToDecimals(1, 255.0f * colour.g))),
      b(LowByteOfTruncated(KWRoundToDecimals(1, 255.0f * colour.b)))
{
}

void KWColor3ub::Set(const KWColor3f& colour)
{
    Set(colour.r, colour.g, colour.b);
}

// Truncates without the constructor's rounding: 0.9999 gives 254.97 and so 254 here, but 255
// there. Nothing is clamped, so 1.1 gives 280 and wraps to 24.
void KWColor3ub::Set(float red, float green, float blue)
{
    r = LowByteOfTruncated(red * 255.0f);
    g = LowByteOfTruncated(green * 255.0f);
    b = LowByteOfTruncated(blue * 255.0f);
}

// The tolerance applies to each channel separately, not to their sum. A negative one matches
// nothing, not even equal colours.
KWbool KWColor3ub::IsEqual(const KWColor3ub& other, KWint tolerance) const
{
    if (tolerance == 0) {
        return *this == other;
    }
    return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
           std::abs(b - other.b) <= tolerance;
}

void KWColor3ub::Invert()
{
    r = static_cast<KWubyte>(255 - r);
    g = static_cast<KWubyte>(255 - g);
    b = static_cast<KWubyte>(255 - b);
}

void KWColor3ub::Scale(float factor)
{
    KWubyte* const components[3] = {&r, &g, &b};
    for (KWubyte* c : components) {
        // The limits are tested before narrowing because the low byte alone would wrap: 200 scaled
        // by 1.5 is 300 and must give 255, not 44.
        const float product = *c * factor;
        if (product < 0.0f) {
            *c = 0;
        } else if (product > 255.0f) {
            *c = 255;
        } else {
            *c = LowByteOfTruncated(product);
        }
    }
}

// ---------------------------------------------------------------------------

KWColor3f::KWColor3f(const KWColor3ub& colour) : r(FromByte(colour.r)), g(FromByte(colour.g)), b(FromByte(colour.b)) {}

KWbool KWColor3f::IsValid() const
{
    return IsUnit(r) && IsUnit(g) && IsUnit(b);
}

void KWColor3f::Invert()
{
    r = 1.0f - r;
    g = 1.0f - g;
    b = 1.0f - b;
}

float KWColor3f::GetLuminance() const
{
    // The weights add up to 1, so a grey's luminance is its own channel value.
    return 0.2125f * r + 0.7154f * g + 0.0721f * b;
}

KWColor3f KWColor3f::GetContrastColor() const
{
    return GetLuminance() > 0.5f ? KWColor3f(KW_COLOR_BLACK) : KWColor3f(KW_COLOR_WHITE);
}

KWbool KWColor3f::SetHSV(float hue, float saturation, float value)
{
    const float s = ClampUnit(saturation);
    const float v = ClampUnit(value);
    // Tested before the hue, so that the hue of -1 which GetHSV reports for a grey can be set
    // again.
    if (s == 0.0f) {
        r = g = b = v;
        return true;
    }
    // A hue that is not a finite number has no sector.
    if (hue < 0.0f || !std::isfinite(hue)) {
        return false;
    }
    const float h = std::fmod(hue, 360.0f);
    const int i = static_cast<int>(h / 60.0f);
    const float f = h / 60.0f - static_cast<float>(i);
    const float p = (1.0f - s) * v;
    const float q = (1.0f - s * f) * v;
    const float t = (1.0f - (1.0f - f) * s) * v;
    // p is the lowest channel, q falls and t rises within the sector. Hue 90 with full saturation
    // and value has i = 1 and f = 0.5, giving (0.5, 1, 0).
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    return true;
}

void KWColor3f::GetHSV(float* hue, float* saturation, float* value) const
{
    const float max = Max3(r, g, b);
    const float min = Min3(r, g, b);
    float h = -1.0f;
    float s = 0.0f;
    if (max != 0.0f) {
        s = (max - min) / max;
        if (s != 0.0f) {
            const float d = max - min;
            if (r == max) {
                h = (g - b) / d;
            } else if (g == max) {
                h = 2.0f + (b - r) / d;
            } else {
                h = 4.0f + (r - g) / d;
            }
            h *= 60.0f;
            // Reds leaning to blue come out negative: (1, 0, 0.5) gives -30 and becomes 330.
            if (h < 0.0f) {
                h += 360.0f;
            }
        }
    }
    if (hue) {
        *hue = h;
    }
    if (saturation) {
        *saturation = s;
    }
    if (value) {
        *value = max;
    }
}

KWbool KWColor3f::SetHSL(float hue, float saturation, float lightness)
{
    const float s = ClampUnit(saturation);
    const float l = ClampUnit(lightness);
    if (s == 0.0f) {
        r = g = b = l;
        return true;
    }
    if (hue < -360.0f || hue > 360.0f) {
        return false;
    }
    // m2 and m1 are the highest and lowest channel, with the lightness as their mean: l = 0.25 and
    // s = 0.5 give 0.375 and 0.125.
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    r = HslChannel(m1, m2, hue + 120.0f);
    g = HslChannel(m1, m2, hue);
    b = HslChannel(m1, m2, hue - 120.0f);
    return true;
}

void KWColor3f::GetHSL(float* hue, float* saturation, float* lightness) const
{
    const float max = Max3(r, g, b);
    const float min = Min3(r, g, b);
    const float l = (max + min) / 2.0f;
    float h = 0.0f;
    float s = 0.0f;
    if (max != min) {
        const float d = max - min;
        s = l <= 0.5f ? d / (max + min) : d / (2.0f - max - min);
        const float dr = (max - r) / d;
        const float dg = (max - g) / d;
        const float db = (max - b) / d;
        // Ties: blue wins over green, green over red.
        h = (6.0f + db - dg) * 60.0f;
        if (g == max) {
            h = (2.0f + dr - db) * 60.0f;
        }
        if (b == max) {
            h = (4.0f + dg - dr) * 60.0f;
        }
        // Pure red is exactly 360 at this point and stays so, whereas GetHSV reports it as 0.
        if (h > 360.0f) {
            h -= 360.0f;
        } else if (h < 0.0f) {
            h += 360.0f;
        }
    }
    if (hue) {
        *hue = h;
    }
    if (saturation) {
        *saturation = s;
    }
    if (lightness) {
        *lightness = l;
    }
}

// ---------------------------------------------------------------------------

KWColor4f::KWColor4f(const KWColor3ub& colour)
    : r(FromByte(colour.r)), g(FromByte(colour.g)), b(FromByte(colour.b)), a(1.0f)
{
}

KWbool KWColor4f::IsValid() const
{
    return IsUnit(r) && IsUnit(g) && IsUnit(b) && IsUnit(a);
}

// Alpha is inverted as well, so an opaque colour becomes fully transparent.
void KWColor4f::Invert()
{
    r = 1.0f - r;
    g = 1.0f - g;
    b = 1.0f - b;
    a = 1.0f - a;
}
