/*
 * Converts text between UTF-8 and ISO-8859-15 in both directions. A small table holds the
 * positions that differ from Latin-1, and other bytes equal their code points. Encoding is strict
 * and stops at the first character it cannot convert, while decoding accepts any byte.
 */
#include "latin9.h"

#include <cstdint>

namespace {

// The eight positions where ISO-8859-15 differs from ISO-8859-1.
struct replaced {
    unsigned char byte;
    uint32_t code_point;
};
constexpr replaced kReplaced[] = {
    {0xA4, 0x20AC},  // €
    {0xA6, 0x0160},  // Š
    {0xA8, 0x0161},  // š
    {0xB4, 0x017D},  // Ž
    {0xB8, 0x017E},  // ž
    {0xBC, 0x0152},  // Œ
    {0xBD, 0x0153},  // œ
    {0xBE, 0x0178},  // Ÿ
};

uint32_t code_point_of(unsigned char byte) {
    for (const replaced &r : kReplaced) {
        if (r.byte == byte) return r.code_point;
    }
    return byte;
}

// The byte for a code point, or -1.
int byte_of(uint32_t cp) {
    for (const replaced &r : kReplaced) {
        if (r.code_point == cp) return r.byte;
        // U+00A4, for example, has no byte, because 0xA4 now stands for the euro sign.
        if (r.byte == cp) return -1;  // a Latin-1 character that ISO-8859-15 replaced
    }
    return cp <= 0xFF ? static_cast<int>(cp) : -1;
}

}  // namespace

// Decodes the UTF-8 character at utf8[i]: its ISO-8859-15 byte (-1 when it
// has none) and its length; length 0 for bytes that are not UTF-8.
static int next_char(std::string_view utf8, size_t i, size_t *length);

// On failure *out keeps the characters converted so far. The input must not be a view of *out,
// which is cleared first. Empty input succeeds.
bool utf8_to_latin9(std::string_view utf8, std::string *out) {
    out->clear();
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 0;
        int byte = next_char(utf8, i, &length);
        if (length == 0 || byte < 0) return false;
        out->push_back(static_cast<char>(byte));
        i += length;
    }
    return true;
}

static int next_char(std::string_view utf8, size_t i, size_t *length) {
    *length = 0;
    {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return -1;
        }
        // i + extra is the index of the character's last byte, so a sequence cut off by the end of
        // the input is refused before it is read.
        if (i + static_cast<size_t>(extra) >= utf8.size()) return -1;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) return -1;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then
            // 0x20AC, the euro sign.
            cp = (cp << 6) | (cc & 0x3F);
        }
        constexpr uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 would decode to 0, which is below the 0x80 that two bytes must reach, so it is
        // refused.
        if (cp < kShortest[extra] || cp > 0x10FFFF) return -1;  // overlong or out of range
        *length = static_cast<size_t>(extra) + 1;
        return byte_of(cp);
    }
}

std::string latin9_to_utf8(std::string_view latin9) {
    std::string out;
    for (char ch : latin9) {
        // Without the unsigned cast, bytes from 0x80 up would turn negative where char is signed.
        const uint32_t cp = code_point_of(static_cast<unsigned char>(ch));
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // Three bytes are enough, since the largest code point in the table is 0x20AC. In the
            // branch above, 0xE9 becomes C3 A9.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
