#pragma once

// Reads the packed bytes of archive entries straight from the archive (a
// file by positioned reads, or a memory image) and inflates them into the
// caller's buffer: no copy of an entry besides that buffer, only small
// staging buffers kept from one read to the next. Encrypted entries (WinZip
// AES, keys of 128, 192 or 256 bits) are checked against their MAC and
// decrypted here. Entries cut into pieces by the writer (see kPieceField) are
// inflated on workers, each piece straight into its place.
//
// It is the archive's only reader: it opens the archive (Open), keeps its
// directory and learns from it where each entry's data start and how they
// were cut. Where its comments speak of libzip, they name the rules that
// libzip's open and consistency check once applied and that archives keep
// to.

#include "KWFxZipArchive.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kwfxzip {
class AesMac;
}


class KWFxZipReader {
public:
    struct Record;
    // The private extra field (central directory) of an entry written in
    // pieces; little-endian: u8 version (1), u32 uncompressed bytes per piece
    // (the last may be shorter), u32 piece count, then each piece's deflated
    // size (before encryption). Every piece but the last ends with a full
    // flush, the last with a final block.
    static constexpr uint16_t kPieceField = 0x6B51;
    static constexpr uint16_t kPathField = 0x7075; // Info-ZIP's Unicode path

    // Over a file: the descriptor is the reader's from now on; seen is the
    // file as the open found it.
    KWFxZipReader(int fd, const struct stat& seen);
    // Over a memory image that outlives the reader.
    KWFxZipReader(const unsigned char* image, uint64_t size);
    ~KWFxZipReader();
    KWFxZipReader(const KWFxZipReader&) = delete;
    KWFxZipReader& operator=(const KWFxZipReader&) = delete;

    // The central directory's records, found as libzip finds them (the end
    // record whose comment ends the file, with no end record behind it that
    // another reader would take: see EndRecordBehind; the Zip64 end record
    // wherever its locator precedes it; the directory ending where the
    // record says), and
    // each entry checked as libzip's consistency check did (which the
    // archive no longer asks libzip for): its local header and packed bytes
    // before the directory, its local header agreeing with its record (see
    // CheckLocalHeader), and where a local header behind a data descriptor
    // gives some of the CRC and sizes and leaves others 0 (Info-ZIP
    // streaming), that descriptor holding the record's values; and every
    // entry's bytes, from its local header to the end of its packed data,
    // its alone. False when any of it does not hold, *refusal (when given)
    // then the reason in libzip's words, or where entries overlap "Entries
    // overlap: '<later>' lies inside the bytes of '<earlier>'" (held by the
    // reader until its next open). Each local header is read once, however
    // many records name it.
    bool LoadDirectory(const char** refusal = nullptr);
    // Some end record of the file (an archive of no entries) ends where its
    // comment ends the file, as libzip's consistency check wants it, the
    // last such with no end record behind it that another reader would take
    // (see EndRecordBehind), and no other end record could give libzip a
    // directory of entries. When false, *refusal (when given) is the reason.
    bool EndsWithEndRecord(const char** refusal = nullptr) const;
    // In the last size bytes of a file (none further back than 22 + 65535
    // from its end can hold one), the places where an end record may start: a signature from which the
    // record and its comment end exactly at the file's end. Their number;
    // *at is the last.
    static size_t EndRecords(const unsigned char* tail, size_t size, size_t* at);
    // Whether an end-record signature starts behind the end record at at
    // (in its comment, or across its last fields into it) with room for a
    // whole end record before the file's end: readers that take the last
    // such signature of the file's tail and place its directory by its size
    // (Python's zipfile, Info-ZIP's unzip) would take it for the archive's.
    static bool EndRecordBehind(const unsigned char* tail, size_t size, size_t at);
    // Whether the file's end does not name one directory alone: no single
    // end record ends it, or another end record could give libzip a
    // directory of entries (see OtherDirectory). A writer's last check;
    // *untold (when given) true where the check's budget alone refused.
    bool AnotherDirectory(bool* untold = nullptr) const;
    // The refusal where other end records name more records than the
    // check reads (see OtherDirectory), in place of libzip's words.
    static const char* const kUntold;
    // The archive as the library has always opened it: its end record and
    // directory read, the refusals in the words and order they have always
    // had ("Not a zip archive", "Zip archive inconsistent", ...), then the
    // directory's own checks (LoadDirectory). False with *refusal the
    // reason. An empty memory image is the empty archive.
    bool Open(const char** refusal);
    // The archive's comment, as its end record holds it.
    const std::vector<unsigned char>& Comment() const { return m_comment; }
    // An entry's name as the archive gives it: as stored where it is flagged
    // UTF-8, is ASCII or is UTF-8, else taken from IBM PC code page 437 into
    // UTF-8.
    static std::string EntryName(const Record& record);
    // The end records an open weighs (ascending): the archive's own (the
    // last one ending the file, else the last whose comment fits; *ownEnd
    // its position), and any other lying wholly in the archive's own bytes
    // (its directory, Zip64 end record and locator, end record and
    // comment); all of them where no comment fits (*ownEnd then
    // UINT64_MAX). False where one of the others names a directory a ZIP
    // reader would take (a central record's signature at its offset, or an
    // empty one): the archive is then refused.
    bool OwnBytesNameAnother(std::vector<uint64_t>* weighed, uint64_t* ownEnd) const;
    size_t GetCount() const { return m_records.size(); }

