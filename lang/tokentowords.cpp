// Sentence ends and the words of a token: question marks for intonation,
// say-as, times, dates, ordinals, money, scale words, and the general reading
// of any other text.
#include "lang/tokentowords.h"

#include <cstring>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "lang/cardinals.h"
#include "lang/dates.h"
#include "lang/latin9_literal.h"
#include "lang/letters.h"
#include "lang/ordinals.h"
#include "lang/patterns.h"
#include "lang/reading.h"
#include "lang/sayas.h"
#include "lang/token_features.h"
#include "lang/wordlist.h"

namespace lumi {

namespace {

constexpr const char *kSplitMark = "nide";
constexpr const char *kCurrencyStop = "0123456789.,";

bool ends_with(const char *s, size_t n, const char *suffix) {
    size_t k = std::strlen(suffix);
    return n >= k && std::memcmp(s + n - k, suffix, k) == 0;
}

bool is_number_char(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '+' || c == '-' || c == 'e' ||
           c == 'E';
}
bool is_abbreviation_char(unsigned char c) { return c == '.' || is_letter(c); }
bool is_not_hyphen(unsigned char c) { return c != '-'; }

// Whether the text from a start that only moves forwards to an end that only
// moves backwards consists of characters of one class. The first character
// outside the class at or after the start is remembered, so all the answers
// over one reading cost a single pass over the text.
class class_run {
   public:
    class_run(const char *text, bool (*member)(unsigned char)) : text_(text), member_(member) {}
    // Position of the first non-member at or after `start` (or the end).
    size_t first_outside(size_t start) {
        if (!valid_ || outside_ < start) {
            size_t i = start;
            while (text_[i] && member_(static_cast<unsigned char>(text_[i]))) ++i;
            outside_ = i;
            valid_ = true;
        }
        return outside_;
    }
    bool all_members(size_t start, size_t end) { return first_outside(start) >= end; }

