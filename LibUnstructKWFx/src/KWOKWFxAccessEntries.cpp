// Entries of the archive: lookups, listings, raw, typed, text and streamed
// entries.

#include "KWOKWFxAccess.h"

#include "KWFloatArray.h"
#include "KWFxAccessLog.h"
#include "KWFxZipArchive.h"
#include "KWHugePages.h"
#include "KWIntArray.h"
#include "KWOFile.h"
#include "KWPath.h"
#include "KWStringArray.h"
#include "KWUbyteArray.h"
#include "KWUtils.h"
#include "KWVectorFloatArray.h"
#include "wvk/Utf8.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Put in front of the messages that pass on the ZIP layer's own error text or report an entry as
// too large.
const char* const kKitError = KWFX_KIT_ERROR;

// The strict UTF-8 bytes of one character into out; 0 for a character no
// UTF-8 can hold (surrogates, values beyond U+10FFFF).
size_t EncodeUtf8(wchar_t ch, unsigned char* out) {
    // Going through an unsigned value sends a negative wchar_t past every range below, so it ends
    // in the final return 0. U+00E9 takes the two-byte branch and gives C3 A9; U+20AC takes the
    // three-byte one and gives E2 82 AC.
    const unsigned int c = static_cast<unsigned int>(ch);
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        // These values fit the three-byte form by size alone, so they have to be refused here,
        // before anything is put into out.
        if (c >= 0xD800 && c <= 0xDFFF) return 0;
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c <= 0x10FFFF) {
        out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

// Strict UTF-8 of a text: false for a character no UTF-8 can hold.
bool AppendUtf8(const wchar_t* chars, int n, std::string* out) {
    // Four bytes is the longest sequence EncodeUtf8 makes, so the buffer needs no length check.
    unsigned char bytes[4];
    for (int i = 0; i < n; ++i) {
        const size_t length = EncodeUtf8(chars[i], bytes);
        // The characters before the refused one are already in out, so a caller must not use out
        // after a false.
        if (length == 0) return false;
        out->append(reinterpret_cast<const char*>(bytes), length);
    }
    return true;
}

// A text's UTF-8 form and a zero byte, made piece by piece where the ZIP
// layer asks for them (several pieces at once on its workers), so that the
// bytes are never held whole beside the text. Every kStride-th character's
// byte offset is marked, so a piece starts encoding near its place.
class Utf8Pieces {
public:
    // Fill encodes fewer than this many characters before it reaches its piece, at the cost of one
    // size_t per 4096 characters. Measure and Fill must use the same value, since a mark's index
    // times kStride is its character's index.
    static const size_t kStride = 4096;

    // Only the pointer is kept, so the text has to outlive this object and stay unchanged between
    // Measure and the last Fill.
    Utf8Pieces(const wchar_t* chars, size_t count) : m_chars(chars), m_count(count) {}

    // Measures the text and marks it; false for a character no UTF-8 can
    // hold.
    bool Measure() {
        // One mark per started stride: 10000 characters give 10000 / 4096 + 1 = 3 marks, for
        // characters 0, 4096 and 8192.
        m_marks.reserve(m_count / kStride + 1);
        unsigned char bytes[4];
        size_t at = 0;
        for (size_t i = 0; i < m_count; ++i) {
            // The mark is taken before the character's length is added, so it is the offset of
            // that character's first byte.
            if (i % kStride == 0) m_marks.push_back(at);
            const size_t length = EncodeUtf8(m_chars[i], bytes);
            if (length == 0) return false;
            at += length;
        }
        // The extra byte is the closing zero. m_size is set only once the whole text has passed,
        // so after a failed Measure it is still 0.
        m_size = at + 1;
        return true;
    }

    // The bytes with the zero byte.
    size_t Size() const { return m_size; }

    // Writes the bytes [offset, offset + n) of the encoded text to out. It changes no member and
    // keeps its place in locals, so several workers can fill different pieces at the same time.
    // Measure must have succeeded first.
    void Fill(unsigned char* out, size_t offset, size_t n) const {
        const size_t end = offset + n;
        size_t i = 0, at = 0;
        // An empty text has no marks; its only byte is the closing zero, written at the end.
        if (!m_marks.empty()) {
            // The last mark at or before offset. The first mark is 0, so upper_bound is at least
            // one past the start and the subtraction can't go below zero. With 10000 ASCII
            // characters and offset 5000, the marks 0, 4096 and 8192 give mark 1, and encoding
            // starts at character 4096.
            const size_t mark =
                static_cast<size_t>(std::upper_bound(m_marks.begin(), m_marks.end(), offset) - m_marks.begin()) - 1;
            i = mark * kStride;
            at = m_marks[mark];
        }
        unsigned char bytes[4];
        for (; i < m_count && at < end; ++i) {
            // No check for 0 is needed, because Measure has already passed each of these
            // characters.
            const size_t length = EncodeUtf8(m_chars[i], bytes);
            // A character cut by the piece's ends gives the bytes inside.
            for (size_t k = 0; k < length; ++k, ++at)
                if (at >= offset && at < end) out[at - offset] = bytes[k];
        }
        // The zero byte lies at m_size - 1 and belongs to the one piece that covers it. For "abc"
        // the size is 4, and a piece at offset 2 of 2 bytes gets 'c' and the zero.
        if (m_size - 1 >= offset && m_size - 1 < end) out[m_size - 1 - offset] = 0;
    }

private:
    const wchar_t* m_chars;
    size_t m_count;
    std::vector<size_t> m_marks;
    size_t m_size = 0;
};

// The length is passed along, so the conversion does not have to look for a terminator.
KWString FromStoredName(const std::string& name) {
    return KWStringFromUtf8(name.c_str(), static_cast<int>(name.size()));
}

// A folder part matches the wanted folder when it is that folder or lies
// below it; a bare name prefix ("Case1" of "Case10") is no match.
bool InFolder(const KWString& folderPart, const KWString& wanted) {
    // An empty wanted folder would match only an empty folder part here, so FindFiles and
    // FindSubFolders handle the root case themselves before calling.
    const int n = wanted.GetLength();
    if (folderPart.GetLength() < n || folderPart.Compare(wanted, n) != 0) return false;
    // With wanted "Case1", the part "Case1\Tex" has a backslash at index 5 and matches, while
    // "Case10" has '0' there and does not.
    return folderPart.GetLength() == n || folderPart.GetWideChars()[n] == L'\\';
}

} // namespace

