/*
 * Tests a stream layer for libjpeg: first its memory stream and stdio callbacks called directly,
 * then whole encodes and decodes that pass through them. A decode starts in decodeMemory,
 * decodeFixed or decodeThroughCallbacks, which fill a zeroed job on the heap; runGlueDecode drives
 * libjpeg under setjmp, and finish turns the job into a plain result and frees it. Encoding
 * follows the same pattern through encodeThroughCallbacks and runGlueEncode. Where a test needs
 * short reads or short writes, Trickle and Sink take the place of the real stream. The expected
 * pixels come from jpegtest::decode, a separate reader of the same bytes.
 */
#include "jpegio/JpegStreamIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>

#include "JpegTestSupport.h"

namespace jpeg_stream_io_test {
namespace {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------------------
// Memory stream

TEST(JpegMemStream, ReadsWholeItemsAndPassesOverThePartialRest) {
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    kwjpeg_mem_stream* s = kwjpeg_mem_stream_create(bytes, sizeof bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 0);
    EXPECT_EQ(s->capacity, 10u);
    unsigned char out[12] = {};
    // Four items of 3 bytes need 12 of the 10 available, so three whole items (9 bytes) are
    // counted. The tenth byte is not copied, which out[9] shows, yet the position still moves to
    // 10.
    EXPECT_EQ(kwjpeg_mem_stream_read(out, 3, 4, s), 3u);
    EXPECT_EQ(std::memcmp(out, bytes, 9), 0);
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 10);
    // A seek to before the start fails and must leave the position alone.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, -1, 0), -1);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 10);

    // Full reads advance exactly; reading at the end gives 0.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, 2, 0), 0);
    EXPECT_EQ(kwjpeg_mem_stream_read(out, 2, 2, s), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[3], 5);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 6);
    // Origin 1 counts from the position, 6 - 3 = 3, and origin 2 from the end, 10 - 4 = 6. An
    // offset of -11 from the end would land at -1 and is refused.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, -3, 1), 0);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 3);
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, -4, 2), 0);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 6);
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, -11, 2), -1);
    // Seeking past the end is allowed, here to 10 + 5 = 15. A read from there gets nothing and
    // pulls the position back to the end.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, 5, 2), 0);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 15);
    EXPECT_EQ(kwjpeg_mem_stream_read(out, 1, 1, s), 0u);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 10);
    EXPECT_EQ(kwjpeg_mem_stream_read(out, 1, 0, s), 0u);

    // A wrapping stream is read only.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, 0, 0), 0);
    // The position is 0 with ten bytes behind it, so the refusal cannot come from a lack of room.
    // Size and position stay as they were.
    EXPECT_EQ(kwjpeg_mem_stream_write(out, 1, 1, s), 0u);
    EXPECT_EQ(s->size, 10u);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 0);
    kwjpeg_mem_stream_free(s);

    EXPECT_EQ(kwjpeg_mem_stream_read(out, 1, 1, nullptr), 0u);
    EXPECT_EQ(kwjpeg_mem_stream_write(out, 1, 1, nullptr), 0u);
    EXPECT_EQ(kwjpeg_mem_stream_seek(nullptr, 0, 0), -1);
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    EXPECT_FALSE(kwjpeg_mem_stream_get_buffer(nullptr, &data, &size));
}

