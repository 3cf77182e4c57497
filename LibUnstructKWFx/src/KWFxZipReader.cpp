// Reading entries: the packed bytes of an entry into the caller's buffer,
// whole, in chunks or in the writer's pieces on workers, WinZip AES
// entries checked and decrypted on the way; and the copy of kept bytes. The
// directory's load and the local-header checks are in
// KWFxZipReaderDirectory.cpp.

#include "KWFxZipReader.h"

#include "KWFxZipArchive_p.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <new>

namespace {

// Packed bytes are read in pieces of this size; entries whose packed bytes
// fit in it are read whole and inflated in one call.
const size_t kChunk = 1u << 20;
// A piece larger than this is not expected from any writer: the field is
// then not trusted, and the entry read as one stream.
const uint32_t kMaxPieceSize = 64u << 20;
// Kept entries are copied through a buffer of this size where the kernel
// cannot copy them.
const size_t kCopyBuffer = 8u << 20;

using kwfxzip::kAesMac;
using kwfxzip::kAesOverhead;
using kwfxzip::kAesSalt;
using kwfxzip::kAesVerifier;
const size_t kAesHeader = kAesSalt + kAesVerifier;

using kwfxzip::AesCounter;
using kwfxzip::AesMac;

// Inflates in into out (outSize bytes) and tells whether the bytes make
// exactly out: a piece that is not the last ends where a block ends, on a
// byte boundary, with no bit left over (as after the writer's full flush), so
// that the next piece begins where the joined stream would go on; the last
// (or a whole stream) ends with its final block.
bool InflatePiece(inflate_state* st, const unsigned char* in, size_t inSize, unsigned char* out, size_t outSize,
                  bool last) {
    isal_inflate_init(st);
    st->crc_flag = ISAL_DEFLATE;
    st->next_in = const_cast<unsigned char*>(in);
    st->avail_in = static_cast<uint32_t>(inSize);
    st->next_out = out;
    st->avail_out = static_cast<uint32_t>(outSize);
    if (isal_inflate(st) < 0) return false;
    const bool overflow = st->tmp_out_valid > st->tmp_out_processed;
    if (st->total_out != outSize || overflow) return false;
    if (last) return st->block_state == ISAL_BLOCK_FINISH;
    // Waiting for a block header with no bit of it read: the last block
    // ended on the last byte.
    return st->avail_in == 0 && (st->block_state == ISAL_BLOCK_NEW_HDR || st->block_state == ISAL_BLOCK_HDR) &&
           st->read_in_length == 0 && st->tmp_in_size == 0;
}

// A cipher or MAC context that could not be made: the read checked that
// OpenSSL is set up, so memory ran out, and the entry is not damaged. The
// counter's steps likewise fail only for want of memory, whatever the bytes.
void RequireReady(bool ready) {
    if (!ready) throw KWFxZipException("Malloc failure");
}

// A job's failure kept for its caller. Nothing may leave a job (the caller's
// thread would go on while the others still run on its stack): where the
// text cannot be copied, memory ran out, and the read fails for that.
void KeepError(const std::string& error, std::string* kept) noexcept {
    try {
        *kept = error;
    } catch (...) {
        // Within the string's own room: no allocation.
        *kept = "Malloc failure";
    }
}

// The buffer, made at least size bytes (and a chunk) large; null when it
// cannot be.
unsigned char* Fit(KWFxZipArchive::Buffer& buffer, size_t size) {
    if (buffer.size < size || !buffer.data()) buffer = KWFxZipArchive::Buffer(std::max(size, kChunk));
    return buffer.data();
}

} // namespace

// What one thread keeps from one read to the next: its staging buffer (so
// that no read pays for fresh pages) and its inflaters.
struct KWFxZipReader::Worker {
    KWFxZipArchive::Buffer staging;
    // Decrypted bytes of a piece, beside its encrypted ones.
    KWFxZipArchive::Buffer plain;
    std::unique_ptr<inflate_state> isal{new inflate_state};
    libdeflate_decompressor* whole = nullptr;

    ~Worker() {
        if (whole) libdeflate_free_decompressor(whole);
    }
    unsigned char* Staging(size_t size) { return Fit(staging, size); }
    unsigned char* Plain(size_t size) { return Fit(plain, size); }
};

// Threads that run one job together with the caller's thread; started on
// first use and kept until the reader goes.
class KWFxZipReader::Pool {
public:
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_start.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    // The helpers there are, up to helpers: threads are started as needed,
    // and where one cannot be (a thread limit), the work stays with those
    // that did start, or with the caller's thread alone.
    size_t Start(size_t helpers) {
        while (m_threads.size() < helpers) {
            const size_t slot = m_threads.size() + 1;
            try {
                m_threads.emplace_back([this, slot] { Loop(slot); });
            } catch (const std::exception&) {
                break;
            }
        }
        return std::min(helpers, m_threads.size());
    }

