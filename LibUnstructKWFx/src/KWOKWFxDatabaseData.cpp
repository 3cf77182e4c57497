// The data files of the blocks (ASCII ".txt" or binary ".dat" entries of the
// database folder) and the descriptor elements that name them.

#include "KWOKWFxDatabase.h"

#include "KWFloatArray.h"
#include "KWFxAccessLog.h"
#include "KWFxZipArchive.h"
#include "KWIntArray.h"
#include "KWOKWFxAccess.h"
#include "KWPath.h"
#include "KWUbyteArray.h"
#include "KWVectorFloatArray.h"
#include "wvk/System.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// "ElementIndices" stands at index 4 and again at index 12, so the name alone does not tell these
// two entries apart. Inserting a name in the middle shifts the index of those after it.
const char* const KWFxDataElementNames[KWFX_NUM_DATA_ELEMENT_NAMES] = {
    "VectorTypes",
    "VectorResult",
    "ScalarResult",
    "Positions",
    "ElementIndices",
    "PolyhedronFaceNodeCounts",
    "PolyhedronFaceLocalNodes",
    "PolyhedronFaceCounts",
    "PolyhedronElementNodeCounts",
    "Eccentricities",
    "Directions",
    "ElementToCrossSectionMapping",
    "ElementIndices",
};

namespace {

// Floats from here up count as undefined (compared in single precision).
const float kUndefinedFrom = 2.99e38f;
// Shared by both directions: WriteDataInt refuses more values per line, and ReadDataInt sizes its
// parse buffer with it. A full line takes at most 20 * 12 + 1 = 241 characters (sign, ten digits
// and a space per value, then the line feed), which fits kMaxLine. Check that sum again before
// raising it.
const int kMaxIntsPerLine = 20;

// ---------------------------------------------------------------- writing

// Collects lines and hands them to the streamed entry in large pieces, so a
// big array costs a few calls instead of one per line.
class LineBuffer {
public:
    // Room that every line fits in: 20 ints or 6 floats.
    static const size_t kMaxLine = 512;

    // The access object is borrowed, not owned, and must outlive the buffer. The destructor writes
    // nothing, so lines still held are lost unless Flush was called.
    explicit LineBuffer(KWFxAccess* access) : m_access(access), m_data(new char[kSize]), m_used(0) {}

    // Makes room for one more line.
    bool Reserve() { return kSize - m_used >= kMaxLine || Flush(); }
    // Valid as the start of a line after Reserve returned true; from here the caller may write up
    // to kMaxLine bytes.
    char* Position() { return m_data.get() + m_used; }
    // Takes the position just past the last character written and turns it back into a fill count.
    // Passing Position() unchanged adds nothing.
    void Advance(char* end) { m_used = static_cast<size_t>(end - m_data.get()); }
    // The fill count is reset even when the write fails, so those lines cannot be retried and the
    // caller has to stop at the first false. With nothing collected no write is made, which is how
    // an empty array becomes an empty entry.
    bool Flush() {
        if (m_used == 0) return true;
        const bool written = m_access->WriteNewFile(m_data.get(), static_cast<KWuint>(m_used));
        m_used = 0;
        return written;
    }

private:
    // Reserve flushes once more than 65536 - 512 = 65024 bytes are in use. The fill count never
    // passes kSize as long as lines respect kMaxLine, so the unsigned subtraction in Reserve
    // cannot wrap.
    static const size_t kSize = 64 * 1024;

