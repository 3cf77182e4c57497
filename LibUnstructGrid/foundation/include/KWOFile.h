#pragma once

#include "KWString.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Mode flags of KWFile.
constexpr int KW_FILE_READ = 1;
constexpr int KW_FILE_WRITE = 2;
constexpr int KW_FILE_APPEND = 4;
constexpr int KW_FILE_TEXT = 8;
// With read and write: create or truncate instead of opening an existing file.
constexpr int KW_FILE_CREATE = 16;
// With write alone, or with read, write and create: open an existing file
// without truncating it, and create it only when it does not exist.
constexpr int KW_FILE_KEEP_EXISTING = 32;
// Wide-character stream (",ccs=UNICODE"); what that does is up to the C library.
constexpr int KW_FILE_UNICODE = 64;

// A named file on a C library stream. Nothing is logged: failures are false
// results and the item counts of the C library. Using a closed file reads
// and writes nothing.
class KWFile {
public:
    KWFile(const KWString& name, int mode);
    virtual ~KWFile();

    KWFile(const KWFile&) = delete;
    KWFile& operator=(const KWFile&) = delete;

    // (Re)opens the file; false for an empty name or when it does not open.
    virtual bool Open();
    virtual void Close();
    // Item counts, as fread and fwrite give them.
    virtual int Read(void* buffer, int itemSize, int count);
    virtual int Write(const void* buffer, int itemSize, int count);

    bool Flush();
    bool Rewind();
    bool SeekToEnd();
    bool Skip(long offset);
    // True at the end of the data, and for a closed file.
    bool IsEOF();

    bool IsOpen() const { return m_pFile != nullptr; }
    const KWString& GetName() const { return m_name; }
    int GetMode() const { return m_iMode; }

    // Opens the path with the mode string the flags give; null when it fails.
    static FILE* OpenStream(const KWString& path, int mode);
    // The fopen mode string of the flags. retry (may be null) tells whether
    // the file is to be created when it is missing.
    static std::string GetModeString(int mode, bool* retry = nullptr);
    // At least one of read, write and append, and no flag above 64.
    static bool IsValidMode(int mode);

protected:
    FILE* m_pFile;
    KWString m_name;
    int m_iMode;
};

// A file of fixed-size binary items that may be of the other byte order:
// with swapping on, items read and single ints and floats written have their
// bytes reversed. Block writes (Write) are never reversed.
class KWBinaryFile : public KWFile {
public:
    KWBinaryFile(const KWString& name, int mode, bool swapBytes);
    ~KWBinaryFile() override;

    int Read(void* buffer, int itemSize, int count) override;
    virtual void SetSwapBytes(bool swapBytes);
    virtual bool GetSwapBytes() const;

    bool ReadInt(int* value);
    bool ReadFloat(float* value);
    bool WriteInt(int value);
    bool WriteFloat(float value);

protected:
    bool m_bSwapBytes;
};

// Helpers on plain streams; a null stream gives false or 0.
int64_t KWGetFileSize(FILE* file);
bool KWGetFilePosition(FILE* file, fpos_t* position);
bool KWSetFilePosition(FILE* file, fpos_t position);
bool KWSeekRelative(FILE* file, long offset);
bool KWRewindFile(FILE* file);
bool KWSeekFileEnd(FILE* file);
// Looks at the first 1024 bytes: binary when one is neither tab, line feed
// nor carriage return and lies outside 32..254. An empty file is not binary.
// Leaves the stream at its start.
bool KWIsBinaryFile(FILE* file);
// True when the file's first 32-bit value lies in min..max only with its
// bytes reversed. Leaves the stream at its start.
bool KWIsByteSwappedFile(FILE* file, int min, int max);
// Reverses the bytes of each of count items in place; item sizes 2 to 32 only.
void KWSwapByteOrder(void* data, int itemSize, int count);
