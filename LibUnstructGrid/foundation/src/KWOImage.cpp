/*
 * Holds images as interleaved bytes, row after row, with a component count set at construction,
 * and converts them to and from wvk texture types. The buffer and the dimensions change together:
 * SetSize allocates, FreeData releases and resets to 0 x 0, and the loading, copying and
 * resampling methods go through this pair before they write pixels. A change counter is compared
 * with the value noted at the last texture request to decide whether a cached texture is dropped.
 * Resize computes its result in float arrays before it touches the image.
 */
#include "KWOImage.h"

#include "wvk/Array.h"
#include "wvk/Assert.h"
#include "wvk/Color.h"
#include "wvk/Texture.h"
#include "wvk/Texture2D_FF.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// width x height x components as an int. False for a negative side or a
// count no int can hold: such sizes come from file headers and must never
// give a short buffer.
bool ByteCount(KWint width, KWint height, KWint numComponents, KWint* count)
{
    if (width < 0 || height < 0) {
        return false;
    }
    const int64_t pixels = static_cast<int64_t>(width) * height; // cannot wrap: both below 2^31
    // A zero side is valid and means an empty image. Catching a component count below 1 here also
    // keeps zero out of the division that follows.
    if (numComponents < 1 || pixels == 0) {
        *count = 0;
        return true;
    }
    // Dividing the limit avoids forming a product that is too large. For 30000 x 30000 x 3 the
    // 900000000 pixels fit an int, but INT_MAX / 3 is 715827882, so the size is refused.
    if (pixels > INT_MAX / numComponents) {
        return false;
    }
    *count = static_cast<KWint>(pixels * numComponents);
    return true;
}

// Result values lie in [0, 255] but for float rounding; the clamp keeps the
// truncating conversion defined.
inline KWubyte TruncateToByte(float v)
{
    // Written as a negated comparison so that NaN also ends up as 0; converting NaN to an integer
    // would be undefined.
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v >= 255.0f) {
        return 255;
    }
    return static_cast<KWubyte>(static_cast<KWint>(v));
}

// Along one axis of a resampling from size to newSize samples: the source
// position of sample k and the source samples either side of it.
struct SourceSpan {
    float at;
    KWint lo;
    // Equals lo at the last sample, so reading both neighbours stays inside the source.
    KWint hi;
};

// Maps the first and last new samples onto the first and last source samples: 3 samples stretched
// to 5 give a step of 2 / 4 = 0.5. With a single new sample the division would be by zero; the
// value returned then has no effect on the position, because k is 0.
inline float SourceStep(KWint size, KWint newSize)
{
    return newSize > 1 ? static_cast<float>(size - 1) / static_cast<float>(newSize - 1) : static_cast<float>(size - 1);
}

// Positions are not negative, so the integer cast rounds down. Reducing 5 samples to 3 gives step
// 2: sample 1 sits at 2 with neighbours 2 and 3, and sample 2 sits at 4 with both neighbours
// clamped to 4.
inline SourceSpan SourceSamples(KWint k, float step, KWint size)
{
    const float at = static_cast<float>(k) * step;
    KWint lo = static_cast<KWint>(at);
    // Past 2^24 a float position can round beyond the last sample.
    if (lo > size - 1) {
        lo = size - 1;
    }
    return SourceSpan{at, lo, lo + 1 < size ? lo + 1 : size - 1};
}

} // namespace

KWRGBImage::KWRGBImage() : KWRGBImage(3) {}

// The two counters start out different, so the first texture request counts as a change.
KWRGBImage::KWRGBImage(KWint numComponents)
    : KWRefCountClass(), m_iId(-1), m_dimensions(0, 0), m_pData(nullptr), m_iNumComponents(numComponents),
      m_iChangeCount(0), m_iTextureChangeCount(-1)
{
}

// Delegates to the three-component constructor, so the result is RGB whatever the source holds. A
// source with another component count passes on its id and name and leaves this image empty.
KWRGBImage::KWRGBImage(const KWRGBImage& other) : KWRGBImage(3)
{
    m_iId = other.m_iId;
    m_name = other.m_name;
    if (other.m_iNumComponents == 3) {
        CopyFrom(other, nullptr, nullptr);
    }
    // CopyFrom has advanced the counter; a copy starts again at 0, which still differs from the
    // initial texture count of -1.
    m_iChangeCount = 0;
}

