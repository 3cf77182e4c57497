#include "KWFxZipArchive.h"

#include "KWFxDeflatePieces.h"
#include "KWFxZipReader.h"
#include "KWFxZipTarget.h"
#include "KWHugePages.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <libdeflate.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

namespace {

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

// Every local header is checked against its directory entry when the archive
// is opened: entries that point past the data, at cut headers or at another
// entry's bytes are refused there rather than served.
int OpenFlags(int mode) {
    return (mode == KWFxZipArchive::OPEN_READONLY ? ZIP_RDONLY : 0) | ZIP_CHECKCONS;
}

std::string ErrnoText(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

std::string ZipErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "Unknown error";
}

// Closes an entry opened for reading; the text of libzip's error, empty when
// the close succeeded (the CRC or MAC checks run there).
std::string CloseEntry(zip_file_t* file) {
    const int code = zip_fclose(file);
    if (code == 0) return std::string();
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string text = ZipErrorText(&ze);
    zip_error_fini(&ze);
    return text;
}

// Doubles a read buffer, up to limit; false when memory runs out.
bool GrowBuffer(unsigned char** buffer, size_t* capacity, size_t limit) {
    const size_t grown = std::min(limit, *capacity * 2);
    unsigned char* bigger = static_cast<unsigned char*>(std::realloc(*buffer, grown));
    if (!bigger) return false;
    *buffer = bigger;
    *capacity = grown;
    return true;
}

std::string TempDirectory() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "/tmp";
}

bool WriteAll(int fd, const void* data, size_t size, uint64_t offset) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size, uint64_t offset) {
    unsigned char* p = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// WinZip AES-256 as ZIP readers expect it: a random salt, PBKDF2-HMAC-SHA1
// (1000 rounds) giving the AES key, the MAC key and a password verifier;
// AES in counter mode with a little-endian counter from 1; HMAC-SHA1 of the
// encrypted bytes, its first 10 bytes after them.
const size_t kAesSalt = 16;
const size_t kAesVerifier = 2;
const size_t kAesMac = 10;
const size_t kAesOverhead = kAesSalt + kAesVerifier + kAesMac;

bool AesKeys(const std::string& password, const unsigned char* salt, unsigned char keys[66]) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(kAesSalt), 1000,
                             EVP_sha1(), 66, keys) == 1;
}

// AES in counter mode as WinZip has it (a 16-byte little-endian block counter
// from 1), with HMAC-SHA1 of the encrypted bytes taken on the way: in is
// crypted into out (they may be the same) chunk by chunk, each chunk
// hashed while it is still in the cache.
bool AesCounterMac(const unsigned char keys[66], const unsigned char* in, unsigned char* out, size_t size, bool sealing,
                   unsigned char mac[kAesMac]) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* macCtx = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    bool ok = ctx && macCtx && EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, keys, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_MAC_init(macCtx, keys + 32, 32, params) == 1;
    const size_t kBlocks = 4096;
    // The counter's upper eight bytes stay zero.
    std::vector<unsigned char> counters(kBlocks * 16, 0), stream(kBlocks * 16);
    uint64_t counter = 1;
    for (size_t done = 0; ok && done < size;) {
        const size_t n = std::min(size - done, kBlocks * 16);
        const size_t blocks = (n + 15) / 16;
        for (size_t b = 0; b < blocks; ++b, ++counter)
            for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<unsigned char>(counter >> (8 * i));
        int outLen = 0;
        ok = EVP_EncryptUpdate(ctx, stream.data(), &outLen, counters.data(), static_cast<int>(blocks * 16)) == 1;
        if (!ok) break;
        if (!sealing) ok = EVP_MAC_update(macCtx, in + done, n) == 1;
        for (size_t i = 0; i < n; ++i) out[done + i] = static_cast<unsigned char>(in[done + i] ^ stream[i]);
        if (sealing) ok = EVP_MAC_update(macCtx, out + done, n) == 1;
        done += n;
    }
    unsigned char full[EVP_MAX_MD_SIZE];
    size_t fullLen = 0;
    ok = ok && EVP_MAC_final(macCtx, full, &fullLen, sizeof(full)) == 1 && fullLen >= kAesMac;
    if (ok) std::memcpy(mac, full, kAesMac);
    EVP_MAC_CTX_free(macCtx);
    EVP_MAC_free(hmac);
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(stream.data(), stream.size());
    OPENSSL_cleanse(full, sizeof(full));
    return ok;
}

// In place: frame holds the size plain bytes after room for the salt and the
// verifier, and room for the MAC after them (size + kAesOverhead bytes).
bool AesSeal(const std::string& password, unsigned char* frame, size_t size) {
    unsigned char keys[66];
    unsigned char* salt = frame;
    unsigned char* data = frame + kAesSalt + kAesVerifier;
    bool ok = RAND_bytes(salt, static_cast<int>(kAesSalt)) == 1 && AesKeys(password, salt, keys);
    if (ok) {
        std::memcpy(frame + kAesSalt, keys + 64, kAesVerifier);
        ok = AesCounterMac(keys, data, data, size, true, data + size);
    }
    OPENSSL_cleanse(keys, sizeof(keys));
    return ok;
}

// sealed (size bytes) -> out (size - kAesOverhead bytes), checked by its MAC;
// nothing of the bytes is left in out when the check fails.
bool AesOpen(const std::string& password, const unsigned char* sealed, size_t size, unsigned char* out) {
    if (size < kAesOverhead) return false;
    unsigned char keys[66];
    const size_t n = size - kAesOverhead;
    const unsigned char* data = sealed + kAesSalt + kAesVerifier;
    unsigned char mac[kAesMac];
    bool ok = AesKeys(password, sealed, keys) && CRYPTO_memcmp(keys + 64, sealed + kAesSalt, kAesVerifier) == 0 &&
              AesCounterMac(keys, data, out, n, false, mac) && CRYPTO_memcmp(mac, data + n, kAesMac) == 0;
    if (!ok && n > 0) OPENSSL_cleanse(out, n);
    OPENSSL_cleanse(keys, sizeof(keys));
    return ok;
}

// With a password set, an entry of the archive with contents must be
// encrypted: a plain entry put in place of an encrypted one would otherwise
// be read as genuine. Empty entries are written plain.
void RefusePlainEntry(const std::string& password, bool fromArchive, int encryptionMethod, uint64_t size) {
    if (!password.empty() && fromArchive && encryptionMethod == KWFxZipArchive::ENC_NONE && size > 0)
        throw KWFxZipException("Entry is not encrypted, although the archive has a password");
}

// The sealing of an entry whose deflated bytes arrive piece by piece: the
// counter stream and the MAC run on across the pieces.
class AesSealStream {
public:
    AesSealStream() = default;
    AesSealStream(const AesSealStream&) = delete;
    AesSealStream& operator=(const AesSealStream&) = delete;
    ~AesSealStream() {
        EVP_MAC_CTX_free(m_mac);
        EVP_MAC_free(m_hmac);
        EVP_CIPHER_CTX_free(m_ctx);
        OPENSSL_cleanse(m_keys, sizeof(m_keys));
        OPENSSL_cleanse(m_stream, sizeof(m_stream));
    }

    // A fresh salt and the password verifier into header.
    bool Begin(const std::string& password, unsigned char header[kAesSalt + kAesVerifier]) {
        m_ctx = EVP_CIPHER_CTX_new();
        m_hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        m_mac = m_hmac ? EVP_MAC_CTX_new(m_hmac) : nullptr;
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (!m_ctx || !m_mac || RAND_bytes(header, static_cast<int>(kAesSalt)) != 1 ||
            !AesKeys(password, header, m_keys))
            return false;
        std::memcpy(header + kAesSalt, m_keys + 64, kAesVerifier);
        return EVP_EncryptInit_ex(m_ctx, EVP_aes_256_ecb(), nullptr, m_keys, nullptr) == 1 &&
               EVP_CIPHER_CTX_set_padding(m_ctx, 0) == 1 && EVP_MAC_init(m_mac, m_keys + 32, 32, params) == 1;
    }

