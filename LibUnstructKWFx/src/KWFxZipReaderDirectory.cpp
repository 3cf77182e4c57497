// The reader's view of the archive's directory: the end record, the
// central directory's records, and each entry's local header checked
// against its record as libzip's consistency check would have (which the
// archive does not ask libzip for). The reading of entries is in
// KWFxZipReader.cpp.

#include "KWFxZipReader.h"

#include "KWFxZipArchive_p.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>

namespace {

using kwfxzip::Get16;
using kwfxzip::Get32;
using kwfxzip::Get64;
using kwfxzip::kAesFieldId;
using kwfxzip::kCentralSignature;
using kwfxzip::kEnd64Signature;
using kwfxzip::kEndSignature;
using kwfxzip::kLocalSignature;
using kwfxzip::kLocator64Signature;
using kwfxzip::kMax32;
using kwfxzip::kZip64FieldId;
using kwfxzip::ExtraFieldsParse;
using kwfxzip::FindField;

// libzip weighs every end record that starts in the file's last 65,558
// bytes (one byte further back than any whose comment could end the file).
const size_t kLibzipTail = 22 + 65535 + 1;
// The bytes libzip searches for them: those and the Zip64 locator's room
// before them.
const size_t kLibzipSearch = kLibzipTail + 20;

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

using kwfxzip::NameIsUtf8;

// The CRC a Unicode path field gives of the stored name (whose NULs libzip
// reads as 'X').
uint32_t StoredNameCrc(const unsigned char* stored, size_t storedLength) {
    std::string name(reinterpret_cast<const char*>(stored), storedLength);
    std::replace(name.begin(), name.end(), '\0', 'X');
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
}

// The name libzip goes by when an Info-ZIP Unicode path field (version 1,
// the CRC of the stored name) holds a name in UTF-8; empty where it keeps
// the stored one.
std::string PathFieldName(const unsigned char* stored, size_t storedLength, const unsigned char* field, size_t length) {
    if (!field || length <= 5 || field[0] != 1 || !NameIsUtf8(field + 5, length - 5, false)) return std::string();
    if (StoredNameCrc(stored, storedLength) != Get32(field + 1)) return std::string();
    return std::string(reinterpret_cast<const char*>(field + 5), length - 5);
}

// libzip goes by the first Unicode path field of a header, Info-ZIP's unzip
// by the last: where more than one (version 1) holds the stored name's
// CRC, each must name what the stored bytes read as (KWFxZipReader::
// EntryName of the record), or two readers would name the entry apart.
bool PathFieldsAgree(const unsigned char* stored, size_t storedLength, const unsigned char* extra, size_t extraLength,
                     const KWFxZipReader::Record& record) {
    const unsigned char* first = nullptr;
    size_t firstLength = 0;
    bool crcTaken = false, many = false;
    uint32_t crc = 0;
    std::string read;
    const auto names = [&read](const unsigned char* field, size_t length) {
        return length - 5 == read.size() && std::memcmp(field + 5, read.data(), read.size()) == 0;
    };
    for (size_t e = 0; e + 4 <= extraLength;) {
        const uint16_t id = Get16(extra + e);
        const size_t length = Get16(extra + e + 2);
        if (e + 4 + length > extraLength) break;
        const unsigned char* d = extra + e + 4;
        e += 4 + length;
        if (id != KWFxZipReader::kPathField || length < 5 || d[0] != 1) continue;
        if (!crcTaken) {
            crc = StoredNameCrc(stored, storedLength);
            crcTaken = true;
        }
        if (Get32(d + 1) != crc) continue;
        if (!first) {
            first = d;
            firstLength = length;
            continue;
        }
        if (!many) {
            many = true;
            read = KWFxZipReader::EntryName(record);
            if (!names(first, firstLength)) return false;
        }
        if (!names(d, length)) return false;
    }
    return true;
}

// The name libzip compares: the Unicode path field's, else the stored one
// with its NULs read as 'X'.
std::string LibzipName(const unsigned char* stored, size_t storedLength, const std::string& pathName) {
    if (!pathName.empty()) return pathName;
    std::string name(reinterpret_cast<const char*>(stored), storedLength);
    std::replace(name.begin(), name.end(), '\0', 'X');
    return name;
}

// A central record (its signature and lengths checked, all its bytes at
// h) read as libzip reads it; false where a saturated value has no Zip64
// value.
bool ParseRecord(const unsigned char* h, KWFxZipReader::Record* record) {
    KWFxZipReader::Record& r = *record;
    const size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30);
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
    bool zip64Seen = false, aesSeen = false, piecesSeen = false;
    size_t pathFields = 0;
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
                r.aesVersion = Get16(d);
                r.method = Get16(d + 5);
            }
        } else if (id == KWFxZipReader::kPathField && pathFields++ == 0) {
            r.pathName = PathFieldName(h + 46, nameLength, d, length);
        } else if (id == KWFxZipReader::kPieceField && !piecesSeen) {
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
    r.pathNamesApart = pathFields > 1 && !PathFieldsAgree(h + 46, nameLength, extra, extraLength, r);
    // A saturated value whose Zip64 value is missing.
    return !missing64;
}

} // namespace

