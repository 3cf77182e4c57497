/*
 * Checks the texture and sampler classes against a recording OpenGL function table, so that the
 * exact calls, their order and their arguments can be compared as strings. A test builds a
 * TextureGroup with chosen capabilities, runs setup or sampler code on its context and compares
 * the recorded calls with a list built by the same Call() helper. Failed assertions in the library
 * go to an AssertRecorder instead of ending the test, and take() hands over the reports gathered
 * so far. Both records empty when read, so reading them also separates one step of a test from the
 * next.
 */
#include "TextureTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/OglRc.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/Sampler.h"
#include "wvk/Texture.h"
#include "wvk/Texture2D_FF.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texture_test {
namespace {

// For tests in which only the size and the ownership of the image matter; no pixel is written
// here.
wvk::ref<wvk::TextureImage> MakeImage(unsigned int width, unsigned int height) {
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->allocate(width, height);
    return image;
}

TEST(Texture, FromImageHoldsItAndTakesItsSize) {
    wvk::ref<wvk::TextureImage> image = MakeImage(7, 3);
    // Held by a raw pointer on purpose, so that the count of 0 right after construction can be
    // seen.
    wvk::Texture* texture = new wvk::Texture(image.p());
    EXPECT_EQ(texture->refCount(), 0);
    // One reference is the local one, the other belongs to the texture.
    EXPECT_EQ(image->refCount(), 2);
    EXPECT_EQ(texture->image(), image.p());
    EXPECT_EQ(texture->textureType(), wvk::Texture::TEXTURE_2D);
    EXPECT_EQ(texture->internalFormat(), wvk::Texture::RGBA);
    EXPECT_EQ(texture->width(), 7u);
    EXPECT_EQ(texture->height(), 3u);

    { wvk::ref<wvk::Texture> holder = texture; }
    EXPECT_EQ(image->refCount(), 1);
}

TEST(Texture, NullImageIsReportedAndGivesAnEmptyTexture) {
    AssertRecorder recorder(0);
    wvk::ref<wvk::Texture> texture = new wvk::Texture(nullptr);
    // A report is the text of the condition that failed, here the tested pointer itself. Renaming
    // the parameter in the library changes this string.
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"image"});
    EXPECT_EQ(texture->image(), nullptr);
    EXPECT_EQ(texture->width(), 0u);
    EXPECT_EQ(texture->height(), 0u);
}

TEST(Texture2D_FF, StartsWithImageAndDefaultSettings) {
    AssertRecorder recorder(0);
    wvk::ref<wvk::TextureImage> image = MakeImage(4, 4);
    wvk::Texture2D_FF* texture = new wvk::Texture2D_FF(image.p(), wvk::Texture2D_FF::MIPMAP_AUTO);
    EXPECT_EQ(texture->refCount(), 0);
    EXPECT_EQ(image->refCount(), 2);
    EXPECT_EQ(texture->image(), image.p());
    EXPECT_EQ(texture->wrapMode(), wvk::Texture2D_FF::REPEAT);
    EXPECT_EQ(texture->minFilter(), wvk::Texture2D_FF::NEAREST_MIPMAP_LINEAR);
    // Pins the numeric value. The filter of the same name in Sampler has the value 4, so the two
    // enums cannot be cast into each other.
    EXPECT_EQ(static_cast<int>(texture->minFilter()), 3);
    EXPECT_EQ(texture->magFilter(), wvk::Texture2D_FF::LINEAR);
    { wvk::ref<wvk::Texture2D_FF> holder = texture; }
    EXPECT_EQ(image->refCount(), 1);

    // No image is allowed here: the reference stays null, nothing is reported.
    wvk::ref<wvk::Texture2D_FF> empty = new wvk::Texture2D_FF(nullptr, wvk::Texture2D_FF::MIPMAP_OFF);
    EXPECT_EQ(empty->image(), nullptr);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Texture2D_FF, MagFilterIsNearestOrLinear) {
    AssertRecorder recorder(0);
    wvk::ref<wvk::Texture2D_FF> texture = new wvk::Texture2D_FF(MakeImage(2, 2).p(), wvk::Texture2D_FF::MIPMAP_AUTO);
    texture->setMagFilter(wvk::Texture2D_FF::NEAREST);
    EXPECT_EQ(texture->magFilter(), wvk::Texture2D_FF::NEAREST);
    texture->setMagFilter(wvk::Texture2D_FF::LINEAR);
    EXPECT_EQ(texture->magFilter(), wvk::Texture2D_FF::LINEAR);
    EXPECT_TRUE(recorder.take().empty());

    // The mipmapped filters describe minification only, so asking for one here is reported.
    texture->setMagFilter(wvk::Texture2D_FF::LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"magFilter == NEAREST || magFilter == LINEAR"});
}

using wvk::Sampler;
using wvk::Texture;

// Serves both records: OpenGL calls and assertion reports are lists of strings in the order in
// which they happened.
typedef std::vector<std::string> Calls;

// Builds the expected upload of a base level: level 0 and border 0 are fixed. A null pixels
// pointer stands for an allocation without data.
std::string Upload2D(GLenum target, GLint format, GLsizei width, GLsizei height, GLenum pixelFormat, GLenum pixelType,
                     const void* pixels) {
    return Call("glTexImage2D", target, 0, format, width, height, 0, pixelFormat, pixelType, pixels);
}

std::string TexParameter(GLenum target, GLenum name, GLint value) {
    return Call("glTexParameteri", target, name, value);
}