    // job(slot) on helpers threads (slots 1 to helpers, as many as Start
    // gave) and the caller (slot 0); returns when every one has returned.
    // The job never throws.
    void Run(size_t helpers, const std::function<void(size_t)>& job) {
        helpers = Start(helpers);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = &job;
            m_wanted = helpers;
            m_active = helpers;
            ++m_generation;
        }
        m_start.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_active == 0; });
        m_job = nullptr;
    }

private:
    void Loop(size_t slot) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_start.wait(lock, [&] { return m_stop || (m_generation != seen && slot <= m_wanted); });
                if (m_stop) return;
                seen = m_generation;
                job = m_job;
            }
            // The jobs catch what they throw; should one not, the caller
            // still learns that this thread is done.
            try {
                (*job)(slot);
            } catch (...) {}
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_active == 0) m_done.notify_all();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start, m_done;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_wanted = 0;
    size_t m_active = 0;
    uint64_t m_generation = 0;
    bool m_stop = false;
};

KWFxZipReader::KWFxZipReader(int fd, const struct stat& seen)
    : m_fd(fd), m_size(static_cast<uint64_t>(seen.st_size)), m_device(seen.st_dev), m_inode(seen.st_ino),
      m_modified(seen.st_mtim) {}

KWFxZipReader::KWFxZipReader(const unsigned char* image, uint64_t size) : m_image(image), m_size(size) {}

KWFxZipReader::~KWFxZipReader() {
    m_pool.reset();
    ForgetKeys();
    if (m_fd >= 0) close(m_fd);
}

void KWFxZipReader::ForgetKeys() {
    if (!m_derived.empty()) OPENSSL_cleanse(m_derived.data(), m_derived.size() * sizeof(DerivedKeys));
    m_derived.clear();
    m_derivedNext = 0;
    if (!m_derivedFor.empty()) OPENSSL_cleanse(&m_derivedFor[0], m_derivedFor.size());
    m_derivedFor.clear();
}

bool KWFxZipReader::KeysFor(const std::string& password, const unsigned char* salt, int strength,
                            unsigned char keys[66]) {
    const size_t saltLength = kwfxzip::AesSaltLength(strength);
    if (password != m_derivedFor) {
        ForgetKeys();
        m_derivedFor = password;
    }
    for (const DerivedKeys& d : m_derived)
        if (d.strength == strength && std::memcmp(d.salt, salt, saltLength) == 0) {
            std::memcpy(keys, d.keys, sizeof(d.keys));
            return true;
        }
    if (!kwfxzip::AesKeys(password, salt, keys, strength)) return false;
    // Bounded: once full, the newest keys take the place of the oldest.
    const size_t kKept = 256;
    if (m_derived.size() < kKept) m_derived.emplace_back();
    DerivedKeys& d = m_derived[m_derivedNext];
    m_derivedNext = (m_derivedNext + 1) % kKept;
    d.strength = strength;
    std::memcpy(d.salt, salt, saltLength);
    std::memcpy(d.keys, keys, sizeof(d.keys));
    return true;
}

void KWFxZipReader::FitSealedBuffers(size_t count, size_t size) {
    if (m_sealedBuffers.size() < count) m_sealedBuffers.resize(count);
    for (size_t b = 0; b < count; ++b)
        if (!Fit(m_sealedBuffers[b], size)) throw KWFxZipException("Malloc failure");
}

void KWFxZipReader::CheckMac(AesMac& mac, uint64_t at) const {
    unsigned char expected[kAesMac];
    if (!ReadAt(at, expected, kAesMac)) throw KWFxZipException("Read error");
    if (!mac.Matches(expected)) throw KWFxZipException(mac.Failed() ? "Malloc failure" : "CRC error");
}

bool KWFxZipReader::ReadAt(uint64_t offset, void* out, size_t size) const {
    if (offset > m_size || size > m_size - offset) return false;
    if (m_image) {
        if (size > 0) std::memcpy(out, m_image + offset, size);
        return true;
    }
    return kwfxzip::ReadAll(m_fd, out, size, offset);
}

const unsigned char* KWFxZipReader::Fetch(uint64_t offset, size_t size, KWFxZipArchive::Buffer* staging) const {
    if (offset > m_size || size > m_size - offset) throw KWFxZipException("Read error");
    if (m_image && !staging) return m_image + offset;
    unsigned char* out = staging ? staging->data() : nullptr;
    if (!out || staging->size < size) throw KWFxZipException("Malloc failure");
    if (!ReadAt(offset, out, size)) throw KWFxZipException("Read error");
    return out;
}

