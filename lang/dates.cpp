// Dates in three field orders, clock times and durations.
#include "lang/dates.h"

#include <cctype>
#include <cstring>

#include "core/val.h"
#include "lang/cardinals.h"
#include "lang/latin9_literal.h"
#include "lang/letters.h"
#include "lang/ordinals.h"
#include "lang/patterns.h"
#include "lang/wordlist.h"

namespace lumi {

namespace {

// 1-12: the names; 13-24: unaccented forms used only for matching.
constexpr const char *kMonths[25] = {
    nullptr,     L9("janúar"), L9("febrúar"), "mars",        L9("apríl"),    L9("maí"),  L9("júní"),
    L9("júlí"),  L9("ágúst"),  "september",   L9("október"), L9("nóvember"), "desember", "januar",
    "februar",   "mars",       "april",       "mai",         "juni",         "juli",     "agust",
    "september", "oktober",    "november",    "desember"};

constexpr const char *kMidnight = L9("miðnætti");
constexpr const char *kZero = L9("núll");

// Four singular forms, then four plural, each group in the order nominative, accusative, dative,
// genitive. kSecond keeps the same order, since noun_form picks from either table in
// duration_words.
constexpr number_noun kMinute = {{L9("mínúta"), L9("mínútu"), L9("mínútu"), L9("mínútu"),
                                  L9("mínútur"), L9("mínútur"), L9("mínútum"), L9("mínútna")},
                                 0x20};
constexpr number_noun kSecond = {{L9("sekúnda"), L9("sekúndu"), L9("sekúndu"), L9("sekúndu"),
                                  L9("sekúndur"), L9("sekúndur"), L9("sekúndum"), L9("sekúndna")},
                                 0x20};

// The value of an all-digit text, -1 for any other text; large values are
// capped (only 1-31 matter here).
int64_t part_value(const char *s) {
    // Without this check an empty text would come out as 0 instead of -1.
    if (!*s) return -1;
    int64_t v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return -1;
        // Once v reaches 1000000 further digits are still checked but no longer added, so v stays
        // below 10000000 and a long digit string cannot overflow.
        if (v < 1000000) v = v * 10 + (*s - '0');
    }
    return v;
}

// True for an empty text as well.
bool all_zeros(const char *s) {
    for (; *s; ++s)
        if (*s != '0') return false;
    return true;
}

// A month given by number, Roman number or (abbreviated) name.
const char *month_of(const char *part) {
    // Tried in turn: number, Roman number, name. A number outside 1-12 falls through to the later
    // tests and ends as null.
    int64_t v = part_value(part);
    if (v >= 1 && v <= 12) return kMonths[v];
    if (pattern_match(roman_pattern, part)) {
        int64_t r = roman_value(part);
        if (r >= 1 && r <= 12) return kMonths[r];
    }
    if (std::strlen(part) <= 2) return nullptr;
    char *folded = fold_letters(part);
    const char *name = nullptr;
    // Three letters are enough to tell the months apart, so abbreviations and longer forms both
    // match. The unaccented spelling sits 12 places further on, but the accented name is returned:
    // "jun" matches entry 18 and gives entry 6.
    for (int m = 1; m <= 12 && !name; ++m)
        if (std::strncmp(folded, kMonths[m], 3) == 0 ||
            std::strncmp(folded, kMonths[m + 12], 3) == 0)
            name = kMonths[m];
    // Only the folded copy is freed; name points into the static table and stays valid.
    mem_free(folded);
    return name;
}

}  // namespace

// The limit of 12 also keeps the matching-only spellings at 13-24 from being returned.
const char *month_name(int month) { return month >= 1 && month <= 12 ? kMonths[month] : nullptr; }

// Adds up letters from left to right, looking one ahead for the subtractive pairs: "XIV" is 10 + 4
// = 14. Null gives 0, other characters add nothing, and the order of letters is not checked, so
// month_of matches the pattern first.
int64_t roman_value(const char *text) {
    int64_t v = 0;
    // The sum stops growing at this cap, far below the int64_t limit, so no length of text can
    // overflow it.
    constexpr int64_t kCap = int64_t(1) << 60;
    for (const char *p = text ? text : ""; *p && v < kCap; ++p) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        char next = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
        switch (c) {
            case 'C':
                if (next == 'M' || next == 'D') {
                    v += next == 'M' ? 900 : 400;
                    // The pair's second letter is already counted; the loop's own step then moves
                    // past it.
                    ++p;
                } else {
                    v += 100;
                }
                break;
            case 'D':
                v += 500;
                break;
            case 'I':
                if (next == 'X' || next == 'V') {
                    v += next == 'X' ? 9 : 4;
                    ++p;
                } else {
                    v += 1;
                }
                break;
            case 'L':
                v += 50;
                break;
            case 'M':
                v += 1000;
                break;
            case 'V':
                v += 5;
                break;
            case 'X':
                if (next == 'C' || next == 'L') {
                    v += next == 'C' ? 90 : 40;
                    ++p;
                } else {
                    v += 10;
                }
                break;
            default:
                break;
        }
    }
    return v;
}

