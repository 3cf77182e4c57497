/*
 * Stores a byte string in a vector that always ends in an extra '\0', so ptr() can be handed to C
 * functions; the vector is therefore one longer than the text.
 */
#include "wvk/CharArray.h"

#include "wvk/Assert.h"

#include <cstring>

namespace wvk {

CharArray::CharArray() : m_data(1, '\0') {}

CharArray::CharArray(size_t size, char c) : m_data(size + 1, c) {
    m_data[size] = '\0';
}

CharArray::CharArray(const char* str) {
    if (str) {
        m_data.assign(str, str + std::strlen(str) + 1);
    } else {
        m_data.assign(1, '\0');
    }
}

void CharArray::resize(size_t size) {
    m_data.resize(size + 1, '\0');
    // Needed when shrinking: "hello" resized to 2 still has 'l' at index 2 until this write.
    m_data[size] = '\0';
}

void CharArray::push_back(char c) {
    // The last element is the old terminator, so the new character takes its place.
    m_data.back() = c;
    m_data.push_back('\0');
}

const char* CharArray::ptr() const {
    WVK_ASSERT(m_data.size() > 0);
    WVK_ASSERT_TEXT(m_data.empty() || m_data[m_data.size() - 1] == '\0', "m_data[m_data.size() - 1] == '\\0'");
    return m_data.data();
}

char* CharArray::ptr() {
    return const_cast<char*>(static_cast<const CharArray&>(*this).ptr());
}

} // namespace wvk
