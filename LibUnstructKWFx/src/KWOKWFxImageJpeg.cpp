#include "KWOKWFxImageJpeg.h"

#include "KWOImage.h"
#include "wvk/Assert.h"
#include "wvk/OpenFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Everything a fatal libjpeg error (a longjmp) crosses lives in these jobs,
// outside the frame that calls setjmp; that frame holds no objects with
// destructors.
struct DecodeJob {
    DecodeJob(const kwjpeg_io_callbacks* c, void* h, KWRGBImage* i, KWFxRgbaTarget t, void* tc)
        : callbacks(c), handle(h), image(i), target(t), targetContext(tc), cinfo(), err() {}
    const kwjpeg_io_callbacks* callbacks;
    void* handle;
    KWRGBImage* image; // null: into the target's RGBA memory
    KWFxRgbaTarget target;
    void* targetContext;
    bool sized = false; // the image was resized: a failure from here on empties it
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
};

struct EncodeJob {
    const kwjpeg_io_callbacks* callbacks;
    void* handle;
    const KWRGBImage* image;
    unsigned char* row; // width x 3 bytes
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
};

// The stream's bytes from libjpeg's read position to its end (those in the
// source's buffer included), the position left as it was; -1 when the handle
// cannot tell its length, false when the position could not be restored.
bool BytesLeft(DecodeJob* job, long long* left) {
    *left = -1;
    const kwjpeg_io_callbacks* io = job->callbacks;
    if (!io->seek || !io->tell) return true;
    const long at = io->tell(job->handle);
    if (at < 0 || io->seek(job->handle, 0, 2) != 0) return true;
    const long end = io->tell(job->handle);
    if (io->seek(job->handle, at, 0) != 0) return false;
    if (end >= at) *left = static_cast<long long>(end - at) + static_cast<long long>(job->cinfo.src->bytes_in_buffer);
    return true;
}

// A Huffman code takes at least one bit, and every 8 x 8 block that covers
// a component's own samples takes at least one code in the scans of that
// component: a header announcing more such blocks than eight times the bytes
// behind it is no picture those bytes could carry. The blocks that pad an
// interleaved scan's MCUs do not count: a scan of one component codes none
// of them. Arithmetic coding has no such floor (a few bytes decode as any
// number of blocks), so it is refused.
bool BlocksFit(DecodeJob* job) {
    const jpeg_decompress_struct& c = job->cinfo;
    if (c.arith_code) return false;
    long long left = -1;
    if (!BytesLeft(job, &left)) return false;
    if (left < 0) return true;
    std::uint64_t maxH = 1, maxV = 1;
    for (int i = 0; i < c.num_components; ++i) {
        maxH = std::max<std::uint64_t>(maxH, c.comp_info[i].h_samp_factor);
        maxV = std::max<std::uint64_t>(maxV, c.comp_info[i].v_samp_factor);
    }
    std::uint64_t blocks = 0;
    for (int i = 0; i < c.num_components; ++i) {
        // The component's samples, then its blocks across and down.
        const std::uint64_t width =
            (c.image_width * static_cast<std::uint64_t>(c.comp_info[i].h_samp_factor) + maxH - 1) / maxH;
        const std::uint64_t height =
            (c.image_height * static_cast<std::uint64_t>(c.comp_info[i].v_samp_factor) + maxV - 1) / maxV;
        blocks += (width + DCTSIZE - 1) / DCTSIZE * ((height + DCTSIZE - 1) / DCTSIZE);
    }
    return blocks / 8 <= static_cast<std::uint64_t>(left);
}