    // Encrypts the bytes in place and takes them into the MAC.
    bool Update(unsigned char* bytes, size_t size) {
        while (size > 0) {
            if (m_streamAt == m_streamEnd) {
                // The counter's upper eight bytes stay zero.
                unsigned char counters[sizeof(m_stream)] = {};
                const size_t blocks = std::min(sizeof(m_stream) / 16, (size + 15) / 16);
                for (size_t b = 0; b < blocks; ++b, ++m_counter)
                    for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<unsigned char>(m_counter >> (8 * i));
                int outLen = 0;
                if (EVP_EncryptUpdate(m_ctx, m_stream, &outLen, counters, static_cast<int>(blocks * 16)) != 1)
                    return false;
                m_streamAt = 0;
                m_streamEnd = blocks * 16;
            }
            const size_t n = std::min(size, m_streamEnd - m_streamAt);
            for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(bytes[i] ^ m_stream[m_streamAt + i]);
            if (EVP_MAC_update(m_mac, bytes, n) != 1) return false;
            m_streamAt += n;
            bytes += n;
            size -= n;
        }
        return true;
    }

    bool Finish(unsigned char mac[kAesMac]) {
        unsigned char full[EVP_MAX_MD_SIZE];
        size_t fullLen = 0;
        const bool ok = EVP_MAC_final(m_mac, full, &fullLen, sizeof(full)) == 1 && fullLen >= kAesMac;
        if (ok) std::memcpy(mac, full, kAesMac);
        OPENSSL_cleanse(full, sizeof(full));
        return ok;
    }

private:
    unsigned char m_keys[66] = {};
    EVP_CIPHER_CTX* m_ctx = nullptr;
    EVP_MAC* m_hmac = nullptr;
    EVP_MAC_CTX* m_mac = nullptr;
    uint64_t m_counter = 1;
    unsigned char m_stream[16 * 1024];
    size_t m_streamAt = 0;
    size_t m_streamEnd = 0;
};

// The default number of workers: QEN_KWFX_WORKERS when set, else the cores
// this process may run on, at most 8.
int DefaultWorkerCount() {
    const char* given = std::getenv("QEN_KWFX_WORKERS");
    if (given && *given) {
        char* end = nullptr;
        errno = 0;
        const long count = std::strtol(given, &end, 10);
        if (errno == 0 && *end == '\0' && count >= 0) return static_cast<int>(std::min(count, 64L));
    }
    int cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) cores = CPU_COUNT(&set);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(8, cores));
}

} // namespace

// What a compressing thread keeps between entries.
struct KWFxZipArchive::Tools {
    void* compressors[13] = {};
    kwfxpieces::FastDeflater fast;
    // A piece made by the caller's fill function.
    Buffer filled;

    Tools() = default;
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;
    ~Tools() {
        for (void* c : compressors)
            if (c) libdeflate_free_compressor(static_cast<libdeflate_compressor*>(c));
    }
};

// One piece of a pieced entry.
struct KWFxZipPiece {
    KWFxZipArchive::Buffer out;
    size_t size = 0; // deflated bytes in out
    uint32_t crc = 0;
    bool done = false;
};

// One entry added since the open: the caller's bytes until a worker has
// compressed them, then the compressed bytes in memory or in the spill file.
struct KWFxZipArchive::Pending {
    std::string name;
    uint64_t size = 0;
    uint32_t crc = 0;
    int level = kDefaultDeflateLevel;
    bool deflate = false;
    bool encrypt = false;
    // Encrypted here (deflated entries): libzip copies the bytes as they are.
    // A stored entry is encrypted by libzip, which takes the stored bytes for
    // the entry's contents.
    bool sealed = false;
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
    std::unique_ptr<AesSealStream> sealer;
    uint64_t written = 0;
    std::vector<uint32_t> pieceSizes; // deflated size of each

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
// owner-only access. Stored (not deflated) entries to be encrypted, which
// libzip encrypts at the close, are kept here under AES-256-CTR with a key
// that exists only in this object; deflated ones arrive encrypted already.
struct KWFxZipArchive::Spill {
    int fd = -1;
    uint64_t end = 0;
    unsigned char key[32];
    unsigned char nonce[8];

    ~Spill() {
        OPENSSL_cleanse(key, sizeof(key));
        if (fd >= 0) close(fd);
    }

    static std::unique_ptr<Spill> Create(std::string* error) {
        std::unique_ptr<Spill> spill(new Spill);
        if (RAND_bytes(spill->key, sizeof(spill->key)) != 1 || RAND_bytes(spill->nonce, sizeof(spill->nonce)) != 1) {
            *error = "Cannot create a key for the temporary file";
            return nullptr;
        }
        const std::string dir = TempDirectory();
#ifdef O_TMPFILE
        spill->fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
        if (spill->fd < 0) {
            std::string pattern = dir + "/kwfx-spill-XXXXXX";
            spill->fd = mkostemp(&pattern[0], O_CLOEXEC);
            if (spill->fd >= 0) unlink(pattern.c_str());
        }
        if (spill->fd < 0) {
            *error = ErrnoText("Cannot create temporary file", errno);
            return nullptr;
        }
        return spill;
    }

    // XORs the key stream at the given file offset into the bytes.
    bool Crypt(uint64_t offset, unsigned char* bytes, size_t size) const {
        unsigned char iv[16];
        std::memcpy(iv, nonce, 8);
        uint64_t block = offset / 16;
        for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<unsigned char>(block >> (8 * i));
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        if (!ctx) return false;
        bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv) == 1;
        int outLen = 0;
        unsigned char skip[16];
        size_t skipBytes = static_cast<size_t>(offset % 16);
        if (ok && skipBytes > 0) ok = EVP_EncryptUpdate(ctx, skip, &outLen, skip, static_cast<int>(skipBytes)) == 1;
        while (ok && size > 0) {
            int chunk = static_cast<int>(std::min<size_t>(size, 1u << 30));
            ok = EVP_EncryptUpdate(ctx, bytes, &outLen, bytes, chunk) == 1;
            bytes += chunk;
            size -= static_cast<size_t>(chunk);
        }
        EVP_CIPHER_CTX_free(ctx);
        return ok;
    }

    // Writes at an offset reserved before (below end).
    bool WriteAt(const unsigned char* bytes, size_t size, bool encrypt, uint64_t offset, std::string* error) const {
        if (!encrypt) {
            if (!WriteAll(fd, bytes, size, offset)) {
                *error = ErrnoText("Cannot write temporary file", errno);
                return false;
            }
        } else {
            std::vector<unsigned char> chunk;
            const size_t step = 1u << 20;
            for (size_t done = 0; done < size; done += step) {
                size_t n = std::min(step, size - done);
                chunk.assign(bytes + done, bytes + done + n);
                if (!Crypt(offset + done, chunk.data(), n)) {
                    *error = "Cannot encrypt temporary data";
                    return false;
                }
                if (!WriteAll(fd, chunk.data(), n, offset + done)) {
                    *error = ErrnoText("Cannot write temporary file", errno);
                    return false;
                }
            }
        }
        return true;
    }

    bool Read(uint64_t offset, unsigned char* bytes, size_t size, bool encrypted, std::string* error) const {
        if (!ReadAll(fd, bytes, size, offset)) {
            *error = ErrnoText("Cannot read temporary file", errno);
            return false;
        }
        if (encrypted && !Crypt(offset, bytes, size)) {
            *error = "Cannot decrypt temporary data";
            return false;
        }
        return true;
    }
};

KWFxZipMemFile::KWFxZipMemFile(const void* data, size_t size) {
    if (data && size > 0) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_data.assign(p, p + size);
    }
}

KWFxZipArchive::KWFxZipArchive()
    : m_workerCount(DefaultWorkerCount()), m_memoryBudget(kDefaultMemoryBudget), m_tools(new Tools) {}

KWFxZipArchive::~KWFxZipArchive() {
    if (m_zip) Discard();
    StopWorkers();
    OPENSSL_cleanse(&m_password[0], m_password.size());
}

void KWFxZipArchive::SetWorkerCount(int count) {
    if (count < 0) count = 0;
    if (count == m_workerCount) return;
    // Finish what the old pool holds before its size changes.
    for (Entry& e : m_entries)
        if (e.pending) WaitReady(*e.pending);
    StopWorkers();
    m_workerCount = count;
}

void KWFxZipArchive::ThrowZipError(zip* archive, const char* what) {
    std::string text = zip_strerror(archive);
    if (what && *what) text = std::string(what) + ": " + text;
    throw KWFxZipException(text);
}

namespace {

// The archive file as libzip sees it: its own file source, except that the
// writes of the close, which libzip hands over in small chunks and the file
// source passes on one system call each, are gathered into large ones.
struct GatheringFile {
    zip_source_t* file = nullptr;
    std::string path;
    std::vector<unsigned char> gathered;
    zip_error_t error;

