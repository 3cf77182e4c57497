/*
 * Keeps four descriptive strings as plain values, filled through two separate setters and handed
 * out by value, with no OpenGL call in the inline code.
 */
#pragma once

#include "wvk/String.h"

namespace wvk {

// The descriptive strings of an OpenGL implementation.
class OpenGLInfo {
public:
    // Until a setter runs, each getter returns a default-constructed String.
    OpenGLInfo() = default;

    String version() const { return m_version; }
    String vendor() const { return m_vendor; }
    String renderer() const { return m_renderer; }
    String backendDetails() const { return m_backendDetails; }

    void setOpenGLStrings(const String& version, const String& vendor, const String& renderer);
    // Replaces earlier details and leaves the other three strings untouched.
    void setBackendDetails(const String& details) { m_backendDetails = details; }

private:
    String m_version;
    String m_vendor;
    String m_renderer;
    String m_backendDetails;
};

} // namespace wvk
