#include "KWFxZipArchive_p.h"

#include "KWFxDeflatePieces.h"
#include "KWFxZipReader.h"
#include "KWFxZipTarget.h"
#include "KWHugePages.h"
#include "wvk/XmlDocument.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <system_error>

namespace {

using namespace kwfxzip;

// Whether the record's CRC is to be checked. Under WinZip AES a CRC of 0
// stands for none (AE-2); any other one must match the plain bytes, so that
// encrypted bytes moved under another entry's record do not read.
bool ChecksCrc(bool hasCrc, int encryptionMethod, uint32_t crc) {
    return hasCrc && (encryptionMethod == KWFxZipArchive::ENC_NONE || crc != 0);
}

// With a password set, an entry of the archive with contents must be
// encrypted: a plain entry put in place of an encrypted one would otherwise
// be read as genuine. Empty entries are written plain.
void RefusePlainEntry(const std::string& password, bool fromArchive, int encryptionMethod, uint64_t size) {
    if (!password.empty() && fromArchive && encryptionMethod == KWFxZipArchive::ENC_NONE && size > 0)
        throw KWFxZipException("Entry is not encrypted, although the archive is read with a password");
}

// SipHash-1-3 of the bytes under a 128-bit key.
uint64_t SipHash13(const uint64_t key[2], const unsigned char* bytes, size_t size) {
    uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull;
    uint64_t v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;
    auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13) ^ v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = rotl(v1, 17) ^ v2;
        v2 = rotl(v2, 32);
    };
    const size_t whole = size & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8) {
        const uint64_t m = Get64(bytes + i);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    uint64_t last = static_cast<uint64_t>(size) << 56;
    for (size_t i = whole; i < size; ++i) last |= static_cast<uint64_t>(bytes[i]) << (8 * (i - whole));
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// The key of the name maps: random, drawn at the first use in the process.
struct NameKey {
    uint64_t words[2];
    NameKey() {
        unsigned char bytes[16];
        if (RAND_bytes(bytes, sizeof(bytes)) == 1) {
            words[0] = Get64(bytes);
            words[1] = Get64(bytes + 8);
        } else {
            // Without OpenSSL's generator, what this run of the process
            // makes its own; never a failure.
            words[0] = reinterpret_cast<uintptr_t>(this) ^ static_cast<uint64_t>(getpid()) << 32;
            words[1] = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            try {
                std::random_device device;
                words[0] ^= static_cast<uint64_t>(device()) << 32 | device();
                words[1] ^= static_cast<uint64_t>(device()) << 32 | device();
            } catch (...) {
            }
        }
        OPENSSL_cleanse(bytes, sizeof(bytes));
    }
};

} // namespace

using namespace kwfxzip;

size_t KWFxZipArchive::NameHash::operator()(const std::string& name) const {
    static const NameKey key;
    return static_cast<size_t>(
        SipHash13(key.words, reinterpret_cast<const unsigned char*>(name.data()), name.size()));
}

KWFxZipMemFile::KWFxZipMemFile(const void* data, size_t size) {
    if (data && size > 0) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_data.assign(p, p + size);
    }
}

KWFxZipArchive::KWFxZipArchive()
    : m_workerCount(DefaultWorkerCount()), m_memoryBudget(kDefaultMemoryBudget), m_tools(new Tools) {}

KWFxZipArchive::~KWFxZipArchive() {
    if (m_open) Discard();
    StopWorkers();
    OPENSSL_cleanse(&m_password[0], m_password.size());
}

bool KWFxZipArchive::AddFile(const void* data, size_t size, const std::string& name, int level, int smartLevel,
                             bool replace, bool hold) {
    if (size > 0 && !data) return false;
    return AddEntry(size, static_cast<const unsigned char*>(data), nullptr, name, level, smartLevel, replace, hold);
}

bool KWFxZipArchive::AddFileFilled(size_t size, const Fill& fill, const std::string& name, int level, int smartLevel,
                                   bool replace, bool hold) {
    return AddEntry(size, nullptr, &fill, name, level, smartLevel, replace, hold);
}