    static const size_t kGather = 1u << 20;

    int Failed() {
        zip_error_t* inner = zip_source_error(file);
        zip_error_set(&error, zip_error_code_zip(inner), zip_error_code_system(inner));
        return -1;
    }

    bool Flush() {
        if (gathered.empty()) return true;
        const zip_int64_t n = zip_source_write(file, gathered.data(), gathered.size());
        if (n != static_cast<zip_int64_t>(gathered.size())) {
            if (n >= 0)
                zip_error_set(&error, ZIP_ER_WRITE, ENOSPC);
            else
                Failed();
            gathered.clear();
            return false;
        }
        gathered.clear();
        return true;
    }

    zip_int64_t Write(const void* data, zip_uint64_t len) {
        if (gathered.size() + len > kGather && !Flush()) return -1;
        if (len >= kGather) {
            const zip_int64_t n = zip_source_write(file, data, len);
            return n < 0 ? Failed() : n;
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        try {
            if (gathered.capacity() < kGather) gathered.reserve(kGather);
            gathered.insert(gathered.end(), bytes, bytes + len);
        } catch (const std::bad_alloc&) {
            zip_error_set(&error, ZIP_ER_MEMORY, 0);
            return -1;
        }
        return static_cast<zip_int64_t>(len);
    }
};

zip_int64_t GatheringFileCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    GatheringFile* g = static_cast<GatheringFile*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        return zip_source_open(g->file) < 0 ? g->Failed() : 0;
    case ZIP_SOURCE_READ: {
        const zip_int64_t n = zip_source_read(g->file, data, len);
        return n < 0 ? g->Failed() : n;
    }
    case ZIP_SOURCE_CLOSE:
        return zip_source_close(g->file) < 0 ? g->Failed() : 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) {
            zip_error_set(&g->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        return zip_source_stat(g->file, static_cast<zip_stat_t*>(data)) < 0
                   ? g->Failed()
                   : static_cast<zip_int64_t>(sizeof(zip_stat_t));
    }
    case ZIP_SOURCE_SEEK: {
        zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &g->error);
        if (!args) return -1;
        return zip_source_seek(g->file, args->offset, args->whence) < 0 ? g->Failed() : 0;
    }
    case ZIP_SOURCE_TELL: {
        const zip_int64_t at = zip_source_tell(g->file);
        return at < 0 ? g->Failed() : at;
    }
    case ZIP_SOURCE_BEGIN_WRITE:
        g->gathered.clear();
        return zip_source_begin_write(g->file) < 0 ? g->Failed() : 0;
    case ZIP_SOURCE_WRITE:
        return g->Write(data, len);
    case ZIP_SOURCE_SEEK_WRITE: {
        zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &g->error);
        if (!args || !g->Flush()) return -1;
        return zip_source_seek_write(g->file, args->offset, args->whence) < 0 ? g->Failed() : 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        const zip_int64_t at = zip_source_tell_write(g->file);
        return at < 0 ? g->Failed() : at + static_cast<zip_int64_t>(g->gathered.size());
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        if (!g->Flush()) return -1;
        return zip_source_commit_write(g->file) < 0 ? g->Failed() : 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        g->gathered.clear();
        zip_source_rollback_write(g->file);
        return 0;
    case ZIP_SOURCE_REMOVE:
        // An archive left without entries; the close writes it empty again.
        if (unlink(g->path.c_str()) != 0 && errno != ENOENT) {
            zip_error_set(&g->error, ZIP_ER_REMOVE, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_ACCEPT_EMPTY:
        // As the file source: an empty file is not an archive.
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&g->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_source_free(g->file);
        zip_error_fini(&g->error);
        delete g;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
        zip_error_set(&g->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive at path, opened through a gathering file source.
zip* OpenGathering(const char* path, int flags, zip_error_t* error) {
    zip_source_t* file = zip_source_file_create(path, 0, -1, error);
    if (!file) return nullptr;
    GatheringFile* g = new GatheringFile;
    g->file = file;
    g->path = path;
    zip_error_init(&g->error);
    zip_source_t* source = zip_source_function_create(&GatheringFileCallback, g, error);
    if (!source) {
        zip_source_free(file);
        zip_error_fini(&g->error);
        delete g;
        return nullptr;
    }
    zip* archive = zip_open_from_source(source, flags, error);
    if (!archive) zip_source_free(source);
    return archive;
}

} // namespace

void KWFxZipArchive::Open(const char* utf8Path, int mode) {
    if (m_zip) throw KWFxZipException("Archive already opened");
    if (mode != OPEN && mode != OPEN_READONLY && mode != CREATE) throw KWFxZipException("Invalid open mode");
    // A created archive is written under a new name and replaces the file
    // at the path only when the close succeeds.
    const KWFxZipTarget::Kind kind = mode == CREATE ? KWFxZipTarget::CREATE
                                     : mode == OPEN ? KWFxZipTarget::APPEND
                                                    : KWFxZipTarget::READ;
    std::unique_ptr<KWFxZipTarget> target = KWFxZipTarget::Prepare(utf8Path, kind);
    const std::string& zipPath = target->ZipPath();
    zip_error_t ze;
    zip_error_init(&ze);
    zip* archive = OpenGathering(zipPath.c_str(), OpenFlags(mode) | (mode == CREATE ? ZIP_CREATE | ZIP_EXCL : 0), &ze);
    if (!archive) {
        std::string text = ZipErrorText(&ze);
        zip_error_fini(&ze);
        throw KWFxZipException(text);
    }
    zip_error_fini(&ze);
    m_zip = archive;
    m_path = zipPath;
    m_target = std::move(target);
    m_readOnly = mode == OPEN_READONLY;
    struct stat fileStat;
    m_archiveBytes = stat(m_path.c_str(), &fileStat) == 0 ? static_cast<uint64_t>(fileStat.st_size) : 0;
    try {
        LoadDirectory();
    } catch (...) {
        Discard();
        throw;
    }
}

void KWFxZipArchive::Open(KWFxZipMemFile* memFile, int mode) {
    if (m_zip) throw KWFxZipException("Archive already opened");
    if (!memFile) throw KWFxZipException("No memory file");
    if (mode != OPEN && mode != OPEN_READONLY && mode != CREATE) throw KWFxZipException("Invalid open mode");
    std::vector<unsigned char>& bytes = memFile->GetData();
    if (mode == CREATE) bytes.assign(kEmptyArchive, kEmptyArchive + sizeof(kEmptyArchive));
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source* source = zip_source_buffer_create(bytes.empty() ? nullptr : bytes.data(), bytes.size(), 0, &ze);
    if (!source) {
        std::string text = ZipErrorText(&ze);
        zip_error_fini(&ze);
        throw KWFxZipException(text);
    }
    zip* archive = zip_open_from_source(source, OpenFlags(mode), &ze);
    if (!archive) {
        zip_source_free(source);
        std::string text = ZipErrorText(&ze);
        zip_error_fini(&ze);
        throw KWFxZipException(text);
    }
    zip_error_fini(&ze);
    // Kept past the close: the new image is read back from it.
    zip_source_keep(source);
    memFile->AddRef();
    m_zip = archive;
    m_memSource = source;
    m_memFile = memFile;
    m_path.clear();
    m_readOnly = mode == OPEN_READONLY;
    m_archiveBytes = bytes.size();
    try {
        LoadDirectory();
    } catch (...) {
        Discard();
        throw;
    }
}

void KWFxZipArchive::LoadDirectory() {
    zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0) ThrowZipError(m_zip, "");
    m_entries.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &st) != 0) ThrowZipError(m_zip, "");
        Entry e;
        e.name = st.name ? st.name : "";
        e.zipIndex = i;
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        if ((st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD)) e.compressionMethod = st.comp_method;
        e.encryptionMethod = ENC_NONE;
        e.hasCrc = (st.valid & ZIP_STAT_CRC) != 0;
        e.crc = st.crc;
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            switch (st.encryption_method) {
            case ZIP_EM_TRAD_PKWARE:
                e.encryptionMethod = 0;
                break;
            case ZIP_EM_AES_128:
                e.encryptionMethod = 1;
                break;
            case ZIP_EM_AES_192:
                e.encryptionMethod = 2;
                break;
            case ZIP_EM_AES_256:
                e.encryptionMethod = ENC_AES256;
                break;
            default:
                e.encryptionMethod = st.encryption_method;
                break;
            }
        }
        m_byName.emplace(e.name, m_entries.size());
        m_entries.push_back(std::move(e));
    }
    StartReader();
}

