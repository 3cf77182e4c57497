#pragma once

// Our ZIP layer: our own reader reads archives (KWFxZipReader: the directory,
// every local header checked, every entry's bytes), and our own writer
// writes them. It offers the few operations the archive access object needs:
// - entries are compressed here (raw deflate with libdeflate, CRC-32 with it)
//   on a small pool of worker threads while the caller goes on (the caller's
//   thread takes queued work whenever it would otherwise wait);
// - a written archive goes straight into a new file: each new entry's local
//   header and bytes as soon as they and the entries before them are ready,
//   in the order of adding, the central directory at the close, every new
//   entry's headers as libzip writes them; the file has no name until
//   the close where the file system allows, and then replaces the old one
//   (see KWFxZipTarget);
// - entries added with hold (those a session writes again and again, such
//   as the main document) are compressed (and sealed) as any other but not
//   placed: their bytes wait in memory within the memory budget, beyond it
//   in a private spill file of their own, are read from there, and go into
//   the file at the close, after every other new entry; replacing one just
//   drops it;
// - the file holds one copy of each entry: a replaced or removed entry not
//   placed yet is never written; one already in the file is cut off where
//   nothing lies behind it, otherwise what lies behind is moved down over it
//   once at the close (the offsets of the moved entries follow);
// - an archive appended to is written the same way: its new entries first,
//   then at the close its kept entries copied as they lie in the old file
//   (local header and bytes, in the kernel where it can; where a data
//   descriptor follows, whatever it holds, a signed one with the central
//   record's values in its place, and nothing else up to the next entry's
//   local header or the directory), their central records as they were at
//   the new offsets (the Zip64 field rebuilt where needed), and the old
//   archive's comment; replaced entries keep their place in the directory,
//   removed ones are gone; an append closed with nothing changed leaves the
//   file alone;
// - over a memory file the same writer writes into a private, unlinked
//   temporary file, read back into the memory file at the close;
// - at level 1, igzip deflates instead, and an entry larger than a piece
//   (but a held one) is cut into pieces the workers compress side by side
//   straight from the caller's bytes, which the adding call waits for; their
//   deflated sizes are listed in a private extra field for readers that
//   inflate in parallel;
// - a name another writer's archive holds more than once is found at its
//   first copy in the directory; replacing it takes out every copy;
// - entries added since the open stay pending in the layer until the close,
//   and reads of them are served here (from the new file once they are in
//   it);
// - entries to be encrypted are encrypted here (WinZip AES-256, as stored);
//   entries read are stored, deflated or bzip2, plain or under WinZip AES
//   with keys of 128, 192 or 256 bits.
// The written bytes do not depend on the number of workers; the directory
// lists the entries in the order in which they were first added. Failures
// are thrown as KWFxZipException with a description text; refusals return
// false.

#include "KWFxXmlKind.h"
#include "KWFxZipCrypto.h"
#include "KWRefCountClass.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct stat;
class KWFxZipReader;
class KWFxZipTarget;

class KWFxZipException {
public:
    // The layer names memory running out "Malloc failure" wherever it
    // arises (its workers hand their failures on as texts).
    explicit KWFxZipException(std::string description)
        : m_description(std::move(description)), m_memory(m_description == "Malloc failure") {}
    KWFxZipException(std::string description, bool memory) : m_description(std::move(description)), m_memory(memory) {}
    const std::string& GetErrorDescription() const { return m_description; }
    // Memory ran out in the read that threw, and in nothing it waited for:
    // the archive is as it was, and may be read again.
    bool IsMemoryFailure() const { return m_memory; }

private:
    std::string m_description;
    bool m_memory;
};

// A whole archive image in memory. Opening over it reads these bytes; closing
// an archive opened for writing over it leaves the new image here.
class KWFxZipMemFile : public KWRefCountClass {
public:
    KWFxZipMemFile() {}
    KWFxZipMemFile(const void* data, size_t size);

    const std::vector<unsigned char>& GetData() const { return m_data; }
    std::vector<unsigned char>& GetData() { return m_data; }

private:
    std::vector<unsigned char> m_data;
};

