#pragma once

#include <cstdint>

namespace wvk {

// UTF-8 as the framework has always read it (String::fromUtf8), leniently:
// a byte that leads no sequence stands for itself as a signed char
// (negative above 127), the bytes after a lead byte are its continuation
// whatever they hold, and leads of five and six bytes are taken. Each
// character of p .. end goes to emit, which returns false to stop there.
// False where a sequence is cut short by end.
template <class Emit>
bool decodeUtf8(const unsigned char* p, const unsigned char* end, Emit emit) {
    while (p < end) {
        const unsigned char lead = *p++;
        int following;
        uint32_t c;
        if (lead >= 252) {
            following = 5;
            c = lead & 0x01;
        } else if (lead >= 248) {
            following = 4;
            c = lead & 0x03;
        } else if (lead >= 240) {
            following = 3;
            c = lead & 0x07;
        } else if (lead >= 224) {
            following = 2;
            c = lead & 0x0F;
        } else if (lead >= 192) {
            following = 1;
            c = lead & 0x1F;
        } else {
            if (!emit(static_cast<wchar_t>(static_cast<signed char>(lead)))) return true;
            continue;
        }
        for (int k = 0; k < following; ++k) {
            if (p == end) return false;
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (!emit(static_cast<wchar_t>(c))) return true;
    }
    return true;
}

} // namespace wvk
