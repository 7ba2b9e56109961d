// The reading layer in front of the general token rules (lang/reading.h).
// Each reading below looks at the token's own text and at its neighbours'
// texts (quotation marks and brackets taken off); the tables it consults
// come from data/reading/ (lang/reading_tables.h).
#include "lang/reading.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "lang/cardinals.h"
#include "lang/dates.h"
#include "lang/latin9_literal.h"
#include "lang/letters.h"
#include "lang/ordinals.h"
#include "lang/patterns.h"
#include "lang/reading_tables.h"
#include "lang/token_features.h"
#include "lang/wordlist.h"

namespace lumi {

namespace {

// Neighbour texts longer than this are never one of the shapes the layer
// reads, so they are not looked at.
constexpr size_t kNameMax = 48;
// No abbreviation of the table is longer than this (a test checks).
constexpr size_t kAbbreviationMax = 10;
// How far back a cue for a telephone number or a game result may stand.
constexpr int kPhoneCueReach = 2;
constexpr int kScoreCueReach = 4;
// Roman numerals after names are read up to this value.
constexpr int64_t kMaxRegnal = 40;

bool is_wrapper(unsigned char c) {
    return c == '"' || c == '\'' || c == '`' || c == '(' || c == ')' || c == '[' || c == ']' ||
           c == '{' || c == '}' || c == 0xAB || c == 0xBB;  // « »
}
bool is_postpunctuation(unsigned char c) {
    return c == '.' || c == ',' || c == ':' || c == ';' || c == '!' || c == '?';
}
bool is_upper(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
bool is_lower_letter(unsigned char c) { return is_letter(c) && !is_upper(c); }
unsigned char lower(unsigned char c) {
    return is_upper(c) ? static_cast<unsigned char>(c + 32) : c;
}

bool all_digits(const char *s, size_t n) {
    if (n == 0) return false;
    for (size_t i = 0; i < n; ++i)
        if (!is_digit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}
bool all_digits(const char *s) { return all_digits(s, std::strlen(s)); }

// A token's text without quotation marks and brackets at its ends and
// without trailing punctuation, in a small buffer (empty when too long).
struct word_view {
    char text[kNameMax] = {};
    char folded[kNameMax] = {};  // lower case
    size_t n = 0;
    const item *token = nullptr;

    explicit word_view(const item *t) : token(t) {
        if (!t) return;
        const char *s = token_name(t);
        while (is_wrapper(static_cast<unsigned char>(*s))) ++s;
        size_t len = std::strlen(s);
        while (len > 0 && (is_wrapper(static_cast<unsigned char>(s[len - 1])) ||
                           is_postpunctuation(static_cast<unsigned char>(s[len - 1]))))
            --len;
        if (len >= kNameMax) return;
        std::memcpy(text, s, len);
        for (size_t i = 0; i < len; ++i)
            folded[i] = static_cast<char>(lower(static_cast<unsigned char>(s[i])));
        n = len;
    }
    bool is(const char *s) const { return std::strcmp(text, s) == 0; }
    bool empty() const { return n == 0; }
    // The token's punctuation is empty: nothing stands between it and the next.
    bool open() const { return token && !*token_punc(token); }
};

bool is_connective(const word_view &w) {
    return w.is("til") || w.is("og") || w.is(L9("eða")) || w.is("-");
}

bool is_dash(const char *s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s != '-') return false;
    return true;
}

// An abbreviation as written, also with a capital first letter.
const reading_abbreviation *abbreviation_of(const word_view &w) {
    if (w.empty() || w.n > kAbbreviationMax) return nullptr;
    if (const reading_abbreviation *a = find_abbreviation(w.text)) return a;
    if (!is_upper(static_cast<unsigned char>(w.text[0]))) return nullptr;
    char first_lower[kNameMax];
    std::memcpy(first_lower, w.text, w.n + 1);
    first_lower[0] = static_cast<char>(lower(static_cast<unsigned char>(first_lower[0])));
    return find_abbreviation(first_lower);
}

// The last word of an abbreviation's reading ("skv." "samkvæmt").
void last_word(const char *reading, char *out) {
    const char *blank = std::strrchr(reading, ' ');
    const char *w = blank ? blank + 1 : reading;
    size_t n = std::strlen(w);
    if (n >= kNameMax) n = kNameMax - 1;
    std::memcpy(out, w, n);
    out[n] = 0;
}

// The tags of a neighbour: its own, or those of its abbreviation's reading.
uint32_t tags_of(const word_view &w) {
    if (w.empty()) return 0;
    if (uint32_t t = word_tags(w.folded)) return t;
    if (w.n > kAbbreviationMax) return 0;
    if (const reading_abbreviation *a = abbreviation_of(w)) {
        char word[kNameMax];
        last_word(a->reading[0], word);
        return word_tags(word);
    }
    return 0;
}

}  // namespace

// A number as the general rules read it (the shapes of number_pattern,
// matched by hand since the layer asks about every neighbour): a sign,
// "0" or digits not beginning with 0 or groups of three after thousands
// dots, a decimal comma with digits, an exponent.
bool reading_is_number(const char *s) {
    const char *p = s;
    if (*p == '+' || *p == '-') ++p;
    auto digit = [](const char *q) { return is_digit(static_cast<unsigned char>(*q)); };
    if (!digit(p)) return false;
    if (*p == '0') {
        ++p;
    } else {
        const char *start = p;
        while (digit(p)) ++p;
        if (*p == '.' && p - start <= 3) {
            while (*p == '.' && digit(p + 1) && digit(p + 2) && digit(p + 3) && !digit(p + 4))
                p += 4;
            if (*p == '.') return false;
        }
    }
    if (*p == ',') {
        ++p;
        if (!digit(p)) return false;
        while (digit(p)) ++p;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!digit(p)) return false;
        while (digit(p)) ++p;
    }
    return *p == 0;
}

namespace {

bool is_number(const char *s) { return reading_is_number(s); }

// "A-B" with numbers on both sides (written with a hyphen or, after the
// tools' conversion, an en dash). The parts are copied out.
struct range_parts {
    char a[kNameMax] = {}, b[kNameMax] = {};
    bool a_ordinal = false;  // "1.-4.": the left part had an ordinal dot
};
bool split_range(const char *s, range_parts *r) {
    const char *dash = std::strchr(s, '-');
    if (!dash || dash == s) return false;
    size_t an = static_cast<size_t>(dash - s);
    const char *b = dash + 1;
    size_t bn = std::strlen(b);
    if (an >= kNameMax || bn >= kNameMax || bn == 0) return false;
    std::memcpy(r->a, s, an);
    r->a[an] = 0;
    std::memcpy(r->b, b, bn + 1);
    if (an > 1 && r->a[an - 1] == '.') {
        r->a[an - 1] = 0;
        r->a_ordinal = true;
        return all_digits(r->a) && all_digits(r->b);
    }
    return (is_number(r->a) || all_digits(r->a)) && (is_number(r->b) || all_digits(r->b));
}

// A number whose noun is singular in Icelandic: its integer part ends in 1
// but not in 11 ("1", "21", "101"), with no decimals.
bool counts_one(const char *n) {
    if (std::strchr(n, ',')) return false;
    char last = 0, before = 0;
    for (const char *p = n; *p; ++p)
        if (is_digit(static_cast<unsigned char>(*p))) {
            before = last;
            last = *p;
        }
    return last == '1' && before != '1';
}

grammar_flags case_bits(uint32_t tags) {
    if (tags & rtag::kAccusative) return gf::kAccusative;
    if (tags & rtag::kDative) return gf::kDative;
    if (tags & rtag::kGenitive) return gf::kGenitive;
    if (tags & rtag::kNominative) return gf::kNominative;
    return 0;
}
grammar_flags gender_bits(uint32_t tags) {
    if (tags & rtag::kFeminine) return gf::kFeminine;
    if (tags & rtag::kNeuter) return gf::kNeuter;
    if (tags & rtag::kMasculine) return gf::kMasculine;
    return 0;
}

// What stands before a number: the case its governing word asks for (rtag
// case bits, 0 when unknown), whether the number opens its sentence or
// clause, and the tags of the word right before it.
struct governor {
    uint32_t cases = 0;
    bool starts = false;
    uint32_t tags = 0;
    const item *word = nullptr;  // the governing word, when found
};

// Walks back from the number over adverbs ("rúmlega") and over the first
// half of a range ("5 til 10", "5 - 10") to the word that governs it.
governor governing(const item *number) {
    governor g;
    const item *p = item_prev(number);
    for (int steps = 0; steps < 6; ++steps) {
        if (!p || *token_punc(p)) {
            g.starts = true;
            return g;
        }
        word_view w(p);
        const item *pp = item_prev(p);
        if (is_connective(w) && pp && !*token_punc(pp) && is_number(word_view(pp).text)) {
            p = item_prev(pp);
            continue;
        }
        // "á 2 klst. og 15 mín.": the second measure has the first one's case.
        if (is_connective(w) && pp && find_unit(word_view(pp).text) && item_prev(pp) &&
            is_number(word_view(item_prev(pp)).text)) {
            p = item_prev(item_prev(pp));
            continue;
        }
        uint32_t t = tags_of(w);
        if (steps == 0) g.tags = t;
        if (t & rtag::kSkip) {
            p = pp;
            continue;
        }
        g.cases = t & rtag::kCases;
        g.word = p;
        // "nemur um 300 m.kr.": "um" after a verb says "about", and the
        // verb governs.
        if (w.is("um") && pp && !*token_punc(pp)) {
            uint32_t verb = tags_of(word_view(pp)) & rtag::kCases;
            if (verb && !(verb & (rtag::kEither))) {
                g.cases = verb;
                g.word = pp;
            }
        }
        return g;
    }
    return g;
}

// A date after "er", "var" ...: the nominative when the subject names a day
// ("Aðfangadagur er 24.12."), else the accusative of when ("Fundurinn er
// 8. jan.").
grammar_flags date_case(const governor &g) {
    if (!(g.cases & rtag::kNominative) || !g.word) return gf::kNominative;
    // The subject may have a word after it ("Fæðingardagur hans er").
    const item *subject = item_prev(g.word);
    for (int i = 0; i < 2 && subject && !*token_punc(subject); ++i, subject = item_prev(subject))
        if (suffix_kinds(word_view(subject).folded) & rsuffix::kDay) return gf::kNominative;
    const item *first = item_prev(g.word);
    return first && !*token_punc(first) ? gf::kAccusative : gf::kNominative;
}

// The token a number counts: the next one, past "til 10" / "- 10" of a range.
const item *counted(const item *number) {
    const item *t = number;
    for (int hops = 0; hops < 2; ++hops) {
        if (*token_punc(t)) return nullptr;
        const item *n = item_next(t);
        if (!n) return nullptr;
        word_view w(n);
        const item *nn = item_next(n);
        if (is_connective(w) && !*token_punc(n) && nn && is_number(word_view(nn).text)) {
            t = nn;
            continue;
        }
        return n;
    }
    return *token_punc(t) ? nullptr : item_next(t);
}

const reading_unit *unit_of(const item *t) {
    if (!t) return nullptr;
    word_view w(t);
    return w.empty() ? nullptr : find_unit(w.text);
}

// ---- building word lists ------------------------------------------------------

// Adds the words of a text of blank-separated words.
void add_words(word_list &out, const char *text) {
    while (*text) {
        const char *blank = std::strchr(text, ' ');
        size_t n = blank ? static_cast<size_t>(blank - text) : std::strlen(text);
        char *w = string_slice(text, 0, static_cast<int64_t>(n));
        if (n) words_add(out, w);
        mem_free(w);
        text += n;
        while (*text == ' ') ++text;
    }
}

void add_number(word_list &out, const char *n, grammar_flags flags) {
    words_append(out, decimal_words(n, flags | gf::kScaleAgrees));
}

// Two digits as Icelanders say them in telephone and identity numbers:
// "45" "fjörutíu og fimm", "05" "núll fimm", "00" "núll núll".
void add_pair(word_list &out, const char *p) {
    char two[3] = {p[0], p[1], 0};
    if (p[0] == '0')
        words_append(out, digit_words(two));
    else
        words_append(out, cardinal_words(two, 0));
}

// Seven digits: three said one by one, then two pairs.
void add_phone(word_list &out, const char *d) {
    char three[4] = {d[0], d[1], d[2], 0};
    words_append(out, digit_words(three));
    add_pair(out, d + 3);
    add_pair(out, d + 5);
}

void add_pairs(word_list &out, const char *d, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) add_pair(out, d + i);
}

// The unit's form for the number before it and the case.
void add_unit(word_list &out, const reading_unit &u, bool one, grammar_flags case_flags) {
    add_words(out, noun_form(u.noun, case_flags | (one ? 0 : gf::kPlural)));
    add_words(out, u.tail);
}

void add_ordinal(word_list &out, const char *digits, grammar_flags flags) {
    words_append(out, number_words(digits, flags | gf::kOrdinal));
}

// Moves a dot at the start of "punc" into "origpunc", as an ordinal's dot is.
void consume_dot(item *token) {
    const char *punc = token_punc(token);
    if (*punc != '.') return;
    char *old = string_copy(punc);
    item_set_feature_string(token, "origpunc", old);
    item_set_feature_string(token, "punc", old + 1);
    mem_free(old);
}

// Whether a sentence ends after a token whose dot may close it: at the end
// of the text, or before a capital letter.
bool dot_may_end(const item *token) {
    const item *next = item_next(token);
    if (!next) return true;
    word_view w(next);
    return w.n > 0 && is_upper(static_cast<unsigned char>(w.text[0]));
}

// ---- cases of numbers ---------------------------------------------------------

// The case for a number before a unit: its governing word's, the dative
// where a preposition takes either, else the nominative.
// A unit token followed by a word that takes a measure in the genitive.
bool measured_after(const item *unit_token) {
    if (!unit_token || *token_punc(unit_token)) return false;
    const item *n = item_next(unit_token);
    return n && (tags_of(word_view(n)) & rtag::kMeasured);
}

// The case of a measure after its governing word; a price after "á",
// "fyrir" ... is in the accusative ("seld á 65 millj. kr.").
grammar_flags unit_case(const governor &g, const reading_unit *u = nullptr) {
    if (g.cases & rtag::kAccusativeOrDative) return gf::kAccusative;
    if (g.cases & rtag::kDativeOrAccusative) {
        const bool money = u && (*u->money || (u->flags & gf::kGenitiveCurrency));
        return money ? gf::kAccusative : gf::kDative;
    }
    return case_bits(g.cases);
}

// Gender and case of a counted noun the agreement table does not know,
// from its ending and the governing word. False when not confident.
bool infer_from_ending(const word_view &noun, const governor &g, bool one, grammar_flags *out) {
    const char *w = noun.folded;
    size_t n = noun.n;
    if (n < 3 || !is_lower_letter(static_cast<unsigned char>(noun.text[0]))) return false;
    uint32_t tags = word_tags(w);
    if (tags & rtag::kCases) return false;  // a preposition or verb, no noun
    for (size_t i = 0; i < n; ++i)
        if (!is_letter(static_cast<unsigned char>(w[i]))) return false;
    auto ends = [&](const char *e) {
        size_t k = std::strlen(e);
        return n > k && std::memcmp(w + n - k, e, k) == 0;
    };
    // Verb endings (past tense, middle voice) are no nouns.
    for (const char *verb : {L9("aði"), L9("uðu"), L9("ði"), L9("ðu"), "ti", "tu", "st"})
        if (ends(verb)) return false;
    const grammar_flags gov = case_bits(g.cases);
    const bool either = g.cases & rtag::kEither;
    grammar_flags gender = gender_bits(tags);
    grammar_flags c = 0;
    if (ends("um")) {
        if (gov && gov != gf::kDative) return false;
        *out = (gender ? gender : gf::kMasculine) | gf::kDative;
        return true;
    }
    if (gender) {
        c = either ? gf::kAccusative : gov;
        if (ends("i") && one && (either || gov == gf::kDative)) c = gf::kDative;
        *out = gender | c;
        return true;
    }
    if (gov == gf::kGenitive) {
        // The genitive plural ends in -a whatever the gender, and 2-4 have
        // one genitive form for all three ("til 3 hesta", "án 2 kvenna").
        if (!ends("a") || one) return false;
        *out = gf::kMasculine | gf::kGenitive;
        return true;
    }
    const grammar_flags nom_or_acc = (either || gov == gf::kAccusative) ? gf::kAccusative : gov;
    // Agent nouns in -andi/-endi ("nemendur", "eigendur") are masculine.
    if (ends("endur") || ends("andur")) {
        if (gov == gf::kDative) return false;
        *out = gf::kMasculine | nom_or_acc;
        return true;
    }
    if (ends("ur") || ends(L9("ðir")) || ends("dir")) {
        if (gov == gf::kDative) return false;
        *out = gf::kFeminine | nom_or_acc;
        return true;
    }
    if (ends("ingar")) {
        if (gov == gf::kDative) return false;
        bool masculine = ends(L9("fræðingar")) || ends("lingar") || ends("endingar");
        *out = (masculine ? gf::kMasculine | gf::kNominative : gf::kFeminine | nom_or_acc);
        return true;
    }
    if (ends("ar") || ends("ir")) {
        if (gov == gf::kDative) return false;
        // A masculine noun shows the accusative in its ending (-a, -i), so
        // -ar/-ir after a word that asks for the accusative is feminine.
        *out = nom_or_acc == gf::kAccusative ? gf::kFeminine | gf::kAccusative
                                             : gf::kMasculine | gf::kNominative;
        return true;
    }
    if (ends("i")) {
        if (one) {
            if (gov && gov != gf::kDative && !either) return false;
            *out = gf::kMasculine | gf::kDative;
        } else {
            if (gov == gf::kDative) return false;
            *out = gf::kMasculine | gf::kAccusative;
        }
        return true;
    }
    if (ends("a") && !one) {
        if (gov == gf::kDative) return false;
        *out = gf::kMasculine | gf::kAccusative;
        return true;
    }
    return false;
}

// The inference, for nouns the general rules' tables do not know (their
// table is searched last: it is the dearest test).
bool infer_noun(const word_view &noun, const governor &g, bool one, grammar_flags *out) {
    if (!infer_from_ending(noun, g, one, out)) return false;
    for (const char *ambiguous :
         {L9("mánuði"), L9("mánuðina"), L9("króna"), "evra", L9("gráða"), "tomma"})
        if (std::strcmp(noun.folded, ambiguous) == 0) return false;
    return agreement_flags(noun.folded) == 0;
}

// ---- ordinals ---------------------------------------------------------------------

// The flags of an ordinal before the token `noun_token`, when the layer
// knows that noun (a month, a noun of the table, an abbreviation of one).
bool ordinal_flags(const item *ordinal, const item *noun_token, grammar_flags *out) {
    if (!noun_token) return false;
    word_view w(noun_token);
    uint32_t t = tags_of(w);
    bool month = t & rtag::kMonth;
    if (!month && !(t & rtag::kOrdinalNoun)) return false;
    grammar_flags gender = month ? gf::kMasculine : gender_bits(t);
    governor g = governing(ordinal);
    grammar_flags c;
    if (g.starts)
        c = gf::kNominative;
    else if (g.cases & rtag::kEither)
        c = month ? gf::kAccusative : gf::kDative;
    else if (month && (g.cases & rtag::kNominative))
        c = date_case(g);
    else if (g.cases)
        c = case_bits(g.cases);
    else
        c = gf::kAccusative;
    *out = gender | c | gf::kOrdinal;
    return true;
}

// The flags for the day of a date: nominative at the start or after the
// copula, else as governed (accusative by default).
grammar_flags day_flags(const item *token) {
    governor g = governing(token);
    grammar_flags c = gf::kAccusative;
    if (g.starts)
        c = gf::kNominative;
    else if (g.cases & rtag::kEither)
        c = gf::kAccusative;
    else if (g.cases & rtag::kNominative)
        c = date_case(g);
    else if (g.cases)
        c = case_bits(g.cases);
    return gf::kMasculine | c | gf::kOrdinal;
}

int small_value(const char *s) {
    int v = 0;
    for (; *s; ++s) {
        if (!is_digit(static_cast<unsigned char>(*s)) || v > 1000) return -1;
        v = v * 10 + (*s - '0');
    }
    return v;
}

// ---- recognisers --------------------------------------------------------------------

bool is_street(const word_view &w) {
    return w.n > 2 && is_upper(static_cast<unsigned char>(w.text[0])) &&
           (suffix_kinds(w.folded) & rsuffix::kStreet);
}

bool phone_digits_start(const char *d) { return d[0] >= '4' && d[0] <= '8'; }

bool is_country_code(const char *s) {
    size_t n = std::strlen(s);
    return n >= 2 && n <= 4 && s[0] == '+' && all_digits(s + 1);
}

bool phone_cue_before(const item *t) {
    const item *p = item_prev(t);
    for (int i = 0; p && i < kPhoneCueReach; ++i, p = item_prev(p)) {
        word_view w(p);
        if ((tags_of(w) & rtag::kPhone) || is_country_code(w.text)) return true;
    }
    return false;
}

bool score_cue_near(const item *first, const item *last) {
    const item *p = item_prev(first);
    for (int i = 0; p && i < kScoreCueReach; ++i, p = item_prev(p)) {
        if (tags_of(word_view(p)) & rtag::kScore) return true;
        if (i > 0 && *token_punc(p)) break;
    }
    const item *n = item_next(last);
    return n && !*token_punc(last) && (tags_of(word_view(n)) & rtag::kScore);
}

bool small_integer(const char *s) { return all_digits(s) && std::strlen(s) <= 2; }
// The points of a game: basketball reaches three digits.
bool game_points(const char *s) { return all_digits(s) && std::strlen(s) <= 3; }

// Kennitala: day 01-31 (41-71 for a company), month 01-12, year, four digits.
bool is_kennitala(const char *d) {
    if (std::strlen(d) != 10 || !all_digits(d)) return false;
    int day = (d[0] - '0') * 10 + (d[1] - '0');
    int month = (d[2] - '0') * 10 + (d[3] - '0');
    if (day > 40) day -= 40;
    return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

// An integer the general rules would take for an ordinal when a dot
// follows it.
bool integer_with_dot(const char *s) {
    if (!is_digit(static_cast<unsigned char>(*s))) return false;
    for (const char *p = s; *p; ++p)
        if (!is_digit(static_cast<unsigned char>(*p)) && *p != '.') return false;
    return pattern_match(integer_pattern, s) == 1 && !pattern_match(year_pattern, s);
}

// A number with the dot of a sentence end: words before it, the dot, and a
// capitalised word after it.
bool ends_sentence_before_capital(const item *token) {
    const char *punc = token_punc(token);
    if (std::strcmp(punc, ".") != 0 || !item_prev(token) || !item_next(token)) return false;
    word_view w(item_next(token));
    return w.n > 0 && is_upper(static_cast<unsigned char>(w.text[0]));
}

// "24.12" (day and month) as digits; the values out.
bool day_month(const char *s, int *day, int *month) {
    const char *dot = std::strchr(s, '.');
    if (!dot || dot == s || dot - s > 2) return false;
    const char *m = dot + 1;
    size_t mn = std::strlen(m);
    if (mn == 0 || mn > 2 || !all_digits(s, static_cast<size_t>(dot - s)) || !all_digits(m))
        return false;
    *day = (s[0] - '0') * (dot - s == 2 ? 10 : 1) + (dot - s == 2 ? s[1] - '0' : 0);
    *month = small_value(m);
    return *day >= 1 && *day <= 31 && *month >= 1 && *month <= 12;
}

bool is_year(const char *s) {
    return std::strlen(s) == 4 && all_digits(s) && (s[0] == '1' || s[0] == '2');
}

// ---- the readings -------------------------------------------------------------------

struct reader {
    item *token;
    const char *name;  // the cleaned text (the token's "name")
    word_list out;
    const item *prev, *next;
};

// A dash standing alone: "til" between numbers of a range, nothing between
// the numbers of a score, a pause between words.
bool read_dash(reader &r) {
    if (!is_dash(r.name)) return false;
    if (r.prev && r.next && !*token_punc(r.prev) && is_number(word_view(r.prev).text) &&
        is_number(word_view(r.next).text)) {
        word_view a(r.prev), b(r.next);
        if (!(game_points(a.text) && game_points(b.text) && score_cue_near(r.prev, r.next)))
            words_add(r.out, "til");
        return true;
    }
    if (!*token_punc(r.token)) item_set_feature_string(r.token, "punc", ",");
    return true;
}

bool read_abbreviation(reader &r) {
    word_view self(r.token);
    const reading_abbreviation *a = abbreviation_of(self);
    if (!a) return false;
    bool dotted = *token_punc(r.token) == '.';
    if (a->needs_dot && !dotted) return false;
    int form = 0;
    if (a->reading[1] != a->reading[0] && r.next) {
        grammar_flags g = gender_bits(tags_of(word_view(r.next)));
        form = g == gf::kFeminine ? 1 : g == gf::kNeuter ? 2 : 0;
    }
    add_words(r.out, a->reading[form]);
    if (dotted && (!a->may_end_sentence || !dot_may_end(r.token))) consume_dot(r.token);
    return true;
}

// The number before a unit token, its text (a range gives its second part).
bool number_before_unit(const item *unit_token, char *number, bool *after_scale) {
    *after_scale = false;
    const item *p = item_prev(unit_token);
    if (!p || *token_punc(p)) return false;
    word_view w(p);
    if (const reading_unit *u = find_unit(w.text)) {
        // "65 millj. kr.": a currency after a scale noun.
        if (!(u->flags & gf::kGenitiveCurrency)) return false;
        const item *pp = item_prev(p);
        word_view n(pp);
        if (!pp || !is_number(n.text)) return false;
        *after_scale = true;
        std::memcpy(number, n.text, n.n + 1);
        return true;
    }
    if (pattern_match(scale_word_pattern, w.folded) ||
        pattern_match(scale_abbreviation_pattern, w.text)) {
        *after_scale = true;
        number[0] = '2';
        number[1] = 0;
        return true;
    }
    range_parts rp;
    if (is_number(w.text)) {
        std::memcpy(number, w.text, w.n + 1);
        return true;
    }
    if (split_range(w.text, &rp) && !rp.a_ordinal) {
        std::memcpy(number, rp.b, std::strlen(rp.b) + 1);
        return true;
    }
    return false;
}

// An amount with two decimals: "3,50".
bool has_cents(const char *n) {
    const char *comma = std::strchr(n, ',');
    return comma && std::strlen(comma + 1) == 2 && all_digits(comma + 1);
}

bool read_unit(reader &r) {
    word_view self(r.token);
    const reading_unit *u = find_unit(self.text);
    if (!u) return false;
    char number[kNameMax];
    bool after_scale = false;
    if (r.prev && !*token_punc(r.prev) && (tags_of(word_view(r.prev)) & rtag::kEach)) {
        // "á hvert kg": one of the unit.
        add_unit(r.out, *u, true, gf::kAccusative);
        return true;
    }
    if (!number_before_unit(r.token, number, &after_scale)) return false;
    if (*u->money && !after_scale && has_cents(number)) {
        // The amount before it said the currency with its sub-unit.
    } else if (after_scale) {
        add_unit(r.out, *u, false, gf::kGenitive);
    } else {
        // The case comes from the word that governs the number.
        const item *number_token = item_prev(r.token);
        const item *p = item_prev(number_token);
        if (p && is_dash(word_view(p).text) && !*token_punc(p) && item_prev(p))
            number_token = item_prev(p);
        add_unit(r.out, *u, counts_one(number),
                 measured_after(r.token) ? gf::kGenitive : unit_case(governing(number_token), u));
    }
    if (*token_punc(r.token) == '.' && !dot_may_end(r.token)) consume_dot(r.token);
    return true;
}

// "15°C", "10km": a number with its unit written on.
bool read_number_with_unit(reader &r) {
    const char *s = r.name;
    size_t k = std::strspn(s, "+-0123456789.,");
    if (k == 0 || !s[k] || k >= kNameMax) return false;
    const reading_unit *u = find_unit(s + k);
    if (!u || std::strcmp(u->written, "%") == 0) return false;
    char number[kNameMax];
    std::memcpy(number, s, k);
    number[k] = 0;
    if (!is_number(number)) return false;
    if (*u->money && has_cents(number)) {
        words_append(r.out, money_words(number, u->money));
        return true;
    }
    grammar_flags c = unit_case(governing(r.token), u);
    add_number(r.out, number, (u->flags & gf::kGender) | c);
    add_unit(r.out, *u, counts_one(number), c);
    return true;
}

// The flags for a number from what it counts; false when the layer does
// not know better than the general rules.
bool count_flags(const item *number_token, const char *number, grammar_flags *flags) {
    const item *c = counted(number_token);
    governor g = governing(number_token);
    if (g.tags & rtag::kLabel) {
        *flags = gf::kNeuter | gf::kNominative;
        return true;
    }
    if (const reading_unit *u = unit_of(c)) {
        *flags = (u->flags & gf::kGender) | (measured_after(c) ? gf::kGenitive : unit_case(g, u));
        return true;
    }
    // Inference only where the general rules have no answer of their own
    // (a noun of their table, "árið" or "klukkan" before the number).
    if (c) {
        word_view w(c);
        if (infer_noun(w, g, counts_one(number), flags) &&
            number_context(number_token) == gf::kMayBeYear)
            return true;
    }
    return false;
}

bool read_range(reader &r) {
    range_parts rp;
    size_t len = std::strlen(r.name);
    if (len > 2 && len < kNameMax && r.name[len - 1] == '%') {
        // "5-10%": the range, then the unit.
        char bare[kNameMax];
        std::memcpy(bare, r.name, len - 1);
        bare[len - 1] = 0;
        if (!split_range(bare, &rp) || rp.a_ordinal) return false;
        add_number(r.out, rp.a, gf::kNeuter | gf::kAccusative);
        words_add(r.out, "til");
        add_number(r.out, rp.b, gf::kNeuter | gf::kAccusative);
        words_add(r.out, L9("prósent"));
        return true;
    }
    if (!split_range(r.name, &rp)) {
        // "10:00-18:00": clock times.
        const char *dash = std::strchr(r.name, '-');
        if (!dash || dash - r.name >= static_cast<ptrdiff_t>(kNameMax)) return false;
        char a[kNameMax];
        std::memcpy(a, r.name, static_cast<size_t>(dash - r.name));
        a[dash - r.name] = 0;
        if (!pattern_match(clock_time_pattern, a) || !pattern_match(clock_time_pattern, dash + 1))
            return false;
        words_append(r.out, time_words(a));
        words_add(r.out, "til");
        words_append(r.out, time_words(dash + 1));
        return true;
    }
    const item *c = counted(r.token);
    if (rp.a_ordinal) {
        // "1.-4. sæti": ordinals joined by "til".
        grammar_flags f;
        if (*token_punc(r.token) != '.' || !ordinal_flags(r.token, r.next, &f)) return false;
        add_ordinal(r.out, rp.a, f);
        words_add(r.out, "til");
        add_ordinal(r.out, rp.b, f);
        consume_dot(r.token);
        return true;
    }
    word_view before(r.prev);
    if (r.prev && !*token_punc(r.prev) && is_street(before) && all_digits(rp.a) &&
        all_digits(rp.b)) {
        add_number(r.out, rp.a, gf::kNeuter);
        words_add(r.out, "til");
        add_number(r.out, rp.b, gf::kNeuter);
        return true;
    }
    size_t an = std::strlen(rp.a), bn = std::strlen(rp.b);
    if (all_digits(rp.a) && all_digits(rp.b) && an == 3 && bn == 4 && phone_digits_start(rp.a)) {
        char d[8];
        std::memcpy(d, rp.a, 3);
        std::memcpy(d + 3, rp.b, 5);
        add_phone(r.out, d);
        return true;
    }
    if (all_digits(rp.a) && all_digits(rp.b) && an == 6 && bn == 4) {
        char d[11];
        std::memcpy(d, rp.a, 6);
        std::memcpy(d + 6, rp.b, 5);
        if (is_kennitala(d)) {
            add_pairs(r.out, d, 10);
            return true;
        }
    }
    // Days of a month: "10-12 maí".
    if (small_integer(rp.a) && small_integer(rp.b) && c && (tags_of(word_view(c)) & rtag::kMonth)) {
        grammar_flags f = day_flags(r.token);
        add_ordinal(r.out, rp.a, f);
        words_add(r.out, "til");
        add_ordinal(r.out, rp.b, f);
        return true;
    }
    if (game_points(rp.a) && game_points(rp.b) && !unit_of(c) && score_cue_near(r.token, r.token)) {
        add_number(r.out, rp.a, gf::kNeuter);
        add_number(r.out, rp.b, gf::kNeuter);
        return true;
    }
    if (is_year(rp.a) && is_year(rp.b) && !unit_of(c)) {
        words_append(r.out, number_words(rp.a, gf::kMayBeYear | gf::kNeuter));
        words_add(r.out, "til");
        words_append(r.out, number_words(rp.b, gf::kMayBeYear | gf::kNeuter));
        return true;
    }
    grammar_flags f = 0;
    if (!count_flags(r.token, rp.b, &f)) f = number_context(r.token) & ~gf::kMayBeYear;
    add_number(r.out, rp.a, f);
    words_add(r.out, "til");
    add_number(r.out, rp.b, f);
    return true;
}

// "3:1", "2:2": a score (a clock time has two digits of minutes).
bool read_colon_score(reader &r) {
    const char *colon = std::strchr(r.name, ':');
    if (!colon || colon == r.name) return false;
    char a[kNameMax];
    size_t an = static_cast<size_t>(colon - r.name);
    if (an >= kNameMax) return false;
    std::memcpy(a, r.name, an);
    a[an] = 0;
    if (!small_integer(a) || !small_integer(colon + 1)) return false;
    if (pattern_match(clock_time_pattern, r.name)) return false;
    add_number(r.out, a, gf::kNeuter);
    add_number(r.out, colon + 1, gf::kNeuter);
    return true;
}

bool read_dates(reader &r) {
    int day = 0, month = 0;
    if (day_month(r.name, &day, &month)) {
        char d[4];
        std::memcpy(d, r.name, std::strcspn(r.name, "."));
        d[std::strcspn(r.name, ".")] = 0;
        add_ordinal(r.out, d, day_flags(r.token));
        words_add(r.out, month_name(month));
        if (*token_punc(r.token) == '.' && !dot_may_end(r.token)) consume_dot(r.token);
        return true;
    }
    // Day, month and year need two separators.
    const char *sep = std::strpbrk(r.name, "./-");
    if (sep && std::strpbrk(sep + 1, "./-") && pattern_match(dmy_date_pattern, r.name)) {
        size_t dn = std::strcspn(r.name, "./-");
        char d[4] = {};
        if (dn > 2) return false;
        std::memcpy(d, r.name, dn);
        // The general reading gives the day in the nominative first; the
        // day is read again in the case the words before it ask for.
        val *all = date_words(r.name, "dmy");
        if (!all) return false;
        val *month_and_year = list_tail(all);
        list_set_tail(all, nullptr);
        value_release(all);
        add_ordinal(r.out, d, day_flags(r.token));
        words_append(r.out, month_and_year);
        return true;
    }
    return false;
}

bool read_roman(reader &r) {
    size_t n = std::strlen(r.name);
    if (n == 0 || n > 7 || !r.prev || *token_punc(r.prev)) return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::strchr("IVXLC", r.name[i])) return false;
    word_view who(r.prev);
    if (who.n < 2 || !is_upper(static_cast<unsigned char>(who.text[0])) ||
        !is_lower_letter(static_cast<unsigned char>(who.text[1])))
        return false;
    for (size_t i = 0; i < who.n; ++i)
        if (!is_letter(static_cast<unsigned char>(who.text[i]))) return false;
    int64_t v = roman_value(r.name);
    if (v < 1 || v > kMaxRegnal) return false;
    char digits[4];
    digits[0] = static_cast<char>('0' + v / 10);
    digits[1] = static_cast<char>('0' + v % 10);
    digits[2] = 0;
    const char *d = v < 10 ? digits + 1 : digits;
    grammar_flags g =
        (suffix_kinds(who.folded) & rsuffix::kFemale) ? gf::kFeminine : gf::kMasculine;
    add_ordinal(r.out, d, g | gf::kNominative);
    return true;
}

// The token is "klukkan", written out or as its abbreviation ("kl.").
bool says_klukkan(const item *t) {
    word_view w(t);
    char klukkan[kNameMax];
    const reading_abbreviation *a = abbreviation_of(w);
    last_word(a ? a->reading[0] : w.folded, klukkan);
    return std::strcmp(klukkan, "klukkan") == 0;
}

// The end of a range of clock times written apart: "frá kl. 11 til 22" and
// "kl. 9 til 17.30" read the second time as a clock time too, although
// "til" stands between it and "klukkan".
bool ends_clock_range(const item *number) {
    const item *til = item_prev(number);
    if (!til || *token_punc(til) || !word_view(til).is("til")) return false;
    const item *first = item_prev(til);
    if (!first || *token_punc(first) || !is_number(word_view(first).text)) return false;
    const item *kl = item_prev(first);
    return kl && !*token_punc(kl) && says_klukkan(kl);
}

// "kl. 14.30": a clock time written with a dot after "klukkan".
bool read_dotted_time(reader &r) {
    const char *dot = std::strchr(r.name, '.');
    if (!dot || !r.prev || *token_punc(r.prev)) return false;
    size_t hn = static_cast<size_t>(dot - r.name);
    if (hn < 1 || hn > 2 || std::strlen(dot + 1) != 2 || !all_digits(r.name, hn) ||
        !all_digits(dot + 1))
        return false;
    if (!says_klukkan(r.prev) && !ends_clock_range(r.token)) return false;
    char h[3] = {r.name[0], hn == 2 ? r.name[1] : '\0', 0};
    if (small_value(h) > 24 || small_value(dot + 1) > 59) return false;
    words_append(r.out, time_words(r.name));
    return true;
}

// "1/2", "3/4": a fraction of small numbers.
bool read_fraction(reader &r) {
    const char *slash = std::strchr(r.name, '/');
    if (!slash || slash - r.name != 1 || std::strlen(slash + 1) != 1) return false;
    char n[2] = {r.name[0], 0}, d[2] = {slash[1], 0};
    if (!all_digits(n) || !all_digits(d) || n[0] == '0' || d[0] < '2' || n[0] >= d[0]) return false;
    if (d[0] == '2') {
        words_add(r.out, L9("hálfur"));  // n < d, so only 1/2
        return true;
    }
    words_append(r.out, cardinal_words(n, 0));
    add_ordinal(r.out, d, n[0] == '1' ? 0 : gf::kPlural);
    return true;
}

bool read_number(reader &r) {
    const char *s = r.name;
    size_t n = std::strlen(s);
    word_view before(r.prev);
    const bool joined_before = r.prev && !*token_punc(r.prev);
    if (!is_digit(static_cast<unsigned char>(*s)) && *s != '+' && *s != '-') return false;
    if (is_country_code(s) && r.next && all_digits(word_view(r.next).text)) {
        words_add(r.out, L9("plús"));
        words_append(r.out, digit_words(s + 1));
        return true;
    }
    // "3ja herbergja": a genitive written with its ending.
    if (n == 3 && (s[0] == '2' || s[0] == '3') && s[1] == 'j' && s[2] == 'a') {
        words_add(r.out, s[0] == '2' ? "tveggja" : L9("þriggja"));
        return true;
    }
    if (n == 3 && s[0] == '4' && s[1] == 'r' && s[2] == 'a') {
        words_add(r.out, L9("fjögurra"));
        return true;
    }
    // "Suðurlandsbraut 4a": a house number with a letter.
    if (n >= 2 && n <= 4 && joined_before && is_street(before) && all_digits(s, n - 1) &&
        is_lower_letter(static_cast<unsigned char>(s[n - 1]))) {
        char d[4] = {};
        std::memcpy(d, s, n - 1);
        words_append(r.out, number_words(d, gf::kNeuter));
        words_append(r.out, spell_out(s + n - 1));
        return true;
    }
    if (!is_number(s)) return false;
    const bool digits = all_digits(s, n);
    // Telephone numbers: seven digits, or three and four after a cue.
    if (digits && n == 7 && phone_digits_start(s)) {
        add_phone(r.out, s);
        return true;
    }
    if (digits && n == 3 && phone_digits_start(s) && r.next && !*token_punc(r.token)) {
        word_view after(r.next);
        if (after.n == 4 && all_digits(after.text) && phone_cue_before(r.token)) {
            words_append(r.out, digit_words(s));
            return true;
        }
    }
    if (digits && n == 4 && joined_before && before.n == 3 && all_digits(before.text) &&
        phone_digits_start(before.text) && phone_cue_before(r.prev)) {
        add_pairs(r.out, s, 4);
        return true;
    }
    if (digits && n == 10 && is_kennitala(s) && r.prev && (tags_of(before) & rtag::kKennitala)) {
        add_pairs(r.out, s, 10);
        return true;
    }
    // A number ending a sentence: "... og í Kópavogi 39.810. Meðalaldur".
    if (ends_sentence_before_capital(r.token) && integer_with_dot(s)) {
        grammar_flags f = 0;
        if (!count_flags(r.token, s, &f)) f = number_context(r.token);
        words_append(r.out, number_words(s, f & ~gf::kOrdinal));
        return true;
    }
    // An ordinal before a noun the layer knows.
    if (*token_punc(r.token) == '.' && digits && r.next) {
        grammar_flags f;
        if (ordinal_flags(r.token, r.next, &f)) {
            add_ordinal(r.out, s, f);
            consume_dot(r.token);
            return true;
        }
        return false;
    }
    // "frá kl. 11 til 22": an hour, read as "klukkan" reads it.
    grammar_flags counted_flags = 0;
    const bool counts = count_flags(r.token, s, &counted_flags);
    if (digits && n <= 2 && small_value(s) <= 24 && !counts && ends_clock_range(r.token)) {
        words_append(r.out, number_words(s, gf::kNeuter | gf::kNominative));
        return true;
    }
    // House numbers after a street name (unless a unit or a noun follows:
    // "Í Borg 2 bílar").
    if (digits && n <= 3 && joined_before && is_street(before) && !counts) {
        words_append(r.out, number_words(s, gf::kNeuter));
        return true;
    }
    // A year after a month name.
    if (is_year(s) && joined_before && (tags_of(before) & (rtag::kMonth | rtag::kYear))) {
        words_append(r.out, number_words(s, gf::kMayBeYear | gf::kNeuter));
        return true;
    }
    // A spaced range or score: "5 - 13", "2 - 1".
    const item *dash_after = (r.next && is_dash(word_view(r.next).text)) ? r.next : nullptr;
    const item *dash_before = (r.prev && is_dash(before.text)) ? r.prev : nullptr;
    if ((dash_after && item_next(dash_after) && is_number(word_view(item_next(dash_after)).text)) ||
        (dash_before && item_prev(dash_before) &&
         is_number(word_view(item_prev(dash_before)).text))) {
        const item *first = dash_after ? r.token : item_prev(dash_before);
        const item *last = dash_after ? item_next(dash_after) : r.token;
        if (game_points(word_view(first).text) && game_points(word_view(last).text) &&
            score_cue_near(first, last)) {
            add_number(r.out, s, gf::kNeuter);
            return true;
        }
    }
    if (const reading_unit *u = unit_of(counted(r.token)); u && has_cents(s) && *u->money) {
        words_append(r.out, money_words(s, u->money));
        return true;
    }
    if (counts) {
        add_number(r.out, s, counted_flags);
        return true;
    }
    // Millions and milliards: the scale noun agrees with its count
    // ("21.000.000" "tuttugu og ein milljón"), and the count takes the case.
    size_t digit_count = 0;
    for (const char *p = s; *p && *p != ','; ++p)
        digit_count += is_digit(static_cast<unsigned char>(*p));
    if (digit_count >= 7 && digit_count <= 12 && !std::strchr(s, ',')) {
        governor g = governing(r.token);
        grammar_flags base = number_context(r.token);
        if (base & gf::kMayBeYear) base = 0;
        const grammar_flags c = unit_case(g);
        add_number(r.out, s, (base & ~gf::kCase) | (c ? c : (base & gf::kCase)));
        return true;
    }
    return false;
}

// Takes quotation marks and brackets off the ends of the token's name; the
// punctuation held inside them goes to the front of "punc".
void clean_token(item *token) {
    const char *name = token_name(token);
    size_t n = std::strlen(name);
    size_t start = 0;
    while (start < n && is_wrapper(static_cast<unsigned char>(name[start]))) ++start;
    size_t end = n;
    bool wrapped = start > 0;
    while (end > start && (is_wrapper(static_cast<unsigned char>(name[end - 1])) ||
                           is_postpunctuation(static_cast<unsigned char>(name[end - 1])))) {
        if (is_wrapper(static_cast<unsigned char>(name[end - 1]))) wrapped = true;
        --end;
    }
    if (!wrapped) return;
    // Punctuation from the cut-off end, in order, then the old "punc".
    const char *punc = token_punc(token);
    size_t pn = std::strlen(punc);
    char *moved = static_cast<char *>(mem_alloc(static_cast<int64_t>(n - end + pn + 1), 1));
    size_t k = 0;
    for (size_t i = end; i < n; ++i)
        if (is_postpunctuation(static_cast<unsigned char>(name[i]))) moved[k++] = name[i];
    std::memcpy(moved + k, punc, pn + 1);
    char *clean =
        string_slice(name, static_cast<int64_t>(start), static_cast<int64_t>(end - start));
    item_set_feature_string(token, "name", clean);
    item_set_feature_string(token, "punc", moved);
    mem_free(clean);
    mem_free(moved);
}

}  // namespace

