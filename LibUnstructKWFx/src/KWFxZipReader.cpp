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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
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
using kwfxzip::kCentralSignature;
using kwfxzip::kEnd64Signature;
using kwfxzip::kEndSignature;
using kwfxzip::kLocalSignature;
using kwfxzip::kLocator64Signature;
using kwfxzip::kMax32;
using kwfxzip::kZip64FieldId;
const size_t kAesHeader = kAesSalt + kAesVerifier;
using kwfxzip::Get16;
using kwfxzip::Get32;
using kwfxzip::Get64;
using kwfxzip::kAesFieldId;

using kwfxzip::AesCounter;
using kwfxzip::AesMac;

// Refusals in libzip's words, as its consistency check gave them.
const char* const kInconsistent = "Zip archive inconsistent";
const char* const kNotAnArchive = "Not a zip archive";
const char* const kUnsupportedEncryption = "Encryption method not supported";

// An MS-DOS time as libzip makes it a time of day: as mktime normalises
// it, in the local time zone.
time_t DosTimeValue(uint16_t time, uint16_t date) {
    struct tm tm = {};
    tm.tm_isdst = -1;
    tm.tm_year = ((date >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = (time >> 11) & 31;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time << 1) & 62;
    return mktime(&tm);
}

// The local header's modification time is the record's: the same fields,
// or (as libzip compared them) fields that make the same time.
bool SameTime(uint16_t time, uint16_t date, uint16_t recordTime, uint16_t recordDate) {
    return (time == recordTime && date == recordDate) ||
           DosTimeValue(time, date) == DosTimeValue(recordTime, recordDate);
}

// A name flagged UTF-8 as libzip judges it: printable ASCII, tab, line
// ends and NUL (which libzip reads as 'X') pass; any other byte must lead a
// sequence of its length whose continuation bytes all follow within the name.
bool NameIsUtf8(const unsigned char* name, size_t length, bool nulPasses = true) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = name[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t' || (c == 0 && nulPasses)) continue;
        const size_t more = (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 0;
        if (more == 0 || i + more >= length) return false;
        for (size_t k = 1; k <= more; ++k)
            if ((name[i + k] & 0xc0) != 0x80) return false;
        i += more;
    }
    return true;
}

// The name libzip goes by when an Info-ZIP Unicode path field (version 1,
// the CRC of the stored name, whose NULs libzip reads as 'X') holds a name
// in UTF-8; empty where it keeps the stored one.
std::string PathFieldName(const unsigned char* stored, size_t storedLength, const unsigned char* field, size_t length) {
    if (!field || length <= 5 || field[0] != 1 || !NameIsUtf8(field + 5, length - 5, false)) return std::string();
    std::string name(reinterpret_cast<const char*>(stored), storedLength);
    std::replace(name.begin(), name.end(), '\0', 'X');
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    if (static_cast<uint32_t>(crc) != Get32(field + 1)) return std::string();
    return std::string(reinterpret_cast<const char*>(field + 5), length - 5);
}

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

bool KWFxZipReader::KeysFor(const std::string& password, const unsigned char* salt, unsigned char keys[66]) {
    if (password != m_derivedFor) {
        ForgetKeys();
        m_derivedFor = password;
    }
    for (const DerivedKeys& d : m_derived)
        if (std::memcmp(d.salt, salt, kAesSalt) == 0) {
            std::memcpy(keys, d.keys, sizeof(d.keys));
            return true;
        }
    if (!kwfxzip::AesKeys(password, salt, keys)) return false;
    // Bounded: once full, the newest keys take the place of the oldest.
    const size_t kKept = 256;
    if (m_derived.size() < kKept) m_derived.emplace_back();
    DerivedKeys& d = m_derived[m_derivedNext];
    m_derivedNext = (m_derivedNext + 1) % kKept;
    std::memcpy(d.salt, salt, kAesSalt);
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
    if (!mac.Matches(expected)) throw KWFxZipException("CRC error");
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

size_t KWFxZipReader::EndRecords(const unsigned char* tail, size_t size, size_t* at) {
    size_t found = 0;
    for (size_t i = 0; i + 22 <= size; ++i)
        if (Get32(tail + i) == kEndSignature && i + 22 + Get16(tail + i + 20) == size) {
            *at = i;
            ++found;
        }
    return found;
}

bool KWFxZipReader::EndsWithEndRecord() const {
    // No bytes at all: what libzip opened is the empty archive of a memory
    // image (a file it refuses).
    if (m_size == 0) return true;
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(m_size, 22 + 65535));
    std::vector<unsigned char> tail(tailSize);
    size_t at = 0;
    return ReadAt(m_size - tailSize, tail.data(), tailSize) && EndRecords(tail.data(), tailSize, &at) > 0 &&
           !OtherDirectory(tail.data(), tailSize, SIZE_MAX);
}

// Without its consistency check libzip weighs every end record whose
// comment fits in the file, also those that stop short of its end, and
// takes the one whose entries span the most (or the first): any but ours
// that lists entries, its directory where a central record starts, could
// be the one libzip reads, with other offsets than ours.
bool KWFxZipReader::OtherDirectory(const unsigned char* tail, size_t size, size_t ours) const {
    for (size_t i = 0; i + 22 <= size; ++i) {
        const unsigned char* e = tail + i;
        if (i == ours || Get32(e) != kEndSignature || i + 22 + Get16(e + 20) > size) continue;
        const uint64_t position = m_size - size + i;
        uint64_t count = Get16(e + 10), offset = Get32(e + 16), length = Get32(e + 12);
        unsigned char locator[20];
        if (position >= 20 && ReadAt(position - 20, locator, sizeof(locator)) &&
            Get32(locator) == kLocator64Signature) {
            // Behind a Zip64 locator libzip takes the Zip64 end record's
            // values, or drops the candidate when that record is not there
            // (as in a Zip64 archive stored as an entry).
            unsigned char end64[56];
            const uint64_t at = Get64(locator + 8);
            if (at > position - 20 || position - 20 - at < sizeof(end64) || !ReadAt(at, end64, sizeof(end64)) ||
                Get32(end64) != kEnd64Signature)
                continue;
            // libzip reads the locator's disk field as two halves, each
            // saturated one standing for the Zip64 end record's value.
            const uint32_t disks = Get16(locator + 4) == 0xffff ? Get32(end64 + 16) : Get16(locator + 4);
            const uint32_t disk = Get16(locator + 6) == 0xffff ? Get32(end64 + 20) : Get16(locator + 6);
            if (disks != 0 || disk != 0) continue;
            count = Get64(end64 + 32);
            length = Get64(end64 + 40);
            offset = Get64(end64 + 48);
        }
        unsigned char signature[4];
        if (count != 0 && offset <= position && length <= position - offset && ReadAt(offset, signature, 4) &&
            Get32(signature) == kCentralSignature)
            return true;
    }
    return false;
}

bool KWFxZipReader::LoadDirectory(const char** refusal) {
    const char* reason = kInconsistent;
    if (!refusal) refusal = &reason;
    *refusal = kInconsistent;
    m_records.clear();
    m_localStarts.clear();
    if (m_size < 22) return false;
    // The end record: the one signature from which the record and its
    // comment end exactly at the end of the file. A second such record (one
    // hidden in the other's comment) leaves it open which directory is
    // meant.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(m_size, 22 + 65535));
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(m_size - tailSize, tail.data(), tailSize)) return false;
    size_t at = 0;
    if (EndRecords(tail.data(), tailSize, &at) != 1 || OtherDirectory(tail.data(), tailSize, at)) return false;
    const unsigned char* end = &tail[at];
    const uint64_t endRecord = m_size - tailSize + at;
    if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != Get16(end + 10)) return false;
    uint64_t count = Get16(end + 10);
    uint64_t directorySize = Get32(end + 12);
    uint64_t directoryOffset = Get32(end + 16);
    // Where the directory must end: at the end record, or at the Zip64 end
    // record whenever its locator stands before the end record.
    uint64_t directoryEnd = endRecord;
    unsigned char locator[20];
    if (endRecord >= 20 && ReadAt(endRecord - 20, locator, sizeof(locator)) && Get32(locator) == kLocator64Signature) {
        unsigned char end64[56];
        const uint64_t end64Offset = Get64(locator + 8);
        if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1 || end64Offset > endRecord - 20 ||
            endRecord - 20 - end64Offset < sizeof(end64) || !ReadAt(end64Offset, end64, sizeof(end64)) ||
            Get32(end64) != kEnd64Signature || Get32(end64 + 16) != 0 || Get32(end64 + 20) != 0 ||
            Get64(end64 + 24) != Get64(end64 + 32))
            return false;
        const uint64_t count64 = Get64(end64 + 32), size64 = Get64(end64 + 40), offset64 = Get64(end64 + 48);
        // The classic record's values, where they are not saturated, are
        // the same.
        if ((count != 0xffff && count != count64) || (directorySize != 0xffffffff && directorySize != size64) ||
            (directoryOffset != 0xffffffff && directoryOffset != offset64))
            return false;
        count = count64;
        directorySize = size64;
        directoryOffset = offset64;
        directoryEnd = end64Offset;
    }
    if (directoryOffset > directoryEnd || directorySize != directoryEnd - directoryOffset || count > directorySize / 46)
        return false;
    std::vector<unsigned char> directory(static_cast<size_t>(directorySize));
    if (!ReadAt(directoryOffset, directory.data(), directory.size())) return false;
    m_records.resize(static_cast<size_t>(count));
    m_directoryOffset = directoryOffset;
    size_t p = 0;
    for (Record& r : m_records) {
        if (directory.size() - p < 46 || Get32(&directory[p]) != kCentralSignature) return false;
        const unsigned char* h = &directory[p];
        const size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
        if (directory.size() - p - 46 < nameLength + extraLength + commentLength) return false;
        r.name.assign(reinterpret_cast<const char*>(h + 46), nameLength);
        r.versionNeeded = Get16(h + 6);
        r.flags = Get16(h + 8);
        r.modifiedTime = Get16(h + 12);
        r.modifiedDate = Get16(h + 14);
        r.storedMethod = r.method = Get16(h + 10);
        r.crc = Get32(h + 16);
        r.compressedSize = Get32(h + 20);
        r.size = Get32(h + 24);
        r.localOffset = Get32(h + 42);
        const unsigned char* extra = h + 46 + nameLength;
        bool zip64Seen = false, aesSeen = false, piecesSeen = false, pathSeen = false;
        bool missing64 = Get32(h + 20) == 0xffffffff || Get32(h + 24) == 0xffffffff || Get32(h + 42) == 0xffffffff;
        for (size_t e = 0; e + 4 <= extraLength;) {
            const uint16_t id = Get16(extra + e);
            const size_t length = Get16(extra + e + 2);
            if (e + 4 + length > extraLength) break;
            const unsigned char* d = extra + e + 4;
            if (id == kZip64FieldId && !zip64Seen) {
                // ZIP64: the eight-byte values of the fields marked in the record, in this order.
                zip64Seen = true;
                size_t q = 0;
                for (uint64_t* value : {&r.size, &r.compressedSize, &r.localOffset})
                    if (*value == 0xffffffff) {
                        if (q + 8 > length) break;
                        *value = Get64(d + q);
                        q += 8;
                    }
                missing64 = q < 8 * static_cast<size_t>((Get32(h + 24) == 0xffffffff) + (Get32(h + 20) == 0xffffffff) +
                                                        (Get32(h + 42) == 0xffffffff));
            } else if (id == kAesFieldId && !aesSeen) {
                aesSeen = true;
                if (r.storedMethod == 99 && length >= 7 && d[2] == 'A' && d[3] == 'E' && d[4] >= 1 && d[4] <= 3) {
                    r.aesStrength = d[4];
                    r.method = Get16(d + 5);
                }
            } else if (id == kPathField && !pathSeen) {
                pathSeen = true;
                r.pathName = PathFieldName(h + 46, nameLength, d, length);
            } else if (id == kPieceField && !piecesSeen) {
                piecesSeen = true;
                const uint32_t pieceCount = length >= 9 && d[0] == 1 ? Get32(d + 5) : 0;
                if (pieceCount > 0 && length == 9 + 4 * static_cast<size_t>(pieceCount)) {
                    r.pieceSize = Get32(d + 1);
                    r.pieces.resize(pieceCount);
                    for (uint32_t i = 0; i < pieceCount; ++i) r.pieces[i] = Get32(d + 9 + 4 * i);
                }
            }
            e += 4 + length;
        }
        // A saturated value whose Zip64 value is missing.
        if (missing64) return false;
        r.centralAt = p;
        r.centralSize = 46 + nameLength + extraLength + commentLength;
        p += r.centralSize;
    }
    // Nothing in the directory's span but its records.
    if (p != directory.size()) return false;
    // Each entry in turn as libzip's consistency check took it: the local
    // header (without its extra field) and the packed bytes before the
    // directory, then the local header read and compared.
    bool descriptors = false;
    for (Record& r : m_records) {
        const uint64_t room = directoryOffset - std::min(r.localOffset, directoryOffset);
        if (r.localOffset > directoryOffset || r.compressedSize > room ||
            30 + r.name.size() > room - r.compressedSize) {
            *refusal = kNotAnArchive;
            return false;
        }
        LocalHeader local;
        if ((*refusal = CheckLocalHeader(r, &local)) != nullptr) return false;
        *refusal = kInconsistent;
        r.dataOffset = local.dataOffset;
        r.localZip64 = local.zip64;
        r.partial = local.partial;
        descriptors = descriptors || (local.flags & 0x0008) != 0;
    }
    if (descriptors) {
        m_localStarts.reserve(m_records.size());
        for (const Record& r : m_records) m_localStarts.push_back(r.localOffset);
        std::sort(m_localStarts.begin(), m_localStarts.end());
    }
    // A local header that gives part of its values leaves the rest to its
    // data descriptor (Info-ZIP streaming): that descriptor, right behind the
    // packed bytes and before the next local header and the directory, holds
    // the record's values. (One that gives none, or all, is read by the
    // record, whatever its descriptor holds, as before.)
    for (const Record& r : m_records) {
        if (!r.partial) continue;
        const uint64_t end = r.dataOffset + r.compressedSize;
        const auto after = std::upper_bound(m_localStarts.begin(), m_localStarts.end(), r.localOffset);
        const uint64_t bound = after == m_localStarts.end() ? directoryOffset : std::min(*after, directoryOffset);
        uint64_t size = 0;
        if (end > bound || !DescriptorSize(r, end, bound - end, r.localZip64, &size, true)) return false;
    }
    m_directory.swap(directory);
    *refusal = nullptr;
    return true;
}