// Follows one texture through its setters without a context. The version tick starts at 1 and
// moves by one for each effective setter: 2 after setSize(), 3 after setSampleCount(), 4 and 5
// after the two images, 6 after the mipmap switch and 7 after the last setSize().
TEST(Texture, SettersDropTheOpenGLTextureAndMoveTheVersionTick) {
    AssertRecorder recorder(0);
    wvk::ref<Texture> texture = new Texture(Texture::TEXTURE_RECTANGLE, Texture::R32F);
    EXPECT_EQ(texture->textureType(), Texture::TEXTURE_RECTANGLE);
    EXPECT_EQ(texture->internalFormat(), Texture::R32F);
    EXPECT_EQ(texture->image(), nullptr);
    EXPECT_EQ(texture->width(), 0u);
    EXPECT_EQ(texture->height(), 0u);
    EXPECT_EQ(texture->sampleCount(), 1u);
    EXPECT_EQ(texture->versionTick(), 1u);
    EXPECT_FALSE(texture->isMipmapGenerationEnabled());
    EXPECT_FALSE(texture->hasMipmaps());
    EXPECT_EQ(texture->textureOglId(), 0u);

    texture->setSize(5, 3);
    EXPECT_EQ(texture->width(), 5u);
    EXPECT_EQ(texture->height(), 3u);
    EXPECT_EQ(texture->versionTick(), 2u);
    texture->setSampleCount(4);
    EXPECT_EQ(texture->sampleCount(), 4u);
    EXPECT_EQ(texture->versionTick(), 3u);

    wvk::ref<wvk::TextureImage> first = MakeImage(7, 2);
    texture->setFromImage(first.p());
    EXPECT_EQ(texture->image(), first.p());
    EXPECT_EQ(texture->width(), 7u);
    EXPECT_EQ(texture->height(), 2u);
    EXPECT_EQ(texture->versionTick(), 4u);
    wvk::ref<wvk::TextureImage> second = MakeImage(3, 9);
    // The second image replaces the first along with its size, and no report follows, so a texture
    // may change its image as often as needed.
    texture->setFromImage(second.p());
    EXPECT_EQ(texture->width(), 3u);
    EXPECT_EQ(texture->height(), 9u);
    EXPECT_EQ(texture->versionTick(), 5u);
    EXPECT_TRUE(recorder.take().empty());

    // No image: reported, nothing changes.
    texture->setFromImage(nullptr);
    EXPECT_EQ(recorder.take(), Calls{"image"});
    EXPECT_EQ(texture->image(), second.p());
    EXPECT_EQ(texture->versionTick(), 5u);

    // Misuse is reported; the setter still does its work.
    texture->enableMipmapGeneration(true);
    EXPECT_EQ(recorder.take(), Calls{"m_textureType == TEXTURE_2D || m_textureType == TEXTURE_CUBE_MAP"});
    EXPECT_TRUE(texture->isMipmapGenerationEnabled());
    EXPECT_EQ(texture->versionTick(), 6u);
    // An explicit size contradicts a texture that takes its size from an image. The call is
    // reported, and the image is released, which the reference count of 1 confirms.
    texture->setSize(2, 2);
    EXPECT_EQ(recorder.take(), Calls{"m_image.isNull()"});
    EXPECT_EQ(texture->image(), nullptr);
    EXPECT_EQ(second->refCount(), 1);
    EXPECT_EQ(texture->versionTick(), 7u);

    // Only a change of the mipmap switch counts.
    wvk::ref<Texture> texture2D = new Texture(Texture::TEXTURE_2D, Texture::RGBA);
    // The switch starts off, so this changes nothing and the tick stays at 1. Of the two calls
    // that follow only the first counts, giving 2, and switching off again gives 3.
    texture2D->enableMipmapGeneration(false);
    EXPECT_EQ(texture2D->versionTick(), 1u);
    texture2D->enableMipmapGeneration(true);
    texture2D->enableMipmapGeneration(true);
    EXPECT_EQ(texture2D->versionTick(), 2u);
    texture2D->enableMipmapGeneration(false);
    EXPECT_EQ(texture2D->versionTick(), 3u);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Texture, CubeMapFacesShareTheSizeOfTheFirst) {
    AssertRecorder recorder(0);
    wvk::ref<Texture> texture = new Texture(Texture::TEXTURE_CUBE_MAP, Texture::RGBA);
    // Before the first face is set the list of faces is empty, so even reading one is reported and
    // yields null.
    EXPECT_EQ(texture->cubeMapImage(Texture::POSITIVE_X), nullptr);
    EXPECT_EQ(recorder.take(), Calls{"m_cubeMapImages.size() == 6"});

    wvk::ref<wvk::TextureImage> face = MakeImage(8, 8);
    // The first face set, whichever it is, fixes the size for all of them and gives the list its
    // six entries. From then on reading an unset face returns null without a report.
    texture->setCubeMapImage(Texture::NEGATIVE_Y, face.p());
    EXPECT_EQ(texture->width(), 8u);
    EXPECT_EQ(texture->height(), 8u);
    EXPECT_EQ(texture->versionTick(), 2u);
    EXPECT_EQ(texture->cubeMapImage(Texture::NEGATIVE_Y), face.p());
    EXPECT_EQ(texture->cubeMapImage(Texture::POSITIVE_X), nullptr);
    // The same image may serve several faces; it is not copied or refused.
    texture->setCubeMapImage(Texture::NEGATIVE_Z, face.p());
    EXPECT_EQ(texture->versionTick(), 3u);
    EXPECT_TRUE(recorder.take().empty());

    // Refused without a change: another size, no image, no such face.
    texture->setCubeMapImage(Texture::POSITIVE_Z, MakeImage(4, 4).p());
    texture->setCubeMapImage(Texture::POSITIVE_Z, nullptr);
    texture->setCubeMapImage(static_cast<Texture::CubeMapFace>(6), face.p());
    // The three refused calls leave one report each, in call order: the size of 4 x 4 against 8 x
    // 8, the null image, and face 6, one past the last valid value.
    EXPECT_EQ(recorder.take(), (Calls{"m_width == cubeMapImage->width() && m_height == cubeMapImage->height()",
                                      "cubeMapImage", "face >= POSITIVE_X && face <= NEGATIVE_Z"}));
    EXPECT_EQ(texture->cubeMapImage(Texture::POSITIVE_Z), nullptr);
    EXPECT_EQ(texture->cubeMapImage(static_cast<Texture::CubeMapFace>(-1)), nullptr);
    EXPECT_EQ(recorder.take(), Calls{"face >= POSITIVE_X && face <= NEGATIVE_Z"});
    EXPECT_EQ(texture->versionTick(), 3u);

    // Faces and a 2-D image exclude each other.
    texture->setFromImage(face.p());
    EXPECT_EQ(recorder.take(), (Calls{"textureType() == TEXTURE_2D || textureType() == TEXTURE_RECTANGLE",
                                      "m_cubeMapImages.size() == 0"}));
    wvk::ref<Texture> texture2D = new Texture(MakeImage(8, 8).p());
    // The opposite direction: a face given to a 2-D texture is reported for the type and for the
    // image already held.
    texture2D->setCubeMapImage(Texture::POSITIVE_X, face.p());
    EXPECT_EQ(recorder.take(), (Calls{"textureType() == TEXTURE_CUBE_MAP", "m_image.isNull()"}));
    EXPECT_EQ(texture2D->image(), nullptr) << "the face replaces the 2-D image";
}