// The object owns its buffer and releases it with std::free, so what is handed to Set has to come
// from the malloc family, as the layer's extracted data does.
KWFxZipRawData::~KWFxZipRawData() {
    if (m_data) std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

void KWFxZipRawData::SwapBytes(int itemSize) {
    if (!m_data || itemSize <= 0) return;
    // Only whole items are swapped: 10 bytes at an item size of 4 make 2 items, and the last 2
    // bytes stay as they are.
    const int count = static_cast<int>(m_size / static_cast<KWuint>(itemSize));
    if (count > 0) KWSwapByteOrder(m_data, itemSize, count);
}

// A quiet test: a closed archive, a blank name and a missing entry all give false, and nothing is
// logged.
KWbool KWFxAccess::FileExists(const KWString& name) {
    const KWString path = KWConvertToUnixPath(name);
    // The closed test comes first because the later ones use m_zipArchive.
    if (IsClosed() || path.IsBlank() || m_zipArchive->GetCount() == 0) return false;
    return m_zipArchive->FindFile(KWFxToUtf8Name(path)) != KWFxZipArchive::NOT_FOUND;
}

// Gives the entry's position in the archive, or -1. With LOG_ERRORS it reports a closed archive or
// a blank name, but not a name that isn't found; that message is left to the caller, which knows
// what it wanted the entry for.
KWint KWFxAccess::InternalFindFile(const KWString& name, LogMode logMode) {
    const KWString path = KWConvertToUnixPath(name);
    if (IsClosed()) {
        if (logMode == LOG_ERRORS) KWFX_LOG_ERROR("Archive is not open.");
        return -1;
    }
    if (path.IsBlank()) {
        if (logMode == LOG_ERRORS) KWFX_LOG_ERROR("No filename specified.");
        return -1;
    }
    if (m_zipArchive->GetCount() == 0) return -1;
    const size_t index = m_zipArchive->FindFile(KWFxToUtf8Name(path));
    // Positions travel as a signed int with -1 for "none", so one beyond INT_MAX counts as not
    // found instead of turning negative in the cast.
    if (index == KWFxZipArchive::NOT_FOUND || index > static_cast<size_t>(INT_MAX)) return -1;
    return static_cast<KWint>(index);
}

// Gives the folder part with backslashes, the form in which the listings compare and count depth.
// A negative index or an entry without a name gives false and leaves folder untouched. The archive
// must be open, which both listings check before they loop.
KWbool KWFxAccess::GetEntryFolder(int index, KWString* folder) {
    const std::string* stored = index < 0 ? nullptr : m_zipArchive->GetEntryName(static_cast<size_t>(index));
    if (!stored) return false;
    *folder = FromStoredName(KWFxZipArchive::GetFolder(*stored));
    folder->ReplaceChar(L'/', L'\\');
    return true;
}

// Appends the full stored names to list without clearing it first. A closed archive adds nothing
// and still gives true.
KWbool KWFxAccess::FindFiles(const KWString& folder, KWbool includeSubFolders, KWStringArray* list) {
    if (IsClosed()) return true;
    const int wanted = folder.CountChar(L'\\');
    const size_t count = m_zipArchive->GetCount();
    for (size_t i = 0; i < count; ++i) {
        KWString part;
        if (!GetEntryFolder(static_cast<int>(i), &part)) continue;
        // Depth is the number of backslashes, so folder "A" has depth 0 and "A\B" has 1. Once
        // InFolder has matched, equal depth means the entry lies in the wanted folder itself.
        const int depth = part.CountChar(L'\\');
        if (folder.IsEmpty()) {
            if (depth > 0 && !includeSubFolders) continue;
        } else {
            if (!InFolder(part, folder)) continue;
            if (wanted != depth && !includeSubFolders) continue;
        }
        // The name is added as stored, with its own separators; only the folder part used for the
        // comparison was turned to backslashes.
        list->SetAtGrow(list->GetNum(), FromStoredName(*m_zipArchive->GetEntryName(i)));
    }
    return true;
}

// Folders are derived from the folder parts of the entries, so one folder turns up once per entry
// in it and the repeats are taken out at the end. The result is sorted, and that covers whatever
// list held before the call.
KWbool KWFxAccess::FindSubFolders(const KWString& folder, KWbool nested, KWStringArray* list) {
    if (!IsClosed()) {
        const int wanted = folder.CountChar(L'\\');
        const size_t count = m_zipArchive->GetCount();
        for (size_t i = 0; i < count; ++i) {
            KWString part;
            if (!GetEntryFolder(static_cast<int>(i), &part) || part.IsEmpty()) continue;
            const int depth = part.CountChar(L'\\');
            if (!folder.IsEmpty()) {
                if (!InFolder(part, folder)) continue;
                // Direct children are one backslash deeper than the parent: below "A" (0), "A\B"
                // (1) is kept and "A\B\C" (2) is left out unless nested is set.
                if (!nested && depth != wanted + 1) continue;
            } else if (depth >= 1 && !nested) {
                continue;
            }
            list->SetAtGrow(list->GetNum(), part);
        }
    }
    list->Sort(true);
    // Sorting has put equal names side by side. Going from the back, a removal shifts only
    // elements that were already looked at.
    for (int i = list->GetNum() - 1; i > 0; --i)
        if ((*list)[i] == (*list)[i - 1]) list->Remove(i, 1);
    return true;
}

// Gives one more than the largest number found behind prefix among the direct subfolders. With
// "Case2" and "Case12" and the prefix "Case" the answer is 13; gaps are not filled. No matching
// folder, or a closed archive, gives 1.
KWint KWFxAccess::GetNextFolderNumber(const KWString& parentFolder, const KWString& prefix) {
    KWStringArray folders;
    FindSubFolders(parentFolder, false, &folders);
    if (folders.GetNum() == 0) return 1;
    int largest = 0;
    for (int i = 0; i < folders.GetNum(); ++i) {
        const KWString& path = folders[i];
        // Only the last part of the path counts, so digits in a parent folder's name play no role.
        const int slash = path.Find(L'\\', -1, false, true);
        const KWString name = slash < 0 ? path : path.SubString(slash + 1, -1);
        const int at = name.FindNumber();
        if (at < 0) continue;
        // The end index is inclusive, and -1 stands for the rest of the string as in the line
        // above. A name that starts with its number therefore needs its own case, or the whole
        // name would be taken as the prefix.
        const KWString before = at > 0 ? name.SubString(0, at - 1) : KWString(L"");
        const int number = name.SubString(at, -1).ToInt(0);
        // The text before the number must equal prefix exactly: "Case12" splits into "Case" and
        // 12, and counts for "Case" but not for "Cas".
        if (before == prefix && number > largest) largest = number;
    }
    // A folder numbered at the largest int leaves no number above it.
    return largest == INT_MAX ? INT_MAX : largest + 1;
}

// Stops at the first entry that has an encryption method; a closed archive gives false.
KWbool KWFxAccess::HasEncryptedEntries() {
    if (IsClosed()) return false;
    const size_t count = m_zipArchive->GetCount();
    for (size_t i = 0; i < count; ++i)
        if (m_zipArchive->GetEntryEncryptionMethod(i) != KWFxZipArchive::ENC_NONE) return true;
    return false;
}

// The common path of the whole-entry reads: find the entry, let the layer extract it into a buffer
// of its own making, and hand that buffer to raw. On failure raw is not touched. The value of as
// picks the layer's extraction call; kind and kindOf matter only for READ_XML_DOCUMENT.
KWbool KWFxAccess::InternalReadDataRaw(const KWString& name, LogMode logMode, KWFxZipRawData* raw, ReadAs as,
                                       KWFxXmlKind kind, KWFxKindOfBytes kindOf) {
    const KWint index = InternalFindFile(name, logMode);
    if (index < 0) {
        if (logMode == LOG_ERRORS)
            KWFX_LOG_ERROR(
                wvk::String("Unable to read raw data from '%1', file not found.").arg(name.ToWvkString(), 0, L' '));
        return false;
    }
    void* data = nullptr;
    size_t size = 0;
    try {
        if (as == READ_XML_DOCUMENT)
            m_zipArchive->ExtractXmlDocument(static_cast<size_t>(index), &data, &size, kind, kindOf);
        else if (as == READ_DOCUMENT)
            m_zipArchive->ExtractDocument(static_cast<size_t>(index), &data, &size);
        else
            m_zipArchive->Extract(static_cast<size_t>(index), &data, &size);
    } catch (const KWFxZipException& e) {
        ReadFailed(e);
        if (logMode == LOG_ERRORS)
            KWFX_LOG_ERROR(wvk::String(kKitError) + wvk::String(e.GetErrorDescription().c_str()));
        return false;
    }
    // raw counts its bytes in a KWuint, so a larger size would be cut short. The buffer is still
    // owned here at this point and has to be freed.
    if (size > UINT_MAX) {
        std::free(data);
        if (logMode == LOG_ERRORS) KWFX_LOG_ERROR(wvk::String(kKitError) + wvk::String("Entry too large"));
        return false;
    }
    // From here on raw owns the buffer and its destructor frees it.
    raw->Set(data, static_cast<KWuint>(size));
    return true;
}

void KWFxAccess::ReadFailed(const KWFxZipException& e) {
    // Memory running out fails the read alone: the layer, its reader and
    // the session's writes are as they were, and a later read or the close
    // goes on as if this one had not been made. Any other failure may have
    // met damage or a broken file: the archive is given up.
    if (e.IsMemoryFailure())
        ++m_readsOutOfMemory;
    else
        m_zipArchive->Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
}

KWbool KWFxAccess::ReadDataRaw(const KWString& name, KWFxZipRawData* raw) {
    return InternalReadDataRaw(name, LOG_ERRORS, raw);
}

// For entries made of 4-byte words, stored little-endian; on a big-endian host the words are
// swapped in place after reading.
KWbool KWFxAccess::ReadTyped(const KWString& name, KWFxZipRawData* raw) {
    if (!InternalReadDataRaw(name, LOG_ERRORS, raw)) return false;
    if (raw->size() > 0 && KWIsBigEndian()) raw->SwapBytes(4);
    return true;
}

// Extracts straight into the caller's array, without a buffer in between. The result has three
// values: 1 for read, 0 for a failure that is already logged, and -1 for "not handled here", upon
// which the caller takes the general path. The buffer function gets the item count and returns the
// memory to fill.
int KWFxAccess::ReadTypedInto(const KWString& name, size_t itemBytes, const std::function<void*(int)>& buffer) {
    if (IsClosed()) return -1;
    // Nothing is logged for a missing entry, because the general path the caller then takes looks
    // it up again and reports it once.
    const KWint index = InternalFindFile(name, LOG_NONE);
    if (index < 0) return -1;
    const uint64_t size = m_zipArchive->GetEntrySize(static_cast<size_t>(index));
    // Only a size of whole items goes the direct way: 24 bytes at 12 per item ask for 2 items,
    // while 26 bytes give -1. The last test keeps the count within the int that buffer takes.
    if (size == 0 || size % itemBytes != 0 || size / itemBytes > static_cast<uint64_t>(INT_MAX)) return -1;
    void* dest = nullptr;
    try {
        dest = buffer(static_cast<int>(size / itemBytes));
    } catch (const std::bad_alloc&) {
        // Too little memory for the array is not final here; the general path still gets its try.
        return -1;
    }
    bool read = false;
    try {
        read = m_zipArchive->ExtractInto(static_cast<size_t>(index), dest, static_cast<size_t>(size));
    } catch (const KWFxZipException& e) {
        ReadFailed(e);
        KWFX_LOG_ERROR(wvk::String(kKitError) + wvk::String(e.GetErrorDescription().c_str()));
        return 0;
    }
    if (!read) return -1;
    // Words are stored little-endian; bytes have no order to mend.
    if (KWIsBigEndian() && itemBytes % 4 == 0) KWSwapByteOrder(dest, 4, static_cast<int>(size / 4));
    return 1;
}

template <class Scalar, class Array>
KWbool KWFxAccess::ReadTypedArray(const KWString& name, size_t itemBytes, Array* values) {
    values->Remove(0, values->GetNum());
    const int direct = ReadTypedInto(name, itemBytes, [values](int n) {
        values->Alloc(n, values->GetGrowBy(), true);
        return static_cast<void*>(values->GetDataPtr());
    });
    if (direct >= 0) {
        // The array was already sized for the entry when the extraction failed, so it is emptied
        // instead of being left with partly filled values.
        if (direct == 0) values->Remove(0, values->GetNum());
        return direct == 1;
    }
    KWFxZipRawData raw;
    if (!ReadTyped(name, &raw)) return false;
    // Counts elements, not scalars, and drops an incomplete last one: 10 bytes at 4 per item give
    // 2 values, and 36 bytes at 12 give 3 vectors.
    const int n = static_cast<int>(raw.size() / itemBytes);
    if (n > 0) values->SetData(static_cast<const Scalar*>(raw.data()), n, 0);
    return true;
}

KWbool KWFxAccess::ReadDataInt(const KWString& name, KWIntArray* values) {
    return ReadTypedArray<int>(name, 4, values);
}

KWbool KWFxAccess::ReadDataFloat(const KWString& name, KWFloatArray* values) {
    return ReadTypedArray<float>(name, 4, values);
}

KWbool KWFxAccess::ReadDataVectorAsFloat(const KWString& name, KWVectorFloatArray* values) {
    // Entry bytes are put directly into the array's memory, so any padding in the vector type
    // would shift each vector after the first.
    static_assert(sizeof(KWVectorFloat) == 12, "a vector is three packed floats");
    return ReadTypedArray<float>(name, 12, values);
}

// The same two steps as ReadTypedArray, but the fallback reads the raw entry without swapping,
// since single bytes have no byte order.
KWbool KWFxAccess::ReadData(const KWString& name, KWUbyteArray* values) {
    values->Remove(0, values->GetNum());
    const int direct = ReadTypedInto(name, 1, [values](int n) {
        values->Alloc(n, values->GetGrowBy(), true);
        return static_cast<void*>(values->GetDataPtr());
    });
    if (direct >= 0) {
        if (direct == 0) values->Remove(0, values->GetNum());
        return direct == 1;
    }
    KWFxZipRawData raw;
    if (!InternalReadDataRaw(name, LOG_ERRORS, &raw)) return false;
    // A raw entry may reach UINT_MAX bytes, but the array counts in int.
    if (raw.size() > static_cast<KWuint>(INT_MAX)) return false;
    const int n = static_cast<int>(raw.size());
    if (n > 0) values->SetData(static_cast<const KWubyte*>(raw.data()), n, 0);
    return true;
}

KWbool KWFxAccess::ReadDataString(const KWString& name, KWString* text) {
    return ReadString(name, false, text);
}

KWbool KWFxAccess::ReadDocumentString(const KWString& name, KWString* text) {
    return ReadString(name, true, text);
}

KWbool KWFxAccess::ReadString(const KWString& name, bool document, KWString* text) {
    *text = KWString(L"");
    KWFxZipRawData raw;
    if (!InternalReadDataRaw(name, LOG_ERRORS, &raw, document ? READ_DOCUMENT : READ_DATA)) return false;
    if (raw.size() > 0) {
        // A missing terminator counts as absent: the text runs to the end.
        std::string bytes(static_cast<const char*>(raw.data()), raw.size());
        *text = KWStringFromUtf8(bytes.c_str(), static_cast<int>(std::strlen(bytes.c_str())));
    }
    return true;
}

KWbool KWFxAccess::ReadDataText(const KWString& name, std::wstring* text, bool document) {
    text->clear();
    KWFxZipRawData raw;
    if (!InternalReadDataRaw(name, LOG_ERRORS, &raw, document ? READ_DOCUMENT : READ_DATA)) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(raw.data());
    // An entry without bytes is a valid empty text, not a failure.
    if (!bytes || raw.size() == 0) return true;
    // A missing terminator counts as absent: the text runs to the end.
    const void* zero = std::memchr(bytes, 0, raw.size());
    const unsigned char* end = zero ? static_cast<const unsigned char*>(zero) : bytes + raw.size();
    // As the framework decodes UTF-8, ended where a character decodes as
    // zero (an overlong zero) or a sequence is cut short by the end;
    // counted first, so the text is made at its size, once.
    size_t count = 0;
    wvk::decodeUtf8(bytes, end, [&count](wchar_t c) {
        if (c == 0) return false;
        ++count;
        return true;
    });
    // A text of megabytes takes huge pages where the system gives them: the
    // faults of small pages cost more than the decoding.
    std::wstring made;
    made.reserve(count);
    // The advice has to come between reserve and resize: the memory must exist, but resize is what
    // first writes to it and so makes the system supply the pages.
    KWAdviseHugePages(&made[0], count * sizeof(wchar_t));
    made.resize(count);
    wchar_t* out = made.empty() ? nullptr : &made[0];
    size_t at = 0;
    // The second pass repeats the first pass's stop at a zero character, and the test against
    // count keeps it from writing past the string's end.
    wvk::decodeUtf8(bytes, end, [out, count, &at](wchar_t c) {
        if (c == 0 || at == count) return false;
        out[at++] = c;
        return true;
    });
    // The text is handed over only when it is complete; if an allocation throws before this, the
    // caller's string stays empty.
    text->swap(made);
    return true;
}

KWbool KWFxAccess::WriteDataRaw(const KWString& name, const KWvoid* bytes, KWuint count, KWbool replace) {
    return WriteDataFilled(name, bytes, count, nullptr, replace);
}

// With fill, the entry's bytes are made by it (see the layer's AddFileFilled);
// otherwise they are taken from bytes.
KWbool KWFxAccess::WriteDataFilled(const KWString& name, const KWvoid* bytes, size_t count,
                                   const std::function<void(unsigned char*, size_t, size_t)>* fill, KWbool replace) {
    if (IsClosed()) {
        KWFX_LOG_ERROR("Archive is not open.");
        return false;
    }
    if (m_readOnly) {
        KWFX_LOG_ERROR("The file is read only.");
        return false;
    }
    if (name.IsBlank()) {
        KWFX_LOG_ERROR("No filename specified.");
        return false;
    }
    // No source at all, or a count of zero, makes an entry without content. It is added with fixed
    // levels instead of the session's compression settings.
    const bool empty = (!bytes && !fill) || count == 0;
    // The layer swaps an existing entry for the new one in one step, so a
    // failed rewrite keeps the old entry.
    const bool replacing = replace || m_replaceExisting;
    // Any write may be the main document's: the call's parse of it goes.
    DropMainDocument();
    bool added;
    try {
        // Inside the try because making the stored name allocates, and that failure is to be
        // reported like one in the layer.
        const std::string stored = KWFxToUtf8Name(name);
        const bool hold = KWFxRewrittenEntry(stored);
        if (empty)
            added = m_zipArchive->AddFile(nullptr, 0, stored, -1, 7, replacing, hold);
        else if (fill)
            added =
                m_zipArchive->AddFileFilled(count, *fill, stored, m_compressionLevel, m_smartLevel, replacing, hold);
        else
            added = m_zipArchive->AddFile(bytes, count, stored, m_compressionLevel, m_smartLevel, replacing, hold);
    } catch (const KWFxZipException& e) {
        ZipFailed(kKitError, e.GetErrorDescription(), WVK_CODE_LOCATION);
        return false;
    } catch (const std::bad_alloc&) {
        AddFailedForMemory();
        return false;
    }
    if (!added) {
        // Empty unless the name's length is the problem. It is logged in addition to, and before,
        // the general message below.
        const wvk::String tooLong = KWFxNameTooLong(name);
        if (!tooLong.isEmpty()) KWFX_LOG_ERROR(tooLong);
        KWFX_LOG_ERROR(
            wvk::String(empty ? "Could not add empty file '%1' to archive" : "Could not add file '%1' to archive")
                .arg(name.ToWvkString(), 0, L' '));
        return false;
    }
    return true;
}

KWbool KWFxAccess::RemoveFile(const KWString& name) {
    // A closed archive is let through here, so that InternalFindFile reports it as not open and
    // not as read only.
    if (m_readOnly && !IsClosed()) {
        KWFX_LOG_ERROR("The file is read only.");
        return false;
    }
    const KWint index = InternalFindFile(name, LOG_ERRORS);
    if (index < 0) {
        KWFX_LOG_ERROR(wvk::String("Could not remove file '%1' from archive").arg(name.ToWvkString(), 0, L' '));
        return false;
    }
    // A position in the archive shifts when entries go, while a slot number stays put, so removal
    // works on the slot.
    const size_t slot = m_zipArchive->SlotOfIndex(static_cast<size_t>(index));
    DropMainDocument();
    bool removed;
    try {
        removed = m_zipArchive->RemoveSlot(slot);
    } catch (const KWFxZipException& e) {
        ZipFailed(kKitError, e.GetErrorDescription(), WVK_CODE_LOCATION);
        return false;
    }
    // The other entries keep their slots: only this one leaves the folder
    // index (told by the layer).
    if (!removed) {
        KWFX_LOG_ERROR(wvk::String("Could not remove file '%1' from archive").arg(name.ToWvkString(), 0, L' '));
        return false;
    }
    return true;
}

// Called from bad_alloc handlers, where making the log message may itself run out of memory.
// Nothing may escape, since the callers still have to return their false.
void KWFxAccess::AddFailedForMemory() noexcept {
    try {
        KWFX_LOG_ERROR("Malloc failure");
    } catch (...) {
        // Not even the message could be made.
    }
}

std::string KWFxAccess::StoredEntryName(const KWString& name) {
    std::string stored = KWFxToUtf8Name(KWConvertToUnixPath(name));
    std::replace(stored.begin(), stored.end(), '\\', '/');
    return stored;
}

// True means the entry is not there afterwards, so one that never existed counts as success.
// Unlike RemoveFile it logs nothing and lets no exception out, and it expects a name already in
// stored form, as StoredEntryName makes it.
KWbool KWFxAccess::DropEntry(const std::string& storedName) noexcept {
    if (IsClosed() || m_readOnly) return false;
    const size_t slot = m_zipArchive->FindSlot(storedName);
    if (slot == KWFxZipArchive::NOT_FOUND) return true;
    DropMainDocument();
    bool removed = false;
    try {
        removed = m_zipArchive->RemoveSlot(slot);
    } catch (...) {
        return false;
    }
    return removed;
}

// Little-endian on every host: a big-endian host writes a swapped copy.
KWbool KWFxAccess::WriteSwapped(const KWString& name, const KWvoid* values, KWuint count) {
    // count is in bytes. On a little-endian host, or with nothing to write, the values go out as
    // they are, without a copy.
    if (!KWIsBigEndian() || !values || count == 0) return WriteDataRaw(name, values, count, false);
    // The values belong to the caller and are const, so the swap is done on a copy.
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(values),
                                    static_cast<const unsigned char*>(values) + count);
    KWSwapByteOrder(copy.data(), 4, static_cast<int>(count / 4));
    return WriteDataRaw(name, copy.data(), count, false);
}