    // What of a kept entry goes into a new archive (KWFxZipKeptEntry.cpp):
    // its local header and packed data as they lie, and where flag bit 3 of
    // the local header says a data descriptor follows, a descriptor made
    // anew: signed, with the record's CRC and sizes, of eight bytes where
    // the local header has a Zip64 field or a size needs them. A record that
    // alone sets bit 3 gets no descriptor: readers that walk the local
    // headers (7-Zip) would take it for the next one. Where such a local
    // header leaves its CRC or a size 0 (streamed), the copy's header holds
    // the record's values (header below), as libzip's consistency check and
    // earlier versions of this library want them.
    struct Kept {
        uint64_t start = 0; // of the local header
        uint64_t length = 0; // local header and packed data
        // The local header to write over the copied one (of its length), or
        // none: its CRC, its sizes (but a saturated one) and its Zip64
        // field's slots for them the record's, all else as it was.
        std::vector<unsigned char> header;
        unsigned char descriptor[24] = {};
        size_t descriptorSize = 0; // 0: none
        // The old descriptor's length, taken from its form whatever values it
        // holds (see DescriptorSize; 0 where the next local header, or the
        // directory after the last entry, follows at once): the old bytes
        // behind it belong to no entry.
        uint64_t oldDescriptor = 0;
    };
    // False when the local header no longer agrees with the record, or when
    // the old descriptor cannot be bounded: the entry lies at or past the
    // directory's start, shares its local header, or no form of its
    // descriptor fits before the next local header of any entry (or the
    // directory after the last). Packed bytes that run on into the directory
    // (libzip lets them pass behind a local extra field) are taken alone.
    bool KeptEntry(size_t index, Kept* kept) const;
    // The file is as the open found it: the same file, of the same size,
    // not written since (the session never writes it: any change is another
    // writer's). Always true over a memory image.
    bool Unchanged() const;
    // The bytes [from, from + length) of the archive into out at to: within
    // the kernel where it can, else in large reads (also for the rest, where
    // the kernel stops copying early). False (errno set) when a byte could
    // not be copied.
    bool CopyOut(uint64_t from, uint64_t length, int out, uint64_t to) const;
    // The entry's central record as read: header, name, extra field, comment.
    const unsigned char* CentralRecord(size_t index, size_t* size) const {
        *size = m_records[index].centralSize;
        return m_directory.data() + m_records[index].centralAt;
    }

