/*
 * Connects libjpeg to streams reached through four callbacks: read, write, seek and tell. Two
 * ready tables serve stdio files and a memory stream that either wraps given bytes or grows its
 * own. The source manager refills its buffer through read and the destination manager empties its
 * own through write, while a second source reads a fixed buffer directly. Neither source suspends:
 * when data runs out they feed an end-of-image marker. Fatal errors destroy the libjpeg object and
 * longjmp to the caller, who must have called setjmp on exitJump beforehand.
 */
#include "jpegio/JpegStreamIo.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <jerror.h>

// ---------------------------------------------------------------------------
// stdio table

namespace {

// The stdio functions take a FILE* as handle. fread returns at most count, so the cast loses
// nothing.
unsigned int stdioRead(void* buffer, unsigned int itemSize, unsigned int count, void* handle) {
    return static_cast<unsigned int>(std::fread(buffer, itemSize, count, static_cast<FILE*>(handle)));
}

unsigned int stdioWrite(const void* buffer, unsigned int itemSize, unsigned int count, void* handle) {
    return static_cast<unsigned int>(std::fwrite(buffer, itemSize, count, static_cast<FILE*>(handle)));
}

int stdioSeek(void* handle, long offset, int whence) {
    return std::fseek(static_cast<FILE*>(handle), offset, whence);
}

long stdioTell(void* handle) {
    return std::ftell(static_cast<FILE*>(handle));
}

} // namespace

void kwjpeg_stdio_callbacks(kwjpeg_io_callbacks* table) {
    if (!table) return;
    table->read = stdioRead;
    table->write = stdioWrite;
    table->seek = stdioSeek;
    table->tell = stdioTell;
}

// The handle passed along with this table must be a kwjpeg_mem_stream.
void kwjpeg_memory_callbacks(kwjpeg_io_callbacks* table) {
    if (!table) return;
    table->read = kwjpeg_mem_stream_read;
    table->write = kwjpeg_mem_stream_write;
    table->seek = kwjpeg_mem_stream_seek;
    table->tell = kwjpeg_mem_stream_tell;
}

// ---------------------------------------------------------------------------
// Memory stream

kwjpeg_mem_stream* kwjpeg_mem_stream_create(const void* data, std::size_t length) {
    // Null when out of memory. Allocated with malloc, so it must go back through
    // kwjpeg_mem_stream_free.
    auto* stream = static_cast<kwjpeg_mem_stream*>(std::malloc(sizeof(kwjpeg_mem_stream)));
    if (!stream) return nullptr;
    if (data && length > 0) {
        // Kind 0 wraps the caller's bytes: they are not copied and must outlive the stream.
        stream->kind = 0;
        stream->size = length;
        stream->capacity = length;
        // Never written through: writes to a wrapping stream are refused.
        stream->data = static_cast<unsigned char*>(const_cast<void*>(data));
    } else {
        // Kind 1 owns its buffer and may be written. Null data or a length of 0 ends up here too,
        // so wrapping an empty input gives an empty, writable stream.
        stream->kind = 1;
        stream->size = 0;
        stream->capacity = 0;
        stream->data = nullptr;
    }
    stream->position = 0;
    return stream;
}

void kwjpeg_mem_stream_free(kwjpeg_mem_stream* handle) {
    if (!handle) return;
    // Wrapped bytes stay with the caller. For an owning stream, pointers got from
    // kwjpeg_mem_stream_get_buffer become invalid here.
    if (handle->kind == 1) std::free(handle->data);
    std::free(handle);
}

// Lends the stream's buffer: a later write may move it and freeing the stream ends it. The data is
// null while nothing has been written to an owning stream.
bool kwjpeg_mem_stream_get_buffer(const kwjpeg_mem_stream* handle, const unsigned char** data, std::size_t* size) {
    if (!handle) return false;
    if (data) *data = handle->data;
    if (size) *size = static_cast<std::size_t>(handle->size);
    return true;
}

