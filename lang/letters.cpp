// Character classes, character names, spelling out and letter folding.
// All tables are indexed by ISO-8859-15 byte value; the names are
// ISO-8859-15 text, written here with byte escapes.
#include "lang/letters.h"

#include <cstring>

#include "core/val.h"

namespace lumi {

namespace {

enum : unsigned char { kLetter = 1, kVowel = 2, kDigit = 4 };

constexpr bool in_ranges(int c, const int (*ranges)[2], int n) {
    for (int i = 0; i < n; ++i) {
        if (c >= ranges[i][0] && c <= ranges[i][1]) return true;
    }
    return false;
}

constexpr int kLetterRanges[][2] = {
    {'a', 'z'},   {'A', 'Z'},   {0xA6, 0xA6}, {0xA8, 0xA8}, {0xB4, 0xB4},
    {0xB8, 0xB8}, {0xBC, 0xBE}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF},
};
constexpr int kVowelRanges[][2] = {
    {'a', 'a'},   {'e', 'e'},   {'i', 'i'},   {'o', 'o'},   {'u', 'u'},
    {'y', 'y'},   {'A', 'A'},   {'E', 'E'},   {'I', 'I'},   {'O', 'O'},
    {'U', 'U'},   {'Y', 'Y'},   {0xBC, 0xBE},  // Œ œ Ÿ
    {0xC0, 0xC6}, {0xC8, 0xCF}, {0xD2, 0xD6}, {0xD8, 0xDD}, {0xE0, 0xE6},
    {0xE8, 0xEF}, {0xF2, 0xF6}, {0xF8, 0xFD}, {0xFF, 0xFF},
};

struct class_table {
    unsigned char bits[256];
};

constexpr class_table make_classes() {
    class_table t{};
    constexpr int nl = sizeof(kLetterRanges) / sizeof(kLetterRanges[0]);
    constexpr int nv = sizeof(kVowelRanges) / sizeof(kVowelRanges[0]);
    for (int c = 0; c < 256; ++c) {
        unsigned char b = 0;
        if (in_ranges(c, kLetterRanges, nl)) b |= kLetter;
        if (in_ranges(c, kVowelRanges, nv)) b |= kVowel;
        if (c >= '0' && c <= '9') b |= kDigit;
        t.bits[c] = b;
    }
    return t;
}

constexpr class_table kClasses = make_classes();

// Letter folding: the byte each byte becomes (ß, which becomes two
// letters, is handled apart).
struct fold_table {
    unsigned char to[256];
};

constexpr fold_table make_fold() {
    fold_table t{};
    for (int c = 0; c < 256; ++c) t.to[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t.to[c] = static_cast<unsigned char>(c + 32);
    t.to[0xA6] = t.to[0xA8] = 's';   // Š š
    t.to[0xB4] = t.to[0xB8] = 'z';   // Ž ž
    t.to[0xBC] = t.to[0xBD] = 0xF6;  // Œ œ -> ö
    t.to[0xBE] = 'y';                // Ÿ
    // The small letters à-þ and ÿ; Icelandic letters stay, others lose
    // their accents.
    const unsigned char small[][2] = {
        {0xE0, 'a'},  {0xE1, 0xE1}, {0xE2, 'a'}, {0xE3, 'a'},  {0xE4, 'a'},  {0xE5, 'a'},
        {0xE6, 0xE6}, {0xE7, 's'},  {0xE8, 'e'}, {0xE9, 0xE9}, {0xEA, 'e'},  {0xEB, 'e'},
        {0xEC, 'i'},  {0xED, 0xED}, {0xEE, 'i'}, {0xEF, 'i'},  {0xF0, 0xF0}, {0xF1, 'n'},
        {0xF2, 'o'},  {0xF3, 0xF3}, {0xF4, 'o'}, {0xF5, 'o'},  {0xF6, 0xF6}, {0xF8, 0xF6},
        {0xF9, 'u'},  {0xFA, 0xFA}, {0xFB, 'u'}, {0xFC, 'u'},  {0xFD, 0xFD}, {0xFE, 0xFE},
        {0xFF, 'y'},
    };
    for (const auto &m : small) {
        t.to[m[0]] = m[1];
        // The capital of each (À-Þ, 0x20 below), except ÿ whose capital is Ÿ.
        if (m[0] != 0xFF) t.to[m[0] - 0x20] = m[1];
    }
    return t;
}

constexpr fold_table kFold = make_fold();
constexpr unsigned char kSharpS = 0xDF;

}  // namespace

bool is_letter(unsigned char c) { return (kClasses.bits[c] & kLetter) != 0; }
bool is_vowel(unsigned char c) { return (kClasses.bits[c] & kVowel) != 0; }
bool is_digit(unsigned char c) { return (kClasses.bits[c] & kDigit) != 0; }

// clang-format off
const char *const character_names[256] = {
    /* 0x00 */ "",
    /* 0x01 */ "",
    /* 0x02 */ "",
    /* 0x03 */ "",
    /* 0x04 */ "",
    /* 0x05 */ "",
    /* 0x06 */ "",
    /* 0x07 */ "",
    /* 0x08 */ "hoplykill",
    /* 0x09 */ "",
    /* 0x0A */ "",
    /* 0x0B */ "",
    /* 0x0C */ "",
    /* 0x0D */ "",
    /* 0x0E */ "",
    /* 0x0F */ "",
    /* 0x10 */ "",
    /* 0x11 */ "",
    /* 0x12 */ "",
    /* 0x13 */ "",
    /* 0x14 */ "",
    /* 0x15 */ "",
    /* 0x16 */ "",
    /* 0x17 */ "",
    /* 0x18 */ "",
    /* 0x19 */ "",
    /* 0x1A */ "",
    /* 0x1B */ "lausnarlykill",
    /* 0x1C */ "",
    /* 0x1D */ "",
    /* 0x1E */ "",
    /* 0x1F */ "",
    /* 0x20   */ "bil",
    /* 0x21 ! */ "upphr\xF3punarmerki",
    /* 0x22 " */ "g\xE6sal\xF6pp",
    /* 0x23 # */ "n\xFAmer",
    /* 0x24 $ */ "dollaramerki",
    /* 0x25 % */ "pr\xF3sent",
    /* 0x26 & */ "og",
    /* 0x27 ' */ "\xFArfellingarmerki",
    /* 0x28 ( */ "svigi opnast",
    /* 0x29 ) */ "svigi lokast",
    /* 0x2A */ "stjarna",
    /* 0x2B + */ "pl\xFAs",
    /* 0x2C , */ "komma",
    /* 0x2D - */ "bandstrik",
    /* 0x2E . */ "punktur",
    /* 0x2F */ "sk\xE1strik",
    /* 0x30 0 */ "n\xFAll",
    /* 0x31 1 */ "einn",
    /* 0x32 2 */ "tveir",
    /* 0x33 3 */ "\xFEr\xEDr",
    /* 0x34 4 */ "fj\xF3rir",
    /* 0x35 5 */ "fimm",
    /* 0x36 6 */ "sex",
    /* 0x37 7 */ "sj\xF6",
    /* 0x38 8 */ "\xE1tta",
    /* 0x39 9 */ "n\xEDu",
    /* 0x3A : */ "tv\xEDpunktur",
    /* 0x3B ; */ "sem\xEDkomma",
    /* 0x3C < */ "minna en",
    /* 0x3D = */ "samasem",
    /* 0x3E > */ "st\xE6rra en",
    /* 0x3F ? */ "spurningarmerki",
    /* 0x40 @ */ "hj\xE1",
    /* 0x41 A */ "a",
    /* 0x42 B */ "b\xE9",
    /* 0x43 C */ "s\xE9",
    /* 0x44 D */ "d\xE9",
    /* 0x45 E */ "e",
    /* 0x46 F */ "eff",
    /* 0x47 G */ "g\xE9",
    /* 0x48 H */ "h\xE1",
    /* 0x49 I */ "i",
    /* 0x4A J */ "jo\xF0",
    /* 0x4B K */ "k\xE1",
    /* 0x4C L */ "ell",
    /* 0x4D M */ "emm",
    /* 0x4E N */ "enn",
    /* 0x4F O */ "o",
    /* 0x50 P */ "p\xE9",
    /* 0x51 Q */ "k\xFA",
    /* 0x52 R */ "err",
    /* 0x53 S */ "ess",
    /* 0x54 T */ "t\xE9",
    /* 0x55 U */ "u",
    /* 0x56 V */ "vaff",
    /* 0x57 W */ "tv\xF6" "falt vaff",
    /* 0x58 X */ "ex",
    /* 0x59 Y */ "ypsilon y",
    /* 0x5A Z */ "seta",
    /* 0x5B [ */ "hornklofi opnast",
    /* 0x5C \ */ "\xF6" "fugt sk\xE1strik",
    /* 0x5D ] */ "hornklofi lokast",
    /* 0x5E ^ */ "veldismerki",
    /* 0x5F _ */ "undirstrik",
    /* 0x60 ` */ "bakbroddur",
    /* 0x61 a */ "a",
    /* 0x62 b */ "b\xE9",
    /* 0x63 c */ "s\xE9",
    /* 0x64 d */ "d\xE9",
    /* 0x65 e */ "e",
    /* 0x66 f */ "eff",
    /* 0x67 g */ "g\xE9",
    /* 0x68 h */ "h\xE1",
    /* 0x69 i */ "i",
    /* 0x6A j */ "jo\xF0",
    /* 0x6B k */ "k\xE1",
    /* 0x6C l */ "ell",
    /* 0x6D m */ "emm",
    /* 0x6E n */ "enn",
    /* 0x6F o */ "o",
    /* 0x70 p */ "p\xE9",
    /* 0x71 q */ "k\xFA",
    /* 0x72 r */ "err",
    /* 0x73 s */ "ess",
    /* 0x74 t */ "t\xE9",
    /* 0x75 u */ "u",
    /* 0x76 v */ "vaff",
    /* 0x77 w */ "tv\xF6" "falt vaff",
    /* 0x78 x */ "ex",
    /* 0x79 y */ "ypsilon y",
    /* 0x7A z */ "seta",
    /* 0x7B { */ "slaufusvigi opnast",
    /* 0x7C | */ "l\xF3\xF0strik",
    /* 0x7D } */ "slaufusvigi lokast",
    /* 0x7E ~ */ "bug\xF0" "a",
    /* 0x7F */ "ey\xF0" "a",
    /* 0x80 */ "",
    /* 0x81 */ "",
    /* 0x82 */ "",
    /* 0x83 */ "",
    /* 0x84 */ "",
    /* 0x85 */ "",
    /* 0x86 */ "",
    /* 0x87 */ "",
    /* 0x88 */ "",
    /* 0x89 */ "",
    /* 0x8A */ "",
    /* 0x8B */ "",
    /* 0x8C */ "",
    /* 0x8D */ "",
    /* 0x8E */ "",
    /* 0x8F */ "",
    /* 0x90 */ "",
    /* 0x91 */ "",
    /* 0x92 */ "",
    /* 0x93 */ "",
    /* 0x94 */ "",
    /* 0x95 */ "",
    /* 0x96 */ "",
    /* 0x97 */ "",
    /* 0x98 */ "",
    /* 0x99 */ "",
    /* 0x9A */ "",
    /* 0x9B */ "",
    /* 0x9C */ "",
    /* 0x9D */ "",
    /* 0x9E */ "",
    /* 0x9F */ "",
    /* 0xA0 */ "autt bil",
    /* 0xA1 ¡ */ "\xF6" "fugt upphr\xF3punarmerki",
    /* 0xA2 ¢ */ "sent",
    /* 0xA3 £ */ "pund",
    /* 0xA4 € */ "evra",
    /* 0xA5 ¥ */ "jen",
    /* 0xA6 Š */ "ess me\xF0 kr\xEDu",
    /* 0xA7 § */ "kaflamerki",
    /* 0xA8 š */ "ess me\xF0 kr\xEDu",
    /* 0xA9 © */ "\xFAtg\xE1" "fur\xE9ttur",
    /* 0xAA ª */ "ra\xF0t\xE1kn kvenkynsor\xF0" "a",
    /* 0xAB « */ "vinstri tv\xEDoddur",
    /* 0xAC ¬ */ "neitun",
    /* 0xAD */ "skiptiv\xEDsir",
    /* 0xAE ® */ "skr\xE1setning",
    /* 0xAF ¯ */ "r\xE1",
    /* 0xB0 ° */ "gr\xE1\xF0ur",
    /* 0xB1 ± */ "pl\xFAs m\xEDnus merki",
    /* 0xB2 ² */ "h\xE1st\xE6\xF0ir tveir",
    /* 0xB3 ³ */ "h\xE1st\xE6\xF0ir \xFEr\xEDr",
    /* 0xB4 Ž */ "seta me\xF0 kr\xEDu",
    /* 0xB5 µ */ "m\xEDkr\xF3merki",
    /* 0xB6 ¶ */ "greinaskil",
    /* 0xB7 · */ "mi\xF0st\xE6\xF0ur punktur",
    /* 0xB8 ž */ "seta me\xF0 kr\xEDu",
    /* 0xB9 ¹ */ "h\xE1st\xE6\xF0ur einn",
    /* 0xBA º */ "ra\xF0t\xE1kn karlkynsor\xF0" "a",
    /* 0xBB » */ "h\xE6gri tv\xEDoddur",
    /* 0xBC Œ */ "o e l\xEDmingur",
    /* 0xBD œ */ "o e l\xEDmingur",
    /* 0xBE Ÿ */ "ypsilon me\xF0 tv\xED" "depli",
    /* 0xBF ¿ */ "\xF6" "fugt spurningarmerki",
    /* 0xC0 À */ "a me\xF0 \xF6" "fugum broddi",
    /* 0xC1 Á */ "\xE1",
    /* 0xC2 Â */ "a me\xF0 hatti",
    /* 0xC3 Ã */ "a me\xF0 bylgju",
    /* 0xC4 Ä */ "a me\xF0 tv\xED" "depli",
    /* 0xC5 Å */ "a me\xF0 bollu",
    /* 0xC6 Æ */ "\xE6",
    /* 0xC7 Ç */ "s\xE9 me\xF0 kr\xF3k",
    /* 0xC8 È */ "e me\xF0 \xF6" "fugum broddi",
    /* 0xC9 É */ "je",
    /* 0xCA Ê */ "e me\xF0 hatti",
    /* 0xCB Ë */ "e me\xF0 tv\xED" "depli",
    /* 0xCC Ì */ "i me\xF0 \xF6" "fugum broddi",
    /* 0xCD Í */ "\xED",
    /* 0xCE Î */ "i me\xF0 hatti",
    /* 0xCF Ï */ "i me\xF0 tv\xED" "depli",
    /* 0xD0 Ð */ "e\xF0",
    /* 0xD1 Ñ */ "n me\xF0 bylgju",
    /* 0xD2 Ò */ "o me\xF0 \xF6" "fugum broddi",
    /* 0xD3 Ó */ "\xF3",
    /* 0xD4 Ô */ "o me\xF0 hatti",
    /* 0xD5 Õ */ "o me\xF0 bylgju",
    /* 0xD6 Ö */ "\xF6",
    /* 0xD7 × */ "margf\xF6ldunarmerki",
    /* 0xD8 Ø */ "gegnumstrika\xF0 \xF6",
    /* 0xD9 Ù */ "u me\xF0 \xF6" "fugum broddi",
    /* 0xDA Ú */ "\xFA",
    /* 0xDB Û */ "u me\xF0 hatti",
    /* 0xDC Ü */ "u me\xF0 tv\xED" "depli",
    /* 0xDD Ý */ "ypsilon \xFD",
    /* 0xDE Þ */ "\xFEorn",
    /* 0xDF ß */ "\xFE\xFDskt s",
    /* 0xE0 à */ "a me\xF0 \xF6" "fugum broddi",
    /* 0xE1 á */ "\xE1",
    /* 0xE2 â */ "a me\xF0 hatti",
    /* 0xE3 ã */ "a me\xF0 bylgju",
    /* 0xE4 ä */ "a me\xF0 tv\xED" "depli",
    /* 0xE5 å */ "a me\xF0 bollu",
    /* 0xE6 æ */ "\xE6",
    /* 0xE7 ç */ "s\xE9 me\xF0 kr\xF3k",
    /* 0xE8 è */ "e me\xF0 \xF6" "fugum broddi",
    /* 0xE9 é */ "je",
    /* 0xEA ê */ "e me\xF0 hatti",
    /* 0xEB ë */ "e me\xF0 tv\xED" "depli",
    /* 0xEC ì */ "i me\xF0 \xF6" "fugum broddi",
    /* 0xED í */ "\xED",
    /* 0xEE î */ "i me\xF0 hatti",
    /* 0xEF ï */ "i me\xF0 tv\xED" "depli",
    /* 0xF0 ð */ "e\xF0",
    /* 0xF1 ñ */ "n me\xF0 bylgju",
    /* 0xF2 ò */ "o me\xF0 \xF6" "fugum broddi",
    /* 0xF3 ó */ "\xF3",
    /* 0xF4 ô */ "o me\xF0 hatti",
    /* 0xF5 õ */ "o me\xF0 bylgju",
    /* 0xF6 ö */ "\xF6",
    /* 0xF7 ÷ */ "deilingarmerki",
    /* 0xF8 ø */ "gegnumstrika\xF0 \xF6",
    /* 0xF9 ù */ "u me\xF0 \xF6" "fugum broddi",
    /* 0xFA ú */ "\xFA",
    /* 0xFB û */ "u me\xF0 hatti",
    /* 0xFC ü */ "u me\xF0 tv\xED" "depli",
    /* 0xFD ý */ "ypsilon \xFD",
    /* 0xFE þ */ "\xFEorn",
    /* 0xFF ÿ */ "ypsilon me\xF0 tv\xED" "depli",
};
// clang-format on

val *spell_out(const char *text) {
    if (text == nullptr) return nullptr;
    val *words = nullptr;  // newest first
    char word[64];
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        // A name's words are separated by single blanks.
        const char *name = character_names[*p];
        while (*name != '\0') {
            const size_t n = std::strcspn(name, " ");
            if (n > 0 && n < sizeof word) {
                std::memcpy(word, name, n);
                word[n] = '\0';
                words = list_cons(make_string_value(word), words);
            }
            name += n;
            while (*name == ' ') ++name;
        }
    }
    return list_reverse(words);
}

char *fold_letters(const char *text) {
    if (text == nullptr) return nullptr;
    const unsigned char *in = reinterpret_cast<const unsigned char *>(text);
    size_t length = 0;
    for (const unsigned char *p = in; *p != 0; ++p) length += *p == kSharpS ? 2 : 1;
    char *out = static_cast<char *>(mem_alloc(static_cast<int64_t>(length) + 1, 1));
    char *q = out;
    for (const unsigned char *p = in; *p != 0; ++p) {
        if (*p == kSharpS) {
            *q++ = 's';
            *q++ = 's';
        } else {
            *q++ = static_cast<char>(kFold.to[*p]);
        }
    }
    *q = '\0';
    return out;
}

}  // namespace lumi