   private:
    const char *text_;
    bool (*member_)(unsigned char);
    size_t outside_ = 0;
    bool valid_ = false;
};

const char *nsw_of(const item *token) { return token_feature(token, "nsw"); }

void mark_split(item *token) { item_set_feature_string(token, "nsw", kSplitMark); }

// Drops the first character of the token's "punc".
void shorten_punc(item *token) {
    char *rest = string_copy(token_punc(token));
    item_set_feature_string(token, "punc", *rest ? rest + 1 : rest);
    mem_free(rest);
}

// Part before the first character of `stop`, and the rest.
size_t leading_span(const char *s, const char *stop) { return std::strcspn(s, stop); }

// The case that a currency word after a scale word takes.
grammar_flags currency_case(grammar_flags noun) {
    return (noun & gf::kGenitiveCurrency) ? gf::kGenitive : (noun & gf::kCase);
}

}  // namespace

// ---- general reading -------------------------------------------------------------

val *token_words(item *token, const char *text) {
    if (!text) return nullptr;
    // The text under reading is always buf[start, end): splitting moves the
    // start on, dropping a final "%" or degree sign moves the end back. Every
    // split's right part and every such shortening continues in this loop, so
    // a long token costs no deep recursion; the left parts read recursively
    // hold no "-" and are single runs at most one level further down.
    // Words that a shortening puts after the rest wait in `suffix`.
    char *buf = string_copy(text);
    size_t start = 0, end = std::strlen(buf);
    class_run numberish(buf, is_number_char);
    class_run abbreviationish(buf, is_abbreviation_char);
    class_run hyphenless(buf, is_not_hyphen);
    class_run digits(buf, is_digit);
    class_run letters(buf, is_letter);
    word_list out;
    val *suffix = nullptr;  // words that follow the rest of the reading, in order

    for (;;) {
        char *t = buf + start;
        size_t n = end - start;
        t[n] = 0;
        const char *w = nsw_of(token);
        bool split = std::strcmp(w, kSplitMark) == 0;
        bool plain = !*w;

        // Each pattern below is only tried when the text is made of the
        // characters it can match, which keeps the cost of a long token
        // linear however often it is split or shortened.
        if (digits.all_members(start, end) && pattern_match(digits_pattern, t)) {
            if (t[0] == '0' && n > 1)
                words_append(out, spell_out(t));
            else if (split)
                words_append(out, n >= 5 ? spell_out(t) : number_words(t, 0));
            else
                words_append(out, number_words(t, number_context(token)));
            break;
        }
        if (plain && numberish.all_members(start, end) && pattern_match(number_pattern, t)) {
            words_append(out, decimal_words(t, number_context(token)));
            break;
        }
        if (n > 0 && t[n - 1] == '%') {
            t[--n] = 0;
            --end;
            if (numberish.all_members(start, end) && pattern_match(number_pattern, t)) {
                words_append(out, decimal_words(t, 0x2040));
                words_add(out, L9("prósent"));
                break;
            }
            suffix = list_cons(make_string_value(L9("prósent")), suffix);
            continue;
        }
        if (n > 0 && static_cast<unsigned char>(t[n - 1]) == 0xB0) {
            t[--n] = 0;
            --end;
            if (numberish.all_members(start, end) && pattern_match(number_pattern, t)) {
                grammar_flags flags = (plain && item_prev(token)) ? 0x2020 : 0x20;
                words_append(out, decimal_words(t, flags));
                if (number_agreement(t) == gf::kSingular)
                    words_add(out, (flags & gf::kAccusative) ? L9("gráðu") : L9("gráða"));
                else
                    words_add(out, L9("gráður"));
                break;
            }
            suffix = list_cons(make_string_value(L9("gráður")), suffix);
            continue;
        }
        if (plain && abbreviationish.all_members(start, end) &&
            pattern_match(abbreviation_pattern, t) &&
            (t[n - 1] == '.' || token_punc(token)[0] == '.')) {
            char *letters = static_cast<char *>(mem_alloc(static_cast<int64_t>(n) + 1, 1));
            char *o = letters;
            for (size_t i = 0; i < n; ++i)
                if (t[i] != '.') *o++ = t[i];
            words_append(out, spell_out(letters));
            mem_free(letters);
            if (t[n - 1] != '.') shorten_punc(token);
            break;
        }
        if (n > 1 && !hyphenless.all_members(start, end)) {
            size_t dash = hyphenless.first_outside(start) - start;
            mark_split(token);
            if (dash == 0) {
                // "-5°C": the sign of the number after the hyphen is spoken.
                if (t[1] >= '0' && t[1] <= '9') words_add(out, L9("mínus"));
            } else {
                char *left = string_slice(t, 0, static_cast<int64_t>(dash));
                words_append(out, token_words(token, left));
                mem_free(left);
            }
            start += dash + 1;
            continue;
        }
        if (n >= 2 && letters.all_members(start, end) && pattern_match(letter_word_pattern, t)) {
            if (pattern_match(vowel_pattern, t)) {
                char *folded = fold_letters(t);
                words_add(out, folded);
                mem_free(folded);
            } else {
                words_append(out, spell_out(t));  // an acronym of consonants
            }
            break;
        }
        if (n >= 2) {
            // The first run: letters, digits, or one other character.
            size_t i = 0;
            while (i + 1 < n && ((is_letter(t[i]) && is_letter(t[i + 1])) ||
                                 (is_digit(t[i]) && is_digit(t[i + 1]))))
                ++i;
            if (i + 1 < n) {
                mark_split(token);
                char *left = string_slice(t, 0, static_cast<int64_t>(i + 1));
                words_append(out, token_words(token, left));
                mem_free(left);
                start += i + 1;
                continue;
            }
        }
        if (n == 1 && std::strchr(L9("àâèôøÀÂÈÔØ"), t[0])) {
            char *folded = fold_letters(t);
            words_append(out, spell_out(folded));
            mem_free(folded);
            break;
        }
        words_append(out, spell_out(t));
        break;
    }
    words_append(out, suffix);
    mem_free(buf);
    return words_take(out);
}

// ---- sentence boundaries ------------------------------------------------------------

val *sentence_boundary_func(item *token) {
    // The layer answers only for a few tokens with a dot; the switch is
    // looked up after that cheap test.
    int answer = reading_layer_boundary(token);
    if (answer >= 0 && reading_layer_on(token)) return make_int_value(answer);
    const char *name = token_name(token);
    const char *punc = token_punc(token);
    if ((pattern_match(integer_pattern, name) && !pattern_match(year_pattern, name)) ||
        pattern_match(abbreviation_pattern, name)) {
        // A first dot belongs to the ordinal or the abbreviation.
        if (!*punc) return make_int_value(0);
        if (*punc == '.') ++punc;
    }
    size_t n = std::strlen(punc);
    return make_int_value(n > 0 && std::strchr(".!?", punc[n - 1]) ? 1 : 0);
}

// ---- token to words ----------------------------------------------------------------------

namespace {

// The readings of a token text N that are tried before the general one; null
// when none applies or the one that applies gives nothing.
val *recognised_words(item *token, const char *name) {
    size_t n = std::strlen(name);
    const item *prev = item_prev(token);
    const item *next = item_next(token);
    word_list w;

    if (val *words = say_as_words(token, name)) return words;

    if (pattern_match(ampm_time_pattern, name)) {
        path_text punc(token, "punc");
        if (n > 3 && pattern_match(abbreviation_pattern, name + n - 3) && punc.text()[0] == '.') {
            char *clock = string_slice(name, 0, static_cast<int64_t>(n - 3));
            words_append(w, time_words(clock));
            mem_free(clock);
            words_append(w, token_words(token, name + n - 3));
        } else if (n > 2 && pattern_match(ascii_word_pattern, name + n - 2)) {
            char *clock = string_slice(name, 0, static_cast<int64_t>(n - 2));
            words_append(w, time_words(clock));
            mem_free(clock);
            words_append(w, spell_out(name + n - 2));
        }
        return words_take(w);
    }
    if (pattern_match(clock_time_pattern, name)) return time_words(name);
    if ((!std::strcmp(name, "am") || !std::strcmp(name, "AM")) && prev &&
        pattern_match(hour_pattern, token_name(prev)))
        return spell_out(name);
    if (pattern_match(dmy_date_pattern, name)) return date_words(name, "dmy");
    if (pattern_match(mdy_date_pattern, name)) return date_words(name, "mdy");
    if (pattern_match(ymd_date_pattern, name)) return date_words(name, "ymd");

    if (pattern_match(integer_pattern, name)) {
        path_text punc(token, "punc");
        if (punc.text()[0] == '.' && ((next && *token_name(next)) || !prev) &&
            !pattern_match(year_pattern, name)) {
            // An ordinal dot: the context sees the punctuation with the dot.
            grammar_flags flags = ordinal_context(token);
            char *old = string_copy(punc.text());
            item_set_feature_string(token, "origpunc", old);
            item_set_feature_string(token, "punc", old + 1);
            mem_free(old);
            val *words = number_words(name, flags);
            return words ? words : token_words(token, name);
        }
    }

    if (pattern_match(scale_word_pattern, name)) {
        path_text before(token, "p.name");
        if (pattern_match(currency_amount_pattern, before.text())) {
            grammar_flags f = noun_flags(name);
            char *symbol = string_slice(
                before.text(), 0, static_cast<int64_t>(leading_span(before.text(), kCurrencyStop)));
            words_append(w, token_words(token, name));
            words_append(w, currency_word(symbol, currency_case(f)));
            mem_free(symbol);
            return words_take(w);
        }
    }
    if (pattern_match(currency_amount_pattern, name)) {
        size_t s = leading_span(name, kCurrencyStop);
        const char *amount = name + s;
        const char *next_name = token_name(next);
        if (next && (pattern_match(scale_word_pattern, next_name) ||
                     pattern_match(scale_abbreviation_pattern, next_name)))
            return decimal_words(amount, noun_flags(next_name) | gf::kScaleCount);
        char *symbol = string_slice(name, 0, static_cast<int64_t>(s));
        val *words = money_words(amount, symbol);
        mem_free(symbol);
        return words;
    }
    if (pattern_match(amount_currency_pattern, name)) {
        size_t a = std::strspn(name, kCurrencyStop);
        char *amount = string_slice(name, 0, static_cast<int64_t>(a));
        val *words = money_words(amount, name + a);
        mem_free(amount);
        return words;
    }
    if (pattern_match(scale_abbreviation_pattern, name) && prev) {
        const char *d = token_name(prev);
        bool with_currency = pattern_match(currency_amount_pattern, d);
        if (with_currency || pattern_match(number_pattern, d)) {
            char *symbol = nullptr;
            if (with_currency) {
                size_t s = leading_span(d, kCurrencyStop);
                symbol = string_slice(d, 0, static_cast<int64_t>(s));
                d += s;
            }
            words_append(w, scale_abbreviation_words(name, number_agreement(d)));
            if (symbol) words_append(w, currency_word(symbol, currency_case(noun_flags(name))));
            mem_free(symbol);
            return words_take(w);
        }
    }
    if (pattern_match(number_pattern, name) && next &&
        pattern_match(scale_abbreviation_pattern, token_name(next)))
        return decimal_words(name, noun_flags(token_name(next)));
    return nullptr;
}

}  // namespace

val *tokentowords_func(item *token) {
    if (!token) return nullptr;
    char *name = string_copy(token_name(token));
    size_t n = std::strlen(name);
    if (n > 2 && (ends_with(name, n, "?^") || ends_with(name, n, "?_"))) {
        // Question intonation written after the token: rising or falling.
        item_set_feature_string(token, "endtone", name[n - 1] == '^' ? "H" : "L");
        item_set_feature_string(token, "punc", "?");
        name[n - 2] = 0;
        item_set_feature_string(token, "name", name);
    }
    if (reading_layer_on(token)) {
        // The layer may clean the name (quotation marks, brackets); what it
        // leaves is read from the cleaned name.
        val *layer = nullptr;
        if (reading_layer_words(token, &layer)) {
            mem_free(name);
            return layer;
        }
        if (std::strcmp(name, token_name(token)) != 0) {
            mem_free(name);
            name = string_copy(token_name(token));
        }
    }
    val *words = recognised_words(token, name);
    if (!words) words = token_words(token, name);
    mem_free(name);
    return words;
}

}  // namespace lumi
