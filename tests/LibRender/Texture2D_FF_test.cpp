/*
 * Runs wvk::Texture2D_FF against a scripted OpenGL table and checks how it uploads an image, which
 * parameters it sets and when it gives its texture up. A test builds a TextureGroup for a chosen
 * OpenGL version, calls setupTexture() and compares the recorded calls, the captured log lines and
 * the recorded assertions. calls() includes the glGetError checks, while callsWithoutErrorChecks()
 * leaves them out where their position does not matter. Reading the calls or the assertions
 * empties the record; the log lines pile up for the life of their capture.
 */
#include "TextureTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/OpenGLResourceManager.h"
#include "wvk/Texture2D_FF.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texture2_d_ff_test {
namespace {

using wvk::Texture2D_FF;

typedef std::vector<std::string> Calls;

// One message for two causes: a platform without the utility library, and a context whose fixed
// function table is missing.
const char* const UNSUPPORTED_LINE = "1:qen.wvk.OpenGL:gluBuild2DMipmaps() not supported on this platform";

std::string TexParameter(GLenum target, GLenum name, GLint value) {
    return Call("glTexParameteri", target, name, value);
}

TEST(Texture2D_FF, FilterEnumerationMapsToOpenGL) {
    AssertRecorder recorder(0);
    // Listed in the order of the Filter enumeration, since the loop uses the index as the
    // enumerator. The first two sample one level only, so mipmap filters begin at index 2.
    const GLint expected[] = {GL_NEAREST,
                              GL_LINEAR,
                              GL_NEAREST_MIPMAP_NEAREST,
                              GL_NEAREST_MIPMAP_LINEAR,
                              GL_LINEAR_MIPMAP_NEAREST,
                              GL_LINEAR_MIPMAP_LINEAR};
    for (int filter = 0; filter < 6; ++filter) {
        EXPECT_EQ(Texture2D_FF::filterOpenGL(static_cast<Texture2D_FF::Filter>(filter)), expected[filter]);
        EXPECT_EQ(Texture2D_FF::isMipmapFilter(static_cast<Texture2D_FF::Filter>(filter)), filter >= 2);
    }
    EXPECT_TRUE(recorder.take().empty());

    // The values just past each end of the enumeration. They fall back to linear filtering without
    // mipmaps, and the two calls together give a single report.
    for (int filter : {6, -1}) {
        EXPECT_EQ(Texture2D_FF::filterOpenGL(static_cast<Texture2D_FF::Filter>(filter)), GL_LINEAR);
        EXPECT_FALSE(Texture2D_FF::isMipmapFilter(static_cast<Texture2D_FF::Filter>(filter)));
        EXPECT_EQ(recorder.take(), Calls{"ASSERT:  'Unhandled filter enum'"});
    }
}

// Which road the upload takes, by image size, version and mipmap wish.
TEST(Texture2D_FF, SetupChoosesTheUploadByVersionSizeAndMipmaps) {
    // Mipmaps are wanted with MIPMAP_ON, or with MIPMAP_AUTO and a mipmap filter. From desktop 1.4
    // OpenGL generates them itself; at 1.3 the utility library has to. It also takes sizes that
    // are not powers of two before 2.0, as it rescales them: 100 x 100 at 1.5 goes there even with
    // mipmaps off. ES 1.1 has no such library, so both needs fail there.
    enum Road { PLAIN, GENERATE_MIPMAP, UTILITY_LIBRARY, UNSUPPORTED };
    struct Case {
        const char* name;
        wvk::OpenGLCapabilities caps;
        unsigned int width, height;
        Texture2D_FF::MipmapMode mode;
        Texture2D_FF::Filter minFilter;
        Road road;
    };
    const Texture2D_FF::Filter mipmapFilter = Texture2D_FF::NEAREST_MIPMAP_LINEAR;
    const Case cases[] = {
        {"2.1, auto, mipmap filter", DesktopCaps(2, 1, false), 256, 128, Texture2D_FF::MIPMAP_AUTO, mipmapFilter,
         GENERATE_MIPMAP},
        {"1.3, auto, mipmap filter", DesktopCaps(1, 3, false), 256, 128, Texture2D_FF::MIPMAP_AUTO, mipmapFilter,
         UTILITY_LIBRARY},
        {"1.5, not power of two, off", DesktopCaps(1, 5, false), 100, 100, Texture2D_FF::MIPMAP_OFF,
         Texture2D_FF::LINEAR, UTILITY_LIBRARY},
        {"1.3, auto, plain filter", DesktopCaps(1, 3, false), 64, 32, Texture2D_FF::MIPMAP_AUTO, Texture2D_FF::LINEAR,
         PLAIN},
        {"1.4, on", DesktopCaps(1, 4, false), 64, 32, Texture2D_FF::MIPMAP_ON, Texture2D_FF::NEAREST, GENERATE_MIPMAP},
        {"2.0, off", DesktopCaps(2, 0, false), 64, 64, Texture2D_FF::MIPMAP_OFF, mipmapFilter, PLAIN},
        {"2.0, not power of two, on", DesktopCaps(2, 0, false), 100, 30, Texture2D_FF::MIPMAP_ON, Texture2D_FF::LINEAR,
         GENERATE_MIPMAP},
        {"ES 1.1, not power of two", EsCaps(1, 1, false), 100, 100, Texture2D_FF::MIPMAP_OFF, Texture2D_FF::LINEAR,
         UNSUPPORTED},
        {"ES 1.1, mipmaps", EsCaps(1, 1, false), 64, 64, Texture2D_FF::MIPMAP_ON, Texture2D_FF::LINEAR, UNSUPPORTED},
        {"ES 1.1, no mipmaps", EsCaps(1, 1, false), 64, 64, Texture2D_FF::MIPMAP_AUTO, Texture2D_FF::LINEAR, PLAIN},
        {"ES 2.0, not power of two", EsCaps(2, 0, false), 100, 100, Texture2D_FF::MIPMAP_AUTO, Texture2D_FF::NEAREST,
         PLAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertRecorder recorder(0);
        LogCapture log("qen.wvk.OpenGL", 1);
        TextureGroup fake(c.caps);
        // The table is present in every case, ES included, so an unsupported result comes from the
        // version and not from a missing table.
        fake.gl->hasFixedFunction = true;
        wvk::ref<wvk::TextureImage> image = MakeCountingImage(c.width, c.height);
        wvk::ref<Texture2D_FF> texture = new Texture2D_FF(image.p(), c.mode);
        texture->setMinFilter(c.minFilter);

        const bool ok = texture->setupTexture(fake.context.p());
        EXPECT_EQ(ok, c.road != UNSUPPORTED);
        const GLsizei w = static_cast<GLsizei>(c.width);
        const GLsizei h = static_cast<GLsizei>(c.height);
        // Every road starts like this, the unsupported one too: the texture is named and bound
        // before the upload is chosen, so a failure has a name to give back.
        Calls expected = {"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 1)};
        switch (c.road) {
        case GENERATE_MIPMAP:
            // The parameter has to come before the upload, because OpenGL builds the smaller
            // levels when the base level is written. The upload itself is the plain one, hence the
            // fall through.
            expected.push_back(TexParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1));
            [[fallthrough]];
        case PLAIN:
            expected.push_back(
                Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, Bytes(image.p())));
            break;
        case UTILITY_LIBRARY:
            expected.push_back(
                Call("gluBuild2DMipmaps", GL_TEXTURE_2D, 4, w, h, GL_RGBA, GL_UNSIGNED_BYTE, Bytes(image.p())));
            break;
        case UNSUPPORTED:
            // The generated name is released again, so that a failed setup leaves no texture
            // behind in OpenGL.
            expected.push_back(Call("glDeleteTextures", 1, GLName{1}));
            break;
        }
        EXPECT_EQ(fake.callsWithoutErrorChecks(), expected);
        EXPECT_EQ(texture->textureOglId(), ok ? 1u : 0u);
        EXPECT_EQ(log.lines(), c.road == UNSUPPORTED ? Calls{UNSUPPORTED_LINE} : Calls{});
        EXPECT_TRUE(recorder.take().empty());
        if (ok) texture->deleteTexture(fake.context.p());
    }
}

TEST(Texture2D_FF, UtilityLibraryCallSequenceAndTheMissingSubTable) {
    AssertRecorder recorder(0);
    LogCapture log("qen.wvk.OpenGL", 1);
    TextureGroup fake(DesktopCaps(1, 3, false));
    fake.gl->hasFixedFunction = true;
    wvk::ref<wvk::TextureImage> image = MakeCountingImage(4, 4);
    wvk::ref<Texture2D_FF> texture = new Texture2D_FF(image.p(), Texture2D_FF::MIPMAP_ON);
    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    // Errors are checked three times: on entry, after the bind and after the upload. The failure
    // test below relies on this order when it scripts an error for the third check.
    EXPECT_EQ(fake.calls(),
              (Calls{"glGetError()", "glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 1), "glGetError()",
                     Call("gluBuild2DMipmaps", GL_TEXTURE_2D, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, Bytes(image.p())),
                     "glGetError()"}));
    texture->deleteTexture(fake.context.p());
    EXPECT_EQ(fake.calls(), (Calls{Call("glDeleteTextures", 1, GLName{1}), "glGetError()"}));
    EXPECT_EQ(texture->textureOglId(), 0u);
    // With the name already back at 0 a second deletion reaches no OpenGL function.
    texture->deleteTexture(fake.context.p());
    EXPECT_TRUE(fake.calls().empty());

    // Without the sub-table the utility library is out of reach.
    fake.gl->hasFixedFunction = false;
    // The same object can be set up again after a deletion and gets a new name, 2, which this
    // failure then gives back.
    EXPECT_FALSE(texture->setupTexture(fake.context.p()));
    EXPECT_EQ(recorder.take(), Calls{"glff"});
    EXPECT_EQ(log.lines(), Calls{UNSUPPORTED_LINE});
    EXPECT_EQ(fake.callsWithoutErrorChecks(), (Calls{"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 2),
                                                     Call("glDeleteTextures", 1, GLName{2})}));
    EXPECT_EQ(texture->textureOglId(), 0u);
}

TEST(Texture2D_FF, SetupFailuresLeaveNoTexture) {
    LogCapture log("qen.wvk.OpenGL", 1);
    TextureGroup fake(DesktopCaps(1, 3, false));
    fake.gl->hasFixedFunction = true;
    wvk::ref<Texture2D_FF> texture = new Texture2D_FF(MakeCountingImage(4, 4).p(), Texture2D_FF::MIPMAP_ON);

    // OpenGL refuses the upload.
    fake.gl->log.pushErrors({0, 0, GL_OUT_OF_MEMORY});
    EXPECT_FALSE(texture->setupTexture(fake.context.p()));
    EXPECT_EQ(fake.callsWithoutErrorChecks().back(), Call("glDeleteTextures", 1, GLName{1}));
    EXPECT_EQ(log.lines(), Calls{"1:qen.wvk.OpenGL:Operation: Setup texture\nOGL(GL_OUT_OF_MEMORY): "});
    EXPECT_EQ(texture->textureOglId(), 0u);

    // The utility library refuses it (GLU_INVALID_VALUE): no OpenGL error, still a failure.
    fake.gl->log.results["gluBuild2DMipmaps"].push_back(100901);
    EXPECT_FALSE(texture->setupTexture(fake.context.p()));
    EXPECT_EQ(fake.callsWithoutErrorChecks().back(), Call("glDeleteTextures", 1, GLName{2}));
    // The first line is the one from the refused upload above; this failure added the second.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines().back(),
              "1:qen.wvk.OpenGL:Operation: Setup texture\ngluBuild2DMipmaps() failed with GLU error 100901");
    EXPECT_EQ(texture->textureOglId(), 0u);

