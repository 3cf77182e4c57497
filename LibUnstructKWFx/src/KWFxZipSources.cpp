#include "KWFxZipArchive_p.h"

#include "KWFxZipReader.h"
#include "KWFxZipTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace kwfxzip {

std::string ZipErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "Unknown error";
}

} // namespace kwfxzip

using namespace kwfxzip;

namespace {

// libzip only reads: every archive is opened read-only. Every local header
// is checked against its directory entry when the archive is opened:
// entries that point past the data, at cut headers or at another entry's
// bytes are refused there rather than served. The direct reader does those
// checks (KWFxZipReader::LoadDirectory), those of libzip's consistency
// check among them: that check would refuse what Info-ZIP writes to a pipe
// (a local header with the size but a CRC of 0, the rest in the data
// descriptor), which every other reader reads.
const int kOpenFlags = ZIP_RDONLY;

// The archive as libzip sees it: read from the file opened once (fd),
// which the direct reader reads too, so both see the same file whatever
// happens to the path; or from a memory image that outlives the archive.
// While libzip opens it, the bytes the open must not weigh read as 0 (see
// KWFxZipReader::LibzipMasks); afterwards every byte reads as it is.
struct SharedFile {
    zip_error_t error;
    int fd = -1;
    const unsigned char* image = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    time_t mtime = 0;
    std::vector<uint64_t> masked; // ascending
    bool masking = false;

    SharedFile() { zip_error_init(&error); }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;
    ~SharedFile() {
        if (fd >= 0) close(fd);
        zip_error_fini(&error);
    }

    zip_int64_t Read(void* data, zip_uint64_t len) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(len, size - std::min(size, position)));
        if (n > 0 && image) {
            std::memcpy(data, image + position, n);
        } else if (n > 0 && !ReadAll(fd, data, n, position)) {
            zip_error_set(&error, ZIP_ER_READ, errno);
            return -1;
        }
        if (masking)
            for (auto at = std::lower_bound(masked.begin(), masked.end(), position);
                 at != masked.end() && *at - position < n; ++at)
                static_cast<unsigned char*>(data)[*at - position] = 0;
        position += n;
        return static_cast<zip_int64_t>(n);
    }
};