// From the caller's bytes, else from fill. A pieced entry is compressed
// straight from them while this call waits; any other is copied first.
bool KWFxZipArchive::AddEntry(size_t size, const unsigned char* bytes, const Fill* fill, const std::string& name,
                              int level, int smartLevel, bool replace, bool hold) {
    if (!m_open || m_readOnly || m_streamOpen || name.empty() || name.size() > MAX_NAME_BYTES) return false;
    std::string stored = name;
    std::replace(stored.begin(), stored.end(), '\\', '/');
    const size_t found = FindSlot(stored);
    if (found != NOT_FOUND && !replace) return false;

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
    // Encrypted on the compressing thread, stored or deflated: the writer
    // copies the bytes as they are.
    p->sealed = p->encrypt;
    p->mtime = m_fixedTime ? m_fixedTime : time(nullptr);
    // Held bytes wait whole, apart from the file: a held entry is not cut.
    p->hold = hold;
    const bool pieced = !hold && p->deflate && p->level == 1 && size > kwfxpieces::kPieceSize;
    if (pieced) {
        p->source = bytes;
        p->fill = fill;
        p->pieces.resize(kwfxpieces::PieceCount(size));
    } else if (size > 0) {
        p->input = Buffer(size);
        if (!p->input.data()) throw std::bad_alloc();
        if (bytes)
            std::memcpy(p->input.data(), bytes, size);
        else
            (*fill)(p->input.data(), 0, size);
    }
    const bool added = AddPending(p, found);
    if (pieced) {
        // The caller's bytes are read only until here, whatever the wait
        // throws.
        try {
            WaitReady(*p);
        } catch (...) {
            WaitSettled(*p);
            p->source = nullptr;
            p->fill = nullptr;
            throw;
        }
        p->source = nullptr;
        p->fill = nullptr;
    }
    return added;
}

bool KWFxZipArchive::AddPending(const std::shared_ptr<Pending>& pending, size_t position) {
    // Everything a new entry needs is made first, so that memory running out
    // leaves the archive as it was; from Submit on nothing allocates.
    Entry e;
    std::unordered_map<std::string, NameSlots, NameHash> made;
    std::map<std::string, size_t> madeSorted;
    if (position == NOT_FOUND) {
        e.name = pending->name;
        made.emplace(e.name, NameSlots{m_entries.size(), m_entries.size()});
        if (m_sortedMade) madeSorted.emplace(e.name, m_entries.size());
        // Growing as the containers would, not by one.
        if (m_entries.size() == m_entries.capacity()) m_entries.reserve(std::max<size_t>(16, 2 * m_entries.size()));
        if (m_live.capacity() < m_entries.size() + 2) m_live.reserve(std::max<size_t>(17, 2 * m_entries.size() + 2));
        if (m_byName.size() + 1 > m_byName.bucket_count() * m_byName.max_load_factor())
            m_byName.reserve(2 * (m_byName.size() + 1));
    }
    const bool ordered = m_direct && !pending->hold;
    if (ordered) m_unplaced.push_back(pending);
    try {
        Submit(pending);
    } catch (...) {
        if (ordered) m_unplaced.pop_back();
        throw;
    }
    m_changed = true;
    if (position == NOT_FOUND) {
        e.pending = pending;
        e.size = pending->size;
        e.encryptionMethod = pending->encrypt ? ENC_AES256 : ENC_NONE;
        m_byName.insert(made.extract(made.begin()));
        if (!madeSorted.empty()) m_sorted.insert(madeSorted.extract(madeSorted.begin()));
        m_entries.push_back(std::move(e));
        AppendLiveSlot();
    } else {
        // The old data go only now that the new data are in place, and
        // with them every other entry of the name (another writer's
        // archive may hold it twice), so that no other copy is read.
        Entry& e = m_entries[position];
        ReleasePending(e);
        e.pending = pending;
        e.size = pending->size;
        e.encryptionMethod = pending->encrypt ? ENC_AES256 : ENC_NONE;
        while (m_entries[position].nextSame != NOT_FOUND)
            if (!RemoveSlot(m_entries[position].nextSame)) break;
    }
    return true;
}

// Allocates nothing (a removal that takes back a failed write calls it).
void KWFxZipArchive::ReleasePending(Entry& entry) {
    if (!entry.pending) return;
    Pending& p = *entry.pending;
    bool ready, placed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ready = p.ready;
        placed = p.placed;
    }
    // A whole entry not in the file yet is passed over from now on, so that
    // the wait below does not place it; one in the file is waited for only
    // when it must be (a wait places what is ready, the entry replacing this
    // one too, which would then lie behind it and keep it from being cut
    // off). A pieced entry is placed as its pieces come.
    if (m_direct && !p.hold && !placed && p.pieces.empty()) p.dropped = true;
    if (!ready) WaitReady(p);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!p.spilled) m_memoryUsed -= p.data.size();
    }
    if (m_direct) Unplace(p);
    entry.pending.reset();
}