// Entries are read from the archive's bytes where the central directory
// says they lie, wherever it agrees with libzip's view of it.
void KWFxZipArchive::StartReader() {
    m_reader.reset();
    if (m_entries.empty()) return;
    std::unique_ptr<KWFxZipReader> reader;
    if (m_memFile) {
        const std::vector<unsigned char>& image = m_memFile->GetData();
        reader.reset(new KWFxZipReader(image.data(), image.size()));
    } else {
        const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
        struct stat fileStat;
        if (fstat(fd, &fileStat) != 0) {
            const int err = errno;
            close(fd);
            throw KWFxZipException(ErrnoText("Can't open file", err));
        }
        reader.reset(new KWFxZipReader(fd, static_cast<uint64_t>(fileStat.st_size)));
    }
    if (!reader->LoadDirectory() || reader->GetCount() != m_entries.size())
        throw KWFxZipException("Zip archive inconsistent");
    reader->CheckEntriesApart();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!reader->Matches(i, m_entries[i].name, m_entries[i].compressedSize)) reader->Forget(i);
    m_reader = std::move(reader);
}

KWFxZipArchive::Buffer::Buffer(size_t size) {
    if (size >= kMappedMinimum && size <= SIZE_MAX - 2 * kHugePage) {
        const size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
        // Mapped with room to start on a huge-page boundary; the rest is
        // given back at once.
        void* map = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return;
        const uintptr_t start = reinterpret_cast<uintptr_t>(map);
        const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start) munmap(map, aligned - start);
        if (start + kHugePage > aligned) munmap(reinterpret_cast<void*>(aligned + length), start + kHugePage - aligned);
        m_map = reinterpret_cast<void*>(aligned);
        m_mapLength = length;
#ifdef MADV_HUGEPAGE
        madvise(m_map, m_mapLength, MADV_HUGEPAGE);
#endif
        m_data = static_cast<unsigned char*>(m_map);
    } else {
        m_data = static_cast<unsigned char*>(std::malloc(std::max<size_t>(size, 1)));
        if (!m_data) return;
    }
    this->size = size;
}

KWFxZipArchive::Buffer& KWFxZipArchive::Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        Free();
        m_data = other.m_data;
        m_map = other.m_map;
        m_mapLength = other.m_mapLength;
        size = other.size;
        other.m_data = nullptr;
        other.m_map = nullptr;
        other.m_mapLength = other.size = 0;
    }
    return *this;
}

void KWFxZipArchive::Buffer::Free() {
    if (m_map)
        munmap(m_map, m_mapLength);
    else
        std::free(m_data);
    m_data = nullptr;
    m_map = nullptr;
    m_mapLength = size = 0;
}

void KWFxZipArchive::StartWorkers() {
    if (!m_workers.empty() || m_workerCount <= 0) return;
    m_stopping = false;
    try {
        for (int i = 0; i < m_workerCount; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // No more threads to be had (a thread limit): those started do the
        // work, or the caller's thread when none could be.
        m_workerCount = static_cast<int>(m_workers.size());
    }
}

void KWFxZipArchive::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_workAvailable.notify_all();
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
    m_stopping = false;
}

void KWFxZipArchive::WorkerLoop() {
    Tools tools;
    for (;;) {
        std::shared_ptr<Pending> job;
        size_t piece = SIZE_MAX;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workAvailable.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) break;
            job = m_queue.front();
            // A pieced entry leaves the queue with its last piece.
            if (!job->pieces.empty()) piece = job->nextPiece++;
            if (job->pieces.empty() || job->nextPiece == job->pieces.size()) {
                m_queue.pop_front();
                m_queuedBytes -= static_cast<size_t>(job->size);
            }
        }
        m_workDone.notify_all();
        if (piece != SIZE_MAX)
            CompressPiece(job, piece, tools);
        else
            Compress(job, tools);
    }
}

// One piece of a pieced entry, on any thread: deflated into a reused buffer
// and handed to the caller's thread, which appends the pieces in order.
void KWFxZipArchive::CompressPiece(const std::shared_ptr<Pending>& pending, size_t index, Tools& tools) {
    Pending& p = *pending;
    const size_t offset = index * kwfxpieces::kPieceSize;
    const size_t n = std::min(kwfxpieces::kPieceSize, static_cast<size_t>(p.size) - offset);
    const bool last = index + 1 == p.pieces.size();
    const unsigned char* in = p.source ? p.source + offset : nullptr;
    if (!in && p.fill) {
        if (!tools.filled.data()) tools.filled = Buffer(kwfxpieces::kPieceSize);
        if (tools.filled.data()) {
            (*p.fill)(tools.filled.data(), offset, n);
            in = tools.filled.data();
        }
    }
    Buffer out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pieceBuffers.empty()) {
            out = std::move(m_pieceBuffers.back());
            m_pieceBuffers.pop_back();
        }
    }
    if (!out.data()) out = Buffer(kwfxpieces::FastDeflateBound(kwfxpieces::kPieceSize));
    size_t size = 0;
    uint32_t crc = 0;
    if (in && out.data()) {
        crc = static_cast<uint32_t>(libdeflate_crc32(0, in, n));
        size = tools.fast.Compress(in, n, last, out.data(), out.size);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        KWFxZipPiece& piece = p.pieces[index];
        piece.out = std::move(out);
        piece.size = size;
        piece.crc = crc;
        piece.done = true;
        if (!p.outQueued && index == p.nextOut) {
            p.outQueued = true;
            m_toSpill.push_back(pending);
        }
    }
    m_workDone.notify_all();
}

// On the caller's thread: the pieces compressed so far, in order, appended
// to the entry's bytes (sealed on the way for an encrypted entry); after
// the last one the entry is ready.
void KWFxZipArchive::WritePieces(const std::shared_ptr<Pending>& pending) {
    Pending& p = *pending;
    for (;;) {
        KWFxZipPiece* piece = nullptr;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            error = p.error;
            if (p.nextOut < p.pieces.size() && p.pieces[p.nextOut].done) piece = &p.pieces[p.nextOut];
            if (!piece) {
                p.outQueued = false;
                return;
            }
        }
        const size_t index = p.nextOut;
        const size_t n = std::min(kwfxpieces::kPieceSize, static_cast<size_t>(p.size) - index * kwfxpieces::kPieceSize);
        const bool last = index + 1 == p.pieces.size();
        if (error.empty() && piece->size == 0) error = piece->out.data() ? "Compression error" : "Malloc failure";
        if (error.empty() && index == 0 && p.sealed) {
            unsigned char header[kAesSalt + kAesVerifier];
            p.sealer.reset(new AesSealStream);
            if (!p.sealer->Begin(p.password, header))
                error = "Encryption error";
            else
                AppendOut(p, header, sizeof(header), index, &error);
        }
        if (error.empty() && p.sealer && !p.sealer->Update(piece->out.data(), piece->size)) error = "Encryption error";
        if (error.empty() && AppendOut(p, piece->out.data(), piece->size, index, &error))
            p.pieceSizes.push_back(static_cast<uint32_t>(piece->size));
        p.crc = index == 0 ? piece->crc : kwfxpieces::Crc32Combine(p.crc, piece->crc, n);
        if (error.empty() && last && p.sealer) {
            unsigned char mac[kAesMac];
            if (!p.sealer->Finish(mac))
                error = "Encryption error";
            else
                AppendOut(p, mac, sizeof(mac), index, &error);
        }
        if (last) p.sealer.reset();

        std::lock_guard<std::mutex> lock(m_mutex);
        if (piece->out.data()) m_pieceBuffers.push_back(std::move(piece->out));
        piece->size = 0;
        ++p.nextOut;
        if (!error.empty()) p.error = error;
        if (last) {
            if (!p.error.empty()) {
                if (!p.spilled) m_memoryUsed -= p.data.size();
                std::vector<unsigned char>().swap(p.data);
                p.pieceSizes.clear();
                p.compressedSize = 0;
            } else {
                p.compressedSize = p.written;
            }
            std::vector<KWFxZipPiece>().swap(p.pieces);
            p.outQueued = false;
            p.ready = true;
            m_workDone.notify_all();
            return;
        }
    }
}