zip_int64_t SharedFileCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    SharedFile* f = static_cast<SharedFile*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        f->position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return f->Read(data, len);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) {
            zip_error_set(&f->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        zip_stat_t* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = f->size;
        st->mtime = f->mtime;
        return static_cast<zip_int64_t>(sizeof(zip_stat_t));
    }
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(f->position, f->size, data, len, &f->error);
        if (at < 0) return -1;
        f->position = static_cast<uint64_t>(at);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(f->position);
    case ZIP_SOURCE_ACCEPT_EMPTY:
        // As the file source: an empty file is not an archive; as the buffer
        // source: an empty image is the empty archive.
        return f->image || f->fd < 0 ? 1 : 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, data, len);
    case ZIP_SOURCE_FREE: {
        // libzip's last call: the context goes with it.
        const std::unique_ptr<SharedFile> last(f);
        return 0;
    }
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A descriptor closed on the way out unless it was taken.
class HeldFd {
public:
    HeldFd() = default;
    ~HeldFd() { Reset(-1); }
    HeldFd(const HeldFd&) = delete;
    HeldFd& operator=(const HeldFd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }
    int Take() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// libzip's open of the source over f, which it owns from here (and frees
// through the callback), the masked bytes hidden while it opens.
zip* OpenSource(std::unique_ptr<SharedFile> f, zip_error_t* error) {
    SharedFile* file = f.get();
    zip_source_t* source = zip_source_function_create(&SharedFileCallback, file, error);
    if (!source) return nullptr;
    f.release();
    file->masking = !file->masked.empty();
    zip* archive = zip_open_from_source(source, kOpenFlags, error);
    if (!archive) {
        zip_source_free(source);
        return nullptr;
    }
    // Entries are read afterwards from the bytes as they are.
    file->masking = false;
    file->masked = std::vector<uint64_t>();
    return archive;
}

// The archive in the file fd (the source's from now on, once the source's
// context is made), of the size seen gives: the size the direct reader and
// the checks before libzip's open read too.
zip* OpenShared(HeldFd& fd, const struct stat& seen, std::vector<uint64_t> masked, zip_error_t* error) {
    std::unique_ptr<SharedFile> f(new SharedFile);
    f->fd = fd.Take();
    f->size = static_cast<uint64_t>(seen.st_size);
    f->mtime = seen.st_mtime;
    f->masked.swap(masked);
    return OpenSource(std::move(f), error);
}

// The archive in bytes that outlive it (a memory file's).
zip* OpenImage(const unsigned char* bytes, size_t size, std::vector<uint64_t> masked, zip_error_t* error) {
    std::unique_ptr<SharedFile> f(new SharedFile);
    f->image = bytes;
    f->size = size;
    f->mtime = time(nullptr);
    f->masked.swap(masked);
    return OpenSource(std::move(f), error);
}

// The empty archive a created one starts as.
zip* OpenBytes(const unsigned char* bytes, size_t size, zip_error_t* error) {
    zip_source* source = zip_source_buffer_create(size == 0 ? nullptr : bytes, size, 0, error);
    if (!source) return nullptr;
    zip* archive = zip_open_from_source(source, kOpenFlags, error);
    if (!archive) zip_source_free(source);
    return archive;
}

// What libzip's open must not weigh besides the archive's own end record;
// a file where that cannot be hidden from it is refused before it reads
// anything more.
std::vector<uint64_t> LibzipMasks(const KWFxZipReader& reader) {
    std::vector<uint64_t> masked;
    if (!reader.LibzipMasks(&masked)) throw KWFxZipException("Zip archive inconsistent");
    return masked;
}

} // namespace

void KWFxZipArchive::Open(const char* utf8Path, int mode) {
    MallocFailureAsError([&] { OpenPath(utf8Path, mode); });
}