// A replaced or removed entry's bytes do not stay in the new file: a held
// one, or one still waiting for its turn, is never written; one already
// written is cut off when it ends the file, else the close moves what lies
// behind it down over it. Ready (the caller waited), so only the caller's
// thread touches its bytes.
void KWFxZipArchive::Unplace(Pending& p) {
    bool placed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        placed = p.placed;
        if (p.hold && p.spilled && p.spillOffset + p.compressedSize == m_holdSpill->end)
            m_holdSpill->end = p.spillOffset;
    }
    p.dropped = true;
    p.held = Buffer();
    std::vector<unsigned char>().swap(p.data);
    if (p.hold || !placed) return;
    const uint64_t end = p.spillOffset + p.compressedSize;
    if (p.error.empty() && p.spilled && end == m_spill->end) {
        m_spill->end = p.localOffset;
        m_syncedTo = std::min(m_syncedTo, m_spill->end);
    } else {
        m_gaps = true;
    }
}

bool KWFxZipArchive::RemoveFile(size_t index) {
    return RemoveSlot(SlotOfIndex(index));
}

bool KWFxZipArchive::RemoveSlot(size_t slot) {
    if (!m_open || m_readOnly || m_streamOpen || slot >= m_entries.size() || m_entries[slot].removed) return false;
    Entry& e = m_entries[slot];
    ReleasePending(e);
    m_changed = true;
    // The slot is emptied, the others keep theirs: nothing is walked or
    // allocated, so a removal that takes back a failed write cannot fail
    // itself for want of memory.
    UnlinkName(slot);
    for (size_t i = slot + 1; i < m_live.size(); i += i & (~i + 1)) --m_live[i];
    e.removed = true;
    std::string().swap(e.name);
    ++m_removedSlots;
    if (m_removalObserver) m_removalObserver(m_removalContext, slot);
    return true;
}

void KWFxZipArchive::LinkName(size_t slot) {
    Entry& e = m_entries[slot];
    const auto named = m_byName.try_emplace(e.name, NameSlots{slot, slot});
    if (named.second) return;
    // Behind the name's other slots: slots are linked in the order they
    // are added, which is the archive's.
    NameSlots& slots = named.first->second;
    m_entries[slots.last].nextSame = slot;
    e.prevSame = slots.last;
    slots.last = slot;
}

void KWFxZipArchive::UnlinkName(size_t slot) noexcept {
    Entry& e = m_entries[slot];
    const size_t prev = e.prevSame, next = e.nextSame;
    if (prev != NOT_FOUND) m_entries[prev].nextSame = next;
    if (next != NOT_FOUND) m_entries[next].prevSame = prev;
    e.prevSame = e.nextSame = NOT_FOUND;
    if (prev != NOT_FOUND && next != NOT_FOUND) return;
    const auto named = m_byName.find(e.name);
    if (named == m_byName.end()) return;
    const auto sorted = m_sortedMade ? m_sorted.find(e.name) : m_sorted.end();
    if (prev == NOT_FOUND && next == NOT_FOUND) {
        m_byName.erase(named);
        if (sorted != m_sorted.end()) m_sorted.erase(sorted);
    } else if (prev == NOT_FOUND) {
        named->second.first = next;
        if (sorted != m_sorted.end()) sorted->second = next;
    } else {
        named->second.last = prev;
    }
}

size_t KWFxZipArchive::LiveBefore(size_t slot) const noexcept {
    size_t count = 0;
    for (size_t i = slot; i > 0; i -= i & (~i + 1)) count += m_live[i];
    return count;
}

void KWFxZipArchive::AppendLiveSlot() noexcept {
    // Room was made with the slot's (m_live holds slots + 1 counters).
    if (m_live.empty()) m_live.push_back(0);
    const size_t i = m_live.size();
    uint32_t sum = 1;
    for (size_t j = i - 1; j > i - (i & (~i + 1)); j -= j & (~j + 1)) sum += m_live[j];
    m_live.push_back(sum);
}

void KWFxZipArchive::CountLiveSlots() {
    ++m_slotGeneration;
    m_live.assign(m_entries.size() + 1, 0);
    for (size_t i = 1; i < m_live.size(); ++i) {
        if (!m_entries[i - 1].removed) ++m_live[i];
        const size_t parent = i + (i & (~i + 1));
        if (parent < m_live.size()) m_live[parent] += m_live[i];
    }
}

void KWFxZipArchive::CompactSlots() noexcept {
    if (m_removedSlots == 0) return;
    ++m_slotGeneration;
    // A slot's new number is the count of live slots before it, which the
    // counters give until they are reset below.
    size_t to = 0;
    for (size_t from = 0; from < m_entries.size(); ++from) {
        Entry& e = m_entries[from];
        if (e.removed) continue;
        if (e.prevSame != NOT_FOUND) e.prevSame = LiveBefore(e.prevSame);
        if (e.nextSame != NOT_FOUND) e.nextSame = LiveBefore(e.nextSame);
        if (to != from) {
            // The name's ends move with their slots.
            if (e.prevSame == NOT_FOUND || e.nextSame == NOT_FOUND) {
                const auto named = m_byName.find(e.name);
                if (named != m_byName.end()) {
                    if (e.prevSame == NOT_FOUND) named->second.first = to;
                    if (e.nextSame == NOT_FOUND) named->second.last = to;
                }
            }
            if (m_sortedMade && e.prevSame == NOT_FOUND) {
                const auto sorted = m_sorted.find(e.name);
                if (sorted != m_sorted.end()) sorted->second = to;
            }
            m_entries[to] = std::move(e);
        }
        ++to;
    }
    while (m_entries.size() > to) m_entries.pop_back();
    m_removedSlots = 0;
    // Every slot live: the counters of a tree of ones.
    m_live.resize(std::min(m_live.size(), m_entries.size() + 1));
    for (size_t i = 1; i < m_live.size(); ++i) m_live[i] = static_cast<uint32_t>(i & (~i + 1));
}