// One call of the library (an open, a block's fetch: the format library's
// public calls that read documents open one) reads documents stating more
// than deflate makes of their compressed bytes (see ExtractDocument), and
// XML documents denser in markup than real content of their kind (see
// ExtractXmlDocument), up to a budget of each: the outermost scope on a
// thread starts the call and its counts, scopes inside it join it. A
// document read outside any scope is a call of its own.
class KWFxDocumentCall {
public:
    KWFxDocumentCall() noexcept;
    ~KWFxDocumentCall();
    KWFxDocumentCall(const KWFxDocumentCall&) = delete;
    KWFxDocumentCall& operator=(const KWFxDocumentCall&) = delete;

    // Such a document states at most this (16 MiB); one call reads at most
    // BEYOND_DEFLATE_CALL_MAX bytes of them (64 MiB), re-reads included.
    static constexpr uint64_t BEYOND_DEFLATE_DOCUMENT_MAX = uint64_t(16) << 20;
    static constexpr uint64_t BEYOND_DEFLATE_CALL_MAX = uint64_t(64) << 20;
    // The bytes of such documents the thread's current call has taken in
    // (0 outside any call).
    static uint64_t BytesBeyondDeflate();

    // An XML document is dense where its parse may build more nodes
    // (wvk::XmlDocument::parseWeight) per compressed byte than its kind's
    // density for the entry's method (an AES entry's salt, password check
    // and MAC are no part of its bytes; a stored entry takes deflate's).
    // Each density is about five times the densest real content of its kind
    // (what the library writes at every level, plain and with a password,
    // re-packed by Info-ZIP, 7-Zip, zlib and libbz2: the document weight
    // benchmark's --sweep), and never under one a byte, so that a document
    // just under it costs a few times what real content of its size costs.
    // Block documents without a caller's list: 40,000 states of equal
    // names, 18.1 nodes a byte of bzip2 and 9.3 of deflate (set blocks'
    // item groups and plots' variables, each naming a data file of its own,
    // some 10). The main document: 3,000 cases of one-character names, 2.8
    // and 1.6. A table of contents of 42,000 blocks of one kind, 2.1 and
    // 1.0. A database's or case's document: 0.1.
    // Properties hold the caller's lists (980,000 equal state ids pack to
    // some 2,200 nodes a byte of bzip2) and keep 3,000 and 300.
    // Block documents holding a caller's list of equal items at the most
    // items a document's 16 MiB holds, densest of libbz2, Info-ZIP and
    // 7-Zip: 200,000 equal parts of a geometry information block, 264 and
    // 21.5; a geometry of the same 100 element blocks in each of 4,000
    // states, 169 and 26.8; a result naming the same 40 values blocks in
    // each of 15,500 states, 91 and 26.3; a state exporting the same 100
    // visible set ids and part flags in each of 3,500 states, 48 and 23;
    // 520,000 equal cross sections, 569 and 41; a precomputed item's
    // 110,000 equal parts of one state, 185 and 16.7, a particle trace
    // group's 200,000 equal traces, 252 and 18.6.
    static constexpr uint64_t DENSE_BLOCK_BZIP2_NODES_PER_BYTE = 90;
    static constexpr uint64_t DENSE_BLOCK_DEFLATED_NODES_PER_BYTE = 47;
    static constexpr uint64_t DENSE_PROPERTIES_BZIP2_NODES_PER_BYTE = 3000;
    static constexpr uint64_t DENSE_PROPERTIES_DEFLATED_NODES_PER_BYTE = 300;
    static constexpr uint64_t DENSE_MAIN_BZIP2_NODES_PER_BYTE = 14;
    static constexpr uint64_t DENSE_MAIN_DEFLATED_NODES_PER_BYTE = 8;
    static constexpr uint64_t DENSE_DATABASE_BZIP2_NODES_PER_BYTE = 1;
    static constexpr uint64_t DENSE_DATABASE_DEFLATED_NODES_PER_BYTE = 1;
    static constexpr uint64_t DENSE_TOC_BZIP2_NODES_PER_BYTE = 12;
    static constexpr uint64_t DENSE_TOC_DEFLATED_NODES_PER_BYTE = 5;
    static constexpr uint64_t DENSE_CASE_BZIP2_NODES_PER_BYTE = 1;
    static constexpr uint64_t DENSE_CASE_DEFLATED_NODES_PER_BYTE = 1;
    static constexpr uint64_t DENSE_GEOMETRY_INFO_BZIP2_NODES_PER_BYTE = 1350;
    static constexpr uint64_t DENSE_GEOMETRY_INFO_DEFLATED_NODES_PER_BYTE = 110;
    static constexpr uint64_t DENSE_GEOMETRY_BZIP2_NODES_PER_BYTE = 850;
    static constexpr uint64_t DENSE_GEOMETRY_DEFLATED_NODES_PER_BYTE = 135;
    static constexpr uint64_t DENSE_STATE_INFO_BZIP2_NODES_PER_BYTE = 240;
    static constexpr uint64_t DENSE_STATE_INFO_DEFLATED_NODES_PER_BYTE = 120;
    static constexpr uint64_t DENSE_RESULTS_BZIP2_NODES_PER_BYTE = 500;
    static constexpr uint64_t DENSE_RESULTS_DEFLATED_NODES_PER_BYTE = 135;
    static constexpr uint64_t DENSE_CROSS_SECTIONS_BZIP2_NODES_PER_BYTE = 2850;
    static constexpr uint64_t DENSE_CROSS_SECTIONS_DEFLATED_NODES_PER_BYTE = 210;
    static constexpr uint64_t DENSE_PRECOMPUTED_BZIP2_NODES_PER_BYTE = 1260;
    static constexpr uint64_t DENSE_PRECOMPUTED_DEFLATED_NODES_PER_BYTE = 95;
    // The density of a kind for an entry packed by bzip2 or not.
    static constexpr uint64_t DenseNodesPerByte(KWFxXmlKind kind, bool bzip2) {
        switch (kind) {
        case KWFxXmlKind::Block:
            return bzip2 ? DENSE_BLOCK_BZIP2_NODES_PER_BYTE : DENSE_BLOCK_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::Properties:
            return bzip2 ? DENSE_PROPERTIES_BZIP2_NODES_PER_BYTE : DENSE_PROPERTIES_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::Main:
            return bzip2 ? DENSE_MAIN_BZIP2_NODES_PER_BYTE : DENSE_MAIN_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::Database:
            return bzip2 ? DENSE_DATABASE_BZIP2_NODES_PER_BYTE : DENSE_DATABASE_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::Toc:
            return bzip2 ? DENSE_TOC_BZIP2_NODES_PER_BYTE : DENSE_TOC_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::Case:
            return bzip2 ? DENSE_CASE_BZIP2_NODES_PER_BYTE : DENSE_CASE_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::GeometryInfoBlock:
            return bzip2 ? DENSE_GEOMETRY_INFO_BZIP2_NODES_PER_BYTE : DENSE_GEOMETRY_INFO_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::GeometryBlock:
            return bzip2 ? DENSE_GEOMETRY_BZIP2_NODES_PER_BYTE : DENSE_GEOMETRY_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::StateInfoBlock:
            return bzip2 ? DENSE_STATE_INFO_BZIP2_NODES_PER_BYTE : DENSE_STATE_INFO_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::ResultsBlock:
            return bzip2 ? DENSE_RESULTS_BZIP2_NODES_PER_BYTE : DENSE_RESULTS_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::CrossSectionsBlock:
            return bzip2 ? DENSE_CROSS_SECTIONS_BZIP2_NODES_PER_BYTE : DENSE_CROSS_SECTIONS_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::PrecomputedBlock:
            return bzip2 ? DENSE_PRECOMPUTED_BZIP2_NODES_PER_BYTE : DENSE_PRECOMPUTED_DEFLATED_NODES_PER_BYTE;
        case KWFxXmlKind::ScannedBlock:
            // Resolved from the document's root before it is weighed.
            return bzip2 ? DENSE_BLOCK_BZIP2_NODES_PER_BYTE : DENSE_BLOCK_DEFLATED_NODES_PER_BYTE;
        }
        return 1;
    }
    // A dense document builds at most this many nodes (at most some 100 MB
    // of TinyXML's tree, its import and the scan before it, 0.3 s); one call
    // parses at most DENSE_CALL_MAX of them (150 MB), re-reads included.
    static constexpr uint64_t DENSE_DOCUMENT_MAX = uint64_t(1) << 18;
    static constexpr uint64_t DENSE_CALL_MAX = uint64_t(3) << 17;
    // The nodes of dense documents the thread's current call has taken in
    // (0 outside any call).
    static uint64_t DenseNodes();

