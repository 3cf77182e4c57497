#include "KWFxZipArchive_p.h"

#include "KWFxZipReader.h"
#include "KWFxZipTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace kwfxzip {

std::string ZipErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "Unknown error";
}

} // namespace kwfxzip

using namespace kwfxzip;

namespace {

// Every local header is checked against its directory entry when the archive
// is opened: entries that point past the data, at cut headers or at another
// entry's bytes are refused there rather than served.
int OpenFlags(int mode) {
    return (mode == KWFxZipArchive::OPEN_READONLY ? ZIP_RDONLY : 0) | ZIP_CHECKCONS;
}

// The archive file as libzip sees it: an existing archive is read from the
// file opened once (fd), which the direct reader reads too, so both see the
// same file whatever happens to the path; writes go to the target's new file
// (see KWFxZipTarget), which replaces the archive only after libzip's close;
// the writes of the close, which libzip hands over in small chunks, are
// gathered into large ones.
struct GatheringFile {
    zip_source_t* file = nullptr;
    KWFxZipTarget* target = nullptr;
    int out = -1; // the new file while libzip writes it
    uint64_t at = 0; // where the gathered bytes go
    uint64_t end = 0;
    std::vector<unsigned char> gathered;
    zip_error_t error;
    int fd = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    time_t mtime = 0;

    static const size_t kGather = 1u << 20;

    GatheringFile() { zip_error_init(&error); }
    GatheringFile(const GatheringFile&) = delete;
    GatheringFile& operator=(const GatheringFile&) = delete;
    ~GatheringFile() {
        if (file) zip_source_free(file);
        if (fd >= 0) close(fd);
        zip_error_fini(&error);
    }

    zip_int64_t Read(void* data, zip_uint64_t len) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(len, size - std::min(size, position)));
        if (n > 0 && !ReadAll(fd, data, n, position)) {
            zip_error_set(&error, ZIP_ER_READ, errno);
            return -1;
        }
        position += n;
        return static_cast<zip_int64_t>(n);
    }

    int Failed() {
        zip_error_t* inner = zip_source_error(file);
        zip_error_set(&error, zip_error_code_zip(inner), zip_error_code_system(inner));
        return -1;
    }

    bool Put(const void* data, size_t len) {
        if (out < 0 || !WriteAll(out, data, len, at)) {
            zip_error_set(&error, ZIP_ER_WRITE, out < 0 ? EBADF : errno);
            return false;
        }
        at += len;
        end = std::max(end, at);
        return true;
    }

    bool Flush() {
        const bool ok = gathered.empty() || Put(gathered.data(), gathered.size());
        gathered.clear();
        return ok;
    }

    zip_int64_t Write(const void* data, zip_uint64_t len) {
        if (gathered.size() + len > kGather && !Flush()) return -1;
        if (len >= kGather) return Put(data, static_cast<size_t>(len)) ? static_cast<zip_int64_t>(len) : -1;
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

    bool Begin() {
        gathered.clear();
        at = end = 0;
        try {
            if (!target) throw KWFxZipException("");
            out = target->Output();
        } catch (const std::exception&) {
            // Nothing escapes into libzip.
            zip_error_set(&error, ZIP_ER_TMPOPEN, errno);
            return false;
        }
        return true;
    }

    bool SeekWrite(zip_int64_t offset, int whence) {
        if (!Flush()) return false;
        const uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? at : end;
        if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) ||
            (offset < 0 && static_cast<uint64_t>(-(offset + 1)) >= base)) {
            zip_error_set(&error, ZIP_ER_INVAL, 0);
            return false;
        }
        at = base + static_cast<uint64_t>(offset);
        return true;
    }

    void Drop() {
        gathered.clear();
        out = -1;
        if (target) target->DropOutput();
    }
};