// Copies whole items and returns their number. With 10 bytes left, an item size of 4 and a count
// of 3, it copies 8 bytes, returns 2 and moves to the end.
unsigned int kwjpeg_mem_stream_read(void* buffer, unsigned int itemSize, unsigned int count, void* handle) {
    auto* stream = static_cast<kwjpeg_mem_stream*>(handle);
    if (!stream || count == 0) return 0;
    if (itemSize == 0) return count;
    if (!buffer) return 0;
    // A seek may have put the position past the end; the comparison keeps the unsigned subtraction
    // from wrapping.
    const std::uint64_t remaining = stream->position < stream->size ? stream->size - stream->position : 0;
    const std::uint64_t available = remaining / itemSize;
    const std::uint64_t items = available < count ? available : count;
    const std::uint64_t bytes = items * itemSize;
    if (bytes > 0) std::memcpy(buffer, stream->data + stream->position, static_cast<std::size_t>(bytes));
    if (items < count) {
        // The partial rest is passed over.
        stream->position = stream->size;
    } else {
        stream->position += bytes;
    }
    return static_cast<unsigned int>(items);
}

// Writes all items or none: the result is count or 0, and on 0 content and position stay
// unchanged.
unsigned int kwjpeg_mem_stream_write(const void* buffer, unsigned int itemSize, unsigned int count, void* handle) {
    auto* stream = static_cast<kwjpeg_mem_stream*>(handle);
    if (!stream || stream->kind == 0) return 0;
    // Two 32-bit factors cannot overflow the 64-bit product.
    const std::uint64_t bytes = static_cast<std::uint64_t>(itemSize) * count;
    if (bytes == 0) return count;
    if (!buffer) return 0;
    // The buffer grows while position + bytes reaches the capacity, and
    // stops growing at the largest capacity: refuse up front what cannot fit.
    if (stream->position >= kKwjpegMemStreamMaxCapacity || bytes >= kKwjpegMemStreamMaxCapacity - stream->position) {
        return 0;
    }
    const std::uint64_t end = stream->position + bytes;
    std::uint64_t capacity = stream->capacity;
    while (end >= capacity) {
        // A new stream starts at kKwjpegBufferSize and then doubles. Once bit 30 is set, at 1 GiB,
        // the next step goes straight to the maximum.
        if (capacity == 0) {
            capacity = kKwjpegBufferSize;
        } else if (capacity & (std::uint64_t(1) << 30)) {
            capacity = kKwjpegMemStreamMaxCapacity;
        } else {
            capacity *= 2;
        }
    }
    if (capacity != stream->capacity) {
        void* grown = std::realloc(stream->data, static_cast<std::size_t>(capacity));
        // A failed realloc leaves the old block valid, so the stream can still be read and freed.
        // On the first write data is null and realloc acts as malloc.
        if (!grown) return 0;
        stream->data = static_cast<unsigned char*>(grown);
        stream->capacity = capacity;
    }
    // Bytes skipped by a seek past the end read back as zero.
    if (stream->position > stream->size) {
        // With size 10 and position 16, bytes 10 to 15 are cleared. This needs the old size, so it
        // has to come before size is updated.
        std::memset(stream->data + stream->size, 0, static_cast<std::size_t>(stream->position - stream->size));
    }
    std::memcpy(stream->data + stream->position, buffer, static_cast<std::size_t>(bytes));
    stream->position = end;
    // Overwriting bytes in the middle does not shorten the stream.
    if (end > stream->size) stream->size = end;
    return count;
}