    // A number of the thread's current call that no other call of the
    // process has had; 0 outside any call.
    static uint64_t Current();
    // A document answered again from what the call parsed of it takes again
    // what its read took (bytes beyond deflate, then dense nodes), so that
    // the call's verdicts are those of reading it again: throws the read's
    // KWFxZipException where the call has not that much left.
    static void TakeAgain(uint64_t bytesBeyondDeflate, uint64_t denseNodes);

    // What a call's reads keep for the rest of the call (a session's parsed
    // main document): let go by release(owner) when the outermost scope
    // ends. Keep links it into the thread's current call (nothing outside
    // any call); Forget unlinks it, which its owner does before it goes.
    // Neither allocates.
    struct Kept {
        void (*release)(void* owner) noexcept = nullptr;
        void* owner = nullptr;
        Kept* next = nullptr;
        bool linked = false;
    };
    static void Keep(Kept* kept) noexcept;
    static void Forget(Kept* kept) noexcept;
};

struct KWFxZipEntryInfo {
    std::string name; // stored name, forward slashes
    uint64_t size = 0; // uncompressed
    uint64_t compressedSize = 0; // as stored (encryption overhead included for stored entries)
    int encryptionMethod = 255; // 255 none, 3 WinZip AES-256
};

class KWFxZipArchive {
public:
    // Open modes (the numbers the access object passes).
    enum { OPEN = 1, OPEN_READONLY = 3, CREATE = 4 };
    // Close modes.
    enum { CLOSE_NORMAL = 0, CLOSE_AFTER_ERROR = 1 };
    // Encryption methods.
    enum { ENC_NONE = 255, ENC_AES256 = 3 };
    static constexpr size_t NOT_FOUND = SIZE_MAX;
    // The longest name (UTF-8 bytes) the ZIP records' 16-bit length field
    // holds; a longer one is refused when its entry is added.
    static constexpr size_t MAX_NAME_BYTES = 0xFFFF;