TEST(Texture, OpenGLTargetsAndInternalFormats) {
    AssertRecorder recorder(0);
    // The order has to follow the enum, as the loop casts its index to the texture type. The
    // format list below is used in the same way.
    const GLenum targets[] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_CUBE_MAP};
    for (int type = 0; type < 4; ++type) {
        EXPECT_EQ(Texture(static_cast<Texture::TextureType>(type), Texture::RGBA).textureTypeOpenGL(), targets[type]);
    }
    const GLenum formats[] = {GL_RGBA,
                              GL_RGBA32F,
                              GL_R32F,
                              GL_DEPTH_COMPONENT16,
                              GL_DEPTH_COMPONENT24,
                              GL_DEPTH_COMPONENT32,
                              GL_DEPTH_COMPONENT32F,
                              GL_DEPTH24_STENCIL8};
    for (int format = 0; format < 8; ++format) {
        EXPECT_EQ(Texture(Texture::TEXTURE_2D, static_cast<Texture::InternalFormat>(format)).internalFormatOpenGL(),
                  formats[format]);
    }
    EXPECT_TRUE(recorder.take().empty());

    // Values just outside either enum. The lookups report them and fall back to GL_TEXTURE_2D and
    // GL_RGBA, so callers still receive a target and a format that OpenGL knows.
    Texture illegal(static_cast<Texture::TextureType>(4), static_cast<Texture::InternalFormat>(-1));
    EXPECT_EQ(illegal.textureTypeOpenGL(), static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(illegal.internalFormatOpenGL(), static_cast<GLenum>(GL_RGBA));
    EXPECT_EQ(recorder.take(),
              (Calls{"ASSERT:  'Illegal texture type'", "ASSERT:  'Illegal texture internal format'"}));
}

