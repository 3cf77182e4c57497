#pragma once

// Private to the ZIP layer: what its files (KWFxZipArchive.cpp: entries,
// adding and reading; KWFxZipSources.cpp: open and close;
// KWFxZipWorkers.cpp: the worker pool and compression; KWFxZipAes.cpp: WinZip
// AES; KWFxZipSpill.cpp: the spill files; KWFxZipReader.cpp: direct reads;
// KWFxZipReaderOpen.cpp: the reader's open, its refusals and names;
// KWFxZipReaderDirectory.cpp: the reader's directory, local headers checked;
// KWFxZipKeptEntry.cpp: a kept entry's bytes; KWFxZipDirect.cpp: the
// writer, new entries straight into the new file, held and kept ones placed
// at the close;
// KWFxZipTarget.cpp: the file behind a path, its lock and the final rename)
// share.

#include "KWFxZipArchive.h"

#include "KWFxDeflatePieces.h"

#include <libdeflate.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kwfxzip {

// Uncompressed input no worker has taken yet, besides the entry being added,
// that the caller may run ahead of the workers by: a large entry is copied
// while the one before it is still being compressed, and the small entries
// after a large one do not wait for it.
const size_t kQueueLimit = 32u << 20;
const size_t kDefaultMemoryBudget = 4u << 20;
// Buffers from this size on are mapped on their own, aligned for huge pages.
const size_t kMappedMinimum = 4u << 20;
const size_t kHugePage = 2u << 20;
const int kDefaultDeflateLevel = 6;
const int kSmartStoreSmall = 4;
const int kSmartPlainEmpty = 2;

// End-of-central-directory record of an archive without entries.
const unsigned char kEmptyArchive[22] = {0x50, 0x4b, 0x05, 0x06};

std::string ErrnoText(const char* what, int err);
// The folder of a file's path ("." for a bare name).
std::string Folder(const std::string& path);
bool WriteAll(int fd, const void* data, size_t size, uint64_t offset);
bool ReadAll(int fd, void* data, size_t size, uint64_t offset);

// The ZIP records' signatures, and the id of the Zip64 extra field.
const uint32_t kLocalSignature = 0x04034b50;
const uint32_t kCentralSignature = 0x02014b50;
const uint32_t kEndSignature = 0x06054b50;
const uint32_t kEnd64Signature = 0x06064b50;
const uint32_t kLocator64Signature = 0x07064b50;
const uint16_t kZip64FieldId = 0x0001;
const uint16_t kAesFieldId = 0x9901;
const uint64_t kMax32 = 0xFFFFFFFFu;

