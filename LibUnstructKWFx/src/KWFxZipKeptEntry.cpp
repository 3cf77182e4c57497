// A kept entry of an archive appended to: what of it goes into the new file
// (its local header and packed bytes as they lie, and a data descriptor made
// anew where one follows), and the bounds its old descriptor must keep.

#include "KWFxZipReader.h"

#include "KWFxZipArchive_p.h"

#include <algorithm>
#include <utility>

namespace {

const uint32_t kDescriptorSignature = 0x08074b50;

using kwfxzip::Get16;
using kwfxzip::Get32;
using kwfxzip::Get64;
using kwfxzip::kMax32;

void Set32(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

void Set64(unsigned char* p, uint64_t v) {
    Set32(p, v & kMax32);
    Set32(p + 4, v >> 32);
}

} // namespace

bool KWFxZipReader::KeptEntry(size_t index, Kept* kept) const {
    if (index >= m_records.size()) return false;
    const Record& r = m_records[index];
    LocalHeader local;
    if (CheckLocalHeader(r, &local) || local.dataOffset != r.dataOffset) return false;
    const bool zip64 = local.zip64;
    // Within the file: CheckLocalHeader saw to it.
    const uint64_t end = r.dataOffset + r.compressedSize;
    kept->start = r.localOffset;
    kept->length = end - r.localOffset;
    kept->descriptorSize = 0;
    kept->oldDescriptor = 0;
    // Only the local header says what follows the packed bytes: where the
    // record alone sets bit 3 (an entry copied as Python's zipfile copies
    // it), the next local header does.
    if ((local.flags & 0x0008) == 0) return true;
    // A data descriptor follows. Its bytes are known to be the entry's only
    // where the entry starts before the directory, alone at its offset, and
    // ends before the next local header.
    if (m_localStarts.size() != m_records.size() || r.localOffset >= m_directoryOffset || m_directoryOffset > m_size)
        return false;
    if (!FilledHeader(r, &kept->header)) return false;
    const auto after = std::upper_bound(m_localStarts.begin(), m_localStarts.end(), r.localOffset);
    if (after == m_localStarts.begin() || *(after - 1) != r.localOffset ||
        (after - 1 != m_localStarts.begin() && *(after - 2) == r.localOffset))
        return false;
    if (after != m_localStarts.end() && *after < end) return false;
    // Packed bytes that run on into the directory get past libzip's
    // consistency check behind a local extra field, and such an archive
    // opens and was appended to before: nothing of the old file behind them
    // is the entry's.
    if (m_directoryOffset >= end) {
        const uint64_t bound = after == m_localStarts.end() ? m_directoryOffset : std::min(*after, m_directoryOffset);
        if (bound > end && !DescriptorSize(r, end, bound - end, zip64, &kept->oldDescriptor)) return false;
    }
    // The old descriptor's bytes stay behind: unsigned, zero-valued or short
    // ones (all readers go by the record) stop 7-Zip, which walks the local
    // headers of an archive that starts with bytes of no entry. The signed
    // form with the record's values, sizes of eight bytes behind a Zip64
    // field (and where a size needs them), is one every reader steps over.
    const bool wide = zip64 || r.compressedSize >= kMax32 || r.size >= kMax32;
    unsigned char* d = kept->descriptor;
    Set32(d, kDescriptorSignature);
    Set32(d + 4, r.crc);
    if (wide) {
        Set64(d + 8, r.compressedSize);
        Set64(d + 16, r.size);
    } else {
        Set32(d + 8, r.compressedSize);
        Set32(d + 12, r.size);
    }
    kept->descriptorSize = wide ? 24 : 16;
    return true;
}

bool KWFxZipReader::FilledHeader(const Record& r, std::vector<unsigned char>* header) const {
    header->clear();
    std::vector<unsigned char> h(static_cast<size_t>(r.dataOffset - r.localOffset));
    if (h.size() < 30 || !ReadAt(r.localOffset, h.data(), h.size())) return false;
    // The Zip64 field, the first of its id, as the checks took it.
    const size_t extraEnd = 30 + size_t(Get16(&h[26])) + Get16(&h[28]);
    if (extraEnd != h.size()) return false;
    size_t field = 0, fieldLength = 0;
    for (size_t e = 30 + Get16(&h[26]); e + 4 <= extraEnd;) {
        const size_t length = Get16(&h[e + 2]);
        if (length > extraEnd - e - 4) break;
        if (Get16(&h[e]) == kwfxzip::kZip64FieldId) {
            field = e + 4;
            fieldLength = length;
            break;
        }
        e += 4 + length;
    }
    // Slot 0 holds the size, slot 1 the packed size, each where the
    // field has room for it.
    const auto slot = [&](size_t i) { return field && fieldLength >= 8 * i + 8 ? &h[field + 8 * i] : nullptr; };
    uint64_t size = Get32(&h[22]), packed = Get32(&h[18]);
    if (size == kMax32 && slot(0)) size = Get64(slot(0));
    if (packed == kMax32 && slot(1)) packed = Get64(slot(1));
    if (Get32(&h[14]) == r.crc && size == r.size && packed == r.compressedSize) return true;
    Set32(&h[14], r.crc);
    for (const auto& value : {std::make_pair(size_t(22), r.size), std::make_pair(size_t(18), r.compressedSize)}) {
        unsigned char* at = slot(value.first == 22 ? 0 : 1);
        if (Get32(&h[value.first]) == kMax32) {
            // Only the Zip64 field can hold it.
            if (!at) return true;
        } else if (value.second >= kMax32) {
            // Too large for the field the header uses: left as it was.
            return true;
        } else {
            Set32(&h[value.first], value.second);
        }
        if (at) Set64(at, value.second);
    }
    header->swap(h);
    return true;
}

bool KWFxZipReader::DescriptorSize(const Record& r, uint64_t at, uint64_t room, bool zip64, uint64_t* size,
                                   bool agreeing) const {
    unsigned char d[24] = {};
    const size_t got = static_cast<size_t>(std::min<uint64_t>(sizeof(d), room));
    if (!ReadAt(at, d, got)) return false;
    // The forms, most likely first: signed where the signature stands there,
    // sizes of eight bytes where the local header has a Zip64 field.
    struct Form {
        size_t skip;
        bool wide;
        size_t size() const { return skip + (wide ? 20 : 12); }
    } forms[4];
    size_t count = 0;
    const bool signature = got >= 4 && Get32(d) == kDescriptorSignature;
    for (const size_t skip : {size_t(4), size_t(0)})
        for (const bool wide : {zip64, !zip64})
            if (skip == 0 || signature) forms[count++] = {skip, wide};
    auto agrees = [&](const Form& f) {
        const unsigned char* v = d + f.skip;
        return Get32(v) == r.crc && (f.wide ? Get64(v + 4) == r.compressedSize && Get64(v + 12) == r.size
                                            : Get32(v + 4) == r.compressedSize && Get32(v + 8) == r.size);
    };
    // The descriptor's values need not be the record's (readers go by the
    // record): they only pick between forms that fit before the bound (an
    // unsigned descriptor's CRC may read as the signature; a short one may
    // stand behind a Zip64 field). Else the most likely form that fits,
    // unless only one that agrees will do.
    for (const bool byValues : {true, false})
        for (size_t i = 0; i < count && (byValues || !agreeing); ++i)
            if (forms[i].size() <= got && (!byValues || agrees(forms[i]))) {
                *size = forms[i].size();
                return true;
            }
    return false;
}
