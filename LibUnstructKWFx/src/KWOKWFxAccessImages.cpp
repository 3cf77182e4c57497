// Image entries of the archive (".raw" pixels behind a size header, or JPEG)
// and the case helpers that fetch a case's snapshot and description.

#include "KWOKWFxAccess.h"

#include "KWFxAccessLog.h"
#include "KWOImage.h"
#include "KWOKWFxImageJpeg.h"
#include "KWPath.h"
#include "wvk/Assert.h"
#include "wvk/XmlDocument.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char* const kReadFailed = "Error reading JPEG image from archive";

// The comparison ignores case, so "A.RAW" takes the raw path too. A name with any other extension,
// or none, is handled as JPEG by the writer and by both readers.
bool IsRawImageName(const KWString& name) {
    return KWGetFileExtension(name).CompareNoCase(KWString(L".raw")) == 0;
}

// The low byte goes first whatever the byte order of the machine: 640, which is 0x280, is stored
// as 80 02 00 00. GetUint32 is the exact inverse, and the two must change together.
void PutUint32(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

// Each byte is widened to unsigned before its shift, because a byte promoted to int and shifted by
// 24 could run into the sign bit.
std::uint32_t GetUint32(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// The size of a ".raw" entry's picture, if the entry holds its pixels and
// we are willing to allocate them.
bool RawHeader(const unsigned char* bytes, std::uint64_t size, std::uint32_t* width, std::uint32_t* height,
               std::uint64_t* pixelBytes) {
    // The header is two sizes of four bytes. Without this test the reads below would pass the end
    // of a short entry, and size - 8 in the last line would wrap around to a huge number.
    if (size < 8) return false;
    *width = GetUint32(bytes);
    *height = GetUint32(bytes + 4);
    // ReadImage passes both sizes on as signed KWint, where a larger value would turn negative.
    // The bound also keeps the product below within 64 bits.
    if (*width > static_cast<std::uint32_t>(INT_MAX) || *height > static_cast<std::uint32_t>(INT_MAX)) return false;
    *pixelBytes = std::uint64_t(*width) * *height * 3; // below 3 x 2^62
    // A 2 x 2 picture needs 12 pixel bytes, so its entry must have at least 20. A longer entry is
    // accepted and its tail ignored. A width or height of zero gives no pixel bytes and passes.
    return *pixelBytes <= kKWFxMaxImageBytes && *pixelBytes <= size - 8;
}

} // namespace

// The extension of the name alone chooses the format. The entry is built whole in memory and
// stored with one call, so a refused or unencodable image never reaches the archive.
KWbool KWFxAccess::WriteImage(const KWString& name, const KWRGBImage& image) {
    std::vector<unsigned char> bytes;
    if (IsRawImageName(name)) {
        const KWIntSize2D size = image.GetSize();
        const KWint pixelBytes = image.GetDataSize();
        // Three bytes a pixel is all the entry can describe, and nothing is
        // written that the reader would refuse.
        if (image.GetNumComponents() != 3 || size.width < 0 || size.height < 0 || pixelBytes < 0 ||
            static_cast<std::uint64_t>(pixelBytes) > kKWFxMaxImageBytes || (pixelBytes > 0 && !image.GetData())) {
            KWFX_LOG_ERROR("Error writing snapshot image to KWFx");
            return false;
        }
        // The checks above make both casts lossless. A 4 x 2 picture has 24 pixel bytes and
        // becomes an entry of 32.
        bytes.resize(8 + static_cast<size_t>(pixelBytes));
        PutUint32(bytes.data(), static_cast<std::uint32_t>(size.width));
        PutUint32(bytes.data() + 4, static_cast<std::uint32_t>(size.height));
        // An image without pixels may have no data pointer, and memcpy must not be given null even
        // for a length of zero.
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

// Both readers start here. An empty entry is a failure, so after success they have at least one
// byte and a pointer that is not null.
KWbool KWFxAccess::ReadImageBytes(const KWString& name, KWFxZipRawData* raw) {
    if (!InternalReadDataRaw(name, LOG_ERRORS, raw)) return false;
    if (raw->size() == 0 || !raw->data()) {
        KWFX_LOG_ERROR(kReadFailed);
        return false;
    }
    return true;
}

KWbool KWFxAccess::ReadImage(const KWString& name, KWRGBImage* image) {
    WVK_ASSERT(image);
    if (!image) return false;
    KWFxZipRawData raw;
    if (!ReadImageBytes(name, &raw)) return false;
    // The bytes belong to raw, so this pointer is good only until the method returns.
    const unsigned char* bytes = static_cast<const unsigned char*>(raw.data());
    const std::uint64_t size = raw.size();

    if (IsRawImageName(name)) {
        // The header comes from outside: it must describe pixels the entry
        // holds, in an image we are willing to allocate.
        std::uint32_t width = 0, height = 0;
        std::uint64_t pixelBytes = 0;
        // SetData is given no length, so the image must have the three components a pixel that
        // RawHeader counts with. This is tested before the header is looked at.
        if (image->GetNumComponents() != 3 || !RawHeader(bytes, size, &width, &height, &pixelBytes)) {
            KWFX_LOG_ERROR(kReadFailed);
            return false;
        }
        // A size such as 0 x 5 has nothing behind the header to point at, so only the dimensions
        // are set.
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

// As ReadImage, with the same messages, into the RGBA memory that target
// hands out once the size is known: the pixels are written once, where they
// stay. A picture without pixels asks for none.
KWbool KWFxAccess::ReadImageRgba(const KWString& name, unsigned char* (*target)(void*, unsigned int, unsigned int),
                                 void* context) {
    WVK_ASSERT(target);
    if (!target) return false;
    KWFxZipRawData raw;
    if (!ReadImageBytes(name, &raw)) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(raw.data());
    const std::uint64_t size = raw.size();

    if (IsRawImageName(name)) {
        std::uint32_t width = 0, height = 0;
        std::uint64_t pixelBytes = 0;
        unsigned char* out = nullptr;
        // The order matters: target is called only once the header has been accepted, and only if
        // there are pixels. A null answer from it counts as a read error.
        if (!RawHeader(bytes, size, &width, &height, &pixelBytes) ||
            (pixelBytes > 0 && !(out = target(context, width, height)))) {
            KWFX_LOG_ERROR(kReadFailed);
            return false;
        }
        const unsigned char* in = bytes + 8;
        // The pixel count divides evenly, being width times height times three. For 2 x 2 the loop
        // runs 4 times, reads 12 bytes and writes 16, so target must supply four bytes a pixel.
        // Without pixels out stays null and is not touched.
        for (std::uint64_t i = 0; i < pixelBytes / 3; ++i, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
        return true;
    }

    if (!KWFxImageJpeg::ReadRgbaFromMemory(bytes, static_cast<size_t>(size), target, context)) {
        KWFX_LOG_ERROR(wvk::String("Error decoding JPEG image '%1'").arg(name.ToWvkString(), 0, L' '));
        return false;
    }
    return true;
}

// Case snapshot and description: the case's document "Case.xml" names the
// entry in its "Snapshot" / "Description" element; no element or no text
// means the case has none.
KWbool KWFxAccess::FindCaseEntry(int caseId, const char* element, const char* missingMessage, KWString* entry) {
    *entry = KWString(L"");
    KWFxInfoCase info;
    if (!GetCaseByID(caseId, &info)) return false;
    // GetCaseByID succeeds for an unknown ID too and shows it only by leaving -1 here, so its
    // return value is not enough.
    if (info.id == -1) {
        KWFX_LOG_ERROR(wvk::String("The specified case does not exist (case ID %1)").arg(caseId, 0, L' '));
        return false;
    }
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    if (!InternalReadXmlFile(info.xmlFile, LOG_ERRORS, doc.p(), KWFxXmlKind::Case)) {
        KWFX_LOG_ERROR(wvk::String("Cannot read Case.xml (case ID %1)").arg(caseId, 0, L' '));
        return false;
    }
    const wvk::XmlElement* root = doc->getRootElement("Case");
    if (!root) {
        KWFX_LOG_ERROR(wvk::String("Invalid Case.xml file (case ID %1)").arg(caseId, 0, L' '));
        return false;
    }
    const wvk::XmlElement* named = root->firstChildElement(element);
    // Success with an empty entry name is how the callers learn that the case has none. They pass
    // it on as success with nothing filled in.
    if (!named) return true;
    const wvk::String text = named->valueText();
    if (text.isEmpty()) return true;
    const KWString name = info.folder + PathSeparator() + KWString(text);
    // The search is silent because the message logged here names the case. The name is handed out
    // only after the entry was found.
    if (InternalFindFile(name, LOG_NONE) < 0) {
        KWFX_LOG_ERROR(wvk::String(missingMessage).arg(caseId, 0, L' '));
        return false;
    }
    *entry = name;
    return true;
}

KWbool KWFxAccess::GetCaseSnapshot(int caseId, KWRGBImage* image) {
    WVK_ASSERT(image);
    if (!image) return false;
    // Emptied first, so a picture from an earlier use does not remain when the case has no
    // snapshot or the lookup fails.
    image->FreeData();
    KWString entry;
    if (!FindCaseEntry(caseId, "Snapshot", "Cannot find snapshot (case ID %1)", &entry)) return false;
    if (entry.IsEmpty()) return true;
    // ReadImage logs the cause itself; the message here adds which case it was.
    if (!ReadImage(entry, image)) {
        KWFX_LOG_ERROR(wvk::String("Error reading snapshot (case ID %1)").arg(caseId, 0, L' '));
        return false;
    }
    return true;
}

KWbool KWFxAccess::GetCaseDescription(int caseId, KWString* description) {
    WVK_ASSERT(description);
    if (!description) return false;
    *description = KWString(L"");
    KWString entry;
    if (!FindCaseEntry(caseId, "Description", "Cannot find description (case ID %1)", &entry)) return false;
    // The description was already set to empty above, so a case without one needs nothing more.
    if (entry.IsEmpty()) return true;
    if (!ReadDocumentString(entry, description)) {
        KWFX_LOG_ERROR(wvk::String("Error reading description(case ID %1)").arg(caseId, 0, L' '));
        return false;
    }
    return true;
}
