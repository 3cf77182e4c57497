#include "KWString.h"

#include "wvk/String.h"

#include <string>

KWString::KWString(const wvk::String& text) : KWString()
{
    // An empty framework string gives an empty, not a null, string.
    SetText(text.c_str(), static_cast<int>(text.size()));
}

wvk::String KWString::ToWvkString() const
{
    if (!m_chars)
        return wvk::String();
    return wvk::String(std::wstring(m_chars, static_cast<size_t>(GetLength())));
}

KWString::operator wvk::String() const
{
    return ToWvkString();
}

KWString KWStringFromUtf8(const char* bytes, int n)
{
    if (!bytes)
        return KWString();
    // Plain ASCII goes through the locale path; anything else is decoded as
    // UTF-8 whatever the locale. The scan stops at the terminator.
    for (int i = 0; i < n && bytes[i] != 0; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c > 0x7E)
            return KWString(wvk::String::fromUtf8(bytes));
    }
    return KWString(bytes);
}
