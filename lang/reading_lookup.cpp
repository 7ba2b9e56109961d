// Binary searches over the reading layer's sorted tables.
#include <cstring>

#include "lang/reading_tables.h"

namespace lumi {

namespace {

// The key field is passed as a pointer to member, so one search serves tables of different row
// types. Rows must be in strcmp order of that field, or present keys can be missed.
template <typename T>
const T *find_sorted(const T *table, int count, const char *key, const char *T::*field) {
    int lo = 0, hi = count - 1;
    // With a count of 0, hi starts at -1 and the search returns null without reading the table.
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(table[mid].*field, key);
        if (c == 0) return &table[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

}  // namespace

const reading_abbreviation *find_abbreviation(const char *written) {
    return written ? find_sorted(reading_abbreviations, reading_abbreviations_count, written,
                                 &reading_abbreviation::written)
                   : nullptr;
}

const reading_unit *find_unit(const char *written) {
    return written
               ? find_sorted(reading_units, reading_units_count, written, &reading_unit::written)
               : nullptr;
}

uint32_t word_tags(const char *word) {
    if (!word) return 0;
    const reading_word *w =
        find_sorted(reading_words, reading_words_count, word, &reading_word::word);
    return w ? w->tags : 0;
}

uint8_t suffix_kinds(const char *word) {
    if (!word) return 0;
    size_t n = std::strlen(word);
    uint8_t kinds = 0;
    // Endings are tested one by one and their kinds combined, so a word can carry several bits.
    for (int i = 0; i < reading_suffixes_count; ++i) {
        size_t k = std::strlen(reading_suffixes[i].ending);
        // The length test keeps the offset from going negative: 7 bytes against a 4-byte ending
        // compares from byte 3.
        if (n >= k && std::memcmp(word + n - k, reading_suffixes[i].ending, k) == 0)
            kinds |= reading_suffixes[i].kind;
    }
    return kinds;
}

}  // namespace lumi