size_t KWFxZipArchive::IndexOfSlot(size_t slot) const {
    if (slot >= m_entries.size() || m_entries[slot].removed) return NOT_FOUND;
    return m_removedSlots == 0 ? slot : LiveBefore(slot);
}

size_t KWFxZipArchive::SlotOfIndex(size_t index) const {
    if (index >= GetCount()) return NOT_FOUND;
    if (m_removedSlots == 0) return index;
    // The slot holding the (index + 1)th live entry.
    size_t at = 0, left = index + 1;
    size_t step = 1;
    while (step * 2 < m_live.size()) step *= 2;
    for (; step > 0; step /= 2) {
        if (at + step < m_live.size() && m_live[at + step] < left) {
            at += step;
            left -= m_live[at];
        }
    }
    return at; // 1-based at + 1, so the 0-based slot at
}

bool KWFxZipArchive::CheckIndexes(std::string* difference) const {
    auto differ = [&](const std::string& what) {
        *difference = what;
        return false;
    };
    size_t live = 0;
    for (size_t slot = 0; slot < m_entries.size(); ++slot) {
        const Entry& e = m_entries[slot];
        if (e.removed) {
            if (IndexOfSlot(slot) != NOT_FOUND) return differ("removed slot " + std::to_string(slot) + " has a position");
            continue;
        }
        if (IndexOfSlot(slot) != live || SlotOfIndex(live) != slot)
            return differ("position " + std::to_string(live) + " is not slot " + std::to_string(slot));
        ++live;
    }
    if (live != GetCount() || SlotOfIndex(live) != NOT_FOUND)
        return differ("count " + std::to_string(GetCount()) + " of " + std::to_string(live) + " live entries");
    // Each name's slots, in the archive's order, as the name map and the
    // sorted index give them.
    std::map<std::string, std::vector<size_t>> fresh;
    for (size_t slot = 0; slot < m_entries.size(); ++slot)
        if (!m_entries[slot].removed) fresh[m_entries[slot].name].push_back(slot);
    for (const auto& name : fresh) {
        const std::vector<size_t>& slots = name.second;
        std::vector<size_t> linked;
        for (size_t slot = FindSlot(name.first); slot != NOT_FOUND && linked.size() <= slots.size();
             slot = NextSlotOfName(slot))
            linked.push_back(slot);
        if (linked != slots || FindFile(name.first) != IndexOfSlot(slots.front()))
            return differ("name '" + name.first + "' not found in its slots");
        const auto named = m_byName.find(name.first);
        if (named->second.last != slots.back() || m_entries[slots.front()].prevSame != NOT_FOUND)
            return differ("name '" + name.first + "' has other ends");
        if (m_sortedMade) {
            const auto sorted = m_sorted.find(name.first);
            if (sorted == m_sorted.end() || sorted->second != slots.front())
                return differ("name '" + name.first + "' not in the sorted index");
        }
    }
    if (m_byName.size() != fresh.size()) return differ("the name map holds " + std::to_string(m_byName.size()));
    if (m_sortedMade && m_sorted.size() != fresh.size())
        return differ("the sorted index holds " + std::to_string(m_sorted.size()));
    if (!m_entries.empty() && m_live.size() != m_entries.size() + 1) return differ("live counters out of step");
    return true;
}

const std::string* KWFxZipArchive::GetSlotName(size_t slot) const {
    return m_open && slot < m_entries.size() && !m_entries[slot].removed ? &m_entries[slot].name : nullptr;
}

size_t KWFxZipArchive::FindSlot(const std::string& name) const {
    auto found = m_byName.find(name);
    return found == m_byName.end() ? NOT_FOUND : found->second.first;
}

size_t KWFxZipArchive::NextSlotOfName(size_t slot) const {
    return m_open && slot < m_entries.size() && !m_entries[slot].removed ? m_entries[slot].nextSame : NOT_FOUND;
}

