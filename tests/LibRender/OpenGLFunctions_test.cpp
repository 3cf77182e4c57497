/*
 * Pins down the order of the entry points in the function table, the results of the empty table,
 * and the rules of the capabilities record. The entry names are produced from the same macro lists
 * that the library headers provide and are compared with lists written out by hand, so a moved or
 * missing entry shows up as a mismatch. The remaining tests work on plain objects, with no context
 * group or recording table. They check what a caller gets when no OpenGL is present, how versions
 * are compared, and which changes keep the capability bits.
 */
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace open_gl_functions_test {
namespace {

// Turns one list entry into its quoted name and a comma. The list macros apply it to their entries
// in turn, so the vectors below get the names in the order of the lists. The other three
// parameters are ignored here.
#define NAME_OF_ENTRY(result, name, params, args) #name,
const std::vector<std::string> s_entryNames = {WVK_OPENGL_FUNCTIONS(NAME_OF_ENTRY)};
// Fixed-function entries come from a list of their own and are checked less strictly, by relative
// order and not by slot.
const std::vector<std::string> s_ffEntryNames = {WVK_OPENGL_FF_FUNCTIONS(NAME_OF_ENTRY)};
#undef NAME_OF_ENTRY

// The called entry points in slot order; "-" marks a slot nothing calls.
const std::vector<std::string> s_calledSlots = {"glDisable",
                                                "glEnable",
                                                "glGetError",
                                                "glIsEnabled",
                                                "glGetIntegerv",
                                                "glViewport",
                                                "glClearColor",
                                                "glClearDepth",
                                                "glStencilMask",
                                                "glClearStencil",
                                                "glScissor",
                                                "glClear",
                                                "-",
                                                "-",
                                                "glVertexAttribPointer",
                                                "glEnableVertexAttribArray",
                                                "glDisableVertexAttribArray",
                                                "-",
                                                "glDrawElements",
                                                "glDrawRangeElements",
                                                "glUniform1f",
                                                "glUniform1i",
                                                "glUniform1fv",
                                                "glUniform1iv",
                                                "glUniform2fv",
                                                "glUniform3fv",
                                                "glUniform4fv",
                                                "glUniformMatrix3fv",
                                                "glUniformMatrix4fv",
                                                "glBindBuffer",
                                                "glGenBuffers",
                                                "glDeleteBuffers",
                                                "glBufferData",
                                                "glCreateShader",
                                                "glDeleteShader",
                                                "glShaderSource",
                                                "glCompileShader",
                                                "glIsShader",
                                                "glGetShaderInfoLog",
                                                "glGetShaderiv",
                                                "glCreateProgram",
                                                "glDeleteProgram",
                                                "glAttachShader",
                                                "glLinkProgram",
                                                "glValidateProgram",
                                                "glIsProgram",
                                                "glUseProgram",
                                                "glGetProgramInfoLog",
                                                "glGetProgramiv",
                                                "glGetUniformLocation",
                                                "glGetActiveUniform",
                                                "glGetAttribLocation",
                                                "glBindAttribLocation",
                                                "glGenTextures",
                                                "glDeleteTextures",
                                                "glTexImage2D",
                                                "glGenerateMipmap",
                                                "glTexParameteri",
                                                "glTexParameterfv",
                                                "glBindTexture",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "glDepthMask",
                                                "glColorMask",
                                                "-",
                                                "-",
                                                "glLineWidth",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "-",
                                                "glGenRenderbuffers",
                                                "glDeleteRenderbuffers",
                                                "-",
                                                "-",
                                                "-",
                                                "glGenFramebuffers",
                                                "glDeleteFramebuffers",
                                                "-",
                                                "-",
                                                "-",
                                                "glCheckFramebufferStatus",
                                                "-",
                                                "glVertexAttribIPointer",
                                                "glTexImage2DMultisample"};

// Unlike the slot list, this one has no marks for entries that nothing calls. The table may hold
// others in between, but these have to appear in this order.
const std::vector<std::string> s_calledFF = {"glBegin",
                                             "glEnd",
                                             "glVertex3fv",
                                             "glNormal3fv",
                                             "glColor3ubv",
                                             "glColor3fv",
                                             "glTexCoord2fv",
                                             "glVertexPointer",
                                             "glNormalPointer",
                                             "glTexCoordPointer",
                                             "glColorPointer",
                                             "glEnableClientState",
                                             "glDisableClientState",
                                             "glColorMaterial",
                                             "glMatrixMode",
                                             "glLoadMatrixd",
                                             "glMultMatrixf",
                                             "glPushMatrix",
                                             "glPopMatrix",
                                             "gluBuild2DMipmaps"};

TEST(OpenGLFunctions, TableHoldsTheEntryPointsInSlotOrder) {
    // Both sizes are asserted before the loop, which uses one index for the two vectors.
    ASSERT_EQ(s_entryNames.size(), 94u);
    ASSERT_EQ(s_calledSlots.size(), 94u);
    size_t unused = 0;
    for (size_t i = 0; i < s_entryNames.size(); ++i) {
        // A marked slot may hold another name, but not one that the list expects elsewhere. This
        // catches a called function that has slipped into an unused position.
        if (s_calledSlots[i] == "-") {
            ++unused;
            // A slot nothing calls must not hold a function the library calls.
            EXPECT_EQ(std::count(s_calledSlots.begin(), s_calledSlots.end(), s_entryNames[i]), 0) << s_entryNames[i];
        } else {
            EXPECT_EQ(s_entryNames[i], s_calledSlots[i]) << "slot " << i;
        }
    }
    // Of the 94 slots 27 are marked, which leaves 67 compared by name. The total fails if a mark
    // is added or lost in the list.
    EXPECT_EQ(unused, 27u);

    // The fixed-function entry points the library calls keep their order.
    size_t next = 0;
    // A single pass looks for the expected names as a subsequence. If glEnd came before glBegin,
    // glEnd would be skipped, glBegin would raise next to 1, and next would stay there instead of
    // reaching 20.
    for (const std::string& name : s_ffEntryNames) {
        // The bounds test has to come first: once the last name has matched, next equals the size
        // and indexing with it would read past the end.
        if (next < s_calledFF.size() && name == s_calledFF[next]) ++next;
    }
    EXPECT_EQ(next, s_calledFF.size());
    // The order check alone would accept further entries after the last expected one, so the end
    // of the list is pinned separately.
    EXPECT_EQ(s_ffEntryNames.back(), "gluBuild2DMipmaps");
}

TEST(OpenGLFunctions, NullTableGivesTheDocumentedResults) {
    // Calls go through the base class pointer, as they do for a caller that does not know which
    // table is installed.
    std::unique_ptr<wvk::OpenGLFunctions> gl(new wvk::OpenGLFunctions_null);
    EXPECT_EQ(gl->glGetError(), 0u);
    EXPECT_EQ(gl->glIsEnabled(0x0B20), 1);
    EXPECT_EQ(gl->glIsShader(7), 1);
    EXPECT_EQ(gl->glIsProgram(7), 1);
    // The two creation calls differ: a shader gets the name 1, but a program gets 0, which callers
    // treat as a failed creation.
    EXPECT_EQ(gl->glCreateShader(0x8B31), 1u);
    EXPECT_EQ(gl->glCreateProgram(), 0u);
    // Both lookups answer 0 for whatever name is asked. In OpenGL 0 is a usable location, and a
    // name that is not found gives -1, so callers do not see a lookup failure here.
    EXPECT_EQ(gl->glGetUniformLocation(1, "wvku_color"), 0);
    EXPECT_EQ(gl->glGetAttribLocation(1, "wvka_vertex"), 0);
    EXPECT_EQ(gl->glCheckFramebufferStatus(0x8D40), 0x8CD5u);
    // There are no fixed-function or extension tables behind this one, so callers have to test
    // these pointers before using them.
    EXPECT_EQ(gl->fixedFunction(), nullptr);
    EXPECT_EQ(gl->extensionFunctions(), nullptr);
    EXPECT_EQ(gl->glGetString(0x1F02), nullptr);

    // Out-parameters stay as the caller set them.
    GLuint name = 0;
    // The four generators share one variable that starts at 0. A caller that sets its name to 0
    // beforehand can recognise that it got none; an uninitialised variable would look like a name.
    gl->glGenBuffers(1, &name);
    gl->glGenTextures(1, &name);
    gl->glGenRenderbuffers(1, &name);
    gl->glGenFramebuffers(1, &name);
    EXPECT_EQ(name, 0u);
    // Starts at a value that a status query would hardly return, so that a stray write of 0 or 1
    // shows.
    GLint value = -5;
    gl->glGetIntegerv(0x0D33, &value);
    gl->glGetShaderiv(1, 0x8B81, &value);
    gl->glGetProgramiv(1, 0x8B82, &value);
    EXPECT_EQ(value, -5);
    // The buffer and the length start with recognisable contents. Both must survive, so a caller
    // that prints the log has to terminate its buffer beforehand.
    char log[4] = {'x', 'y', 'z', '\0'};
    GLsizei length = 9;
    gl->glGetShaderInfoLog(1, 4, &length, log);
    EXPECT_EQ(length, 9);
    EXPECT_STREQ(log, "xyz");

    // Drawing calls do nothing (and reach no memory).
    gl->glDrawElements(4, 3, 0x1405, nullptr);
    gl->glBufferData(0x8892, 1024, nullptr, 0x88E4);
    gl->glLineWidth(2.0f);
}

TEST(OpenGLFunctions, NullInitializeReportsDesktop20AndKeepsCapabilityBits) {
    wvk::OpenGLFunctions_null gl;
    wvk::OpenGLCapabilities capabilities;
    // The record starts as ES 3.1 so that initialisation has to change the version and the ES
    // flag. Starting from the default record would leave the ES flag untested.
    capabilities.configureOpenGLESSupport(3, 1);
    // One named bit and one plain bit are set, to show that the bits are kept whatever they mean.
    capabilities.addCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT | 4u);
    wvk::OpenGLInfo info;
    // The context may be null here, since this table makes no use of one.
    ASSERT_TRUE(gl.initialize(nullptr, &capabilities, &info));

    EXPECT_EQ(capabilities.majorVersion(), 2u);
    EXPECT_EQ(capabilities.minorVersion(), 0u);
    EXPECT_TRUE(capabilities.isDesktopOpenGL());
    EXPECT_FALSE(capabilities.supportsFixedFunction());
    // Configuring replaces the version and the flags but leaves the bits alone, so bits set before
    // initialisation are still there after it.
    EXPECT_TRUE(capabilities.hasCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT));
    EXPECT_TRUE(capabilities.hasCapability(4u));
    EXPECT_EQ(info.version(), "2.0");
    EXPECT_EQ(info.vendor(), "NA");
    EXPECT_EQ(info.renderer(), "NA");
    EXPECT_EQ(info.backendDetails(), "NullFunctions");
}

