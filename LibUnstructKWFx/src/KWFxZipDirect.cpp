// A written archive goes straight into its new file: each new entry's local
// header and bytes as soon as they and every entry added before them are
// ready; at the close the kept entries of the old archive, copied as they
// lie (a data descriptor made anew), then the central directory. A new
// entry's headers are those libzip would write for it; a kept entry's are
// the old archive's, its central record at its new offset.

#include "KWFxZipArchive_p.h"

#include "KWFxZipReader.h"
#include "KWFxZipTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

using namespace kwfxzip;

namespace {

const uint16_t kMadeBy = 0x033F; // Unix, 6.3
const uint32_t kExternalAttributes = 0100666u << 16;
const uint16_t kMax16 = 0xFFFF;
// Entries shorter than this keep no CRC under AES (AE-2, CRC 0): it would
// tell much of their contents. Longer ones keep it (AE-1), which ties the
// encrypted bytes to their record; WinZip writes the same.
const uint64_t kAesCrcMinimum = 20;
// Written bytes are handed to the disk in stretches of this size, so that
// the close's flush has little left to wait for.
const uint64_t kSyncStretch = 8u << 20;

void Put16(std::vector<unsigned char>* out, uint32_t v) {
    out->push_back(static_cast<unsigned char>(v & 0xff));
    out->push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void Put32(std::vector<unsigned char>* out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}
void Put64(std::vector<unsigned char>* out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v & kMax32));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

// MS-DOS time and date in local time; before 1980 is 1980-01-01.
void DosTime(time_t t, uint16_t* time, uint16_t* date) {
    struct tm tm;
    if (!localtime_r(&t, &tm)) tm = {};
    if (tm.tm_year < 80) {
        tm.tm_year = 80;
        tm.tm_mon = 0;
        tm.tm_mday = 1;
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    }
    *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec >> 1));
    *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

bool IsAscii(const std::string& name) {
    for (unsigned char c : name)
        if (c >= 0x80) return false;
    return true;
}

// What the local and the central header of an entry share.
struct Header {
    uint16_t need, flags, method, time, date;
    uint32_t crc;
    uint64_t compressedSize, size;
    bool zip64;
    const KWFxZipArchive::Pending* p;

    explicit Header(const KWFxZipArchive::Pending& pending) : p(&pending) {
        const bool aes = pending.encrypt;
        const bool deflate = pending.deflate;
        zip64 = pending.zip64;
        method = aes ? 99 : deflate ? 8 : 0;
        need = aes ? 51 : zip64 ? 45 : deflate ? 20 : 10;
        flags = static_cast<uint16_t>((aes ? 0x0001 : 0) | (IsAscii(pending.name) ? 0 : 0x0800));
        DosTime(pending.mtime, &time, &date);
        crc = aes && pending.size < kAesCrcMinimum ? 0 : pending.crc;
        compressedSize = pending.compressedSize;
        size = pending.size;
    }

    // The sizes marked big are in the Zip64 field instead.
    void Common(std::vector<unsigned char>* out, uint16_t needed, bool bigCompressed, bool bigSize) const {
        Put16(out, needed);
        Put16(out, flags);
        Put16(out, method);
        Put16(out, time);
        Put16(out, date);
        Put32(out, crc);
        Put32(out, bigCompressed ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(compressedSize));
        Put32(out, bigSize ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(size));
    }

    void AesField(std::vector<unsigned char>* out) const {
        if (!p->encrypt) return;
        Put16(out, kAesFieldId);
        Put16(out, 7);
        Put16(out, p->size < kAesCrcMinimum ? 2 : 1); // AE-2 without the CRC, AE-1 with it
        out->push_back('A');
        out->push_back('E');
        out->push_back(3); // AES-256
        Put16(out, p->deflate ? 8 : 0);
    }

    std::vector<unsigned char> Local() const {
        std::vector<unsigned char> extra;
        if (zip64) {
            Put16(&extra, kZip64FieldId);
            Put16(&extra, 16);
            Put64(&extra, size);
            Put64(&extra, compressedSize);
        }
        AesField(&extra);
        std::vector<unsigned char> out;
        Put32(&out, kLocalSignature);
        Common(&out, need, zip64, zip64);
        Put16(&out, static_cast<uint32_t>(p->name.size()));
        Put16(&out, static_cast<uint32_t>(extra.size()));
        out.insert(out.end(), p->name.begin(), p->name.end());
        out.insert(out.end(), extra.begin(), extra.end());
        return out;
    }