zip_int64_t GatheringFileCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    GatheringFile* g = static_cast<GatheringFile*>(userdata);
    const bool opened = g->fd >= 0;
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        if (opened) {
            g->position = 0;
            return 0;
        }
        return zip_source_open(g->file) < 0 ? g->Failed() : 0;
    case ZIP_SOURCE_READ: {
        if (opened) return g->Read(data, len);
        const zip_int64_t n = zip_source_read(g->file, data, len);
        return n < 0 ? g->Failed() : n;
    }
    case ZIP_SOURCE_CLOSE:
        if (opened) return 0;
        return zip_source_close(g->file) < 0 ? g->Failed() : 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) {
            zip_error_set(&g->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        if (opened) {
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = g->size;
            st->mtime = g->mtime;
            return static_cast<zip_int64_t>(sizeof(zip_stat_t));
        }
        return zip_source_stat(g->file, static_cast<zip_stat_t*>(data)) < 0
                   ? g->Failed()
                   : static_cast<zip_int64_t>(sizeof(zip_stat_t));
    }
    case ZIP_SOURCE_SEEK: {
        if (opened) {
            const zip_int64_t at = zip_source_seek_compute_offset(g->position, g->size, data, len, &g->error);
            if (at < 0) return -1;
            g->position = static_cast<uint64_t>(at);
            return 0;
        }
        zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &g->error);
        if (!args) return -1;
        return zip_source_seek(g->file, args->offset, args->whence) < 0 ? g->Failed() : 0;
    }
    case ZIP_SOURCE_TELL: {
        if (opened) return static_cast<zip_int64_t>(g->position);
        const zip_int64_t at = zip_source_tell(g->file);
        return at < 0 ? g->Failed() : at;
    }
    case ZIP_SOURCE_BEGIN_WRITE:
        return g->Begin() ? 0 : -1;
    case ZIP_SOURCE_WRITE:
        return g->Write(data, len);
    case ZIP_SOURCE_SEEK_WRITE: {
        zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &g->error);
        if (!args) return -1;
        return g->SeekWrite(args->offset, args->whence) ? 0 : -1;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(g->at + g->gathered.size());
    case ZIP_SOURCE_COMMIT_WRITE:
        // The target puts the new file in place after libzip's close.
        if (!g->Flush()) return -1;
        g->out = -1;
        return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        g->Drop();
        return 0;
    case ZIP_SOURCE_REMOVE:
        // An archive left without entries: the empty archive takes its
        // place as any new one does.
        if (!g->Begin() || g->Write(kEmptyArchive, sizeof(kEmptyArchive)) < 0 || !g->Flush()) {
            g->Drop();
            return -1;
        }
        g->out = -1;
        return 0;
    case ZIP_SOURCE_ACCEPT_EMPTY:
        // As the file source: an empty file is not an archive.
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&g->error, data, len);
    case ZIP_SOURCE_FREE: {
        // libzip's last call: the context goes with it.
        const std::unique_ptr<GatheringFile> last(g);
        return 0;
    }
    case ZIP_SOURCE_SUPPORTS:
        if (!g->target)
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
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