bool KWFxZipReader::Unchanged() const {
    if (m_fd < 0) return true;
    struct stat st;
    return fstat(m_fd, &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode &&
           static_cast<uint64_t>(st.st_size) == m_size && st.st_mtim.tv_sec == m_modified.tv_sec &&
           st.st_mtim.tv_nsec == m_modified.tv_nsec;
}

bool KWFxZipReader::CopyOut(uint64_t from, uint64_t length, int out, uint64_t to) const {
    if (from > m_size || length > m_size - from) {
        errno = EINVAL;
        return false;
    }
    if (m_image) return length == 0 || kwfxzip::WriteAll(out, m_image + from, static_cast<size_t>(length), to);
    // In the kernel (a reflink where the file system shares blocks), unless
    // it cannot copy between these files.
    while (length > 0) {
        loff_t in = static_cast<loff_t>(from), at = static_cast<loff_t>(to);
        const ssize_t n =
            copy_file_range(m_fd, &in, out, &at, static_cast<size_t>(std::min<uint64_t>(length, 1u << 30)), 0);
        if (n < 0 && errno == EINTR) continue;
        // Some file systems copy nothing (or stop) and return 0 before the
        // end, instead of an error: the rest goes in reads and writes, as
        // cp does, which find the file's end where there really is one.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM ||
                errno == ETXTBSY)
                break;
            return false;
        }
        from += static_cast<uint64_t>(n);
        to += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
    }
    if (length == 0) return true;
    KWFxZipArchive::Buffer buffer(static_cast<size_t>(std::min<uint64_t>(length, kCopyBuffer)));
    if (!buffer.data()) {
        errno = ENOMEM;
        return false;
    }
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, buffer.size));
        if (!kwfxzip::ReadAll(m_fd, buffer.data(), n, from) || !kwfxzip::WriteAll(out, buffer.data(), n, to))
            return false;
        from += n;
        to += n;
        length -= n;
    }
    return true;
}

// The writer's pieces, when they add up to the entry: their deflated sizes
// to its packed bytes, their count and size to its size.
bool KWFxZipReader::PiecesFit(const Record& record, const Request& request) const {
    const size_t count = record.pieces.size();
    const uint64_t pieceSize = record.pieceSize;
    if (count < 2 || pieceSize == 0 || pieceSize > kMaxPieceSize || !request.deflated) return false;
    const uint64_t packed = request.compressedSize - Overhead(request);
    if (request.size <= (count - 1) * pieceSize || request.size > count * pieceSize) return false;
    uint64_t sum = 0;
    // Deflate adds at most a few bytes per 64 KiB to what it cannot shrink.
    const uint64_t largest = pieceSize + pieceSize / 256 + 64;
    for (uint32_t piece : record.pieces) {
        if (piece == 0 || piece > largest) return false;
        sum += piece;
    }
    return sum == packed;
}

KWFxZipReader::Worker& KWFxZipReader::GetWorker(size_t i) {
    while (m_workers.size() <= i) {
        std::unique_ptr<Worker> worker(new Worker);
        m_workers.push_back(std::move(worker));
    }
    return *m_workers[i];
}

uint64_t KWFxZipReader::Overhead(const Request& request) {
    return request.encrypted ? kwfxzip::AesSaltLength(request.aesStrength) + kAesVerifier + kAesMac : 0;
}

bool KWFxZipReader::Read(const Request& request, unsigned char* dest, int workers) {
    if (request.index >= m_records.size()) return false;
    const Record& record = m_records[request.index];
    if (request.encrypted && (!request.password || request.password->empty()))
        throw KWFxZipException("No password provided");
    const uint64_t overhead = Overhead(request);
    uint64_t data = record.dataOffset;
    if (request.compressedSize != record.compressedSize) return false;
    // Too short for its salt, verifier and MAC: refused as always, before
    // the password is tried.
    if (request.compressedSize < overhead) throw KWFxZipException("Operation not supported");
    const uint64_t packed = request.compressedSize - overhead;
    unsigned char keys[66] = {};
    if (request.encrypted) {
        const size_t saltLength = kwfxzip::AesSaltLength(request.aesStrength);
        unsigned char header[kAesHeader];
        if (!ReadAt(data, header, saltLength + kAesVerifier)) throw KWFxZipException("Read error");
        const std::string& password = *request.password;
        // Key derivation fails only where OpenSSL, set up, finds no memory.
        if (!KeysFor(password, header, request.aesStrength, keys)) throw KWFxZipException("Malloc failure");
        if (CRYPTO_memcmp(keys + 64, header + saltLength, kAesVerifier) != 0) {
            OPENSSL_cleanse(keys, sizeof(keys));
            throw KWFxZipException("Wrong password provided");
        }
        data += saltLength + kAesVerifier;
    }
    try {
        if (request.bzip2 || request.size == 0 || (!request.deflated && packed != request.size))
            ReadOther(request, data, keys, dest);
        else if (PiecesFit(record, request))
            ReadPieces(request, record, data, keys, dest, workers);
        else if (request.deflated && ((m_image && !request.encrypted) || packed <= kChunk))
            ReadWhole(request, data, keys, dest);
        else
            ReadStreamed(request, data, keys, dest, workers);
    } catch (const std::bad_alloc&) {
        // The reader's pool and workers are made on first use.
        OPENSSL_cleanse(keys, sizeof(keys));
        throw KWFxZipException("Malloc failure");
    } catch (...) {
        OPENSSL_cleanse(keys, sizeof(keys));
        throw;
    }
    OPENSSL_cleanse(keys, sizeof(keys));
    return true;
}