    // No image to upload.
    AssertRecorder recorder(0);
    wvk::ref<Texture2D_FF> empty = new Texture2D_FF(nullptr, Texture2D_FF::MIPMAP_OFF);
    EXPECT_FALSE(empty->setupTexture(fake.context.p()));
    EXPECT_EQ(recorder.take(), Calls{"m_image.notNull()"});
    // The missing image is noticed only after the texture was named and bound, so that name has to
    // be deleted as well.
    EXPECT_EQ(fake.callsWithoutErrorChecks(), (Calls{"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 3),
                                                     Call("glDeleteTextures", 1, GLName{3})}));
}

// Settings that change what the OpenGL texture must hold drop it; the
// resource manager then deletes it as an orphan.
TEST(Texture2D_FF, SettersDropTheTextureOnlyWhenItMustBeRebuilt) {
    AssertRecorder recorder(0);
    TextureGroup fake(DesktopCaps(2, 1, false));
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::ref<Texture2D_FF> texture = new Texture2D_FF(MakeCountingImage(4, 4).p(), Texture2D_FF::MIPMAP_AUTO);
    // The default minification filter uses mipmaps, so a plain one is set first; otherwise the
    // next change of filter would already drop the texture.
    texture->setMinFilter(Texture2D_FF::LINEAR);
    ASSERT_TRUE(texture->setupTexture(ctx));
    const GLuint name = texture->textureOglId();

    // Wrap mode and filters are texture parameters and can change without a new upload, as long as
    // the need for mipmaps stays the same.
    texture->setMinFilter(Texture2D_FF::NEAREST);
    texture->setWrapMode(Texture2D_FF::CLAMP);
    texture->setMagFilter(Texture2D_FF::NEAREST);
    EXPECT_EQ(texture->textureOglId(), name) << "neither filter uses mipmaps";
    // In automatic mode this filter needs mipmap levels that the existing texture was built
    // without, so the name is given up at once.
    texture->setMinFilter(Texture2D_FF::LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texture->textureOglId(), 0u);
    EXPECT_EQ(texture->minFilter(), Texture2D_FF::LINEAR_MIPMAP_LINEAR);
    fake.calls();
    // The setters take no context and so cannot delete anything in OpenGL. The old name waits in
    // the resource manager until this call, made with a context, deletes it.
    ctx->resourceManager()->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(fake.calls(), Calls{Call("glDeleteTextures", 1, GLName{name})});

    // Switching mipmaps on or off explicitly drops it once; the filter then no longer matters.
    ASSERT_TRUE(texture->setupTexture(ctx));
    // The texture has mipmaps already, through the automatic mode and its filter, but leaving that
    // mode for an explicit one still drops it.
    texture->setMipmapGeneration(true);
    EXPECT_EQ(texture->mipmapMode(), Texture2D_FF::MIPMAP_ON);
    EXPECT_EQ(texture->textureOglId(), 0u);
    ASSERT_TRUE(texture->setupTexture(ctx));
    // Asking for the mode already in force changes nothing. The plain filter set next does not
    // either, since the explicit mode no longer looks at the filter.
    texture->setMipmapGeneration(true);
    texture->setMinFilter(Texture2D_FF::NEAREST);
    EXPECT_NE(texture->textureOglId(), 0u);
    texture->setMipmapGeneration(false);
    EXPECT_EQ(texture->mipmapMode(), Texture2D_FF::MIPMAP_OFF);
    EXPECT_EQ(texture->textureOglId(), 0u);

    ASSERT_TRUE(texture->setupTexture(ctx));
    wvk::ref<wvk::TextureImage> other = MakeCountingImage(2, 2);
    texture->setImage(other.p());
    EXPECT_EQ(texture->image(), other.p());
    EXPECT_EQ(texture->textureOglId(), 0u);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Texture2D_FF, TextureParametersFromWrapModeAndFilters) {
    AssertRecorder recorder(0);
    TextureGroup fake(DesktopCaps(2, 1, false));
    wvk::ref<Texture2D_FF> texture = new Texture2D_FF(MakeCountingImage(4, 4).p(), Texture2D_FF::MIPMAP_AUTO);
    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    fake.calls();

    texture->setupTextureParams(fake.context.p());
    // The binding is queried first, because the parameters act on the bound texture and the method
    // asserts that this one is bound. The rest are the defaults: repeat in both directions, a
    // mipmap filter for minification and linear magnification.
    EXPECT_EQ(fake.calls(), (Calls{Call("glGetIntegerv", GL_TEXTURE_BINDING_2D, static_cast<GLint*>(nullptr)),
                                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT),
                                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT),
                                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR),
                                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR), "glGetError()"}));

    struct Case {
        int wrap;
        GLint glWrap;
    };
    // Only the value 1 clamps. Values outside the enumeration, 2 and -1, repeat like 0 and raise
    // no assertion, unlike an unknown filter.
    for (const Case& c : {Case{1, GL_CLAMP}, Case{0, GL_REPEAT}, Case{2, GL_REPEAT}, Case{-1, GL_REPEAT}}) {
        texture->setWrapMode(static_cast<Texture2D_FF::WrapMode>(c.wrap));
        texture->setupTextureParams(fake.context.p());
        const Calls calls = fake.callsWithoutErrorChecks();
        // Binding query, two wrap parameters, two filters. The indices below depend on this order,
        // so a different count ends the test before they are used.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[1], TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.glWrap)) << c.wrap;
        EXPECT_EQ(calls[2], TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.glWrap)) << c.wrap;
    }
    EXPECT_TRUE(recorder.take().empty());

    // A filter outside the enumeration is reported and sampled linearly.
    texture->setMinFilter(static_cast<Texture2D_FF::Filter>(9));
    EXPECT_EQ(texture->textureOglId(), 0u) << "no longer a mipmap filter";
    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    fake.calls();
    texture->setupTextureParams(fake.context.p());
    EXPECT_EQ(fake.callsWithoutErrorChecks()[3], TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    EXPECT_EQ(recorder.take(), Calls{"ASSERT:  'Unhandled filter enum'"});

    // Parameters go to whatever is bound: a texture that is not is reported.
    fake.gl->glBindTexture(GL_TEXTURE_2D, 0);
    texture->setupTextureParams(fake.context.p());
    // The unknown filter is still set and is reported after the binding, which shows that the
    // method carries on past the first assertion.
    EXPECT_EQ(recorder.take(), (Calls{"isBound(oglContext)", "ASSERT:  'Unhandled filter enum'"}));
}

} // namespace
} // namespace texture2_d_ff_test