KWbool KWFxAccess::WriteData(const KWString& name, const KWUbyteArray& values) {
    if (WriteDataRaw(name, values.GetDataPtr(), static_cast<KWuint>(values.GetNum()), false)) return true;
    KWFX_LOG_ERROR("Could not write unsigned byte data.");
    return false;
}

KWbool KWFxAccess::WriteDataInt(const KWString& name, const KWIntArray& values) {
    if (WriteSwapped(name, values.GetDataPtr(), static_cast<KWuint>(values.GetNum()) * 4u)) return true;
    KWFX_LOG_ERROR("Could not write integer data.");
    return false;
}

// Stores each value plus offset without changing the array or making a shifted copy: the layer
// asks for pieces and the sums are made directly in its buffer.
KWbool KWFxAccess::WriteDataIntOffset(const KWString& name, const KWIntArray& values, int offset) {
    const int* data = values.GetDataPtr();
    const int n = values.GetNum();
    const bool swap = KWIsBigEndian();
    // Asked for whole values only: the layer cuts at multiples of 4 bytes.
    const KWFxZipArchive::Fill fill = [&](unsigned char* out, size_t at, size_t bytes) {
        int* target = reinterpret_cast<int*>(out);
        // The piece's byte position turned into an index: at 4096 with 8 bytes starts at value
        // 1024 and makes 2 values. The sum is taken unsigned, so one beyond the int range wraps
        // around instead of being a signed overflow.
        const int* source = data + at / 4;
        const size_t count = bytes / 4;
        for (size_t i = 0; i < count; ++i)
            target[i] = static_cast<int>(static_cast<unsigned>(source[i]) + unsigned(offset));
        if (swap) KWSwapByteOrder(out, 4, static_cast<int>(count));
    };
    if (WriteDataFilled(name, data, static_cast<KWuint>(n) * 4u, &fill, false)) return true;
    KWFX_LOG_ERROR("Could not write integer data.");
    return false;
}

