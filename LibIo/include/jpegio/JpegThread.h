#pragma once

// libjpeg keeps a few bytes of its own for each thread (its choice of SIMD
// code), made at the thread's first compression or decompression. Where the
// library came in at run time (dlopen, as Python loads the modules), the C
// library allocates them then, and ends the process when that allocation
// fails ("cannot allocate memory for thread-local data"). One encode of a
// single pixel while memory is at hand makes them for the calling thread,
// whose later JPEG calls then fail as any other call does when memory runs
// out. Header only: the Python modules use it as the libraries do.
//
// Only libjpeg's own calls are made, with an error manager that neither
// prints nor ends the process; the 1x1 picture goes into a buffer on the
// stack and is dropped.

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace kwjpeg_thread {

struct Sink {
    jpeg_destination_mgr pub;
    JOCTET bytes[2048];
};

struct Exit {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void sinkStart(j_compress_ptr cinfo) {
    Sink* sink = reinterpret_cast<Sink*>(cinfo->dest);
    sink->pub.next_output_byte = sink->bytes;
    sink->pub.free_in_buffer = sizeof(sink->bytes);
}

// A full buffer is dropped: the bytes are not wanted.
inline boolean sinkEmpty(j_compress_ptr cinfo) {
    sinkStart(cinfo);
    return TRUE;
}

inline void sinkEnd(j_compress_ptr) {}

inline void silent(j_common_ptr) {}

// libjpeg must not go on after a fatal error: the object is released and
// control goes back to the encode's start.
inline void leave(j_common_ptr cinfo) {
    jpeg_destroy(cinfo);
    std::longjmp(reinterpret_cast<Exit*>(cinfo->err)->jump, 1);
}

} // namespace kwjpeg_thread

// True when the encode ran (the calling thread's block is made); false when
// libjpeg failed first, memory having run out.
inline bool kwjpeg_prepare_thread() {
    using namespace kwjpeg_thread;
    Exit failure;
    Sink sink;
    jpeg_compress_struct cinfo;
    JSAMPLE pixel[3] = {0, 0, 0};
    JSAMPROW row = pixel;
    cinfo.err = jpeg_std_error(&failure.pub);
    failure.pub.error_exit = leave;
    failure.pub.output_message = silent;
    if (setjmp(failure.jump)) return false;
    jpeg_create_compress(&cinfo);
    sink.pub.init_destination = sinkStart;
    sink.pub.empty_output_buffer = sinkEmpty;
    sink.pub.term_destination = sinkEnd;
    cinfo.dest = &sink.pub;
    cinfo.image_width = 1;
    cinfo.image_height = 1;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_scanlines(&cinfo, &row, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}