void KWFxZipArchive::OpenPath(const char* utf8Path, int mode) {
    if (m_zip) throw KWFxZipException("Archive already opened");
    if (mode != OPEN && mode != OPEN_READONLY && mode != CREATE) throw KWFxZipException("Invalid open mode");
    // A created archive is written under a new name and replaces the file
    // at the path only when the close succeeds.
    const KWFxZipTarget::Kind kind = mode == CREATE ? KWFxZipTarget::CREATE
                                     : mode == OPEN ? KWFxZipTarget::APPEND
                                                    : KWFxZipTarget::READ;
    std::unique_ptr<KWFxZipTarget> target = KWFxZipTarget::Prepare(utf8Path, kind);
    // An existing archive is opened once: libzip reads a duplicate of the
    // descriptor that the direct reader reads. Both are closed on any way
    // out (memory running out included) until libzip and the reader take
    // them.
    HeldFd fd, shared;
    struct stat fileStat = {};
    std::vector<uint64_t> masked;
    if (mode != CREATE) {
        fd.Reset(open(target->Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (fd.Get() < 0)
            throw KWFxZipException(errno == ENOENT ? "No such file" : ErrnoText("Can't open file", errno));
        if (fstat(fd.Get(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) throw KWFxZipException("Not a regular file");
        m_archiveBytes = static_cast<uint64_t>(fileStat.st_size);
        shared.Reset(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
        if (shared.Get() < 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
        const int probe = fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0);
        if (probe < 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
        masked = LibzipMasks(KWFxZipReader(probe, fileStat));
    }
    zip_error_t ze;
    zip_error_init(&ze);
    const std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> finished(&ze, &zip_error_fini);
    // A created archive starts as the empty one.
    zip* archive =
        mode == CREATE ? OpenBytes(kEmptyArchive, sizeof(kEmptyArchive), &ze)
                       : OpenShared(shared, fileStat, std::move(masked), &ze);
    if (!archive) throw KWFxZipException(ZipErrorText(&ze));
    m_zip = archive;
    try {
        m_target = std::move(target);
        m_readOnly = mode == OPEN_READONLY;
        m_changed = mode == CREATE;
        if (mode == CREATE) m_archiveBytes = 0;
        LoadDirectory(fd.Take(), mode == CREATE ? nullptr : &fileStat);
        if (!m_readOnly) StartDirect();
    } catch (...) {
        Discard();
        throw;
    }
}

void KWFxZipArchive::Open(KWFxZipMemFile* memFile, int mode) {
    MallocFailureAsError([&] { OpenMemory(memFile, mode); });
}

void KWFxZipArchive::OpenMemory(KWFxZipMemFile* memFile, int mode) {
    if (m_zip) throw KWFxZipException("Archive already opened");
    if (!memFile) throw KWFxZipException("No memory file");
    if (mode != OPEN && mode != OPEN_READONLY && mode != CREATE) throw KWFxZipException("Invalid open mode");
    // The memory file keeps its bytes until a close completes the new image.
    const std::vector<unsigned char>& bytes = memFile->GetData();
    std::vector<uint64_t> masked;
    if (mode != CREATE) masked = LibzipMasks(KWFxZipReader(bytes.data(), bytes.size()));
    zip_error_t ze;
    zip_error_init(&ze);
    zip* archive = mode == CREATE ? OpenBytes(kEmptyArchive, sizeof(kEmptyArchive), &ze)
                                  : OpenImage(bytes.data(), bytes.size(), std::move(masked), &ze);
    if (!archive) {
        std::string text = ZipErrorText(&ze);
        zip_error_fini(&ze);
        throw KWFxZipException(text);
    }
    zip_error_fini(&ze);
    m_zip = archive;
    m_memFile.Reset(memFile);
    m_readOnly = mode == OPEN_READONLY;
    m_changed = mode == CREATE;
    m_archiveBytes = mode == CREATE ? 0 : bytes.size();
    try {
        LoadDirectory(-1, nullptr);
        if (!m_readOnly) StartDirect();
    } catch (...) {
        Discard();
        throw;
    }
}

void KWFxZipArchive::LoadDirectory(int fd, const struct stat* seen) {
    // Closed on the way out unless the reader took it.
    std::unique_ptr<int, void (*)(int*)> held(fd >= 0 ? &fd : nullptr, [](int* f) { close(*f); });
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
        m_entries.push_back(std::move(e));
        LinkName(m_entries.size() - 1);
    }
    CountLiveSlots();
    held.release();
    StartReader(fd, seen);
}

namespace {

// libzip's record of the entry is the direct reader's, field by field.
bool Agrees(zip* archive, zip_uint64_t index, const KWFxZipReader::Record& r) {
    zip_stat_t st;
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) return false;
    const zip_uint64_t needed =
        ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & needed) != needed || !st.name) return false;
    // libzip sets no CRC aside only for some WinZip AES entries.
    const bool crcAgrees = (st.valid & ZIP_STAT_CRC) ? st.crc == r.crc : r.aesStrength != 0;
    zip_uint16_t encryption = ZIP_EM_NONE;
    if (r.flags & 0x0001) {
        static const zip_uint16_t aes[] = {ZIP_EM_AES_128, ZIP_EM_AES_192, ZIP_EM_AES_256};
        encryption = (r.flags & 0x0040) ? ZIP_EM_UNKNOWN : r.aesStrength ? aes[r.aesStrength - 1] : ZIP_EM_TRAD_PKWARE;
    }
    return std::strlen(st.name) == r.name.size() && std::memcmp(st.name, r.name.data(), r.name.size()) == 0 &&
           st.comp_method == r.method && st.encryption_method == encryption && crcAgrees && st.size == r.size &&
           st.comp_size == r.compressedSize;
}

} // namespace

// Entries are read from the archive's bytes where the central directory
// says they lie; the directory read here must be libzip's, record by record,
// or the archive is refused.
void KWFxZipArchive::StartReader(int fd, const struct stat* seen) {
    m_reader.reset();
    std::unique_ptr<KWFxZipReader> reader;
    // A created archive starts as the empty one, whatever the memory file
    // held.
    const bool created = m_changed;
    if (m_memFile) {
        if (fd >= 0) close(fd);
        if (m_entries.empty() && created) return;
        const std::vector<unsigned char>& image = m_memFile->GetData();
        reader.reset(new KWFxZipReader(image.data(), image.size()));
    } else {
        if (fd < 0 || !seen) {
            if (fd >= 0) close(fd);
            if (m_entries.empty()) return;
            throw KWFxZipException("Zip archive inconsistent");
        }
        try {
            reader.reset(new KWFxZipReader(fd, *seen));
        } catch (...) {
            close(fd);
            throw;
        }
    }
    // The checks a close runs over what it wrote too. With no entry to
    // check, the end record's comment must end the file, as libzip's
    // consistency check wanted it.
    reader->CheckAsOpen(!m_entries.empty());
    if (m_entries.empty()) return;
    if (reader->GetCount() != m_entries.size()) throw KWFxZipException("Zip archive inconsistent");
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!Agrees(m_zip, static_cast<zip_uint64_t>(i), reader->GetRecord(i)))
            throw KWFxZipException("Zip archive inconsistent");
    m_reader = std::move(reader);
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
        // The entries written from here on are the live ones, in order.
        CompactSlots();
        for (Entry& e : m_entries) {
            if (!e.pending) continue;
            WaitReady(*e.pending);
            if (!e.pending->error.empty()) throw KWFxZipException(e.pending->error);
        }
        PlaceInOrder();
        if (!m_unplaced.empty()) throw KWFxZipException("Zip archive inconsistent");
        for (Entry& e : m_entries)
            if (e.pending && !e.pending->error.empty()) throw KWFxZipException(e.pending->error);
        if (m_changed) {
            CloseGaps();
            PlaceHeld();
            WriteDirectory();
        }
        zip_discard(m_zip);
        m_zip = nullptr;
    } catch (const KWFxZipException&) {
        Discard();
        throw;
    } catch (...) {
        // Memory ran out: reported as any failure to complete the archive.
        Discard();
        throw KWFxZipException("Malloc failure");
    }
    std::string error;
    try {
        if (m_changed) {
            WriteBack();
            if (m_target) m_target->Commit();
        }
    } catch (const KWFxZipException& e) {
        error = e.GetErrorDescription();
    } catch (const std::exception&) {
        // Memory ran out (an image too large for this process included):
        // the archive object is reset as after any failed commit.
        error = "Malloc failure";
    }
    Reset();
    if (!error.empty()) throw KWFxZipException(error);
}