KWRGBImage& KWRGBImage::operator=(const KWRGBImage& other)
{
    // When the component counts differ, CopyFrom returns before it frees anything, so the id and
    // name are taken over while the pixels stay.
    if (&other != this) {
        m_iId = other.m_iId;
        m_name = other.m_name;
        CopyFrom(other, nullptr, nullptr);
    }
    return *this;
}

KWRGBImage::~KWRGBImage()
{
    FreeData();
}

// Gives the image a buffer for the requested size and returns false, with the image emptied, when
// ByteCount refuses that size. An unchanged size keeps the existing buffer and, unless clearPixels
// is set, its contents. After a real change of size without clearing, the bytes are uninitialised
// and the caller must write them all.
KWbool KWRGBImage::SetSize(KWint width, KWint height, KWbool clearPixels)
{
    WVK_ASSERT(m_iNumComponents > 0);
    ++m_iChangeCount;

    KWint byteCount = 0;
    if (!ByteCount(width, height, m_iNumComponents, &byteCount)) {
        FreeData();
        return false;
    }
    if (width != m_dimensions.width || height != m_dimensions.height) {
        FreeData();
        if (byteCount > 0) {
            // Allocated before the dimensions are stored: if new throws, the image is still the
            // consistent 0 x 0 state that FreeData left.
            m_pData = new KWubyte[byteCount];
        }
        m_dimensions = KWIntSize2D(width, height);
    }
    if (clearPixels && m_pData) {
        std::memset(m_pData, 0, static_cast<size_t>(byteCount));
    }
    return true;
}

// Returns the image to its empty state and lets go of both cached textures, which show the old
// pixels. The null pointer makes a repeated call harmless, and the zero dimensions make SetSize
// allocate for the next non-empty size.
void KWRGBImage::FreeData()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_dimensions = KWIntSize2D(0, 0);
    m_texture = nullptr;
    m_textureFF = nullptr;
    ++m_iChangeCount;
}

// Copies tightly packed RGB rows, so pixels must supply width * height * 3 bytes. A refused size
// leaves the image empty and returns false.
KWbool KWRGBImage::SetData(const KWubyte* pixels, KWint width, KWint height)
{
    WVK_ASSERT(m_iNumComponents == 3);
    if (!SetSize(width, height, true)) {
        return false;
    }
    const KWint iDataSize = width * height; // fits: SetSize accepted the size
    WVK_ASSERT(iDataSize > 0);
    const KWint byteCount = GetDataSize();
    if (byteCount > 0 && m_pData) {
        std::memcpy(m_pData, pixels, static_cast<size_t>(byteCount));
    }
    return true;
}

void KWRGBImage::Fill(const KWColor3ub& colour, KWubyte alpha)
{
    // An image without a fourth component cannot store alpha, so callers are expected to pass the
    // opaque value there.
    WVK_ASSERT(m_iNumComponents == 4 || alpha == 255);
    if (GetDataSize() <= 0 || !m_pData) {
        return;
    }
    const size_t pixels = static_cast<size_t>(m_dimensions.width) * static_cast<size_t>(m_dimensions.height);
    const KWint comps = m_iNumComponents;
    KWubyte* p = m_pData;
    if (comps == 3) {
        for (size_t i = 0; i < pixels; ++i, p += 3) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    } else if (comps == 4) {
        for (size_t i = 0; i < pixels; ++i, p += 4) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = alpha;
        }
    } else {
        // For unusual component counts, as many of the four values are written as fit: two
        // components receive red and green, while with five the fifth keeps its old value.
        const KWubyte values[4] = {colour.r, colour.g, colour.b, alpha};
        const KWint n = comps < 4 ? comps : 4;
        for (size_t i = 0; i < pixels; ++i, p += comps) {
            for (KWint c = 0; c < n; ++c) {
                p[c] = values[c];
            }
        }
    }
    ++m_iChangeCount;
}

void KWRGBImage::SetPixel(KWint x, KWint y, const KWColor3ub& colour)
{
    // The caller must pass a position inside an allocated image, as the offset is used directly.
    // In an RGB image 4 pixels wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27. Casting y
    // first makes the whole product size_t arithmetic.
    KWubyte* p = m_pData + (static_cast<size_t>(y) * m_dimensions.width + x) * m_iNumComponents;
    if (m_iNumComponents > 0) {
        p[0] = colour.r;
    }
    if (m_iNumComponents > 1) {
        p[1] = colour.g;
    }
    if (m_iNumComponents > 2) {
        p[2] = colour.b;
    }
    ++m_iChangeCount;
}

