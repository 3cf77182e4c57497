#pragma once

#include <cstddef>
#include <vector>

namespace wvk {

// NUL-terminated 8-bit text buffer through which wide strings reach C calls.
class CharArray {
public:
    CharArray();
    CharArray(size_t size, char c);
    explicit CharArray(const char* str);

    size_t size() const { return m_data.size() - 1; }
    void resize(size_t size);
    char& operator[](size_t i) { return m_data[i]; }
    const char& operator[](size_t i) const { return m_data[i]; }
    void push_back(char c);
    const char* ptr() const;
    char* ptr();

private:
    std::vector<char> m_data;
};

} // namespace wvk