void KWFxZipArchive::FindNameRange(const std::string& first, const std::string& last, std::vector<size_t>* slots) {
    if (!m_open) return;
    if (!m_sortedMade) {
        std::map<std::string, size_t> sorted;
        for (const auto& named : m_byName) sorted.emplace(named.first, named.second.first);
        m_sorted.swap(sorted);
        m_sortedMade = true;
    }
    for (auto it = m_sorted.lower_bound(first); it != m_sorted.end() && it->first < last; ++it)
        for (size_t slot = it->second; slot != NOT_FOUND; slot = m_entries[slot].nextSame) slots->push_back(slot);
}

bool KWFxZipArchive::OpenNewFile(const std::string& name, int level) {
    if (!m_open || m_readOnly || m_streamOpen || name.empty() || name.size() > MAX_NAME_BYTES) return false;
    std::string stored = name;
    std::replace(stored.begin(), stored.end(), '\\', '/');
    if (FindSlot(stored) != NOT_FOUND) return false;
    m_streamName = std::move(stored);
    m_streamLevel = level;
    m_streamData.clear();
    m_streamOpen = true;
    return true;
}

bool KWFxZipArchive::WriteNewFile(const void* data, size_t size) {
    if (!m_open || !m_streamOpen || (size > 0 && !data)) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    try {
        m_streamData.insert(m_streamData.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        // The entry is dropped rather than added without these bytes.
        m_streamOpen = false;
        std::vector<unsigned char>().swap(m_streamData);
        return false;
    }
    return true;
}

bool KWFxZipArchive::CloseNewFile() {
    if (!m_open || !m_streamOpen) return false;
    m_streamOpen = false;
    // Added as any entry (without the smart rules).
    std::vector<unsigned char> data;
    data.swap(m_streamData);
    return AddEntry(data.size(), data.empty() ? nullptr : data.data(), nullptr, m_streamName, m_streamLevel, 0, false,
                    false);
}

bool KWFxZipArchive::SetEncryptionMethod(int method) {
    if (m_streamOpen) return false;
    if (method != ENC_NONE && method != ENC_AES256) return false;
    m_encryptionMethod = method;
    return true;
}

bool KWFxZipArchive::SetPassword(const std::string& password) {
    if (m_streamOpen || (!password.empty() && !CryptoReady())) return false;
    OPENSSL_cleanse(&m_password[0], m_password.size());
    m_password = password;
    return true;
}

bool KWFxZipArchive::GetEntryInfo(size_t index, KWFxZipEntryInfo* info) {
    const size_t slot = SlotOfIndex(index);
    if (!m_open || slot == NOT_FOUND || !info) return false;
    const Entry& e = m_entries[slot];
    info->name = e.name;
    info->size = e.size;
    info->encryptionMethod = e.encryptionMethod;
    info->compressedSize = e.compressedSize;
    if (e.pending) {
        // Held: the wait may compress and write what the workers leave,
        // and fails as those writes do.
        const std::shared_ptr<Pending> pending = e.pending;
        AsWriteFailure([&] { WaitReady(*pending); });
        std::lock_guard<std::mutex> lock(m_mutex);
        info->compressedSize = pending->compressedSize;
    }
    return true;
}

const std::string* KWFxZipArchive::GetEntryName(size_t index) const {
    return GetSlotName(SlotOfIndex(index));
}

int KWFxZipArchive::GetEntryEncryptionMethod(size_t index) const {
    const size_t slot = SlotOfIndex(index);
    return m_open && slot != NOT_FOUND ? m_entries[slot].encryptionMethod : ENC_NONE;
}

size_t KWFxZipArchive::FindFile(const std::string& name) const {
    const size_t slot = FindSlot(name);
    return slot == NOT_FOUND ? NOT_FOUND : IndexOfSlot(slot);
}

std::string KWFxZipArchive::GetFolder(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

void KWFxZipArchive::Extract(size_t index, void** data, size_t* size) {
    MallocFailureAsError([&] { ExtractEntry(index, data, size, ReadAs::Data); });
}

void KWFxZipArchive::ExtractDocument(size_t index, void** data, size_t* size) {
    MallocFailureAsError([&] { ExtractEntry(index, data, size, ReadAs::Document); });
}

void KWFxZipArchive::ExtractXmlDocument(size_t index, void** data, size_t* size, KWFxXmlKind kind,
                                        KWFxKindOfBytes kindOf) {
    MallocFailureAsError([&] { ExtractEntry(index, data, size, ReadAs::XmlDocument, kind, kindOf); });
}

void KWFxZipArchive::ExtractEntry(size_t index, void** data, size_t* size, ReadAs as, KWFxXmlKind kind,
                                  KWFxKindOfBytes kindOf) {
    *data = nullptr;
    *size = 0;
    if (!m_open) throw KWFxZipException("Archive not opened");
    const size_t slot = SlotOfIndex(index);
    if (slot == NOT_FOUND) throw KWFxZipException("Invalid argument");
    const Entry& e = m_entries[slot];
    RefusePlainEntry(m_password, !e.pending, e.encryptionMethod, e.size);
    if (e.pending) {
        // The library's own, deflated or stored: a document is within bounds.
        Pending& p = *e.pending;
        AsWriteFailure([&] { WaitReady(p); });
        if (!p.error.empty()) throw KWFxZipException(p.error, false);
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
    ReadExisting(e, data, size, as, kind, kindOf);
}

// The compressed bytes of a ready entry, inflated into out (size bytes).
void KWFxZipArchive::ReadPending(const Pending& p, unsigned char* out) {
    if (m_direct && !p.hold) {
        // Read back from the archive's file once the entry is there.
        std::unique_lock<std::mutex> lock(m_mutex);
        AsWriteFailure([&] { WaitWriting(lock, [&] { return p.placed; }); });
        if (!p.error.empty()) throw KWFxZipException(p.error, false);
    }
    std::vector<unsigned char> spilled;
    const unsigned char* stored = p.data.data();
    if (p.hold && p.held.data()) {
        // Not in its spill file yet.
        stored = p.held.data();
    } else if (p.spilled) {
        const Spill* from = p.hold ? m_holdSpill.get() : m_spill.get();
        spilled.resize(static_cast<size_t>(p.compressedSize));
        std::string error;
        if (!from->Read(p.spillOffset, spilled.data(), spilled.size(), p.encrypt && !p.sealed, &error))
            throw KWFxZipException(error);
        stored = spilled.data();
    }
    size_t storedSize = static_cast<size_t>(p.compressedSize);
    std::vector<unsigned char> opened;
    if (p.sealed) {
        if (storedSize < kAesOverhead) throw KWFxZipException("Decryption error");
        opened.resize(storedSize - kAesOverhead);
        bool outOfMemory = false;
        if (!AesOpen(p.password, stored, storedSize, opened.data(), &outOfMemory))
            throw KWFxZipException(outOfMemory ? "Malloc failure" : "Decryption error");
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

// Methods: stored, deflated, bzip2.
const int kStored = 0, kDeflated = 8, kBzip2 = 12;

namespace {

// Whether size is more than deflate makes of packed bytes: 1032 times them
// (258 bytes for every two bits).
bool BeyondDeflate(uint64_t size, uint64_t packed) {
    return packed < UINT64_MAX / 1032 && size > packed * 1032;
}

// An entry's compressed bytes; under WinZip AES those without the salt, the
// password check and the MAC (bytes too few for them are refused by the
// reader, before the password is tried).
uint64_t PackedBytes(uint64_t compressedSize, int encryptionMethod) {
    if (encryptionMethod >= 1 && encryptionMethod <= KWFxZipArchive::ENC_AES256) {
        const uint64_t overhead = AesSaltLength(encryptionMethod) + kAesVerifier + kAesMac;
        return compressedSize < overhead ? 0 : compressedSize - overhead;
    }
    return compressedSize;
}

// Whether a document states more than deflate makes of its compressed
// bytes.
bool DocumentBeyondDeflate(uint64_t size, uint64_t compressedSize, int encryptionMethod) {
    if (encryptionMethod >= 1 && encryptionMethod <= KWFxZipArchive::ENC_AES256 &&
        compressedSize < AesSaltLength(encryptionMethod) + kAesVerifier + kAesMac)
        return false;
    return BeyondDeflate(size, PackedBytes(compressedSize, encryptionMethod));
}

// Whether an XML document's parse may build more nodes per compressed byte
// than its kind's density for its method.
bool DenseDocument(uint64_t nodes, uint64_t compressedSize, int encryptionMethod, int compressionMethod,
                   KWFxXmlKind kind) {
    const uint64_t perByte = KWFxDocumentCall::DenseNodesPerByte(kind, compressionMethod == kBzip2);
    const uint64_t packed = PackedBytes(compressedSize, encryptionMethod);
    return packed >= UINT64_MAX / perByte ? false : nodes > packed * perByte;
}

// The thread's current call: how deep its scopes are, the bytes of
// documents beyond deflate and the nodes of dense XML documents it has
// taken in (never above the call's most).
struct DocumentCall {
    unsigned depth = 0;
    uint64_t beyondDeflate = 0;
    uint64_t denseNodes = 0;
    // The call's number, and what its reads keep until it ends.
    uint64_t id = 0;
    KWFxDocumentCall::Kept* kept = nullptr;
};
thread_local DocumentCall t_documentCall;
std::atomic<uint64_t> g_lastCallId(0);

// Takes amount (bytes beyond deflate, or dense nodes) of one document into
// what the thread's call has taken, or refuses it: more than a document's
// most, or than what the call has left.
bool TakeIntoCall(uint64_t amount, uint64_t documentMax, uint64_t callMax, uint64_t DocumentCall::*taken) {
    DocumentCall& call = t_documentCall;
    if (amount > documentMax) return false;
    if (call.depth == 0) return true;
    if (amount > callMax - call.*taken) return false;
    call.*taken += amount;
    return true;
}

bool TakeBeyondDeflate(uint64_t size) {
    return TakeIntoCall(size, KWFxDocumentCall::BEYOND_DEFLATE_DOCUMENT_MAX, KWFxDocumentCall::BEYOND_DEFLATE_CALL_MAX,
                        &DocumentCall::beyondDeflate);
}

bool TakeDense(uint64_t nodes) {
    return TakeIntoCall(nodes, KWFxDocumentCall::DENSE_DOCUMENT_MAX, KWFxDocumentCall::DENSE_CALL_MAX,
                        &DocumentCall::denseNodes);
}

} // namespace

KWFxDocumentCall::KWFxDocumentCall() noexcept {
    if (t_documentCall.depth++ == 0) {
        t_documentCall.beyondDeflate = 0;
        t_documentCall.denseNodes = 0;
        t_documentCall.id = g_lastCallId.fetch_add(1, std::memory_order_relaxed) + 1;
    }
}

KWFxDocumentCall::~KWFxDocumentCall() {
    if (--t_documentCall.depth == 0) {
        t_documentCall.beyondDeflate = 0;
        t_documentCall.denseNodes = 0;
        t_documentCall.id = 0;
        // Unlinked before each release, which may forget its own.
        Kept* kept = t_documentCall.kept;
        t_documentCall.kept = nullptr;
        while (kept) {
            Kept* const next = kept->next;
            kept->next = nullptr;
            kept->linked = false;
            kept->release(kept->owner);
            kept = next;
        }
    }
}

uint64_t KWFxDocumentCall::Current() {
    return t_documentCall.id;
}

void KWFxDocumentCall::TakeAgain(uint64_t bytesBeyondDeflate, uint64_t denseNodes) {
    if (!TakeBeyondDeflate(bytesBeyondDeflate) || !TakeDense(denseNodes))
        throw KWFxZipException("Entry is longer than its compressed data can hold");
}

void KWFxDocumentCall::Keep(Kept* kept) noexcept {
    if (!kept || kept->linked || t_documentCall.depth == 0) return;
    kept->next = t_documentCall.kept;
    kept->linked = true;
    t_documentCall.kept = kept;
}

void KWFxDocumentCall::Forget(Kept* kept) noexcept {
    if (!kept || !kept->linked) return;
    for (Kept** link = &t_documentCall.kept; *link; link = &(*link)->next) {
        if (*link != kept) continue;
        *link = kept->next;
        kept->next = nullptr;
        kept->linked = false;
        return;
    }
}

uint64_t KWFxDocumentCall::BytesBeyondDeflate() {
    return t_documentCall.beyondDeflate;
}

uint64_t KWFxDocumentCall::DenseNodes() {
    return t_documentCall.denseNodes;
}

void KWFxZipArchive::ReadExisting(const Entry& e, void** data, size_t* size, ReadAs as, KWFxXmlKind kind,
                                  KWFxKindOfBytes kindOf) {
    // A size the stored bytes cannot hold is refused before anything is
    // allocated for it: a stored entry never expands, a deflated one at most
    // 1032 times (encryption only adds bytes). A bzip2 entry's buffer grows
    // with the bytes that really arrive, up to its size. A document, which
    // the library reads without being asked, may state more than deflate
    // makes of its bytes (bzip2 packs a description of equal table rows
    // thousands of times) only within a bound, so that a few KiB of bzip2
    // never make a call decode gigabytes: 16 MiB each, 64 MiB for all such
    // documents of one call. The bytes count when taken in, whatever the
    // read then finds: a call cannot decode more by reading one again.
    if ((e.compressionMethod == kStored && e.size > e.compressedSize) ||
        (e.compressionMethod == kDeflated && BeyondDeflate(e.size, e.compressedSize)) ||
        (as != ReadAs::Data && DocumentBeyondDeflate(e.size, e.compressedSize, e.encryptionMethod) &&
         !TakeBeyondDeflate(e.size)))
        throw KWFxZipException("Entry is longer than its compressed data can hold");
    CheckReadable(e);
    const bool grows = e.compressionMethod == kBzip2 && e.size > 0;
    unsigned char* out = nullptr;
    if (!grows && e.size > 0) {
        out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(e.size)));
        if (!out) throw KWFxZipException("Malloc failure");
        KWAdviseHugePages(out, static_cast<size_t>(e.size));
    }
    try {
        ReadEntry(e, out, grows ? &out : nullptr);
        // What parsing the bytes would build, counted before anything
        // parses them: a document denser in markup than real content of its
        // kind costs a call at most a bounded tree, whatever its bytes; one
        // within its density costs at most that density times its bytes.
        // The nodes count when taken in, as the bytes above do.
        if (as == ReadAs::XmlDocument && e.size > 0) {
            // A scanned document is weighed as the kind its reader tells
            // from its bytes (the type its root names): no denser than that
            // type's own content may be.
            if (kind == KWFxXmlKind::ScannedBlock && kindOf) kind = kindOf(out, static_cast<size_t>(e.size));
            const uint64_t nodes = wvk::XmlDocument::parseWeight(out, static_cast<size_t>(e.size));
            if (DenseDocument(nodes, e.compressedSize, e.encryptionMethod, e.compressionMethod, kind) &&
                !TakeDense(nodes))
                throw KWFxZipException("Entry is longer than its compressed data can hold");
        }
    } catch (...) {
        std::free(out);
        throw;
    }
    *data = out;
    *size = static_cast<size_t>(e.size);
}

// The refusals before an entry's bytes are read: its cipher (only WinZip
// AES is read: the traditional PKWARE cipher is broken, and no KWFx writer
// uses it), the password, then its method.
void KWFxZipArchive::CheckReadable(const Entry& e) const {
    if (e.encryptionMethod != ENC_NONE && (e.encryptionMethod < 1 || e.encryptionMethod > ENC_AES256))
        throw KWFxZipException("Encryption method not supported");
    if (e.encryptionMethod != ENC_NONE) {
        if (m_password.empty()) throw KWFxZipException("No password provided");
        if (!CryptoReady()) throw KWFxZipException(std::string("Cannot decrypt: ") + CryptoUnavailable());
    }
    if (e.compressionMethod != kStored && e.compressionMethod != kDeflated && e.compressionMethod != kBzip2)
        throw KWFxZipException("Compression method not supported");
}

// Straight from the archive's bytes (see KWFxZipReader) into out (the
// entry's size), or for a bzip2 entry into *grown.
void KWFxZipArchive::ReadEntry(const Entry& e, unsigned char* out, unsigned char** grown) {
    KWFxZipReader::Request request;
    request.index = static_cast<size_t>(e.zipIndex);
    request.size = e.size;
    request.compressedSize = e.compressedSize;
    request.deflated = e.compressionMethod == kDeflated;
    request.bzip2 = e.compressionMethod == kBzip2;
    request.encrypted = e.encryptionMethod != ENC_NONE;
    request.aesStrength = request.encrypted ? e.encryptionMethod : 0;
    request.password = request.encrypted ? &m_password : nullptr;
    request.checkCrc = ChecksCrc(e.hasCrc, e.encryptionMethod, e.crc);
    request.crc = e.crc;
    request.grown = grown;
    if (!m_reader || e.zipIndex < 0 || !m_reader->Read(request, out, m_workerCount))
        throw KWFxZipException("Zip archive inconsistent");
}

// An entry read into a buffer of its announced size, allocated before
// anything is read: only for sizes the stored bytes can reach, which fit in
// the archive.
bool KWFxZipArchive::CanReadInto(const Entry& e) const {
    if (e.compressedSize > m_archiveBytes) return false;
    if (e.compressionMethod == kStored) return e.size <= e.compressedSize;
    return e.compressionMethod == kDeflated && e.size / 1032 <= e.compressedSize;
}

bool KWFxZipArchive::ExtractInto(size_t index, void* dest, size_t size) {
    return MallocFailureAsError([&] { return ExtractEntryInto(index, dest, size); });
}

bool KWFxZipArchive::ExtractEntryInto(size_t index, void* dest, size_t size) {
    if (!m_open) throw KWFxZipException("Archive not opened");
    const size_t slot = SlotOfIndex(index);
    if (slot == NOT_FOUND) throw KWFxZipException("Invalid argument");
    const Entry& e = m_entries[slot];
    RefusePlainEntry(m_password, !e.pending, e.encryptionMethod, e.size);
    if (size != e.size || (size > 0 && !dest)) return false;
    if (e.pending) {
        Pending& p = *e.pending;
        AsWriteFailure([&] { WaitReady(p); });
        if (!p.error.empty()) throw KWFxZipException(p.error, false);
        if (size > 0) ReadPending(p, static_cast<unsigned char*>(dest));
        return true;
    }
    // Straight into place where the stored bytes can fill it.
    if (!CanReadInto(e)) return false;
    CheckReadable(e);
    ReadEntry(e, static_cast<unsigned char*>(dest), nullptr);
    return true;
}
