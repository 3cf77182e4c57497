#pragma once

#include <cstdint>

namespace wvk {

// What an OpenGL context supports: version, pipeline kind and capability bits.
class OpenGLCapabilities {
public:
    enum Capability : uint32_t {
        FRAMEBUFFER_OBJECT = 1 // framebuffer objects and glGenerateMipmap
    };

    OpenGLCapabilities();

    bool operator==(const OpenGLCapabilities& other) const;
    bool operator!=(const OpenGLCapabilities& other) const { return !(*this == other); }

    // True when any bit of the argument is set.
    bool hasCapability(uint32_t capability) const { return (m_capabilityBits & capability) != 0; }
    void addCapability(uint32_t capability) { m_capabilityBits |= capability; }
    void removeCapability(uint32_t capability) { m_capabilityBits &= ~capability; }

    // OpenGL 2.0 or OpenGL ES 2.0 and later.
    bool supportsShaderBasedPipeline() const { return m_majorVersion > 1; }
    // Desktop OpenGL of at least that version.
    bool supportsOpenGLVer(unsigned int major, unsigned int minor) const;
    // OpenGL ES of at least that version.
    bool supportsOpenGLESVer(unsigned int major, unsigned int minor) const;

    unsigned int majorVersion() const { return m_majorVersion; }
    unsigned int minorVersion() const { return m_minorVersion; }
    bool supportsFixedFunction() const { return m_fixedFunction; }
    bool isOpenGLES() const { return m_openGLES; }
    bool isDesktopOpenGL() const { return !m_openGLES; }

    // Both keep the capability bits.
    void configureOpenGLSupport(unsigned int major, unsigned int minor, bool fixedFunction);
    void configureOpenGLESSupport(unsigned int major, unsigned int minor);

private:
    bool versionAtLeast(unsigned int major, unsigned int minor) const;

    uint32_t m_capabilityBits;
    uint32_t m_majorVersion;
    uint32_t m_minorVersion;
    bool m_fixedFunction;
    bool m_openGLES;
};

} // namespace wvk
