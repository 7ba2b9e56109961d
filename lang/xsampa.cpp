// X-SAMPA to the voice's phones: tokenising, rewriting, stress placement,
// mark clean-up, splitting and syllabification.
#include "lang/xsampa.h"

#include <cstring>

#include "core/val.h"
#include "lang/regex_exec.h"
#include "lang/syllabify.h"

namespace lumi {

namespace {

// A growable text on the shared allocator, always zero-terminated.
struct text_buffer {
    // Owned by the buffer until release(); there is no destructor, so a buffer that is not
    // released leaks its text.
    char *data = nullptr;
    // Bytes in use, without the terminating zero.
    int64_t length = 0;
    // Bytes allocated, with the terminating zero counted in.
    int64_t capacity = 0;

    explicit text_buffer(int64_t initial) { reserve(initial); }

    // Makes room for need characters plus the zero, doubling from 64: a need of 200 gives 256. The
    // constructor's call always allocates, so an empty result is "" and not null.
    void reserve(int64_t need) {
        if (need + 1 <= capacity) return;
        int64_t c = capacity > 0 ? capacity : 64;
        while (c < need + 1) c *= 2;
        data = static_cast<char *>(mem_realloc(data, c, 1));
        // Clears the new tail, which keeps the text terminated even before the first append.
        std::memset(data + length, 0, c - length);
        capacity = c;
    }
    // s must not point into this buffer, since reserve may move the data before the copy.
    void append(const char *s, int64_t n) {
        reserve(length + n);
        std::memcpy(data + length, s, n);
        length += n;
        data[length] = '\0';
    }
    void append(const char *s) { append(s, static_cast<int64_t>(std::strlen(s))); }
    void push(char c) { append(&c, 1); }
    // Hands the text over to the caller.
    char *release() {
        char *out = data;
        // length and capacity keep their values, so a later append could write through the null
        // pointer; the buffer is finished after this call.
        data = nullptr;
        return out;
    }
};

// strncmp stops at the end of text, so a prefix longer than the rest is simply no match.
bool has_prefix_at(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool stress_table_has_rows(const stress_info *stress) {
    return stress != nullptr && stress[0].digit != 0;
}

}  // namespace

// Cuts off one symbol at a time together with its diacritics, then writes only those that fit the
// symbol's class. "t_ha" gives "[t]_h[a]", while "a_h" gives "[a]" because "_h" applies to
// consonants only. Null input is read as "".
char *xsampa_tokenize(const char *text, const stress_info *stress) {
    if (text == nullptr) text = "";
    const int64_t n = static_cast<int64_t>(std::strlen(text));
    // One plain character grows to three ("a" to "[a]"); longer output is left to the buffer's own
    // growth.
    text_buffer out(3 * n + 16);
    const bool tones = stress_table_has_rows(stress);
    // Indexed by diacritic row, so a table of more than 64 rows needs a larger array here.
    bool seen[64];
    static_assert(sizeof seen >= 59, "one flag per diacritic");

    int64_t pos = 0;
    while (pos < n) {
        const xsampa_symbol *sym = nullptr;
        // The first match wins, which is why the table must list "r\`" before "r\" and "r\" before
        // "r".
        for (int i = 0; i < xsampa_symbol_count; ++i)
            if (xsampa_symbols[i].text[0] == text[pos] &&
                has_prefix_at(text + pos, xsampa_symbols[i].text)) {
                sym = &xsampa_symbols[i];
                break;
            }
        if (sym == nullptr) {
            ++pos;  // starts no symbol
            continue;
        }
        out.push('[');
        out.append(sym->text);
        out.push(']');
        pos += static_cast<int64_t>(std::strlen(sym->text));

        // Diacritics, read greedily; each one is written at most once.
        std::memset(seen, 0, sizeof seen);
        // Diacritics are consumed whether or not they suit the symbol; the class is tested only
        // when writing. Otherwise an unsuitable one would be read again as symbols.
        for (bool found = true; found && pos < n;) {
            found = false;
            for (int d = 0; d < xsampa_diacritic_count; ++d)
                if (xsampa_diacritics[d].text[0] == text[pos] &&
                    has_prefix_at(text + pos, xsampa_diacritics[d].text)) {
                    seen[d] = true;
                    pos += static_cast<int64_t>(std::strlen(xsampa_diacritics[d].text));
                    found = true;
                    break;
                }
        }
        // Output follows table order, not input order: "a~:" and "a:~" both become "[a]:~", so the
        // rules meet one spelling.
        for (int d = 0; d < xsampa_diacritic_count; ++d)
            if (seen[d] && (xsampa_diacritics[d].mask & sym->cls) != 0 &&
                string_in_list(xsampa_diacritics[d].text, xsampa_kept_diacritics))
                out.append(xsampa_diacritics[d].text);
        // Tone codes get brackets of their own: "a_H" gives "[a][_H]". No row of xsampa_rules
        // starts with "[_", so those rules drop the code, yet it still separates its neighbours
        // and "[a][i]" no longer matches across it.
        if (tones)
            for (int d = 0; d < xsampa_diacritic_count; ++d)
                if (seen[d] && (xsampa_diacritics[d].mask & sym->cls) != 0 &&
                    string_in_list(xsampa_diacritics[d].text, xsampa_tone_codes)) {
                    out.push('[');
                    out.append(xsampa_diacritics[d].text);
                    out.push(']');
                }
    }
    return out.release();
}

// One pass from left to right; replacements go to a separate buffer and are not rewritten again.
// Row order decides between rules that fit the same place.
char *apply_rewrite_rules(const char *text, const rewrite_rule *rules) {
    if (text == nullptr) text = "";
    const int64_t n = static_cast<int64_t>(std::strlen(text));
    text_buffer out(10 * n + 7);
    int64_t pos = 0;
    while (pos < n) {
        const rewrite_rule *hit = nullptr;
        for (const rewrite_rule *r = rules; r->pattern != nullptr; ++r) {
            // Every pattern starts with "[" and a symbol: test the first two
            // bytes before the whole pattern and the contexts.
            if (r->pattern[0] != text[pos] || r->pattern[1] != text[pos + 1] ||
                !has_prefix_at(text + pos, r->pattern))
                continue;
            const int64_t end = pos + static_cast<int64_t>(std::strlen(r->pattern));
            // Contexts are tested against the input text, so they see bracketed symbols even where
            // those have already been rewritten.
            if (r->left != nullptr && !context_match_left(r->left, text, pos)) continue;
            if (r->right != nullptr && !context_match_right(r->right, text, end)) continue;
            hit = r;
            break;
        }
        if (hit == nullptr) {
            // Drops leftovers such as a diacritic that no pattern took: in "[a]:~" the rule for
            // "[a]:" leaves the "~" behind.
            ++pos;
            continue;
        }
        out.append(hit->replacement);
        pos += static_cast<int64_t>(std::strlen(hit->pattern));
    }
    return out.release();
}

namespace {

// The table holds the number, the text its character, so a row with digit 1 matches '1'. Null
// means that no digit counts as stress.
bool is_stress_digit(char c, const stress_info *stress) {
    if (stress == nullptr) return false;
    for (const stress_info *s = stress; s->digit != 0; ++s)
        if (c == '0' + s->digit) return true;
    return false;
}

// Compares length as well as letters, so "a" does not match the run "aa"; the run need not be
// zero-terminated.
bool is_vowel_run(const char *run, int64_t n, const char *const *vowels) {
    for (const char *const *v = vowels; *v != nullptr; ++v)
        if (static_cast<int64_t>(std::strlen(*v)) == n && std::strncmp(*v, run, n) == 0)
            return true;
    return false;
}

// Phone names are lower-case ASCII runs; "|", "-" and digits end them.
inline bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

// Moves the run of letters at phones[r] to phones[w] (w <= r) and advances r
// past it; returns the run's length.
int64_t move_letter_run(char *phones, int64_t &r, int64_t w) {
    const int64_t start = r;
    while (is_letter(phones[r])) ++r;
    // memmove, because source and target overlap when w trails r by less than the run's length.
    std::memmove(phones + w, phones + start, r - start);
    return r - start;
}

}  // namespace

// Turns "-1hh|aa|t|" into "-hh|aa1|t|": the digit is lifted out, waits past "hh" and is written
// behind the first listed vowel.
void place_stress(char *phones, const char *const *vowels, const stress_info *stress) {
    if (phones == nullptr) return;
    // Written in place: the pending digit is held aside, so the write
    // position never passes the read position.
    char pending = '\0';
    int64_t w = 0;
    for (int64_t r = 0; phones[r] != '\0';) {
        const char c = phones[r];
        if (is_stress_digit(c, stress)) {
            pending = c;  // an earlier pending digit is dropped
            ++r;
        } else if (c == '-') {
            // Stress does not cross into the next syllable. In "-1" the digit follows its own mark
            // and so survives this reset.
            pending = '\0';
            phones[w++] = c;
            ++r;
        } else if (is_letter(c)) {
            const int64_t n = move_letter_run(phones, r, w);
            w += n;
            // The run is tested at its new place, since the move may have overwritten the old one.
            if (pending != '\0' && is_vowel_run(phones + w - n, n, vowels)) {
                phones[w++] = pending;
                pending = '\0';
            }
        } else {
            phones[w++] = c;
            ++r;
        }
    }
    phones[w] = '\0';
}

// At most one mark is pending at a time, and further marks are dropped until a vowel confirms it.
// "a|-s|-t|a|" becomes "a|-s|t|a|", and "a|-s|" becomes "a|s|".
void clean_syllable_marks(char *phones, const char *const *vowels) {
    if (phones == nullptr) return;
    int64_t r = 0, w = 0;
    // No syllable mark before the first phone.
    while (phones[r] == '-') ++r;
    int64_t pending = -1;  // write position of a mark not yet followed by a vowel
    while (phones[r] != '\0') {
        const char c = phones[r];
        if (c == '-') {
            if (pending < 0) {
                pending = w;
                phones[w++] = c;
            }
            ++r;
        } else if (is_letter(c)) {
            const int64_t n = move_letter_run(phones, r, w);
            // Tested before w moves on, while phones + w is still the start of the run.
            if (is_vowel_run(phones + w, n, vowels)) pending = -1;
            w += n;
        } else {
            phones[w++] = c;
            ++r;
        }
    }
    phones[w] = '\0';
    // Closes the gap of the unconfirmed last mark. The w - pending bytes include the zero just
    // written.
    if (pending >= 0) std::memmove(phones + pending, phones + pending + 1, w - pending);
}

// Cells are put in front and the list is turned round at the end. Runs of separators give no empty
// phones, and a stress digit stays with its vowel: "hh|aa1|t|" gives "hh", "aa1", "t".
val *split_phone_string(const char *phones) {
    if (phones == nullptr) return nullptr;
    val *reversed = nullptr;
    for (const char *p = phones; *p != '\0';) {
        if (*p == ' ' || *p == '|') {
            ++p;
        } else if (*p == '-') {
            reversed = list_cons(make_string_value("-"), reversed);
            ++p;
        } else {
            const char *start = p;
            while (*p != '\0' && *p != ' ' && *p != '|' && *p != '-') ++p;
            char *name = string_slice(start, 0, p - start);
            reversed = list_cons(adopt_string_value(name), reversed);
        }
    }
    return list_reverse(reversed);
}

// For "ha:t" with a leading stress sign the stages give "-1hh|aa|t|", "-hh|aa1|t|" and
// "hh|aa1|t|". Both intermediate texts belong to this function and are freed once the next form
// exists.
val *xsampa_to_xketra_func(const char *text) {
    char *tokens = xsampa_tokenize(text, xketra_stress_info);
    char *phones = apply_rewrite_rules(tokens, xsampa_rules);
    mem_free(tokens);
    place_stress(phones, xketra_vowels, xketra_stress_info);
    clean_syllable_marks(phones, xketra_vowels);
    val *list = split_phone_string(phones);
    mem_free(phones);
    return syl_boundaries_func(list);
}

}  // namespace lumi