    // In the central directory the Zip64 field holds just the values that
    // do not fit.
    void Central(std::vector<unsigned char>* out) const {
        std::vector<unsigned char> extra;
        const bool bigSize = size >= kMax32, bigCompressed = compressedSize >= kMax32;
        const bool farOffset = p->localOffset >= kMax32;
        if (bigSize || bigCompressed || farOffset) {
            Put16(&extra, kZip64FieldId);
            Put16(&extra, 8 * (bigSize + bigCompressed + farOffset));
            if (bigSize) Put64(&extra, size);
            if (bigCompressed) Put64(&extra, compressedSize);
            if (farOffset) Put64(&extra, p->localOffset);
        }
        AesField(&extra);
        const std::vector<unsigned char> pieces = kwfxpieces::PiecesField(p->pieceSizes);
        if (!pieces.empty() && extra.size() + 4 + pieces.size() <= kMax16) {
            Put16(&extra, kwfxpieces::kPiecesFieldId);
            Put16(&extra, static_cast<uint32_t>(pieces.size()));
            extra.insert(extra.end(), pieces.begin(), pieces.end());
        }
        Put32(out, kCentralSignature);
        Put16(out, kMadeBy);
        Common(out, farOffset && need < 45 ? 45 : need, bigCompressed, bigSize);
        Put16(out, static_cast<uint32_t>(p->name.size()));
        Put16(out, static_cast<uint32_t>(extra.size()));
        Put16(out, 0); // comment
        Put16(out, 0); // disk
        Put16(out, 0); // internal attributes
        Put32(out, kExternalAttributes);
        Put32(out, farOffset ? static_cast<uint32_t>(kMax32) : static_cast<uint32_t>(p->localOffset));
        out->insert(out->end(), p->name.begin(), p->name.end());
        out->insert(out->end(), extra.begin(), extra.end());
    }
};

} // namespace

// A path's archive goes into the target's new file, without a name until
// the close where the file system allows (a killed session then leaves
// nothing behind); a memory file's into a private temporary file, read back
// at the close. The file stands in for the spill file, with nothing
// encrypted beyond what the entries are.
void KWFxZipArchive::StartDirect() {
    std::unique_ptr<Spill> out;
    if (m_target) {
        out.reset(new Spill);
        out->fd = m_target->Output();
        out->ownsFd = false;
    } else {
        std::string error;
        out = Spill::Create(&error);
        if (!out) throw KWFxZipException(error);
    }
    m_spill = std::move(out);
    m_direct = true;
    m_syncedTo = 0;
}

// On the caller's thread: the entries at the head of the order whose bytes
// are ready go into the file; a pieced entry goes in piece by piece. One
// replaced or removed meanwhile is passed over.
void KWFxZipArchive::PlaceInOrder() {
    while (!m_unplaced.empty()) {
        const std::shared_ptr<Pending> head = m_unplaced.front();
        Pending& p = *head;
        bool ready;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ready = p.ready;
        }
        if (p.dropped) {
            if (!ready) return;
            m_unplaced.pop_front();
            continue;
        }
        if (!p.pieces.empty() || (p.ready && p.nextOut > 0)) {
            // Pieced: its header goes first, its sizes into it at the end.
            if (!p.spilled && p.error.empty()) {
                p.zip64 = p.size >= kMax32 || static_cast<uint64_t>(p.pieces.size()) *
                                                          kwfxpieces::FastDeflateBound(kwfxpieces::kPieceSize) +
                                                      kAesOverhead >=
                                                  kMax32;
                p.localOffset = m_spill->end;
                const std::vector<unsigned char> header = Header(p).Local();
                std::string error;
                if (!m_spill->WriteAt(header.data(), header.size(), false, m_spill->end, &error)) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    p.error = error;
                } else {
                    m_spill->end += header.size();
                    std::lock_guard<std::mutex> lock(m_mutex);
                    p.spilled = true;
                    p.spillOffset = m_spill->end;
                }
            }
            if (!ready) WritePieces(head);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ready = p.ready;
            }
            if (!ready) return;
            if (p.error.empty()) {
                m_spill->end = p.spillOffset + p.written;
                const std::vector<unsigned char> header = Header(p).Local();
                std::string error;
                if (!m_spill->WriteAt(header.data(), header.size(), false, p.localOffset, &error)) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    p.error = error;
                }
            }
        } else {
            if (!ready) return;
            if (p.error.empty()) PlaceEntry(p);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            p.placed = true;
            m_workDone.notify_all();
        }
        m_unplaced.pop_front();
        StartWriteback(m_spill->end);
    }
}

