#include "KWFxZipArchive_p.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace kwfxzip {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ErrnoText(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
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

namespace {

std::string TempDirectory() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "/tmp";
}

} // namespace

} // namespace kwfxzip

using namespace kwfxzip;

KWFxZipArchive::Spill::~Spill() {
    OPENSSL_cleanse(key, sizeof(key));
    if (fd >= 0 && ownsFd) close(fd);
}

std::unique_ptr<KWFxZipArchive::Spill> KWFxZipArchive::Spill::Create(std::string* error) {
    std::unique_ptr<Spill> spill(new Spill);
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

bool KWFxZipArchive::Spill::MakeKey(std::string* error) {
    if (keyed) return true;
    // Nothing of OpenSSL before what the set-up kept is known to be there.
    if (!Crypto()) {
        *error = std::string("Cannot create a key for the temporary file: ") + CryptoUnavailable();
        return false;
    }
    if (RAND_bytes(key, sizeof(key)) != 1 || RAND_bytes(nonce, sizeof(nonce)) != 1) {
        *error = "Cannot create a key for the temporary file";
        return false;
    }
    keyed = true;
    return true;
}

bool KWFxZipArchive::Spill::Crypt(uint64_t offset, unsigned char* bytes, size_t size) const {
    unsigned char iv[16];
    std::memcpy(iv, nonce, 8);
    uint64_t block = offset / 16;
    for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<unsigned char>(block >> (8 * i));
    const CryptoSuite* crypto = keyed ? Crypto() : nullptr;
    EVP_CIPHER_CTX* ctx = crypto ? EVP_CIPHER_CTX_new() : nullptr;
    if (!ctx) return false;
    bool ok = EVP_EncryptInit_ex2(ctx, crypto->aes256Ctr, key, iv, nullptr) == 1;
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

bool KWFxZipArchive::Spill::WriteAt(const unsigned char* bytes, size_t size, bool encrypt, uint64_t offset,
                                    std::string* error) const {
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

bool KWFxZipArchive::Spill::Read(uint64_t offset, unsigned char* bytes, size_t size, bool encrypted,
                                 std::string* error) const {
    if (!ReadAll(fd, bytes, size, offset)) {
        *error = ErrnoText("Cannot read temporary file", errno);
        return false;
    }
    // The stream cipher fails only in OpenSSL's steps (set up, as the
    // bytes were encrypted with it): memory ran out.
    if (encrypted && !Crypt(offset, bytes, size)) {
        *error = "Malloc failure";
        return false;
    }
    return true;
}

// Bytes of a pieced entry, after those before: in memory while the budget
// allows, else in the spill file, in a stretch reserved for as much as the
// pieces still to come may take.
bool KWFxZipArchive::AppendOut(Pending& p, const unsigned char* bytes, size_t size, size_t piece, std::string* error) {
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
        for (size_t i = piece; i < p.pieces.size(); ++i) room += kwfxpieces::FastDeflateBound(kwfxpieces::kPieceSize);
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
    if (m_direct) StartWriteback(p.spillOffset + p.written);
    return true;
}

// On the caller's thread: an entry a worker ran out of memory on is
// compressed here, once more; whatever comes of it is its result.
bool KWFxZipArchive::CompressLeft(const std::shared_ptr<Pending>& pending) {
    if (!pending->retry) return false;
    pending->retry = false;
    Compress(pending, *m_tools);
    return true;
}

// On the caller's thread: the compressed (and sealed) bytes the workers
// left for the spill file go there (into the archive's own file, in order,
// when it is written directly).
void KWFxZipArchive::WriteHeld() {
    if (m_direct) {
        // The list is a wake-up for the entries in the order, which decides
        // what is written; the held entries' bytes beyond the budget go to
        // their spill file.
        for (;;) {
            std::shared_ptr<Pending> pending;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_toSpill.empty()) break;
                pending = m_toSpill.pop_front();
            }
            if (CompressLeft(pending)) continue;
            if (pending->hold && !pending->dropped && pending->held.data()) SpillHeld(*pending);
        }
        PlaceInOrder();
        return;
    }
    for (;;) {
        std::shared_ptr<Pending> pending;
        Spill* spill = nullptr;
        uint64_t offset = 0;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_toSpill.empty()) return;
            pending = m_toSpill.pop_front();
        }
        if (CompressLeft(pending)) continue;
        if (!pending->pieces.empty()) {
            WritePieces(pending);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_spill) m_spill = Spill::Create(&error);
            if (m_spill && (!pending->encrypt || pending->sealed || m_spill->MakeKey(&error))) {
                spill = m_spill.get();
                offset = spill->end;
                spill->end += pending->compressedSize;
            }
        }
        Pending& p = *pending;
        const size_t size = static_cast<size_t>(p.compressedSize);
        if (spill && spill->WriteAt(p.held.data(), size, p.encrypt && !p.sealed, offset, &error)) {
            p.spilled = true;
            p.spillOffset = offset;
        }
        DropHeld(p, error);
    }
}

// A held entry's bytes that the budget left out of memory: into the hold
// spill, already sealed when encrypted. Where that cannot be made or
// written, they stay in memory, where they are read and placed from all the
// same.
void KWFxZipArchive::SpillHeld(Pending& p) {
    std::string error;
    try {
        if (!m_holdSpill) m_holdSpill = Spill::Create(&error);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!m_holdSpill) return;
    const uint64_t offset = m_holdSpill->end;
    const size_t size = static_cast<size_t>(p.compressedSize);
    if (size > 0 && !m_holdSpill->WriteAt(p.held.data(), size, false, offset, &error)) return;
    m_holdSpill->end = offset + size;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        p.spilled = true;
        p.spillOffset = offset;
    }
    p.held = Buffer();
}

// The held bytes are written (or could not be, for the error given).
void KWFxZipArchive::DropHeld(Pending& p, const std::string& error) {
    p.held = Buffer();
    if (error.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    p.compressedSize = 0;
    p.error = error;
}

uint64_t KWFxZipArchive::GetSpilledBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A memory file's new image is written into a spill file of its own; a
    // path's into the new archive file.
    return m_spill && (!m_direct || m_memFile) ? m_spill->end : 0;
}