const char* KWFxZipReader::CheckLocalHeader(const Record& r, LocalHeader* local) const {
    // Most local headers are read whole in one go.
    unsigned char first[30 + 256];
    const size_t guess = static_cast<size_t>(std::min<uint64_t>(sizeof(first), 30 + r.name.size() + 64));
    if (r.localOffset > m_size || m_size - r.localOffset < 30) return kInconsistent;
    const size_t got = static_cast<size_t>(std::min<uint64_t>(guess, m_size - r.localOffset));
    if (!ReadAt(r.localOffset, first, got)) return kInconsistent;
    if (Get32(first) != kLocalSignature) return kNotAnArchive;
    const uint16_t flags = Get16(first + 6), method = Get16(first + 8);
    const size_t nameLength = Get16(first + 26), extraLength = Get16(first + 28);
    const uint64_t headerSize = 30 + static_cast<uint64_t>(nameLength) + extraLength;
    if (headerSize > m_size - r.localOffset) return kInconsistent;
    std::vector<unsigned char> rest;
    const unsigned char* h = first;
    if (headerSize > got) {
        rest.resize(static_cast<size_t>(headerSize));
        if (!ReadAt(r.localOffset, rest.data(), rest.size())) return kInconsistent;
        h = rest.data();
    }
    if (nameLength != r.name.size() || std::memcmp(h + 30, r.name.data(), nameLength) != 0 ||
        method != r.storedMethod || (flags & 1) != (r.flags & 1) || Get16(h + 4) > r.versionNeeded ||
        !SameTime(Get16(h + 10), Get16(h + 12), r.modifiedTime, r.modifiedDate))
        return kInconsistent;
    // The extra fields parse as libzip parses them: each within the block,
    // at most three zero bytes after the last (padding some aligners leave).
    const unsigned char* extra = h + 30 + nameLength;
    size_t e = 0;
    const unsigned char* aes = nullptr;
    size_t aesLength = 0;
    const unsigned char* zip64Field = nullptr;
    size_t zip64Length = 0;
    const unsigned char* path = nullptr;
    size_t pathLength = 0;
    while (extraLength - e >= 4) {
        const uint16_t id = Get16(extra + e);
        const size_t length = Get16(extra + e + 2);
        if (length > extraLength - e - 4) return kInconsistent;
        if (id == kAesFieldId && !aes) {
            aes = extra + e + 4;
            aesLength = length;
        } else if (id == kZip64FieldId && !zip64Field) {
            zip64Field = extra + e + 4;
            zip64Length = length;
        } else if (id == kPathField && !path) {
            path = extra + e + 4;
            pathLength = length;
        }
        e += 4 + length;
    }
    for (; e < extraLength; ++e)
        if (extra[e] != 0) return kInconsistent;
    // Under WinZip AES, the local header's AES field as libzip takes it.
    if (method == 99) {
        if (!aes || aesLength < 7) return kInconsistent;
        const uint16_t vendorVersion = Get16(aes);
        if ((vendorVersion != 1 && vendorVersion != 2) || aes[2] != 'A' || aes[3] != 'E' || aes[4] < 1 || aes[4] > 3)
            return kUnsupportedEncryption;
        if (aesLength != 7) return kInconsistent;
        // libzip compares the method the AES field names.
        if (Get16(aes + 5) != r.method) return kInconsistent;
    }
    if ((flags & 0x0800) != 0 && !NameIsUtf8(h + 30, nameLength)) return kInconsistent;
    // libzip compared the names a Unicode path field gives.
    const std::string localPath = PathFieldName(h + 30, nameLength, path, pathLength);
    if (localPath != r.pathName &&
        (localPath.empty() ? r.name : localPath) != (r.pathName.empty() ? r.name : r.pathName))
        return kInconsistent;
    uint64_t compressedSize = Get32(h + 18), size = Get32(h + 22);
    const uint32_t crc = Get32(h + 14);
    if (compressedSize == kMax32 || size == kMax32) {
        // libzip's reading: the original size's slot first (kept even where
        // that size is not saturated), then the compressed size's when it
        // is, and nothing after; or 24 bytes (28 with a disk number) whose
        // values are the header's, offset and disk 0.
        if (!zip64Field) return kInconsistent;
        const size_t needed = compressedSize == kMax32 ? 16 : 8;
        if (zip64Length < needed) return kInconsistent;
        if (size == kMax32) size = Get64(zip64Field);
        if (compressedSize == kMax32) compressedSize = Get64(zip64Field + 8);
        if (zip64Length != needed && ((zip64Length != 24 && zip64Length != 28) || Get64(zip64Field) != size ||
                                      Get64(zip64Field + 8) != compressedSize || Get64(zip64Field + 16) != 0 ||
                                      (zip64Length == 28 && Get32(zip64Field + 24) != 0)))
            return kInconsistent;
    }
    // Behind a data descriptor a CRC or size of 0 (also as a Zip64 value, as
    // streaming writers leave them) is not given; one given must be the
    // record's.
    const bool descriptor = (flags & 0x0008) != 0;
    const auto agrees = [descriptor](uint64_t given, uint64_t recorded) {
        return given == recorded || (descriptor && given == 0);
    };
    if (!agrees(crc, r.crc) || !agrees(compressedSize, r.compressedSize) || !agrees(size, r.size)) return kInconsistent;
    local->dataOffset = r.localOffset + headerSize;
    local->flags = flags;
    local->zip64 = zip64Field != nullptr;
    local->partial = descriptor && (crc != 0 || compressedSize != 0 || size != 0) &&
                     (crc != r.crc || compressedSize != r.compressedSize || size != r.size);
    if (local->dataOffset > m_size || r.compressedSize > m_size - local->dataOffset) return kInconsistent;
    return nullptr;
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

void KWFxZipReader::CheckEntriesApart() const {
    struct Range {
        uint64_t start, end;
        size_t index;
    };
    std::vector<Range> ranges;
    ranges.reserve(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i)
        ranges.push_back({m_records[i].localOffset, m_records[i].dataOffset + m_records[i].compressedSize, i});
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end)
            throw KWFxZipException("Entries overlap: '" + m_records[ranges[i].index].name +
                                   "' lies inside the bytes of '" + m_records[ranges[i - 1].index].name + "'");
}