KWbool KWFxAccess::WriteDataFloat(const KWString& name, const KWFloatArray& values) {
    if (WriteSwapped(name, values.GetDataPtr(), static_cast<KWuint>(values.GetNum()) * 4u)) return true;
    KWFX_LOG_ERROR("Could not write float data.");
    return false;
}

KWbool KWFxAccess::WriteDataVectorAsFloat(const KWString& name, const KWVectorFloatArray& values) {
    // Three floats per vector; WriteSwapped treats them as separate 4-byte words, which is what
    // the reading side expects.
    if (WriteSwapped(name, values.GetDataPtr(), static_cast<KWuint>(values.GetNum()) * 12u)) return true;
    KWFX_LOG_ERROR("Could not write float vector integer data.");
    return false;
}

KWbool KWFxAccess::WriteDataString(const KWString& name, const KWString& text, KWbool replace) {
    const wchar_t* chars = text.GetWideChars();
    // A string without a buffer is written as an empty text.
    return WriteDataText(name, chars, chars ? static_cast<size_t>(text.GetLength()) : 0, replace);
}

// Writes the text as strict UTF-8 with a closing zero byte. An empty text therefore becomes an
// entry of one byte, not one without content.
KWbool KWFxAccess::WriteDataText(const KWString& name, const wchar_t* chars, size_t count, KWbool replace) {
    Utf8Pieces pieces(chars, count);
    // The count is tested before Measure, so a text that is too long anyway is not walked. A
    // character that can't be encoded leaves the size at 0 and gets only the general message.
    if (count >= UINT_MAX || !pieces.Measure() || pieces.Size() > UINT_MAX) {
        // What a read could not take back (an entry is read whole, at most
        // 4 GiB) is refused here, before anything of it is written.
        if (count >= UINT_MAX || pieces.Size() > UINT_MAX)
            KWFX_LOG_ERROR(wvk::String(kKitError) + wvk::String("Entry too large"));
        KWFX_LOG_ERROR("Could not write string.");
        return false;
    }
    // One pointer: the function holds it without an allocation of its own.
    const Utf8Pieces* made = &pieces;
    const KWFxZipArchive::Fill fill = [made](unsigned char* out, size_t offset, size_t n) {
        made->Fill(out, offset, n);
    };
    // The call returns before pieces goes out of scope, so the pointer inside fill stays valid
    // while the layer uses it.
    if (WriteDataFilled(name, nullptr, pieces.Size(), &fill, replace)) return true;
    KWFX_LOG_ERROR("Could not write string.");
    return false;
}