    KWFxZipArchive();
    // Discards an open archive (pending writes are lost): the owner closes
    // normally before when it wants the archive completed.
    ~KWFxZipArchive();
    KWFxZipArchive(const KWFxZipArchive&) = delete;
    KWFxZipArchive& operator=(const KWFxZipArchive&) = delete;

    // Throw on failure; the archive is then closed.
    void Open(const char* utf8Path, int mode);
    // The memory file is held (one reference) while the archive is open.
    void Open(KWFxZipMemFile* memFile, int mode);
    bool IsOpen() const { return m_open; }
    bool IsReadOnly() const { return m_readOnly; }
    // Normal close completes the archive and throws when that fails (the
    // archive is closed either way); close after an error drops pending
    // writes. Nothing happens when no archive is open.
    void Close(int mode);

    // Entries are found by their position in the archive's order (0 ..
    // GetCount() - 1) or by a slot: a number an entry keeps from its adding
    // to the close, which a removal does not change (the removed entry's
    // slot stays empty), so that indexes kept over slots stay true without a
    // walk over the entries. A replaced entry keeps its slot.
    size_t GetCount() const { return m_entries.size() - m_removedSlots; }
    size_t GetSlotCount() const { return m_entries.size(); }
    // Changes whenever slots are numbered anew (an open, the close's
    // compaction): an index kept over slots is made afresh then, whatever
    // the layer's user does after a close that threw.
    uint64_t GetSlotGeneration() const { return m_slotGeneration; }
    // Null for an empty slot, one past the end, or a closed archive.
    const std::string* GetSlotName(size_t slot) const;
    // A name may be held more than once (another writer's archive): the
    // first slot of the name, the one reads take, then the others in the
    // archive's order.
    size_t FindSlot(const std::string& name) const;
    size_t NextSlotOfName(size_t slot) const;
    // NOT_FOUND for an empty slot or one past the end.
    size_t IndexOfSlot(size_t slot) const;
    size_t SlotOfIndex(size_t index) const;
    // The slots of the stored names from first (included) to last
    // (excluded) in byte order, every slot of a name held more than once
    // (in the archive's order), appended to slots. The sorted index is made
    // at the first call and then kept up to date.
    void FindNameRange(const std::string& first, const std::string& last, std::vector<size_t>* slots);
    // For tests: whether the name map, the sorted index and the positions
    // answer as indexes made afresh from the slots would; false with the
    // first difference in *difference.
    bool CheckIndexes(std::string* difference) const;
    // The compressed size of a pending entry waits for its compression (and
    // throws as a read of it would when the session's writes fail); the
    // name and the encryption method never wait.
    bool GetEntryInfo(size_t index, KWFxZipEntryInfo* info);
    const std::string* GetEntryName(size_t index) const;
    int GetEntryEncryptionMethod(size_t index) const;
    // Whole-path, case-sensitive lookup of a stored (forward-slash) name.
    size_t FindFile(const std::string& name) const;
    // The whole entry, uncompressed and decrypted, in a malloc'ed buffer the
    // caller frees (null for an empty entry). Throws on damaged data, a wrong
    // or missing password.
    void Extract(size_t index, void** data, size_t* size);
    // The same for a document the library reads by itself. One stating more
    // than deflate makes of its compressed bytes (1032 times them; an AES
    // entry's salt, password check and MAC are no part of them; bzip2 packs
    // repetitive documents thousands of times) is refused before anything
    // of it is read where it states more than 16 MiB, or more than what is
    // left of its call's 64 MiB of such documents (see KWFxDocumentCall).
    void ExtractDocument(size_t index, void** data, size_t* size);
    // The same for an XML document the library parses. One denser in markup
    // than the library's own (see KWFxDocumentCall) is refused once its
    // bytes are read, before anything parses them, where its parse would
    // build more than DENSE_DOCUMENT_MAX nodes, or more than what is left of
    // its call's DENSE_CALL_MAX; an entry the library wrote in this session
    // is its own. kind: what the document is; kindOf tells a ScannedBlock's
    // kind from its bytes (without it, Block).
    void ExtractXmlDocument(size_t index, void** data, size_t* size, KWFxXmlKind kind,
                            KWFxKindOfBytes kindOf = nullptr);
    // The uncompressed size (0 for an index past the end); never waits.
    uint64_t GetEntrySize(size_t index) const {
        const size_t slot = SlotOfIndex(index);
        return slot == NOT_FOUND ? 0 : m_entries[slot].size;
    }
    // The whole entry into dest, which holds exactly its size: no buffer of
    // the layer's own. False, with nothing read, when the entry's announced
    // sizes do not allow it (the caller then uses Extract); throws as Extract.
    bool ExtractInto(size_t index, void* dest, size_t size);

