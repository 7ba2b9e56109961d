// Ordinal numbers: stems with weak adjective endings, "annar", hundreds and
// scale nouns turned ordinal, and the context that chooses the form.
#include "lang/ordinals.h"

#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "lang/latin9_literal.h"
#include "lang/letters.h"
#include "lang/token_features.h"
#include "lang/wordlist.h"

namespace lumi {

namespace {

// Stems by value 0-19 (2 is "annar", below).
constexpr const char *kStems[20] = {L9("núllt"),   L9("fyrst"),    nullptr,        L9("þriðj"),
                                    L9("fjórð"),   L9("fimmt"),    L9("sjött"),    L9("sjöund"),
                                    L9("áttund"),  L9("níund"),    L9("tíund"),    L9("elleft"),
                                    L9("tólft"),   L9("þrettánd"), L9("fjórtánd"), L9("fimmtánd"),
                                    L9("sextánd"), L9("sautjánd"), L9("átjánd"),   L9("nítjánd")};

// Stems of the tens 20-90, by the tens digit.
constexpr const char *kTensStems[10] = {nullptr,      nullptr,       L9("tuttug"), L9("þrítug"),
                                        L9("fertug"), L9("fimmtug"), L9("sextug"), L9("sjötug"),
                                        L9("áttug"),  L9("nítug")};

// These three sets share the index from ending_choice: the stem "fyrst" becomes "fyrsti", "fyrsta"
// or "fyrstu".
constexpr const char *kUnitEndings[3] = {"i", "a", "u"};
constexpr const char *kTensEndings[3] = {"asti", "asta", "ustu"};
// The stem changes to "hundruð" only before "ustu", so this must be indexed with the same choice
// as kTensEndings.
constexpr const char *kHundredStems[3] = {L9("hundrað"), L9("hundrað"), L9("hundruð")};

// "annar": singular then plural; masculine, feminine, neuter; four cases.
constexpr const char *kSecond[2][3][4] = {
    {{"annar", "annan", L9("öðrum"), "annars"},
     {L9("önnur"), L9("aðra"), "annarri", "annarrar"},
     {L9("annað"), L9("annað"), L9("öðru"), "annars"}},
    {{L9("aðrir"), L9("aðra"), L9("öðrum"), "annarra"},
     {L9("aðrar"), L9("aðrar"), L9("öðrum"), "annarra"},
     {L9("önnur"), L9("önnur"), L9("öðrum"), "annarra"}},
};

// Nouns after an ordinal and the flags they give it (the ordinal bit added).
constexpr agreement_entry kOrdinalNouns[] = {
    {L9("öld"), 0x2020},     {"aldar", 0x8020},      {L9("öldin"), 0x1020},  {L9("öldina"), 0x2020},
    {L9("öldinni"), 0x4020}, {"aldarinnar", 0x8020}, {L9("mínútu"), 0x4020}, {L9("sæti"), 0x4040},
    {L9("hæð"), 0x1020},     {nullptr, 0},
};

// First, second or third member of a three-way ending set.
int ending_choice(grammar_flags f) {
    // Plural is tested first because it takes the third ending whatever the gender or case; a
    // neuter singular likewise ignores case.
    if (f & gf::kPlural) return 2;
    if (f & gf::kNeuter) return 1;
    grammar_flags c = f & gf::kCase;
    bool feminine = f & gf::kFeminine;
    // No case at all counts as nominative. A masculine then moves from 0 to 1 in the other cases,
    // a feminine from 1 to 2.
    if (c == 0 || (c & gf::kNominative)) return feminine ? 1 : 0;
    return feminine ? 2 : 1;
}

// One word made of a stem and an ending.
void add_joined(word_list &w, const char *stem, const char *ending) {
    char word[48];
    size_t a = std::strlen(stem), b = std::strlen(ending);
    // Stem and ending may fill at most 47 bytes plus the terminator; a longer word is left out
    // without notice.
    if (a + b >= sizeof(word)) return;
    std::memcpy(word, stem, a);
    std::memcpy(word + a, ending, b + 1);
    words_add(w, word);
}

// Declared ahead because grouped and dispatch call each other; the recursion ends since each tail
// is shorter than its number.
val *dispatch(const char *d, size_t n, grammar_flags f);

val *one_digit(char c, grammar_flags f) {
    word_list w;
    if (c < '0' || c > '9') return nullptr;
    // The stem table holds null for 2, so "annar" must branch off before add_joined measures the
    // stem.
    if (c == '2') {
        words_add(w, kSecond[(f & gf::kPlural) ? 1 : 0][gender_index(f)][case_index(f)]);
    } else {
        add_joined(w, kStems[c - '0'], kUnitEndings[ending_choice(f)]);
    }
    return words_take(w);
}

// Null or a leading "og" in the result tells the callers that the word before it must be ordinal
// too; "21" starts with its own ordinal ten, so that word stays a plain noun.
val *two_digits(const char *d, grammar_flags f) {
    char a = d[0], b = d[1];
    word_list w;
    if (a < '0' || a > '9' || b < '0' || b > '9') return nullptr;
    if (a == '0') {
        // "00" has no words of its own: the hundred or scale noun before it closes the number.
        if (b == '0') return nullptr;
        words_add(w, "og");
        words_append(w, one_digit(b, f));
        return words_take(w);
    }
    if (a == '1') {
        if (f & gf::kContinued) words_add(w, "og");
        add_joined(w, kStems[10 + (b - '0')], kUnitEndings[ending_choice(f)]);
        return words_take(w);
    }
    if (b == '0') {
        if (f & gf::kContinued) words_add(w, "og");
        add_joined(w, kTensStems[a - '0'], kTensEndings[ending_choice(f)]);
        return words_take(w);
    }
    // Both parts are inflected and no "og" leads, even in a continued number: "21" gives
    // "tuttugasti" "og" "fyrsti".
    add_joined(w, kTensStems[a - '0'], kTensEndings[ending_choice(f)]);
    words_add(w, "og");
    words_append(w, one_digit(b, f));
    return words_take(w);
}

// "105" gives "hundraðasti" "og" "fimmti", while "121" keeps the hundred as a noun before
// "tuttugasti" "og" "fyrsti".
val *three_digits(const char *d, grammar_flags f) {
    char a = d[0];
    if (a == '0') return two_digits(d + 1, f | gf::kContinued);
    val *rest = two_digits(d + 1, f | gf::kContinued);
    word_list w;
    // With nothing after the hundred, it is the last numeral of a longer number, so "og" goes
    // before it.
    if (!rest && (f & gf::kContinued)) words_add(w, "og");
    // A leading 1 is spoken only on request or inside a longer number: "100" alone is just
    // "hundraðasti".
    if (!(a == '1' && !(f & (gf::kSayOne | gf::kContinued))))
        words_append(w, digit_word(a, gf::kNeuter));
    if (!rest || list_starts_with(rest, "og"))
        add_joined(w, kHundredStems[ending_choice(f)], kTensEndings[ending_choice(f)]);
    else
        words_add(w, noun_form(hundred_noun, a == '1' ? 0 : gf::kPlural));
    words_append(w, rest);
    return words_take(w);
}

// 1100-1999: "ellefu" ... "nítján", then hundreds.
val *hundreds(const char *d, grammar_flags f) {
    char count[3] = {d[0], d[1], 0};
    word_list w;
    words_append(w, cardinal_words(count, gf::kNeuter));
    // The last two digits are read before the hundred is added, since they decide its form: "1905"
    // gives "nítján" "hundraðasti" "og" "fimmti", but "1921" needs the cardinal hundred.
    val *rest = two_digits(d + 2, f | gf::kContinued);
    if (rest && !list_starts_with(rest, "og"))
        words_append(w, cardinal_words("100", gf::kPlural));
    else
        words_append(w, three_digits("100", f));
    words_append(w, rest);
    return words_take(w);
}

// Splits off the leading group and lets dispatch read the rest: "2005" becomes "2" and "005",
// giving "tvö" "þúsundasti" "og" "fimmti".
val *grouped(const char *d, size_t n, grammar_flags f) {
    // The head takes one to three digits so that the tail is a multiple of three: 7 digits split
    // into 1 and 6.
    size_t head_n = (n - 1) % 3 + 1;
    size_t tail_n = n - head_n;
    char head[4] = {};
    std::memcpy(head, d, head_n);
    val *tail = dispatch(d + head_n, tail_n, f | gf::kContinued);
    // An empty inner group must not name its scale, so only the tail is read.
    if (std::strcmp(head, "000") == 0) return tail;
    // A tail of 3, 6 or 9 digits selects entry 0, 1 or 2; dispatch's limit of 12 digits keeps the
    // index in that range.
    const number_noun &noun = scale_nouns[tail_n / 3 - 1];
    word_list w;
    // A bare "1" is left unsaid, so "1000" is just "þúsundasti", but a padded "001" is spoken. The
    // count gets the continued flag only when no tail follows it.
    if (std::strcmp(head, "1") != 0)
        words_append(w, cardinal_words(head, (tail ? 0 : (f & gf::kContinued)) | noun.flags));
    if (tail && !list_starts_with(tail, "og")) {
        bool singular = std::strcmp(head, "001") == 0 || std::strcmp(head, "1") == 0;
        words_add(w, noun_form(noun, singular ? 0 : gf::kPlural));
    } else {
        add_joined(w, noun.forms[1], kTensEndings[ending_choice(f)]);
    }
    words_append(w, tail);
    return words_take(w);
}

val *dispatch(const char *d, size_t n, grammar_flags f) {
    if (n == 0) return nullptr;
    if (n == 1) return one_digit(d[0], f);
    if (n == 2) return two_digits(d, f);
    if (n == 3) return three_digits(d, f);
    // 1000 to 1099 fail the second test and are read by grouped as thousands.
    if (n == 4 && d[0] == '1' && d[1] != '0') return hundreds(d, f);
    if (n <= 12) return grouped(d, n, f);
    char *all = string_slice(d, 0, static_cast<int64_t>(n));
    val *words = digit_words(all);
    mem_free(all);
    return words;
}

}  // namespace

// The whole string is checked first, so a sign, dot or comma anywhere gives null rather than a
// partial reading; an empty string gives null as well.
val *ordinal_words(const char *digits, grammar_flags flags) {
    if (!digits) return nullptr;
    for (const char *p = digits; *p; ++p)
        if (*p < '0' || *p > '9') return nullptr;
    return dispatch(digits, std::strlen(digits), flags);
}

// Only the ordinal path cleans the digits here; the cleaned copy is freed once the words are
// built.
val *number_words(const char *digits, grammar_flags flags) {
    if (!(flags & gf::kOrdinal)) return cardinal_number_words(digits, flags);
    char *clean = clean_digits(digits);
    val *words = ordinal_words(clean, flags);
    mem_free(clean);
    return words;
}

grammar_flags ordinal_context(const item *token) {
    const char *punc = token_punc(token);
    const item *next = item_next(token);
    // The next word is consulted only when nothing, or just the ordinal's own dot, stands between
    // it and the number.
    if ((!*punc || std::strcmp(punc, ".") == 0) && next) {
        char *folded = fold_letters(token_name(next));
        grammar_flags flags = 0;
        for (const agreement_entry *e = kOrdinalNouns; e->word; ++e)
            if (folded && std::strcmp(e->word, folded) == 0) flags = e->flags;
        mem_free(folded);
        if (flags) return flags | gf::kOrdinal;
    }
    const item *prev = item_prev(token);
    // With no known noun, both results carry the ordinal bit and differ only in 0x2000 against
    // 0x1000, the bits that separate "öldina" from "öldin" above. The first needs a preceding
    // token without punctuation.
    if (prev && !*token_punc(prev)) return 0x2012;
    return 0x1012;
}

}  // namespace lumi