// The records' little-endian fields.
inline uint16_t Get16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Get64(const unsigned char* p) {
    return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

// WinZip AES-256 as ZIP readers expect it: a random salt, PBKDF2-HMAC-SHA1
// (1000 rounds) giving the AES key, the MAC key and a password verifier;
// AES in counter mode with a little-endian counter from 1; HMAC-SHA1 of the
// encrypted bytes, its first 10 bytes after them.
const size_t kAesSalt = 16;
const size_t kAesVerifier = 2;
const size_t kAesMac = 10;
const size_t kAesOverhead = kAesSalt + kAesVerifier + kAesMac;

// What the layer's crypto uses, fetched once by SetUpCrypto (see
// KWFxZipCrypto.h) and kept for the process.
struct CryptoSuite {
    EVP_MD* sha1 = nullptr;
    EVP_CIPHER* aes256Ecb = nullptr;
    EVP_CIPHER* aes256Ctr = nullptr;
    EVP_MAC* hmac = nullptr;
    EVP_KDF* pbkdf2 = nullptr;
};
// The kept suite, set up here when nobody did it before (a program that
// uses the layer without the format library); null when that fails.
const CryptoSuite* Crypto();

// A record's extra fields each within the block, at most three zero bytes
// after the last.
inline bool ExtraFieldsParse(const unsigned char* extra, size_t length) {
    size_t e = 0;
    while (length - e >= 4) {
        const size_t field = Get16(extra + e + 2);
        if (field > length - e - 4) return false;
        e += 4 + field;
    }
    for (; e < length; ++e)
        if (extra[e] != 0) return false;
    return true;
}

// The first extra field of the id, or null.
inline const unsigned char* FindField(const unsigned char* extra, size_t length, uint16_t id, size_t* size) {
    for (size_t e = 0; length - e >= 4;) {
        const size_t field = Get16(extra + e + 2);
        if (field > length - e - 4) break;
        if (Get16(extra + e) == id) {
            *size = field;
            return extra + e + 4;
        }
        e += 4 + field;
    }
    return nullptr;
}

// A name flagged UTF-8 judged as ZIP readers judge it: printable ASCII,
// tab, line ends and (nulPasses) NUL pass; any other byte must lead a
// sequence of its length whose continuation bytes all follow within the
// name.
inline bool NameIsUtf8(const unsigned char* name, size_t length, bool nulPasses = true) {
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

// WinZip AES's strengths 1 to 3: keys of 16, 24 or 32 bytes, salts of 8,
// 12 or 16.
inline size_t AesKeyLength(int strength) {
    return 8 + 8 * static_cast<size_t>(strength);
}
inline size_t AesSaltLength(int strength) {
    return 4 + 4 * static_cast<size_t>(strength);
}

// The AES key, the MAC key and the password verifier of the password and an
// entry's salt (of the strength's length), at keys, keys + 32 and keys + 64;
// shorter keys padded with zeros.
bool AesKeys(const std::string& password, const unsigned char* salt, unsigned char keys[66], int strength = 3);

// In place: frame holds the size plain bytes after room for the salt and the
// verifier, and room for the MAC after them (size + kAesOverhead bytes).
bool AesSeal(const std::string& password, unsigned char* frame, size_t size);
// sealed (size bytes) -> out (size - kAesOverhead bytes), checked by its MAC;
// nothing of the bytes is left in out when the check fails.
// *outOfMemory (when given) tells a failure of OpenSSL's steps from bytes
// that do not match.
bool AesOpen(const std::string& password, const unsigned char* sealed, size_t size, unsigned char* out,
             bool* outOfMemory = nullptr);

// WinZip AES in counter mode: a 16-byte little-endian block counter from 1
// over the encrypted bytes, the key stream made by ECB over a batch of
// counter blocks at a time. Crypts at any offset of the data, so that pieces
// are decrypted where they lie.
class AesCounter {
public:
    explicit AesCounter(const unsigned char* key, int strength = 3)
        : m_counters(kBlocks * 16, 0), m_stream(kBlocks * 16) {
        const CryptoSuite* crypto = Crypto();
        // Other writers' shorter keys are rare: their ciphers are not kept.
        const EVP_CIPHER* cipher = !crypto       ? nullptr
                                   : strength == 1 ? EVP_aes_128_ecb()
                                   : strength == 2 ? EVP_aes_192_ecb()
                                                   : crypto->aes256Ecb;
        m_ctx = cipher ? EVP_CIPHER_CTX_new() : nullptr;
        m_ok = m_ctx && EVP_EncryptInit_ex2(m_ctx, cipher, key, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_set_padding(m_ctx, 0) == 1;
    }
    ~AesCounter() {
        OPENSSL_cleanse(m_stream.data(), m_stream.size());
        EVP_CIPHER_CTX_free(m_ctx);
    }
    AesCounter(const AesCounter&) = delete;
    AesCounter& operator=(const AesCounter&) = delete;
    // Whether the cipher's context was made (OpenSSL being set up, only
    // memory running out stops it).
    bool Ready() const { return m_ok; }

    bool Crypt(uint64_t offset, unsigned char* data, size_t size) { return CryptTo(offset, data, data, size); }
    // The same from in to out (which may be the same bytes).
    bool CryptTo(uint64_t offset, const unsigned char* in, unsigned char* out, size_t size) {
        uint64_t block = offset / 16;
        size_t skip = static_cast<size_t>(offset % 16);
        // Through locals: stores of bytes may alias any member, which would
        // make every store reload the vectors' pointers.
        unsigned char* counters = m_counters.data();
        unsigned char* keyStream = m_stream.data();
        while (m_ok && size > 0) {
            const size_t blocks = std::min(kBlocks, (skip + size + 15) / 16);
            for (size_t b = 0; b < blocks; ++b) {
                const uint64_t counter = block + b + 1;
                for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<unsigned char>(counter >> (8 * i));
            }
            int outLen = 0;
            m_ok = EVP_EncryptUpdate(m_ctx, keyStream, &outLen, counters, static_cast<int>(blocks * 16)) == 1;
            if (!m_ok) break;
            const size_t n = std::min(size, blocks * 16 - skip);
            const unsigned char* stream = keyStream + skip;
            for (size_t i = 0; i < n; ++i) out[i] = in[i] ^ stream[i];
            in += n;
            out += n;
            size -= n;
            block += blocks;
            skip = 0;
        }
        return m_ok;
    }

private:
    static constexpr size_t kBlocks = 4096;
    EVP_CIPHER_CTX* m_ctx = nullptr;
    bool m_ok = false;
    std::vector<unsigned char> m_counters, m_stream;
};

// HMAC-SHA1 of the encrypted bytes, of which WinZip keeps the first 10 bytes.
class AesMac {
public:
    explicit AesMac(const unsigned char* key, size_t keyLength = 32) {
        const CryptoSuite* crypto = Crypto();
        m_ctx = crypto ? EVP_MAC_CTX_new(crypto->hmac) : nullptr;
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        m_ok = m_ctx && EVP_MAC_init(m_ctx, key, keyLength, params) == 1;
        m_failed = !m_ok;
    }
    ~AesMac() {
        EVP_MAC_CTX_free(m_ctx);
    }
    AesMac(const AesMac&) = delete;
    AesMac& operator=(const AesMac&) = delete;
    // As AesCounter::Ready, until the first failed step.
    bool Ready() const { return m_ok; }
    // Whether a step of OpenSSL's failed (memory running out, OpenSSL being
    // set up): a MAC that does not match then says nothing of the bytes.
    bool Failed() const { return m_failed; }

    void Update(const unsigned char* data, size_t size) {
        if (m_ok && size > 0) m_ok = EVP_MAC_update(m_ctx, data, size) == 1;
        m_failed = m_failed || !m_ok;
    }
    // The kept bytes of the MAC; false when any step failed.
    bool Final(unsigned char mac[kAesMac]) {
        unsigned char full[EVP_MAX_MD_SIZE];
        size_t length = 0;
        const bool ok = m_ok && EVP_MAC_final(m_ctx, full, &length, sizeof(full)) == 1 && length >= kAesMac;
        m_failed = m_failed || !ok;
        if (ok) std::memcpy(mac, full, kAesMac);
        OPENSSL_cleanse(full, sizeof(full));
        m_ok = false;
        return ok;
    }
    bool Matches(const unsigned char* expected) {
        unsigned char mac[kAesMac];
        return Final(mac) && CRYPTO_memcmp(mac, expected, kAesMac) == 0;
    }

private:
    EVP_MAC_CTX* m_ctx = nullptr;
    bool m_ok = false;
    bool m_failed = false;
};

// in crypted into out (which may be the same bytes) at offset of the data,
// the MAC taking the encrypted bytes (out when sealing, in when opening) a
// step at a time, while they are still in the cache.
inline bool CryptWithMac(AesCounter& counter, AesMac& mac, uint64_t offset, const unsigned char* in,
                         unsigned char* out, size_t size, bool sealing) {
    const size_t kStep = 64u << 10;
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(size - done, kStep);
        if (!sealing) mac.Update(in + done, n);
        if (!counter.CryptTo(offset + done, in + done, out + done, n)) return false;
        if (sealing) mac.Update(out + done, n);
        done += n;
    }
    return true;
}

// The sealing of an entry whose deflated bytes arrive piece by piece: the
// counter stream and the MAC run on across the pieces.
class AesSealStream {
public:
    AesSealStream() = default;
    AesSealStream(const AesSealStream&) = delete;
    AesSealStream& operator=(const AesSealStream&) = delete;
    ~AesSealStream();

    // A fresh salt and the password verifier into header.
    bool Begin(const std::string& password, unsigned char header[kAesSalt + kAesVerifier]);
    // Encrypts the bytes in place and takes them into the MAC.
    bool Update(unsigned char* bytes, size_t size);
    bool Finish(unsigned char mac[kAesMac]);

private:
    unsigned char m_keys[66] = {};
    std::unique_ptr<AesCounter> m_counter;
    std::unique_ptr<AesMac> m_mac;
    uint64_t m_offset = 0;
};

// Memory running out in the layer is one of its failures, thrown as any
// other.
template <class F>
auto MallocFailureAsError(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        throw KWFxZipException("Malloc failure");
    }
}

// What a read waits for (the session's compressions and writes, which it
// may run itself) fails as those writes do, memory's failures included: the
// archive is then no longer as it was.
template <class F>
void AsWriteFailure(F&& f) {
    try {
        f();
    } catch (const KWFxZipException& e) {
        if (!e.IsMemoryFailure()) throw;
        throw KWFxZipException("Malloc failure", false);
    } catch (const std::bad_alloc&) {
        throw KWFxZipException("Malloc failure", false);
    }
}

// The default number of workers: QEN_KWFX_WORKERS when set, else the cores
// this process may run on, at most 8.
int DefaultWorkerCount();

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
typedef std::unique_ptr<libdeflate_compressor, CompressorFree> Compressor;

} // namespace kwfxzip

