/*
 * Encodes and decodes JPEG streams in memory through libjpeg, builds a test picture, walks marker
 * segments and moves bytes to and from files. libjpeg reports a fatal error through a callback
 * that must not return, so encode and decode each put all their state in a job on the heap and
 * hand it to a runner that comes back by longjmp with false. The outer function then copies the
 * results into vectors and frees the C buffers. The two marker walkers read the bytes themselves,
 * without libjpeg.
 */
#include "JpegTestSupport.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace jpegtest {

namespace {

// pub must stay the first member: libjpeg keeps only a pointer to it, and quietExit casts that
// pointer back to reach jump.
struct QuietError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Silences the text only; libjpeg still counts warnings in num_warnings, which runDecode reads.
void quietOutput(j_common_ptr) {}

void quietExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<QuietError*>(cinfo->err)->jump, 1);
}

// Created with new EncodeJob(), so it starts zeroed: a null out makes jpeg_mem_dest allocate the
// buffer, and cinfo can be destroyed even if its creation fails.
struct EncodeJob {
    const unsigned char* pixels;
    int width, height, components;
    J_COLOR_SPACE space;
    int quality;
    bool progressive;
    unsigned char* out;
    unsigned long outSize;
    jpeg_compress_struct cinfo;
    QuietError err;
};

// No objects with destructors in this frame (longjmp target).
bool runEncode(EncodeJob* job) {
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = quietExit;
    job->err.pub.output_message = quietOutput;
    // Set before the first call that can fail. An error in any later libjpeg call lands here with
    // a nonzero value.
    if (setjmp(job->err.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        return false;
    }
    jpeg_create_compress(&job->cinfo);
    jpeg_mem_dest(&job->cinfo, &job->out, &job->outSize);
    job->cinfo.image_width = static_cast<JDIMENSION>(job->width);
    job->cinfo.image_height = static_cast<JDIMENSION>(job->height);
    job->cinfo.input_components = job->components;
    job->cinfo.in_color_space = job->space;
    // Needs in_color_space already set, and overwrites the quality and scan settings, so those
    // follow it.
    jpeg_set_defaults(&job->cinfo);
    jpeg_set_quality(&job->cinfo, job->quality, TRUE);
    if (job->progressive) jpeg_simple_progression(&job->cinfo);
    jpeg_start_compress(&job->cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(job->width) * static_cast<std::size_t>(job->components);
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job->pixels + job->cinfo.next_scanline * stride);
        jpeg_write_scanlines(&job->cinfo, &row, 1);
    }
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    return true;
}

struct DecodeJob {
    const unsigned char* data;
    std::size_t size;
    unsigned char* rgb;
    std::size_t rgbSize;
    int width, height, components, hSamp, vSamp;
    bool jfif;
    unsigned quant[NUM_QUANT_TBLS][DCTSIZE2];
    bool quantPresent[NUM_QUANT_TBLS];
    long warnings;
    jpeg_decompress_struct cinfo;
    QuietError err;
};

// Like runEncode, holds no objects with destructors; rgb lives in the job so that decode can free
// it after a jump.
bool runDecode(DecodeJob* job) {
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = quietExit;
    job->err.pub.output_message = quietOutput;
    if (setjmp(job->err.jump)) {
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    jpeg_mem_src(&job->cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(&job->cinfo, TRUE);
    job->components = job->cinfo.num_components;
    job->jfif = job->cinfo.saw_JFIF_marker;
    job->hSamp = job->cinfo.comp_info[0].h_samp_factor;
    job->vSamp = job->cinfo.comp_info[0].v_samp_factor;
    // The tables belong to cinfo and go with it, so they are copied here. Reading the header stops
    // at the first scan, so these are the tables defined before it.
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        job->quantPresent[t] = job->cinfo.quant_tbl_ptrs[t] != nullptr;
        if (job->quantPresent[t]) {
            for (int k = 0; k < DCTSIZE2; ++k) job->quant[t][k] = job->cinfo.quant_tbl_ptrs[t]->quantval[k];
        }
    }
    // libjpeg converts gray and YCbCr to RGB but not CMYK or YCCK; those streams fail in
    // jpeg_start_decompress and give ok false.
    job->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    job->width = static_cast<int>(job->cinfo.output_width);
    job->height = static_cast<int>(job->cinfo.output_height);
    const std::size_t stride = static_cast<std::size_t>(job->cinfo.output_width) * 3;
    job->rgbSize = stride * job->cinfo.output_height;
    job->rgb = static_cast<unsigned char*>(std::malloc(job->rgbSize ? job->rgbSize : 1));
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->rgb + job->cinfo.output_scanline * stride;
        jpeg_read_scanlines(&job->cinfo, &row, 1);
    }
    // Reads on to the end of the image, which can add warnings, so the count is taken afterwards.
    jpeg_finish_decompress(&job->cinfo);
    job->warnings = job->err.pub.num_warnings;
    jpeg_destroy_decompress(&job->cinfo);
    return true;
}

} // namespace