// After the archive is complete: a memory file's new image is read back
// from its file into the memory file, which then holds it.
void KWFxZipArchive::WriteBack() {
    if (!m_memFile) return;
    if (m_spill->end > static_cast<uint64_t>(PTRDIFF_MAX)) throw std::bad_alloc();
    std::vector<unsigned char> image(static_cast<size_t>(m_spill->end));
    if (!image.empty() && !ReadAll(m_spill->fd, image.data(), image.size(), 0))
        throw KWFxZipException(ErrnoText("Can't read the new archive image", errno));
    // The reader may look at the old image until here.
    m_reader.reset();
    m_memFile->GetData().swap(image);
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
        if (e.pending) WaitSettled(*e.pending);
    m_entries.clear();
    m_byName.clear();
    m_removedSlots = 0;
    m_live.clear();
    m_sorted.clear();
    m_sortedMade = false;
    m_streamOpen = false;
    m_streamData = std::vector<unsigned char>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_memoryUsed = 0;
        m_toSpill.clear();
        m_spill.reset();
        m_holdSpill.reset();
        m_unplaced.clear();
        m_direct = false;
        m_gaps = false;
        m_pieceBuffers.clear();
    }
    m_reader.reset();
    m_memFile.Reset();
    m_target.reset();
    m_readOnly = false;
    m_changed = false;
}