    struct Request {
        size_t index = 0;
        uint64_t size = 0; // uncompressed
        uint64_t compressedSize = 0; // as stored
        bool deflated = true; // else stored
        bool bzip2 = false; // else deflated or stored
        bool encrypted = false; // WinZip AES
        int aesStrength = 3; // 1 to 3: keys of 128, 192 or 256 bits
        const std::string* password = nullptr;
        bool checkCrc = false;
        uint32_t crc = 0;
        // Where given, a bzip2 entry goes into a malloc'ed buffer of the
        // reader's (the caller frees *grown, set as it grows) that grows with
        // the bytes that really arrive, up to the size: dest is not used.
        unsigned char** grown = nullptr;
    };
    // The whole entry into dest (size bytes; none for an empty entry).
    // False, with nothing read, when the request is not the record's;
    // throws KWFxZipException on damaged data
    // or a wrong or missing password.
    bool Read(const Request& request, unsigned char* dest, int workers);

    struct Record {
        std::string name; // the bytes as stored
        std::string pathName; // the name libzip reads where a Unicode path field gives it
        // Unicode path fields of the stored name's CRC, more than one, not
        // all naming what the stored bytes read as (see EntryName): readers
        // that go by the last would name the entry otherwise.
        bool pathNamesApart = false;
        uint16_t flags = 0;
        uint16_t storedMethod = 0; // 99 for WinZip AES
        uint16_t method = 0; // the compression, under AES too
        int aesStrength = 0; // 1 to 3 under WinZip AES
        uint16_t aesVersion = 0; // AE-1 or AE-2
        uint32_t crc = 0;
        uint64_t size = 0;
        uint64_t compressedSize = 0;
        uint64_t localOffset = 0;
        uint64_t dataOffset = 0; // past the local header
        uint32_t pieceSize = 0;
        std::vector<uint32_t> pieces; // deflated size of each piece
        size_t centralAt = 0; // of its record in the directory's bytes
        size_t centralSize = 0;
        uint16_t versionNeeded = 0;
        uint16_t modifiedTime = 0, modifiedDate = 0; // MS-DOS
        // Whether its local header holds a Zip64 field, and the version it
        // needs (above the record's only where it gives both sizes there).
        bool localZip64 = false;
        uint16_t localVersionNeeded = 0;
        bool partial = false; // see LocalHeader
    };
    const Record& GetRecord(size_t index) const { return m_records[index]; }

private:
    struct Worker;
    class Pool;
    class MacFeed;