KWbool KWFxAccess::WriteMemFile(KWFxZipMemFile* memFile, const KWString& name) {
    const std::vector<unsigned char>& bytes = memFile->GetData();
    DropMainDocument();
    try {
        const std::string stored = KWFxToUtf8Name(name);
        // An empty vector's data() need not be null, so the empty case is passed as null
        // explicitly.
        return m_zipArchive->AddFile(bytes.empty() ? nullptr : bytes.data(), bytes.size(), stored, -1, 7, false,
                                     KWFxRewrittenEntry(stored));
    } catch (const KWFxZipException& e) {
        KWFX_LOG_ERROR(wvk::String(kKitError) + wvk::String(e.GetErrorDescription().c_str()));
        return false;
    } catch (const std::bad_alloc&) {
        AddFailedForMemory();
        return false;
    }
}

// Starts an entry written in pieces: OpenNewFile, then any number of WriteNewFile calls, then
// CloseNewFile.
KWbool KWFxAccess::OpenNewFile(const KWString& name) {
    DropMainDocument();
    if (!m_zipArchive->OpenNewFile(KWFxToUtf8Name(name), m_compressionLevel)) {
        const wvk::String tooLong = KWFxNameTooLong(name);
        if (!tooLong.isEmpty()) KWFX_LOG_ERROR(tooLong);
        KWFX_LOG_ERROR("Error opening new file");
        return false;
    }
    return true;
}