// The archive at path, opened through a gathering file source; an existing
// archive is read from fd (the source's from now on), and written to target
// when one is given.
zip* OpenGathering(const char* path, int flags, int fd, KWFxZipTarget* target, zip_error_t* error) {
    std::unique_ptr<GatheringFile> g(new GatheringFile);
    g->fd = fd;
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            zip_error_set(error, ZIP_ER_READ, errno);
            return nullptr;
        }
        g->size = static_cast<uint64_t>(st.st_size);
        g->mtime = st.st_mtime;
    } else {
        g->file = zip_source_file_create(path, 0, -1, error);
        if (!g->file) return nullptr;
    }
    g->target = target;
    zip_source_t* source = zip_source_function_create(&GatheringFileCallback, g.get(), error);
    if (!source) return nullptr;
    // From here libzip owns the context and frees it through the callback.
    g.release();
    zip* archive = zip_open_from_source(source, flags, error);
    if (!archive) zip_source_free(source);
    return archive;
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
    const std::string& zipPath = target->ZipPath();
    // An existing archive is opened once: libzip reads a duplicate of the
    // descriptor that the direct reader reads.
    int fd = -1, shared = -1;
    if (mode != CREATE) {
        fd = open(zipPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) throw KWFxZipException(errno == ENOENT ? "No such file" : ErrnoText("Can't open file", errno));
        struct stat fileStat;
        if (fstat(fd, &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) {
            close(fd);
            throw KWFxZipException("Not a regular file");
        }
        m_archiveBytes = static_cast<uint64_t>(fileStat.st_size);
        shared = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (shared < 0) {
            const int err = errno;
            close(fd);
            throw KWFxZipException(ErrnoText("Can't open file", err));
        }
    }
    zip_error_t ze;
    zip_error_init(&ze);
    zip* archive = OpenGathering(zipPath.c_str(), OpenFlags(mode) | (mode == CREATE ? ZIP_CREATE | ZIP_EXCL : 0),
                                 shared, mode == OPEN_READONLY ? nullptr : target.get(), &ze);
    if (!archive) {
        if (fd >= 0) close(fd);
        std::string text = ZipErrorText(&ze);
        zip_error_fini(&ze);
        throw KWFxZipException(text);
    }
    zip_error_fini(&ze);
    m_zip = archive;
    m_path = zipPath;
    m_target = std::move(target);
    m_readOnly = mode == OPEN_READONLY;
    if (mode == CREATE) m_archiveBytes = 0;
    try {
        LoadDirectory(fd);
        if (mode == CREATE) StartDirect();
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
    m_zip = archive;
    m_memSource = source;
    m_memFile.Reset(memFile);
    m_path.clear();
    m_readOnly = mode == OPEN_READONLY;
    m_archiveBytes = bytes.size();
    try {
        LoadDirectory(-1);
    } catch (...) {
        Discard();
        throw;
    }
}

void KWFxZipArchive::LoadDirectory(int fd) {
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
        m_byName.emplace(e.name, m_entries.size());
        m_entries.push_back(std::move(e));
    }
    held.release();
    StartReader(fd);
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
           st.comp_method == r.method && st.encryption_method == encryption && crcAgrees &&
           st.size == r.size && st.comp_size == r.compressedSize;
}

} // namespace

