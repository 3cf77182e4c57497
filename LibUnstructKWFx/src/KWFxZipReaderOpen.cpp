// The open of an archive: its end record and directory read as every
// version of this library has read them, with the same refusals in the same
// words and order, before the directory's own checks
// (KWFxZipReaderDirectory.cpp); and the entries' names and encryption as
// the archive has always shown them.

#include "KWFxZipReader.h"

#include "KWFxZipArchive_p.h"

#include <algorithm>
#include <cstring>

namespace {

using kwfxzip::Get16;
using kwfxzip::Get32;
using kwfxzip::Get64;
using kwfxzip::kAesFieldId;
using kwfxzip::kCentralSignature;
using kwfxzip::kEnd64Signature;
using kwfxzip::kEndSignature;
using kwfxzip::kLocator64Signature;
using kwfxzip::kZip64FieldId;
using kwfxzip::ExtraFieldsParse;
using kwfxzip::FindField;

const char* const kNotAnArchive = "Not a zip archive";
const char* const kInconsistent = "Zip archive inconsistent";
const char* const kMultiDisk = "Multi-disk zip archives not supported";
const char* const kNoZip64Field = "No such file";
const char* const kEndOfFile = "Premature end of file";
const char* const kTooLarge = "Seek error: File too large";
const char* const kUnsupportedEncryption = "Encryption method not supported";

// The end records weighed lie in the last bytes of the file that could hold
// one with the longest comment, behind room for a Zip64 locator.
const size_t kEndSearch = 22 + 65535 + 20;
const uint64_t kMaxOffset = uint64_t(INT64_MAX);

// The refusal a central record's contents earn (its bytes all at h), or
// null.
const char* RecordRefusal(const unsigned char* h) {
    const uint16_t flags = Get16(h + 8), method = Get16(h + 10);
    const size_t nameLength = Get16(h + 28), extraLength = Get16(h + 30), commentLength = Get16(h + 32);
    const unsigned char* name = h + 46;
    const unsigned char* extra = name + nameLength;
    const unsigned char* comment = extra + extraLength;
    if (flags & 0x0800) {
        // A name's NULs read as spaces; a comment's stay.
        std::string spaced(reinterpret_cast<const char*>(name), nameLength);
        std::replace(spaced.begin(), spaced.end(), '\0', ' ');
        if (!kwfxzip::NameIsUtf8(reinterpret_cast<const unsigned char*>(spaced.data()), nameLength, false))
            return kInconsistent;
    }
    if (!ExtraFieldsParse(extra, extraLength)) return kInconsistent;
    if ((flags & 0x0800) && !kwfxzip::NameIsUtf8(comment, commentLength, false)) return kInconsistent;
    // Saturated values from the Zip64 field, in order, with a disk number
    // after them; a longer field only as 24 or 28 bytes holding the same.
    uint64_t size = Get32(h + 24), compressed = Get32(h + 20), offset = Get32(h + 42);
    const uint16_t disk = Get16(h + 34);
    if (size == kwfxzip::kMax32 || compressed == kwfxzip::kMax32 || offset == kwfxzip::kMax32) {
        size_t length = 0;
        const unsigned char* field = FindField(extra, extraLength, kZip64FieldId, &length);
        if (!field) return kNoZip64Field;
        size_t q = 0;
        bool short64 = false;
        const auto take = [&](size_t bytes) {
            uint64_t v = 0;
            if (q + bytes <= length)
                v = bytes == 8 ? Get64(field + q) : Get32(field + q);
            else
                short64 = true;
            q += bytes;
            return v;
        };
        if (size == kwfxzip::kMax32) size = take(8);
        if (compressed == kwfxzip::kMax32) compressed = take(8);
        uint64_t diskNumber = disk;
        if (offset == kwfxzip::kMax32) offset = take(8);
        if (disk == 0xffff) diskNumber = take(4);
        if (short64 || q != length) {
            bool same = (length == 24 || length == 28) && Get64(field) == size && Get64(field + 8) == compressed &&
                        Get64(field + 16) == offset;
            if (length == 28) same = same && Get32(field + 24) == diskNumber;
            if (!same) return kInconsistent;
        }
    }
    if (offset > kMaxOffset) return kTooLarge;
    if (method == 99) {
        size_t length = 0;
        const unsigned char* aes = FindField(extra, extraLength, kAesFieldId, &length);
        if (!aes || length < 7) return kInconsistent;
        const uint16_t version = Get16(aes);
        if ((version != 1 && version != 2) || aes[2] != 'A' || aes[3] != 'E' || aes[4] < 1 || aes[4] > 3)
            return kUnsupportedEncryption;
        if (length != 7) return kInconsistent;
    }
    return nullptr;
}

} // namespace