    bool ReadAt(uint64_t offset, void* out, size_t size) const;
    // ReadAt for the open, whose weighing of end records reads the same
    // few bytes again and again (the locator before each, the start of the
    // directory each names): from a file, a read within the file's last
    // bytes comes from them, and one of at most kNearBlock bytes from the
    // block read last, both kept until the open ends, so that each place
    // costs one small read. A probe
    // (at most kNearProbe bytes where an end record points) reads only
    // kNearProbe bytes and keeps them by offset, up to kNearProbes places:
    // end records naming many places each cost one such read, not a block.
    // Only on the thread that opens, before any entry is read.
    bool ReadNear(uint64_t offset, void* out, size_t size, bool probe = false) const;
    static constexpr size_t kNearBlock = 4096;
    static constexpr size_t kNearProbe = 56; // a Zip64 end record
    static constexpr size_t kNearProbes = size_t(1) << 14;
    // Lets go of what ReadNear kept.
    void ForgetNear() const;
    // Behind a Zip64 locator just before the end record at position, libzip
    // takes the Zip64 end record's values (ZIP64), or drops the end record
    // (DROPPED: no such record where the locator says, or another disk's).
    enum Zip64Found { NO_LOCATOR, DROPPED, ZIP64 };
    struct Zip64End {
        uint64_t countOnDisk, count, length, offset;
        uint64_t at; // where the Zip64 end record lies
    };
    Zip64Found Zip64EndBefore(uint64_t position, Zip64End* end) const;
    // Whether libzip, finding the end record at position whose fixed part
    // is e (its comment within the file), would take a directory from it:
    // one disk (a classic record's two counts alike; behind a Zip64 locator
    // the Zip64 end record's counts alike and within its directory), the
    // directory before the end record, and empty or starting with a
    // central record's signature.
    bool LibzipTakes(const unsigned char* e, uint64_t position) const;
    // What became of the other end records: none could give libzip a
    // directory; one could (also where a read failed before that was
    // known); or the budget of the check ran out before all were told.
    enum Others { NONE, FOUND, UNTOLD };
    // In the file's last size bytes, an end record other than the one at
    // ours that libzip, without its consistency check, might take for the
    // archive's (see KWFxZipReaderDirectory.cpp).
    Others OtherDirectory(const unsigned char* tail, size_t size, size_t ours) const;
    // The records checked so far and what is left of the budget
    // (KWFxZipReaderDirectory.cpp).
    struct Checked;
    struct Checks;
    // FOUND where the count records of length bytes at offset (another end
    // record's directory) each agree with the local header they name, as
    // libzip's check judged them (CheckLocalHeader asLibzip), or a read
    // failed before that was known; NONE where one does not; UNTOLD where
    // the budget ran out first.
    Others DirectoryMatches(uint64_t offset, uint64_t length, uint64_t count, Checks* checks) const;
    // The bytes at offset: a view into the image, or read into staging.
    const unsigned char* Fetch(uint64_t offset, size_t size, KWFxZipArchive::Buffer* staging) const;
    struct LocalHeader {
        uint64_t dataOffset = 0; // past the header
        uint16_t flags = 0;
        uint16_t versionNeeded = 0;
        bool zip64 = false; // holds a Zip64 field
        // Behind a data descriptor, some of the CRC and sizes given and some
        // left 0.
        bool partial = false;
    };
    // Null when the record's local header agrees with it, else the reason
    // in libzip's words. It agrees as libzip's consistency check wanted it
    // (a signature; the name and method; a version needed no higher than the
    // record's; the modification time, as libzip converts it; extra fields
    // that parse; a WinZip AES field where the method says AES) and as this
    // reader wants it too (the encryption bit; the CRC and sizes, where
    // flag bit 3 is set each either the record's or 0; a Zip64 value the
    // record's; where more than one Unicode path field holds the stored
    // name's CRC, each naming what the stored bytes read as). Other flag
    // bits may differ, and the version needed may be 4.5 over a lower one
    // where the header saturates both sizes and gives them in its Zip64
    // field (zip -fz). asLibzip: only as libzip's check compared them (the
    // names libzip goes by, the method under AES, no encryption bit, packed
    // bytes that may run past the file's end). next: the next entry's local
    // header, which the entry's bytes (header and packed data) must not
    // reach: kReachesNext where they do, once all else agrees, or where the
    // header itself reaches it, told from its fixed part, the rest unread.
    const char* CheckLocalHeader(const Record& record, LocalHeader* local, bool asLibzip = false,
                                 uint64_t next = UINT64_MAX) const;
    static const char* const kReachesNext;
    // Refuses the open (*refusal) for the record later, whose bytes lie in
    // those of the record earlier.
    bool Overlap(size_t later, size_t earlier, const char** refusal);
    // A kept entry's local header behind a data descriptor with the
    // record's CRC and sizes where it leaves them 0 (see Kept::header):
    // empty where it holds them already, or where a value does not fit the
    // field the header uses. False where the header cannot be read.
    bool FilledHeader(const Record& record, std::vector<unsigned char>* header) const;
    // The length of the data descriptor at at, within room bytes: signed or
    // not, with sizes of four bytes or (zip64: behind a Zip64 field) eight.
    // False where no form fits, or (agreeing) none that holds the record's
    // values.
    bool DescriptorSize(const Record& record, uint64_t at, uint64_t room, bool zip64, uint64_t* size,
                        bool agreeing = false) const;
    bool PiecesFit(const Record& record, const Request& request) const;
    // The refusal of the end record at i of the file's last tailSize bytes
    // (fixed part within them) and its directory's records, or null and
    // *entries the records read. ownEnd: where the archive's own end record
    // lies (see OwnBytesNameAnother); another's disk fields are weighed
    // alike behind a Zip64 locator or not. A directory that lies before
    // those bytes is read as far as its records are there, and kept for
    // LoadDirectory.
    const char* EndRecordRefusal(const unsigned char* tail, size_t tailSize, size_t i, uint64_t ownEnd,
                                 uint64_t* entries);
    // Salt, verifier and MAC of an encrypted entry.
    static uint64_t Overhead(const Request& request);
    // Bzip2, empty entries and stored bytes not of their size, on this
    // thread.
    void ReadOther(const Request& request, uint64_t data, const unsigned char keys[66], unsigned char* dest);
    void ReadWhole(const Request& request, uint64_t data, const unsigned char keys[66], unsigned char* dest);
    void ReadStreamed(const Request& request, uint64_t data, const unsigned char keys[66], unsigned char* dest,
                      int workers);
    // One stream (or stored bytes) in chunks on this thread, the MAC taken
    // on the way, or (feed given) on the thread the encrypted chunks are
    // handed to.
    void StreamInto(const Request& request, uint64_t data, const unsigned char keys[66], unsigned char* dest,
                    MacFeed* feed);
    void ReadPieces(const Request& request, const Record& record, uint64_t data, const unsigned char keys[66],
                    unsigned char* dest, int workers);
    Worker& GetWorker(size_t i);
    // At least count buffers of encrypted bytes, each of size bytes or more.
    void FitSealedBuffers(size_t count, size_t size);
    // The MAC stored at at against the one taken: throws when it differs.
    void CheckMac(kwfxzip::AesMac& mac, uint64_t at) const;
    // An entry's keys from the password and its salt, derived once a salt.
    bool KeysFor(const std::string& password, const unsigned char* salt, int strength, unsigned char keys[66]);
    void ForgetKeys();