    // Adds an entry with the bytes (copied, or for an entry cut into pieces
    // read while the call lasts); "\" in the name becomes "/".
    // Level -1 default, 0 stored, 1..9 deflate levels. Smart level bit 4:
    // entries under 5 bytes are stored; bit 2: empty entries not encrypted.
    // Refused (false) when closed, read-only, a streamed entry is open, the
    // name is longer than MAX_NAME_BYTES, or it exists and replace is not
    // set; with replace, the old entry is swapped for the new one in one
    // step (it keeps its place), and every other entry of that name is
    // removed with it, so that a name held twice is held once. With hold,
    // the entry waits in the layer until the close (see above). Memory
    // running out throws std::bad_alloc with the archive as it was, so the
    // write can be made again; a failure to compress the bytes later fails
    // the entry's next read and the close (a worker that runs out of memory
    // leaves the entry to the caller's thread, which tries it once more when
    // it next waits).
    bool AddFile(const void* data, size_t size, const std::string& name, int level, int smartLevel, bool replace,
                 bool hold = false);
    // The same with the bytes made by fill: fill(out, offset, n) writes the
    // entry's bytes offset .. offset + n - 1 to out (saves the caller a copy
    // of its own). It may run on the worker threads, several at once, but
    // only until this call returns.
    typedef std::function<void(unsigned char* out, size_t offset, size_t n)> Fill;
    bool AddFileFilled(size_t size, const Fill& fill, const std::string& name, int level, int smartLevel, bool replace,
                       bool hold = false);
    // Allocates nothing and walks no other entry.
    bool RemoveFile(size_t index);
    bool RemoveSlot(size_t slot);
    // Told of every slot emptied (by a removal, or by a replacement taking
    // out the other entries of its name) while the archive is open; must
    // not throw.
    typedef void (*RemovalObserver)(void* context, size_t slot);
    void SetRemovalObserver(RemovalObserver observer, void* context) {
        m_removalObserver = observer;
        m_removalContext = context;
    }