    // Must have an entry open for writing whenever Flush has something to hand over; WriteLines
    // sees to that.
    KWFxAccess* m_access;
    std::unique_ptr<char[]> m_data;
    size_t m_used;
};

// Writes the decimal digits at p without a terminating zero and returns the position after them,
// so calls can be chained along a line.
char* PutInt(char* p, int value) {
    unsigned int u = static_cast<unsigned int>(value);
    if (value < 0) {
        *p++ = '-';
        // Negated as unsigned because -INT_MIN does not fit an int: for -2147483648 the unsigned
        // result is 2147483648, and its digits come out right.
        u = 0u - u;
    }
    // Ten digits are enough for the largest 32-bit magnitude; the sign has already gone to the
    // output.
    char digits[10];
    int n = 0;
    do {
        // Digits come out lowest first, so 305 is stored as 5, 0, 3 and copied backwards below.
        // The do-while makes sure that 0 still yields one digit.
        digits[n++] = static_cast<char>('0' + u % 10u);
        u /= 10u;
    } while (u != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

// The shortest text that reads back as the same float ("%g" cut values to
// six digits), in the C form whatever the host's locale.
char* PutFloat(char* p, float value, char after) {
    // The limit of 31 leaves one more byte for the separator, so a value takes at most 32 bytes of
    // the line. A shortest float text such as "-1.1754944e-38" is far below that.
    const std::to_chars_result result = std::to_chars(p, p + 31, value);
    // On failure nothing is added, not even the separator.
    if (result.ec != std::errc()) return p;
    *result.ptr = after;
    // to_chars writes no terminating zero, so the separator goes directly behind the last digit
    // and the next value starts after it.
    return result.ptr + 1;
}

// Produces a complete line, line feed included, in place of all the values of an item. The six
// bytes leave out the literal's terminating zero. The float, vector and tensor readers recognise
// the line by its leading 'U'.
char* PutUndefined(char* p) {
    std::memcpy(p, "UNDEF\n", 6);
    return p + 6;
}

// Keeps the failures apart so that the writers can log NotOpened and LineFailed in their own
// words. NotClosed gets no message from them and just makes them return false.
enum class AsciiWrite { Written, NotOpened, LineFailed, NotClosed };

// Opens the entry, writes numLines lines made by put(position, line) ->
// end, and closes it. An entry opened is closed on every path: one left
// open would refuse every later write of the archive.
template <class PutLine>
AsciiWrite WriteLines(KWFxAccess* access, const KWString& path, long long numLines, PutLine put) {
    // Made first: memory running out here must not leave the entry open.
    LineBuffer buffer(access);
    // Nothing has been opened at this point, so this return needs no close.
    if (!access->OpenNewFile(path)) return AsciiWrite::NotOpened;
    bool written = true;
    for (long long line = 0; line < numLines && written; ++line) {
        // Reserve fails when flushing the earlier lines fails. The line is then not made at all,
        // since there would be no guaranteed room for it.
        written = buffer.Reserve();
        if (written) buffer.Advance(put(buffer.Position(), line));
    }
    // The last piece is usually smaller than the buffer and has not been handed over yet. Without
    // this flush the entry would lack its end.
    if (written) written = buffer.Flush();
    if (!written) {
        // The archive is asked first because a failed write may not have left the entry open;
        // close is called just when there is one to close.
        if (access->GetZipArchive()->IsNewFileOpen()) access->CloseNewFile();
        return AsciiWrite::LineFailed;
    }
    // Closing can fail as well, so the entry counts as written only after a successful close.
    return access->CloseNewFile() ? AsciiWrite::Written : AsciiWrite::NotClosed;
}

// ---------------------------------------------------------------- reading

bool IsAsciiPath(const KWString& path) {
    // The extension of the entry decides the format when reading, not m_asciiDataFiles. Text and
    // binary entries can therefore both be read whatever the current write setting is.
    KWString extension = KWGetFileExtension(path);
    // Makes ".txt" and ".TXT" equal. Whatever has another extension is read as binary.
    extension.MakeUpper();
    return extension == KWString(L".TXT");
}

// A whole text entry, parsed in place line by line: each line is cut at its
// line feed while it is looked at.
class AsciiText {
public:
    // There is no current line until NextLine has returned true, so Excerpt must not be called
    // before that. After an accepted empty entry m_size stays 0 and NextLine returns false at
    // once.
    AsciiText() : m_text(nullptr), m_size(0), m_pos(0), m_line(nullptr), m_end(nullptr) {}

    // False when the entry cannot be read, or is empty while items are
    // expected (an empty array is written as an empty entry).
    bool Read(KWFxAccess* access, const KWString& path, KWint numItems) {
        if (!access->ReadDataRaw(path, &m_raw)) return false;
        if (m_raw.size() == 0) return numItems == 0;
        const size_t size = m_raw.size();
        // One extra byte is needed for a terminating zero, so that strtol and strtof stop at the
        // end of a last line that has no line feed.
        void* text = std::realloc(m_raw.data(), size + 1);
        // A failed realloc leaves the old block valid and still held by m_raw.
        if (!text) return false;
        // realloc may have moved the block, so m_raw has to be given the new address before
        // anything else uses it. The recorded size leaves out the extra byte.
        m_raw.Set(text, static_cast<KWuint>(size));
        m_text = static_cast<char*>(text);
        m_text[size] = '\0';
        m_size = size;
        return true;
    }

    // Size of the entry in bytes without the added zero; 0 for an empty entry.
    size_t Size() const { return m_size; }

    // The next line as a C string; false after the last one. A final line
    // feed ends the text.
    bool NextLine(char** line) {
        // Puts back the line feed that was cut for the previous line. A line handed out earlier
        // therefore no longer ends at its own end, and must be used before the next call.
        if (m_end) *m_end = '\n';
        m_end = nullptr;
        // For "1\n2\n" the position runs 0, 2, 4 and the third call ends here, so the final line
        // feed does not produce an extra empty line. An empty line in the middle is returned as ""
        // and the readers reject it.
        if (m_pos >= m_size) return false;
        m_line = m_text + m_pos;
        // Searches by length, so a zero byte inside the text does not hide the line feeds after
        // it.
        char* feed = static_cast<char*>(std::memchr(m_line, '\n', m_size - m_pos));
        if (feed) {
            *feed = '\0';
            // Remembered so that the next NextLine or Excerpt can restore it.
            m_end = feed;
            m_pos = static_cast<size_t>(feed - m_text) + 1;
        } else {
            // The last line has no line feed to cut; it ends at the zero that Read put behind the
            // text.
            m_pos = m_size;
        }
        *line = m_line;
        return true;
    }

    // The text from the start of the current line, at most maxChars
    // characters of it (the following lines included).
    wvk::String Excerpt(size_t maxChars) {
        // Restores the line feed so that the excerpt can run on into the following lines. The
        // current line is no longer cut afterwards, so take the excerpt when parsing of that line
        // is over.
        if (m_end) *m_end = '\n';
        m_end = nullptr;
        const size_t left = m_size - static_cast<size_t>(m_line - m_text);
        // Bounded by both the wanted length and what is left of the text; a zero byte in the text
        // ends the excerpt earlier.
        const size_t n = strnlen(m_line, maxChars < left ? maxChars : left);
        return wvk::String(m_line, n);
    }

private:
    // Holds the block that m_text, m_line and m_end point into, so these are valid as long as this
    // member keeps it.
    KWFxZipRawData m_raw;
    char* m_text;
    size_t m_size;
    // Offset of the first character after the current line and its line feed; equal to m_size when
    // the text is used up.
    size_t m_pos;
    char* m_line;
    // The line feed currently overwritten with a zero, or null when no line is cut.
    char* m_end;
};

// Room to reserve: what was announced, but never more than the entry can
// hold (every item takes a character and a separator, the last one only
// the character).
int ReserveFor(KWint numItems, size_t textSize, int valuesPerItem) {
    // Covers the -1 that the descriptor readers give for a missing NumItems.
    if (numItems <= 0) return 0;
    // Guards against a huge announced count: a text of 9 bytes can hold at most (9 + 1) / 2 = 5
    // items, so a claim of a million tensors reserves 5 * 6 = 30 floats.
    long long items = static_cast<long long>((textSize + 1) / 2);
    if (numItems < items) items = numItems;
    const long long values = items * valuesPerItem;
    return values > INT_MAX ? INT_MAX : static_cast<int>(values);
}

// Up to max values as successive "%d" conversions would read them.
int ParseInts(const char* text, int* values, int max) {
    int n = 0;
    while (n < max) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // strtol returns 0 both for "0" and for no number at all; an end that has not moved tells
        // the two apart. "7 8 x" gives two values and stops at the x.
        if (end == text) break;
        values[n++] = static_cast<int>(value);
        text = end;
    }
    return n;
}

// Up to max values as successive "%g" conversions into floats would.
int ParseFloats(const char* text, float* values, int max) {
    int n = 0;
    while (n < max) {
        char* end = nullptr;
        // strtof takes its decimal point from the current locale, which is why the callers set up
        // wvk::ClassicNumbers before they parse.
        const float value = std::strtof(text, &end);
        if (end == text) break;
        values[n++] = value;
        text = end;
    }
    return n;
}

// Appending n more values keeps the count an int.
template <class Array>
bool HasRoomFor(const Array& values, int n) {
    // Compares against INT_MAX - n because GetNum() + n could itself overflow.
    return values.GetNum() <= INT_MAX - n;
}

} // namespace

// ---------------------------------------------------------------- descriptors

KWString KWFxDatabase::GetDataFileName(const KWString& base) const {
    // The ending follows m_asciiDataFiles at the moment of the call. Descriptors and data writers
    // both come through here, so the setting must not change between describing an array and
    // writing it.
    return base + KWString(m_asciiDataFiles ? L".txt" : L".dat");
}

// Both names are given without extension. The IDs attribute is left out for a blank idsBase, and
// ReadFileElement then returns an empty IDs name.
KWbool KWFxDatabase::AddFileElement(wvk::XmlElement* parent, const KWString& base, KWint numItems,
                                    const KWString& idsBase) const {
    if (!parent) return false;
    wvk::XmlElement* file = parent->addChildElement("File");
    file->setAttributeString("Filename", GetDataFileName(base).ToWvkString());
    file->setAttributeInt("NumItems", numItems);
    if (!idsBase.IsBlank()) file->setAttributeString("IDs", GetDataFileName(idsBase).ToWvkString());
    return true;
}

// idsName and numItems may be null when the caller does not need them. Without a File element the
// outputs stay untouched; with a blank Filename they are filled in and the result is still false.
KWbool KWFxDatabase::ReadFileElement(const wvk::XmlElement* parent, KWString* fileName, int* numItems,
                                     KWString* idsName) const {
    if (!parent || !fileName) return false;
    const wvk::XmlElement* file = parent->firstChildElement("File");
    if (!file) return false;
    *fileName = KWString(file->getAttributeString("Filename", wvk::String()));
    if (idsName) *idsName = KWString(file->getAttributeString("IDs", wvk::String()));
    // -1 can never equal a real count, so a data reader given this value fails its item check
    // instead of accepting an unknown length.
    if (numItems) *numItems = file->getAttributeInt("NumItems", -1);
    return !fileName->IsBlank();
}

// Like AddFileElement, but the caller chooses the element name and there is no IDs attribute, so
// several arrays can be described under one parent.
KWbool KWFxDatabase::AddNamedFileElement(wvk::XmlElement* parent, const KWString& elementName, const KWString& base,
                                         KWint numItems) const {
    if (!parent) return false;
    wvk::XmlElement* file = parent->addChildElement(elementName.ToWvkString());
    file->setAttributeString("Filename", GetDataFileName(base).ToWvkString());
    file->setAttributeInt("NumItems", numItems);
    return true;
}

// Counterpart of AddNamedFileElement, with the same rules as ReadFileElement: numItems is optional
// and becomes -1 when the attribute is missing.
KWbool KWFxDatabase::ReadNamedFileElement(const wvk::XmlElement* parent, const KWString& elementName,
                                          KWString* fileName, int* numItems) const {
    if (!parent || !fileName) return false;
    const wvk::XmlElement* file = parent->firstChildElement(elementName.ToWvkString());
    if (!file) return false;
    *fileName = KWString(file->getAttributeString("Filename", wvk::String()));
    if (numItems) *numItems = file->getAttributeInt("NumItems", -1);
    return !fileName->IsBlank();
}

// ---------------------------------------------------------------- readers

KWbool KWFxDatabase::CheckItemCount(KWint numItems, int64_t count, const KWString& path, bool tensors) {
    // numItems is what the descriptor announced, count what was found. The match must be exact;
    // surplus items are refused just like missing ones.
    if (count == numItems) return true;
    KWFX_LOG_ERROR(wvk::String(tensors
                                   ? "Number of specified tensors (%1) does not match number of tensors (%2) in '%3'"
                                   : "Number of specified items (%1) does not match number of items (%2) in '%3'")
                       .arg(numItems, 0, L' ')
                       .arg(count, 0, L' ')
                       .arg(path.ToWvkString(), 0, L' '));
    return false;
}

// Compares the entry's size with the announced count before anything is loaded, so a wrong entry
// costs no large read. Bytes beyond a whole item are dropped by the division: 43 bytes at 4 per
// item count as 10.
KWbool KWFxDatabase::CheckBinarySize(const KWString& path, KWint numItems, int itemBytes, bool tensors) {
    uint64_t size = 0;
    // A missing entry is the read's to report.
    if (!m_access->GetEntrySize(path, &size)) return true;
    // Sizes beyond what an int64 holds cannot come from a real archive.
    const uint64_t count = std::min<uint64_t>(size / static_cast<uint64_t>(itemBytes), INT64_MAX);
    return CheckItemCount(numItems, static_cast<int64_t>(count), path, tensors);
}

// An upper limit only, checked before the text is loaded. The exact count is compared after
// parsing.
KWbool KWFxDatabase::CheckTextSize(const KWString& path, KWint numItems, int valuesPerItem) {
    uint64_t size = 0;
    if (!m_access->GetEntrySize(path, &size)) return true;
    // Far more than any writer puts on a line per value (a "%g" or "%d" of
    // up to 15 characters and its separator), and room for a few odd lines:
    // a text too short for its items is parsed and reported as such.
    const uint64_t kBytesPerValue = 64;
    const uint64_t kSlack = 4096;
    const uint64_t items = numItems > 0 ? static_cast<uint64_t>(numItems) : 0;
    // For 10 vectors the limit is 4096 + 10 * 3 * 64 = 6016 bytes. A negative count is taken as 0
    // above, since converting it to unsigned would lift the limit to an enormous value.
    const uint64_t most = kSlack + items * static_cast<uint64_t>(valuesPerItem) * kBytesPerValue;
    if (size <= most) return true;
    KWFX_LOG_ERROR(wvk::String("Data file '%1' holds %2 bytes, more than %3 items can take")
                       .arg(path.ToWvkString(), 0, L' ')
                       .arg(size, 0, L' ')
                       .arg(numItems, 0, L' '));
    return false;
}

// Takes the file name with its extension, as the descriptors store it, whereas the writers take
// the base name and add the extension themselves. The other readers follow the same pattern.
KWbool KWFxDatabase::ReadDataInt(const KWString& name, KWIntArray* values, KWint numItems) {
    if (!HasAccess()) return false;
    if (!values) return false;
    const KWString path = EntryPath(name);
    if (!IsAsciiPath(path)) {
        if (!CheckBinarySize(path, numItems, 4, false)) {
            // Emptied, as every binary read begins.
            values->Remove(0, values->GetNum());
            return false;
        }
        if (!m_access->ReadDataInt(path, values)) {
            KWFX_LOG_ERROR("Could not read binary int data.");
            return false;
        }
        // Needed although the size was checked, because CheckBinarySize lets an entry pass when
        // its size is not available.
        return CheckItemCount(numItems, values->GetNum(), path, false);
    }
    AsciiText text;
    // The order matters: the size test has to come before Read, which loads the whole entry.
    if (!CheckTextSize(path, numItems, 1) || !text.Read(m_access, path, numItems)) {
        KWFX_LOG_ERROR("Could not read ASCII int data");
        return false;
    }
    values->Alloc(ReserveFor(numItems, text.Size(), 1), values->GetGrowBy(), false);
    char* line = nullptr;
    while (text.NextLine(&line)) {
        int parsed[kMaxIntsPerLine];
        // The number of values per line is not stored anywhere, so whatever the line holds is
        // taken, up to the limit. This also copes with the single-value lines that WriteDataInt
        // puts at the end.
        const int n = ParseInts(line, parsed, kMaxIntsPerLine);
        // Zero values means a blank or non-numeric line, which ends the read. Values from earlier
        // lines stay in the array.
        if (n < 1 || !HasRoomFor(*values, n)) {
            KWFX_LOG_ERROR(wvk::String("Could not read integer values '%1' from file '%2'")
                               .arg(wvk::String(line), 0, L' ')
                               .arg(path.ToWvkString(), 0, L' '));
            return false;
        }
        values->AppendValues(parsed, n);
    }
    return CheckItemCount(numItems, values->GetNum(), path, false);
}

KWbool KWFxDatabase::ReadDataFloat(const KWString& name, KWFloatArray* values, KWint numItems) {
    if (!HasAccess()) return false;
    if (!values) return false;
    const KWString path = EntryPath(name);
    if (!IsAsciiPath(path)) {
        if (!CheckBinarySize(path, numItems, 4, false)) {
            // Emptied, as every binary read begins.
            values->Remove(0, values->GetNum());
            return false;
        }
        if (!m_access->ReadDataFloat(path, values)) {
            KWFX_LOG_ERROR("Could not read binary float data.");
            return false;
        }
        return CheckItemCount(numItems, values->GetNum(), path, false);
    }
    AsciiText text;
    if (!CheckTextSize(path, numItems, 1) || !text.Read(m_access, path, numItems)) {
        KWFX_LOG_ERROR("Could not read ASCII float data");
        return false;
    }
    values->Alloc(ReserveFor(numItems, text.Size(), 1), values->GetGrowBy(), false);
    // Must exist before the first ParseFloats call and stay alive through the loop, because strtof
    // depends on the locale.
    wvk::ClassicNumbers numbers;
    char* line = nullptr;
    while (text.NextLine(&line)) {
        // Preset, so that a line starting with 'U' skips parsing and adds the undefined value as
        // it is.
        float value = UNDEFINED_FLOAT;
        if ((line[0] != 'U' && ParseFloats(line, &value, 1) != 1) || !HasRoomFor(*values, 1)) {
            KWFX_LOG_ERROR(wvk::String("Could not read one float value in file '%1' (text: %2 ...)")
                               .arg(path.ToWvkString(), 0, L' ')
                               .arg(text.Excerpt(15), 0, L' '));
            return false;
        }
        values->Add(value);
    }
    return CheckItemCount(numItems, values->GetNum(), path, false);
}

KWbool KWFxDatabase::ReadDataVector(const KWString& name, KWVectorFloatArray* values, KWint numItems) {
    if (!HasAccess()) return false;
    if (!values) return false;
    const KWString path = EntryPath(name);
    if (!IsAsciiPath(path)) {
        // 12 bytes are three 4-byte floats.
        if (!CheckBinarySize(path, numItems, 12, false)) {
            // Emptied, as every binary read begins.
            values->Remove(0, values->GetNum());
            return false;
        }
        if (!m_access->ReadDataVectorAsFloat(path, values)) {
            KWFX_LOG_ERROR("Could not read binary vector data.");
            return false;
        }
        return CheckItemCount(numItems, values->GetNum(), path, false);
    }
    AsciiText text;
    // Three values per item for the size limit, but the reservation below counts 1, because the
    // array's elements are whole vectors.
    if (!CheckTextSize(path, numItems, 3) || !text.Read(m_access, path, numItems)) {
        KWFX_LOG_ERROR("Could not read ASCII vector data");
        return false;
    }
    values->Alloc(ReserveFor(numItems, text.Size(), 1), values->GetGrowBy(), false);
    wvk::ClassicNumbers numbers;
    char* line = nullptr;
    while (text.NextLine(&line)) {
        float xyz[3] = {UNDEFINED_FLOAT, UNDEFINED_FLOAT, UNDEFINED_FLOAT};
        // All three components must parse; two numbers on a line are an error, not a partly
        // undefined vector.
        if ((line[0] != 'U' && ParseFloats(line, xyz, 3) != 3) || !HasRoomFor(*values, 1)) {
            KWFX_LOG_ERROR(wvk::String("Could not read three float values in file '%1' (text: %2 ...)")
                               .arg(path.ToWvkString(), 0, L' ')
                               .arg(text.Excerpt(45), 0, L' '));
            return false;
        }
        values->Add(KWVectorFloat(xyz[0], xyz[1], xyz[2]));
    }
    return CheckItemCount(numItems, values->GetNum(), path, false);
}

// Tensors are kept as a flat float array with six successive values each, so the array's count is
// six times numTensors.
KWbool KWFxDatabase::ReadDataTensor(const KWString& name, KWFloatArray* values, KWint numTensors) {
    if (!HasAccess()) return false;
    if (!values) return false;
    const KWString path = EntryPath(name);
    if (!IsAsciiPath(path)) {
        // 24 bytes are six 4-byte floats; the last argument makes the message speak of tensors.
        if (!CheckBinarySize(path, numTensors, 24, true)) {
            // Emptied, as every binary read begins.
            values->Remove(0, values->GetNum());
            return false;
        }
        if (!m_access->ReadDataFloat(path, values)) {
            KWFX_LOG_ERROR("Could not read binary vector data.");
            return false;
        }
        return CheckItemCount(numTensors, values->GetNum() / 6, path, true);
    }
    AsciiText text;
    if (!CheckTextSize(path, numTensors, 6) || !text.Read(m_access, path, numTensors)) {
        KWFX_LOG_ERROR("Could not read ASCII vector data");
        return false;
    }
    // Here the factor is 6, unlike for vectors, because the array's elements are single floats.
    values->Alloc(ReserveFor(numTensors, text.Size(), 6), values->GetGrowBy(), false);
    wvk::ClassicNumbers numbers;
    char* line = nullptr;
    while (text.NextLine(&line)) {
        float tensor[6] = {UNDEFINED_FLOAT, UNDEFINED_FLOAT, UNDEFINED_FLOAT,
                           UNDEFINED_FLOAT, UNDEFINED_FLOAT, UNDEFINED_FLOAT};
        if ((line[0] != 'U' && ParseFloats(line, tensor, 6) != 6) || !HasRoomFor(*values, 6)) {
            KWFX_LOG_ERROR(wvk::String("Could not read six float values in file '%1' (text: %2 ...)")
                               .arg(path.ToWvkString(), 0, L' ')
                               .arg(text.Excerpt(45), 0, L' '));
            return false;
        }
        values->AppendValues(tensor, 6);
    }
    return CheckItemCount(numTensors, values->GetNum() / 6, path, true);
}

// Ints and bytes have no undefined form, so a line starting with 'U' is an error here.
KWbool KWFxDatabase::ReadData(const KWString& name, KWUbyteArray* values, KWint numItems) {
    if (!HasAccess()) return false;
    if (!values) return false;
    const KWString path = EntryPath(name);
    if (!IsAsciiPath(path)) {
        if (!CheckBinarySize(path, numItems, 1, false)) {
            // Emptied, as every binary read begins.
            values->Remove(0, values->GetNum());
            return false;
        }
        if (!m_access->ReadData(path, values)) {
            KWFX_LOG_ERROR("Could not read binary unsigned byte data.");
            return false;
        }
        return CheckItemCount(numItems, values->GetNum(), path, false);
    }
    AsciiText text;
    if (!CheckTextSize(path, numItems, 1) || !text.Read(m_access, path, numItems)) {
        KWFX_LOG_ERROR("Could not read ASCII unsigned byte data");
        return false;
    }
    values->Alloc(ReserveFor(numItems, text.Size(), 1), values->GetGrowBy(), false);
    char* line = nullptr;
    while (text.NextLine(&line)) {
        int value = 0;
        if (ParseInts(line, &value, 1) != 1 || !HasRoomFor(*values, 1)) {
            KWFX_LOG_ERROR(wvk::String("Could not read one unsigned byte value in file '%1' (text: %2 ...)")
                               .arg(path.ToWvkString(), 0, L' ')
                               .arg(text.Excerpt(4), 0, L' '));
            return false;
        }
        // Checked before the cast, which would otherwise turn 256 into 0 without notice.
        if (value < 0 || value > 255) {
            KWFX_LOG_ERROR(wvk::String("Found value %1 (index %2) outside unsigned byte range.")
                               .arg(value, 0, L' ')
                               .arg(values->GetNum(), 0, L' '));
            return false;
        }
        values->Add(static_cast<KWubyte>(value));
    }
    return CheckItemCount(numItems, values->GetNum(), path, false);
}

// ---------------------------------------------------------------- writers

KWbool KWFxDatabase::WriteDataInt(const KWString& name, const KWIntArray& values, KWuint itemsPerLine) {
    if (!HasAccess()) return false;
    // Applies to binary output too, although the line length has no effect there.
    if (itemsPerLine > static_cast<KWuint>(kMaxIntsPerLine)) {
        KWFX_LOG_ERROR(wvk::String("Max number of items per line is 20, %1 were requested").arg(itemsPerLine, 0, L' '));
        return false;
    }
    const KWString path = EntryPath(GetDataFileName(name));
    // Noted before the write is tried, as in the other writers, so the path is noted even when
    // writing fails.
    NoteNewEntry(path);
    if (!m_asciiDataFiles) {
        if (m_access->WriteDataInt(path, values)) return true;
        KWFX_LOG_ERROR("CCould not write new file for binary int data.");
        return false;
    }
    const int* data = values.GetDataPtr();
    const long long count = values.GetNum();
    // Both 0 and 1 mean one value per line.
    const long long perLine = itemsPerLine > 1 ? itemsPerLine : 1;
    // Full lines of perLine values, then one line per remaining value.
    const long long fullLines = perLine > 1 ? count / perLine : 0;
    // With 10 values and 4 per line there are 2 full lines, the singles start at index 8, and 2 +
    // 2 = 4 lines are written.
    const long long singlesFrom = fullLines * perLine;
    const AsciiWrite result =
        WriteLines(m_access, path, fullLines + (count - singlesFrom), [&](char* p, long long line) {
            if (line < fullLines) {
                const int* v = data + line * perLine;
                for (long long i = 0; i < perLine; ++i) {
                    // A space follows the last value of a full line as well; ParseInts skips it
                    // and finds no further number.
                    p = PutInt(p, v[i]);
                    *p++ = ' ';
                }
            } else {
                p = PutInt(p, data[singlesFrom + (line - fullLines)]);
            }
            *p++ = '\n';
            return p;
        });
    if (result == AsciiWrite::NotOpened) KWFX_LOG_ERROR("Could not open new file for ASCII int data.");
    if (result == AsciiWrite::LineFailed) KWFX_LOG_ERROR("Could not write new file for ASCII int data.");
    return result == AsciiWrite::Written;
}

KWbool KWFxDatabase::WriteDataIntPlusOne(const KWString& name, const KWIntArray& values, KWuint itemsPerLine) {
    // A request for too many items per line also goes this way in binary mode, so that
    // WriteDataInt reports and refuses it.
    if (m_asciiDataFiles || itemsPerLine > static_cast<KWuint>(kMaxIntsPerLine)) {
        // A copy is raised by one, leaving the caller's array as it was.
        KWIntArray oneBased(values);
        int* data = oneBased.GetDataPtr();
        for (int k = 0; k < oneBased.GetNum(); ++k) ++data[k];
        return WriteDataInt(name, oneBased, itemsPerLine);
    }
    if (!HasAccess()) return false;
    const KWString path = EntryPath(GetDataFileName(name));
    NoteNewEntry(path);
    // The binary path passes the offset along instead of copying the array first.
    if (m_access->WriteDataIntOffset(path, values, 1)) return true;
    KWFX_LOG_ERROR("CCould not write new file for binary int data.");
    return false;
}

KWbool KWFxDatabase::WriteDataFloat(const KWString& name, const KWFloatArray& values) {
    if (!HasAccess()) return false;
    const KWString path = EntryPath(GetDataFileName(name));
    NoteNewEntry(path);
    if (!m_asciiDataFiles) {
        if (m_access->WriteDataFloat(path, values)) return true;
        KWFX_LOG_ERROR("Error writing binary float data.");
        return false;
    }
    wvk::ClassicNumbers numbers;
    const float* data = values.GetDataPtr();
    const AsciiWrite result = WriteLines(m_access, path, values.GetNum(), [&](char* p, long long i) {
        const float v = data[i];
        // NaN fails this comparison and is written as UNDEF, as is positive infinity. The limit is
        // one-sided, so large negative values are printed as numbers.
        return v < kUndefinedFrom ? PutFloat(p, v, '\n') : PutUndefined(p);
    });
    if (result == AsciiWrite::NotOpened) KWFX_LOG_ERROR("Could not open new file for ASCII float data.");
    if (result == AsciiWrite::LineFailed) KWFX_LOG_ERROR("Error writing ASCII float value.");
    return result == AsciiWrite::Written;
}

KWbool KWFxDatabase::WriteDataVector(const KWString& name, const KWVectorFloatArray& values) {
    if (!HasAccess()) return false;
    const KWString path = EntryPath(GetDataFileName(name));
    NoteNewEntry(path);
    if (!m_asciiDataFiles) {
        if (m_access->WriteDataVectorAsFloat(path, values)) return true;
        KWFX_LOG_ERROR("Error writing binary vector data.");
        return false;
    }
    wvk::ClassicNumbers numbers;
    const KWVectorFloat* data = values.GetDataPtr();
    const AsciiWrite result = WriteLines(m_access, path, values.GetNum(), [&](char* p, long long i) {
        const KWVectorFloat& v = data[i];
        // A NaN component is printed: only values above the limit are undefined.
        if (v.x > kUndefinedFrom || v.y > kUndefinedFrom || v.z > kUndefinedFrom) return PutUndefined(p);
        p = PutFloat(p, v.x, ' ');
        p = PutFloat(p, v.y, ' ');
        return PutFloat(p, v.z, '\n');
    });
    if (result == AsciiWrite::NotOpened) KWFX_LOG_ERROR("Could not open new file for ASCII vector data.");
    if (result == AsciiWrite::LineFailed) KWFX_LOG_ERROR("Error writing ASCII vector value.");
    return result == AsciiWrite::Written;
}

KWbool KWFxDatabase::WriteDataTensor(const KWString& name, const KWFloatArray& values) {
    if (!HasAccess()) return false;
    // A partial tensor could not be read back as one.
    if (values.GetNum() % 6 != 0) {
        KWFX_LOG_ERROR(
            wvk::String("Number of tensor values (%1) is not a multiple of 6.").arg(values.GetNum(), 0, L' '));
        return false;
    }
    const KWString path = EntryPath(GetDataFileName(name));
    NoteNewEntry(path);
    if (!m_asciiDataFiles) {
        if (m_access->WriteDataFloat(path, values)) return true;
        KWFX_LOG_ERROR("Error writing binary tensor data.");
        return false;
    }
    wvk::ClassicNumbers numbers;
    const float* data = values.GetDataPtr();
    // One line per tensor; the multiple-of-6 check above guarantees that no values are left over.
    const AsciiWrite result = WriteLines(m_access, path, values.GetNum() / 6, [&](char* p, long long i) {
        const float* t = data + 6 * i;
        // Written as a negated "less than" so that a NaN component also makes the tensor
        // undefined, unlike in WriteDataVector. All six are tested before any is printed, because
        // UNDEF replaces the entire line.
        for (int k = 0; k < 6; ++k)
            if (!(t[k] < kUndefinedFrom)) return PutUndefined(p);
        for (int k = 0; k < 6; ++k) p = PutFloat(p, t[k], k < 5 ? ' ' : '\n');
        return p;
    });
    if (result == AsciiWrite::NotOpened) KWFX_LOG_ERROR("Could not open new file for ASCII tensor data.");
    if (result == AsciiWrite::LineFailed) KWFX_LOG_ERROR("Error writing ASCII tensor value.");
    return result == AsciiWrite::Written;
}

KWbool KWFxDatabase::WriteData(const KWString& name, const KWUbyteArray& values) {
    if (!HasAccess()) return false;
    const KWString path = EntryPath(GetDataFileName(name));
    NoteNewEntry(path);
    if (!m_asciiDataFiles) {
        if (m_access->WriteData(path, values)) return true;
        KWFX_LOG_ERROR("Error writing binary unsigned byte data.");
        return false;
    }
    const KWubyte* data = values.GetDataPtr();
    const AsciiWrite result = WriteLines(m_access, path, values.GetNum(), [&](char* p, long long i) {
        // The byte is widened to an int and printed as a number from 0 to 255, one per line, as
        // ReadData expects it.
        p = PutInt(p, data[i]);
        *p++ = '\n';
        return p;
    });
    if (result == AsciiWrite::NotOpened) KWFX_LOG_ERROR("Could not open new file for ASCII unsigned byte data.");
    if (result == AsciiWrite::LineFailed) KWFX_LOG_ERROR("Error writing ASCII unsigned byte value.");
    return result == AsciiWrite::Written;
}