size_t KWFxZipReader::EndRecords(const unsigned char* tail, size_t size, size_t* at) {
    size_t found = 0;
    for (size_t i = 0; i + 22 <= size; ++i)
        if (Get32(tail + i) == kEndSignature && i + 22 + Get16(tail + i + 20) == size) {
            *at = i;
            ++found;
        }
    return found;
}

bool KWFxZipReader::EndRecordBehind(const unsigned char* tail, size_t size, size_t at) {
    for (size_t i = at + 1; i + 22 <= size; ++i)
        if (Get32(tail + i) == kEndSignature) return true;
    return false;
}

const char* const KWFxZipReader::kUntold =
    "Zip archive inconsistent: other end records name more directory records than are checked";

bool KWFxZipReader::EndsWithEndRecord(const char** refusal) const {
    const char* reason = kInconsistent;
    if (!refusal) refusal = &reason;
    *refusal = kInconsistent;
    // No bytes at all: what libzip opened is the empty archive of a memory
    // image (a file it refuses).
    if (m_size == 0) return true;
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(m_size, kLibzipTail));
    std::vector<unsigned char> tail(tailSize);
    size_t at = 0;
    if (!ReadAt(m_size - tailSize, tail.data(), tailSize) || EndRecords(tail.data(), tailSize, &at) == 0 ||
        EndRecordBehind(tail.data(), tailSize, at))
        return false;
    const Others others = OtherDirectory(tail.data(), tailSize, SIZE_MAX);
    if (others == UNTOLD) *refusal = kUntold;
    return others == NONE;
}

bool KWFxZipReader::AnotherDirectory(bool* untold) const {
    if (untold) *untold = false;
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(m_size, kLibzipTail));
    std::vector<unsigned char> tail(tailSize);
    size_t at = 0;
    if (!ReadAt(m_size - tailSize, tail.data(), tailSize) || EndRecords(tail.data(), tailSize, &at) != 1) return true;
    // ReadNear's last bytes are these; what it keeps serves the open that
    // follows, and goes with it.
    if (!m_image && m_nearTail.empty()) m_nearTail = tail;
    const Others others = OtherDirectory(tail.data(), tailSize, at);
    if (untold) *untold = others == UNTOLD;
    return others != NONE;
}

void KWFxZipReader::ForgetNear() const {
    std::vector<unsigned char>().swap(m_nearTail);
    std::vector<unsigned char>().swap(m_nearBlock);
    m_nearProbes.clear();
}