// Walks the pieces of text and the letters of order side by side, then speaks day, month, year
// whatever the input order: pieces 1995, 12, 03 with "ymd" start with the ordinal of 03. A piece
// that fails its check is left out but still uses up its order letter.
val *date_words(const char *text, const char *order) {
    if (!text || !order) return nullptr;
    val *parts = split_string(text, "./-");
    const char *day = nullptr, *month = nullptr, *year = nullptr;
    const char *o = order;
    for (val *cell = parts; cell && *o; cell = list_tail(cell), ++o) {
        const char *part = value_as_string(list_head(cell));
        int64_t v = part_value(part);
        if (*o == 'm' && ((v >= 1 && v <= 12) || pattern_match(letter_word_pattern, part))) {
            if (!month) month = part;
        } else if (*o == 'd' && v >= 1 && v <= 31) {
            if (!day) day = part;
        } else if (*o == 'y') {
            if (!year) year = part;
        }
    }
    word_list w;
    if (day) words_append(w, number_words(day, gf::kOrdinal));
    if (month)
        if (const char *name = month_of(month)) words_add(w, name);
    if (year) {
        // Declared outside the inner block because year points at it until year_words has read it.
        // A first digit of 0-2 means 20xx, any other 19xx: "29" becomes 2029, "30" becomes 1930.
        char widened[5];
        if (std::strlen(year) == 2) {
            bool this_century = year[0] >= '0' && year[0] <= '2';
            widened[0] = this_century ? '2' : '1';
            widened[1] = this_century ? '0' : '9';
            widened[2] = year[0];
            widened[3] = year[1];
            widened[4] = 0;
            year = widened;
        }
        words_append(w, year_words(year, 0));
    }
    // day, month and year were taken from the cells of this list, so it is released only after
    // their last use.
    value_release(parts);
    return words_take(w);
}

val *time_words(const char *text) {
    if (!text) return nullptr;
    // With no separator cut is the text's length, so text[cut] is the terminator and the whole
    // text is read as one number.
    size_t cut = std::strcspn(text, ":.");
    if (!text[cut]) return number_words(text, 0);
    char *hours = string_slice(text, 0, static_cast<int64_t>(cut));
    const char *rest = text + cut + 1;
    word_list w;
    if ((std::strcmp(hours, "0") == 0 || std::strcmp(hours, "00") == 0) &&
        std::strcmp(rest, "00") == 0) {
        words_add(w, kMidnight);
    } else {
        words_append(w, number_words(hours, gf::kNeuter));
        // "14:05" gets a spoken zero before the minutes, "14:00" is the hour alone, and "14:30"
        // goes to the branch below.
        if (rest[0] == '0') {
            if (rest[1] != '0') {
                words_add(w, kZero);
                words_append(w, number_words(rest, gf::kNeuter));
            }
        } else {
            words_append(w, number_words(rest, gf::kNeuter));
        }
    }
    mem_free(hours);
    return words_take(w);
}

val *duration_words(const char *text) {
    if (!text) return nullptr;
    // Minutes end at the apostrophe, seconds at the double quote.
    const char *apostrophe = std::strchr(text, '\'');
    // Without an apostrophe the seconds start at the beginning: 45" has no minutes, while 5'30"
    // splits into 5 and 30.
    const char *seconds_start = apostrophe ? apostrophe + 1 : text;
    const char *quote = std::strchr(seconds_start, '"');
    // The missing part becomes an allocated "0", so all_zeros drops it below and mem_free suits
    // both cases.
    char *minutes = apostrophe && apostrophe > text ? string_slice(text, 0, apostrophe - text)
                                                    : string_copy("0");
    char *seconds = quote && quote > seconds_start
                        ? string_slice(seconds_start, 0, quote - seconds_start)
                        : string_copy("0");
    word_list min_words, sec_words;
    if (!all_zeros(minutes)) {
        words_append(min_words, number_words(minutes, gf::kFeminine));
        words_add(min_words, noun_form(kMinute, number_agreement(minutes)));
    }
    if (!all_zeros(seconds)) {
        words_append(sec_words, number_words(seconds, gf::kFeminine));
        words_add(sec_words, noun_form(kSecond, number_agreement(seconds)));
    }
    mem_free(minutes);
    mem_free(seconds);
    word_list w;
    words_append(w, words_take(min_words));
    // Tested before words_take empties sec_words into w; "og" is added only when there are both
    // minutes and seconds to join.
    if (w.first && sec_words.first) words_add(w, "og");
    words_append(w, words_take(sec_words));
    return words_take(w);
}

}  // namespace lumi
