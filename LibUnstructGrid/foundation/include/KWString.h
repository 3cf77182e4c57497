#pragma once

#include "KWTypes.h"

#include <cstdarg>
#include <cstddef>

namespace wvk {
class String;
}

// The kernel's wide-character text. A null string (no buffer) is distinct
// from an empty one (a buffer holding only the terminator). The string keeps
// a token position for the token and part readers, and can hand out a
// multibyte copy of itself.
class KWString {
public:
    KWString();
    KWString(const wchar_t* text);
    KWString(const KWString& other);
    // Takes the other's buffer (reserved room included) and leaves it null;
    // never fails, so arrays of strings move them instead of copying.
    KWString(KWString&& other) noexcept;
    KWString(wchar_t c);
    KWString(int value);
    KWString(float value);
    KWString(double value);
    // Multibyte text in the current locale; a conversion error gives null.
    KWString(const char* text);
    KWString(const wvk::String& text);

    // printf-style construction. The format must be the caller's own text,
    // never outside data (pass that as an argument of "%s" / "%ls"). The
    // variadic forms are templates only so that a call with a single text
    // takes the plain conversion above.
    template <typename = void>
    __attribute__((format(printf, 2, 3))) KWString(const char* format, ...) : KWString()
    {
        va_list args;
        va_start(args, format);
        FormatNarrow(format, args);
        va_end(args);
    }
    __attribute__((format(printf, 2, 0))) KWString(const char* format, va_list args);
    template <typename = void>
    KWString(const wchar_t* format, ...) : KWString()
    {
        va_list args;
        va_start(args, format);
        FormatWide(format, args);
        va_end(args);
    }
    KWString(const wchar_t* format, va_list args);
    // A literal 0 or NULL as the only argument would otherwise be taken for
    // a va_list; refuse it at compile time.
    KWString(const char* format, std::nullptr_t) = delete;
    KWString(const wchar_t* format, std::nullptr_t) = delete;

    ~KWString();

    static KWString FromInt(int value);
    static KWString FromUInt(unsigned int value);
    static KWString FromFloat(float value);
    static KWString FromDouble(double value);

    KWString& operator=(const KWString& other);
    KWString& operator=(KWString&& other) noexcept;
    KWString& operator=(const wchar_t* text);
    void Set(const wchar_t* text, int n = -1);

    KWString& operator+=(const KWString& other);
    KWString& operator+=(const wchar_t* text);

    int Compare(const KWString& other, int n = -1) const;
    int CompareNoCase(const KWString& other, int n = -1) const;
    bool StartsWith(const KWString& prefix) const;
    bool StartsWithNoCase(const KWString& prefix) const;

    // Access, size and buffer.
    const wchar_t* GetWideChars() const;
    wchar_t* GetBuffer();
    void SetAt(int index, wchar_t c);
    const char* GetNarrowChars();
    bool CopyNarrowChars(char* buffer, int n) const;
    int GetLength() const;
    int GetLength();
    void UpdateLength();
    int GetCapacity() const { return m_capacity; }
    bool SetCapacity(int n);
    void FreeExtra();
    int EnsureTerminated();
    bool IsNull() const { return m_chars == nullptr; }
    bool IsEmpty() const;
    bool IsBlank() const;
    int GetLineCount() const;

    // Framework string.
    wvk::String ToWvkString() const;
    operator wvk::String() const;

    // Substrings: out of range gives an empty (non-null) string.
    KWString SubString(int first, int last) const;
    KWString Mid(int first, int count = -1) const;
    KWString Left(int count) const;
    KWString Right(int count) const;
    KWString ToLower() const;
    KWString ToUpper() const;

    // In-place editing.
    void Truncate(int index);
    bool TruncateAtChar(wchar_t c, int start = 0, bool forward = true);
    bool TruncateAtChar(char c, int start = 0, bool forward = true);
    bool TruncateAt(const KWString& text, int start = 0, bool forward = true);
    void MakeLower();
    void MakeUpper();
    void CapitalizeWords();
    void CapitalizeFirst();
    int RemoveChar(wchar_t c);
    void TrimLeft(bool alsoControl = false);
    void TrimRight(bool alsoControl = false);
    void Trim(bool alsoControl = false);
    KWString GetTrimmed() const;
    void Simplify();
    bool Pad(int width, wchar_t fill = L' ', bool atEnd = true, bool truncate = false);
    bool AddQuotes(wchar_t quote = L'"');
    bool RemoveQuotes(wchar_t quote = L'"', bool requireClosing = false);