// Empty textures of every type and format: the allocation call, the binding
// query of the type, and the version tick.
TEST(Texture, SetupAllocatesEveryTypeAndFormat) {
    AssertRecorder recorder(0);
    TextureGroup fake(DesktopCaps(3, 3, true));
    const GLenum targets[] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_CUBE_MAP};
    const GLenum bindings[] = {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_RECTANGLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE,
                               GL_TEXTURE_BINDING_CUBE_MAP};
    // The pixel format and type passed along with the internal format. Even without pixels they
    // have to suit it: OpenGL rejects a depth format that is paired with colour data, and the
    // reverse.
    struct Transfer {
        GLenum format;
        GLenum type;
    };
    const Transfer rgbaBytes = {GL_RGBA, GL_UNSIGNED_BYTE};
    const Transfer rgbaFloats = {GL_RGBA, GL_FLOAT};
    const Transfer depth = {GL_DEPTH_COMPONENT, GL_FLOAT};
    const Transfer depthStencil = {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    // By format: for 2-D, and for rectangles and cube maps.
    const Transfer transfer2D[] = {rgbaBytes, rgbaFloats, rgbaFloats, depth, depth, depth, depth, depthStencil};
    const Transfer transferOther[] = {rgbaBytes, rgbaBytes, rgbaBytes, depth, depth, depth, depth, depthStencil};

    for (int type = 0; type < 4; ++type) {
        for (int format = 0; format < 8; ++format) {
            SCOPED_TRACE("type " + std::to_string(type) + ", format " + std::to_string(format));
            wvk::ref<Texture> texture =
                new Texture(static_cast<Texture::TextureType>(type), static_cast<Texture::InternalFormat>(format));
            texture->setSampleCount(3);
            texture->setSize(4, 2);
            ASSERT_TRUE(texture->setupTexture(fake.context.p()));
            const GLuint name = texture->textureOglId();
            EXPECT_NE(name, 0u);
            // Construction gives 1, setSampleCount() 2, setSize() 3 and the setup 4.
            EXPECT_EQ(texture->versionTick(), 4u);
            EXPECT_FALSE(texture->hasMipmaps());

            const GLint glFormat = static_cast<GLint>(texture->internalFormatOpenGL());
            Calls expected = {"glGenTextures(1, out)", Call("glBindTexture", targets[type], name)};
            if (type == Texture::TEXTURE_2D_MULTISAMPLE) {
                // The sample count of 3 appears in this call alone; for the other types it is
                // stored without reaching OpenGL. The final 1 asks for fixed sample locations.
                expected.push_back(Call("glTexImage2DMultisample", GL_TEXTURE_2D_MULTISAMPLE, 3, glFormat, 4, 2, 1));
            } else {
                const Transfer t = type == Texture::TEXTURE_2D ? transfer2D[format] : transferOther[format];
                // A cube map is allocated face by face, so it takes six uploads where other types
                // take one.
                const int faces = type == Texture::TEXTURE_CUBE_MAP ? 6 : 1;
                for (int face = 0; face < faces; ++face) {
                    const GLenum target =
                        type == Texture::TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : targets[type];
                    expected.push_back(Upload2D(target, glFormat, 4, 2, t.format, t.type, nullptr));
                }
            }
            EXPECT_EQ(fake.callsWithoutErrorChecks(), expected);

            EXPECT_TRUE(texture->isBound(fake.context.p()));
            // The whole question is a single query of the binding that belongs to the texture's
            // type. A query of another type's binding would compare with the wrong texture.
            EXPECT_EQ(fake.calls(), Calls{Call("glGetIntegerv", bindings[type], static_cast<GLint*>(nullptr))});
            texture->deleteTexture(fake.context.p());
            EXPECT_FALSE(texture->isBound(fake.context.p()));
            // Throws away the calls recorded by deleting and asking again, so that the next round
            // starts with an empty record.
            fake.calls();
        }
    }
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Texture, SetupCallSequenceAndAnOpenGLErrorThatDeletesTheTexture) {
    AssertRecorder recorder(0);
    LogCapture log("qen.wvk.OpenGL", 1);
    TextureGroup fake(DesktopCaps(3, 3, true));
    // Names are handed out counting up from here: the first setup gets 7, the second 8.
    fake.gl->nextName = 7;
    wvk::ref<wvk::TextureImage> image = MakeCountingImage(4, 2);
    wvk::ref<Texture> texture = new Texture(image.p());
    texture->enableMipmapGeneration(true);
    EXPECT_EQ(texture->versionTick(), 2u);

    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    // The full record, error checks included. One check precedes the first call, one follows the
    // binding, one follows the upload and mipmap generation, and one closes the setup. The error
    // injected further down depends on these positions.
    EXPECT_EQ(fake.calls(),
              (Calls{"glGetError()", "glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 7), "glGetError()",
                     Upload2D(GL_TEXTURE_2D, GL_RGBA, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, Bytes(image.p())),
                     Call("glGenerateMipmap", GL_TEXTURE_2D), "glGetError()", "glGetError()"}));
    EXPECT_EQ(texture->textureOglId(), 7u);
    EXPECT_EQ(texture->versionTick(), 3u);
    EXPECT_TRUE(texture->hasMipmaps());
    // Changes the flag only; the texture name stays, as the delete call that follows shows.
    texture->clearHasMipmaps();
    EXPECT_FALSE(texture->hasMipmaps());

    texture->deleteTexture(fake.context.p());
    EXPECT_EQ(fake.calls(), Calls{Call("glDeleteTextures", 1, GLName{7})});
    EXPECT_EQ(texture->textureOglId(), 0u);
    EXPECT_EQ(texture->versionTick(), 4u);
    // Without an OpenGL texture only the tick moves.
    texture->deleteTexture(fake.context.p());
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(texture->versionTick(), 5u);

    // The error arrives after the upload: reported, the texture deleted.
    fake.gl->log.pushErrors({0, 0, GL_INVALID_VALUE});
    EXPECT_FALSE(texture->setupTexture(fake.context.p()));
    // The upload and the mipmap call have already been made when the error is noticed, so the only
    // cleanup left is deleting name 8.
    EXPECT_EQ(fake.callsWithoutErrorChecks(),
              (Calls{"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 8),
                     Upload2D(GL_TEXTURE_2D, GL_RGBA, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, Bytes(image.p())),
                     Call("glGenerateMipmap", GL_TEXTURE_2D), Call("glDeleteTextures", 1, GLName{8})}));
    EXPECT_EQ(log.lines(), Calls{"1:qen.wvk.OpenGL:Operation: Setup texture\nOGL(GL_INVALID_VALUE): "});
    EXPECT_EQ(texture->textureOglId(), 0u);
    EXPECT_FALSE(texture->hasMipmaps());
    // The failed setup moves the tick once, from 5 to 6, although it created a texture and deleted
    // it again.
    EXPECT_EQ(texture->versionTick(), 6u);
    EXPECT_TRUE(recorder.take().empty());
}