TEST(JpegMemStream, OwnedBufferGrowsByDoublingAndKeepsOneByteFree) {
    // A null pointer asks for a stream that owns its memory (kind 1). Nothing is reserved until
    // the first write.
    kwjpeg_mem_stream* s = kwjpeg_mem_stream_create(nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, 1);
    EXPECT_EQ(s->capacity, 0u);
    Bytes chunk(4095, 7);
    // The spare byte decides when the buffer grows: 4095 + 1 still fits in 4096, while one byte
    // more needs 4097 and doubles the capacity to 8192. The same happens at 8191 and 8192 bytes
    // below.
    EXPECT_EQ(kwjpeg_mem_stream_write(chunk.data(), 1, 4095, s), 4095u);
    EXPECT_EQ(s->capacity, 4096u);
    EXPECT_EQ(kwjpeg_mem_stream_write(chunk.data(), 1, 1, s), 1u);
    EXPECT_EQ(s->capacity, 8192u);
    EXPECT_EQ(kwjpeg_mem_stream_write(chunk.data(), 5, 819, s), 819u); // up to 8191 bytes
    EXPECT_EQ(s->capacity, 8192u);
    EXPECT_EQ(kwjpeg_mem_stream_write(chunk.data(), 1, 1, s), 1u);
    EXPECT_EQ(s->capacity, 16384u);
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(kwjpeg_mem_stream_get_buffer(s, &data, &size));
    EXPECT_EQ(size, 8192u);
    EXPECT_EQ(data[100], 7);

    // Overwriting inside keeps the size; a seek past the end leaves a zero gap.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, 0, 0), 0);
    const unsigned char one = 1;
    EXPECT_EQ(kwjpeg_mem_stream_write(&one, 1, 1, s), 1u);
    EXPECT_EQ(s->size, 8192u);
    // Three past the end of 8192 is position 8195. The write there makes the size 8196, and bytes
    // 8192 to 8194 form the gap.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, 3, 2), 0);
    EXPECT_EQ(kwjpeg_mem_stream_write(&one, 1, 1, s), 1u);
    EXPECT_EQ(s->size, 8196u);
    // The size fetched earlier is a copy that still says 8192, so the buffer is asked for again
    // after the writes.
    ASSERT_TRUE(kwjpeg_mem_stream_get_buffer(s, &data, &size));
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[8191], 7);
    EXPECT_EQ(data[8192], 0);
    EXPECT_EQ(data[8194], 0);
    EXPECT_EQ(data[8195], 1);
    kwjpeg_mem_stream_free(s);
}

TEST(JpegMemStream, RefusesWritesBeyondTheLargestCapacityWithoutAllocating) {
    kwjpeg_mem_stream* s = kwjpeg_mem_stream_create(nullptr, 0);
    ASSERT_NE(s, nullptr);
    const unsigned char byte = 9;
    // The seek itself succeeds because it reserves nothing. Writing one byte here would end
    // exactly at the largest capacity and leave no room for the spare byte, so the write is what
    // fails.
    ASSERT_EQ(kwjpeg_mem_stream_seek(s, static_cast<long>(kKwjpegMemStreamMaxCapacity) - 1, 0), 0);
    EXPECT_EQ(kwjpeg_mem_stream_write(&byte, 1, 1, s), 0u);
    ASSERT_EQ(kwjpeg_mem_stream_seek(s, 0, 0), 0);
    // 65536 * 65536 bytes: the product does not wrap in 32 bits.
    EXPECT_EQ(kwjpeg_mem_stream_write(&byte, 65536, 65536, s), 0u);
    // Both refused writes must leave the stream as created, so the limit has to be checked before
    // the buffer grows.
    EXPECT_EQ(s->capacity, 0u);
    EXPECT_EQ(s->size, 0u);
    // Offsets that would overflow are refused.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, 10, 0), 0);
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, LONG_MAX, 1), -1);
    // From position 10 this sum does not overflow but is far below zero, so it is refused as a
    // position before the start. The LONG_MAX case above is the one that would overflow.
    EXPECT_EQ(kwjpeg_mem_stream_seek(s, LONG_MIN, 1), -1);
    EXPECT_EQ(kwjpeg_mem_stream_tell(s), 10);
    kwjpeg_mem_stream_free(s);
}

TEST(JpegStdioCallbacks, PassCallsToTheFile) {
    kwjpeg_io_callbacks io;
    kwjpeg_stdio_callbacks(&io);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(io.write(bytes, 2, 3, f), 3u);
    EXPECT_EQ(io.tell(f), 6);
    // C requires a positioning call between writing and reading the same file, so this seek also
    // makes the read below valid.
    EXPECT_EQ(io.seek(f, 1, 0), 0);
    unsigned char out[4] = {};
    EXPECT_EQ(io.read(out, 2, 4, f), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[3], 5);
    EXPECT_EQ(io.seek(f, -1, 0), -1);
    std::fclose(f);
}

// ---------------------------------------------------------------------------
// libjpeg through the glue. The jobs keep everything a longjmp crosses in
// plain structures; the functions holding setjmp have no destructible locals.

struct GlueDecode {
    kwjpeg_io_callbacks io;
    void* handle;
    const unsigned char* fixedData; // set: use the fixed-buffer source
    std::size_t fixedSize;
    // Selects the source on its own, since fixedData may be null for an empty buffer and could not
    // tell the two kinds apart.
    bool fixed;
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // Allocated by runGlueDecode and released by finish, on the error path too. It stays null if
    // the error comes before the allocation.
    unsigned char* rgb;
    unsigned width, height;
    long warnings;
    bool memNullAfterError;
};