bool KWFxZipReader::ReadNear(uint64_t offset, void* out, size_t size, bool probe) const {
    if (offset > m_size || size > m_size - offset) return false;
    if (m_image) return ReadAt(offset, out, size);
    const auto copy = [&](const unsigned char* bytes, size_t length, uint64_t at) {
        if (length == 0 || offset < at || offset - at > length || size > length - (offset - at)) return false;
        if (size > 0) std::memcpy(out, bytes + (offset - at), size);
        return true;
    };
    if (m_nearTail.empty()) {
        m_nearTail.resize(static_cast<size_t>(std::min<uint64_t>(m_size, kLibzipSearch)));
        if (!ReadAt(m_size - m_nearTail.size(), m_nearTail.data(), m_nearTail.size())) m_nearTail.clear();
    }
    if (copy(m_nearTail.data(), m_nearTail.size(), m_size - m_nearTail.size())) return true;
    if (size > kNearBlock) return ReadAt(offset, out, size);
    if (copy(m_nearBlock.data(), m_nearBlock.size(), m_nearBlockAt)) return true;
    if (size <= kNearProbe) {
        auto kept = m_nearProbes.upper_bound(offset);
        if (kept != m_nearProbes.begin() &&
            copy(std::prev(kept)->second.bytes, std::prev(kept)->second.length, std::prev(kept)->first))
            return true;
        if (probe && m_nearProbes.size() < kNearProbes) {
            NearProbe bytes;
            bytes.length = static_cast<size_t>(std::min<uint64_t>(kNearProbe, m_size - offset));
            if (!ReadAt(offset, bytes.bytes, bytes.length)) return false;
            m_nearProbes.emplace(offset, bytes);
            return copy(bytes.bytes, bytes.length, offset);
        }
    }
    // The aligned block the bytes start in and the next: any read of
    // kNearBlock bytes fits.
    const uint64_t at = offset & ~uint64_t(kNearBlock - 1);
    m_nearBlock.resize(static_cast<size_t>(std::min<uint64_t>(2 * kNearBlock, m_size - at)));
    m_nearBlockAt = at;
    if (!ReadAt(at, m_nearBlock.data(), m_nearBlock.size())) {
        m_nearBlock.clear();
        return false;
    }
    return copy(m_nearBlock.data(), m_nearBlock.size(), at);
}

KWFxZipReader::Zip64Found KWFxZipReader::Zip64EndBefore(uint64_t position, Zip64End* end) const {
    unsigned char locator[20];
    if (position < 20 || !ReadNear(position - 20, locator, sizeof(locator), true) ||
        Get32(locator) != kLocator64Signature)
        return NO_LOCATOR;
    // Dropped where that record is not there (as in a Zip64 archive stored
    // as an entry).
    unsigned char end64[56];
    const uint64_t at = Get64(locator + 8);
    if (at > position - 20 || position - 20 - at < sizeof(end64) || !ReadNear(at, end64, sizeof(end64), true) ||
        Get32(end64) != kEnd64Signature)
        return DROPPED;
    // libzip reads the locator's disk field as two halves, each saturated
    // one standing for the Zip64 end record's value.
    const uint32_t disks = Get16(locator + 4) == 0xffff ? Get32(end64 + 16) : Get16(locator + 4);
    const uint32_t disk = Get16(locator + 6) == 0xffff ? Get32(end64 + 20) : Get16(locator + 6);
    if (disks != 0 || disk != 0) return DROPPED;
    end->countOnDisk = Get64(end64 + 24);
    end->count = Get64(end64 + 32);
    end->length = Get64(end64 + 40);
    end->offset = Get64(end64 + 48);
    end->at = at;
    return ZIP64;
}