// Hands what is written up to end to the disk without waiting for it.
void KWFxZipArchive::StartWriteback(uint64_t end) {
    if (end < m_syncedTo + kSyncStretch) return;
    sync_file_range(m_spill->fd, static_cast<off_t>(m_syncedTo), static_cast<off_t>(end - m_syncedTo),
                    SYNC_FILE_RANGE_WRITE);
    m_syncedTo = end;
}

// A whole entry compressed (and sealed) by a worker: its header and bytes at
// the end of the file.
void KWFxZipArchive::PlaceEntry(Pending& p) {
    std::string error;
    const size_t size = static_cast<size_t>(p.compressedSize);
    const uint64_t data = PutLocalHeader(p, &error);
    if (data != 0 && (size == 0 || m_spill->WriteAt(p.held.data(), size, false, data, &error))) {
        m_spill->end = data + size;
        std::lock_guard<std::mutex> lock(m_mutex);
        p.spilled = true;
        p.spillOffset = data;
    }
    DropHeld(p, error);
}

uint64_t KWFxZipArchive::PutLocalHeader(Pending& p, std::string* error) {
    p.zip64 = p.size >= kMax32 || p.compressedSize >= kMax32;
    p.localOffset = m_spill->end;
    const std::vector<unsigned char> header = Header(p).Local();
    if (!m_spill->WriteAt(header.data(), header.size(), false, p.localOffset, error)) return 0;
    return p.localOffset + header.size();
}

// At the close, once every entry in the order is placed: where replaced or
// removed entries left their bytes between others, the entries behind are
// moved down over them, front to back (each move goes to lower offsets, so
// it never overwrites what is still to be moved), and take their new
// offsets; the file's end goes back to the last of them.
void KWFxZipArchive::CloseGaps() {
    if (!m_gaps) return;
    std::vector<Pending*> placed;
    placed.reserve(m_entries.size());
    for (Entry& e : m_entries)
        if (e.pending && !e.pending->hold) placed.push_back(e.pending.get());
    std::sort(placed.begin(), placed.end(),
              [](const Pending* a, const Pending* b) { return a->localOffset < b->localOffset; });
    const size_t kMoveStep = 4u << 20;
    Buffer buffer;
    uint64_t to = 0;
    for (Pending* p : placed) {
        const uint64_t from = p->localOffset, end = p->spillOffset + p->compressedSize;
        if (!p->spilled || from < to || end < p->spillOffset || p->spillOffset < from || end > m_spill->end)
            throw KWFxZipException("Zip archive inconsistent: '" + p->name + "' cannot be moved");
        if (from > to) {
            if (!buffer.data())
                buffer = Buffer(static_cast<size_t>(std::min<uint64_t>(kMoveStep, m_spill->end - from)));
            if (!buffer.data()) throw KWFxZipException("Malloc failure");
            for (uint64_t done = 0; done < end - from;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size, end - from - done));
                if (!ReadAll(m_spill->fd, buffer.data(), n, from + done) ||
                    !WriteAll(m_spill->fd, buffer.data(), n, to + done))
                    throw KWFxZipException(ErrnoText("Write error", errno));
                done += n;
            }
            p->spillOffset -= from - to;
            p->localOffset = to;
        }
        to += end - from;
    }
    m_spill->end = to;
    m_syncedTo = std::min(m_syncedTo, to);
    m_gaps = false;
}

