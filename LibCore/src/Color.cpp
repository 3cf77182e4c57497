/*
 * Converts colours between named identifiers, bytes in 0..255 and floats in 0..1, with or without
 * alpha. Named colours start as bytes from one table, and the float types derive from those bytes
 * by dividing by 255. The way back to bytes differs by route: the converting constructors
 * truncate, while the byte getters of Color3f round.
 */
#include "wvk/Color.h"

#include "wvk/Assert.h"

namespace wvk {

namespace {

// Constant-initialised, so named colours work from any static initialiser.
constexpr unsigned char NAMED_COLORS[][3] = {
    {255, 0, 0},    {0, 255, 0},     {0, 0, 255},     {255, 255, 0},  {0, 255, 255}, {255, 0, 255},   {255, 255, 255},
    {0, 0, 0},      {192, 192, 192}, {128, 128, 128}, {64, 64, 64},   {165, 42, 42}, {220, 20, 60},   {0, 0, 139},
    {139, 139, 0},  {0, 139, 139},   {0, 100, 0},     {139, 0, 139},  {255, 140, 0}, {139, 0, 0},     {148, 0, 211},
    {255, 20, 147}, {34, 139, 34},   {255, 215, 0},   {173, 255, 47}, {75, 0, 130},  {128, 128, 0},   {255, 165, 0},
    {255, 69, 0},   {218, 112, 214}, {255, 192, 203}, {128, 0, 128},  {46, 139, 87}, {135, 206, 235}, {238, 130, 238},
    {154, 205, 50}, {81, 134, 148}};
// Ties the table to the enum: STEEL_TEAL must stay the last identifier, and a new one needs its
// row at the matching position. Only the count is checked here, not the order.
static_assert(sizeof(NAMED_COLORS) / sizeof(NAMED_COLORS[0]) == STEEL_TEAL + 1, "one row per ColorIdent");

// The table row of a named colour; black (and a report) for an unknown one.
Color3ub namedColor(ColorIdent colorIdent) {
    const int i = static_cast<int>(colorIdent);
    // An enum can hold a value outside its named constants through a cast, so the index is checked
    // before it reaches the table.
    if (i < 0 || i > STEEL_TEAL) {
        WVK_FAIL_MSG("Unknown ColorIdent");
        return Color3ub(0, 0, 0);
    }
    return Color3ub(NAMED_COLORS[i][0], NAMED_COLORS[i][1], NAMED_COLORS[i][2]);
}

float byteToFloat(unsigned char v) {
    return static_cast<float>(v) / 255.0f;
}

// 255 * x, truncated; outside 0..255 (and for NaN) kept defined by clamping.
unsigned char truncatedByte(float x) {
    const float v = 255.0f * x;
    // Written as a negation because every comparison with NaN is false; v < 0.0f would let NaN
    // through to the cast, which is undefined for it.
    if (!(v >= 0.0f)) return 0;
    // Values between 255 and 256 need no clamp, as truncation already gives 255.
    if (v >= 256.0f) return 255;
    return static_cast<unsigned char>(static_cast<int>(v));
}

// 255 * x + 0.5, truncated, then clamped to 0..255.
unsigned char roundedByte(float x) {
    // The added half makes truncation round to nearest: 0.5 gives 127.5 + 0.5 = 128, where
    // truncatedByte gives 127.
    const float v = 255.0f * x + 0.5f;
    if (!(v >= 0.0f)) return 0;
    if (v >= 256.0f) return 255;
    return static_cast<unsigned char>(static_cast<int>(v));
}

bool inUnitRange(float v) {
    return v >= 0.0f && v <= 1.0f;
}

} // namespace

Color3f::Color3f(ColorIdent colorIdent) : Color3f(namedColor(colorIdent)) {}

Color3f::Color3f(const Color3ub& other)
    : m_rgb{byteToFloat(other.r()), byteToFloat(other.g()), byteToFloat(other.b())} {}

Color3f& Color3f::operator=(ColorIdent colorIdent) {
    return *this = Color3f(colorIdent);
}

Color3f Color3f::fromByteColor(unsigned char r, unsigned char g, unsigned char b) {
    return Color3f(Color3ub(r, g, b));
}

// Components are stored unclamped, so values outside 0..1 can occur; those and NaN make the colour
// invalid.
bool Color3f::isValid() const {
    return inUnitRange(m_rgb[0]) && inUnitRange(m_rgb[1]) && inUnitRange(m_rgb[2]);
}

unsigned char Color3f::rByte() const {
    return roundedByte(m_rgb[0]);
}

unsigned char Color3f::gByte() const {
    return roundedByte(m_rgb[1]);
}

unsigned char Color3f::bByte() const {
    return roundedByte(m_rgb[2]);
}

Color3ub::Color3ub(ColorIdent colorIdent) : Color3ub(namedColor(colorIdent)) {}

// Truncates, so a component of 0.5 becomes 127 here but 128 through rByte(). Only 1.0 and above
// reach 255.
Color3ub::Color3ub(const Color3f& other)
    : m_rgb{truncatedByte(other.r()), truncatedByte(other.g()), truncatedByte(other.b())} {}

Color3ub& Color3ub::operator=(ColorIdent colorIdent) {
    return *this = namedColor(colorIdent);
}

// Named colours carry no alpha of their own and become fully opaque, here as 1.0 and in Color4ub
// as 255.
Color4f::Color4f(ColorIdent colorIdent) : Color4f(Color3f(colorIdent), 1.0f) {}

Color4f::Color4f(const Color4ub& other)
    : m_rgba{byteToFloat(other.r()), byteToFloat(other.g()), byteToFloat(other.b()), byteToFloat(other.a())} {}

bool Color4f::isValid() const {
    return inUnitRange(m_rgba[0]) && inUnitRange(m_rgba[1]) && inUnitRange(m_rgba[2]) && inUnitRange(m_rgba[3]);
}

Color4ub::Color4ub(ColorIdent colorIdent) : Color4ub(namedColor(colorIdent), 255) {}

Color4ub::Color4ub(const Color4f& other)
    : m_rgba{truncatedByte(other.r()), truncatedByte(other.g()), truncatedByte(other.b()), truncatedByte(other.a())} {}

} // namespace wvk