bool KWFxZipReader::OwnBytesNameAnother(std::vector<uint64_t>* weighed, uint64_t* ownEnd) const {
    weighed->clear();
    *ownEnd = UINT64_MAX;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(m_size, kLibzipSearch));
    std::vector<unsigned char> tail(size);
    if (size < 22 || !ReadAt(m_size - size, tail.data(), size)) return true;
    // ReadNear's last bytes are these (not read again).
    if (!m_image && m_nearTail.empty()) m_nearTail = tail;
    const uint64_t base = m_size - size;
    const auto all = [&] {
        for (size_t i = 0; i + 4 <= size; ++i)
            if (Get32(&tail[i]) == kEndSignature) weighed->push_back(base + i);
        return true;
    };
    size_t ours = SIZE_MAX;
    if (EndRecords(tail.data(), size, &ours) == 0) {
        // None ends the file (it is refused): the directory of the last
        // one whose comment fits is weighed alone.
        ours = SIZE_MAX;
        for (size_t i = 0; i + 22 <= size; ++i)
            if (Get32(&tail[i]) == kEndSignature && i + 22 + Get16(&tail[i + 20]) <= size) ours = i;
        // Only records whose comments run past the file's end: all are
        // weighed, none gives a directory.
        if (ours == SIZE_MAX) return all();
    }
    // The bytes that are the archive's own, [from, to).
    std::vector<std::pair<uint64_t, uint64_t>> own;
    const unsigned char* e = &tail[ours];
    const uint64_t position = base + ours;
    *ownEnd = position;
    own.emplace_back(position, position + 22 + Get16(e + 20));
    uint64_t offset = Get32(e + 16), length = Get32(e + 12);
    Zip64End end64 = {};
    const Zip64Found zip64 = Zip64EndBefore(position, &end64);
    if (zip64 != NO_LOCATOR) own.emplace_back(position - 20, position);
    if (zip64 == ZIP64) {
        own.emplace_back(end64.at, end64.at + 56);
        offset = end64.offset;
        length = end64.length;
    }
    if (offset < position) own.emplace_back(offset, offset + std::min(length, position - offset));
    const auto isOwn = [&](uint64_t at) {
        for (const auto& range : own)
            if (at >= range.first && at < range.second) return true;
        return false;
    };
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (Get32(&tail[i]) != kEndSignature) continue;
        if (i == ours) {
            weighed->push_back(base + i);
            continue;
        }
        size_t k = 0;
        while (k < 4 && isOwn(base + i + k)) ++k;
        // One not wholly in the archive's own bytes is not weighed.
        if (k < 4) continue;
        // Where another directory would be taken, it would be weighed
        // against the archive's.
        if (i + 22 <= size && i + 22 + Get16(&tail[i + 20]) <= size && LibzipTakes(&tail[i], base + i)) return false;
        weighed->push_back(base + i);
    }
    return true;
}

// As libzip 1.7 weighs an end record (found by reading files through a
// source that logs each read): a classic one of one disk (its disk numbers
// 0, its two counts alike); behind a Zip64 locator (the disk numbers 0 or
// saturated), the Zip64 end record's values, none where its two counts
// differ or exceed what its directory could hold. Each directory lies
// before its end record; libzip reads it from its start, and takes an
// empty one as it is.
bool KWFxZipReader::LibzipTakes(const unsigned char* e, uint64_t position) const {
    const uint16_t endDisk = Get16(e + 4), directoryDisk = Get16(e + 6);
    uint64_t count = Get16(e + 10), length = Get32(e + 12), offset = Get32(e + 16);
    Zip64End end64 = {};
    const Zip64Found zip64 = Zip64EndBefore(position, &end64);
    if (zip64 != NO_LOCATOR) {
        if ((endDisk != 0 && endDisk != 0xffff) || (directoryDisk != 0 && directoryDisk != 0xffff)) return false;
        if (zip64 == DROPPED) return false;
        count = end64.count;
        length = end64.length;
        offset = end64.offset;
        if (end64.countOnDisk != end64.count || end64.count > length / 46) return false;
    } else if (endDisk != 0 || directoryDisk != 0 || Get16(e + 8) != Get16(e + 10)) {
        return false;
    }
    if (offset > position || length > position - offset) return false;
    if (length == 0) return count == 0;
    unsigned char signature[4];
    return ReadNear(offset, signature, sizeof(signature), true) && Get32(signature) == kCentralSignature;
}