// Image-backed 2-D textures: who makes the mipmaps, by capabilities.
TEST(Texture, MipmapsOfAnImageBy2DCapabilities) {
    // One row per way of making mipmaps. With framebuffer objects glGenerateMipmap is called after
    // the upload; a desktop context without them sets GL_GENERATE_MIPMAP instead; OpenGL ES
    // without them has neither, so the request quietly yields no mipmaps.
    struct Case {
        const char* name;
        wvk::OpenGLCapabilities caps;
        bool mipmaps;
        int generateMipmapParameter; // -1: not set
        bool generateMipmapCall;
    };
    const Case cases[] = {
        {"framebuffer objects", DesktopCaps(3, 3, true), true, -1, true},
        {"framebuffer objects, off", DesktopCaps(3, 3, true), false, -1, false},
        {"desktop without", DesktopCaps(2, 1, false), true, 1, false},
        {"desktop without, off", DesktopCaps(2, 1, false), false, 0, false},
        {"ES without", EsCaps(2, 0, false), true, -1, false},
        {"ES with", EsCaps(3, 0, true), true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertRecorder recorder(0);
        // A new group for each row, so the texture name is 1 every time.
        TextureGroup fake(c.caps);
        wvk::ref<wvk::TextureImage> image = MakeCountingImage(2, 2);
        wvk::ref<Texture> texture = new Texture(image.p());
        texture->enableMipmapGeneration(c.mipmaps);
        ASSERT_TRUE(texture->setupTexture(fake.context.p()));

        Calls expected = {"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 1)};
        // The parameter has to precede the upload, because OpenGL builds the levels at the moment
        // the base level is specified. With mipmaps off it is set to 0 explicitly and not left
        // out.
        if (c.generateMipmapParameter >= 0) {
            expected.push_back(TexParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, c.generateMipmapParameter));
        }
        expected.push_back(Upload2D(GL_TEXTURE_2D, GL_RGBA, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, Bytes(image.p())));
        // The opposite order applies here: glGenerateMipmap derives the levels from a base level
        // that has to exist already.
        if (c.generateMipmapCall) expected.push_back(Call("glGenerateMipmap", GL_TEXTURE_2D));
        EXPECT_EQ(fake.callsWithoutErrorChecks(), expected);
        EXPECT_EQ(texture->hasMipmaps(), c.generateMipmapParameter == 1 || c.generateMipmapCall);
        EXPECT_TRUE(recorder.take().empty());
    }

    // Without an image there is nothing to make mipmaps of.
    TextureGroup fake(DesktopCaps(2, 1, false));
    wvk::ref<Texture> texture = new Texture(Texture::TEXTURE_2D, Texture::RGBA32F);
    texture->setSize(2, 2);
    texture->enableMipmapGeneration(true);
    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    EXPECT_EQ(fake.callsWithoutErrorChecks(),
              (Calls{"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 1),
                     TexParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0),
                     Upload2D(GL_TEXTURE_2D, GL_RGBA32F, 2, 2, GL_RGBA, GL_FLOAT, nullptr)}));
    EXPECT_FALSE(texture->hasMipmaps());
}

TEST(Texture, CubeMapUploadsItsSixFaces) {
    // Covers both desktop routes to mipmaps. The parameter is set once for the cube map target
    // before the first face, and the call is made once after the last face.
    for (bool framebufferObject : {true, false}) {
        SCOPED_TRACE(framebufferObject ? "framebuffer objects" : "desktop without");
        AssertRecorder recorder(0);
        TextureGroup fake(DesktopCaps(2, 1, framebufferObject));
        wvk::ref<Texture> texture = new Texture(Texture::TEXTURE_CUBE_MAP, Texture::RGBA);
        std::vector<wvk::ref<wvk::TextureImage>> faces;
        for (int face = 0; face < 6; ++face) {
            // Each face has an image of its own, so a face uploaded with the pixels of another
            // would not match the expected list.
            faces.push_back(MakeCountingImage(2, 2, static_cast<unsigned char>(face)));
            texture->setCubeMapImage(static_cast<Texture::CubeMapFace>(face), faces.back().p());
        }
        texture->enableMipmapGeneration(true);
        ASSERT_TRUE(texture->setupTexture(fake.context.p()));

        Calls expected = {"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_CUBE_MAP, 1)};
        if (!framebufferObject) expected.push_back(TexParameter(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, 1));
        for (int face = 0; face < 6; ++face) {
            expected.push_back(Upload2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_RGBA, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE,
                                        Bytes(faces[face].p())));
        }
        if (framebufferObject) expected.push_back(Call("glGenerateMipmap", GL_TEXTURE_CUBE_MAP));
        EXPECT_EQ(fake.callsWithoutErrorChecks(), expected);
        EXPECT_TRUE(texture->hasMipmaps());
        EXPECT_TRUE(recorder.take().empty());
    }
}

// Checks that guard the pixels stop the setup: nothing is uploaded, the
// texture is deleted and the result is false.
TEST(Texture, SetupStopsOnImagesThatDoNotFit) {
    AssertRecorder recorder(0);
    TextureGroup fake(DesktopCaps(3, 3, true));
    // The name is generated and bound before the images are checked, so a refused setup still
    // shows these two calls, followed by the deletion that keeps the name from leaking.
    const Calls noUpload2D = {"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_2D, 1),
                              Call("glDeleteTextures", 1, GLName{1})};

    // An image resized after it was set would be read beyond its end.
    wvk::ref<wvk::TextureImage> image = MakeImage(4, 4);
    wvk::ref<Texture> texture = new Texture(image.p());
    // The texture recorded 4 x 4 when it was created, and the shared image now holds 2 x 2. An
    // RGBA upload would read 64 bytes from a buffer of 16.
    image->allocate(2, 2);
    EXPECT_FALSE(texture->setupTexture(fake.context.p()));
    EXPECT_EQ(recorder.take(), Calls{"m_image->width() == m_width && m_image->height() == m_height"});
    EXPECT_EQ(fake.callsWithoutErrorChecks(), noUpload2D);
    EXPECT_EQ(texture->textureOglId(), 0u);

    // A cube map with a face missing, then with a face resized.
    fake.gl->nextName = 1;
    wvk::ref<Texture> cube = new Texture(Texture::TEXTURE_CUBE_MAP, Texture::RGBA);
    std::vector<wvk::ref<wvk::TextureImage>> faces;
    // Stops after five faces and leaves NEGATIVE_Z, the last one, unset.
    for (int face = 0; face < 5; ++face) {
        faces.push_back(MakeImage(2, 2));
        cube->setCubeMapImage(static_cast<Texture::CubeMapFace>(face), faces.back().p());
    }
    const Calls noUploadCube = {"glGenTextures(1, out)", Call("glBindTexture", GL_TEXTURE_CUBE_MAP, 1),
                                Call("glDeleteTextures", 1, GLName{1})};
    EXPECT_FALSE(cube->setupTexture(fake.context.p()));
    EXPECT_EQ(recorder.take(), Calls{"img.notNull()"});
    EXPECT_EQ(fake.callsWithoutErrorChecks(), noUploadCube);

    fake.gl->nextName = 1;
    faces.push_back(MakeImage(2, 2));
    cube->setCubeMapImage(Texture::NEGATIVE_Z, faces.back().p());
    // The cube map and this list share the image, so resizing it here changes what the setup
    // finds. The face was 2 x 2 when it was accepted, which is why the size is checked a second
    // time.
    faces[2]->allocate(1, 1);
    EXPECT_FALSE(cube->setupTexture(fake.context.p()));
    EXPECT_EQ(recorder.take(), Calls{"m_width == cubeMapImage->width() && m_height == cubeMapImage->height()"});
    EXPECT_EQ(fake.callsWithoutErrorChecks(), noUploadCube);
    EXPECT_EQ(cube->textureOglId(), 0u);
}

