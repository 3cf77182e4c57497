#pragma once

#include <clocale>
#include <cstdio>
#include <locale>
#include <stdexcept>
#include <string>

// Makes a German locale (decimal comma, "." grouping) the host program's, as
// an application may: the C library's with setlocale and the C++ global one;
// restores both afterwards. The install script generates the locale, so a
// missing one is an error, never a reason to skip.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : m_previousCpp() {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_previousC = previous ? previous : "C";
        const std::locale german(kName); // throws when the locale is missing
        m_previousCpp = std::locale::global(german);
        if (!std::setlocale(LC_ALL, kName)) throw std::runtime_error("no C locale " + std::string(kName));
    }
    ~DecimalCommaLocale() {
        std::locale::global(m_previousCpp);
        std::setlocale(LC_ALL, m_previousC.c_str());
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // What the host's own formatting would write for 2.5.
    static std::string hostTwoAndAHalf() {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "%.1f", 2.5);
        return buffer;
    }

    static constexpr const char* kName = "de_DE.UTF-8";

private:
    std::string m_previousC;
    std::locale m_previousCpp;
};
