// Image entries of the archive: ".raw" pixels behind a size header, or JPEG.

#include "KWOKWFxAccess.h"

#include "KWFxAccessLog.h"
#include "KWOImage.h"
#include "KWOKWFxImageJpeg.h"
#include "KWPath.h"
#include "wvk/Assert.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char* const kReadFailed = "Error reading JPEG image from archive";

bool IsRawImageName(const KWString& name)
{
    return KWGetFileExtension(name).CompareNoCase(KWString(L".raw")) == 0;
}

void PutUint32(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

std::uint32_t GetUint32(const unsigned char* in)
{
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

} // namespace

KWbool KWFxAccess::WriteImage(const KWString& name, const KWRGBImage& image)
{
    std::vector<unsigned char> bytes;
    if (IsRawImageName(name)) {
        const KWIntSize2D size = image.GetSize();
        const KWint pixelBytes = image.GetDataSize();
        // Three bytes a pixel is all the entry can describe.
        if (image.GetNumComponents() != 3 || size.width < 0 || size.height < 0 || pixelBytes < 0 ||
            (pixelBytes > 0 && !image.GetData())) {
            KWFX_LOG_ERROR("Error writing snapshot image to KWFx");
            return false;
        }
        bytes.resize(8 + static_cast<size_t>(pixelBytes));
        PutUint32(bytes.data(), static_cast<std::uint32_t>(size.width));
        PutUint32(bytes.data() + 4, static_cast<std::uint32_t>(size.height));
        if (pixelBytes > 0) std::memcpy(bytes.data() + 8, image.GetData(), static_cast<size_t>(pixelBytes));
    } else if (!KWFxImageJpeg::WriteToMemory(image, &bytes)) {
        KWFX_LOG_ERROR("Error encoding JPEG image");
        return false;
    }
    if (!WriteDataRaw(name, bytes.data(), static_cast<KWuint>(bytes.size()), true)) {
        KWFX_LOG_ERROR("Error writing snapshot image to KWFx");
        return false;
    }
    return true;
}

KWbool KWFxAccess::ReadImage(const KWString& name, KWRGBImage* image)
{
    WVK_ASSERT(image);
    if (!image) return false;
    KWFxZipRawData raw;
    if (!InternalReadDataRaw(name, LOG_ERRORS, &raw)) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(raw.data());
    const std::uint64_t size = raw.size();
    if (size == 0 || !bytes) {
        KWFX_LOG_ERROR(kReadFailed);
        return false;
    }

    if (IsRawImageName(name)) {
        // The header comes from outside: it must describe pixels the entry
        // holds, in an image we are willing to allocate.
        if (size < 8 || image->GetNumComponents() != 3) {
            KWFX_LOG_ERROR(kReadFailed);
            return false;
        }
        const std::uint32_t width = GetUint32(bytes);
        const std::uint32_t height = GetUint32(bytes + 4);
        if (width > static_cast<std::uint32_t>(INT_MAX) || height > static_cast<std::uint32_t>(INT_MAX)) {
            KWFX_LOG_ERROR(kReadFailed);
            return false;
        }
        const std::uint64_t pixelBytes = std::uint64_t(width) * height * 3; // below 3 x 2^62
        if (pixelBytes > kKWFxMaxImageBytes || pixelBytes > size - 8) {
            KWFX_LOG_ERROR(kReadFailed);
            return false;
        }
        const bool set = pixelBytes > 0
                             ? image->SetData(bytes + 8, static_cast<KWint>(width), static_cast<KWint>(height))
                             : image->SetSize(static_cast<KWint>(width), static_cast<KWint>(height), true);
        if (!set) {
            KWFX_LOG_ERROR(kReadFailed);
            return false;
        }
        return true;
    }

    if (!KWFxImageJpeg::ReadFromMemory(image, bytes, static_cast<size_t>(size))) {
        KWFX_LOG_ERROR(wvk::String("Error decoding JPEG image '%1'").arg(name.ToWvkString(), 0, L' '));
        return false;
    }
    return true;
}