// Bytes of a pieced entry, after those before: in memory while the budget
// allows, else in the spill file, in a stretch reserved for as much as the
// pieces still to come may take.
bool KWFxZipArchive::AppendOut(Pending& p, const unsigned char* bytes, size_t size, size_t piece,
                               std::string* error) {
    if (!p.spilled) {
        bool fits = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            fits = m_memoryUsed + size <= m_memoryBudget;
            if (fits) m_memoryUsed += size;
        }
        if (fits) {
            try {
                p.data.insert(p.data.end(), bytes, bytes + size);
            } catch (const std::bad_alloc&) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_memoryUsed -= size;
                *error = "Malloc failure";
                return false;
            }
            p.written += size;
            return true;
        }
        uint64_t room = p.written + size + kAesOverhead;
        for (size_t i = piece; i < p.pieces.size(); ++i)
            room += kwfxpieces::FastDeflateBound(kwfxpieces::kPieceSize);
        Spill* spill = nullptr;
        uint64_t offset = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spill) m_spill = Spill::Create(error);
            if (!m_spill) return false;
            spill = m_spill.get();
            offset = spill->end;
            spill->end += room;
        }
        if (!p.data.empty() && !spill->WriteAt(p.data.data(), p.data.size(), false, offset, error)) return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_memoryUsed -= p.data.size();
            p.spilled = true;
            p.spillOffset = offset;
        }
        std::vector<unsigned char>().swap(p.data);
    }
    if (!m_spill->WriteAt(bytes, size, false, p.spillOffset + p.written, error)) return false;
    p.written += size;
    return true;
}

// Deflates (or keeps) the input, takes its CRC and keeps the result in
// memory or hands it on for the spill file; marks the entry ready. Never
// throws.
void KWFxZipArchive::Compress(const std::shared_ptr<Pending>& pending, Tools& tools) {
    Pending& p = *pending;
    if (!p.pieces.empty()) {
        // No workers: the caller's thread compresses the pieces one by one.
        for (size_t i = 0; i < p.pieces.size(); ++i) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                p.nextPiece = i + 1;
            }
            CompressPiece(pending, i, tools);
            WriteHeld();
        }
        return;
    }
    // The deflated bytes go into a buffer of the bound's size (only the
    // pages written become resident), with room around them for the
    // encryption of a sealed entry; within the memory budget they are
    // encrypted here and copied into a vector of their exact size, beyond it
    // the buffer waits for the caller's thread to encrypt it and write it to
    // the spill file, so that the workers only compress.
    Buffer deflated;
    const size_t inSize = p.input.size;
    const size_t front = p.sealed ? kAesSalt + kAesVerifier : 0;
    const size_t overhead = p.sealed ? kAesOverhead : 0;
    const unsigned char* out = p.input.data();
    size_t outSize = inSize;
    std::string error;
    p.crc = static_cast<uint32_t>(libdeflate_crc32(0, p.input.data(), inSize));
    if (p.deflate) {
        // Level 1: igzip, a whole entry being one piece.
        const bool fast = p.level == 1;
        void*& slot = tools.compressors[p.level];
        if (!fast && !slot) slot = libdeflate_alloc_compressor(p.level);
        libdeflate_compressor* c = static_cast<libdeflate_compressor*>(slot);
        const size_t bound =
            fast ? kwfxpieces::FastDeflateBound(inSize) : c ? libdeflate_deflate_compress_bound(c, inSize) : 0;
        if (fast || c) deflated = Buffer(bound + overhead);
        if (!fast && !c) {
            error = "Cannot allocate compressor";
        } else if (!deflated.data()) {
            error = "Malloc failure";
        } else {
            outSize = fast ? tools.fast.Compress(p.input.data(), inSize, true, deflated.data() + front, bound)
                           : libdeflate_deflate_compress(c, p.input.data(), inSize, deflated.data() + front, bound);
            if (outSize == 0 && inSize > 0) error = "Compression error";
            // Sealed entries are stored encrypted (libzip copies them as
            // they are): their frame around the deflated bytes.
            out = deflated.data();
            outSize += overhead;
        }
    }

    // Room in memory is taken under the lock; the bytes are copied outside
    // it.
    bool inMemory = false;
    if (error.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_memoryUsed + outSize <= m_memoryBudget) {
            m_memoryUsed += outSize;
            inMemory = true;
        }
    }
    if (inMemory) {
        if (p.sealed && !AesSeal(p.password, deflated.data(), outSize - overhead)) error = "Encryption error";
        try {
            if (error.empty()) p.data.assign(out, out + outSize);
        } catch (const std::bad_alloc&) {
            error = "Malloc failure";
        }
    } else if (error.empty()) {
        p.held = std::move(deflated.data() ? deflated : p.input);
    }
    deflated = Buffer();
    p.input = Buffer();

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (inMemory && !error.empty()) m_memoryUsed -= outSize;
        p.compressedSize = error.empty() ? outSize : 0;
        p.error = error;
        p.ready = true;
        if (p.held.data()) m_toSpill.push_back(pending);
        m_workDone.notify_all();
    }
    if (m_workerCount <= 0) WriteHeld();
}

// On the caller's thread: the compressed bytes the workers left for the
// spill file are encrypted when they are to be and go there.
void KWFxZipArchive::WriteHeld() {
    for (;;) {
        std::shared_ptr<Pending> pending;
        Spill* spill = nullptr;
        uint64_t offset = 0;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_toSpill.empty()) return;
            pending = std::move(m_toSpill.front());
            m_toSpill.pop_front();
        }
        if (!pending->pieces.empty()) {
            WritePieces(pending);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spill) m_spill = Spill::Create(&error);
            if (m_spill) {
                spill = m_spill.get();
                offset = spill->end;
                spill->end += pending->compressedSize;
            }
        }
        Pending& p = *pending;
        const size_t size = static_cast<size_t>(p.compressedSize);
        if (spill && p.sealed && !AesSeal(p.password, p.held.data(), size - kAesOverhead)) error = "Encryption error";
        if (error.empty() && spill && spill->WriteAt(p.held.data(), size, p.encrypt && !p.sealed, offset, &error)) {
            p.spilled = true;
            p.spillOffset = offset;
        }
        p.held = Buffer();
        if (!error.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            p.compressedSize = 0;
            p.error = error;
        }
    }
}

// Waits on the workers until done holds (under the lock), writing what they
// leave for the spill file meanwhile.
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
        m_workDone.wait(lock);
    }
}

void KWFxZipArchive::Submit(const std::shared_ptr<Pending>& pending) {
    StartWorkers();
    if (m_workerCount <= 0) {
        Compress(pending, *m_tools);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queuedBytes += static_cast<size_t>(pending->size);
        m_queue.push_back(pending);
    }
    m_workAvailable.notify_one();
}

void KWFxZipArchive::WaitReady(Pending& pending) {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitWriting(lock, [&] { return pending.ready; });
}

bool KWFxZipArchive::AddFile(const void* data, size_t size, const std::string& name, int level, int smartLevel,
                             bool replace) {
    if (size > 0 && !data) return false;
    return AddEntry(size, static_cast<const unsigned char*>(data), nullptr, name, level, smartLevel, replace);
}

bool KWFxZipArchive::AddFileFilled(size_t size, const Fill& fill, const std::string& name, int level, int smartLevel,
                                   bool replace) {
    return AddEntry(size, nullptr, &fill, name, level, smartLevel, replace);
}

// From the caller's bytes, else from fill. A pieced entry is compressed
// straight from them while this call waits; any other is copied first.
bool KWFxZipArchive::AddEntry(size_t size, const unsigned char* bytes, const Fill* fill, const std::string& name,
                              int level, int smartLevel, bool replace) {
    if (!m_zip || m_readOnly || m_streamOpen || name.empty()) return false;
    std::string stored = name;
    std::replace(stored.begin(), stored.end(), '\\', '/');
    auto found = m_byName.find(stored);
    if (found != m_byName.end() && !replace) return false;

    // Let the workers catch up before another copy is taken.
    if (m_workerCount > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        WaitWriting(lock, [&] { return m_queuedBytes <= kQueueLimit; });
    }

    std::shared_ptr<Pending> p = std::make_shared<Pending>();
    p->name = stored;
    p->size = size;
    if (level < 0 || level > 9) level = -1;
    p->deflate = level != 0 && !(size < 5 && (smartLevel & kSmartStoreSmall));
    p->level = level < 0 ? kDefaultDeflateLevel : level;
    p->encrypt =
        m_encryptionMethod == ENC_AES256 && !m_password.empty() && !(size == 0 && (smartLevel & kSmartPlainEmpty));
    if (p->encrypt) p->password = m_password;
    p->sealed = p->encrypt && p->deflate;
    p->mtime = m_fixedTime ? m_fixedTime : time(nullptr);
    const bool pieced = p->deflate && p->level == 1 && size > kwfxpieces::kPieceSize;
    if (pieced) {
        p->source = bytes;
        p->fill = fill;
        p->pieces.resize(kwfxpieces::PieceCount(size));
    } else if (size > 0) {
        p->input = Buffer(size);
        if (!p->input.data()) throw KWFxZipException("Malloc failure");
        if (bytes)
            std::memcpy(p->input.data(), bytes, size);
        else
            (*fill)(p->input.data(), 0, size);
    }
    const bool added = AddPending(p, found == m_byName.end() ? NOT_FOUND : found->second);
    if (pieced) {
        // The caller's bytes are read only until here.
        WaitReady(*p);
        p->source = nullptr;
        p->fill = nullptr;
    }
    return added;
}