namespace {

// A bzip2 stream inflated into the caller's buffer.
class Bunzip {
public:
    Bunzip() { m_ok = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK; }
    ~Bunzip() {
        if (m_ok) BZ2_bzDecompressEnd(&m_stream);
    }
    Bunzip(const Bunzip&) = delete;
    Bunzip& operator=(const Bunzip&) = delete;
    void Feed(const unsigned char* in, size_t n) {
        m_stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
        m_stream.avail_in = static_cast<unsigned>(n);
    }
    bool Fed() const { return m_stream.avail_in == 0; }
    // Inflates what was fed into out up to room bytes (*produced so far),
    // of size bytes wanted in all: null, or what went wrong. Stops where
    // the fed bytes are taken, the stream ends (*ended), or out is full
    // short of size.
    const char* Run(unsigned char* out, size_t room, size_t size, size_t* produced, bool* ended) {
        if (!m_ok) return "Malloc failure";
        while (!*ended) {
            unsigned char probe;
            const bool full = *produced == size;
            if (!full && *produced == room) break;
            m_stream.next_out = reinterpret_cast<char*>(full ? &probe : out + *produced);
            m_stream.avail_out = full ? 1 : static_cast<unsigned>(std::min<size_t>(room - *produced, 1u << 30));
            const unsigned before = m_stream.avail_out;
            const int r = BZ2_bzDecompress(&m_stream);
            const size_t made = before - m_stream.avail_out;
            if (r == BZ_MEM_ERROR) return "Malloc failure";
            if (r != BZ_OK && r != BZ_STREAM_END) return "Compressed data invalid";
            if (full && made > 0) return "Entry is longer than announced";
            *produced += made;
            if (r == BZ_STREAM_END) *ended = true;
            // All taken, and room left: the next bytes are wanted.
            if (m_stream.avail_in == 0 && m_stream.avail_out > 0) break;
        }
        return nullptr;
    }

private:
    bz_stream m_stream = {};
    bool m_ok = false;
};

} // namespace