// Runs one complete decode and returns false if libjpeg raised an error on the way. The jump
// target is set before jpeg_create_decompress because that call can already fail. Results are
// written through job, a pointer that does not change after setjmp, so they can still be read
// after the jump.
bool runGlueDecode(GlueDecode* job) {
    job->cinfo.err = kwjpeg_std_error(&job->err);
    if (setjmp(job->err.exitJump)) {
        // jpeg_destroy leaves a null mem and a global_state of 0. Finding both here shows that the
        // error manager destroyed the object before it jumped.
        job->memNullAfterError = job->cinfo.mem == nullptr && job->cinfo.global_state == 0;
        jpeg_destroy_decompress(&job->cinfo); // harmless on a destroyed object
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    if (job->fixed) {
        kwjpeg_memory_src(&job->cinfo, job->fixedData, job->fixedSize);
    } else {
        kwjpeg_callback_src(&job->cinfo, job->handle, &job->io);
    }
    // TRUE makes a stream that holds no image an error instead of a return value, which the "SOI
    // then EOI" case relies on.
    jpeg_read_header(&job->cinfo, TRUE);
    // This has to stand between the two calls: jpeg_read_header sets a default colour space and
    // jpeg_start_decompress fixes the final one. The stride of 3 bytes per pixel depends on it.
    job->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    job->width = job->cinfo.output_width;
    job->height = job->cinfo.output_height;
    const std::size_t stride = static_cast<std::size_t>(job->width) * 3;
    job->rgb = static_cast<unsigned char*>(std::malloc(stride * job->height));
    // libjpeg advances output_scanline itself, so it serves as the row index. If no row arrives
    // the loop ends early, and jpeg_finish_decompress then raises an error for the rows not read.
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->rgb + job->cinfo.output_scanline * stride;
        if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) break;
    }
    jpeg_finish_decompress(&job->cinfo);
    // libjpeg counts damaged data it could work around here, so a decode can succeed and still
    // have warnings.
    job->warnings = job->err.pub.num_warnings;
    jpeg_destroy_decompress(&job->cinfo);
    return true;
}

struct DecodeResult {
    bool ok = false;
    bool destroyedOnError = false;
    unsigned width = 0, height = 0;
    Bytes rgb;
    long warnings = 0;
};

// Takes over the job: copies what the test needs, then frees the pixels and the job, so neither
// may be used afterwards. After an error the pixels may be partly filled, and the result keeps its
// empty defaults apart from destroyedOnError.
DecodeResult finish(GlueDecode* job, bool ok) {
    DecodeResult r;
    r.ok = ok;
    r.destroyedOnError = job->memNullAfterError;
    if (ok) {
        r.width = job->width;
        r.height = job->height;
        r.rgb.assign(job->rgb, job->rgb + static_cast<std::size_t>(job->width) * job->height * 3);
        r.warnings = job->warnings;
    }
    std::free(job->rgb);
    delete job;
    return r;
}

DecodeResult decodeThroughCallbacks(const kwjpeg_io_callbacks& io, void* handle) {
    // The parentheses zero the whole job. That leaves rgb null for finish to free and fixed false,
    // which selects the callback source.
    auto* job = new GlueDecode();
    job->io = io;
    job->handle = handle;
    const bool ok = runGlueDecode(job);
    return finish(job, ok);
}

DecodeResult decodeMemory(const Bytes& bytes) {
    // An empty vector may return null from data(), which asks for an owned empty stream instead of
    // a wrapping one. Either way there is nothing to read.
    kwjpeg_mem_stream* s = kwjpeg_mem_stream_create(bytes.data(), bytes.size());
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    DecodeResult r = decodeThroughCallbacks(io, s);
    kwjpeg_mem_stream_free(s);
    return r;
}

DecodeResult decodeFixed(const Bytes& bytes) {
    auto* job = new GlueDecode();
    job->fixed = true;
    job->fixedData = bytes.data();
    job->fixedSize = bytes.size();
    const bool ok = runGlueDecode(job);
    return finish(job, ok);
}

struct GlueEncode {
    kwjpeg_io_callbacks io;
    void* handle;
    const unsigned char* rgb; // top-down
    unsigned width, height;
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    bool memNullAfterError;
    int errorCode;
};