    // Streamed entry: accumulated here and added at CloseNewFile (which
    // fails as AddFile does; the entry is then gone).
    bool OpenNewFile(const std::string& name, int level);
    bool WriteNewFile(const void* data, size_t size);
    bool CloseNewFile();
    bool IsNewFileOpen() const { return m_streamOpen; }

    // The hash of the layer's name maps, for maps of names read from an
    // archive: keyed once per process at random (SipHash-1-3), so that no
    // names, however chosen, make a map's lookups slow.
    struct NameHash {
        size_t operator()(const std::string& name) const;
    };

    // Both refused while a streamed entry is open. An empty password turns
    // encryption off.
    bool SetEncryptionMethod(int method);
    bool SetPassword(const std::string& password);
    const std::string& GetPassword() const { return m_password; }
    int GetEncryptionMethod() const { return m_encryptionMethod; }

    // The part of a stored name before its last "/" (empty at the root).
    static std::string GetFolder(const std::string& name);

    // Tuning: worker threads (0 compresses on the caller's thread; by
    // default QEN_KWFX_WORKERS, else the cores this process may run on, at
    // most 8), the in-memory budget of the held entries' compressed bytes
    // (every other entry goes into the file as it is ready, whatever it
    // is), and a fixed modification time for new entries (0 = the time of
    // adding).
    void SetWorkerCount(int count);
    int GetWorkerCount() const { return m_workerCount; }
    void SetMemoryBudget(size_t bytes) { m_memoryBudget = bytes; }
    void SetFixedTime(time_t t) { m_fixedTime = t; }
    // Bytes in the spill file so far (a memory file's new image), 0 while
    // nothing was spilled (for tests and stats).
    uint64_t GetSpilledBytes() const;

    struct Pending;
    struct Spill;
    struct Tools;
    // An uninitialised byte buffer. First touching fresh pages costs as much
    // as filling them, so large buffers are mapped with huge pages where the
    // system offers them.
    class Buffer {
    public:
        Buffer() {}
        // Null data when memory is short.
        explicit Buffer(size_t size);
        Buffer(Buffer&& other) noexcept { *this = std::move(other); }
        Buffer& operator=(Buffer&& other) noexcept;
        ~Buffer() { Free(); }
        unsigned char* data() const { return m_data; }
        size_t size = 0;

    private:
        void Free();
        unsigned char* m_data = nullptr;
        void* m_map = nullptr;
        size_t m_mapLength = 0;
    };

private:
    // What an entry is read as: data, a document the library reads by
    // itself, or such a document it parses as XML.
    enum class ReadAs { Data, Document, XmlDocument };

    struct Entry {
        std::string name;
        int64_t zipIndex = -1; // the reader's record, -1 for a new entry
        std::shared_ptr<Pending> pending; // new data, set for added entries
        uint64_t size = 0;
        uint64_t compressedSize = 0;
        int encryptionMethod = ENC_NONE;
        // Of an entry in the archive: its compression method (-1 unknown), whether
        // it gives a CRC (not an AE-2 entry under 20 bytes), and its CRC.
        int compressionMethod = -1;
        bool hasCrc = false;
        uint32_t crc = 0;
        bool removed = false; // an empty slot
        // The slots before and after this one that hold the same name, in
        // the archive's order (NOT_FOUND at the ends).
        size_t prevSame = NOT_FOUND;
        size_t nextSame = NOT_FOUND;
    };

