/*
 * Wraps C streams in a file class that is opened by mode flags, with a binary subclass that can
 * reverse byte order, plus free helpers for size, position and content checks on a FILE pointer.
 * The constructor only stores the name and mode; Open turns the flags into a mode string and
 * obtains the stream, which the object owns until Close or destruction. Failures come back as
 * false, 0 or null, and the methods that use the stream accept a file that is not open.
 */
#include "KWOFile.h"

#include "wvk/OpenFile.h"
#include "wvk/String.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// fread and fwrite take sizes as size_t: a negative count must not turn
// into a huge one.
bool ValidBlock(const void* buffer, int itemSize, int count)
{
    return buffer && itemSize >= 0 && count >= 0;
}

void Swap4(void* data)
{
    // Copying through a local value avoids any alignment demand on data.
    uint32_t v;
    std::memcpy(&v, data, 4);
    v = __builtin_bswap32(v);
    std::memcpy(data, &v, 4);
}

// One 4-byte value, reversed when swap is set.
bool Read4(FILE* file, bool swap, void* value)
{
    if (!file || !value)
        return false;
    // Reading into a local buffer leaves the caller's value untouched when fewer than four bytes
    // arrive.
    unsigned char bytes[4];
    if (std::fread(bytes, 4, 1, file) != 1)
        return false;
    if (swap)
        Swap4(bytes);
    std::memcpy(value, bytes, 4);
    return true;
}

bool Write4(FILE* file, bool swap, const void* value)
{
    if (!file)
        return false;
    unsigned char bytes[4];
    std::memcpy(bytes, value, 4);
    if (swap)
        Swap4(bytes);
    return std::fwrite(bytes, 4, 1, file) == 1;
}

} // namespace

// ---------------------------------------------------------------------------
// KWFile

KWFile::KWFile(const KWString& name, int mode) : m_pFile(nullptr), m_name(name), m_iMode(mode) {}

KWFile::~KWFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
}

bool KWFile::Open()
{
    // Reopening closes the current stream first, so even a failed Open leaves no earlier stream
    // behind.
    Close();
    if (m_name.IsEmpty())
        return false;
    m_pFile = OpenStream(m_name, m_iMode);
    return m_pFile != nullptr;
}

void KWFile::Close()
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
}

// Returns the number of whole items, not bytes; a short count can mean either end of file or an
// error.
int KWFile::Read(void* buffer, int itemSize, int count)
{
    if (!m_pFile || !ValidBlock(buffer, itemSize, count))
        return 0;
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(count), m_pFile));
}

int KWFile::Write(const void* buffer, int itemSize, int count)
{
    if (!m_pFile || !ValidBlock(buffer, itemSize, count))
        return 0;
    return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(count), m_pFile));
}

bool KWFile::Flush()
{
    return m_pFile && std::fflush(m_pFile) == 0;
}

bool KWFile::Rewind()
{
    return KWRewindFile(m_pFile);
}

bool KWFile::SeekToEnd()
{
    return KWSeekFileEnd(m_pFile);
}

bool KWFile::Skip(long offset)
{
    return KWSeekRelative(m_pFile, offset);
}

// The end is noticed only after a read has run into it, so a file just read to its last byte may
// still report false.
bool KWFile::IsEOF()
{
    // A closed file has nothing more to give: read loops must end.
    return !m_pFile || std::feof(m_pFile) != 0;
}

// Append takes precedence over the other access flags. Read, write and create together give "w+",
// which empties the file; adding keep-existing gives "r+" instead. Since "r+" fails on a missing
// file, retry then tells the caller to create it and try again.
std::string KWFile::GetModeString(int mode, bool* retry)
{
    std::string text;
    bool create = false;
    const bool read = (mode & KW_FILE_READ) != 0;
    const bool write = (mode & KW_FILE_WRITE) != 0;
    const bool keep = (mode & KW_FILE_KEEP_EXISTING) != 0;
    if (mode & KW_FILE_APPEND) {
        text = read ? "a+" : "a";
    } else if (read && write) {
        if (!(mode & KW_FILE_CREATE)) {
            text = "r+";
        } else if (keep) {
            text = "r+";
            create = true;
        } else {
            text = "w+";
        }
    } else if (write) {
        // Mode "w" would truncate, so keeping the contents means opening with "r+" even for
        // writing alone.
        text = keep ? "r+" : "w";
        create = keep;
    } else if (read) {
        text = "r";
    }
    text += (mode & KW_FILE_TEXT) ? "t" : "b";
    if (mode & KW_FILE_UNICODE)
        text += ",ccs=UNICODE";
    if (retry)
        *retry = create;
    return text;
}

