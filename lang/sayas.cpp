// Say-as markup on tokens.
#include "lang/sayas.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/val.h"
#include "lang/cardinals.h"
#include "lang/dates.h"
#include "lang/letters.h"
#include "lang/ordinals.h"
#include "lang/patterns.h"
#include "lang/token_features.h"
#include "lang/wordlist.h"

namespace lumi {

namespace {

bool is_number_kind(const char *kind) {
    return !std::strcmp(kind, "number") || !std::strcmp(kind, "cardinal") ||
           !std::strcmp(kind, "ordinal");
}

// Picks the reading by kind and gives null when the text does not fit it or the kind is unknown;
// recognised_words then goes on to its other readings.
val *say_as_kind(const item *token, const char *kind, const char *text) {
    if (!std::strcmp(kind, "characters")) return spell_out(text);
    if ((is_number_kind(kind) || !std::strcmp(kind, "digits")) &&
        pattern_match(roman_pattern, text)) {
        // Read again on the decimal digits of the Roman number (which are no
        // Roman number, so this happens once).
        char digits[24];
        // An int64_t takes at most 20 characters with its sign, so 24 bytes hold it and the
        // terminator. With kind "ordinal", "XIV" comes back through here as "14" and is read as an
        // ordinal.
        std::snprintf(digits, sizeof digits, "%" PRId64, roman_value(text));
        return say_as_kind(token, kind, digits);
    }
    if (is_number_kind(kind) && pattern_match(integer_pattern, text))
        return number_words(text, !std::strcmp(kind, "ordinal") ? gf::kOrdinal : gf::kCardinal);
    if (!std::strcmp(kind, "digits") && pattern_match(digits_pattern, text))
        return digit_words(text);
    if (!std::strcmp(kind, "fraction")) {
        const char *slash = std::strchr(text, '/');
        if (!slash) return nullptr;
        // For "3/4" this copies "3", while the denominator "4" points into the text itself, so
        // only the numerator is freed.
        char *numerator = string_slice(text, 0, slash - text);
        const char *denominator = slash + 1;
        val *words = nullptr;
        // A denominator with a sign, as in "1/-2", leaves words null.
        if (pattern_match(number_pattern, numerator) &&
            pattern_match(integer_pattern, denominator) && *denominator != '+' &&
            *denominator != '-') {
            word_list w;
            words_append(w, decimal_words(numerator, 0));
            words_append(w, number_words(denominator, gf::kOrdinal | gf::kPlural));
            words = words_take(w);
        }
        mem_free(numerator);
        return words;
    }
    if (!std::strcmp(kind, "time")) {
        if (pattern_match(duration_pattern, text)) return duration_words(text);
        return nullptr;
    }
    if (!std::strcmp(kind, "date")) {
        // Holds the format value until the block ends, so the pointer from text() stays valid
        // during date_words.
        path_text format(token, "interpret-as-format");
        if (pattern_match(date_digits_pattern, text) &&
            pattern_match(date_format_pattern, format.text()))
            return date_words(text, format.text());
        // Digits that did not pass both tests above are read with the field order "y", whatever
        // format the token gives.
        if (pattern_match(digits_pattern, text)) return date_words(text, "y");
    }
    return nullptr;
}

}  // namespace

val *say_as_words(const item *token, const char *text) {
    if (!token || !text || !item_has_feature(token, "interpret-as")) return nullptr;
    // A markup value that is not a string arrives as "", which equals no kind and so gives null.
    return say_as_kind(token, token_feature(token, "interpret-as"), text);
}

}  // namespace lumi