// Whence 1 counts from the position, 2 from the end and any other value from the start. A target
// past the end is allowed and leaves size alone; a refused seek leaves the position alone.
int kwjpeg_mem_stream_seek(void* handle, long offset, int whence) {
    auto* stream = static_cast<kwjpeg_mem_stream*>(handle);
    if (!stream) return -1;
    std::uint64_t base = 0;
    if (whence == 1) {
        base = stream->position;
    } else if (whence == 2) {
        base = stream->size;
    }
    std::uint64_t target;
    if (offset < 0) {
        // Magnitude without negating LONG_MIN.
        const std::uint64_t back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        if (back > base) return -1;
        target = base - back;
    } else {
        const std::uint64_t forward = static_cast<std::uint64_t>(offset);
        // Keeps a forward move from passing LONG_MAX, the largest position a long can report. A
        // base already there leaves room for an offset of 0 alone.
        if (forward > static_cast<std::uint64_t>(LONG_MAX) - (base < LONG_MAX ? base : LONG_MAX)) return -1;
        target = base + forward;
    }
    stream->position = target;
    return 0;
}

long kwjpeg_mem_stream_tell(void* handle) {
    auto* stream = static_cast<kwjpeg_mem_stream*>(handle);
    if (!stream) return -1;
    return static_cast<long>(stream->position);
}

// ---------------------------------------------------------------------------
// Callback source manager

namespace {

// Turns the end of the data into a warning and a made-up end-of-image marker, so that a cut-off
// file still ends its decode. The area must hold two bytes and live as long as the source, since
// libjpeg reads from it after the return.
void supplyEndOfImage(j_decompress_ptr cinfo, JOCTET* area) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    area[0] = 0xFF;
    area[1] = JPEG_EOI;
    cinfo->src->next_input_byte = area;
    cinfo->src->bytes_in_buffer = 2;
}

// Leaves the buffer pointers alone; kwjpeg_callback_src has already set them to empty.
void streamInitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegStreamSource*>(cinfo->src)->startOfFile = TRUE;
}

// Returns TRUE with at least one byte available, or leaves through the error exit; streamSkipInput
// relies on this.
boolean streamFillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    std::size_t count = src->callbacks.read(src->buffer, 1, kKwjpegBufferSize, src->handle);
    // The count comes from a callback the caller supplies, so it is held to the size of the
    // buffer.
    if (count > kKwjpegBufferSize) count = kKwjpegBufferSize;
    if (count == 0) {
        // No data at all cannot be waited for: the decoder does not suspend.
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        supplyEndOfImage(cinfo, src->buffer);
    } else {
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = count;
    }
    // From here on an empty read means a cut-off file, not an empty one.
    src->startOfFile = FALSE;
    return TRUE;
}

// Skips by using up buffers instead of seeking. With 3 bytes buffered and 10 to skip, 7 carry over
// to the next fill. It ends even when the data has run out, because each fill then brings two
// marker bytes. The fixed-buffer source uses it too.
void streamSkipInput(j_decompress_ptr cinfo, long numBytes) {
    if (numBytes <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    std::size_t rest = static_cast<std::size_t>(numBytes);
    while (rest > src->bytes_in_buffer) {
        rest -= src->bytes_in_buffer;
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += rest;
    src->bytes_in_buffer -= rest;
}

// Nothing to release: the handle belongs to the caller. Its position may lie beyond the image, as
// the buffer reads ahead.
void streamTermSource(j_decompress_ptr) {}

} // namespace

// The callback table is copied, so it may go away after this call; the handle must last until
// decoding ends.
void kwjpeg_callback_src(j_decompress_ptr cinfo, void* handle, const kwjpeg_io_callbacks* callbacks) {
    // A source set up by another manager may be a smaller struct, so it is reused only if its
    // init_source shows that it was made here.
    if (!cinfo->src || cinfo->src->init_source != streamInitSource) {
        // Permanent pool: a second setup on the same decompressor reuses it.
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
    }
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    src->pub.init_source = streamInitSource;
    src->pub.fill_input_buffer = streamFillInput;
    src->pub.skip_input_data = streamSkipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = streamTermSource;
    src->pub.next_input_byte = nullptr;
    // An empty buffer makes libjpeg call streamFillInput for the first byte.
    src->pub.bytes_in_buffer = 0;
    src->handle = handle;
    src->callbacks = *callbacks;
    src->startOfFile = TRUE;
}

// ---------------------------------------------------------------------------
// Callback destination manager

namespace {

// Runs from jpeg_start_compress. The buffer comes from the image pool, which libjpeg empties after
// each image, so a new one is taken every time.
void streamInitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kKwjpegBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kKwjpegBufferSize;
}

boolean streamEmptyOutput(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
    // libjpeg calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says.
    const unsigned int size = static_cast<unsigned int>(kKwjpegBufferSize);
    // A short write (full disk) cannot be retried: the encoder does not suspend.
    if (dest->callbacks.write(dest->buffer, 1, size, dest->handle) != size) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kKwjpegBufferSize;
    return TRUE;
}

// Runs from jpeg_finish_compress and writes the rest of the last buffer; with free_in_buffer still
// at the full size there is none. A FILE behind the handle is not flushed here, so its owner must
// check the close.
void streamTermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
    const unsigned int count = static_cast<unsigned int>(kKwjpegBufferSize - dest->pub.free_in_buffer);
    if (count > 0 && dest->callbacks.write(dest->buffer, 1, count, dest->handle) != count) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

} // namespace