// The empty table generates no texture name: binding 0 and uploading into the
// default texture would report success for nothing.
TEST(Texture, SetupWithTheNullTableFails) {
    AssertRecorder recorder(0);
    // The group is put together by hand, without a TextureGroup, so its context has no OpenGL
    // functions behind it.
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    wvk::ref<TestContext> context = new TestContext(group.p());
    ASSERT_TRUE(group->initializeContextGroup(context.p()));
    {
        wvk::ref<Texture> texture = new Texture(MakeImage(2, 2).p());
        EXPECT_FALSE(texture->setupTexture(context.p()));
        EXPECT_EQ(texture->textureOglId(), 0u);
        // Still the initial value: a setup that gets no name stops before it moves the tick.
        EXPECT_EQ(texture->versionTick(), 1u);

        wvk::ref<wvk::Texture2D_FF> textureFF =
            new wvk::Texture2D_FF(MakeImage(2, 2).p(), wvk::Texture2D_FF::MIPMAP_AUTO);
        EXPECT_FALSE(textureFF->setupTexture(context.p()));
        EXPECT_EQ(textureFF->textureOglId(), 0u);
    }
    // A failed setup must not leave an entry behind in the resource manager.
    EXPECT_FALSE(context->resourceManager()->hasAnyOpenGLResources());
    EXPECT_TRUE(recorder.take().empty());
    group->contextAboutToBeShutdown(context.p());
}

// A context that has left its group has no resource manager to ask.
TEST(Texture, SetupOnAShutDownContextFails) {
    AssertRecorder recorder(0);
    // Declared outside the block so that the context outlives its group. When the group object
    // ends, the context remains valid but belongs to no group.
    wvk::ref<TestContext> context;
    {
        TextureGroup fake(DesktopCaps(3, 3, true));
        context = fake.context;
    }
    ASSERT_EQ(context->group(), nullptr);
    wvk::ref<Texture> texture = new Texture(MakeImage(2, 2).p());
    EXPECT_FALSE(texture->setupTexture(context.p()));
    wvk::ref<wvk::Texture2D_FF> textureFF = new wvk::Texture2D_FF(MakeImage(2, 2).p(), wvk::Texture2D_FF::MIPMAP_OFF);
    EXPECT_FALSE(textureFF->setupTexture(context.p()));
    EXPECT_EQ(texture->textureOglId(), 0u);
    EXPECT_EQ(textureFF->textureOglId(), 0u);
    const Calls reports = recorder.take();
    ASSERT_FALSE(reports.empty());
    // Only the first report is pinned. Others may follow it, so the test does not depend on their
    // number.
    EXPECT_EQ(reports.front(), "m_contextGroup");
}