bool KWFxZipArchive::AddPending(const std::shared_ptr<Pending>& pending, size_t position) {
    Submit(pending);
    if (position == NOT_FOUND) {
        Entry e;
        e.name = pending->name;
        e.pending = pending;
        e.size = pending->size;
        e.encryptionMethod = pending->encrypt ? ENC_AES256 : ENC_NONE;
        m_byName.emplace(e.name, m_entries.size());
        m_entries.push_back(std::move(e));
    } else {
        // The old data go only now that the new data are in place.
        Entry& e = m_entries[position];
        ReleasePending(e);
        e.pending = pending;
        e.size = pending->size;
        e.encryptionMethod = pending->encrypt ? ENC_AES256 : ENC_NONE;
    }
    return true;
}

void KWFxZipArchive::ReleasePending(Entry& entry) {
    if (!entry.pending) return;
    WaitReady(*entry.pending);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!entry.pending->spilled) m_memoryUsed -= entry.pending->data.size();
    entry.pending.reset();
}

bool KWFxZipArchive::RemoveFile(size_t index) {
    if (!m_zip || m_readOnly || m_streamOpen || index >= m_entries.size()) return false;
    Entry& e = m_entries[index];
    if (e.zipIndex >= 0 && zip_delete(m_zip, static_cast<zip_uint64_t>(e.zipIndex)) != 0) ThrowZipError(m_zip, "");
    ReleasePending(e);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    m_byName.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) m_byName.emplace(m_entries[i].name, i);
    return true;
}

bool KWFxZipArchive::OpenNewFile(const std::string& name, int level) {
    if (!m_zip || m_readOnly || m_streamOpen || name.empty()) return false;
    std::string stored = name;
    std::replace(stored.begin(), stored.end(), '\\', '/');
    if (m_byName.count(stored)) return false;
    m_streamOpen = true;
    m_streamName = stored;
    m_streamLevel = level;
    m_streamData.clear();
    return true;
}

bool KWFxZipArchive::WriteNewFile(const void* data, size_t size) {
    if (!m_zip || !m_streamOpen || (size > 0 && !data)) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    m_streamData.insert(m_streamData.end(), bytes, bytes + size);
    return true;
}

bool KWFxZipArchive::CloseNewFile() {
    if (!m_zip || !m_streamOpen) return false;
    m_streamOpen = false;
    // Added as any entry (without the smart rules).
    std::vector<unsigned char> data;
    data.swap(m_streamData);
    return AddEntry(data.size(), data.empty() ? nullptr : data.data(), nullptr, m_streamName, m_streamLevel, 0, false);
}

bool KWFxZipArchive::SetEncryptionMethod(int method) {
    if (m_streamOpen) return false;
    if (method != ENC_NONE && method != ENC_AES256) return false;
    m_encryptionMethod = method;
    return true;
}

bool KWFxZipArchive::SetPassword(const std::string& password) {
    if (m_streamOpen) return false;
    OPENSSL_cleanse(&m_password[0], m_password.size());
    m_password = password;
    return true;
}

bool KWFxZipArchive::GetEntryInfo(size_t index, KWFxZipEntryInfo* info) const {
    if (!m_zip || index >= m_entries.size() || !info) return false;
    const Entry& e = m_entries[index];
    info->name = e.name;
    info->size = e.size;
    info->encryptionMethod = e.encryptionMethod;
    info->compressedSize = e.compressedSize;
    if (e.pending) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_workDone.wait(lock, [&] { return e.pending->ready; });
        info->compressedSize = e.pending->compressedSize;
    }
    return true;
}

const std::string* KWFxZipArchive::GetEntryName(size_t index) const {
    return m_zip && index < m_entries.size() ? &m_entries[index].name : nullptr;
}

int KWFxZipArchive::GetEntryEncryptionMethod(size_t index) const {
    return m_zip && index < m_entries.size() ? m_entries[index].encryptionMethod : ENC_NONE;
}

size_t KWFxZipArchive::FindFile(const std::string& name) const {
    auto found = m_byName.find(name);
    return found == m_byName.end() ? NOT_FOUND : found->second;
}

std::string KWFxZipArchive::GetFolder(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

uint64_t KWFxZipArchive::GetSpilledBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_spill ? m_spill->end : 0;
}

void KWFxZipArchive::Extract(size_t index, void** data, size_t* size) {
    *data = nullptr;
    *size = 0;
    if (!m_zip) throw KWFxZipException("Archive not opened");
    if (index >= m_entries.size()) throw KWFxZipException("Invalid argument");
    const Entry& e = m_entries[index];
    RefusePlainEntry(m_password, !e.pending, e.encryptionMethod, e.size);
    if (e.pending) {
        Pending& p = *e.pending;
        WaitReady(p);
        if (!p.error.empty()) throw KWFxZipException(p.error);
        if (p.size == 0) return;
        unsigned char* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(p.size)));
        if (!out) throw KWFxZipException("Malloc failure");
        try {
            ReadPending(p, out);
        } catch (...) {
            std::free(out);
            throw;
        }
        *data = out;
        *size = static_cast<size_t>(p.size);
        return;
    }
    ReadExisting(e, data, size);
}

// The compressed bytes of a ready entry, inflated into out (size bytes).
void KWFxZipArchive::ReadPending(const Pending& p, unsigned char* out) {
    std::vector<unsigned char> spilled;
    const unsigned char* stored = p.data.data();
    if (p.spilled) {
        spilled.resize(static_cast<size_t>(p.compressedSize));
        std::string error;
        if (!m_spill->Read(p.spillOffset, spilled.data(), spilled.size(), p.encrypt && !p.sealed, &error))
            throw KWFxZipException(error);
        stored = spilled.data();
    }
    size_t storedSize = static_cast<size_t>(p.compressedSize);
    std::vector<unsigned char> opened;
    if (p.sealed) {
        if (storedSize < kAesOverhead) throw KWFxZipException("Decryption error");
        opened.resize(storedSize - kAesOverhead);
        if (!AesOpen(p.password, stored, storedSize, opened.data())) throw KWFxZipException("Decryption error");
        stored = opened.data();
        storedSize = opened.size();
    }
    if (!p.deflate) {
        if (storedSize != p.size) throw KWFxZipException("Decryption error");
        std::memcpy(out, stored, static_cast<size_t>(p.size));
        return;
    }
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) throw KWFxZipException("Malloc failure");
    libdeflate_result r =
        libdeflate_deflate_decompress(d, stored, storedSize, out, static_cast<size_t>(p.size), nullptr);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS) throw KWFxZipException("Zlib error");
}

