#include "KWFxZipArchive_p.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace kwfxzip {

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

} // namespace kwfxzip

using namespace kwfxzip;

void KWFxZipArchive::SetWorkerCount(int count) {
    if (count < 0) count = 0;
    if (count == m_workerCount) return;
    // Finish what the old pool holds before its size changes.
    for (Entry& e : m_entries)
        if (e.pending) WaitReady(*e.pending);
    StopWorkers();
    m_workerCount = count;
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

void KWFxZipArchive::SpillQueue::push_back(const std::shared_ptr<Pending>& pending) noexcept {
    // Already in it (linked on, or the last).
    if (pending->queuedNext || m_tail == pending.get()) return;
    if (m_tail)
        m_tail->queuedNext = pending;
    else
        m_head = pending;
    m_tail = pending.get();
}

std::shared_ptr<KWFxZipArchive::Pending> KWFxZipArchive::SpillQueue::pop_front() noexcept {
    std::shared_ptr<Pending> first = std::move(m_head);
    if (first) m_head = std::move(first->queuedNext);
    if (!m_head) m_tail = nullptr;
    return first;
}

// One by one: a chain let go at once would be freed recursively.
void KWFxZipArchive::SpillQueue::clear() noexcept {
    while (m_head) pop_front();
}

void KWFxZipArchive::StartWorkers() {
    if (!m_workers.empty() || m_workerCount <= 0) return;
    m_stopping = false;
    try {
        for (int i = 0; i < m_workerCount; ++i) m_workers.emplace_back([this] { WorkerLoop(); });
    } catch (const std::exception&) {
        // No more threads to be had (a thread limit, or memory): those
        // started do the work, or the caller's thread when none could be.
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

// Under the mutex: the next entry, or the next piece of a pieced entry, to
// compress.
bool KWFxZipArchive::TakeWork(std::shared_ptr<Pending>* job, size_t* piece) {
    if (m_queue.empty()) return false;
    *job = m_queue.front();
    *piece = SIZE_MAX;
    Pending& p = **job;
    // A pieced entry leaves the queue with its last piece.
    if (!p.pieces.empty()) *piece = p.nextPiece++;
    if (p.pieces.empty() || p.nextPiece == p.pieces.size()) {
        m_queue.pop_front();
        m_queuedBytes -= static_cast<size_t>(p.size);
    }
    return true;
}

void KWFxZipArchive::RunWork(const std::shared_ptr<Pending>& job, size_t piece, Tools& tools) {
    // Nothing leaves a worker: a job that throws all the same fails its
    // entry, and whoever waits for it is woken.
    try {
        if (piece != SIZE_MAX)
            CompressPiece(job, piece, tools);
        else
            Compress(job, tools);
    } catch (const KWFxZipException& e) {
        FailWork(job, piece, e.GetErrorDescription().c_str());
    } catch (...) {
        FailWork(job, piece, "Malloc failure");
    }
}

void KWFxZipArchive::FailWork(const std::shared_ptr<Pending>& job, size_t piece, const char* error) noexcept {
    Pending& p = *job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            if (p.error.empty()) p.error = error;
        } catch (...) {
            // Fits the string's own room: assigning it allocates nothing.
            p.error = "Malloc failure";
        }
        if (piece == SIZE_MAX) {
            if (p.pieces.empty()) {
                p.compressedSize = 0;
                p.ready = true;
                // Written directly, the entries after it are placed once
                // the caller's thread passes it.
                if (m_direct) m_toSpill.push_back(job);
            }
        } else if (piece < p.pieces.size() && !p.pieces[piece].done) {
            KWFxZipPiece& failed = p.pieces[piece];
            failed.out = Buffer();
            failed.size = 0;
            failed.done = true;
            // Passed on as any piece; the error fails the entry.
            if (p.sealed && !p.sealing && p.pieces[p.nextSeal].done) {
                for (; p.nextSeal < p.pieces.size() && p.pieces[p.nextSeal].done; ++p.nextSeal)
                    p.pieces[p.nextSeal].sealed = true;
            }
            if (!p.outQueued && p.nextOut < p.pieces.size() &&
                (p.sealed ? p.pieces[p.nextOut].sealed : p.pieces[p.nextOut].done)) {
                m_toSpill.push_back(job);
                p.outQueued = true;
            }
        }
    }
    m_workDone.notify_all();
}

void KWFxZipArchive::WorkerLoop() {
    // Its tools are empty until a job needs them: making them allocates
    // nothing.
    Tools tools;
    for (;;) {
        std::shared_ptr<Pending> job;
        size_t piece = SIZE_MAX;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workAvailable.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (!TakeWork(&job, &piece)) break;
        }
        m_workDone.notify_all();
        RunWork(job, piece, tools);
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
    try {
        if (!in && p.fill && out.data()) {
            if (!tools.filled.data()) tools.filled = Buffer(kwfxpieces::kPieceSize);
            if (tools.filled.data()) {
                (*p.fill)(tools.filled.data(), offset, n);
                in = tools.filled.data();
            }
        }
        if (in && out.data()) {
            crc = static_cast<uint32_t>(libdeflate_crc32(0, in, n));
            size = tools.fast.Compress(in, n, last, out.data(), out.size);
        }
    } catch (const std::bad_alloc&) {
        // A piece without bytes and buffer fails its entry as "Malloc
        // failure".
        size = 0;
        out = Buffer();
    }
    bool seal = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        KWFxZipPiece& piece = p.pieces[index];
        piece.out = std::move(out);
        piece.size = size;
        piece.crc = crc;
        piece.done = true;
        if (p.sealed) {
            seal = !p.sealing && p.pieces[p.nextSeal].done;
            if (seal) p.sealing = true;
        } else if (!p.outQueued && index == p.nextOut) {
            p.outQueued = true;
            m_toSpill.push_back(pending);
        }
    }
    m_workDone.notify_all();
    if (seal) SealPieces(pending);
}

