#pragma once

// Glue that lets libjpeg read and write through a table of stream functions
// over an opaque handle (a stdio FILE or a growable memory stream), with an
// error manager that neither prints nor ends the process.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// Stream functions; item counts are whole items.
struct kwjpeg_io_callbacks {
    unsigned int (*read)(void* buffer, unsigned int itemSize, unsigned int count, void* handle);
    unsigned int (*write)(const void* buffer, unsigned int itemSize, unsigned int count, void* handle);
    // whence 0 from the start, 1 from the current position, 2 from the end; 0 or -1
    int (*seek)(void* handle, long offset, int whence);
    long (*tell)(void* handle);
};

// The core library's name for the table.
using JpegIoCallbacks = kwjpeg_io_callbacks;

// fread, fwrite, fseek, ftell with a FILE* as handle.
void kwjpeg_stdio_callbacks(kwjpeg_io_callbacks* table);
// The kwjpeg_mem_stream_* functions below.
void kwjpeg_memory_callbacks(kwjpeg_io_callbacks* table);

// Memory stream: either wraps the caller's bytes (kind 0, read only, never
// freed here) or owns a growable buffer (kind 1).
struct kwjpeg_mem_stream {
    int kind;
    std::uint64_t size; // wrapped length, or the highest position written
    std::uint64_t capacity; // bytes allocated
    std::uint64_t position; // next byte to read or write
    unsigned char* data;
};

using JpegMemoryStream = kwjpeg_mem_stream;

// The largest capacity an owned stream grows to; one byte always stays free.
constexpr std::uint64_t kKwjpegMemStreamMaxCapacity = 2147483647u;

// Wraps the bytes; a null pointer or zero length gives an empty owned stream.
// Null when memory runs out.
kwjpeg_mem_stream* kwjpeg_mem_stream_create(const void* data, std::size_t length);
void kwjpeg_mem_stream_free(kwjpeg_mem_stream* handle);
bool kwjpeg_mem_stream_get_buffer(const kwjpeg_mem_stream* handle, const unsigned char** data, std::size_t* size);
unsigned int kwjpeg_mem_stream_read(void* buffer, unsigned int itemSize, unsigned int count, void* handle);
unsigned int kwjpeg_mem_stream_write(const void* buffer, unsigned int itemSize, unsigned int count, void* handle);
int kwjpeg_mem_stream_seek(void* handle, long offset, int whence);
long kwjpeg_mem_stream_tell(void* handle);

constexpr std::size_t kKwjpegBufferSize = 4096;

// Source manager over the callbacks; allocated once per decompressor from its
// permanent pool. A stream with no bytes at all is a fatal error; one that
// ends early gets the warning JWRN_JPEG_EOF and a supplied end-of-image marker.
struct JpegStreamSource {
    jpeg_source_mgr pub;
    void* handle;
    kwjpeg_io_callbacks callbacks;
    JOCTET buffer[kKwjpegBufferSize];
    boolean startOfFile;
};

// Destination manager over the callbacks; a short write is a fatal error.
struct JpegStreamDestination {
    jpeg_destination_mgr pub;
    void* handle;
    kwjpeg_io_callbacks callbacks;
    JOCTET* buffer; // from the image pool, per compression
};

void kwjpeg_callback_src(j_decompress_ptr cinfo, void* handle, const kwjpeg_io_callbacks* callbacks);
void kwjpeg_callback_dest(j_compress_ptr cinfo, void* handle, const kwjpeg_io_callbacks* callbacks);
// Source over one fixed buffer; reading past its end supplies an
// end-of-image marker with the warning JWRN_JPEG_EOF.
void kwjpeg_memory_src(j_decompress_ptr cinfo, const unsigned char* buffer, std::size_t length);

// libjpeg's standard error manager with silent messages and a fatal-error exit
// that destroys the codec object and longjmps to exitJump. libjpeg must not
// continue after a fatal error, so every library call made with this manager
// needs exitJump armed by setjmp first (in a frame without objects that have
// destructors).
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf exitJump;
};

jpeg_error_mgr* kwjpeg_std_error(JpegErrorManager* manager);
void kwjpeg_error_exit(j_common_ptr cinfo);
void kwjpeg_output_message(j_common_ptr cinfo);
