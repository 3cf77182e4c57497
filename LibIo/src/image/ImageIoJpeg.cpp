/*
 * Reads and writes JPEG images with libjpeg, from a named file or from bytes in memory. Both load
 * functions fill a callback table and pass it with their stream to readJpeg, which lets runDecode
 * produce bottom-up RGB rows and then gives them to the image; saving mirrors this through
 * writeJpeg and runEncode. A fatal libjpeg error jumps back into runDecode or runEncode, so the
 * pixel buffers hang on a heap job whose owner sits one frame further out. File rows run top to
 * bottom and image rows bottom to top, so both directions flip.
 */
#include "wvk/ImageIoJpeg.h"

#include "wvk/Assert.h"
#include "wvk/FileHandle.h"
#include "wvk/OpenFile.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace wvk {

namespace {

// Everything a fatal libjpeg error (a longjmp) crosses lives here, outside
// the frame that calls setjmp; that frame holds no objects with destructors.
struct DecodeJob {
    // Borrowed, like handle: both must stay valid until runDecode returns.
    const kwjpeg_io_callbacks* callbacks;
    void* handle;
    // Stays null until the header has been accepted; readJpeg frees it, whether or not the decode
    // succeeds.
    unsigned char* rgb; // malloc'd, rows bottom-up
    // Width and height are set after the last row has been read and mean nothing when runDecode
    // returns false.
    unsigned int width;
    unsigned int height;
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
};

// The encoder's counterpart of DecodeJob. writeJpeg allocates and frees row, so a jump out of
// libjpeg cannot leak it.
struct EncodeJob {
    const kwjpeg_io_callbacks* callbacks;
    void* handle;
    const TextureImage* image;
    unsigned char* row; // malloc'd, width*3 bytes
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
};

// Returns true with job->rgb, width and height filled. On false job->rgb may still hold a partly
// filled buffer, which the caller must free.
bool runDecode(DecodeJob* job) {
    // The error manager has to be in place before jpeg_create_decompress, which can itself raise
    // an error, and setjmp has to come before any call that may jump.
    job->cinfo.err = kwjpeg_std_error(&job->err);
    if (setjmp(job->err.exitJump)) {
        return false; // the error exit has destroyed the decompressor
    }
    jpeg_create_decompress(&job->cinfo);
    kwjpeg_callback_src(&job->cinfo, job->handle, job->callbacks);
    jpeg_read_header(&job->cinfo, TRUE);
    // Refuse before libjpeg sizes its own buffers for the image.
    size_t rgbaBytes = 0;
    // Grey and four-component files are turned away here. The check counts 4 bytes a pixel, the
    // size of the final RGBA image, not the 3 decoded below.
    if (job->cinfo.num_components != 3 ||
        !TextureImage::checkedByteCount(job->cinfo.image_width, job->cinfo.image_height, 4, &rgbaBytes) ||
        rgbaBytes == 0) {
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    job->cinfo.scale_num = 1;
    job->cinfo.scale_denom = 1;
    // Must be set after jpeg_read_header, which puts in its own defaults, and before
    // jpeg_start_decompress, which acts on it.
    job->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    const unsigned int width = job->cinfo.output_width;
    const unsigned int height = job->cinfo.output_height;
    if (job->cinfo.output_components != 3 || width != job->cinfo.image_width || height != job->cinfo.image_height) {
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    // Width * 3 * height cannot overflow, as it is smaller than the width * height * 4 that passed
    // the check above.
    const size_t stride = static_cast<size_t>(width) * 3;
    job->rgb = static_cast<unsigned char*>(std::malloc(stride * height));
    if (!job->rgb) {
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    // Rows go to their place from the bottom: the file's first row is the
    // image's last.
    while (job->cinfo.output_scanline < height) {
        // With height 4, scanline 0 goes to row 3 and scanline 3 to row 0. The index is taken
        // before jpeg_read_scanlines advances output_scanline.
        JSAMPROW row = job->rgb + static_cast<size_t>(height - 1 - job->cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) {
            jpeg_destroy_decompress(&job->cinfo);
            return false;
        }
    }
    jpeg_finish_decompress(&job->cinfo);
    jpeg_destroy_decompress(&job->cinfo);
    job->width = width;
    job->height = height;
    return true;
}

// Returns true once the whole file has gone through the write callback. After false, part of it
// may already have been written.
bool runEncode(EncodeJob* job) {
    job->cinfo.err = kwjpeg_std_error(&job->err);
    if (setjmp(job->err.exitJump)) {
        return false; // the error exit has destroyed the compressor
    }
    jpeg_create_compress(&job->cinfo);
    kwjpeg_callback_dest(&job->cinfo, job->handle, job->callbacks);
    const unsigned int width = job->image->width();
    const unsigned int height = job->image->height();
    // Size, component count and colour space must be set before jpeg_set_defaults, which derives
    // the file's colour space from in_color_space.
    job->cinfo.image_width = width;
    job->cinfo.image_height = height;
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job->cinfo);
    // Scale factor 0 on both standard tables, baseline: every quantiser 1.
    jpeg_set_quality(&job->cinfo, 100, TRUE);
    jpeg_start_compress(&job->cinfo, TRUE);
    const unsigned char* pixels = job->image->rawPointer();
    const size_t stride = static_cast<size_t>(width) * 4;
    while (job->cinfo.next_scanline < height) {
        // The image's last row is the file's first.
        const unsigned char* in = pixels + static_cast<size_t>(height - 1 - job->cinfo.next_scanline) * stride;
        unsigned char* out = job->row;
        for (unsigned int x = 0; x < width; ++x, in += 4, out += 3) {
            // Alpha, the fourth byte of a pixel, is dropped: in moves on by 4 and out by 3.
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        JSAMPROW row = job->row;
        if (jpeg_write_scanlines(&job->cinfo, &row, 1) != 1) {
            jpeg_destroy_compress(&job->cinfo);
            return false;
        }
    }
    // Writes out what is still buffered, so a full disk may show up as late as here, by way of the
    // error exit.
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    return true;
}

} // namespace

// The image is left untouched unless the whole decode succeeds.
bool ImageIoJpeg::readJpeg(const JpegIoCallbacks& callbacks, void* handle, TextureImage* image) {
    if (!handle || !image || !callbacks.read) return false;
    // Owned here, outside the frame runDecode jumps within, so that an
    // image that cannot take the pixels (out of memory) frees them too.
    const std::unique_ptr<DecodeJob> job(new DecodeJob());
    job->callbacks = &callbacks;
    job->handle = handle;
    const bool ok = runDecode(job.get());
    // Taken over after runDecode, since the buffer is allocated in there; it is null if the decode
    // failed earlier.
    const std::unique_ptr<unsigned char, decltype(&std::free)> rgb(job->rgb, &std::free);
    if (ok) image->setFromRgb(rgb.get(), job->width, job->height);
    return ok;
}

// Does not close or free handle; that stays with the caller.
bool ImageIoJpeg::writeJpeg(const JpegIoCallbacks& callbacks, const TextureImage* image, void* handle) {
    if (!image || !handle || !callbacks.write) return false;
    // An image without pixels has nothing to encode.
    size_t rowBytes = 0;
    if (image->width() == 0 || image->height() == 0 || !image->rawPointer() ||
        !TextureImage::checkedByteCount(image->width(), 1, 3, &rowBytes)) {
        return false;
    }
    const std::unique_ptr<EncodeJob> job(new EncodeJob());
    job->callbacks = &callbacks;
    job->handle = handle;
    job->image = image;
    const std::unique_ptr<unsigned char, decltype(&std::free)> row(static_cast<unsigned char*>(std::malloc(rowBytes)),
                                                                   &std::free);
    job->row = row.get();
    return job->row && runEncode(job.get());
}

// Null when the file cannot be opened or decoded.
ref<TextureImage> ImageIoJpeg::loadImage(const String& fileName) {
    const FileHandle file(openFile(fileName, "rb"));
    if (!file) return nullptr;
    kwjpeg_io_callbacks callbacks;
    kwjpeg_stdio_callbacks(&callbacks);
    ref<TextureImage> image = new TextureImage();
    const bool ok = readJpeg(callbacks, file.get(), image.p());
    return ok ? image : ref<TextureImage>();
}

bool ImageIoJpeg::saveImage(const TextureImage& image, const String& fileName) {
    FileHandle file(openFile(fileName, "wb"));
    if (!file) return false;
    kwjpeg_io_callbacks callbacks;
    kwjpeg_stdio_callbacks(&callbacks);
    bool ok = writeJpeg(callbacks, &image, file.get());
    // Buffered bytes that fail to reach the disk fail the save too.
    if (!closeChecked(file)) ok = false;
    return ok;
}

// The stream reads straight from jpegData without a copy. When decoding fails the result is an
// image that was not filled, not null as from loadImage.
ref<TextureImage> ImageIoJpeg::loadImageFromMemory(const std::vector<unsigned char>& jpegData) {
    kwjpeg_mem_stream* stream = kwjpeg_mem_stream_create(jpegData.data(), jpegData.size());
    kwjpeg_io_callbacks callbacks;
    kwjpeg_memory_callbacks(&callbacks);
    ref<TextureImage> image = new TextureImage();
    readJpeg(callbacks, stream, image.p());
    kwjpeg_mem_stream_free(stream);
    return image;
}

// The buffer is replaced on success and keeps its old content on failure.
bool ImageIoJpeg::saveImageToMemory(const TextureImage& image, std::vector<unsigned char>* buffer) {
    WVK_ASSERT(buffer);
    if (!buffer) return false;
    // Null data makes a growing stream that owns its bytes. If creation fails, writeJpeg refuses
    // the null handle and the free below accepts it.
    kwjpeg_mem_stream* stream = kwjpeg_mem_stream_create(nullptr, 0);
    kwjpeg_io_callbacks callbacks;
    kwjpeg_memory_callbacks(&callbacks);
    if (!writeJpeg(callbacks, &image, stream)) {
        kwjpeg_mem_stream_free(stream);
        return false;
    }
    const unsigned char* data = nullptr;
    size_t size = 0;
    kwjpeg_mem_stream_get_buffer(stream, &data, &size);
    // The data belongs to the stream, so it must be copied before the stream is freed.
    buffer->resize(size);
    if (size > 0) std::memcpy(buffer->data(), data, size);
    kwjpeg_mem_stream_free(stream);
    return true;
}

} // namespace wvk