const char* KWFxZipReader::EndRecordRefusal(const unsigned char* tail, size_t tailSize, size_t i, uint64_t ownEnd,
                                            uint64_t* entries) {
    const uint64_t base = m_size - tailSize;
    const unsigned char* e = tail + i;
    const uint64_t position = base + i;
    const bool ours = position == ownEnd, other = ownEnd != UINT64_MAX && !ours;
    uint64_t count = 0, size = 0, offset = 0;
    bool zip64 = false;
    if (i >= 20 && Get32(e - 20) == kLocator64Signature) {
        // Another end record's disk fields say one disk, as a classic one's
        // must, or (saturated) leave it to the Zip64 end record.
        const uint16_t endDisk = Get16(e + 4), directoryDisk = Get16(e + 6);
        if (other && ((endDisk != 0 && endDisk != 0xffff) || (directoryDisk != 0 && directoryDisk != 0xffff)))
            return kMultiDisk;
        const unsigned char* locator = e - 20;
        const uint64_t at = Get64(locator + 8);
        if (at > kMaxOffset) return kTooLarge;
        unsigned char end64[56];
        if (at + 56 > position - 20) return kInconsistent;
        if (!ReadNear(at, end64, sizeof(end64), true)) return kEndOfFile;
        if (Get32(end64) != kEnd64Signature) return kInconsistent;
        const uint32_t disks = Get16(locator + 4) == 0xffff ? Get32(end64 + 16) : Get16(locator + 4);
        const uint32_t disk = Get16(locator + 6) == 0xffff ? Get32(end64 + 20) : Get16(locator + 6);
        if (disks != 0 || disk != 0) return kMultiDisk;
        if (Get64(end64 + 24) != Get64(end64 + 32)) return kMultiDisk;
        count = Get64(end64 + 32);
        size = Get64(end64 + 40);
        offset = Get64(end64 + 48);
        if (offset > kMaxOffset || offset + size < offset) return kTooLarge;
        if (offset + size > position - 20) return kInconsistent;
        if (count > size / 46) return kInconsistent;
        zip64 = true;
    } else {
        if (Get32(e + 4) != 0) return kMultiDisk;
        if (Get16(e + 8) != Get16(e + 10)) return kNotAnArchive;
        count = Get16(e + 10);
        size = Get32(e + 12);
        offset = Get32(e + 16);
        if (offset + size > position) return kInconsistent;
    }
    if (Get16(e + 20) > tailSize - i - 22) return kInconsistent;
    // The records, one after the other: within the directory where it lies
    // in the bytes searched, else read on from the file. A directory holding
    // more records than its end record counts (modulo 65,536, as Info-ZIP
    // wrote it) is read on; the directory's own checks refuse it later.
    const bool inTail = offset >= base;
    // Further back, the directory's bytes are read as its records need them
    // (kept for LoadDirectory): its first record's fixed part, and, where
    // that holds a central record's signature, never more than twice what
    // the records read so far hold, so that a size another end record
    // merely states costs nothing. The archive's own directory is read
    // whole once its first record is there (as LoadDirectory would read
    // it). Records that run past its end are read on from the file.
    m_directory.clear();
    m_directoryOffset = offset;
    const auto readFile = [&](uint64_t from, unsigned char* out, size_t n) {
        if (from >= offset && from - offset <= size && n <= size - (from - offset)) {
            const uint64_t needed = from - offset + n;
            const size_t had = m_directory.size();
            if (needed > had) {
                const uint64_t grown =
                    ours && had > 0 ? size : std::min<uint64_t>(size, std::max<uint64_t>(needed, 2 * uint64_t(had)));
                m_directory.resize(static_cast<size_t>(grown));
                // Where another end record points, its first fixed part is
                // a probe.
                if (!ReadNear(offset + had, m_directory.data() + had, m_directory.size() - had, had == 0 && !ours)) {
                    m_directory.resize(had);
                    return false;
                }
            }
            std::memcpy(out, m_directory.data() + (from - offset), n);
            return true;
        }
        return ReadAt(from, out, n);
    };
    uint64_t left = size, read = 0, at = offset;
    std::vector<unsigned char> record;
    while (left > 0) {
        bool grown = false;
        if (read == count) {
            if (zip64 || left < 46) break;
            count += 0x10000;
            grown = true;
        }
        unsigned char fixed[46];
        if (inTail) {
            if (left < 46) return kNotAnArchive;
            std::memcpy(fixed, tail + (at - base), 46);
        } else if (!readFile(at, fixed, 46)) {
            return kEndOfFile;
        }
        if (Get32(fixed) != kCentralSignature) return grown ? kInconsistent : kNotAnArchive;
        const uint64_t recordSize = 46 + uint64_t(Get16(fixed + 28)) + Get16(fixed + 30) + Get16(fixed + 32);
        record.resize(static_cast<size_t>(recordSize));
        if (inTail) {
            if (left < recordSize) return kInconsistent;
            std::memcpy(record.data(), tail + (at - base), record.size());
        } else if (!readFile(at, record.data(), record.size())) {
            return kEndOfFile;
        }
        if (const char* refusal = RecordRefusal(record.data())) return refusal;
        ++read;
        at += recordSize;
        // Read from the file, a record may run past the directory's end:
        // what is left then wraps round, and reading goes on.
        left -= recordSize;
    }
    if (read != count || left > 0) return kInconsistent;
    *entries = read;
    return nullptr;
}