// What the fast paths leave: bzip2, empty entries and stored bytes that do
// not match their size, in chunks on this thread as a ZIP stream is read:
// decrypted (the MAC checked at the end of the bytes), decompressed, the
// CRC checked, and the refusals in the order a streaming reader meets them.
void KWFxZipReader::ReadOther(const Request& request, uint64_t data, const unsigned char keys[66],
                              unsigned char* dest) {
    // A grown buffer starts small.
    size_t room = static_cast<size_t>(request.size);
    if (request.grown) {
        if (request.bzip2) room = std::min(room, kChunk);
        dest = static_cast<unsigned char*>(std::realloc(*request.grown, std::max<size_t>(room, 1)));
        if (!dest) throw KWFxZipException("Malloc failure");
        *request.grown = dest;
    }
    Worker& w = GetWorker(0);
    const uint64_t packed = request.compressedSize - Overhead(request);
    const size_t size = static_cast<size_t>(request.size);
    std::unique_ptr<AesMac> mac(request.encrypted ? new AesMac(keys + 32, kwfxzip::AesKeyLength(request.aesStrength))
                                                  : nullptr);
    std::unique_ptr<AesCounter> counter(request.encrypted ? new AesCounter(keys, request.aesStrength) : nullptr);
    RequireReady((!mac || mac->Ready()) && (!counter || counter->Ready()));
    std::unique_ptr<Bunzip> bunzip(request.bzip2 ? new Bunzip : nullptr);
    if (!w.Staging(kChunk)) throw KWFxZipException("Malloc failure");
    // Deflated bytes (of an empty entry) inflated as a stream.
    z_stream z = {};
    const bool inflating = request.deflated && !bunzip;
    if (inflating && inflateInit2(&z, -15) != Z_OK) throw KWFxZipException("Malloc failure");
    const std::unique_ptr<z_stream, int (*)(z_stream*)> inflater(inflating ? &z : nullptr, &inflateEnd);
    size_t produced = 0;
    bool ended = false;
    const char* error = nullptr;
    for (uint64_t done = 0; done < packed && !error;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, packed - done));
        unsigned char* in = w.staging.data();
        if (!ReadAt(data + done, in, n)) throw KWFxZipException("Read error");
        if (mac) mac->Update(in, n);
        if (counter && !counter->Crypt(done, in, n)) throw KWFxZipException("Malloc failure");
        done += n;
        if (ended) continue;
        if (bunzip) {
            bunzip->Feed(in, n);
            while (!error && !ended) {
                error = bunzip->Run(dest, room, size, &produced, &ended);
                if (error || bunzip->Fed() || ended) break;
                // Out of room short of the size: the caller's buffer grows
                // with what really arrives.
                const size_t grown = std::min(size, std::max(room, kChunk) * 2);
                unsigned char* bigger = static_cast<unsigned char*>(std::realloc(dest, grown));
                if (!bigger) throw KWFxZipException("Malloc failure");
                dest = bigger;
                *request.grown = dest;
                room = grown;
            }
        } else if (inflating) {
            z.next_in = in;
            z.avail_in = static_cast<uInt>(n);
            while (!error && !ended) {
                unsigned char probe;
                const bool full = produced == size;
                z.next_out = full ? &probe : dest + produced;
                z.avail_out = full ? 1 : static_cast<uInt>(std::min<size_t>(size - produced, 1u << 30));
                const uInt before = z.avail_out;
                const int r = inflate(&z, Z_SYNC_FLUSH);
                const size_t made = before - z.avail_out;
                if (full && made > 0)
                    error = "Entry is longer than announced";
                else if (r == Z_STREAM_END)
                    ended = true;
                else if (r != Z_OK && r != Z_BUF_ERROR)
                    error = r == Z_MEM_ERROR ? "Malloc failure" : "Zlib error";
                if (!full) produced += made;
                if (r == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out > 0)) break;
            }
        } else {
            // Stored bytes beyond the size are more than announced.
            const size_t fits = static_cast<size_t>(std::min<uint64_t>(n, size - produced));
            if (fits > 0) std::memcpy(dest + produced, in, fits);
            produced += fits;
            if (fits < n) error = "Entry is longer than announced";
        }
    }
    if (!error && (bunzip || inflating) && !ended) error = "Premature end of file";
    if (error) {
        // Refusals met on the way come before the end of the bytes.
        throw KWFxZipException(error);
    }
    if (mac) {
        // The MAC of bytes not read yet (a stream that ended early).
        CheckMac(*mac, data + packed);
    }
    // An empty entry's CRC was never looked at.
    if (request.checkCrc && size > 0 && static_cast<uint32_t>(libdeflate_crc32(0, dest, produced)) != request.crc)
        throw KWFxZipException("CRC error");
    if (produced != size) throw KWFxZipException(request.checkCrc ? "Zip archive inconsistent" : "Premature end of file");
}

// Packed bytes at hand at once (in the image, or small): one libdeflate call.
void KWFxZipReader::ReadWhole(const Request& request, uint64_t data, const unsigned char keys[66],
                              unsigned char* dest) {
    Worker& w = GetWorker(0);
    const size_t packed = static_cast<size_t>(request.compressedSize - Overhead(request));
    KWFxZipArchive::Buffer* staging = nullptr;
    if (!m_image || request.encrypted) {
        if (!w.Staging(packed + kAesMac)) throw KWFxZipException("Malloc failure");
        staging = &w.staging;
    }
    const unsigned char* in = Fetch(data, packed + (request.encrypted ? kAesMac : 0), staging);
    if (request.encrypted) {
        AesMac mac(keys + 32, kwfxzip::AesKeyLength(request.aesStrength));
        RequireReady(mac.Ready());
        mac.Update(in, packed);
        if (!mac.Matches(in + packed)) throw KWFxZipException(mac.Failed() ? "Malloc failure" : "CRC error");
        AesCounter counter(keys, request.aesStrength);
        RequireReady(counter.Ready());
        if (!counter.Crypt(0, w.staging.data(), packed)) throw KWFxZipException("Malloc failure");
    }
    if (!w.whole) w.whole = libdeflate_alloc_decompressor();
    if (!w.whole) throw KWFxZipException("Malloc failure");
    const size_t size = static_cast<size_t>(request.size);
    const libdeflate_result r = libdeflate_deflate_decompress(w.whole, in, packed, dest, size, nullptr);
    if (r == LIBDEFLATE_SHORT_OUTPUT) throw KWFxZipException("Premature end of file");
    if (r != LIBDEFLATE_SUCCESS) throw KWFxZipException("Zlib error");
    if (request.checkCrc && static_cast<uint32_t>(libdeflate_crc32(0, dest, size)) != request.crc)
        throw KWFxZipException("CRC error");
}