FILE* KWFile::OpenStream(const KWString& path, int mode)
{
    bool retry = false;
    const wvk::String modeText(GetModeString(mode, &retry));
    const wvk::String pathText = path.ToWvkString();
    FILE* file = wvk::openFile(pathText, modeText);
    if (file || !retry)
        return file;

    // Keep-existing: create the file only when it is missing, and without
    // truncation (a file that turns up meanwhile keeps its contents); then
    // open it as asked.
    const wvk::CharArray bytes = pathText.toUtf8();
    struct stat st;
    // Only a file proven missing is created; a permission problem or an existing file that would
    // not open stays a failure.
    if (::stat(bytes.ptr(), &st) == 0 || errno != ENOENT)
        return nullptr;
    // The descriptor only brings the file into being and is closed at once. Without O_TRUNC or
    // O_EXCL, a file that appeared after the stat is simply accepted as it is.
    const int fd = ::open(bytes.ptr(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    ::close(fd);
    return wvk::openFile(pathText, modeText);
}

// At least one access flag is required, and bits above the lowest seven are rejected.
bool KWFile::IsValidMode(int mode)
{
    return (mode & (KW_FILE_READ | KW_FILE_WRITE | KW_FILE_APPEND)) != 0 && (mode & ~127) == 0;
}

// ---------------------------------------------------------------------------
// KWBinaryFile

KWBinaryFile::KWBinaryFile(const KWString& name, int mode, bool swapBytes) : KWFile(name, mode), m_bSwapBytes(swapBytes)
{
}

KWBinaryFile::~KWBinaryFile() = default;

int KWBinaryFile::Read(void* buffer, int itemSize, int count)
{
    if (!m_pFile || !ValidBlock(buffer, itemSize, count))
        return 0;
    const size_t got = std::fread(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(count), m_pFile);
    const int n = static_cast<int>(got);
    // After a read error the items are returned in file order, unswapped. A short count at end of
    // file is not an error, and its whole items are still swapped below.
    if (n < count && std::ferror(m_pFile))
        return n;
    if (m_bSwapBytes && itemSize <= 32)
        KWSwapByteOrder(buffer, itemSize, n);
    return n;
}

void KWBinaryFile::SetSwapBytes(bool swapBytes)
{
    m_bSwapBytes = swapBytes;
}

bool KWBinaryFile::GetSwapBytes() const
{
    return m_bSwapBytes;
}

bool KWBinaryFile::ReadInt(int* value)
{
    return Read4(m_pFile, m_bSwapBytes, value);
}

// The bytes are reversed before they are copied into the float, so a swapped pattern is never
// handled as a number.
bool KWBinaryFile::ReadFloat(float* value)
{
    return Read4(m_pFile, m_bSwapBytes, value);
}

bool KWBinaryFile::WriteInt(int value)
{
    return Write4(m_pFile, m_bSwapBytes, &value);
}

bool KWBinaryFile::WriteFloat(float value)
{
    return Write4(m_pFile, m_bSwapBytes, &value);
}

// ---------------------------------------------------------------------------
// Stream helpers

int64_t KWGetFileSize(FILE* file)
{
    if (!file)
        return 0;
    const int fd = ::fileno(file);
    if (fd < 0)
        return 0;
    struct stat st;
    // The size comes from the descriptor, so the stream position does not change, but output still
    // waiting in the stream's buffer is not counted. A result of 0 can mean an empty file or a
    // failure.
    if (::fstat(fd, &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_size);
}

bool KWGetFilePosition(FILE* file, fpos_t* position)
{
    return file && position && std::fgetpos(file, position) == 0;
}

bool KWSetFilePosition(FILE* file, fpos_t position)
{
    return file && std::fsetpos(file, &position) == 0;
}

bool KWSeekRelative(FILE* file, long offset)
{
    return file && std::fseek(file, offset, SEEK_CUR) == 0;
}

bool KWRewindFile(FILE* file)
{
    // Unlike std::rewind, fseek reports whether it succeeded.
    return file && std::fseek(file, 0, SEEK_SET) == 0;
}

bool KWSeekFileEnd(FILE* file)
{
    return file && std::fseek(file, 0, SEEK_END) == 0;
}

// Judges by the first 1024 bytes at most and leaves the stream at the start. Tab, line feed and
// carriage return are the only control characters allowed in text; bytes 127 to 254 pass as text,
// while 255 marks the file as binary. An empty file counts as text.
bool KWIsBinaryFile(FILE* file)
{
    if (!file)
        return false;
    unsigned char bytes[1024];
    std::rewind(file);
    const size_t n = std::fread(bytes, 1, sizeof(bytes), file);
    std::rewind(file);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c != 9 && c != 10 && c != 13 && (c < 32 || c > 254))
            return true;
    }
    return false;
}

// Guesses the byte order from the first four bytes, which should hold an int known to lie in min
// to max. With a range of 0 to 100, a stored 1 in the other order reads as 16777216, which does
// not fit, while its reversal 1 does, so the result is true.
bool KWIsByteSwappedFile(FILE* file, int min, int max)
{
    if (!file)
        return false;
    unsigned char bytes[4];
    std::rewind(file);
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    std::rewind(file);
    int asRead;
    std::memcpy(&asRead, bytes, 4);
    Swap4(bytes);
    int reversed;
    std::memcpy(&reversed, bytes, 4);
    // A value that fits as it is needs no swapping, even when its reversal
    // fits too.
    const bool asReadFits = asRead >= min && asRead <= max;
    const bool reversedFits = reversed >= min && reversed <= max;
    return !asReadFits && reversedFits;
}

void KWSwapByteOrder(void* data, int itemSize, int count)
{
    // Single bytes have no order to change, and sizes above 32 are left as they are.
    if (!data || itemSize < 2 || itemSize > 32 || count <= 0)
        return;
    unsigned char* p = static_cast<unsigned char*>(data);
    const size_t n = static_cast<size_t>(count);
    switch (itemSize) {
    case 2:
        for (size_t i = 0; i < n; ++i, p += 2)
            std::swap(p[0], p[1]);
        break;
    case 4:
        for (size_t i = 0; i < n; ++i, p += 4)
            Swap4(p);
        break;
    case 8:
        for (size_t i = 0; i < n; ++i, p += 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            v = __builtin_bswap64(v);
            std::memcpy(p, &v, 8);
        }
        break;
    default:
        // Other sizes are reversed as one unit, so a 12-byte item is not treated as three 4-byte
        // values.
        for (size_t i = 0; i < n; ++i, p += itemSize)
            std::reverse(p, p + itemSize);
        break;
    }
}