// At the close, after every other new entry: the held entries, each its
// header and its bytes (from memory, or from the hold spill a stretch at a
// time) at the end of the file.
void KWFxZipArchive::PlaceHeld() {
    const size_t kCopyStep = 1u << 20;
    Buffer buffer;
    for (Entry& e : m_entries) {
        if (!e.pending || !e.pending->hold) continue;
        Pending& p = *e.pending;
        if (!p.error.empty()) throw KWFxZipException(p.error);
        const uint64_t size = p.compressedSize;
        std::string error;
        const uint64_t data = PutLocalHeader(p, &error);
        if (data == 0) throw KWFxZipException(error);
        if (p.held.data() || !p.spilled) {
            const unsigned char* bytes = p.held.data() ? p.held.data() : p.data.data();
            if (size > 0 && !m_spill->WriteAt(bytes, static_cast<size_t>(size), false, data, &error))
                throw KWFxZipException(error);
        } else {
            if (!buffer.data()) buffer = Buffer(kCopyStep);
            if (!buffer.data()) throw KWFxZipException("Malloc failure");
            for (uint64_t done = 0; done < size;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size, size - done));
                if (!m_holdSpill->Read(p.spillOffset + done, buffer.data(), n, p.encrypt && !p.sealed, &error) ||
                    !m_spill->WriteAt(buffer.data(), n, false, data + done, &error))
                    throw KWFxZipException(error);
                done += n;
            }
        }
        m_spill->end = data + size;
        StartWriteback(m_spill->end);
    }
}

namespace {

// A kept entry's central record as it was read, for its local header now at
// offset: the Zip64 field rebuilt for the values that now need it (the
// offset, the sizes), flag bit 3 as the local header has it (described: a
// data descriptor follows; 7-Zip takes a record that alone sets it for
// damage), the version needed no lower than the local header's, every other
// field, the name and the comment as they were. False
// when the record's extra fields no longer fit.
bool KeptCentral(const unsigned char* h, size_t recordSize, const KWFxZipReader::Record& r, uint64_t offset,
                 bool described, std::vector<unsigned char>* out) {
    if (recordSize < 46) return false;
    const size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
    if (recordSize != 46 + nameLength + extraLength + commentLength) return false;
    const bool bigSize = r.size >= kMax32, bigCompressed = r.compressedSize >= kMax32, farOffset = offset >= kMax32;
    std::vector<unsigned char> extra;
    extra.reserve(28 + extraLength);
    if (bigSize || bigCompressed || farOffset) {
        Put16(&extra, kZip64FieldId);
        Put16(&extra, 8 * (bigSize + bigCompressed + farOffset));
        if (bigSize) Put64(&extra, r.size);
        if (bigCompressed) Put64(&extra, r.compressedSize);
        if (farOffset) Put64(&extra, offset);
    }
    const unsigned char* x = h + 46 + nameLength;
    size_t e = 0;
    while (e + 4 <= extraLength) {
        const size_t length = Get16(x + e + 2);
        if (e + 4 + length > extraLength) break;
        if (Get16(x + e) != kZip64FieldId) extra.insert(extra.end(), x + e, x + e + 4 + length);
        e += 4 + length;
    }
    // Bytes after the last whole field, as they were.
    extra.insert(extra.end(), x + e, x + extraLength);
    if (extra.size() > kMax16) return false;
    // zip -fz's local header needs 4.5 where a folder's record needs 1.0.
    uint16_t needed = std::max(Get16(h + 6), r.localVersionNeeded);
    if ((bigSize || bigCompressed || farOffset) && (needed & 0xff) < 45)
        needed = static_cast<uint16_t>((needed & 0xff00) | 45);
    const size_t at = out->size();
    out->insert(out->end(), h, h + 46);
    unsigned char* c = out->data() + at;
    auto set16 = [](unsigned char* p, uint32_t v) {
        p[0] = static_cast<unsigned char>(v & 0xff);
        p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
    };
    auto set32 = [&](unsigned char* p, uint64_t v) {
        set16(p, static_cast<uint32_t>(v & 0xffff));
        set16(p + 2, static_cast<uint32_t>((v >> 16) & 0xffff));
    };
    set16(c + 6, needed);
    set16(c + 8, static_cast<uint32_t>((Get16(h + 8) & ~0x0008u) | (described ? 0x0008u : 0u)));
    set32(c + 20, bigCompressed ? kMax32 : r.compressedSize);
    set32(c + 24, bigSize ? kMax32 : r.size);
    set16(c + 30, static_cast<uint32_t>(extra.size()));
    // The start disk's Zip64 value, if it had one, is gone with the field.
    if (Get16(c + 34) == kMax16) set16(c + 34, 0);
    set32(c + 42, farOffset ? kMax32 : offset);
    out->insert(out->end(), h + 46, h + 46 + nameLength);
    out->insert(out->end(), extra.begin(), extra.end());
    out->insert(out->end(), x + extraLength, x + extraLength + commentLength);
    return true;
}

} // namespace