// On the thread that found the next piece to seal compressed: it and the
// compressed pieces after it are encrypted in place and taken into the MAC,
// in order (the counter stream and the MAC run on across the pieces), and
// handed on to the caller's thread.
void KWFxZipArchive::SealPieces(const std::shared_ptr<Pending>& pending) {
    Pending& p = *pending;
    for (;;) {
        KWFxZipPiece* piece;
        size_t index;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            index = p.nextSeal;
            piece = &p.pieces[index];
        }
        const bool last = index + 1 == p.pieces.size();
        const char* error = nullptr;
        try {
            if (index == 0) {
                p.sealer.reset(new AesSealStream);
                if (!p.sealer->Begin(p.password, p.sealHeader)) error = "Encryption error";
            }
            if (!error && p.sealer && !p.sealer->Update(piece->out.data(), piece->size)) error = "Encryption error";
            if (!error && last && p.sealer && !p.sealer->Finish(p.sealMac)) error = "Encryption error";
        } catch (const std::bad_alloc&) {
            error = "Malloc failure";
        }
        // A sealer that failed seals nothing more.
        if (error || last) p.sealer.reset();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (error && !p.sealError) p.sealError = error;
            piece->sealed = true;
            ++p.nextSeal;
            if (!p.outQueued && p.nextOut < p.pieces.size() && p.pieces[p.nextOut].sealed) {
                p.outQueued = true;
                m_toSpill.push_back(pending);
            }
            if (p.nextSeal == p.pieces.size() || !p.pieces[p.nextSeal].done) {
                p.sealing = false;
                break;
            }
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
        // Memory ran out here: the entry fails as "Malloc failure", and the
        // pieces still go on to the end, so that the entry becomes ready.
        bool failed = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            try {
                error = !p.error.empty() ? p.error : p.sealError ? p.sealError : "";
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            if (p.nextOut < p.pieces.size() && (p.sealed ? p.pieces[p.nextOut].sealed : p.pieces[p.nextOut].done))
                piece = &p.pieces[p.nextOut];
            if (!piece) {
                p.outQueued = false;
                return;
            }
        }
        const size_t index = p.nextOut;
        const size_t n = std::min(kwfxpieces::kPieceSize, static_cast<size_t>(p.size) - index * kwfxpieces::kPieceSize);
        const bool last = index + 1 == p.pieces.size();
        try {
            if (!failed && error.empty() && piece->size == 0)
                error = piece->out.data() ? "Compression error" : "Malloc failure";
            // Sealed pieces come with the header before the first and the MAC
            // after the last.
            if (!failed && error.empty() && index == 0 && p.sealed)
                AppendOut(p, p.sealHeader, sizeof(p.sealHeader), index, &error);
            if (!failed && error.empty() && AppendOut(p, piece->out.data(), piece->size, index, &error))
                p.pieceSizes.push_back(static_cast<uint32_t>(piece->size));
            if (!failed && error.empty() && last && p.sealed) AppendOut(p, p.sealMac, sizeof(p.sealMac), index, &error);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        p.crc = index == 0 ? piece->crc : kwfxpieces::Crc32Combine(p.crc, piece->crc, n);

        std::lock_guard<std::mutex> lock(m_mutex);
        if (piece->out.data()) {
            try {
                m_pieceBuffers.push_back(std::move(piece->out));
            } catch (const std::bad_alloc&) {
                piece->out = Buffer();
            }
        }
        piece->size = 0;
        ++p.nextOut;
        if (p.error.empty() && (failed || !error.empty())) {
            try {
                p.error = failed ? "Malloc failure" : error;
            } catch (const std::bad_alloc&) {
                // Fits the string's own room: assigning it allocates nothing.
                p.error = "Malloc failure";
            }
        }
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
    // encryption of a sealed entry, and are encrypted here; within the memory
    // budget they are copied into a vector of their exact size, beyond it the
    // buffer waits for the caller's thread to write it to the spill file.
    const size_t inSize = p.input.size;
    const size_t front = p.sealed ? kAesSalt + kAesVerifier : 0;
    const size_t overhead = p.sealed ? kAesOverhead : 0;
    Buffer deflated;
    const unsigned char* out = nullptr;
    size_t outSize = 0;
    std::string error;
    bool inMemory = false;
    // Memory running out on the way is tried once more (the entry's input
    // is still whole here): an allocation that failed once must not cost
    // the whole session at the close.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            if (error != "Malloc failure") break;
            if (inMemory) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_memoryUsed -= outSize;
            }
            std::vector<unsigned char>().swap(p.data);
            deflated = Buffer();
        }
        out = p.input.data();
        outSize = inSize;
        error.clear();
        inMemory = false;
        try {
            p.crc = static_cast<uint32_t>(libdeflate_crc32(0, p.input.data(), inSize));
            if (p.deflate) {
                // Level 1: igzip, a whole entry being one piece.
                const bool fast = p.level == 1;
                Compressor& slot = tools.compressors[p.level];
                if (!fast && !slot) slot.reset(libdeflate_alloc_compressor(p.level));
                libdeflate_compressor* c = slot.get();
                const size_t bound = fast ? kwfxpieces::FastDeflateBound(inSize)
                                     : c  ? libdeflate_deflate_compress_bound(c, inSize)
                                          : 0;
                if (fast || c) deflated = Buffer(bound + overhead);
                if (!fast && !c) {
                    // libdeflate fails to make one only when memory runs out.
                    error = "Malloc failure";
                } else if (!deflated.data()) {
                    error = "Malloc failure";
                } else {
                    outSize =
                        fast ? tools.fast.Compress(p.input.data(), inSize, true, deflated.data() + front, bound)
                             : libdeflate_deflate_compress(c, p.input.data(), inSize, deflated.data() + front, bound);
                    if (outSize == 0 && inSize > 0) error = "Compression error";
                    // Sealed entries are stored encrypted (the writer copies them
                    // as they are): their frame around the deflated bytes.
                    out = deflated.data();
                    outSize += overhead;
                }
            } else if (p.sealed) {
                // Stored, encrypted here: the bytes in their frame.
                deflated = Buffer(inSize + overhead);
                if (!deflated.data()) {
                    error = "Malloc failure";
                } else {
                    if (inSize > 0) std::memcpy(deflated.data() + front, p.input.data(), inSize);
                    out = deflated.data();
                    outSize = inSize + overhead;
                }
            }

            // A sealed entry is encrypted here, on the compressing thread, wherever
            // its bytes go next.
            if (error.empty() && p.sealed && !AesSeal(p.password, deflated.data(), outSize - overhead))
                error = "Encryption error";

            // Room in memory is taken under the lock; the bytes are copied outside
            // it.
            if (error.empty()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if ((!m_direct || p.hold) && m_memoryUsed + outSize <= m_memoryBudget) {
                    m_memoryUsed += outSize;
                    inMemory = true;
                }
            }
            if (inMemory) p.data.assign(out, out + outSize);
            if (!inMemory && error.empty()) p.held = std::move(deflated.data() ? deflated : p.input);
        } catch (const std::bad_alloc&) {
            error = "Malloc failure";
        }
    }
    deflated = Buffer();
    // A worker that ran out of memory twice (or whose sealing failed: with
    // good keys only OpenSSL's allocations fail) leaves the entry, its
    // input whole, to the caller's thread, which compresses it the next time
    // it waits on the workers: a failure then belongs to the call that runs
    // out, not to an add that returned long before.
    if ((error == "Malloc failure" || error == "Encryption error") && &tools != m_tools.get()) {
        std::vector<unsigned char>().swap(p.data);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (inMemory) m_memoryUsed -= outSize;
        p.retry = true;
        m_toSpill.push_back(pending);
        m_workDone.notify_all();
        return;
    }
    p.input = Buffer();

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (inMemory && !error.empty()) m_memoryUsed -= outSize;
        p.compressedSize = error.empty() ? outSize : 0;
        p.error = error;
        p.ready = true;
        // Written directly, every entry goes through the caller's thread.
        if (p.held.data() || m_direct) m_toSpill.push_back(pending);
        m_workDone.notify_all();
    }
    if (m_workerCount <= 0) WriteHeld();
}

void KWFxZipArchive::Submit(const std::shared_ptr<Pending>& pending) {
    StartWorkers();
    if (m_workerCount <= 0) {
        Compress(pending, *m_tools);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(pending);
        m_queuedBytes += static_cast<size_t>(pending->size);
    }
    // Every worker may take a piece of a pieced entry.
    if (pending->pieces.size() > 1)
        m_workAvailable.notify_all();
    else
        m_workAvailable.notify_one();
}

void KWFxZipArchive::WaitReady(Pending& pending) {
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitWriting(lock, [&] { return pending.ready; });
}

// For a release: whatever the writes of the bytes the workers leave throw on
// the way (each takes its bytes out of the list first, and fails its entry),
// the wait goes on until the workers are done with the entry.
void KWFxZipArchive::WaitSettled(Pending& pending) noexcept {
    for (;;) {
        try {
            WaitReady(pending);
            return;
        } catch (...) {}
    }
}
