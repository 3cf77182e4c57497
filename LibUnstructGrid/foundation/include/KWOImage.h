#pragma once

// The kernel's 8-bit raster images: RGB (KWRGBImage) and RGBA (KWRGBAImage).
// Rows are stored bottom-up (row 0 is the lowest row of the picture), the
// components of a pixel interleaved. Pixel coordinates are not checked.
//
// The change counter tells holders of derived objects (the cached textures
// among them) that the pixels changed; writes through GetData do not count,
// the writer calls IncrementChangeCount.

#include "KWColor.h"
#include "KWRefCountClass.h"
#include "KWString.h"
#include "KWTypes.h"
#include "KWValueTypes.h"
#include "wvk/Object.h"
#include "wvk/TextureImage.h"

namespace wvk {
class Texture;
class Texture2D_FF;
} // namespace wvk

class KWRGBImage : public KWRefCountClass {
public:
    KWRGBImage();
    // Always a 3-component image: the picture is copied only from a
    // 3-component source; the counter starts at 0.
    KWRGBImage(const KWRGBImage& other);
    // Id and name, then the picture when the component counts match.
    KWRGBImage& operator=(const KWRGBImage& other);
    ~KWRGBImage() override;

    void SetId(KWint id) { m_iId = id; }
    KWint GetId() const { return m_iId; }
    void SetName(const KWString& name) { m_name = name; }
    KWString GetName() const { return m_name; }

    KWIntSize2D GetSize() const { return m_dimensions; }
    KWint GetNumComponents() const { return m_iNumComponents; }
    KWint GetDataSize() const { return m_dimensions.width * m_dimensions.height * m_iNumComponents; }
    KWubyte* GetData() { return m_pData; }
    const KWubyte* GetData() const { return m_pData; }

    // False, with the image emptied, when a side is negative or the byte
    // count does not fit an int. A side of 0 gives that size and no pixels.
    KWbool SetSize(KWint width, KWint height, KWbool clearPixels);
    void FreeData();
    // Copies width x height x components bytes; false as for SetSize.
    KWbool SetData(const KWubyte* pixels, KWint width, KWint height);

    void Fill(const KWColor3ub& colour, KWubyte alpha);
    void SetPixel(KWint x, KWint y, const KWColor3ub& colour);
    KWColor3ub GetPixel(KWint x, KWint y) const;
    // Does not advance the change counter.
    void SetAlpha(KWint x, KWint y, KWubyte alpha);
    // -1 without an alpha component.
    KWint GetAlpha(KWint x, KWint y) const;

    KWbool FlipVertical();
    // Bilinear when the picture grows in both directions, otherwise each
    // result pixel averages at most 2 x 2 source pixels (also at equal size).
    KWbool Resize(KWint width, KWint height);
    // Copies the rectangle at origin (default (0, 0)) of the given size
    // (default the source's), clipped to the source. The image is emptied
    // unless the source is this image or has another component count.
    KWbool CopyFrom(const KWRGBImage& source, const KWIntPoint2D* origin, const KWIntSize2D* size);

    KWint GetChangeCount() const { return m_iChangeCount; }
    void SetChangeCount(KWint count) { m_iChangeCount = count; }
    void IncrementChangeCount() { ++m_iChangeCount; }

    wvk::ref<wvk::TextureImage> ToTextureImage() const;
    void SetFromTextureImage(const wvk::TextureImage& textureImage);
    // Built on demand and kept until the pixels change.
    wvk::Texture* GetTexture();
    wvk::Texture2D_FF* GetTextureFF();

protected:
    explicit KWRGBImage(KWint numComponents);

private:
    // slot as the texture getters keep it: dropped when the pixels changed
    // since the recorded counter, then rebuilt by make from a texture image.
    template <class T, class Make>
    T* CachedTexture(wvk::ref<T>& slot, Make make);

    KWint m_iId;
    KWString m_name;
    KWIntSize2D m_dimensions;
    KWubyte* m_pData;
    KWint m_iNumComponents;
    KWint m_iChangeCount;
    wvk::ref<wvk::Texture> m_texture;
    // One recorded counter for both caches: after a change, the getter
    // called first rebuilds and the other keeps its older texture.
    KWint m_iTextureChangeCount;
    wvk::ref<wvk::Texture2D_FF> m_textureFF;
};

class KWRGBAImage : public KWRGBImage {
public:
    KWRGBAImage();
    // A 4-component copy of the whole picture; the counter starts at 0.
    KWRGBAImage(const KWRGBAImage& other);
    KWRGBAImage& operator=(const KWRGBAImage& other) = default;
};
