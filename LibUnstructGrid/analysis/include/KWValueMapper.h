#pragma once

// Supplied by the application: turns scalar values into texture coordinates
// on its colour texture and into colours. The undefined value DBL_MAX is
// passed on like any other.

#include "wvk/Color.h"
#include "wvk/Vector2.h"

class KWValueMapper {
public:
    virtual ~KWValueMapper() {}
    virtual wvk::Vec2f GetTextureCoord(double value) const = 0;
    virtual wvk::Color3ub GetColor(double value) const = 0;
};