// A central record as the other end records' directories met it, known by
// where it lies: what of it holds wherever a directory lists it. What
// depends on the directory (the room left in it, the local header and
// packed bytes before its start) is judged anew for each.
struct KWFxZipReader::Checked {
    enum State : uint8_t {
        READ, // its fixed part: size
        PARSED, // all of it: the fields below
        UNPARSABLE, // a saturated value without its Zip64 value
        AGREES, // and the local header it names agrees with it
        DISAGREES,
    };
    uint32_t size = 0; // 0: no central record's signature
    State state = READ;
    uint32_t nameLength = 0; // of the name libzip goes by
    uint64_t localOffset = 0, compressedSize = 0;
};

// Shared by all the end records of the tail: each distinct record (and the
// local header it names) is read and paid for once, however many
// directories list it; a file whose other directories hold more is refused
// rather than read at length. Every step through a directory, a record
// looked up again included, counts against a bound of its own.
struct KWFxZipReader::Checks {
    size_t records = size_t(1) << 14;
    uint64_t bytes = uint64_t(64) << 20;
    size_t visits = size_t(1) << 20;
    // At most records entries: each costs one. Ordered, not hashed: the
    // offsets are the file's to choose.
    std::map<uint64_t, Checked> seen;
};

// Without its consistency check libzip weighs every end record whose
// comment fits in the file, also those that stop short of its end, and
// takes the one whose entries span the most (or the first) among those
// whose records its check passes: any but ours that lists entries, its
// directory where a central record starts, its records agreeing with the
// local headers they name, could be the one libzip reads, with other
// offsets than ours. One whose records do not (bytes of an end record in
// an entry's data) libzip never takes.
KWFxZipReader::Others KWFxZipReader::OtherDirectory(const unsigned char* tail, size_t size, size_t ours) const {
    Checks checks;
    bool untold = false;
    for (size_t i = 0; i + 22 <= size; ++i) {
        const unsigned char* e = tail + i;
        if (i == ours || Get32(e) != kEndSignature || i + 22 + Get16(e + 20) > size) continue;
        const uint64_t position = m_size - size + i;
        uint64_t count = Get16(e + 10), offset = Get32(e + 16), length = Get32(e + 12);
        Zip64End end64 = {};
        const Zip64Found zip64 = Zip64EndBefore(position, &end64);
        if (zip64 == DROPPED) continue;
        if (zip64 == ZIP64) {
            count = end64.count;
            length = end64.length;
            offset = end64.offset;
        }
        unsigned char signature[4];
        if (count == 0 || offset > position || length > position - offset || !ReadNear(offset, signature, 4, true) ||
            Get32(signature) != kCentralSignature)
            continue;
        // One that could be libzip's decides, whatever the budget left
        // untold of others.
        const Others matches = DirectoryMatches(offset, length, count, &checks);
        if (matches == FOUND) return FOUND;
        untold = untold || matches == UNTOLD;
    }
    return untold ? UNTOLD : NONE;
}