// Runs one complete encode and returns false after a libjpeg error. Unlike the decoder, the error
// branch makes no destroy call of its own and relies on the error manager having done it.
bool runGlueEncode(GlueEncode* job) {
    job->cinfo.err = kwjpeg_std_error(&job->err);
    if (setjmp(job->err.exitJump)) {
        job->memNullAfterError = job->cinfo.mem == nullptr && job->cinfo.global_state == 0;
        job->errorCode = job->err.pub.msg_code;
        return false;
    }
    jpeg_create_compress(&job->cinfo);
    kwjpeg_callback_dest(&job->cinfo, job->handle, &job->io);
    job->cinfo.image_width = job->width;
    job->cinfo.image_height = job->height;
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults derives the file's colour space from in_color_space, so the input format
    // must be set first.
    jpeg_set_defaults(&job->cinfo);
    jpeg_start_compress(&job->cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(job->width) * 3;
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job->rgb + job->cinfo.next_scanline * stride);
        if (jpeg_write_scanlines(&job->cinfo, &row, 1) != 1) break;
    }
    // Writes out what is still buffered, so a stream that fills up at the very end fails here and
    // not in the row loop.
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    return true;
}

struct EncodeResult {
    bool ok;
    bool destroyedOnError;
    int errorCode;
};

// rgb must hold width * height * 3 bytes and is only borrowed for the call. On success errorCode
// stays 0 from the zeroed job.
EncodeResult encodeThroughCallbacks(const kwjpeg_io_callbacks& io, void* handle, const Bytes& rgb, unsigned width,
                                    unsigned height) {
    auto* job = new GlueEncode();
    job->io = io;
    job->handle = handle;
    job->rgb = rgb.data();
    job->width = width;
    job->height = height;
    EncodeResult r;
    r.ok = runGlueEncode(job);
    r.destroyedOnError = job->memNullAfterError;
    r.errorCode = job->errorCode;
    delete job;
    return r;
}

Bytes twoBands() {
    // 16x16, top half red, bottom half blue (file order).
    Bytes rgb;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            rgb.push_back(y < 8 ? 255 : 0);
            rgb.push_back(0);
            rgb.push_back(y < 8 ? 0 : 255);
        }
    }
    return rgb;
}

// Reports the largest difference once instead of failing byte by byte. A size mismatch returns
// before the loop, which would otherwise index past the shorter array.
void expectClose(const Bytes& actual, const Bytes& expected, int tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    int worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        worst = std::max(worst, std::abs(int(actual[i]) - int(expected[i])));
    }
    EXPECT_LE(worst, tolerance);
}

TEST(JpegStreamGlue, EncodesThroughMemoryStreamAndDecodesBack) {
    const Bytes rgb = twoBands();
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    kwjpeg_mem_stream* out = kwjpeg_mem_stream_create(nullptr, 0);
    ::testing::internal::CaptureStderr();
    const EncodeResult enc = encodeThroughCallbacks(io, out, rgb, 16, 16);
    ASSERT_TRUE(enc.ok);
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(kwjpeg_mem_stream_get_buffer(out, &data, &size));
    // data points into the stream's own buffer, so the bytes are copied before the stream is
    // freed.
    const Bytes bytes(data, data + size);
    kwjpeg_mem_stream_free(out);

    // libjpeg's own reader accepts what the destination wrote.
    const jpegtest::Decoded ref = jpegtest::decode(bytes);
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(ref.width, 16);
    EXPECT_EQ(ref.height, 16);
    // Away from the colour edge the bands come back close.
    expectClose(Bytes(ref.rgb.begin(), ref.rgb.begin() + 48), Bytes(rgb.begin(), rgb.begin() + 48), 12);
    // 48 bytes are one row of 16 pixels, so this compares the bottom row, and the line above the
    // top row. Both lie farthest from the edge at row 8, where reduced colour resolution mixes red
    // and blue.
    expectClose(Bytes(ref.rgb.end() - 48, ref.rgb.end()), Bytes(rgb.end() - 48, rgb.end()), 12);

    // And our source reads it the same, without warnings.
    const DecodeResult mine = decodeMemory(bytes);
    ASSERT_TRUE(mine.ok);
    EXPECT_EQ(mine.rgb, ref.rgb);
    EXPECT_EQ(mine.warnings, 0);
    const DecodeResult fixed = decodeFixed(bytes);
    ASSERT_TRUE(fixed.ok);
    EXPECT_EQ(fixed.rgb, ref.rgb);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(JpegStreamGlue, FileCallbacksReadAndWriteJpeg) {
    const Bytes rgb = jpegtest::gradientRgb(40, 24);
    kwjpeg_io_callbacks io;
    kwjpeg_stdio_callbacks(&io);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(encodeThroughCallbacks(io, f, rgb, 40, 24).ok);
    std::rewind(f);
    Bytes written;
    unsigned char chunk[1024];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) written.insert(written.end(), chunk, chunk + n);
    // The loop above left the file at its end, and the decode must start from the first byte
    // again.
    std::rewind(f);
    const DecodeResult r = decodeThroughCallbacks(io, f);
    std::fclose(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 40u);
    EXPECT_EQ(r.height, 24u);
    const jpegtest::Decoded ref = jpegtest::decode(written);
    ASSERT_TRUE(ref.ok);
    EXPECT_EQ(r.rgb, ref.rgb);
}

