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

using namespace kwfxzip;

namespace {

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

} // namespace

void KWFxZipArchive::Open(const char* utf8Path, int mode) {
    MallocFailureAsError([&] { OpenPath(utf8Path, mode); });
}

void KWFxZipArchive::OpenPath(const char* utf8Path, int mode) {
    if (m_open) throw KWFxZipException("Archive already opened");
    if (mode != OPEN && mode != OPEN_READONLY && mode != CREATE) throw KWFxZipException("Invalid open mode");
    // A created archive is written under a new name and replaces the file
    // at the path only when the close succeeds.
    const KWFxZipTarget::Kind kind = mode == CREATE ? KWFxZipTarget::CREATE
                                     : mode == OPEN ? KWFxZipTarget::APPEND
                                                    : KWFxZipTarget::READ;
    std::unique_ptr<KWFxZipTarget> target = KWFxZipTarget::Prepare(utf8Path, kind);
    // An existing archive is opened once: the reader reads the descriptor
    // from then on, whatever happens to the path.
    std::unique_ptr<KWFxZipReader> reader;
    if (mode != CREATE) {
        HeldFd fd;
        fd.Reset(open(target->Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (fd.Get() < 0)
            throw KWFxZipException(errno == ENOENT ? "No such file" : ErrnoText("Can't open file", errno));
        struct stat fileStat = {};
        if (fstat(fd.Get(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode)) throw KWFxZipException("Not a regular file");
        m_archiveBytes = static_cast<uint64_t>(fileStat.st_size);
        reader.reset(new KWFxZipReader(fd.Get(), fileStat));
        fd.Take();
    }
    try {
        m_open = true;
        m_target = std::move(target);
        m_readOnly = mode == OPEN_READONLY;
        m_changed = mode == CREATE;
        if (mode == CREATE) m_archiveBytes = 0;
        LoadDirectory(std::move(reader));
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
    if (m_open) throw KWFxZipException("Archive already opened");
    if (!memFile) throw KWFxZipException("No memory file");
    if (mode != OPEN && mode != OPEN_READONLY && mode != CREATE) throw KWFxZipException("Invalid open mode");
    // The memory file keeps its bytes until a close completes the new image;
    // a created archive starts as the empty one, whatever it held.
    std::unique_ptr<KWFxZipReader> reader;
    if (mode != CREATE) {
        const std::vector<unsigned char>& bytes = memFile->GetData();
        reader.reset(new KWFxZipReader(bytes.data(), bytes.size()));
    }
    m_open = true;
    m_memFile.Reset(memFile);
    m_readOnly = mode == OPEN_READONLY;
    m_changed = mode == CREATE;
    m_archiveBytes = mode == CREATE ? 0 : memFile->GetData().size();
    try {
        LoadDirectory(std::move(reader));
        if (!m_readOnly) StartDirect();
    } catch (...) {
        Discard();
        throw;
    }
}

// Entries as the reader's records give them, in the directory's order.
void KWFxZipArchive::LoadDirectory(std::unique_ptr<KWFxZipReader> reader) {
    m_reader.reset();
    if (!reader) {
        CountLiveSlots();
        return;
    }
    const char* refusal = nullptr;
    if (!reader->Open(&refusal)) throw KWFxZipException(refusal ? refusal : "Zip archive inconsistent");
    const size_t count = reader->GetCount();
    m_entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const KWFxZipReader::Record& r = reader->GetRecord(i);
        Entry e;
        e.name = KWFxZipReader::EntryName(r);
        e.zipIndex = static_cast<int64_t>(i);
        e.size = r.size;
        e.compressedSize = r.compressedSize;
        e.compressionMethod = r.method;
        // An AE-2 entry of fewer than 20 bytes gives no CRC.
        e.hasCrc = !(r.aesStrength != 0 && r.aesVersion == 2 && r.size < 20);
        e.crc = r.crc;
        e.encryptionMethod = ENC_NONE;
        if (r.aesStrength != 0)
            e.encryptionMethod = r.aesStrength; // 1 to 3: AES-128, -192, -256
        else if (r.flags & 0x0001)
            e.encryptionMethod = (r.flags & 0x0040) ? 0xffff : 0; // strong encryption, traditional PKWARE
        m_entries.push_back(std::move(e));
        LinkName(m_entries.size() - 1);
    }
    CountLiveSlots();
    m_reader = std::move(reader);
}

void KWFxZipArchive::Close(int mode) {
    if (!m_open) return;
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
        m_open = false;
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
    m_open = false;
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