KWbool KWFxAccess::WriteNewFile(const KWString& text) {
    // A member used again for each piece; clear keeps its memory, so a long run of small writes
    // does not allocate each time.
    m_streamBuffer.clear();
    // The whole piece is encoded before any of it is handed on, so a refused character writes
    // nothing of this piece. No zero byte is added, unlike in WriteDataText, so the pieces join up
    // without gaps.
    if (!AppendUtf8(text.GetWideChars(), text.GetLength(), &m_streamBuffer) ||
        !m_zipArchive->WriteNewFile(m_streamBuffer.data(), m_streamBuffer.size())) {
        KWFX_LOG_ERROR("Error writing new file");
        return false;
    }
    return true;
}

// The bytes are passed on as given, without the UTF-8 check the text overload makes.
KWbool KWFxAccess::WriteNewFile(const char* bytes, KWuint count) {
    if (!m_zipArchive->WriteNewFile(bytes, count)) {
        KWFX_LOG_ERROR("Error writing new file");
        return false;
    }
    return true;
}

KWbool KWFxAccess::CloseNewFile() {
    // The streamed entry is there from now on.
    DropMainDocument();
    bool closed;
    try {
        closed = m_zipArchive->CloseNewFile();
    } catch (const KWFxZipException& e) {
        ZipFailed(kKitError, e.GetErrorDescription(), WVK_CODE_LOCATION);
        return false;
    } catch (const std::bad_alloc&) {
        AddFailedForMemory();
        return false;
    }
    if (!closed) {
        KWFX_LOG_ERROR("Error closing new file.");
        return false;
    }
    return true;
}