KWFxZipReader::Others KWFxZipReader::DirectoryMatches(uint64_t offset, uint64_t length, uint64_t count,
                                                      Checks* checks) const {
    // Every read below lies within the file: one that fails is no proof
    // that libzip would not take the directory.
    std::vector<unsigned char> bytes;
    Record r;
    const auto readRecord = [&](uint64_t at, size_t recordSize) {
        bytes.resize(recordSize);
        r = Record();
        return ReadAt(at, bytes.data(), recordSize);
    };
    for (uint64_t k = 0, p = 0; k < count; ++k) {
        if (checks->visits == 0) return UNTOLD;
        --checks->visits;
        unsigned char h[46];
        if (length - p < sizeof(h)) return NONE;
        const uint64_t at = offset + p;
        auto found = checks->seen.find(at);
        if (found == checks->seen.end()) {
            if (checks->records == 0) return UNTOLD;
            --checks->records;
            if (!ReadAt(at, h, sizeof(h))) return FOUND;
            Checked c;
            if (Get32(h) == kCentralSignature) c.size = 46 + uint32_t(Get16(h + 28)) + Get16(h + 30) + Get16(h + 32);
            found = checks->seen.emplace(at, c).first;
        }
        Checked& c = found->second;
        if (c.size == 0 || length - p < c.size) return NONE;
        // The record as read here, where this step read it.
        bool read = false;
        if (c.state == Checked::READ) {
            if (checks->bytes < c.size) return UNTOLD;
            checks->bytes -= c.size;
            if (!readRecord(at, c.size)) return FOUND;
            read = true;
            c.state = ParseRecord(bytes.data(), &r) ? Checked::PARSED : Checked::UNPARSABLE;
            c.nameLength = static_cast<uint32_t>(r.pathName.empty() ? r.name.size() : r.pathName.size());
            c.localOffset = r.localOffset;
            c.compressedSize = r.compressedSize;
        }
        if (c.state == Checked::UNPARSABLE) return NONE;
        // libzip's bounds: the local header, as long as the name it goes
        // by, and the packed bytes before the directory.
        if (c.localOffset > offset || c.compressedSize > offset - c.localOffset ||
            30 + uint64_t(c.nameLength) > offset - c.localOffset - c.compressedSize)
            return NONE;
        if (c.state == Checked::PARSED) {
            // Bounds another directory's start failed leave the local
            // header unread: the record is read again (paid for already).
            if (!read && (!readRecord(at, c.size) || !ParseRecord(bytes.data(), &r))) return FOUND;
            unsigned char fixed[30];
            if (!ReadAt(r.localOffset, fixed, sizeof(fixed))) return FOUND;
            const uint64_t headerSize = 30 + uint64_t(Get16(fixed + 26)) + Get16(fixed + 28);
            if (checks->bytes < headerSize) return UNTOLD;
            checks->bytes -= headerSize;
            LocalHeader local;
            c.state = CheckLocalHeader(r, &local, true) ? Checked::DISAGREES : Checked::AGREES;
        }
        if (c.state == Checked::DISAGREES) return NONE;
        p += c.size;
    }
    return FOUND;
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
    // hidden in the other's comment), or a signature behind it that other
    // readers would take (see EndRecordBehind), leaves it open which
    // directory is meant.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(m_size, kLibzipTail));
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(m_size - tailSize, tail.data(), tailSize)) return false;
    size_t at = 0;
    if (EndRecords(tail.data(), tailSize, &at) != 1 || EndRecordBehind(tail.data(), tailSize, at)) return false;
    const Others others = OtherDirectory(tail.data(), tailSize, at);
    if (others == UNTOLD) *refusal = kUntold;
    if (others != NONE) return false;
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
    // The open has read these bytes already (see Open).
    std::vector<unsigned char> directory;
    if (m_directoryOffset == directoryOffset && m_directory.size() == directorySize) {
        directory.swap(m_directory);
    } else {
        directory.resize(static_cast<size_t>(directorySize));
        if (!ReadAt(directoryOffset, directory.data(), directory.size())) return false;
    }
    m_records.resize(static_cast<size_t>(count));
    m_directoryOffset = directoryOffset;
    size_t p = 0;
    for (Record& r : m_records) {
        if (directory.size() - p < 46 || Get32(&directory[p]) != kCentralSignature) return false;
        const unsigned char* h = &directory[p];
        const size_t recordSize = 46 + size_t(Get16(h + 28)) + Get16(h + 30) + Get16(h + 32);
        if (directory.size() - p < recordSize || !ParseRecord(h, &r)) return false;
        r.centralAt = p;
        r.centralSize = recordSize;
        p += r.centralSize;
    }
    // Nothing in the directory's span but its records.
    if (p != directory.size()) return false;
    // The entries by their local headers' offsets (records of one offset in
    // the directory's order). Each entry's bytes, from its local header to
    // the end of its packed data, belong to it alone: libzip's consistency
    // check let entries share bytes, so that a small archive could make one
    // compressed stream (or one local header of 64 KiB of extra fields) serve
    // as thousands of entries. Records naming one local header are refused
    // before any is read.
    std::vector<std::pair<uint64_t, size_t>> order(m_records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = {m_records[i].localOffset, i};
    std::sort(order.begin(), order.end());
    for (size_t k = 1; k < order.size(); ++k)
        if (order[k].first == order[k - 1].first) return Overlap(order[k].second, order[k - 1].second, refusal);
    // Each local header read once, in that order, and judged as libzip's
    // consistency check judged it, but one that reaches the next entry's
    // local header, told from its fixed part alone: headers lying in each
    // other's extra fields cost no more than the file holds. The
    // verdicts stand in the directory's order, as the check gave them, and
    // an overlap (the first pair of entries that overlap) after all the
    // directory's other checks, where it always came.
    std::vector<const char*> verdicts(m_records.size(), nullptr);
    size_t overlap = SIZE_MAX;
    bool descriptors = false;
    for (size_t k = 0; k < order.size(); ++k) {
        Record& r = m_records[order[k].second];
        const uint64_t room = directoryOffset - std::min(r.localOffset, directoryOffset);
        // The local header (without its extra field) and the packed bytes
        // before the directory.
        if (r.localOffset > directoryOffset || r.compressedSize > room ||
            30 + r.name.size() > room - r.compressedSize) {
            verdicts[order[k].second] = kNotAnArchive;
            continue;
        }
        LocalHeader local;
        const char* verdict =
            CheckLocalHeader(r, &local, false, k + 1 < order.size() ? order[k + 1].first : UINT64_MAX);
        verdicts[order[k].second] = verdict;
        if (verdict == kReachesNext && overlap == SIZE_MAX) overlap = k;
        if (verdict) continue;
        r.dataOffset = local.dataOffset;
        r.localZip64 = local.zip64;
        r.localVersionNeeded = local.versionNeeded;
        r.partial = local.partial;
        descriptors = descriptors || (local.flags & 0x0008) != 0;
    }
    for (const char* verdict : verdicts)
        if (verdict && verdict != kReachesNext) {
            *refusal = verdict;
            return false;
        }
    if (descriptors) {
        m_localStarts.reserve(order.size());
        for (const auto& start : order) m_localStarts.push_back(start.first);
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
    if (overlap != SIZE_MAX) return Overlap(order[overlap + 1].second, order[overlap].second, refusal);
    m_directory.swap(directory);
    *refusal = nullptr;
    return true;
}

const char* const KWFxZipReader::kReachesNext = "(reaches the next local header)";

const char* KWFxZipReader::CheckLocalHeader(const Record& r, LocalHeader* local, bool asLibzip, uint64_t next) const {
    // Most local headers are read whole in one go; none reads into the
    // next beyond its fixed part.
    unsigned char first[30 + 256];
    const size_t guess = static_cast<size_t>(std::min<uint64_t>(sizeof(first), 30 + r.name.size() + 64));
    if (r.localOffset > m_size || m_size - r.localOffset < 30) return kInconsistent;
    const uint64_t room = std::min(m_size, std::max(next, r.localOffset + 30)) - r.localOffset;
    const size_t got = static_cast<size_t>(std::min<uint64_t>(guess, room));
    if (!ReadAt(r.localOffset, first, got)) return kInconsistent;
    if (Get32(first) != kLocalSignature) return kNotAnArchive;
    const uint16_t flags = Get16(first + 6), method = Get16(first + 8);
    const size_t nameLength = Get16(first + 26), extraLength = Get16(first + 28);
    const uint64_t headerSize = 30 + static_cast<uint64_t>(nameLength) + extraLength;
    if (headerSize > m_size - r.localOffset) return kInconsistent;
    // A header that runs into the next is not read on: its entry overlaps
    // that one, whatever else of it holds.
    const uint64_t headerEnd = r.localOffset + headerSize;
    if (headerEnd > next) return kReachesNext;
    std::vector<unsigned char> rest;
    const unsigned char* h = first;
    if (headerSize > got) {
        rest.resize(static_cast<size_t>(headerSize));
        if (!ReadAt(r.localOffset, rest.data(), rest.size())) return kInconsistent;
        h = rest.data();
    }
    const bool sameName = nameLength == r.name.size() && std::memcmp(h + 30, r.name.data(), nameLength) == 0;
    // libzip compared the method under WinZip AES (see below), and neither
    // the stored names (only those it goes by) nor the encryption bit.
    if (asLibzip ? method != 99 && method != r.method
                 : !sameName || method != r.storedMethod || (flags & 1) != (r.flags & 1))
        return kInconsistent;
    const unsigned char* extra = h + 30 + nameLength;
    size_t aesLength = 0, zip64Length = 0, pathLength = 0;
    const unsigned char* zip64Field = FindField(extra, extraLength, kZip64FieldId, &zip64Length);
    // A local header that saturates both sizes and gives both in its Zip64
    // field, as APPNOTE wants a local header's Zip64 field, needs version
    // 4.5 whatever its record needs (zip -fz writes a folder's record needing
    // 1.0); libzip's check took no such header.
    const uint16_t version = Get16(h + 4);
    const bool bothIn64 = !asLibzip && version <= 45 && Get32(h + 18) == kMax32 && Get32(h + 22) == kMax32 &&
                          zip64Field && zip64Length >= 16;
    if ((version > r.versionNeeded && !bothIn64) ||
        !SameTime(Get16(h + 10), Get16(h + 12), r.modifiedTime, r.modifiedDate))
        return kInconsistent;
    // The extra fields parse as libzip parses them: each within the block,
    // at most three zero bytes after the last (padding some aligners leave).
    if (!ExtraFieldsParse(extra, extraLength)) return kInconsistent;
    const unsigned char* aes = FindField(extra, extraLength, kAesFieldId, &aesLength);
    const unsigned char* path = FindField(extra, extraLength, kPathField, &pathLength);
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
    if (asLibzip) {
        if (LibzipName(h + 30, nameLength, localPath) !=
            LibzipName(reinterpret_cast<const unsigned char*>(r.name.data()), r.name.size(), r.pathName))
            return kInconsistent;
    } else {
        if (localPath != r.pathName) {
            // Each goes by its field's name, else by what its stored bytes
            // (the same) read as.
            const std::string read = EntryName(r);
            if ((localPath.empty() ? read : localPath) != (r.pathName.empty() ? read : r.pathName))
                return kInconsistent;
        }
        if (path && !PathFieldsAgree(h + 30, nameLength, extra, extraLength, r)) return kInconsistent;
    }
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
    local->versionNeeded = version;
    local->zip64 = zip64Field != nullptr;
    local->partial = descriptor && (crc != 0 || compressedSize != 0 || size != 0) &&
                     (crc != r.crc || compressedSize != r.compressedSize || size != r.size);
    if (!asLibzip && (local->dataOffset > m_size || r.compressedSize > m_size - local->dataOffset))
        return kInconsistent;
    // Packed bytes that run into the next entry's.
    if (next != UINT64_MAX && r.compressedSize > next - headerEnd) return kReachesNext;
    return nullptr;
}

bool KWFxZipReader::Overlap(size_t later, size_t earlier, const char** refusal) {
    m_refusal =
        "Entries overlap: '" + m_records[later].name + "' lies inside the bytes of '" + m_records[earlier].name + "'";
    *refusal = m_refusal.c_str();
    return false;
}