    void OpenPath(const char* utf8Path, int mode);
    void OpenMemory(KWFxZipMemFile* memFile, int mode);
    void ExtractEntry(size_t index, void** data, size_t* size, ReadAs as, KWFxXmlKind kind = KWFxXmlKind::Block,
                      KWFxKindOfBytes kindOf = nullptr);
    bool ExtractEntryInto(size_t index, void* dest, size_t size);
    // The reader over the archive's file or image (none for a created
    // archive) opens it and is kept; its records give the entries. Throws
    // the open's refusal.
    void LoadDirectory(std::unique_ptr<KWFxZipReader> reader);
    void Discard();
    void Reset();
    void Submit(const std::shared_ptr<Pending>& pending);
    bool AddPending(const std::shared_ptr<Pending>& pending, size_t position);
    void ReleasePending(Entry& entry);
    // A replaced or removed entry's bytes out of the new file (see Unplace).
    void Unplace(Pending& pending);
    // A held entry's bytes beyond the budget into its spill file.
    void SpillHeld(Pending& pending);
    void StartWorkers();
    void StopWorkers();
    void WorkerLoop();
    bool TakeWork(std::shared_ptr<Pending>* job, size_t* piece);
    void RunWork(const std::shared_ptr<Pending>& job, size_t piece, Tools& tools);
    void FailWork(const std::shared_ptr<Pending>& job, size_t piece, const char* error) noexcept;
    bool AddEntry(size_t size, const unsigned char* bytes, const Fill* fill, const std::string& name, int level,
                  int smartLevel, bool replace, bool hold);
    void Compress(const std::shared_ptr<Pending>& pending, Tools& tools);
    void CompressPiece(const std::shared_ptr<Pending>& pending, size_t piece, Tools& tools);
    void SealPieces(const std::shared_ptr<Pending>& pending);
    void WriteHeld();
    bool CompressLeft(const std::shared_ptr<Pending>& pending);
    void DropHeld(Pending& pending, const std::string& error);
    void WritePieces(const std::shared_ptr<Pending>& pending);
    bool AppendOut(Pending& pending, const unsigned char* bytes, size_t size, size_t piece, std::string* error);
    template <class Done>
    void WaitWriting(std::unique_lock<std::mutex>& lock, Done done);
    void WaitReady(Pending& pending);
    void WaitSettled(Pending& pending) noexcept;
    void ReadPending(const Pending& pending, unsigned char* out);
    void ReadExisting(const Entry& entry, void** data, size_t* size, ReadAs as, KWFxXmlKind kind,
                      KWFxKindOfBytes kindOf);
    bool CanReadInto(const Entry& entry) const;
    void CheckReadable(const Entry& entry) const;
    // Straight from the archive's bytes (see KWFxZipReader) into out (the
    // entry's size), or (grown given) a bzip2 entry into a buffer that grows
    // with its bytes.
    void ReadEntry(const Entry& entry, unsigned char* out, unsigned char** grown);
    // A memory file's new image, read back from its file.
    void WriteBack();
    // The archive's new file, which new entries go straight into: a created
    // or appended archive's by path, a private temporary one for a memory
    // file.
    void StartDirect();
    void StartWriteback(uint64_t end);
    void PlaceInOrder();
    void PlaceEntry(Pending& pending);
    // A whole entry's local header at the end of the file; the offset of
    // its bytes behind it, 0 when the write failed (error says why).
    uint64_t PutLocalHeader(Pending& pending, std::string* error);
    // At the close: the gaps replaced entries left closed up, then the held
    // entries placed behind the others.
    void CloseGaps();
    void PlaceHeld();
    // Kept entries copied after the new ones, then the central directory.
    void WriteDirectory();

    // First, so that it goes last: the workers may seal until they stop.
    kwfxzip::CryptoUse m_cryptoUse;
    bool m_open = false;
    // One reference to the memory file, held while the archive is open.
    class MemFileRef {
    public:
        MemFileRef() {}
        MemFileRef(const MemFileRef&) = delete;
        MemFileRef& operator=(const MemFileRef&) = delete;
        ~MemFileRef() { Reset(); }
        void Reset(KWFxZipMemFile* file = nullptr) {
            if (file) file->AddRef();
            if (m_file) m_file->Release();
            m_file = file;
        }
        KWFxZipMemFile* operator->() const { return m_file; }
        explicit operator bool() const { return m_file != nullptr; }

