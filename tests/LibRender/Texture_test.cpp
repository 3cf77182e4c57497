#include "wvk/Texture.h"
#include "wvk/Texture2D_FF.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

wvk::ref<wvk::TextureImage> MakeImage(unsigned int width, unsigned int height)
{
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->allocate(width, height);
    return image;
}

} // namespace

TEST(Texture, FromImageHoldsItAndTakesItsSize)
{
    wvk::ref<wvk::TextureImage> image = MakeImage(7, 3);
    wvk::Texture* texture = new wvk::Texture(image.p());
    EXPECT_EQ(texture->refCount(), 0);
    EXPECT_EQ(image->refCount(), 2);
    EXPECT_EQ(texture->image(), image.p());
    EXPECT_EQ(texture->textureType(), wvk::Texture::TEXTURE_2D);
    EXPECT_EQ(texture->internalFormat(), wvk::Texture::RGBA);
    EXPECT_EQ(texture->width(), 7u);
    EXPECT_EQ(texture->height(), 3u);

    { wvk::ref<wvk::Texture> holder = texture; }
    EXPECT_EQ(image->refCount(), 1);
}

TEST(Texture, NullImageIsReportedAndGivesAnEmptyTexture)
{
    AssertRecorder recorder(0);
    wvk::ref<wvk::Texture> texture = new wvk::Texture(nullptr);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"image"});
    EXPECT_EQ(texture->image(), nullptr);
    EXPECT_EQ(texture->width(), 0u);
    EXPECT_EQ(texture->height(), 0u);
}

TEST(Texture2D_FF, StartsWithImageAndDefaultSettings)
{
    AssertRecorder recorder(0);
    wvk::ref<wvk::TextureImage> image = MakeImage(4, 4);
    wvk::Texture2D_FF* texture = new wvk::Texture2D_FF(image.p(), wvk::Texture2D_FF::MIPMAP_AUTO);
    EXPECT_EQ(texture->refCount(), 0);
    EXPECT_EQ(image->refCount(), 2);
    EXPECT_EQ(texture->image(), image.p());
    EXPECT_EQ(texture->wrapMode(), wvk::Texture2D_FF::REPEAT);
    EXPECT_EQ(texture->minFilter(), wvk::Texture2D_FF::NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(static_cast<int>(texture->minFilter()), 3);
    EXPECT_EQ(texture->magFilter(), wvk::Texture2D_FF::LINEAR);
    { wvk::ref<wvk::Texture2D_FF> holder = texture; }
    EXPECT_EQ(image->refCount(), 1);

    // No image is allowed here: the reference stays null, nothing is reported.
    wvk::ref<wvk::Texture2D_FF> empty = new wvk::Texture2D_FF(nullptr, wvk::Texture2D_FF::MIPMAP_OFF);
    EXPECT_EQ(empty->image(), nullptr);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Texture2D_FF, MagFilterIsNearestOrLinear)
{
    AssertRecorder recorder(0);
    wvk::ref<wvk::Texture2D_FF> texture = new wvk::Texture2D_FF(MakeImage(2, 2).p(), wvk::Texture2D_FF::MIPMAP_AUTO);
    texture->setMagFilter(wvk::Texture2D_FF::NEAREST);
    EXPECT_EQ(texture->magFilter(), wvk::Texture2D_FF::NEAREST);
    texture->setMagFilter(wvk::Texture2D_FF::LINEAR);
    EXPECT_EQ(texture->magFilter(), wvk::Texture2D_FF::LINEAR);
    EXPECT_TRUE(recorder.take().empty());

    texture->setMagFilter(wvk::Texture2D_FF::LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"magFilter == NEAREST || magFilter == LINEAR"});
}