// Pins the defaults and the setters. setWrapMode() writes both directions, the setters for S and T
// one each.
TEST(Sampler, DefaultsAndSetters) {
    AssertRecorder recorder(0);
    wvk::ref<Sampler> sampler = new Sampler;
    EXPECT_EQ(sampler->wrapModeS(), Sampler::REPEAT);
    EXPECT_EQ(sampler->wrapModeT(), Sampler::REPEAT);
    EXPECT_EQ(sampler->minFilter(), Sampler::NEAREST_MIPMAP_LINEAR);
    // These two values are cast from plain integers elsewhere, so their order in the enum matters:
    // LINEAR_MIPMAP_NEAREST comes before NEAREST_MIPMAP_LINEAR.
    EXPECT_EQ(static_cast<int>(Sampler::NEAREST_MIPMAP_LINEAR), 4);
    EXPECT_EQ(static_cast<int>(Sampler::LINEAR_MIPMAP_NEAREST), 3);
    EXPECT_EQ(sampler->magFilter(), Sampler::LINEAR);
    EXPECT_EQ(sampler->borderColor(), wvk::Color4f(0, 0, 0, 0));

    sampler->setWrapMode(Sampler::MIRRORED_REPEAT);
    EXPECT_EQ(sampler->wrapModeS(), Sampler::MIRRORED_REPEAT);
    EXPECT_EQ(sampler->wrapModeT(), Sampler::MIRRORED_REPEAT);
    sampler->setWrapModeT(Sampler::CLAMP_TO_BORDER);
    EXPECT_EQ(sampler->wrapModeS(), Sampler::MIRRORED_REPEAT);
    EXPECT_EQ(sampler->wrapModeT(), Sampler::CLAMP_TO_BORDER);
    sampler->setBorderColor(wvk::Color4f(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(sampler->borderColor(), wvk::Color4f(0.25f, 0.5f, 0.75f, 1.0f));
    sampler->setMagFilter(Sampler::NEAREST);
    EXPECT_TRUE(recorder.take().empty());

    sampler->setMagFilter(Sampler::LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(recorder.take(), Calls{"magFilter == NEAREST || magFilter == LINEAR"});
    // The report does not stop the setter. A mipmapped magnification filter is stored, and the
    // code that applies the sampler has to cope with it.
    EXPECT_EQ(sampler->magFilter(), Sampler::LINEAR_MIPMAP_LINEAR);
}

TEST(Texture, DefaultSamplerOnABound2DTexture) {
    AssertRecorder recorder(0);
    TextureGroup fake(DesktopCaps(3, 3, true));
    wvk::ref<Texture> texture = new Texture(MakeImage(2, 2).p());
    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    // Drops the calls made by the setup, so the comparison below starts with the sampler.
    fake.calls();

    Sampler sampler;
    texture->setupTextureParamsFromSampler(fake.context.p(), sampler);
    // The binding query comes first because glTexParameter acts on whatever texture is bound.
    // Wrapping, filters and border colour follow as three groups, each closed by an error check.
    // An RGBA texture gets no compare mode.
    EXPECT_EQ(fake.calls(),
              (Calls{Call("glGetIntegerv", GL_TEXTURE_BINDING_2D, static_cast<GLint*>(nullptr)), "glGetError()",
                     TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT),
                     TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT), "glGetError()",
                     TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR),
                     TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR), "glGetError()",
                     Call("glTexParameterfv", GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, sampler.borderColor().ptr()),
                     "glGetError()"}));
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Texture, SamplerValuesMapToOpenGL) {
    struct Case {
        // Plain integers instead of the enums, so that the table can hold values outside their
        // ranges.
        int wrapS, wrapT, minFilter, magFilter;
        GLint glWrapS, glWrapT, glMin, glMag;
        bool reported;
    };
    // Wrap modes 0 to 3 map one to one, and any other value tried, 7 or -1, becomes
    // GL_CLAMP_TO_EDGE. Minification knows 0 to 5 and falls back to GL_NEAREST. Magnification
    // knows 0 and 1: the mipmapped values 2 to 5 are reported and become GL_NEAREST, while 6 and
    // -1 become GL_NEAREST without a report.
    const Case cases[] = {
        {0, 1, 0, 0, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, false},
        {2, 3, 1, 1, GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT, GL_LINEAR, GL_LINEAR, false},
        {7, -1, 2, 2, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, true},
        {0, 0, 3, 3, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST, true},
        {0, 0, 4, 4, GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, true},
        {0, 0, 5, 5, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, true},
        {0, 0, 6, 6, GL_REPEAT, GL_REPEAT, GL_NEAREST, GL_NEAREST, false},
        {0, 0, -1, -1, GL_REPEAT, GL_REPEAT, GL_NEAREST, GL_NEAREST, false},
    };
    TextureGroup fake(DesktopCaps(3, 3, true));
    wvk::ref<Texture> texture = new Texture(MakeImage(2, 2).p());
    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    for (const Case& c : cases) {
        SCOPED_TRACE("min " + std::to_string(c.minFilter) + ", mag " + std::to_string(c.magFilter));
        AssertRecorder recorder(0);
        Sampler sampler;
        sampler.setWrapModeS(static_cast<Sampler::WrapMode>(c.wrapS));
        sampler.setWrapModeT(static_cast<Sampler::WrapMode>(c.wrapT));
        sampler.setMinFilter(static_cast<Sampler::Filter>(c.minFilter));
        sampler.setMagFilter(static_cast<Sampler::Filter>(c.magFilter));
        // setMagFilter() has its own report for values other than NEAREST and LINEAR. Taking it
        // here leaves only what applying the sampler reports.
        recorder.take();
        // The rows share one texture, so the calls of the previous row, or of the setup before the
        // first, have to go.
        fake.calls();
        texture->setupTextureParamsFromSampler(fake.context.p(), sampler);
        EXPECT_EQ(
            fake.callsWithoutErrorChecks(),
            (Calls{Call("glGetIntegerv", GL_TEXTURE_BINDING_2D, static_cast<GLint*>(nullptr)),
                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.glWrapS),
                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.glWrapT),
                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.glMin),
                   TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.glMag),
                   Call("glTexParameterfv", GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, sampler.borderColor().ptr())}));
        EXPECT_EQ(recorder.take(), c.reported ? Calls{"ASSERT:  'Illegal mag format'"} : Calls{});
    }
}