bool reading_layer_on(const item *token) {
    if (!token || item_has_feature(token, "interpret-as")) return false;
    const utterance *utt = item_utterance(token);
    if (!utt || !utt->features) return true;
    return std::strcmp(featureset_string_default(utt->features, kReadingRulesFeature, ""),
                       kSeedRules) != 0;
}

bool reading_layer_words(item *token, val **words) {
    *words = nullptr;
    clean_token(token);
    reader r{token, token_name(token), {}, item_prev(token), item_next(token)};
    bool claimed = false;
    if (!*r.name) {
        claimed = true;  // quotation marks or brackets alone: nothing to say
    } else {
        unsigned char c = static_cast<unsigned char>(r.name[0]);
        if (c == '-')
            claimed = read_dash(r) || read_number_with_unit(r) || read_number(r);
        else if (is_digit(c) || c == '+')
            claimed = read_dotted_time(r) || read_dates(r) || read_range(r) ||
                      read_colon_score(r) || read_fraction(r) || read_number_with_unit(r) ||
                      read_number(r);
        else
            claimed = read_unit(r) || read_abbreviation(r) || read_roman(r);
    }
    if (claimed)
        *words = words_take(r.out);
    else
        value_release(words_take(r.out));
    return claimed;
}

int reading_layer_boundary(const item *token) {
    // The punctuation as written: before the layer or the general rules
    // took a dot for an ordinal or an abbreviation.
    const char *p =
        item_has_feature(token, "origpunc") ? token_feature(token, "origpunc") : token_punc(token);
    const size_t pn = std::strlen(p);
    if (pn == 0 || p[0] != '.') return -1;
    word_view self(token);
    if (self.empty()) return -1;
    bool may_end;
    int day = 0, month = 0;
    char number[kNameMax];
    bool after_scale;
    range_parts rp;
    if (find_unit(self.text) && number_before_unit(token, number, &after_scale)) {
        may_end = true;
    } else if (const reading_abbreviation *a = abbreviation_of(self)) {
        may_end = a->may_end_sentence;
    } else if (day_month(self.text, &day, &month) ||
               (split_range(self.text, &rp) && rp.a_ordinal)) {
        may_end = true;
    } else if (!item_has_feature(token, "origpunc") && ends_sentence_before_capital(token) &&
               integer_with_dot(self.text)) {
        return 1;
    } else {
        return -1;
    }
    if (pn > 1) return std::strchr(".!?", p[pn - 1]) ? 1 : 0;
    return may_end && dot_may_end(token) ? 1 : 0;
}

}  // namespace lumi