void KWFxZipArchive::ReadExisting(const Entry& e, void** data, size_t* size) {
    // A size the stored bytes cannot hold is refused before anything is
    // allocated for it: a stored entry never expands, a deflated one at most
    // 1032 times (encryption only adds bytes).
    if ((e.compressionMethod == ZIP_CM_STORE && e.size > e.compressedSize) ||
        (e.compressionMethod == ZIP_CM_DEFLATE && e.compressedSize < UINT64_MAX / 1032 &&
         e.size > e.compressedSize * 1032))
        throw KWFxZipException("Entry is longer than its compressed data can hold");
    // Only WinZip AES is read: the traditional PKWARE cipher is broken, no
    // KWFx writer uses it, and libzip loses memory when its check fails.
    if (e.encryptionMethod != ENC_NONE && (e.encryptionMethod < 1 || e.encryptionMethod > ENC_AES256))
        throw KWFxZipException("Encryption method not supported");
    if (e.compressionMethod == ZIP_CM_DEFLATE && e.size > 0 && (e.hasCrc || e.encryptionMethod != ENC_NONE)) {
        *data = ReadDeflated(e, nullptr);
        *size = static_cast<size_t>(e.size);
        return;
    }
    if (e.compressionMethod == ZIP_CM_STORE && e.size > 0) {
        if (unsigned char* direct = ReadDirect(e, nullptr)) {
            *data = direct;
            *size = static_cast<size_t>(e.size);
            return;
        }
    }
    const char* password = e.encryptionMethod != ENC_NONE && !m_password.empty() ? m_password.c_str() : nullptr;
    zip_file_t* file = zip_fopen_index_encrypted(m_zip, static_cast<zip_uint64_t>(e.zipIndex), 0, password);
    if (!file) ThrowZipError(m_zip, "");
    const size_t total = static_cast<size_t>(e.size);
    // The buffer grows with the data that really arrive: a damaged header
    // announcing a huge size costs no more than the entry's true contents.
    size_t capacity = std::min<size_t>(total, 16u << 20);
    unsigned char* out = capacity ? static_cast<unsigned char*>(std::malloc(capacity)) : nullptr;
    if (capacity && !out) {
        zip_fclose(file);
        throw KWFxZipException("Malloc failure");
    }
    size_t done = 0;
    std::string error;
    for (;;) {
        if (done == capacity && capacity < total && !GrowBuffer(&out, &capacity, total)) {
            error = "Malloc failure";
            break;
        }
        // Read up to one byte past the announced size: the end of the data
        // is where the checks (CRC, MAC) run.
        unsigned char probe;
        unsigned char* target = done < total ? out + done : &probe;
        zip_uint64_t want = done < total ? std::min<size_t>(capacity - done, 1u << 30) : 1;
        zip_int64_t n = zip_fread(file, target, want);
        if (n < 0) {
            error = zip_file_strerror(file);
            break;
        }
        if (n == 0) break;
        if (done >= total) {
            error = "Entry is longer than announced";
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error.empty() && done != total) error = "Premature end of file";
    const std::string closeError = CloseEntry(file);
    if (error.empty()) error = closeError;
    if (!error.empty()) {
        std::free(out);
        throw KWFxZipException(error);
    }
    *data = out;
    *size = total;
}

// A deflated entry: libzip hands over the stored bytes (decrypted, and
// checked against the MAC when encrypted) and libdeflate inflates them in one
// call, several times faster than a zlib stream; the CRC of a plain entry is
// checked here.
unsigned char* KWFxZipArchive::ReadDeflated(const Entry& e, unsigned char* dest) {
    if (unsigned char* direct = ReadDirect(e, dest)) return direct;
    const bool encrypted = e.encryptionMethod != ENC_NONE;
    const char* password = encrypted && !m_password.empty() ? m_password.c_str() : nullptr;
    zip_file_t* file =
        zip_fopen_index_encrypted(m_zip, static_cast<zip_uint64_t>(e.zipIndex), ZIP_FL_COMPRESSED, password);
    if (!file) ThrowZipError(m_zip, "");
    // The buffer grows with the bytes that really arrive, up to the stored size.
    const size_t stored = static_cast<size_t>(e.compressedSize);
    size_t capacity = std::min<size_t>(stored, 16u << 20);
    unsigned char* packed = capacity ? static_cast<unsigned char*>(std::malloc(capacity)) : nullptr;
    std::string error = capacity && !packed ? "Malloc failure" : "";
    size_t done = 0;
    while (error.empty()) {
        if (done == capacity) {
            if (capacity >= stored) {
                // Past the stored size: only the end of the data may follow.
                unsigned char probe;
                zip_int64_t n = zip_fread(file, &probe, 1);
                if (n < 0)
                    error = zip_file_strerror(file);
                else if (n > 0)
                    error = "Entry is longer than announced";
                break;
            }
            if (!GrowBuffer(&packed, &capacity, stored)) {
                error = "Malloc failure";
                break;
            }
        }
        zip_int64_t n = zip_fread(file, packed + done, std::min<size_t>(capacity - done, 1u << 30));
        if (n < 0) error = zip_file_strerror(file);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const std::string closeError = CloseEntry(file);
    if (error.empty()) error = closeError;
    // Deflate expands at most 1032 times: a larger announced size is damage,
    // and is not allocated.
    const size_t total = static_cast<size_t>(e.size);
    if (error.empty() && total / 1032 > done) error = "Premature end of file";
    unsigned char* out = dest;
    if (error.empty() && !out) {
        out = static_cast<unsigned char*>(std::malloc(total));
        if (!out) error = "Malloc failure";
    }
    if (error.empty()) {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        if (!d) {
            error = "Malloc failure";
        } else {
            const libdeflate_result r = libdeflate_deflate_decompress(d, packed, done, out, total, nullptr);
            // A whole stream that stops short of the announced size.
            if (r == LIBDEFLATE_SHORT_OUTPUT)
                error = "Premature end of file";
            else if (r != LIBDEFLATE_SUCCESS)
                error = "Zlib error";
            libdeflate_free_decompressor(d);
        }
    }
    std::free(packed);
    if (error.empty() && !encrypted && static_cast<uint32_t>(libdeflate_crc32(0, out, total)) != e.crc)
        error = "CRC error";
    if (!error.empty()) {
        if (out != dest) std::free(out);
        throw KWFxZipException(error);
    }
    return out;
}

unsigned char* KWFxZipArchive::ReadDirect(const Entry& e, unsigned char* dest) {
    const bool deflated = e.compressionMethod == ZIP_CM_DEFLATE;
    if (!m_reader || e.zipIndex < 0 || e.size == 0 || (!deflated && e.compressionMethod != ZIP_CM_STORE) ||
        (e.encryptionMethod != ENC_NONE && e.encryptionMethod != ENC_AES256) ||
        (e.encryptionMethod == ENC_NONE && !e.hasCrc))
        return nullptr;
    KWFxZipReader::Request request;
    request.index = static_cast<size_t>(e.zipIndex);
    request.size = e.size;
    request.compressedSize = e.compressedSize;
    request.deflated = deflated;
    request.encrypted = e.encryptionMethod == ENC_AES256;
    request.password = request.encrypted && !m_password.empty() ? &m_password : nullptr;
    request.checkCrc = !request.encrypted;
    request.crc = e.crc;
    unsigned char* out = dest;
    if (!out) {
        out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(e.size)));
        if (!out) throw KWFxZipException("Malloc failure");
        KWAdviseHugePages(out, static_cast<size_t>(e.size));
    }
    bool read = false;
    try {
        read = m_reader->Read(request, out, m_workerCount);
    } catch (...) {
        if (out != dest) std::free(out);
        throw;
    }
    if (!read && out != dest) std::free(out);
    return read ? out : nullptr;
}

// An entry inflated into a buffer of its announced size, allocated before
// anything is read: only for sizes deflate can reach from the stored bytes,
// which fit in the archive.
bool KWFxZipArchive::CanInflateInto(const Entry& e) const {
    const bool readableCipher =
        e.encryptionMethod == ENC_NONE || (e.encryptionMethod >= 1 && e.encryptionMethod <= ENC_AES256);
    return readableCipher && e.compressionMethod == ZIP_CM_DEFLATE && e.size > 0 &&
           (e.hasCrc || e.encryptionMethod != ENC_NONE) && e.compressedSize <= m_archiveBytes &&
           e.size / 1032 <= e.compressedSize;
}

bool KWFxZipArchive::ExtractInto(size_t index, void* dest, size_t size) {
    if (!m_zip) throw KWFxZipException("Archive not opened");
    if (index >= m_entries.size()) throw KWFxZipException("Invalid argument");
    const Entry& e = m_entries[index];
    RefusePlainEntry(m_password, !e.pending, e.encryptionMethod, e.size);
    if (size != e.size || (size > 0 && !dest)) return false;
    if (e.pending) {
        Pending& p = *e.pending;
        WaitReady(p);
        if (!p.error.empty()) throw KWFxZipException(p.error);
        if (size > 0) ReadPending(p, static_cast<unsigned char*>(dest));
        return true;
    }
    // Stored bytes go straight into place when they can be read directly.
    if (e.compressionMethod == ZIP_CM_STORE && e.compressedSize <= m_archiveBytes)
        return ReadDirect(e, static_cast<unsigned char*>(dest)) != nullptr;
    if (!CanInflateInto(e)) return false;
    ReadDeflated(e, static_cast<unsigned char*>(dest));
    return true;
}