bool KWFxZipReader::Open(const char** refusal) {
    *refusal = kInconsistent;
    m_records.clear();
    m_comment.clear();
    if (m_size == 0 && m_image) {
        // An empty image is the empty archive.
        *refusal = nullptr;
        return true;
    }
    if (m_size < 22) {
        *refusal = kNotAnArchive;
        return false;
    }
    // What the weighing read is let go when the open ends.
    struct NearReads {
        const KWFxZipReader& reader;
        ~NearReads() { reader.ForgetNear(); }
    } nearReads{*this};
    std::vector<uint64_t> weighed;
    uint64_t own = UINT64_MAX;
    if (!OwnBytesNameAnother(&weighed, &own)) return false;
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(m_size, kEndSearch));
    std::vector<unsigned char> tail(tailSize);
    // The weighing read these bytes already.
    if (!ReadNear(m_size - tailSize, tail.data(), tailSize)) {
        *refusal = "Read error";
        return false;
    }
    const uint64_t base = m_size - tailSize;
    // Every weighed end record's refusal in turn: the first that reads
    // gives the directory, else the last refusal stands.
    *refusal = kNotAnArchive;
    uint64_t entries = 0;
    bool found = false;
    for (const uint64_t position : weighed) {
        if (position < base || position - base + 22 > tailSize) continue;
        const size_t i = static_cast<size_t>(position - base);
        if (tailSize >= kEndSearch && i < 20) continue;
        uint64_t count = 0;
        if (const char* why = EndRecordRefusal(tail.data(), tailSize, i, own, &count)) {
            *refusal = why;
            continue;
        }
        found = true;
        entries = count;
        const size_t commentLength = Get16(&tail[i + 20]);
        m_comment.assign(tail.begin() + i + 22, tail.begin() + i + 22 + commentLength);
        break;
    }
    if (!found) return false;
    *refusal = kInconsistent;
    if (entries == 0) {
        // No entry to check: only the end record's comment must end the
        // file.
        if (!EndsWithEndRecord(refusal)) return false;
        *refusal = nullptr;
        return true;
    }
    if (!LoadDirectory(refusal)) return false;
    *refusal = kInconsistent;
    for (const Record& r : m_records) {
        // The names, the encryption and the method as the record gives them
        // agree with its extra fields: no NUL in a name, Unicode path fields
        // naming the name the stored bytes read as, an AES field only under
        // the encryption flag (and not that of the strong cipher).
        if (r.name.find('\0') != std::string::npos || (!r.pathName.empty() && r.pathName != EntryName(r)) ||
            r.pathNamesApart)
            return false;
        if (r.aesStrength != 0 && (r.flags & 0x0041) != 0x0001) return false;
    }
    *refusal = nullptr;
    return true;
}

std::string KWFxZipReader::EntryName(const Record& record) {
    const std::string& name = record.name;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.data());
    bool ascii = true;
    for (const unsigned char c : name)
        if (!((c >= 32 && c < 128) || c == '\r' || c == '\n' || c == '\t')) ascii = false;
    // Flagged UTF-8 (checked at the open), plain ASCII or UTF-8 as it is;
    // anything else is taken for IBM PC code page 437.
    if ((record.flags & 0x0800) || ascii || kwfxzip::NameIsUtf8(bytes, name.size(), false)) return name;
    static const uint16_t kCp437[256] = {
        0x0000, 0x263a, 0x263b, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
        0x25d8, 0x25cb, 0x25d9, 0x2642, 0x2640, 0x266a, 0x266b, 0x263c,
        0x25ba, 0x25c4, 0x2195, 0x203c, 0x00b6, 0x00a7, 0x25ac, 0x21a8,
        0x2191, 0x2193, 0x2192, 0x2190, 0x221f, 0x2194, 0x25b2, 0x25bc,
        0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
        0x0028, 0x0029, 0x002a, 0x002b, 0x002c, 0x002d, 0x002e, 0x002f,
        0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
        0x0038, 0x0039, 0x003a, 0x003b, 0x003c, 0x003d, 0x003e, 0x003f,
        0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
        0x0048, 0x0049, 0x004a, 0x004b, 0x004c, 0x004d, 0x004e, 0x004f,
        0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
        0x0058, 0x0059, 0x005a, 0x005b, 0x005c, 0x005d, 0x005e, 0x005f,
        0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
        0x0068, 0x0069, 0x006a, 0x006b, 0x006c, 0x006d, 0x006e, 0x006f,
        0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
        0x0078, 0x0079, 0x007a, 0x007b, 0x007c, 0x007d, 0x007e, 0x2302,
        0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7,
        0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
        0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9,
        0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192,
        0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba,
        0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
        0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
        0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f,
        0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b,
        0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
        0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4,
        0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
        0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248,
        0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
    };
    std::string utf8;
    utf8.reserve(3 * name.size());
    for (const unsigned char c : name) {
        const uint16_t u = kCp437[c];
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else if (u < 0x800) {
            utf8 += static_cast<char>(0xc0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3f));
        } else {
            utf8 += static_cast<char>(0xe0 | (u >> 12));
            utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
            utf8 += static_cast<char>(0x80 | (u & 0x3f));
        }
    }
    return utf8;
}