    private:
        KWFxZipMemFile* m_file = nullptr;
    };

    MemFileRef m_memFile;
    // The file behind an archive opened by path (its lock, a created
    // archive's name until the close).
    std::unique_ptr<KWFxZipTarget> m_target;
    bool m_readOnly = false;
    // The archive is written at the close: created, or changed since the
    // open (an append closed with nothing changed leaves the file alone).
    bool m_changed = false;
    uint64_t m_archiveBytes = 0; // size of the archive when opened
    std::unique_ptr<KWFxZipReader> m_reader;

    // Slots in the archive's order; a removed entry's slot stays, empty,
    // until the close.
    std::vector<Entry> m_entries;
    // The first and the last slot of a live name; the slots between are
    // linked through the entries.
    struct NameSlots {
        size_t first;
        size_t last;
    };
    std::unordered_map<std::string, NameSlots, NameHash> m_byName;
    // A slot just added joins the slots of its name; removed, it leaves
    // them (allocates nothing).
    void LinkName(size_t slot);
    void UnlinkName(size_t slot) noexcept;
    // Live slots before the slot, from the counters alone.
    size_t LiveBefore(size_t slot) const noexcept;
    RemovalObserver m_removalObserver = nullptr;
    void* m_removalContext = nullptr;
    size_t m_removedSlots = 0;
    uint64_t m_slotGeneration = 0;
    // Live slots counted in a Fenwick tree (1-based, m_live[0] unused), for
    // position <-> slot once slots are empty; kept as slots are added.
    std::vector<uint32_t> m_live;
    void AppendLiveSlot() noexcept;
    void CountLiveSlots();
    // Removed slots dropped, positions and slots one again (at the close).
    void CompactSlots() noexcept;
    // Stored name -> its first slot in byte order, made when first asked
    // for.
    std::map<std::string, size_t> m_sorted;
    bool m_sortedMade = false;

    std::string m_password;
    int m_encryptionMethod = ENC_NONE;

    bool m_streamOpen = false;
    std::string m_streamName;
    int m_streamLevel = -1;
    std::vector<unsigned char> m_streamData;

    // Workers and the state they share (under m_mutex).
    int m_workerCount;
    std::vector<std::thread> m_workers;
    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    mutable std::condition_variable m_workDone;
    std::deque<std::shared_ptr<Pending>> m_queue;
    // The entries whose bytes wait for the caller's thread, linked through
    // the entries themselves: the workers queue them without allocating, so
    // memory running out cannot lose one (an entry is in it once at most).
    class SpillQueue {
    public:
        SpillQueue() {}
        SpillQueue(const SpillQueue&) = delete;
        SpillQueue& operator=(const SpillQueue&) = delete;
        ~SpillQueue() { clear(); }
        bool empty() const { return !m_head; }
        void push_back(const std::shared_ptr<Pending>& pending) noexcept;
        std::shared_ptr<Pending> pop_front() noexcept;
        void clear() noexcept;

    private:
        std::shared_ptr<Pending> m_head;
        Pending* m_tail = nullptr;
    };
    SpillQueue m_toSpill;
    bool m_stopping = false;
    size_t m_queuedBytes = 0;
    size_t m_memoryBudget;
    size_t m_memoryUsed = 0;
    std::unique_ptr<Spill> m_spill;
    // A written archive goes straight into its new file, entry after entry
    // in the order of adding, as their bytes are ready: the spill file is the
    // new archive itself, libzip only reads the old one. Entries not in the
    // file yet, in order (the caller's thread's).
    bool m_direct = false;
    std::deque<std::shared_ptr<Pending>> m_unplaced;
    uint64_t m_syncedTo = 0;
    // An entry in the file was replaced or removed with others behind it:
    // the close moves them down over its bytes.
    bool m_gaps = false;
    // The held entries' bytes beyond the memory budget (made when first
    // needed).
    std::unique_ptr<Spill> m_holdSpill;
    // Output buffers of pieces, kept for reuse (fresh pages cost more than
    // the compression of their bytes).
    std::vector<Buffer> m_pieceBuffers;
    std::unique_ptr<Tools> m_tools; // the caller's thread's
    time_t m_fixedTime = 0;
};