namespace {

// Hands one prepared entry to libzip: its stat announces the compression
// method, both sizes and the CRC, so libzip copies the bytes as they are.
struct SourceContext {
    std::shared_ptr<KWFxZipArchive::Pending> pending;
    KWFxZipArchive::Spill* spill = nullptr;
    uint64_t position = 0;
    zip_error_t error;
    // Spilled bytes are read ahead in large pieces: libzip asks for small ones.
    std::vector<unsigned char> readAhead;
    uint64_t readAheadStart = 0;
};

const size_t kReadAhead = 1u << 20;

zip_int64_t SourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    SourceContext* ctx = static_cast<SourceContext*>(userdata);
    const KWFxZipArchive::Pending& p = *ctx->pending;
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        ctx->position = 0;
        ctx->readAhead.clear();
        return 0;
    case ZIP_SOURCE_READ: {
        uint64_t left = p.compressedSize - ctx->position;
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, len));
        if (n == 0) return 0;
        unsigned char* out = static_cast<unsigned char*>(data);
        if (p.spilled) {
            const uint64_t end = ctx->readAheadStart + ctx->readAhead.size();
            if (ctx->position < ctx->readAheadStart || ctx->position >= end) {
                std::string error;
                try {
                    ctx->readAhead.resize(static_cast<size_t>(std::min<uint64_t>(left, kReadAhead)));
                } catch (const std::bad_alloc&) {
                    zip_error_set(&ctx->error, ZIP_ER_MEMORY, 0);
                    return -1;
                }
                ctx->readAheadStart = ctx->position;
                if (!ctx->spill->Read(p.spillOffset + ctx->position, ctx->readAhead.data(), ctx->readAhead.size(),
                                      p.encrypt && !p.sealed, &error)) {
                    ctx->readAhead.clear();
                    zip_error_set(&ctx->error, ZIP_ER_READ, EIO);
                    return -1;
                }
            }
            const size_t at = static_cast<size_t>(ctx->position - ctx->readAheadStart);
            n = std::min(n, ctx->readAhead.size() - at);
            std::memcpy(out, ctx->readAhead.data() + at, n);
        } else {
            std::memcpy(out, p.data.data() + ctx->position, n);
        }
        ctx->position += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        std::vector<unsigned char>().swap(ctx->readAhead);
        return 0;
    case ZIP_SOURCE_STAT: {
        zip_stat_t* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = p.size;
        st->comp_size = p.compressedSize;
        st->comp_method = p.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        st->crc = p.crc;
        st->mtime = p.mtime;
        st->encryption_method = p.sealed ? ZIP_EM_AES_256 : ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&ctx->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&ctx->error);
        delete ctx;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&ctx->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// The list of an entry's pieces, in the central directory; a replaced
// entry loses the one of its old bytes.
void KWFxZipArchive::SetPiecesField(uint64_t index, bool replaced, const std::vector<uint32_t>& sizes) {
    if (replaced && zip_file_extra_field_delete_by_id(m_zip, index, kwfxpieces::kPiecesFieldId, ZIP_EXTRA_FIELD_ALL,
                                                      ZIP_FL_CENTRAL | ZIP_FL_LOCAL) != 0)
        ThrowZipError(m_zip, "");
    const std::vector<unsigned char> field = kwfxpieces::PiecesField(sizes);
    if (!field.empty() && zip_file_extra_field_set(m_zip, index, kwfxpieces::kPiecesFieldId, ZIP_EXTRA_FIELD_NEW,
                                                   field.data(), static_cast<zip_uint16_t>(field.size()),
                                                   ZIP_FL_CENTRAL) != 0)
        ThrowZipError(m_zip, "");
}

void KWFxZipArchive::Close(int mode) {
    if (!m_zip) return;
    if (mode != CLOSE_NORMAL || m_readOnly) {
        Discard();
        return;
    }
    try {
        // An entry still being streamed is completed, not lost.
        if (m_streamOpen) CloseNewFile();
        for (Entry& e : m_entries) {
            if (!e.pending) continue;
            WaitReady(*e.pending);
            if (!e.pending->error.empty()) throw KWFxZipException(e.pending->error);
        }
        for (Entry& e : m_entries) {
            if (!e.pending) continue;
            SourceContext* ctx = new SourceContext;
            ctx->pending = e.pending;
            ctx->spill = m_spill.get();
            zip_error_init(&ctx->error);
            zip_source* source = zip_source_function(m_zip, &SourceCallback, ctx);
            if (!source) {
                zip_error_fini(&ctx->error);
                delete ctx;
                ThrowZipError(m_zip, "");
            }
            zip_int64_t index = e.zipIndex;
            if (index >= 0) {
                if (zip_file_replace(m_zip, static_cast<zip_uint64_t>(index), source, 0) != 0) {
                    zip_source_free(source);
                    ThrowZipError(m_zip, "");
                }
            } else {
                index = zip_file_add(m_zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0) {
                    zip_source_free(source);
                    ThrowZipError(m_zip, "");
                }
            }
            const Pending& p = *e.pending;
            zip_uint64_t zi = static_cast<zip_uint64_t>(index);
            if (zip_set_file_compression(m_zip, zi, p.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
                zip_file_set_mtime(m_zip, zi, p.mtime, 0) != 0 ||
                zip_file_set_encryption(m_zip, zi, p.encrypt ? ZIP_EM_AES_256 : ZIP_EM_NONE,
                                        p.encrypt && !p.sealed ? p.password.c_str() : nullptr) != 0)
                ThrowZipError(m_zip, "");
            SetPiecesField(zi, e.zipIndex >= 0, p.pieceSizes);
        }
        if (zip_close(m_zip) != 0) ThrowZipError(m_zip, "");
    } catch (const KWFxZipException&) {
        Discard();
        throw;
    }
    m_zip = nullptr;
    std::string error;
    try {
        WriteBack();
        if (m_target) m_target->Commit();
    } catch (const KWFxZipException& e) {
        error = e.GetErrorDescription();
    }
    Reset();
    if (!error.empty()) throw KWFxZipException(error);
}

// After a successful close: the new image goes back into the memory file;
// an archive left without entries (which libzip removes) is written empty.
void KWFxZipArchive::WriteBack() {
    if (m_memSource) {
        std::vector<unsigned char> image;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(m_memSource, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > 0) {
            image.resize(static_cast<size_t>(st.size));
            if (zip_source_open(m_memSource) != 0) throw KWFxZipException("Can't read the new archive image");
            zip_int64_t n = zip_source_read(m_memSource, image.data(), image.size());
            zip_source_close(m_memSource);
            if (n != static_cast<zip_int64_t>(image.size())) throw KWFxZipException("Can't read the new archive image");
        } else {
            image.assign(kEmptyArchive, kEmptyArchive + sizeof(kEmptyArchive));
        }
        zip_source_free(m_memSource);
        m_memSource = nullptr;
        m_memFile->GetData().swap(image);
    } else if (!m_path.empty() && !m_readOnly && access(m_path.c_str(), F_OK) != 0) {
        int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
        bool ok = WriteAll(fd, kEmptyArchive, sizeof(kEmptyArchive), 0);
        int err = errno;
        if (close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) throw KWFxZipException(ErrnoText("Write error", err));
    }
}

void KWFxZipArchive::Discard() {
    if (m_zip) zip_discard(m_zip);
    m_zip = nullptr;
    Reset();
}

// Back to the closed state: pending entries, the spill file and the memory
// file are let go; the password and the method stay for a reopen.
void KWFxZipArchive::Reset() {
    for (Entry& e : m_entries)
        if (e.pending) WaitReady(*e.pending);
    m_entries.clear();
    m_byName.clear();
    m_streamOpen = false;
    m_streamData = std::vector<unsigned char>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_memoryUsed = 0;
        m_toSpill.clear();
        m_spill.reset();
        m_pieceBuffers.clear();
    }
    m_reader.reset();
    if (m_memSource) zip_source_free(m_memSource);
    m_memSource = nullptr;
    if (m_memFile) m_memFile->Release();
    m_memFile = nullptr;
    m_path.clear();
    m_target.reset();
    m_readOnly = false;
}
