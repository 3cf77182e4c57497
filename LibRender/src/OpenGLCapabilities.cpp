/*
 * Records which OpenGL flavour and version a context offers, and stores the driver's descriptive
 * strings. Desktop and ES support exclude each other: each configure call sets the flavour flag
 * that the version queries test first.
 */
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLInfo.h"

namespace wvk {

// Defaults to desktop 1.0 with no capability bits, the state a group returns to when
// uninitialised.
OpenGLCapabilities::OpenGLCapabilities()
    : m_capabilityBits(0), m_majorVersion(1), m_minorVersion(0), m_fixedFunction(false), m_openGLES(false) {}

bool OpenGLCapabilities::operator==(const OpenGLCapabilities& other) const {
    return m_capabilityBits == other.m_capabilityBits && m_majorVersion == other.m_majorVersion &&
           m_minorVersion == other.m_minorVersion && m_fixedFunction == other.m_fixedFunction &&
           m_openGLES == other.m_openGLES;
}

// The minor number counts only when the majors match: 3.1 satisfies 2.5, but 2.1 does not.
bool OpenGLCapabilities::versionAtLeast(unsigned int major, unsigned int minor) const {
    return m_majorVersion > major || (m_majorVersion == major && m_minorVersion >= minor);
}

bool OpenGLCapabilities::supportsOpenGLVer(unsigned int major, unsigned int minor) const {
    return !m_openGLES && versionAtLeast(major, minor);
}

bool OpenGLCapabilities::supportsOpenGLESVer(unsigned int major, unsigned int minor) const {
    return m_openGLES && versionAtLeast(major, minor);
}

void OpenGLCapabilities::configureOpenGLSupport(unsigned int major, unsigned int minor, bool fixedFunction) {
    m_majorVersion = major;
    m_minorVersion = minor;
    m_fixedFunction = fixedFunction;
    m_openGLES = false;
}

// Clears the fixed-function flag a former desktop setup may have left. Capability bits are kept,
// as in the desktop variant.
void OpenGLCapabilities::configureOpenGLESSupport(unsigned int major, unsigned int minor) {
    m_majorVersion = major;
    m_minorVersion = minor;
    m_fixedFunction = false;
    m_openGLES = true;
}

void OpenGLInfo::setOpenGLStrings(const String& version, const String& vendor, const String& renderer) {
    m_version = version;
    m_vendor = vendor;
    m_renderer = renderer;
}

} // namespace wvk
