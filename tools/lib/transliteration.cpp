#include "transliteration.h"

// Sorted by code point.
const transliteration_entry transliterations[] = {
    {0x00A0, " "},            // no-break space
    {0x00AB, "\""},           // « (ISO-8859-15 has it; read as a plain quotation mark)
    {0x00AD, ""},             // soft hyphen: a hint for line breaking only
    {0x00BB, "\""},           // »
    {0x00BC, "1/4"},          // ¼ (ISO-8859-15 holds Œ there)
    {0x00BD, "1/2"},          // ½
    {0x00BE, "3/4"},          // ¾
    {0x2002, " "},            // en space
    {0x2003, " "},            // em space
    {0x2004, " "},            // three-per-em space
    {0x2005, " "},            // four-per-em space
    {0x2006, " "},            // six-per-em space
    {0x2007, " "},            // figure space
    {0x2008, " "},            // punctuation space
    {0x2009, " "},            // thin space
    {0x200A, " "},            // hair space
    {0x200B, ""},             // zero-width space
    {0x2010, "-"},            // hyphen
    {0x2011, "-"},            // non-breaking hyphen
    {0x2012, "-"},            // figure dash
    {0x2013, "-"},            // – en dash
    {0x2014, "-"},            // — em dash
    {0x2015, "-"},            // horizontal bar
    {0x2018, "'"},            // ‘
    {0x2019, "'"},            // ’
    {0x201A, "'"},            // ‚
    {0x201B, "'"},            // ‛
    {0x201C, "\""},           // “
    {0x201D, "\""},           // ”
    {0x201E, "\""},           // „
    {0x201F, "\""},           // ‟
    {0x2026, "..."},          // …
    {0x202F, " "},            // narrow no-break space
    {0x2030, " pr\xF3mill"},  // ‰ (the ISO-8859-15 bytes of " prómill")
    {0x2032, "'"},            // ′ prime (minutes)
    {0x2033, "\""},           // ″ double prime (seconds)
    {0x2039, "'"},            // ‹
    {0x203A, "'"},            // ›
    {0x2044, "/"},            // ⁄ fraction slash
    {0x2060, ""},             // word joiner
    {0x2212, "-"},            // − minus sign
    {0xFB01, "fi"},           // ﬁ
    {0xFB02, "fl"},           // ﬂ
    {0xFEFF, ""},             // zero-width no-break space (byte-order mark)
};
const int transliterations_count = sizeof transliterations / sizeof transliterations[0];

const char *transliteration(uint32_t code_point) {
    int lo = 0, hi = transliterations_count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (transliterations[mid].code_point == code_point)
            return transliterations[mid].replacement;
        if (transliterations[mid].code_point < code_point)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}