KWColor3ub KWRGBImage::GetPixel(KWint x, KWint y) const
{
    // Channels the image does not have keep the values of a default-constructed KWColor3ub.
    KWColor3ub colour;
    const KWubyte* p = m_pData + (static_cast<size_t>(y) * m_dimensions.width + x) * m_iNumComponents;
    if (m_iNumComponents > 0) {
        colour.r = p[0];
    }
    if (m_iNumComponents > 1) {
        colour.g = p[1];
    }
    if (m_iNumComponents > 2) {
        colour.b = p[2];
    }
    return colour;
}

void KWRGBImage::SetAlpha(KWint x, KWint y, KWubyte alpha)
{
    if (m_iNumComponents >= 4) {
        m_pData[(static_cast<size_t>(y) * m_dimensions.width + x) * m_iNumComponents + 3] = alpha;
    }
}

KWint KWRGBImage::GetAlpha(KWint x, KWint y) const
{
    if (m_iNumComponents < 4) {
        // Lies outside the byte range, so callers can tell a missing alpha channel from an alpha
        // of 0.
        return -1;
    }
    return m_pData[(static_cast<size_t>(y) * m_dimensions.width + x) * m_iNumComponents + 3];
}

KWbool KWRGBImage::FlipVertical()
{
    if (!m_pData) {
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(m_dimensions.width) * m_iNumComponents;
    const size_t height = static_cast<size_t>(m_dimensions.height);
    // Rows are copied in reverse order into a second buffer, so with three rows the sources are 2,
    // 1, 0. The old buffer is deleted after the last copy, which also keeps the image intact if
    // this allocation throws.
    KWubyte* flipped = new KWubyte[rowBytes * height];
    for (size_t j = 0; j < height; ++j) {
        std::memcpy(flipped + j * rowBytes, m_pData + (height - 1 - j) * rowBytes, rowBytes);
    }
    delete[] m_pData;
    m_pData = flipped;
    ++m_iChangeCount;
    return true;
}

// Resamples every component to the new size, returning false with the image unchanged if it has no
// pixels, the size is refused or the float arrays cannot be allocated. A zero target side is
// accepted and gives an empty image.
KWbool KWRGBImage::Resize(KWint newWidth, KWint newHeight)
{
    const KWint width = m_dimensions.width;
    const KWint height = m_dimensions.height;
    const KWint comps = m_iNumComponents;
    if (!m_pData || width < 1 || height < 1 || comps < 1) {
        return false;
    }
    KWint newByteCount = 0;
    if (!ByteCount(newWidth, newHeight, comps, &newByteCount)) {
        return false;
    }

    const size_t srcCount = static_cast<size_t>(GetDataSize());
    std::unique_ptr<float[]> src(new (std::nothrow) float[srcCount]);
    // An array new of length zero still returns a non-null pointer, so a target without pixels
    // passes the check below.
    std::unique_ptr<float[]> dst(new (std::nothrow) float[static_cast<size_t>(newByteCount)]);
    if (!src || !dst) {
        return false;
    }
    for (size_t k = 0; k < srcCount; ++k) {
        src[k] = static_cast<float>(m_pData[k]);
    }

    const float sx = SourceStep(width, newWidth);
    const float sy = SourceStep(height, newHeight);
    // Interpolation needs both axes to have a step below 1. Otherwise each new pixel is the plain
    // average of the source samples around its position.
    const bool bilinear = sx < 1.0f && sy < 1.0f;
    const size_t rowStride = static_cast<size_t>(width) * comps;

    float* out = dst.get();
    for (KWint j = 0; j < newHeight; ++j) {
        const SourceSpan y = SourceSamples(j, sy, height);
        const KWint y0 = y.lo;
        const KWint y1 = y.hi;
        const float ty = y.at - static_cast<float>(y0);
        const double oneMinusTy = 1.0 - static_cast<double>(ty);
        const float* row0 = src.get() + static_cast<size_t>(y0) * rowStride;
        const float* row1 = src.get() + static_cast<size_t>(y1) * rowStride;

        for (KWint i = 0; i < newWidth; ++i) {
            const SourceSpan x = SourceSamples(i, sx, width);
            const KWint x0 = x.lo;
            const KWint x1 = x.hi;
            const size_t c0 = static_cast<size_t>(x0) * comps;
            const size_t c1 = static_cast<size_t>(x1) * comps;

            if (bilinear) {
                const float tx = x.at - static_cast<float>(x0);
                const double oneMinusTx = 1.0 - static_cast<double>(tx);
                for (KWint c = 0; c < comps; ++c, ++out) {
                    // Blends along x in both rows, then along y between the two results. The final
                    // byte conversion truncates, so a change of precision or order here can alter
                    // a byte: 99.9999 becomes 99, not 100.
                    const float top = static_cast<float>(static_cast<double>(row0[c0 + c]) * oneMinusTx +
                                                         static_cast<double>(row0[c1 + c] * tx));
                    const float bottom = static_cast<float>(static_cast<double>(row1[c0 + c]) * oneMinusTx +
                                                            static_cast<double>(row1[c1 + c] * tx));
                    *out = static_cast<float>(static_cast<double>(top) * oneMinusTy + static_cast<double>(bottom * ty));
                }
            } else {
                // The number of distinct samples: 4 inside the image, 2 where one axis is clamped
                // at its last sample, 1 where both are. The tests below skip the duplicates to
                // match. Values 10, 20, 30 and 41 average to 25.25 and are stored as 25.
                const float count = static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1));
                for (KWint c = 0; c < comps; ++c, ++out) {
                    float sum = row0[c0 + c];
                    if (x1 != x0) {
                        sum += row0[c1 + c];
                    }
                    if (y1 != y0) {
                        sum += row1[c0 + c];
                        if (x1 != x0) {
                            sum += row1[c1 + c];
                        }
                    }
                    *out = sum / count;
                }
            }
        }
    }

    src.reset();
    // From here on the old pixels are gone, so this must follow the last use of m_pData. Freeing
    // first also drops the cached textures when the size happens to be the same.
    FreeData();
    SetSize(newWidth, newHeight, true);
    for (KWint k = 0; k < newByteCount; ++k) {
        m_pData[k] = TruncateToByte(dst[static_cast<size_t>(k)]);
    }
    dst.reset();
    ++m_iChangeCount;
    return true;
}