// Encrypted chunks on their way from the thread that decrypts and inflates
// them to the thread that takes them into the MAC, in order, each in one of
// a few buffers; the MAC thus covers the very bytes that were decrypted.
class KWFxZipReader::MacFeed {
public:
    MacFeed(std::vector<KWFxZipArchive::Buffer>& buffers, size_t count) {
        for (size_t b = 0; b < count; ++b) m_free.push_back(&buffers[b]);
    }

    // A buffer for the next chunk, once the MAC has handed one back.
    KWFxZipArchive::Buffer* Take() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty(); });
        KWFxZipArchive::Buffer* buffer = m_free.back();
        m_free.pop_back();
        return buffer;
    }
    // The chunk's bytes (in the buffer) for the MAC.
    void Put(KWFxZipArchive::Buffer* buffer, const unsigned char* bytes, size_t size) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_full.push_back(Chunk{buffer, bytes, size});
        m_fed += size;
        m_changed.notify_all();
    }
    // No chunk follows, whether all were put or not.
    void End() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }
    uint64_t Fed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fed;
    }
    // On the MAC's thread: every chunk put, in order, until the end.
    void Drain(AesMac& mac) {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
                if (m_full.empty()) return;
                chunk = m_full.front();
                m_full.pop_front();
            }
            mac.Update(chunk.bytes, chunk.size);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_free.push_back(chunk.buffer);
            m_changed.notify_all();
        }
    }

private:
    struct Chunk {
        KWFxZipArchive::Buffer* buffer = nullptr;
        const unsigned char* bytes = nullptr;
        size_t size = 0;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<KWFxZipArchive::Buffer*> m_free;
    std::deque<Chunk> m_full;
    uint64_t m_fed = 0;
    bool m_ended = false;
};

// One stream (or stored bytes) read in chunks: each chunk taken into the MAC
// and decrypted while it is in the cache, then inflated on into dest.
void KWFxZipReader::ReadStreamed(const Request& request, uint64_t data, const unsigned char keys[66],
                                 unsigned char* dest, int workers) {
    if (request.encrypted && request.deflated && workers > 0 && !m_pool) m_pool.reset(new Pool);
    if (!request.encrypted || !request.deflated || workers <= 0 || m_pool->Start(1) < 1) {
        StreamInto(request, data, keys, dest, nullptr);
        return;
    }
    // The MAC, which hashes every byte in order, on a helper meanwhile: the
    // encrypted read then costs little more than the plain one.
    const uint64_t packed = request.compressedSize - Overhead(request);
    const size_t kBuffers = 3;
    if (!GetWorker(0).isal || !GetWorker(0).Staging(kChunk)) throw KWFxZipException("Malloc failure");
    FitSealedBuffers(kBuffers, kChunk);
    MacFeed feed(m_sealedBuffers, kBuffers);
    AesMac mac(keys + 32, kwfxzip::AesKeyLength(request.aesStrength));
    RequireReady(mac.Ready());
    std::string error;
    const std::function<void(size_t)> job = [&](size_t slot) {
        if (slot == 1) {
            feed.Drain(mac);
            return;
        }
        try {
            StreamInto(request, data, keys, dest, &feed);
        } catch (const KWFxZipException& e) {
            KeepError(e.GetErrorDescription(), &error);
        } catch (const std::bad_alloc&) {
            error = "Malloc failure";
        }
        feed.End();
    };
    m_pool->Run(1, job);
    // Every byte reached the MAC: its verdict comes first, as on one thread.
    if (feed.Fed() == packed) CheckMac(mac, data + packed);
    if (!error.empty()) throw KWFxZipException(error);
    if (feed.Fed() != packed) throw KWFxZipException("Read error");
}