// The counterpart of kwjpeg_callback_src, with the same reuse test and the same copy of the table.
// The output buffer follows in streamInitDestination.
void kwjpeg_callback_dest(j_compress_ptr cinfo, void* handle, const kwjpeg_io_callbacks* callbacks) {
    if (!cinfo->dest || cinfo->dest->init_destination != streamInitDestination) {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegStreamDestination)));
    }
    auto* dest = reinterpret_cast<JpegStreamDestination*>(cinfo->dest);
    dest->pub.init_destination = streamInitDestination;
    dest->pub.empty_output_buffer = streamEmptyOutput;
    dest->pub.term_destination = streamTermDestination;
    dest->handle = handle;
    dest->callbacks = *callbacks;
    dest->buffer = nullptr;
}

// ---------------------------------------------------------------------------
// Fixed-buffer source manager

namespace {

// pub must stay the first member, as libjpeg's source pointer is cast to this struct. The marker
// has its own bytes because the caller's buffer is const.
struct JpegMemorySource {
    jpeg_source_mgr pub;
    JOCTET endMarker[2];
};

void memoryInitSource(j_decompress_ptr) {}

// The whole input is handed over at setup, so a call here means that it has run out.
boolean memoryFillInput(j_decompress_ptr cinfo) {
    supplyEndOfImage(cinfo, reinterpret_cast<JpegMemorySource*>(cinfo->src)->endMarker);
    return TRUE;
}

void memoryTermSource(j_decompress_ptr) {}

} // namespace

// Reads the buffer in place, so it must outlive the decode. Null counts as empty, and empty input
// meets the end marker instead of JERR_INPUT_EMPTY.
void kwjpeg_memory_src(j_decompress_ptr cinfo, const unsigned char* buffer, std::size_t length) {
    if (!cinfo->src || cinfo->src->init_source != memoryInitSource) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
    }
    jpeg_source_mgr* src = cinfo->src;
    src->init_source = memoryInitSource;
    src->fill_input_buffer = memoryFillInput;
    src->skip_input_data = streamSkipInput;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = memoryTermSource;
    src->next_input_byte = buffer;
    src->bytes_in_buffer = buffer ? length : 0;
}

// ---------------------------------------------------------------------------
// Error manager

jpeg_error_mgr* kwjpeg_std_error(JpegErrorManager* manager) {
    // Fills in the whole table, so the two replacements must come after it.
    jpeg_std_error(&manager->pub);
    manager->pub.error_exit = kwjpeg_error_exit;
    manager->pub.output_message = kwjpeg_output_message;
    return &manager->pub;
}

// Formats the message and then drops it, where libjpeg's default prints to stderr.
void kwjpeg_output_message(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
}

// Does not return. The message needs the object, so it comes before jpeg_destroy; the error
// manager lies outside the object and still holds exitJump afterwards. The function that called
// setjmp must still be running.
void kwjpeg_error_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    jpeg_destroy(cinfo);
    // Returning would let libjpeg go on with the destroyed object.
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->exitJump, 1);
}