// The writer's pieces, when they add up to the entry: their deflated sizes
// to its packed bytes, their count and size to its size.
bool KWFxZipReader::PiecesFit(const Record& record, const Request& request) const {
    const size_t count = record.pieces.size();
    const uint64_t pieceSize = record.pieceSize;
    if (count < 2 || pieceSize == 0 || pieceSize > kMaxPieceSize || !request.deflated) return false;
    const uint64_t packed = request.compressedSize - (request.encrypted ? kAesOverhead : 0);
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

bool KWFxZipReader::Read(const Request& request, unsigned char* dest, int workers) {
    if (request.index >= m_records.size() || request.size == 0) return false;
    const Record& record = m_records[request.index];
    if (request.encrypted && (!request.password || request.password->empty()))
        throw KWFxZipException("No password provided");
    const uint64_t overhead = request.encrypted ? kAesOverhead : 0;
    uint64_t data = record.dataOffset;
    if (request.compressedSize != record.compressedSize || request.compressedSize < overhead) return false;
    const uint64_t packed = request.compressedSize - overhead;
    if (!request.deflated && packed != request.size) return false;
    unsigned char keys[66] = {};
    if (request.encrypted) {
        unsigned char header[kAesHeader];
        if (!ReadAt(data, header, sizeof(header))) throw KWFxZipException("Read error");
        const std::string& password = *request.password;
        if (!KeysFor(password, header, keys)) throw KWFxZipException("Decryption error");
        if (CRYPTO_memcmp(keys + 64, header + kAesSalt, kAesVerifier) != 0) {
            OPENSSL_cleanse(keys, sizeof(keys));
            throw KWFxZipException("Wrong password provided");
        }
        data += kAesHeader;
    }
    try {
        if (PiecesFit(record, request))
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

// Packed bytes at hand at once (in the image, or small): one libdeflate call.
void KWFxZipReader::ReadWhole(const Request& request, uint64_t data, const unsigned char keys[66],
                              unsigned char* dest) {
    Worker& w = GetWorker(0);
    const size_t packed = static_cast<size_t>(request.compressedSize - (request.encrypted ? kAesOverhead : 0));
    KWFxZipArchive::Buffer* staging = nullptr;
    if (!m_image || request.encrypted) {
        if (!w.Staging(packed + kAesMac)) throw KWFxZipException("Malloc failure");
        staging = &w.staging;
    }
    const unsigned char* in = Fetch(data, packed + (request.encrypted ? kAesMac : 0), staging);
    if (request.encrypted) {
        AesMac mac(keys + 32);
        mac.Update(in, packed);
        if (!mac.Matches(in + packed)) throw KWFxZipException("CRC error");
        AesCounter counter(keys);
        if (!counter.Crypt(0, w.staging.data(), packed)) throw KWFxZipException("Decryption error");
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
    const uint64_t packed = request.compressedSize - kAesOverhead;
    const size_t kBuffers = 3;
    if (!GetWorker(0).isal || !GetWorker(0).Staging(kChunk)) throw KWFxZipException("Malloc failure");
    FitSealedBuffers(kBuffers, kChunk);
    MacFeed feed(m_sealedBuffers, kBuffers);
    AesMac mac(keys + 32);
    std::string error;
    const std::function<void(size_t)> job = [&](size_t slot) {
        if (slot == 1) {
            feed.Drain(mac);
            return;
        }
        try {
            StreamInto(request, data, keys, dest, &feed);
        } catch (const KWFxZipException& e) {
            error = e.GetErrorDescription();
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
    const uint64_t packed = request.compressedSize - (request.encrypted ? kAesOverhead : 0);
    const size_t size = static_cast<size_t>(request.size);
    std::unique_ptr<AesMac> mac(request.encrypted && !feed ? new AesMac(keys + 32) : nullptr);
    std::unique_ptr<AesCounter> counter(request.encrypted ? new AesCounter(keys) : nullptr);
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
            if (counter && !counter->Crypt(done, dest + done, n)) throw KWFxZipException("Decryption error");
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
            if (!crypted) throw KWFxZipException("Decryption error");
            in = w.staging.data();
        } else {
            in = Fetch(data + done, n, copy ? &w.staging : nullptr);
            if (mac) mac->Update(in, n);
            if (counter && !counter->Crypt(done, w.staging.data(), n)) throw KWFxZipException("Decryption error");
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
    const uint64_t packed = request.compressedSize - (request.encrypted ? kAesOverhead : 0);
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
    std::unique_ptr<AesMac> mac(request.encrypted ? new AesMac(keys + 32) : nullptr);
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
            if (fatal.empty()) fatal = error;
        }
        stop();
    };
    const std::function<void(size_t)> job = [&](size_t slot) {
        try {
            Worker& w = *m_workers[slot];
            std::unique_ptr<AesCounter> counter(request.encrypted ? new AesCounter(keys) : nullptr);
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
                    if (!counter->CryptTo(starts[i], in, w.plain.data(), n)) throw KWFxZipException("Decryption error");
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
