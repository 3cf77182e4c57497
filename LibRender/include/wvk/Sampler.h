#pragma once

#include "wvk/Color.h"
#include "wvk/Object.h"

namespace wvk {

// How a texture is sampled: wrap modes, filters and border colour. Applied to
// a bound texture by Texture::setupTextureParamsFromSampler.
class Sampler : public Object {
public:
    // The enumerations have a fixed underlying type: values outside them are
    // mapped to fallbacks or reported, never undefined.
    enum WrapMode : int { REPEAT = 0, CLAMP_TO_EDGE = 1, CLAMP_TO_BORDER = 2, MIRRORED_REPEAT = 3 };

    // Not the order of the fixed-function texture's filters.
    enum Filter : int {
        NEAREST = 0,
        LINEAR = 1,
        NEAREST_MIPMAP_NEAREST = 2,
        LINEAR_MIPMAP_NEAREST = 3,
        NEAREST_MIPMAP_LINEAR = 4,
        LINEAR_MIPMAP_LINEAR = 5
    };

    Sampler();

    // Sets both S and T.
    void setWrapMode(WrapMode wrapMode);
    void setWrapModeS(WrapMode wrapMode) { m_wrapModeS = wrapMode; }
    void setWrapModeT(WrapMode wrapMode) { m_wrapModeT = wrapMode; }
    void setMinFilter(Filter minFilter) { m_minFilter = minFilter; }
    // Only NEAREST or LINEAR; another value is reported and still stored.
    void setMagFilter(Filter magFilter);
    void setBorderColor(const Color4f& borderColor) { m_borderColor = borderColor; }

    WrapMode wrapModeS() const { return m_wrapModeS; }
    WrapMode wrapModeT() const { return m_wrapModeT; }
    Filter minFilter() const { return m_minFilter; }
    Filter magFilter() const { return m_magFilter; }
    const Color4f& borderColor() const { return m_borderColor; }

private:
    WrapMode m_wrapModeS;
    WrapMode m_wrapModeT;
    Filter m_minFilter;
    Filter m_magFilter;
    Color4f m_borderColor;
};

} // namespace wvk