TEST(JpegStreamGlue, EarlyEndSuppliesEndOfImageWithASilentWarning) {
    const Bytes full = jpegtest::encode(jpegtest::gradientRgb(64, 64), 64, 64, jpegtest::Space::Rgb);
    const std::size_t scan = jpegtest::entropyStart(full);
    ASSERT_GT(scan, 0u);
    // Keeps the headers and half of the compressed data. If the scan began at byte 600 of 1000,
    // the first 800 bytes would remain.
    const Bytes cut(full.begin(), full.begin() + static_cast<long>(scan + (full.size() - scan) / 2));
    ::testing::internal::CaptureStderr();
    for (const DecodeResult& r : {decodeMemory(cut), decodeFixed(cut)}) {
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.width, 64u);
        EXPECT_EQ(r.height, 64u);
        EXPECT_GE(r.warnings, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A reader that hands out at most `chunk` bytes per call.
struct Trickle {
    const unsigned char* data;
    std::size_t size, position, chunk;
};

// Follows the contract of the memory stream's read: whole items are counted and 0 means the end.
// The product is formed in size_t so it cannot wrap in 32 bits, and position never passes size, so
// the subtraction cannot go below zero.
unsigned int trickleRead(void* buffer, unsigned int itemSize, unsigned int count, void* handle) {
    auto* t = static_cast<Trickle*>(handle);
    std::size_t n = std::min<std::size_t>({std::size_t(itemSize) * count, t->chunk, t->size - t->position});
    std::memcpy(buffer, t->data + t->position, n);
    t->position += n;
    return static_cast<unsigned int>(n / itemSize);
}

TEST(JpegStreamGlue, SkipsLongSegmentsAcrossRefills) {
    const Bytes image = jpegtest::encode(jpegtest::gradientRgb(8, 8), 8, 8, jpegtest::Space::Rgb);
    // An APP1 segment of 20000 bytes after SOI, which the decoder skips.
    Bytes bytes(image.begin(), image.begin() + 2);
    const std::size_t length = 20000;
    bytes.push_back(0xFF);
    bytes.push_back(0xE1);
    // The length is big-endian, 20000 giving 0x4E and 0x20, and it includes its own two bytes.
    // That is why 19998 filler bytes follow.
    bytes.push_back(static_cast<unsigned char>(length >> 8));
    bytes.push_back(static_cast<unsigned char>(length & 0xFF));
    bytes.insert(bytes.end(), length - 2, 0x55);
    bytes.insert(bytes.end(), image.begin() + 2, image.end());

    Trickle t{bytes.data(), bytes.size(), 0, 700};
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    // Only the read is replaced; the other callbacks still expect a memory stream and cannot work
    // with a Trickle. At 700 bytes a call, passing over the segment takes more than 28 refills.
    io.read = trickleRead;
    const DecodeResult r = decodeThroughCallbacks(io, &t);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.warnings, 0);
    EXPECT_EQ(r.rgb, jpegtest::decode(image).rgb);
    EXPECT_EQ(t.position, bytes.size());
}

TEST(JpegStreamGlue, SecondSetupReusesTheManagers) {
    jpeg_decompress_struct d;
    JpegErrorManager err;
    d.err = kwjpeg_std_error(&err);
    jpeg_create_decompress(&d);
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    // Setting up a source or destination does no reading or writing, so null handles are enough in
    // this test.
    kwjpeg_callback_src(&d, nullptr, &io);
    jpeg_source_mgr* first = d.src;
    kwjpeg_callback_src(&d, nullptr, &io);
    EXPECT_EQ(d.src, first);
    // A different source kind gets its own manager.
    kwjpeg_memory_src(&d, nullptr, 0);
    EXPECT_NE(d.src, first);
    jpeg_destroy_decompress(&d);

    jpeg_compress_struct c;
    c.err = kwjpeg_std_error(&err);
    jpeg_create_compress(&c);
    kwjpeg_callback_dest(&c, nullptr, &io);
    jpeg_destination_mgr* dest = c.dest;
    kwjpeg_callback_dest(&c, nullptr, &io);
    EXPECT_EQ(c.dest, dest);
    jpeg_destroy_compress(&c);
}

TEST(JpegStreamGlue, FatalDecodeErrorsLeaveTheCallDestroyedAndSilent) {
    const Bytes good = jpegtest::encode(jpegtest::gradientRgb(32, 32), 32, 32, jpegtest::Space::Rgb);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0xFF}},
        {"not a JPEG", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"SOI only", {0xFF, 0xD8}},
        {"cut in the header", Bytes(good.begin(), good.begin() + 30)},
        {"SOI then EOI", {0xFF, 0xD8, 0xFF, 0xD9}},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult viaStream = decodeMemory(c.bytes);
        EXPECT_FALSE(viaStream.ok);
        EXPECT_TRUE(viaStream.destroyedOnError);
        const DecodeResult viaFixed = decodeFixed(c.bytes);
        EXPECT_FALSE(viaFixed.ok);
        EXPECT_TRUE(viaFixed.destroyedOnError);
    }
    // libjpeg's standard error manager prints the message of a fatal error to stderr, so silence
    // shows that it was replaced.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A writer that accepts `limit` bytes in all and then writes short.