bool RunDecode(DecodeJob* job) {
    job->cinfo.err = kwjpeg_std_error(&job->err);
    if (setjmp(job->err.exitJump)) {
        return false; // the error exit has destroyed the decompressor
    }
    jpeg_create_decompress(&job->cinfo);
    kwjpeg_callback_src(&job->cinfo, job->handle, job->callbacks);
    // Kept as the stream carries them; nothing reads them further.
    jpeg_save_markers(&job->cinfo, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m) {
        jpeg_save_markers(&job->cinfo, JPEG_APP0 + m, 0xFFFF);
    }
    jpeg_read_header(&job->cinfo, TRUE);

    // Refused before libjpeg or we allocate anything for the picture: the
    // header's dimensions come from outside.
    const std::uint64_t width = job->cinfo.image_width;
    const std::uint64_t height = job->cinfo.image_height;
    const std::uint64_t bytes = width * height * 3;
    if (job->cinfo.num_components != 3 || bytes == 0 || bytes > kKWFxMaxImageBytes || !BlocksFit(job)) {
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    const bool rgba = job->image == nullptr;
    const int components = rgba ? 4 : 3;
    job->cinfo.scale_num = 1;
    job->cinfo.scale_denom = 1;
    job->cinfo.out_color_space = rgba ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    if (job->cinfo.output_components != components || job->cinfo.output_width != width ||
        job->cinfo.output_height != height) {
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }

    job->sized = true;
    KWubyte* pixels = nullptr;
    try {
        if (rgba) {
            pixels =
                job->target(job->targetContext, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        } else if (job->image->SetSize(static_cast<KWint>(width), static_cast<KWint>(height), true)) {
            pixels = job->image->GetData();
        }
    } catch (...) {
        // Memory ran out for the pixels: the decompressor goes too.
        jpeg_destroy_decompress(&job->cinfo);
        throw;
    }
    if (!pixels) {
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * components;
    while (job->cinfo.output_scanline < height) {
        // The RGBA memory takes the rows bottom-up at once; the image's rows
        // are reversed afterwards.
        const size_t line = rgba ? static_cast<size_t>(height - 1 - job->cinfo.output_scanline)
                                 : static_cast<size_t>(job->cinfo.output_scanline);
        JSAMPROW row = pixels + line * stride;
        // Our source never suspends; no line would mean no progress.
        if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&job->cinfo);
            return false;
        }
    }
    jpeg_finish_decompress(&job->cinfo);
    jpeg_destroy_decompress(&job->cinfo);
    return true;
}

bool Compress(EncodeJob* job);

bool RunEncode(EncodeJob* job) {
    job->cinfo.err = kwjpeg_std_error(&job->err);
    if (setjmp(job->err.exitJump)) {
        return false; // the error exit has destroyed the compressor
    }
    jpeg_create_compress(&job->cinfo);
    try {
        return Compress(job);
    } catch (...) {
        // Memory ran out in the destination: the compressor goes too.
        jpeg_destroy_compress(&job->cinfo);
        throw;
    }
}

// The picture through the compressor made by RunEncode.
bool Compress(EncodeJob* job) {
    kwjpeg_callback_dest(&job->cinfo, job->handle, job->callbacks);
    const KWIntSize2D size = job->image->GetSize();
    const unsigned int width = static_cast<unsigned int>(size.width);
    const unsigned int height = static_cast<unsigned int>(size.height);
    job->cinfo.image_width = width;
    job->cinfo.image_height = height;
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job->cinfo);
    // Scale factor 0 on both standard tables, baseline: every quantiser 1.
    jpeg_set_quality(&job->cinfo, 100, TRUE);
    jpeg_start_compress(&job->cinfo, TRUE);
    const KWubyte* pixels = job->image->GetData();
    const size_t stride = static_cast<size_t>(width) * 3;
    while (job->cinfo.next_scanline < height) {
        // The image's last row in memory is the picture's top row.
        std::memcpy(job->row, pixels + static_cast<size_t>(height - 1 - job->cinfo.next_scanline) * stride, stride);
        JSAMPROW row = job->row;
        // Our destination never suspends; no line would mean no progress.
        if (jpeg_write_scanlines(&job->cinfo, &row, 1) != 1) {
            jpeg_destroy_compress(&job->cinfo);
            return false;
        }
    }
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    return true;
}

} // namespace

bool kwjpeg_decode(const kwjpeg_io_callbacks* callbacks, void* handle, KWRGBImage* image) {
    if (!callbacks || !handle || !image || !callbacks->read) {
        return false;
    }
    // The scanlines go straight into the pixels, three bytes a pixel.
    if (image->GetNumComponents() != 3) {
        return false;
    }
    const std::unique_ptr<DecodeJob> job(new DecodeJob(callbacks, handle, image, nullptr, nullptr));
    bool ok = false;
    try {
        ok = RunDecode(job.get());
    } catch (...) {
        if (job->sized) image->FreeData();
        throw;
    }
    if (ok) {
        image->FlipVertical();
    } else if (job->sized) {
        // Never hand back a half-decoded picture as if it were one.
        image->FreeData();
    }
    return ok;
}