// Replaces the contents with the whole source or, given an origin or size, with a rectangle
// clipped to its right and bottom edges. A null origin means (0, 0) and a null size the full
// source size. Once the first test is passed the old pixels are freed, so a later false return
// leaves this image empty.
KWbool KWRGBImage::CopyFrom(const KWRGBImage& source, const KWIntPoint2D* origin, const KWIntSize2D* size)
{
    WVK_ASSERT(m_iNumComponents > 0);
    // Copying from itself has to be refused, because FreeData would destroy the source.
    if (&source == this || source.m_iNumComponents != m_iNumComponents) {
        return false;
    }
    ++m_iChangeCount;
    FreeData();

    const KWint sourceWidth = source.m_dimensions.width;
    const KWint sourceHeight = source.m_dimensions.height;
    if (sourceWidth < 1 || sourceHeight < 1) {
        return false;
    }

    KWint x = 0;
    KWint y = 0;
    KWint width = sourceWidth;
    KWint height = sourceHeight;
    if (origin || size) {
        if (size) {
            width = size->width;
            height = size->height;
        }
        if (origin) {
            x = origin->x;
            y = origin->y;
        }
        if (x < 0 || x >= sourceWidth || y < 0 || y >= sourceHeight) {
            return false;
        }
        if (width < 1 || height < 1) {
            return false;
        }
        // Compared without the sum x + width, which could overflow.
        if (width > sourceWidth - x) {
            // With a source 10 wide, origin x = 7 and width 5, the copy is cut to 3 columns.
            width = sourceWidth - x;
        }
        if (height > sourceHeight - y) {
            height = sourceHeight - y;
        }
    }

    SetSize(width, height, true);
    if (!m_pData || !source.m_pData) {
        return true;
    }
    const size_t comps = static_cast<size_t>(m_iNumComponents);
    const size_t rowBytes = static_cast<size_t>(width) * comps;
    const size_t sourceRowBytes = static_cast<size_t>(sourceWidth) * comps;
    // Points at the first wanted pixel. Source rows advance by the full source width, while the
    // destination rows are packed at the clipped width.
    const KWubyte* in = source.m_pData + static_cast<size_t>(y) * sourceRowBytes + static_cast<size_t>(x) * comps;
    for (KWint j = 0; j < height; ++j) {
        std::memcpy(m_pData + static_cast<size_t>(j) * rowBytes, in + static_cast<size_t>(j) * sourceRowBytes,
                    rowBytes);
    }
    return true;
}