void KWFxZipReader::StreamInto(const Request& request, uint64_t data, const unsigned char keys[66], unsigned char* dest,
                               MacFeed* feed) {
    Worker& w = GetWorker(0);
    const uint64_t packed = request.compressedSize - Overhead(request);
    const size_t size = static_cast<size_t>(request.size);
    std::unique_ptr<AesMac> mac(request.encrypted && !feed ? new AesMac(keys + 32, kwfxzip::AesKeyLength(request.aesStrength)) : nullptr);
    std::unique_ptr<AesCounter> counter(request.encrypted ? new AesCounter(keys, request.aesStrength) : nullptr);
    RequireReady((!mac || mac->Ready()) && (!counter || counter->Ready()));
    inflate_state* st = w.isal.get();
    if (request.deflated) {
        isal_inflate_init(st);
        st->crc_flag = ISAL_DEFLATE;
    }
    const bool copy = !m_image || request.encrypted;
    if (request.deflated && copy && !w.Staging(kChunk)) throw KWFxZipException("Malloc failure");
    uint32_t crc = 0;
    size_t produced = 0;
    bool finished = false;
    std::string error;
    for (uint64_t done = 0; done < packed;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, packed - done));
        if (!request.deflated) {
            // Stored: straight into place.
            if (!ReadAt(data + done, dest + done, n)) throw KWFxZipException("Read error");
            if (mac) mac->Update(dest + done, n);
            if (counter && !counter->Crypt(done, dest + done, n)) throw KWFxZipException("Malloc failure");
            done += n;
            continue;
        }
        const bool wanted = !finished && error.empty();
        const unsigned char* in;
        if (feed) {
            // Decrypted beside the encrypted bytes, which go on to the MAC.
            KWFxZipArchive::Buffer* sealed = feed->Take();
            const unsigned char* raw = Fetch(data + done, n, sealed);
            const bool crypted = !wanted || counter->CryptTo(done, raw, w.staging.data(), n);
            feed->Put(sealed, raw, n);
            if (!crypted) throw KWFxZipException("Malloc failure");
            in = w.staging.data();
        } else {
            in = Fetch(data + done, n, copy ? &w.staging : nullptr);
            if (mac) mac->Update(in, n);
            if (counter && !counter->Crypt(done, w.staging.data(), n)) throw KWFxZipException("Malloc failure");
        }
        done += n;
        if (!wanted) {
            // Only the MAC still wants the rest.
            if (!mac && !feed) break;
            continue;
        }
        st->next_in = const_cast<unsigned char*>(in);
        st->avail_in = static_cast<uint32_t>(n);
        for (;;) {
            unsigned char* out = dest + produced;
            st->next_out = out;
            st->avail_out = static_cast<uint32_t>(std::min<size_t>(size - produced, 1u << 30));
            if (isal_inflate(st) < 0) {
                error = "Zlib error";
                break;
            }
            const size_t made = static_cast<size_t>(st->next_out - out);
            if (request.checkCrc && made > 0) crc = static_cast<uint32_t>(libdeflate_crc32(crc, out, made));
            produced += made;
            if (st->tmp_out_valid > st->tmp_out_processed && produced == size) {
                // More bytes than announced.
                error = "Zlib error";
                break;
            }
            if (st->block_state == ISAL_BLOCK_FINISH) {
                finished = true;
                break;
            }
            if (st->avail_in == 0 || made == 0) break;
        }
    }
    if (mac) CheckMac(*mac, data + packed);
    if (request.deflated) {
        if (!error.empty()) throw KWFxZipException(error);
        if (produced < size) throw KWFxZipException("Premature end of file");
        if (!finished) throw KWFxZipException("Zlib error");
    } else if (request.checkCrc) {
        crc = static_cast<uint32_t>(libdeflate_crc32(0, dest, size));
    }
    if (request.checkCrc && crc != request.crc) throw KWFxZipException("CRC error");
}