bool kwjpeg_decode_rgba(const kwjpeg_io_callbacks* callbacks, void* handle, KWFxRgbaTarget target, void* context) {
    if (!callbacks || !handle || !target || !callbacks->read) {
        return false;
    }
    const std::unique_ptr<DecodeJob> job(new DecodeJob(callbacks, handle, nullptr, target, context));
    return RunDecode(job.get());
}

bool kwjpeg_encode(const kwjpeg_io_callbacks* callbacks, const KWRGBImage* image, void* handle) {
    if (!callbacks || !image || !handle || !callbacks->write) {
        return false;
    }
    // A four-component image has no three-byte rows to hand over, and an
    // empty one nothing to encode; a larger one than we read back is refused.
    const KWIntSize2D size = image->GetSize();
    if (image->GetNumComponents() != 3 || size.width < 1 || size.height < 1 || !image->GetData() ||
        static_cast<std::uint64_t>(image->GetDataSize()) > kKWFxMaxImageBytes) {
        return false;
    }
    const std::unique_ptr<EncodeJob> job(new EncodeJob());
    job->callbacks = callbacks;
    job->handle = handle;
    job->image = image;
    const std::unique_ptr<unsigned char, void (*)(void*)> row(
        static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size.width) * 3)), std::free);
    job->row = row.get();
    return job->row && RunEncode(job.get());
}

namespace {

// A memory stream that goes however its call ends.
using MemoryStream = std::unique_ptr<kwjpeg_mem_stream, void (*)(kwjpeg_mem_stream*)>;

MemoryStream memoryStream(const void* data, std::size_t length) {
    return MemoryStream(kwjpeg_mem_stream_create(data, length), kwjpeg_mem_stream_free);
}

} // namespace

bool KWFxImageJpeg::ReadFile(KWRGBImage* image, const wvk::String& fileName) {
    FILE* file = wvk::openFile(fileName, "rb");
    if (!file) {
        return false;
    }
    kwjpeg_io_callbacks callbacks;
    kwjpeg_stdio_callbacks(&callbacks);
    bool ok = false;
    try {
        ok = kwjpeg_decode(&callbacks, file, image);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return ok;
}

bool KWFxImageJpeg::ReadFromMemory(KWRGBImage* image, const std::vector<unsigned char>& bytes) {
    return ReadFromMemory(image, bytes.data(), bytes.size());
}

bool KWFxImageJpeg::ReadFromMemory(KWRGBImage* image, const unsigned char* bytes, std::size_t size) {
    // No bytes give an empty owned stream, which the decoder refuses.
    const MemoryStream stream = memoryStream(bytes, size);
    kwjpeg_io_callbacks callbacks;
    kwjpeg_memory_callbacks(&callbacks);
    return kwjpeg_decode(&callbacks, stream.get(), image);
}

bool KWFxImageJpeg::ReadRgbaFromMemory(const unsigned char* bytes, std::size_t size, KWFxRgbaTarget target,
                                       void* context) {
    const MemoryStream stream = memoryStream(bytes, size);
    kwjpeg_io_callbacks callbacks;
    kwjpeg_memory_callbacks(&callbacks);
    return kwjpeg_decode_rgba(&callbacks, stream.get(), target, context);
}

bool KWFxImageJpeg::WriteFile(const KWRGBImage& image, const wvk::String& fileName) {
    FILE* file = wvk::openFile(fileName, "wb");
    if (!file) {
        return false;
    }
    kwjpeg_io_callbacks callbacks;
    kwjpeg_stdio_callbacks(&callbacks);
    bool ok = false;
    try {
        ok = kwjpeg_encode(&callbacks, &image, file);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (std::ferror(file)) {
        ok = false;
    }
    if (std::fclose(file) != 0) {
        ok = false;
    }
    return ok;
}

bool KWFxImageJpeg::WriteToMemory(const KWRGBImage& image, std::vector<unsigned char>* buffer) {
    WVK_ASSERT(buffer);
    if (!buffer) {
        return false;
    }
    const MemoryStream stream = memoryStream(nullptr, 0);
    kwjpeg_io_callbacks callbacks;
    kwjpeg_memory_callbacks(&callbacks);
    if (!kwjpeg_encode(&callbacks, &image, stream.get())) return false;
    const unsigned char* data = nullptr;
    size_t size = 0;
    kwjpeg_mem_stream_get_buffer(stream.get(), &data, &size);
    buffer->assign(data, data + size);
    return true;
}