// What a compressing thread keeps between entries.
struct KWFxZipArchive::Tools {
    // One per deflate level, made when first needed.
    kwfxzip::Compressor compressors[13];
    kwfxpieces::FastDeflater fast;
    // A piece made by the caller's fill function.
    Buffer filled;

    Tools() = default;
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;
};

// One piece of a pieced entry.
struct KWFxZipPiece {
    KWFxZipArchive::Buffer out;
    size_t size = 0; // deflated bytes in out
    uint32_t crc = 0;
    bool done = false;
    bool sealed = false; // encrypted in place, taken into the MAC
};

// One entry added since the open: the caller's bytes until a worker has
// compressed them, then the compressed bytes in memory or in the spill file.
struct KWFxZipArchive::Pending {
    ~Pending() {
        if (!password.empty()) OPENSSL_cleanse(&password[0], password.size());
    }

    std::string name;
    uint64_t size = 0;
    uint32_t crc = 0;
    int level = kwfxzip::kDefaultDeflateLevel;
    bool deflate = false;
    bool encrypt = false;
    // Encrypted here (WinZip AES), on the compressing thread; the writer
    // copies the bytes as they are.
    bool sealed = false;
    // Held until the close: in memory (data, or held before its spill) or
    // in the archive's hold spill, not in the new file's order.
    bool hold = false;
    // Replaced or removed before it was placed: never written (the caller's
    // thread's).
    bool dropped = false;
    std::string password;
    time_t mtime = 0;