// Expands the pixels to RGBA whatever the component count. Absent colour components become 0 and
// absent alpha becomes 255, so a one-component image comes out as opaque shades of red.
wvk::ref<wvk::TextureImage> KWRGBImage::ToTextureImage() const
{
    static_assert(sizeof(wvk::Color4ub) == 4, "RGBA colours are handed on as bytes");
    const KWint width = m_dimensions.width;
    const KWint height = m_dimensions.height;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);

    wvk::ref<wvk::Array<wvk::Color4ub>> colours = new wvk::Array<wvk::Color4ub>();
    if (pixels > 0 && m_pData) {
        colours->resize(pixels);
        wvk::Color4ub* out = colours->ptr();
        const KWubyte* p = m_pData;
        const KWint comps = m_iNumComponents;
        if (comps == 3) {
            for (size_t i = 0; i < pixels; ++i, p += 3) {
                out[i] = wvk::Color4ub(p[0], p[1], p[2], 255);
            }
        } else if (comps == 4) {
            for (size_t i = 0; i < pixels; ++i, p += 4) {
                out[i] = wvk::Color4ub(p[0], p[1], p[2], p[3]);
            }
        } else {
            for (size_t i = 0; i < pixels; ++i, p += comps) {
                out[i] = wvk::Color4ub(comps > 0 ? p[0] : 0, comps > 1 ? p[1] : 0, comps > 2 ? p[2] : 0,
                                       comps > 3 ? p[3] : 255);
            }
        }
    }

    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->setData(reinterpret_cast<const unsigned char*>(colours->ptr()), static_cast<unsigned int>(width),
                   static_cast<unsigned int>(height));
    return image;
}

// Reads the source as packed RGBA and keeps as many components as this image has. A source with a
// zero side leaves the image untouched.
void KWRGBImage::SetFromTextureImage(const wvk::TextureImage& textureImage)
{
    const unsigned int width = textureImage.width();
    const unsigned int height = textureImage.height();
    if (width == 0 || height == 0) {
        return;
    }
    // The range test comes before the casts, since a larger unsigned value would not survive
    // conversion to KWint.
    if (width > static_cast<unsigned int>(INT_MAX) || height > static_cast<unsigned int>(INT_MAX) ||
        !SetSize(static_cast<KWint>(width), static_cast<KWint>(height), true) || !m_pData) {
        return;
    }
    const size_t pixels = static_cast<size_t>(width) * height;
    // A 2 x 2 image needs 16 source bytes. With fewer, the image keeps its new size and the zeros
    // written by SetSize.
    if (textureImage.byteCount() < pixels * 4) {
        return;
    }
    const unsigned char* in = textureImage.rawPointer();
    KWubyte* out = m_pData;
    const KWint comps = m_iNumComponents;
    if (comps == 3) {
        for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    } else if (comps == 4) {
        std::memcpy(out, in, pixels * 4);
    } else {
        const KWint n = comps < 4 ? comps : 4;
        // Components beyond the fourth have no source and stay at the zero SetSize gave them.
        for (size_t i = 0; i < pixels; ++i, in += 4, out += comps) {
            for (KWint c = 0; c < n; ++c) {
                out[c] = in[c];
            }
        }
    }
}

// Converts the pixels only when the slot is empty, either from the start or because the counters
// differ; make then wraps the converted image in the wanted texture type. The slot keeps the
// reference and the caller gets a bare pointer, which a later change to the slot can invalidate.
template <class T, class Make>
T* KWRGBImage::CachedTexture(wvk::ref<T>& slot, Make make)
{
    if (m_iChangeCount != m_iTextureChangeCount) {
        slot = nullptr;
    }
    if (slot.isNull()) {
        wvk::ref<wvk::TextureImage> image = ToTextureImage();
        slot = make(image.p());
    }
    m_iTextureChangeCount = m_iChangeCount;
    return slot.p();
}

wvk::Texture* KWRGBImage::GetTexture()
{
    return CachedTexture(m_texture, [](wvk::TextureImage* image) { return new wvk::Texture(image); });
}

wvk::Texture2D_FF* KWRGBImage::GetTextureFF()
{
    return CachedTexture(m_textureFF, [](wvk::TextureImage* image) {
        return new wvk::Texture2D_FF(image, wvk::Texture2D_FF::MIPMAP_AUTO);
    });
}

KWRGBAImage::KWRGBAImage() : KWRGBImage(4) {}

// Starts from the four-component constructor instead of the base copy constructor, which builds an
// RGB image and would skip the RGBA pixels.
KWRGBAImage::KWRGBAImage(const KWRGBAImage& other) : KWRGBImage(4)
{
    SetId(other.GetId());
    SetName(other.GetName());
    CopyFrom(other, nullptr, nullptr);
    SetChangeCount(0);
}