// Returns an empty vector when libjpeg fails. pixels must hold width * height * components bytes,
// as its size is not checked.
std::vector<unsigned char> encode(const std::vector<unsigned char>& pixels, int width, int height, Space space,
                                  int quality, bool progressive) {
    auto* job = new EncodeJob();
    job->pixels = pixels.data();
    job->width = width;
    job->height = height;
    job->components = space == Space::Gray ? 1 : space == Space::Rgb ? 3 : 4;
    job->space = space == Space::Gray ? JCS_GRAYSCALE : space == Space::Rgb ? JCS_RGB : JCS_CMYK;
    job->quality = quality;
    job->progressive = progressive;
    std::vector<unsigned char> result;
    if (runEncode(job)) result.assign(job->out, job->out + job->outSize);
    std::free(job->out);
    delete job;
    return result;
}

std::vector<unsigned char> gradientRgb(int width, int height) {
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red runs from 0 to 200 across: a width of 5 gives 0, 50, 100, 150, 200. The max
            // keeps a one-pixel side from dividing by zero.
            pixels.push_back(static_cast<unsigned char>(x * 200 / std::max(width - 1, 1)));
            pixels.push_back(static_cast<unsigned char>(y * 200 / std::max(height - 1, 1)));
            pixels.push_back(static_cast<unsigned char>(60 + (x + y) * 100 / (width + height)));
        }
    }
    return pixels;
}

Decoded decode(const unsigned char* data, std::size_t size) {
    auto* job = new DecodeJob();
    job->data = data;
    job->size = size;
    Decoded result;
    result.ok = runDecode(job);
    if (result.ok) {
        result.width = job->width;
        result.height = job->height;
        result.components = job->components;
        result.rgb.assign(job->rgb, job->rgb + job->rgbSize);
        for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
            if (job->quantPresent[t]) result.quantTables.emplace_back(job->quant[t], job->quant[t] + DCTSIZE2);
        }
        result.hSamp0 = job->hSamp;
        result.vSamp0 = job->vSamp;
        result.sawJfif = job->jfif;
        result.warnings = job->warnings;
    }
    std::free(job->rgb);
    delete job;
    return result;
}

// True only for SOF0; any other frame type, a byte other than 0xFF where a marker is due, or
// running out of bytes gives false.
bool hasBaselineFrame(const std::vector<unsigned char>& bytes) {
    // Walk the marker segments up to the first frame header.
    std::size_t i = 2;
    while (i + 4 <= bytes.size()) {
        if (bytes[i] != 0xFF) return false;
        const unsigned char marker = bytes[i + 1];
        if (marker == 0xC0) return true;
        // C4, C8 and CC lie in the frame range but are not frame headers, so the walk steps over
        // them.
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return false;
        const std::size_t length = (static_cast<std::size_t>(bytes[i + 2]) << 8) | bytes[i + 3];
        // The big-endian length counts its own two bytes but not the marker's: FF E0 00 10 at
        // offset 2 has length 16, so the next marker is at 20.
        i += 2 + length;
    }
    return false;
}

std::size_t entropyStart(const std::vector<unsigned char>& bytes) {
    std::size_t i = 2;
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        const std::size_t length = (static_cast<std::size_t>(bytes[i + 2]) << 8) | bytes[i + 3];
        // With three components the SOS length is 12, so the data start 14 bytes after the marker.
        if (bytes[i + 1] == 0xDA) return i + 2 + length;
        i += 2 + length;
    }
    return 0;
}

// A file that cannot be opened gives the same empty result as an empty one.
std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Replaces existing contents, so empty bytes leave an empty file; a path that cannot be opened is
// passed over silently.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace jpegtest
