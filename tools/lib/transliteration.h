// Characters that ISO-8859-15 lacks (or that the voice reads badly) and the
// text the tools put in their place when converting UTF-8 for the voice:
// typographic quotation marks, dashes, ellipsis, no-break and thin spaces, fractions.
#pragma once

#include <cstdint>
#include <string_view>

// The replacement for a code point (ISO-8859-15 bytes, possibly empty), or
// null when the code point is kept or has none.
const char *transliteration(uint32_t code_point);

// Every transliterated code point with its replacement, for the docs and
// tests.
struct transliteration_entry {
    uint32_t code_point;
    const char *replacement;
};
extern const transliteration_entry transliterations[];
extern const int transliterations_count;