// The writer's pieces, each inflated by whichever thread takes it, straight
// into its place. The MAC runs over all of the bytes in order. With a
// password a thread takes a piece together with a buffer of a small shared
// set, reads the encrypted bytes into it, decrypts them beside it and
// inflates; then it leaves the buffer for the MAC and goes on. Whichever
// thread finds the MAC free and its next piece left takes that piece and
// those after it into the MAC, handing their buffers back. So the MAC covers
// the very bytes that were decrypted, nothing is read twice, and no thread
// waits for its turn; the entry counts as read only when the MAC matches. A
// piece that does not inflate as announced sends the entry through the
// one-stream read, which then has the last word.
void KWFxZipReader::ReadPieces(const Request& request, const Record& record, uint64_t data,
                               const unsigned char keys[66], unsigned char* dest, int workers) {
    const size_t count = record.pieces.size();
    std::vector<uint64_t> starts(count);
    size_t largest = 0;
    for (size_t i = 0, at = 0; i < count; at += record.pieces[i], ++i) {
        starts[i] = at;
        largest = std::max<size_t>(largest, record.pieces[i]);
    }
    const uint64_t packed = request.compressedSize - Overhead(request);
    size_t helpers = static_cast<size_t>(std::max(0, std::min(workers, static_cast<int>(count) - 1)));
    if (helpers > 0) {
        if (!m_pool) m_pool.reset(new Pool);
        helpers = m_pool->Start(helpers);
    }
    const bool copy = !m_image || request.encrypted;
    for (size_t i = 0; i <= helpers; ++i)
        if (!GetWorker(i).isal || (copy && !request.encrypted && !GetWorker(i).Staging(largest)) ||
            (request.encrypted && !GetWorker(i).Plain(largest)))
            throw KWFxZipException("Malloc failure");
    // Two buffers a thread: while the MAC holds one, its thread fills the
    // other. Taken in the order of the pieces, so the MAC's next piece always
    // has one.
    std::vector<size_t> freeBuffers;
    if (request.encrypted) {
        const size_t buffers = 2 * (helpers + 1);
        FitSealedBuffers(buffers, largest);
        for (size_t b = 0; b < buffers; ++b) freeBuffers.push_back(b);
    }

    std::vector<uint32_t> crcs(count, 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::unique_ptr<AesMac> mac(request.encrypted ? new AesMac(keys + 32, kwfxzip::AesKeyLength(request.aesStrength)) : nullptr);
    RequireReady(!mac || mac->Ready());
    // Under macMutex: the piece the MAC takes next, the pieces read and
    // waiting for it (with their buffers), and whether a thread is at it.
    size_t macNext = 0;
    std::map<size_t, size_t> macWaiting;
    bool macRunning = false;
    std::mutex macMutex;
    std::condition_variable bufferFreed;
    std::string fatal;
    std::mutex fatalMutex;
    const auto stop = [&] {
        std::lock_guard<std::mutex> lock(macMutex);
        failed = true;
        bufferFreed.notify_all();
    };
    const auto fail = [&](const std::string& error) {
        {
            std::lock_guard<std::mutex> lock(fatalMutex);
            if (fatal.empty()) KeepError(error, &fatal);
        }
        stop();
    };
    const std::function<void(size_t)> job = [&](size_t slot) {
        try {
            Worker& w = *m_workers[slot];
            std::unique_ptr<AesCounter> counter(request.encrypted ? new AesCounter(keys, request.aesStrength) : nullptr);
            RequireReady(!counter || counter->Ready());
            for (;;) {
                size_t i, buffer = 0;
                if (mac) {
                    std::unique_lock<std::mutex> lock(macMutex);
                    bufferFreed.wait(lock, [&] { return !freeBuffers.empty() || failed.load(); });
                    if (failed || next.load() >= count) break;
                    i = next.fetch_add(1);
                    buffer = freeBuffers.back();
                    freeBuffers.pop_back();
                } else {
                    i = next.fetch_add(1);
                    if (i >= count || failed.load()) break;
                }
                const size_t n = record.pieces[i];
                const unsigned char* in = Fetch(data + starts[i], n,
                                                mac    ? &m_sealedBuffers[buffer]
                                                : copy ? &w.staging
                                                       : nullptr);
                const unsigned char* packedIn = in;
                if (counter) {
                    if (!counter->CryptTo(starts[i], in, w.plain.data(), n)) throw KWFxZipException("Malloc failure");
                    packedIn = w.plain.data();
                }
                unsigned char* out = dest + i * static_cast<size_t>(record.pieceSize);
                const size_t outSize = i + 1 < count
                                           ? record.pieceSize
                                           : static_cast<size_t>(request.size - i * uint64_t(record.pieceSize));
                if (!InflatePiece(w.isal.get(), packedIn, n, out, outSize, i + 1 == count)) {
                    stop();
                    break;
                }
                if (request.checkCrc) crcs[i] = static_cast<uint32_t>(libdeflate_crc32(0, out, outSize));
                if (!mac) continue;
                bool macTurn;
                {
                    std::lock_guard<std::mutex> lock(macMutex);
                    macWaiting.emplace(i, buffer);
                    macTurn = !macRunning && macWaiting.count(macNext) > 0;
                    if (macTurn) macRunning = true;
                }
                while (macTurn) {
                    size_t piece, held;
                    {
                        std::lock_guard<std::mutex> lock(macMutex);
                        const auto found = macWaiting.find(macNext);
                        piece = found->first;
                        held = found->second;
                        macWaiting.erase(found);
                    }
                    mac->Update(m_sealedBuffers[held].data(), record.pieces[piece]);
                    std::lock_guard<std::mutex> lock(macMutex);
                    freeBuffers.push_back(held);
                    ++macNext;
                    bufferFreed.notify_one();
                    macTurn = macWaiting.count(macNext) > 0;
                    if (!macTurn) macRunning = false;
                }
            }
        } catch (const KWFxZipException& e) {
            fail(e.GetErrorDescription());
        } catch (const std::bad_alloc&) {
            fail("Malloc failure");
        }
    };
    if (helpers > 0)
        m_pool->Run(helpers, job);
    else
        job(0);
    if (!fatal.empty()) throw KWFxZipException(fatal);
    if (mac && !failed) {
        if (macNext != count) throw KWFxZipException("CRC error");
        CheckMac(*mac, data + packed);
    }
    if (failed) {
        ReadStreamed(request, data, keys, dest, workers);
        return;
    }
    if (request.checkCrc) {
        uint32_t crc = crcs[0];
        for (size_t i = 1; i < count; ++i) {
            const uint64_t length = i + 1 < count ? record.pieceSize : request.size - i * uint64_t(record.pieceSize);
            crc = static_cast<uint32_t>(crc32_combine(crc, crcs[i], static_cast<z_off_t>(length)));
        }
        if (crc != request.crc) throw KWFxZipException("CRC error");
    }
}
