// Icelandic words written as readable UTF-8 in the source, stored as the
// ISO-8859-15 bytes that the voice works in. The conversion runs at compile
// time: L9("þrír") is a constant array holding the bytes fe 72 ed 72 00.
// A character outside ISO-8859-15 makes the program ill-formed.
#pragma once

#include <cstddef>

namespace lumi {

namespace latin9 {

// Reached only for characters that ISO-8859-15 cannot hold; calling a
// non-constexpr function stops constant evaluation with an error.
inline void character_not_in_latin9() {}

constexpr unsigned latin9_byte(unsigned code_point) {
    switch (code_point) {
        case 0x20AC:
            return 0xA4;  // €
        case 0x0160:
            return 0xA6;  // Š
        case 0x0161:
            return 0xA8;  // š
        case 0x017D:
            return 0xB4;  // Ž
        case 0x017E:
            return 0xB8;  // ž
        case 0x0152:
            return 0xBC;  // Œ
        case 0x0153:
            return 0xBD;  // œ
        case 0x0178:
            return 0xBE;  // Ÿ
        // The Latin-1 characters that ISO-8859-15 replaced.
        case 0xA4:
        case 0xA6:
        case 0xA8:
        case 0xB4:
        case 0xB8:
        case 0xBC:
        case 0xBD:
        case 0xBE:
            character_not_in_latin9();
            return 0;
        default:
            if (code_point > 0xFF) character_not_in_latin9();
            return code_point;
    }
}

template <size_t N>
struct utf8_literal {
    char s[N]{};
    consteval utf8_literal(const char (&u)[N]) {
        size_t out = 0;
        for (size_t i = 0; i + 1 < N;) {
            unsigned c = static_cast<unsigned char>(u[i]);
            unsigned cp = c;
            if (c < 0x80) {
                i += 1;
            } else if ((c & 0xE0) == 0xC0) {
                cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(u[i + 1]) & 0x3F);
                i += 2;
            } else if ((c & 0xF0) == 0xE0) {
                cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(u[i + 1]) & 0x3F) << 6) |
                     (static_cast<unsigned char>(u[i + 2]) & 0x3F);
                i += 3;
            } else {
                character_not_in_latin9();
            }
            s[out++] = static_cast<char>(latin9_byte(cp));
        }
    }
};

template <utf8_literal S>
inline constexpr utf8_literal<sizeof(S.s)> latin9_storage = S;

}  // namespace latin9

// The ISO-8859-15 form of a UTF-8 string literal, as a constant char array.
#define L9(text) (::lumi::latin9::latin9_storage<::lumi::latin9::utf8_literal(text)>.s)

}  // namespace lumi