// Entries are read from the archive's bytes where the central directory
// says they lie; the directory read here must be libzip's, record by record,
// or the archive is refused.
void KWFxZipArchive::StartReader(int fd) {
    m_reader.reset();
    std::unique_ptr<KWFxZipReader> reader;
    if (m_memFile) {
        if (fd >= 0) close(fd);
        if (m_entries.empty()) return;
        const std::vector<unsigned char>& image = m_memFile->GetData();
        reader.reset(new KWFxZipReader(image.data(), image.size()));
    } else {
        if (fd < 0 || m_entries.empty()) {
            if (fd >= 0) close(fd);
            if (m_entries.empty()) return;
            throw KWFxZipException("Zip archive inconsistent");
        }
        reader.reset(new KWFxZipReader(fd, m_archiveBytes));
    }
    if (!reader->LoadDirectory() || reader->GetCount() != m_entries.size())
        throw KWFxZipException("Zip archive inconsistent");
    reader->CheckEntriesApart();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!Agrees(m_zip, static_cast<zip_uint64_t>(i), reader->GetRecord(i)))
            throw KWFxZipException("Zip archive inconsistent");
    m_reader = std::move(reader);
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

    SourceContext() { zip_error_init(&error); }
    SourceContext(const SourceContext&) = delete;
    SourceContext& operator=(const SourceContext&) = delete;
    ~SourceContext() { zip_error_fini(&error); }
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
    case ZIP_SOURCE_FREE: {
        // libzip's last call: the context goes with it.
        const std::unique_ptr<SourceContext> last(ctx);
        return 0;
    }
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
        if (m_direct) {
            PlaceInOrder();
            if (!m_unplaced.empty()) throw KWFxZipException("Zip archive inconsistent");
            for (Entry& e : m_entries)
                if (!e.pending->error.empty()) throw KWFxZipException(e.pending->error);
            WriteDirectory();
            zip_discard(m_zip);
            m_zip = nullptr;
        }
        for (Entry& e : m_entries) {
            if (!e.pending || m_direct) continue;
            std::unique_ptr<SourceContext> ctx(new SourceContext);
            ctx->pending = e.pending;
            ctx->spill = m_spill.get();
            zip_source* source = zip_source_function(m_zip, &SourceCallback, ctx.get());
            if (!source) ThrowZipError(m_zip, "");
            // From here libzip owns the context and frees it through the callback.
            ctx.release();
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
            // libzip encrypts these with OpenSSL of its own accord.
            if (p.encrypt && !p.sealed && !CryptoReady())
                throw KWFxZipException(std::string("Cannot encrypt: ") + CryptoUnavailable());
            zip_uint64_t zi = static_cast<zip_uint64_t>(index);
            if (zip_set_file_compression(m_zip, zi, p.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
                zip_file_set_mtime(m_zip, zi, p.mtime, 0) != 0 ||
                zip_file_set_encryption(m_zip, zi, p.encrypt ? ZIP_EM_AES_256 : ZIP_EM_NONE,
                                        p.encrypt && !p.sealed ? p.password.c_str() : nullptr) != 0)
                ThrowZipError(m_zip, "");
            SetPiecesField(zi, e.zipIndex >= 0, p.pieceSizes);
        }
        if (m_zip && zip_close(m_zip) != 0) ThrowZipError(m_zip, "");
        // libzip has freed the archive.
        m_zip = nullptr;
        // The new file libzip wrote, if it wrote one (an archive without
        // changes is not written), before it takes the archive's place.
        if (!m_direct && m_target && m_target->Written() >= 0) MarkAesFile(m_target->Written());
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
        WriteBack();
        if (m_target) m_target->Commit();
    } catch (const KWFxZipException& e) {
        error = e.GetErrorDescription();
    } catch (const std::bad_alloc&) {
        // The archive object is reset as after any failed commit.
        error = "Malloc failure";
    }
    Reset();
    if (!error.empty()) throw KWFxZipException(error);
}

// The AES entries of the file libzip has just written get the vendor version
// that their CRC calls for, before the target syncs the file and puts it in
// place. Best effort: an entry left AE-2 with its CRC reads everywhere as
// well.
void KWFxZipArchive::MarkAesFile(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        MarkAesCrcEntries([fd](uint64_t at, unsigned char* out, size_t n) { return ReadAll(fd, out, n, at); },
                          [fd](uint64_t at, const unsigned char* in, size_t n) { return WriteAll(fd, in, n, at); },
                          static_cast<uint64_t>(st.st_size));
}

// After a successful close: the new image goes back into the memory file;
// an archive left without entries is the empty archive.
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
        // Best effort, as for a file.
        MarkAesCrcEntries(
            [&](uint64_t at, unsigned char* out, size_t n) {
                if (at > image.size() || n > image.size() - at) return false;
                std::memcpy(out, image.data() + at, n);
                return true;
            },
            [&](uint64_t at, const unsigned char* in, size_t n) {
                if (at > image.size() || n > image.size() - at) return false;
                std::memcpy(image.data() + at, in, n);
                return true;
            },
            image.size());
        zip_source_free(m_memSource);
        m_memSource = nullptr;
        m_memFile->GetData().swap(image);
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
        if (e.pending) WaitSettled(*e.pending);
    m_entries.clear();
    m_byName.clear();
    m_streamOpen = false;
    m_streamData = std::vector<unsigned char>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_memoryUsed = 0;
        m_toSpill.clear();
        m_spill.reset();
        m_unplaced.clear();
        m_direct = false;
        m_pieceBuffers.clear();
    }
    m_reader.reset();
    if (m_memSource) zip_source_free(m_memSource);
    m_memSource = nullptr;
    m_memFile.Reset();
    m_path.clear();
    m_target.reset();
    m_readOnly = false;
}