    // Search and replace.
    int Find(const KWString& text, int start = 0, bool forward = true, bool caseSensitive = true) const;
    int Find(wchar_t c, int start = 0, bool forward = true, bool caseSensitive = true) const;
    bool Contains(const KWString& text) const;
    bool ContainsNoCase(const KWString& text) const;
    int CountChar(wchar_t c, int start = 0, bool forward = true) const;
    int Replace(const KWString& find, const KWString& with, int maxCount = 0, bool caseSensitive = true);
    int ReplaceChar(wchar_t find, wchar_t with, int maxCount = 0, bool caseSensitive = true);

    // Numbers.
    int ToInt(int defaultValue = 0) const;
    long long ToInt64(long long defaultValue = 0) const;
    float ToFloat(float defaultValue = 0.0f) const;
    double ToDouble(double defaultValue = 0.0) const;
    int ToBool(int defaultValue = 0) const;
    bool IsNumber(bool allowFortranExponent = false) const;
    int FindNumber() const;
    float ExtractFloat(int start = 0) const;

    // Tokens: blank-, tab- or comma-separated words.
    KWString GetFirstToken();
    KWString GetNextToken();
    KWString GetToken(int index);
    KWString GetRemainingText();
    int GetTokenCount();
    int GetIntTokenCount();
    int GetFloatTokenCount();

    // Parts between separators; `found` tells whether a separator ended the piece.
    KWString GetFirstPart(wchar_t separator, bool* found = nullptr);
    KWString GetFirstPart(const KWString& separator, bool* found = nullptr);
    KWString GetFirstPart(wchar_t separator, wchar_t openQuote, wchar_t closeQuote, bool* found = nullptr);
    KWString GetNextPart(wchar_t separator, bool* found = nullptr);
    KWString GetNextPart(const KWString& separator, bool* found = nullptr);
    KWString GetNextPart(wchar_t separator, wchar_t openQuote, wchar_t closeQuote, bool* found = nullptr);
    int GetPartCount(wchar_t separator, wchar_t openQuote, wchar_t closeQuote);

private:
    void SetText(const wchar_t* text, int n);
    void TakeExact(KWString&& source);
    void FormatNarrow(const char* format, va_list args);
    void FormatWide(const wchar_t* format, va_list args);
    void SetFromMultiByte(const char* text);
    static bool IsNumberRange(const wchar_t* text, int length, bool allowFortranExponent);
    bool NextTokenRange(int& start, int& count);
    int CountNumberTokens(bool withDot);
    KWString NextCharPart(int start, wchar_t separator, bool* found);
    KWString NextTextPart(int start, const KWString& separator, bool* found);
    KWString NextQuotedPart(int start, wchar_t separator, wchar_t openQuote, wchar_t closeQuote, bool* found);

    wchar_t* m_chars;
    int m_length;
    int m_capacity;
    int m_tokenPos;
    char* m_narrow;

    friend KWString operator+(const KWString& a, const KWString& b);
};

KWString operator+(const KWString& a, const KWString& b);

bool operator==(const KWString& a, const KWString& b);
bool operator==(const KWString& a, const wchar_t* b);
bool operator==(const wchar_t* a, const KWString& b);
bool operator!=(const KWString& a, const KWString& b);
bool operator!=(const KWString& a, const wchar_t* b);
bool operator!=(const wchar_t* a, const KWString& b);
bool operator<(const KWString& a, const KWString& b);
bool operator>(const KWString& a, const KWString& b);

// Multibyte copy in the current locale (new[], freed by the caller with
// delete[]); size includes the terminator. Null and size -1 on a conversion
// error.
char* KWStringToMultiByte(const KWString& s, int* size);
// UTF-8 bytes (zero-terminated); n only chooses between the plain ASCII path
// and UTF-8 decoding.
KWString KWStringFromUtf8(const char* bytes, int n);
// UTF-16LE bytes without terminator (new[]); null and size -1 for an empty text.
unsigned char* KWStringToUtf16Bytes(const KWString& s, int* size);
KWString KWStringFromWideChars(const wchar_t* chars, int count);