// At the close, after every new entry is in the file: the kept entries of
// the old archive copied as they lie (local header, bytes; a data descriptor
// made anew, not the old one's bytes nor those of no entry behind it, see
// KeptEntry), then the central directory of the live entries in their order
// (replaced ones leave their bytes unlisted) and the end records, Zip64 ones
// where the counts or offsets need them, with the old archive's comment.
void KWFxZipArchive::WriteDirectory() {
    if (m_entries.empty() && m_spill->end > 0) {
        // Every entry removed again: the empty archive.
        if (ftruncate(m_spill->fd, 0) != 0) throw KWFxZipException(ErrnoText("Write error", errno));
        m_spill->end = 0;
    }
    // Kept entries are copied only from the old file as the open found it,
    // checked before the first copy and again after the last (a write while
    // they were copied).
    const char* const changed = "Zip archive changed since it was opened: its kept entries cannot be copied";
    bool copied = false;
    std::vector<uint64_t> keptAt(m_entries.size(), 0);
    std::vector<bool> described(m_entries.size(), false);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.pending) continue;
        if (!copied && m_reader && !m_reader->Unchanged()) throw KWFxZipException(changed);
        copied = true;
        KWFxZipReader::Kept kept;
        if (!m_reader || e.zipIndex < 0 || static_cast<uint64_t>(e.zipIndex) >= m_reader->GetCount() ||
            !m_reader->KeptEntry(static_cast<size_t>(e.zipIndex), &kept))
            throw KWFxZipException("Zip archive inconsistent: '" + e.name + "' cannot be copied");
        keptAt[i] = m_spill->end;
        described[i] = kept.descriptorSize > 0;
        if (!m_reader->CopyOut(kept.start, kept.length, m_spill->fd, m_spill->end))
            throw KWFxZipException(ErrnoText("Write error", errno));
        // A streamed entry's header, its values filled in, over the copy.
        std::string error;
        if (!kept.header.empty() &&
            !m_spill->WriteAt(kept.header.data(), kept.header.size(), false, m_spill->end, &error))
            throw KWFxZipException(error);
        m_spill->end += kept.length;
        if (kept.descriptorSize > 0) {
            if (!m_spill->WriteAt(kept.descriptor, kept.descriptorSize, false, m_spill->end, &error))
                throw KWFxZipException(error);
            m_spill->end += kept.descriptorSize;
        }
        StartWriteback(m_spill->end);
    }
    if (copied && !m_reader->Unchanged()) throw KWFxZipException(changed);
    std::vector<unsigned char> out;
    size_t count = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.pending) {
            Header(*e.pending).Central(&out);
        } else {
            const size_t index = static_cast<size_t>(e.zipIndex);
            size_t recordSize = 0;
            const unsigned char* record = m_reader->CentralRecord(index, &recordSize);
            if (!KeptCentral(record, recordSize, m_reader->GetRecord(index), keptAt[i], described[i], &out))
                throw KWFxZipException("Zip archive inconsistent: '" + e.name + "' cannot be copied");
        }
        ++count;
    }
    // The old archive's comment stays, unless no entry does.
    const unsigned char* comment = nullptr;
    size_t commentLength = 0;
    if (count > 0 && m_reader) {
        comment = m_reader->Comment().data();
        commentLength = std::min<size_t>(m_reader->Comment().size(), kMax16);
    }
    const uint64_t start = m_spill->end;
    const uint64_t size = out.size();
    const bool zip64 = count >= kMax16 || start >= kMax32 || size >= kMax32;
    if (zip64) {
        const uint64_t end64 = start + size;
        Put32(&out, kEnd64Signature);
        Put64(&out, 44);
        Put16(&out, 45); // made by
        Put16(&out, 45); // needed
        Put32(&out, 0);
        Put32(&out, 0);
        Put64(&out, count);
        Put64(&out, count);
        Put64(&out, size);
        Put64(&out, start);
        Put32(&out, kLocator64Signature);
        Put32(&out, 0);
        Put64(&out, end64);
        Put32(&out, 1);
    }
    Put32(&out, kEndSignature);
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, static_cast<uint32_t>(std::min<size_t>(count, kMax16)));
    Put16(&out, static_cast<uint32_t>(std::min<size_t>(count, kMax16)));
    Put32(&out, static_cast<uint32_t>(std::min<uint64_t>(size, kMax32)));
    Put32(&out, static_cast<uint32_t>(std::min<uint64_t>(start, kMax32)));
    Put16(&out, static_cast<uint32_t>(commentLength));
    if (commentLength > 0) out.insert(out.end(), comment, comment + commentLength);
    // Kept bytes (an entry's, a record's comment) stand at another distance
    // from the end than in the old archive: where they would read as a
    // second end record, or as a Zip64 locator before the end record, no
    // reader could tell which directory is meant, and the archive would not
    // open again.
    const uint64_t total = start + out.size();
    // The end record's whole reach and the 20 bytes before it.
    const size_t window = static_cast<size_t>(std::min<uint64_t>(total, 20 + 22 + kMax16));
    const size_t fromFile = window > out.size() ? window - out.size() : 0;
    std::vector<unsigned char> tail(window);
    if (fromFile > 0 && !ReadAll(m_spill->fd, tail.data(), fromFile, start - fromFile))
        throw KWFxZipException(ErrnoText("Write error", errno));
    std::memcpy(tail.data() + fromFile, out.data() + out.size() - (window - fromFile), window - fromFile);
    size_t endAt = 0;
    const size_t ends = KWFxZipReader::EndRecords(tail.data(), window, &endAt);
    if (ends != 1 || endAt != window - 22 - static_cast<size_t>(commentLength) ||
        (!zip64 && endAt >= 20 && Get32(&tail[endAt - 20]) == kLocator64Signature))
        throw KWFxZipException("Zip archive inconsistent: kept bytes would read as the end of the new archive");
    std::string error;
    if (!m_spill->WriteAt(out.data(), out.size(), false, start, &error)) throw KWFxZipException(error);
    m_spill->end = start + out.size();
    // Bytes past the end, where replaced entries were cut off, go.
    if (ftruncate(m_spill->fd, static_cast<off_t>(m_spill->end)) != 0)
        throw KWFxZipException(ErrnoText("Write error", errno));
    // No bytes of any entry, new or kept, may name a directory libzip could
    // take for the archive's, as the open would judge them; and whatever
    // else the open checks holds of the archive written (kept bytes, such as
    // a record's comment, stand elsewhere now): a close that succeeds leaves
    // an archive that opens.
    struct stat written = {};
    written.st_size = static_cast<off_t>(m_spill->end);
    const int fd = dup(m_spill->fd);
    if (fd < 0) throw KWFxZipException(ErrnoText("Write error", errno));
    KWFxZipReader reader(fd, written);
    bool untold = false;
    if (reader.AnotherDirectory(&untold))
        throw KWFxZipException(untold ? "Zip archive inconsistent: written bytes hold end records naming more "
                                        "directory records than are checked"
                                      : "Zip archive inconsistent: written bytes would read as another directory");
    const char* refusal = nullptr;
    std::string why;
    try {
        if (!reader.Open(&refusal))
            why = refusal ? refusal : "Zip archive inconsistent";
        else if (reader.GetCount() != count)
            why = "Zip archive inconsistent";
    } catch (const KWFxZipException& e) {
        why = e.GetErrorDescription();
    }
    if (!why.empty())
        throw KWFxZipException("Zip archive inconsistent: written bytes would not open again (" + why + ")");
}
