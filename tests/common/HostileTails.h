#pragma once

// Bytes that, near a file's end, hand libzip's open other directories to
// weigh at length: directories whose records and local headers carry the
// most extra fields the ZIP format allows (16,383), or that run on past the
// length their end records state, each named by many end records. Each is
// built for where it lies in a file (base: the offset of its first byte),
// so that it can stand in a stored entry of an archive made byte by byte or
// in the pixels of a texture the library writes. None names a directory
// any ZIP reader could take for the archive's.

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostiletails {

inline void put(std::string* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xff : 0));
}

// fields extra fields of distinct ids and no data: libzip merges a local
// header's fields with its record's pair by pair.
inline std::string manyFields(size_t fields) {
    std::string extra;
    for (size_t i = 0; i < fields; ++i) {
        put(&extra, 0x1000 + i, 2);
        put(&extra, 0, 2);
    }
    return extra;
}

// A local header of a stored, empty entry named name, with the extra field.
inline std::string localHeader(const std::string& name, const std::string& extra) {
    std::string h;
    put(&h, 0x04034b50, 4);
    put(&h, 20, 2);
    put(&h, 0, 2);
    put(&h, 0, 2);
    put(&h, 0, 2);
    put(&h, 0x21, 2); // 1 January 1980
    put(&h, 0, 12); // CRC and sizes
    put(&h, name.size(), 2);
    put(&h, extra.size(), 2);
    return h + name + extra;
}

// A central record of a stored, empty entry named name whose local header
// lies at local.
inline std::string centralRecord(const std::string& name, const std::string& extra, uint64_t local,
                                 const std::string& comment = std::string()) {
    std::string r;
    put(&r, 0x02014b50, 4);
    put(&r, 20, 2);
    put(&r, 20, 2);
    put(&r, 0, 2);
    put(&r, 0, 2);
    put(&r, 0, 2);
    put(&r, 0x21, 2);
    put(&r, 0, 12);
    put(&r, name.size(), 2);
    put(&r, extra.size(), 2);
    put(&r, comment.size(), 2);
    put(&r, 0, 8); // disk, attributes
    put(&r, local, 4);
    return r + name + extra + comment;
}

inline std::string endRecord(uint64_t count, uint64_t size, uint64_t offset, const std::string& comment = "") {
    std::string e;
    put(&e, 0x06054b50, 4);
    put(&e, 0, 4);
    put(&e, count, 2);
    put(&e, count, 2);
    put(&e, size, 4);
    put(&e, offset, 4);
    put(&e, comment.size(), 2);
    return e + comment;
}

// An empty directory's end record naming offset: libzip takes it as a
// second directory and then compares the other one with its local headers.
inline std::string emptyEndRecord(uint64_t offset) {
    return endRecord(0, 0, offset);
}

// A local header "p" of fields extra fields, a directory of two records
// with the same fields, the first naming it as "p", the second as "q" (so
// that the directory never agrees with its local headers), and ends end
// records naming that directory. With hidden, the second record's comment
// holds an empty directory's end record too.
inline std::string manyFieldsDirectory(size_t fields, size_t ends, uint64_t base, bool hidden = false) {
    const std::string extra = manyFields(fields);
    std::string bytes = localHeader("p", extra);
    const uint64_t directory = base + bytes.size();
    bytes += centralRecord("p", extra, base);
    bytes += centralRecord("q", extra, base, hidden ? emptyEndRecord(directory) : std::string());
    const uint64_t size = base + bytes.size() - directory;
    for (size_t i = 0; i < ends; ++i) bytes += endRecord(2, size, directory);
    return bytes;
}

// A directory whose first record (1,047 bytes) is longer than the 47 bytes
// its ends end records state, followed by records more records of 47
// bytes: libzip reads on through all of them for each end record.
inline std::string pastItsLengthDirectory(size_t records, size_t ends, uint64_t base) {
    std::string field;
    put(&field, 0x1000, 2);
    put(&field, 996, 2);
    field += std::string(996, '\0');
    std::string bytes = centralRecord("p", field, base);
    for (size_t i = 0; i < records; ++i) bytes += centralRecord("p", "", base);
    for (size_t i = 0; i < ends; ++i) bytes += endRecord(1, 47, base);
    return bytes;
}

// Another writer's archive of entries stored, empty entries whose local
// headers and records carry fields extra fields each, an empty directory's
// end record hidden in its last record's comment.
inline std::string ownRecordsHidingAnEndRecord(size_t entries, size_t fields) {
    const std::string extra = manyFields(fields);
    std::string bytes;
    for (size_t i = 0; i < entries; ++i) bytes += localHeader("e" + std::to_string(i), extra);
    const uint64_t directory = bytes.size();
    std::string records;
    for (size_t i = 0, local = 0; i < entries; ++i) {
        const std::string name = "e" + std::to_string(i);
        // The hidden one names the directory's start.
        records += centralRecord(name, extra, local, i + 1 == entries ? emptyEndRecord(directory) : std::string());
        local += 30 + name.size() + extra.size();
    }
    return bytes + records + endRecord(entries, records.size(), directory);
}

} // namespace hostiletails