struct Sink {
    std::size_t written, limit;
};

// Counts bytes without storing them. With a limit of 100, a first call for 300 one-byte items
// returns 100 and the next returns 0. written never exceeds limit, which keeps the subtraction
// from wrapping.
unsigned int sinkWrite(const void*, unsigned int itemSize, unsigned int count, void* handle) {
    auto* s = static_cast<Sink*>(handle);
    const std::size_t want = std::size_t(itemSize) * count;
    const std::size_t n = std::min(want, s->limit - s->written);
    s->written += n;
    return static_cast<unsigned int>(n / itemSize);
}

TEST(JpegStreamGlue, ShortWriteIsFatalNotASuspension) {
    // Noise compresses badly: the stream spans several buffers.
    Bytes rgb(200 * 200 * 3);
    // The fixed seed gives the same noise on each run. Bits 16 to 23 are taken because the low
    // bits of such a generator repeat after short periods.
    unsigned seed = 1;
    for (auto& b : rgb) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    io.write = sinkWrite;

    // Enough room: the whole stream arrives.
    Sink roomy{0, 1u << 20};
    ASSERT_TRUE(encodeThroughCallbacks(io, &roomy, rgb, 200, 200).ok);
    const std::size_t total = roomy.written;
    // With more than two buffers of output, the middle limit below runs out in the second buffer
    // and total - 1 is one byte short at the very end.
    ASSERT_GT(total, 2 * kKwjpegBufferSize);

    // Full inside a buffer flush, and full at the final flush.
    for (std::size_t limit : {std::size_t(100), kKwjpegBufferSize + 1, total - 1}) {
        SCOPED_TRACE(limit);
        Sink sink{0, limit};
        const EncodeResult r = encodeThroughCallbacks(io, &sink, rgb, 200, 200);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.destroyedOnError);
        // The code ties the failure to the write. A destination that reported suspension instead
        // would make the row loop stop early and end in a different error.
        EXPECT_EQ(r.errorCode, JERR_FILE_WRITE);
    }
}

TEST(JpegStreamGlue, EncodingNothingIsFatal) {
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    kwjpeg_mem_stream* out = kwjpeg_mem_stream_create(nullptr, 0);
    // libjpeg refuses an image of zero width or height when compression starts, so the empty pixel
    // buffer is never read.
    const EncodeResult r = encodeThroughCallbacks(io, out, Bytes(), 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.destroyedOnError);
    kwjpeg_mem_stream_free(out);
}

} // namespace
} // namespace jpeg_stream_io_test