// Compare mode and border colour go to the texture's own target; multisample
// textures take no sampler state, OpenGL ES neither compare mode nor border.
TEST(Texture, SamplerParametersAddressTheTexturesOwnTarget) {
    struct Case {
        const char* name;
        wvk::OpenGLCapabilities caps;
        Texture::TextureType type;
        Texture::InternalFormat format;
        // The three flags name the groups of parameters a row expects; a group that is off must
        // not appear among the calls at all.
        bool filtersAndWrap;
        bool compare;
        bool border;
    };
    // Compare mode is set for pure depth formats, but not for the combined depth-stencil format.
    // The multisample row expects nothing beyond the binding query, and the OpenGL ES row keeps
    // only wrapping and filters.
    const Case cases[] = {
        {"rectangle depth", DesktopCaps(3, 3, true), Texture::TEXTURE_RECTANGLE, Texture::DEPTH_COMPONENT24, true, true,
         true},
        {"cube map depth", DesktopCaps(3, 3, true), Texture::TEXTURE_CUBE_MAP, Texture::DEPTH_COMPONENT32F, true, true,
         true},
        {"2-D depth-stencil", DesktopCaps(3, 3, true), Texture::TEXTURE_2D, Texture::DEPTH24_STENCIL8, true, false,
         true},
        {"multisample", DesktopCaps(3, 3, true), Texture::TEXTURE_2D_MULTISAMPLE, Texture::DEPTH_COMPONENT16, false,
         false, false},
        {"ES depth", EsCaps(3, 0, true), Texture::TEXTURE_2D, Texture::DEPTH_COMPONENT16, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertRecorder recorder(0);
        TextureGroup fake(c.caps);
        wvk::ref<Texture> texture = new Texture(c.type, c.format);
        texture->setSize(4, 4);
        ASSERT_TRUE(texture->setupTexture(fake.context.p()));
        fake.calls();

        Sampler sampler;
        // The default minification filter needs mipmaps, which these textures do not have.
        sampler.setMinFilter(Sampler::LINEAR);
        texture->setupTextureParamsFromSampler(fake.context.p(), sampler);
        const GLenum target = texture->textureTypeOpenGL();
        const GLenum bindings[] = {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_RECTANGLE,
                                   GL_TEXTURE_BINDING_2D_MULTISAMPLE, GL_TEXTURE_BINDING_CUBE_MAP};
        // The enum value of the type picks its binding query, so the table has to keep the order
        // of the enum.
        Calls expected = {Call("glGetIntegerv", bindings[c.type], static_cast<GLint*>(nullptr))};
        if (c.filtersAndWrap) {
            expected.push_back(TexParameter(target, GL_TEXTURE_WRAP_S, GL_REPEAT));
            expected.push_back(TexParameter(target, GL_TEXTURE_WRAP_T, GL_REPEAT));
            expected.push_back(TexParameter(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
            expected.push_back(TexParameter(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        }
        if (c.compare) {
            expected.push_back(TexParameter(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE));
            // LEQUAL passes a fragment whose reference depth is not greater than the stored one.
            expected.push_back(TexParameter(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL));
        }
        if (c.border) {
            expected.push_back(Call("glTexParameterfv", target, GL_TEXTURE_BORDER_COLOR, sampler.borderColor().ptr()));
        }
        EXPECT_EQ(fake.callsWithoutErrorChecks(), expected);
        EXPECT_TRUE(recorder.take().empty());
    }
}

TEST(Texture, SamplerOnATextureThatIsNotBoundIsReported) {
    AssertRecorder recorder(0);
    TextureGroup fake(DesktopCaps(3, 3, true));
    wvk::ref<Texture> first = new Texture(MakeImage(2, 2).p());
    wvk::ref<Texture> second = new Texture(MakeImage(2, 2).p());
    ASSERT_TRUE(first->setupTexture(fake.context.p()));
    // The second setup binds its texture to the same target and so displaces the first, which is
    // what the two expectations below rely on.
    ASSERT_TRUE(second->setupTexture(fake.context.p()));
    EXPECT_FALSE(first->isBound(fake.context.p()));
    EXPECT_TRUE(second->isBound(fake.context.p()));

    first->setupTextureParamsFromSampler(fake.context.p(), Sampler());
    EXPECT_EQ(recorder.take(), Calls{"isBound(oglContext)"});
    // Binding is left to the caller: applying a sampler checks the binding but does not change it.
    // Once the texture is bound, the same call reports nothing.
    first->bind(fake.context.p());
    first->setupTextureParamsFromSampler(fake.context.p(), Sampler());
    EXPECT_TRUE(recorder.take().empty());
}

// generateMipmap() binds the texture itself, so unlike applying a sampler it does not depend on
// what was bound before.
TEST(Texture, GenerateMipmapByType) {
    AssertRecorder recorder(0);
    TextureGroup fake(DesktopCaps(3, 3, true));
    struct Case {
        Texture::TextureType type;
        GLenum target;
        bool generates;
    };
    const Case cases[] = {{Texture::TEXTURE_2D, GL_TEXTURE_2D, true},
                          {Texture::TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP, true},
                          {Texture::TEXTURE_RECTANGLE, GL_TEXTURE_RECTANGLE, false},
                          {Texture::TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE, false}};
    for (const Case& c : cases) {
        wvk::ref<Texture> texture = new Texture(c.type, Texture::RGBA);
        texture->setSize(2, 2);
        ASSERT_TRUE(texture->setupTexture(fake.context.p()));
        fake.calls();
        texture->generateMipmap(fake.context.p());
        Calls expected = {Call("glBindTexture", c.target, texture->textureOglId())};
        // For rectangle and multisample textures the binding still happens; the type is refused
        // after it, with a report and without setting the mipmap flag.
        if (c.generates) expected.push_back(Call("glGenerateMipmap", c.target));
        EXPECT_EQ(fake.callsWithoutErrorChecks(), expected);
        EXPECT_EQ(texture->hasMipmaps(), c.generates);
        EXPECT_EQ(recorder.take(),
                  c.generates ? Calls{} : Calls{"ASSERT:  'Mipmap generation not supported for this texture type'"});
    }

    // Takes framebuffer objects away from the same group. Setting up a plain image still succeeds,
    // but generating on request has no fallback to GL_GENERATE_MIPMAP, so the missing capability
    // is reported.
    fake.group->forceCapabilities(DesktopCaps(2, 1, false));
    wvk::ref<Texture> texture = new Texture(MakeImage(2, 2).p());
    ASSERT_TRUE(texture->setupTexture(fake.context.p()));
    texture->generateMipmap(fake.context.p());
    EXPECT_EQ(recorder.take(),
              Calls{"oglContext->capabilities()->hasCapability(OpenGLCapabilities::FRAMEBUFFER_OBJECT)"});
}

} // namespace
} // namespace texture_test