    Buffer input;

    // An entry cut into pieces (level 1, larger than a piece) is read from
    // the caller's bytes or made by its fill, only while the adding call
    // lasts; its pieces are compressed by any worker and appended in order
    // by the caller's thread.
    const unsigned char* source = nullptr;
    const Fill* fill = nullptr;
    std::vector<KWFxZipPiece> pieces;
    size_t nextPiece = 0; // the next to compress (under the mutex)
    size_t nextOut = 0; // the next to append
    bool outQueued = false; // in the list of the caller's thread (under the mutex)
    // An encrypted pieced entry is sealed piece by piece in order, by one
    // thread at a time: whichever finds the next piece to seal compressed
    // (sealing under the mutex says one is at it).
    std::unique_ptr<kwfxzip::AesSealStream> sealer;
    size_t nextSeal = 0;
    bool sealing = false;
    unsigned char sealHeader[kwfxzip::kAesSalt + kwfxzip::kAesVerifier] = {};
    unsigned char sealMac[kwfxzip::kAesMac] = {};
    const char* sealError = nullptr;
    uint64_t written = 0;
    std::vector<uint32_t> pieceSizes; // deflated size of each

    // Written straight into a created archive's file: where its local
    // header lies, whether its sizes go in a Zip64 field, and whether its
    // header and bytes are in the file (under the mutex).
    uint64_t localOffset = 0;
    bool zip64 = false;
    bool placed = false;

    // The next in the archive's spill queue (under the mutex).
    std::shared_ptr<KWFxZipArchive::Pending> queuedNext;

    // Left by a worker that ran out of memory, for the caller's thread to
    // compress (set under the mutex, taken off the spill queue).
    bool retry = false;
    // Under the archive's mutex.
    bool ready = false;
    std::string error;
    std::vector<unsigned char> data;
    // Compressed bytes bound for the spill file, until the caller's thread
    // writes them there (compressedSize bytes).
    Buffer held;
    bool spilled = false;
    uint64_t spillOffset = 0;
    uint64_t compressedSize = 0;
};

// The private spill file: created without a name (or unlinked at once) with
// owner-only access; a memory file's new image is written into one, and the
// held entries' bytes beyond the memory budget into another. Bytes
// may be kept here under AES-256-CTR with a key that exists only in this
// object; entries to be encrypted arrive encrypted already. For an archive
// by path the target's new file stands in for it.
struct KWFxZipArchive::Spill {
    int fd = -1;
    bool ownsFd = true; // not the target's new file, which the target closes
    uint64_t end = 0;
    // The random key of the bytes kept encrypted here, made for the first
    // of them: an archive without a password needs none.
    bool keyed = false;
    unsigned char key[32];
    unsigned char nonce[8];

    ~Spill();
    static std::unique_ptr<Spill> Create(std::string* error);
    // Makes the key unless there is one (under the archive's lock).
    bool MakeKey(std::string* error);
    // XORs the key stream at the given file offset into the bytes.
    bool Crypt(uint64_t offset, unsigned char* bytes, size_t size) const;
    // Writes at an offset reserved before (below end).
    bool WriteAt(const unsigned char* bytes, size_t size, bool encrypt, uint64_t offset, std::string* error) const;
    bool Read(uint64_t offset, unsigned char* bytes, size_t size, bool encrypted, std::string* error) const;
};

// Waits on the workers until done holds (under the lock), writing what they
// leave for the spill file meanwhile. Rather than sleep while work is
// queued, the caller's thread compresses too.
template <class Done>
void KWFxZipArchive::WaitWriting(std::unique_lock<std::mutex>& lock, Done done) {
    for (;;) {
        if (!m_toSpill.empty()) {
            lock.unlock();
            WriteHeld();
            lock.lock();
            continue;
        }
        if (done()) return;
        std::shared_ptr<Pending> job;
        size_t piece = SIZE_MAX;
        if (TakeWork(&job, &piece)) {
            lock.unlock();
            RunWork(job, piece, *m_tools);
            lock.lock();
            continue;
        }
        m_workDone.wait(lock);
    }
}