TEST(OpenGLCapabilities, DefaultIsDesktop10WithoutBits) {
    const wvk::OpenGLCapabilities c;
    EXPECT_EQ(c.majorVersion(), 1u);
    EXPECT_EQ(c.minorVersion(), 0u);
    EXPECT_FALSE(c.supportsFixedFunction());
    EXPECT_TRUE(c.isDesktopOpenGL());
    EXPECT_FALSE(c.isOpenGLES());
    // Asks with all bits at once; a record without bits has none of them in common with the mask.
    EXPECT_FALSE(c.hasCapability(0xFFFFFFFFu));
    // Version 1.0 is too old for shaders, while the records of 2.0 and later in the next test have
    // them.
    EXPECT_FALSE(c.supportsShaderBasedPipeline());
    EXPECT_TRUE(c.supportsOpenGLVer(1, 0));
    // The version number would be enough, but a desktop record answers no to the ES question.
    EXPECT_FALSE(c.supportsOpenGLESVer(1, 0));
}

TEST(OpenGLCapabilities, VersionChecksTellDesktopFromES) {
    // The first three members configure the record, the next two are the version asked for, and
    // the last two are the expected answers to the desktop and the ES question.
    struct Case {
        unsigned int major, minor;
        bool es;
        unsigned int askMajor, askMinor;
        bool desktopResult, esResult;
    };
    // The major version decides first and the minor version counts only when the majors are equal:
    // 4.0 satisfies 3.3 although 0 is less than 3, while 3.2 does not. The last row is ES 2.0
    // asked for 3.0, which fails both checks.
    const Case cases[] = {
        {4, 0, false, 3, 3, true, false}, // greater major version
        {3, 2, false, 3, 3, false, false}, // same major, smaller minor
        {3, 3, false, 3, 3, true, false}, // equal
        {2, 0, true, 2, 0, false, true}, // ES answers only the ES check
        {3, 0, true, 2, 0, false, true},   {2, 0, true, 3, 0, false, false},
    };
    for (const Case& k : cases) {
        wvk::OpenGLCapabilities c;
        if (k.es) {
            c.configureOpenGLESSupport(k.major, k.minor);
        } else {
            c.configureOpenGLSupport(k.major, k.minor, true);
        }
        // Adds the configured version to a failure message, since the rows share the same
        // expectations.
        SCOPED_TRACE(std::to_string(k.major) + "." + std::to_string(k.minor) + (k.es ? " ES" : ""));
        EXPECT_EQ(c.supportsOpenGLVer(k.askMajor, k.askMinor), k.desktopResult);
        EXPECT_EQ(c.supportsOpenGLESVer(k.askMajor, k.askMinor), k.esResult);
        // Holds for every row, as the configured versions are 2.0 or later, on desktop and ES
        // alike.
        EXPECT_TRUE(c.supportsShaderBasedPipeline());
        EXPECT_EQ(c.isDesktopOpenGL(), !k.es);
    }
}

