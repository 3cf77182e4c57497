#pragma once

// The application's value mapper as the tests play it: linear, value v goes
// to the texture coordinate (v / 100, 0.5) and to the colour (v, 0, 0); the
// undefined value to (-1, -1).

#include "KWValueMapper.h"

#include <cfloat>

class LinearMapper : public KWValueMapper {
public:
    wvk::Vec2f GetTextureCoord(double value) const override
    {
        return value == DBL_MAX ? wvk::Vec2f(-1.0f, -1.0f) : wvk::Vec2f(static_cast<float>(value / 100.0), 0.5f);
    }
    wvk::Color3ub GetColor(double value) const override
    {
        return wvk::Color3ub(static_cast<unsigned char>(value), 0, 0);
    }
};