    int m_fd = -1;
    const unsigned char* m_image = nullptr;
    uint64_t m_size = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    struct timespec m_modified = {};
    std::vector<Record> m_records;
    // Where the central directory starts, and (where an entry's local header
    // or record says a data descriptor follows) every entry's local header
    // offset in ascending order: what bounds such a descriptor.
    uint64_t m_directoryOffset = 0;
    std::vector<uint64_t> m_localStarts;
    std::vector<unsigned char> m_comment;
    // The refusal naming entries that overlap.
    std::string m_refusal;
    // The central directory's bytes, for the records of kept entries.
    std::vector<unsigned char> m_directory;
    // What ReadNear read: the file's last bytes, and the block at
    // m_nearBlockAt.
    mutable std::vector<unsigned char> m_nearTail, m_nearBlock;
    mutable uint64_t m_nearBlockAt = 0;
    // The probes' bytes by offset: ordered, not hashed (the offsets are the
    // file's to choose).
    struct NearProbe {
        unsigned char bytes[kNearProbe];
        size_t length;
    };
    mutable std::map<uint64_t, NearProbe> m_nearProbes;
    std::vector<std::unique_ptr<Worker>> m_workers;
    // Encrypted bytes of pieces or chunks on their way to the MAC, kept
    // between reads.
    std::vector<KWFxZipArchive::Buffer> m_sealedBuffers;
    std::unique_ptr<Pool> m_pool;
    // Keys derived so far, and the password they came from: the same
    // entries are often read more than once, and a derivation costs as much
    // as inflating a few hundred kilobytes.
    struct DerivedKeys {
        int strength;
        unsigned char salt[16];
        unsigned char keys[66];
    };
    std::vector<DerivedKeys> m_derived;
    size_t m_derivedNext = 0;
    std::string m_derivedFor;
};