TEST(OpenGLCapabilities, ConfigureKeepsBitsAndEqualityComparesAllFields) {
    wvk::OpenGLCapabilities a;
    a.addCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT);
    a.configureOpenGLSupport(3, 3, true);
    EXPECT_TRUE(a.supportsFixedFunction());
    // Switching to ES drops the fixed-function flag set just before but keeps the framebuffer bit.
    a.configureOpenGLESSupport(3, 3);
    EXPECT_FALSE(a.supportsFixedFunction()) << "ES has no fixed-function pipeline";
    EXPECT_TRUE(a.hasCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT));
    // Clears the last bit, so that the comparisons below start from a record with version 3.3, the
    // ES flag and nothing else.
    a.removeCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT);
    EXPECT_FALSE(a.hasCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT));

    wvk::OpenGLCapabilities b;
    b.configureOpenGLSupport(3, 3, false);
    // Both records say 3.3, without fixed function and without bits, so the ES flag alone makes
    // them unequal.
    EXPECT_NE(a, b) << "records differing only in the ES flag";
    b.configureOpenGLESSupport(3, 3);
    EXPECT_EQ(a, b);
    // A single extra bit is enough to make records with the same version and flags unequal.
    b.addCapability(2u);
    EXPECT_NE(a, b);
    wvk::OpenGLCapabilities c = b;
    EXPECT_EQ(c, b);
    // Both copies become desktop 3.3 and keep the bit inherited from b, so the last argument is
    // all that separates c from d.
    c.configureOpenGLSupport(3, 3, true);
    wvk::OpenGLCapabilities d = c;
    d.configureOpenGLSupport(3, 3, false);
    EXPECT_NE(c, d) << "records differing only in the fixed-function flag";
}

} // namespace
} // namespace open_gl_functions_test
