// Icelandic cardinal numbers, decimals, years in hundreds, money and the
// context that chooses a number's form.
#include "lang/cardinals.h"

#include <cstring>

#include "core/val.h"
#include "lang/latin9_literal.h"
#include "lang/letters.h"
#include "lang/token_features.h"
#include "lang/wordlist.h"

namespace lumi {

namespace {

// ---- word tables ------------------------------------------------------------

// 1-4: masculine, feminine, neuter; each nominative, accusative, dative, genitive.
constexpr const char *kGendered[4][3][4] = {
    {{L9("einn"), L9("einn"), L9("einum"), L9("eins")},
     {L9("ein"), L9("eina"), L9("einni"), L9("einnar")},
     {L9("eitt"), L9("eitt"), L9("einu"), L9("eins")}},
    {{L9("tveir"), L9("tvo"), L9("tveimur"), L9("tveggja")},
     {L9("tvær"), L9("tvær"), L9("tveimur"), L9("tveggja")},
     {L9("tvö"), L9("tvö"), L9("tveimur"), L9("tveggja")}},
    {{L9("þrír"), L9("þrjá"), L9("þremur"), L9("þriggja")},
     {L9("þrjár"), L9("þrjár"), L9("þremur"), L9("þriggja")},
     {L9("þrjú"), L9("þrjú"), L9("þremur"), L9("þriggja")}},
    {{L9("fjórir"), L9("fjóra"), L9("fjórum"), L9("fjögurra")},
     {L9("fjórar"), L9("fjórar"), L9("fjórum"), L9("fjögurra")},
     {L9("fjögur"), L9("fjögur"), L9("fjórum"), L9("fjögurra")}},
};

// The plural of "einn", used when the flags have gf::kPlural.
constexpr const char *kPluralOne[3][4] = {
    {L9("einir"), L9("eina"), L9("einum"), L9("einna")},
    {L9("einar"), L9("einar"), L9("einum"), L9("einna")},
    {L9("ein"), L9("ein"), L9("einum"), L9("einna")},
};

// Indexed by digit minus one, so it covers 1 to 4. digit_word ignores gender and case when it
// picks from here, and with this flag set 5 to 9 still come from kFiveToNine.
constexpr const char *kMultiplicative[4] = {L9("einu"), L9("tvisvar"), L9("þrisvar"), L9("fjórum")};

constexpr const char *kFiveToNine[5] = {L9("fimm"), L9("sex"), L9("sjö"), L9("átta"), L9("níu")};

// Indexed by the second digit of a number from 10 to 19: "13" takes entry 3, "þrettán".
constexpr const char *kTeens[10] = {L9("tíu"),     L9("ellefu"),  L9("tólf"),   L9("þrettán"),
                                    L9("fjórtán"), L9("fimmtán"), L9("sextán"), L9("sautján"),
                                    L9("átján"),   L9("nítján")};

// Index 2-9.
constexpr const char *kTens[10] = {nullptr,        nullptr,       L9("tuttugu"), L9("þrjátíu"),
                                   L9("fjörutíu"), L9("fimmtíu"), L9("sextíu"),  L9("sjötíu"),
                                   L9("áttatíu"),  L9("níutíu")};

// Four singular forms, then four plural ones. The flags are 0 because digit_word picks by case and
// number and zero has no gender forms.
constexpr number_noun kZeroNoun = {{L9("núll"), L9("núll"), L9("núlli"), L9("núlls"), L9("núll"),
                                    L9("núll"), L9("núllum"), L9("núlla")},
                                   0};

constexpr const char *kAnd = "og";
constexpr const char *kMinus = L9("mínus");
constexpr const char *kPlus = L9("plús");
constexpr const char *kComma = "komma";
constexpr const char *kExponent = "e";

// ---- money --------------------------------------------------------------------

struct currency_row {
    const char *symbol;
    // Its flags also give the amount its gender, as in "tvær evrur" but "tvö pund".
    number_noun main;
    number_noun sub_after_main;  // forms[0] null: no sub-unit
    // Used when the main unit is left out, so the sub-unit has to name the currency itself:
    // "fimmtíu evrusent" against "tvær evrur og fimmtíu sent".
    number_noun sub_alone;
};

constexpr number_noun kSent = {
    {"sent", "sent", "senti", "sents", "sent", "sent", "sentum", "senta"}, gf::kNeuter};
constexpr number_noun kPens = {{"pens", "pens", "pens", "pens", "pens", "pens", "pens", "pens"},
                               gf::kNeuter};
constexpr number_noun kEyrir = {
    {"eyrir", "eyri", "eyri", "eyris", "aurar", "aura", "aurum", "aura"}, gf::kMasculine};
// The null forms[0] is what money_words tests before it reads decimals as a sub-unit. The end row
// of kCurrencies uses it as a filler.
constexpr number_noun kNoNoun = {{}, 0};

constexpr currency_row kCurrencies[] = {
    {L9("€"),
     {{"evra", "evru", "evru", "evru", "evrur", "evrur", "evrum", "evra"}, gf::kFeminine},
     kSent,
     {{"evrusent", "evrusent", "evrusenti", "evrusents", "evrusent", "evrusent", "evrusentum",
       "evrusenta"},
      gf::kNeuter}},
    {"$",
     {{"dalur", "dal", "dal", "dals", "dalir", "dali", L9("dölum"), "dala"}, gf::kMasculine},
     kSent,
     kSent},
    {L9("£"),
     {{"pund", "pund", "pundi", "punds", "pund", "pund", "pundum", "punda"}, gf::kNeuter},
     kPens,
     kPens},
    {L9("¥"),
     {{"jen", "jen", "jeni", "jens", "jen", "jen", "jenum", "jena"}, gf::kNeuter},
     kNoNoun,
     kNoNoun},
    {"kr",
     {{L9("króna"), L9("krónu"), L9("krónu"), L9("krónu"), L9("krónur"), L9("krónur"), L9("krónum"),
       L9("króna")},
      gf::kFeminine},
     kEyrir,
     kEyrir},
    {nullptr, kNoNoun, kNoNoun, kNoNoun},
};

// The symbol must match a row exactly. The result points into the static table, so it is not
// freed; null means an unknown or missing symbol.
const currency_row *find_currency(const char *symbol) {
    if (!symbol) return nullptr;
    for (const currency_row *row = kCurrencies; row->symbol; ++row)
        if (std::strcmp(row->symbol, symbol) == 0) return row;
    return nullptr;
}

// ---- context tables -----------------------------------------------------------

// Words whose form is ambiguous, chosen by the number's last integer digit.
constexpr agreement_entry kAfterOne[] = {
    {L9("mánuði"), gf::kDatMasc}, {L9("króna"), gf::kNomFem}, {"evra", gf::kNomFem},
    {L9("gráða"), gf::kNomFem},  {"tomma", gf::kNomFem},     {nullptr, 0},
};
// The same spelling stands for different forms: after 21, "króna" is nominative singular
// (kAfterOne), after 5 it is genitive plural. The null word ends the table.
constexpr agreement_entry kAfterOther[] = {
    {L9("mánuði"), gf::kAccMasc}, {L9("mánuðina"), gf::kAccMasc}, {L9("króna"), gf::kGenFem}, {"evra", gf::kGenFem},
    {L9("gráða"), gf::kGenFem},  {"tomma", gf::kGenFem},        {nullptr, 0},
};

// A number after one of these may be read in hundreds; one after a word of kCountWords is read as
// a plain cardinal, so "númer 1984" starts with a thousand.
constexpr const char *kYearWords[] = {L9("árið"), L9("árinu"), L9("ársins"), L9("árin"), nullptr};
constexpr const char *kCountWords[] = {L9("númer"), "klukkan", nullptr};
constexpr const char *kConnectives[] = {"og", "til", L9("eða"), nullptr};

struct scale_abbreviation {
    const char *text;
    int noun;  // index into scale_nouns
};
// Entry 0 of scale_nouns, the noun that cardinal_n uses for thousands, has no abbreviation here.
constexpr scale_abbreviation kScaleAbbreviations[] = {
    {L9("mljó"), 1}, {"mlja", 2}, {L9("bljó"), 3}, {"blja", 4}, {nullptr, 0}};

// The word must not be null; both callers test that first. The result points into scale_nouns.
const number_noun *scale_abbreviation_noun(const char *word) {
    for (const scale_abbreviation *a = kScaleAbbreviations; a->text; ++a)
        if (std::strcmp(a->text, word) == 0) return &scale_nouns[a->noun];
    return nullptr;
}

// Returns 0 for a word that is not in the table, so an entry with flags 0 would look the same as a
// missing one.
grammar_flags table_flags(const agreement_entry *table, const char *word) {
    for (; table->word; ++table)
        if (std::strcmp(table->word, word) == 0) return table->flags;
    return 0;
}

// An empty text passes; cardinal_words then gets null from cardinal_n, which reads zero digits as
// nothing.
bool all_digits(const char *s) {
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// ---- helpers --------------------------------------------------------------------

val *one_word(const char *word) {
    word_list w;
    words_add(w, word);
    return words_take(w);
}

// Words of `list` with "og" in front.
val *with_and(val *list) {
    word_list w;
    words_add(w, kAnd);
    words_append(w, list);
    return words_take(w);
}

val *cardinal_n(const char *d, size_t n, grammar_flags flags);

// The digits d[0..n) as a terminated copy in a small buffer (n <= 12 here).
struct digit_group {
    char text[16];
    digit_group(const char *d, size_t n) {
        // Leaves room for the terminator, which the strcmp tests on the group need.
        if (n > sizeof(text) - 1) n = sizeof(text) - 1;
        std::memcpy(text, d, n);
        text[n] = 0;
    }
};

// Reads by length: up to three digits directly, 4 to 12 as a leading group, its scale noun and the
// rest by recursion, longer texts digit by digit. Null means there is nothing to say, and callers
// use it to learn whether more words follow. d need not be terminated, since n sets the end.
val *cardinal_n(const char *d, size_t n, grammar_flags flags) {
    word_list w;
    if (n == 0) return nullptr;
    if (n == 1) return digit_word(d[0], flags);
    if (n == 2) {
        char a = d[0], b = d[1];
        // A zero in the tens place puts "og" before the unit even without kContinued: the "05" of
        // 1905 gives "og fimm". Both digits zero give null.
        if (a == '0') {
            if (b == '0') return nullptr;
            return with_and(digit_word(b, flags));
        }
        // One word is enough for 10 to 19 and the round tens. It takes "og" when something was
        // spoken before it: 20 is "tuttugu", 120 is "hundrað og tuttugu".
        if (a == '1' || b == '0') {
            if (flags & gf::kContinued) words_add(w, kAnd);
            words_add(w, a == '1' ? kTeens[b - '0'] : kTens[a - '0']);
            return words_take(w);
        }
        // No "og" in front here, even with kContinued, because it stands between ten and unit: 145
        // is "hundrað fjörutíu og fimm".
        words_add(w, kTens[a - '0']);
        words_add(w, kAnd);
        words_append(w, digit_word(b, flags));
        return words_take(w);
    }
    if (n == 3) {
        char a = d[0];
        if (a == '0') return cardinal_n(d + 1, 2, flags);
        // Read before the hundred is spoken, because whether anything follows decides the
        // inflection and the "og" below. The words are still appended last.
        val *rest = cardinal_n(d + 1, 2, flags | gf::kContinued);
        // The reading layer keeps "hundrað" as it is before a noun, as
        // "þúsund" ("til tvö hundruð barna").
        bool inflect = !rest && !(flags & (gf::kScaleCount | gf::kScaleAgrees));
        // Zero selects the nominative in noun_form.
        grammar_flags hundred_case = inflect ? (flags & gf::kCase) : 0;
        // A round hundred closing a longer number takes the "og": 1200 ends in "og tvö hundruð".
        // In 1250 the "og" falls before "fimmtíu" instead.
        if (!rest && (flags & gf::kContinued)) words_add(w, kAnd);
        // At the start of a number 1 is left unspoken, so 100 is "hundrað". After an earlier part,
        // or with kSayOne, the other branch says "eitt hundrað".
        if (a == '1' && !(flags & (gf::kContinued | gf::kSayOne))) {
            words_add(w, inflect ? noun_form(hundred_noun, flags & (gf::kCase | gf::kPlural)) : hundred_noun.forms[0]);
        } else {
            // The count stays neuter nominative whatever case was asked for; the case goes to the
            // noun alone.
            words_append(w, digit_word(a, gf::kNeuter));
            words_add(w, noun_form(hundred_noun, hundred_case | (a == '1' ? 0 : gf::kPlural)));
        }
        words_append(w, rest);
        return words_take(w);
    }
    if (n <= 12) {
        // Gives the head one to three digits and leaves a tail whose length is a multiple of
        // three: n = 4 splits 1 + 3, n = 5 splits 2 + 3, n = 12 splits 3 + 9.
        size_t head_n = (n - 1) % 3 + 1;
        size_t tail_n = n - head_n;
        digit_group head(d, head_n);
        // Read first, since a null tail means that this scale noun ends the number and may take
        // its case. kContinued tells the tail that words precede it.
        val *tail = cardinal_n(d + head_n, tail_n, flags | gf::kContinued);
        // An empty group is skipped along with its noun: 1000005 goes from the million straight to
        // "og fimm". The test knows only "000", the shape of inner groups; a first group of "0" or
        // "00" would be spoken, so leading zeros should be dropped before the call.
        if (std::strcmp(head.text, "000") == 0) return tail;
        bool singular = std::strcmp(head.text, "001") == 0 || std::strcmp(head.text, "1") == 0;
        const bool agrees = flags & gf::kScaleAgrees;
        // Replaces the exact test for one: 21 and 101 make the noun singular, 11 and 111 keep it
        // plural.
        if (agrees) singular = head.text[head_n - 1] == '1' && (head_n < 2 || head.text[head_n - 2] != '1');
        // Tails of 3, 6 and 9 digits select entries 0, 1 and 2.
        const number_noun &noun = scale_nouns[tail_n / 3 - 1];
        // "þúsund" before a noun stays as it is when the number agrees:
        // "þremur þúsund krónum".
        grammar_flags noun_case = tail || (agrees && tail_n == 3) ? 0 : (flags & gf::kCase);
        // When a tail follows, the count gets neither case nor "og". When the noun is last,
        // kContinued is passed on: in 1200000 the inner group 200 gives "og tvö hundruð" before
        // its noun. The noun's own flags are added in the call below.
        grammar_flags count_flags = tail ? 0 : (flags & (agrees ? gf::kContinued | gf::kCase : gf::kContinued));
        words_append(w, cardinal_n(head.text, head_n, count_flags | noun.flags));
        words_add(w, noun_form(noun, noun_case | (singular ? 0 : gf::kPlural)));
        words_append(w, tail);
        return words_take(w);
    }
    // Above 12 digits the flags are dropped: digits are spoken one at a time in the masculine
    // nominative, zeros included.
    for (size_t i = 0; i < n; ++i) words_append(w, digit_word(d[i], 0));
    return words_take(w);
}

// The integer part's value is above zero: one of its digits is not 0.
bool has_nonzero_digit(const char *s) {
    // Looks at the characters instead of converting them, so a long amount cannot overflow.
    for (; *s; ++s)
        if (*s >= '1' && *s <= '9') return true;
    return false;
}

}  // namespace


grammar_flags agreement_flags(const char *folded_word) {
    for (int i = 0; i < agreement_words_count; ++i)
        if (std::strcmp(agreement_words[i].word, folded_word) == 0) return agreement_words[i].flags;
    return 0;
}

// ---- flags ----------------------------------------------------------------------------

int case_index(grammar_flags flags) {
    // Without a case bit the result is the nominative too.
    switch (flags & gf::kCase) {
        case gf::kAccusative:
            return 1;
        case gf::kDative:
            return 2;
        case gf::kGenitive:
            return 3;
        default:
            return 0;
    }
}

int gender_index(grammar_flags flags) {
    // No gender bit, or several at once, gives the masculine, which is why digits read with flags
    // 0 come out as "einn", "tveir".
    switch (flags & gf::kGender) {
        case gf::kFeminine:
            return 1;
        case gf::kNeuter:
            return 2;
        default:
            return 0;
    }
}

const char *noun_form(const number_noun &noun, grammar_flags flags) {
    // The plural forms start at index 4, so the dative plural is 4 + 2 = 6.
    return noun.forms[((flags & gf::kPlural) ? 4 : 0) + case_index(flags)];
}

// ---- cardinals -------------------------------------------------------------------------

char *clean_digits(const char *text) {
    // Null is read as an empty text and still gives a new, empty string. "007" becomes "7", "000"
    // becomes "0" and "1.234" becomes "1234"; a zero followed by a non-digit stays, so "0.5"
    // becomes "05".
    const char *p = text ? text : "";
    while (p[0] == '0' && p[1] >= '0' && p[1] <= '9') ++p;
    // The remaining length is enough, because the copy can only drop characters.
    char *out = static_cast<char *>(mem_alloc(static_cast<int64_t>(std::strlen(p)) + 1, 1));
    char *o = out;
    for (; *p; ++p)
        if (*p >= '0' && *p <= '9') *o++ = *p;
    *o = 0;
    return out;
}

// Null for a character that is not a digit. kPlural changes the forms of 0 and 1 alone, and for 1
// it is tested before kMultiplicative, so it wins over it.
val *digit_word(char c, grammar_flags flags) {
    if (c < '0' || c > '9') return nullptr;
    if (c == '0') return one_word(noun_form(kZeroNoun, flags));
    int d = c - '0';
    if (d == 1 && (flags & gf::kPlural))
        return one_word(kPluralOne[gender_index(flags)][case_index(flags)]);
    if (d <= 4) {
        if (flags & gf::kMultiplicative) return one_word(kMultiplicative[d - 1]);
        return one_word(kGendered[d - 1][gender_index(flags)][case_index(flags)]);
    }
    return one_word(kFiveToNine[d - 5]);
}

val *digit_words(const char *text) {
    // Non-digits are skipped and zeros are spoken, in the masculine nominative.
    word_list w;
    for (const char *p = text ? text : ""; *p; ++p)
        if (*p >= '0' && *p <= '9') words_append(w, digit_word(*p, 0));
    return words_take(w);
}

val *cardinal_words(const char *digits, grammar_flags flags) {
    // Strict, unlike cardinal_number_words: one non-digit gives null, and leading zeros are kept.
    // year_words relies on that, since the "05" of 1905 has to yield "og fimm".
    if (!digits || !all_digits(digits)) return nullptr;
    return cardinal_n(digits, std::strlen(digits), flags);
}

val *cardinal_number_words(const char *digits, grammar_flags flags) {
    char *clean = clean_digits(digits);
    val *words;
    // Both texts have four digits, so strcmp orders them as numbers. The test runs on the cleaned
    // text, so "1.984" counts as 1984. The range is the same one year_words accepts, which keeps
    // the two functions from calling each other without end.
    if ((flags & gf::kMayBeYear) && std::strlen(clean) == 4 && std::strcmp(clean, "1100") >= 0 &&
        std::strcmp(clean, "2000") < 0)
        words = year_words(clean, flags);
    else
        words = cardinal_words(clean, flags);
    mem_free(clean);
    return words;
}

val *year_words(const char *digits, grammar_flags flags) {
    // Years are neuter whatever gender was asked for, and kSayOne makes the year 100 "eitt
    // hundrað".
    grammar_flags year_flags =
        (flags & ~(gf::kMasculine | gf::kFeminine)) | gf::kSayOne | gf::kNeuter;
    // Only a text of exactly four digits is read in hundreds.
    if (!digits || std::strlen(digits) != 4 || !all_digits(digits) || digits[0] != '1' ||
        digits[1] == '0')
        return cardinal_number_words(digits, year_flags);
    // 1984 gives "áttatíu og fjögur", 1905 "og fimm", and 1900 null, so that nothing follows the
    // hundreds.
    val *rest = cardinal_words(digits + 2, year_flags | gf::kContinued);
    digit_group count(digits, 2);
    word_list w;
    words_append(w, cardinal_words(count.text, rest ? 0 : year_flags));
    words_add(w, noun_form(hundred_noun, gf::kPlural | (rest ? (year_flags & gf::kCase) : 0)));
    words_append(w, rest);
    return words_take(w);
}

namespace {

// A decimal number without exponent: signs, integer part, comma, fraction.
void add_decimal(word_list &w, const char *text, grammar_flags flags) {
    // decimal_words has already spoken the signs at the front of the text, so this serves the
    // pieces after an exponent, such as the "-5" of "1e-5".
    for (; *text == '-' || *text == '+'; ++text) words_add(w, *text == '-' ? kMinus : kPlus);
    const char *comma = std::strchr(text, ',');
    if (!comma) {
        words_append(w, cardinal_number_words(text, flags));
        return;
    }
    char *integer = string_slice(text, 0, comma - text);
    // Keeps case and gender but drops kMayBeYear, so the 1984 of "1984,5" is not read in hundreds.
    words_append(w, cardinal_number_words(integer, flags & (gf::kCase | gf::kGender)));
    mem_free(integer);
    words_add(w, kComma);
    const char *fraction = comma + 1;
    size_t n = std::strlen(fraction);
    // A comma at the end is still spoken: "5," is "fimm komma".
    if (n == 0) return;
    // Short fractions are read as one number, "3,14" with "fjórtán". A leading zero would be lost
    // that way, so "3,05" is read as "núll fimm"; "3,0" keeps its single "núll". Four digits or
    // more are also read one by one.
    if (n > 3 || (fraction[0] == '0' && n > 1))
        words_append(w, digit_words(fraction));
    else
        words_append(w, cardinal_number_words(fraction, flags));
}

}  // namespace

val *decimal_words(const char *text, grammar_flags flags) {
    if (!text) return nullptr;
    word_list w;
    for (; *text == '-' || *text == '+'; ++text) words_add(w, *text == '-' ? kMinus : kPlus);
    if (!std::strchr(text, 'e') && !std::strchr(text, 'E')) {
        add_decimal(w, text, flags);
        return words_take(w);
    }
    // With an exponent the parts around it are read without context. Cutting
    // at the first "e" (else "E") and reading both sides the same way comes to
    // cutting at every "e" and "E" in turn, done here without recursion.
    const char *piece = text;
    for (;;) {
        // Length up to the next "e" or "E", or to the end of the text, where the terminator stops
        // the loop.
        size_t n = std::strcspn(piece, "eE");
        char *part = string_slice(piece, 0, static_cast<int64_t>(n));
        add_decimal(w, part, 0);
        mem_free(part);
        if (!piece[n]) break;
        words_add(w, kExponent);
        piece += n + 1;
    }
    return words_take(w);
}

// ---- agreement, scale words, money -------------------------------------------------

grammar_flags number_agreement(const char *text) {
    // Skips signs, zeros and dots in front; the test of *p is needed because strchr also finds the
    // terminator. What remains must be 1, with at most zeros after a comma, to be singular: "1",
    // "01" and "1,00" are, while "21", "0", "1,5" and "0,1" are plural.
    const char *p = text ? text : "";
    while (*p && std::strchr("-+0.", *p)) ++p;
    if (*p != '1') return gf::kPlural;
    ++p;
    if (*p == ',') {
        ++p;
        while (*p == '0') ++p;
    }
    return *p ? gf::kPlural : gf::kSingular;
}

grammar_flags noun_flags(const char *word) {
    if (!word) return 0;
    // An abbreviation shows neither case nor number, so it returns just the noun's own flags.
    if (const number_noun *noun = scale_abbreviation_noun(word)) return noun->flags;
    static constexpr grammar_flags kCaseBits[4] = {gf::kNominative, gf::kAccusative, gf::kDative,
                                                   gf::kGenitive};
    // The first matching form wins. Where a noun spells several forms alike, singular comes before
    // plural and nominative before the other cases.
    for (const number_noun &noun : scale_nouns) {
        for (int number = 0; number < 2; ++number)
            for (int c = 0; c < 4; ++c)
                if (std::strcmp(noun.forms[number * 4 + c], word) == 0)
                    return kCaseBits[c] | noun.flags | (number ? gf::kPlural : gf::kSingular);
    }
    return 0;
}

val *scale_abbreviation_words(const char *abbreviation, grammar_flags agreement) {
    if (!abbreviation) return nullptr;
    const number_noun *noun = scale_abbreviation_noun(abbreviation);
    if (!noun) return nullptr;
    // Singular unless the agreement has kPlural, the opposite default to currency_word.
    return one_word(noun_form(*noun, agreement));
}

val *currency_word(const char *symbol, grammar_flags flags) {
    const currency_row *row = find_currency(symbol);
    if (!row) return nullptr;
    // Plural is the default here: just an explicit kSingular, as number_agreement gives for "1",
    // selects the singular.
    if (!(flags & gf::kSingular)) flags |= gf::kPlural;
    return one_word(noun_form(row->main, flags));
}

// Reads one or two digits after the last comma as a sub-unit: "2,50" with "€" is "tvær evrur og
// fimmtíu sent". Other amounts are read as a decimal followed by the main noun. An unknown symbol
// or a null amount gives null.
val *money_words(const char *amount, const char *symbol) {
    const currency_row *row = find_currency(symbol);
    if (!row || !amount) return nullptr;
    word_list w;
    const char *comma = std::strrchr(amount, ',');
    size_t after = comma ? std::strlen(comma + 1) : 0;
    // A currency without a sub-unit fails this test, so "5,50" with "¥" is "fimm komma fimmtíu
    // jen".
    if (comma && (after == 1 || after == 2) && row->sub_after_main.forms[0]) {
        // A single digit counts tenths, so "2,5" has the cents "50".
        char cents[3] = {comma[1], after == 2 ? comma[2] : '0', 0};
        char *integer = string_slice(amount, 0, comma - amount);
        bool zero_cents = std::strcmp(cents, "00") == 0;
        // The main unit is left out when it is zero and there are cents. With both at zero it
        // stays, so that "0,00" with "kr" is "núll krónur" and not silence.
        bool main_part = has_nonzero_digit(integer) || zero_cents;
        if (main_part) {
            words_append(w, cardinal_number_words(integer, row->main.flags));
            words_add(w, noun_form(row->main, number_agreement(integer)));
        }
        // Freed before the early return below, which would otherwise leak it.
        mem_free(integer);
        if (zero_cents) return words_take(w);
        const number_noun &sub = main_part ? row->sub_after_main : row->sub_alone;
        if (main_part) words_add(w, kAnd);
        // The cleaning in cardinal_number_words drops the zero of "05", which would otherwise
        // bring in a second "og". "01" is read as 1 and number_agreement skips its zero too,
        // giving "einn eyrir".
        words_append(w, cardinal_number_words(cents, sub.flags));
        words_add(w, noun_form(sub, number_agreement(cents)));
        return words_take(w);
    }
    words_append(w, decimal_words(amount, row->main.flags));
    words_add(w, noun_form(row->main, number_agreement(amount)));
    return words_take(w);
}

// ---- context ---------------------------------------------------------------------------

namespace {

bool is_connective(const char *text) { return string_in_list(text, kConnectives); }

// The flags that the counted noun gives the number `text`: the agreement
// table first, then the table of ambiguous forms chosen by the number's last
// integer digit; both are looked up with the folded word.
grammar_flags noun_context(const item *noun, const char *text) {
    // The folded copy is owned here and freed before the return; the flags are plain values and do
    // not depend on it.
    char *folded = fold_letters(token_name(noun));
    const char *word = folded ? folded : "";
    grammar_flags flags = agreement_flags(word);
    if (!flags) {
        const char *comma = std::strchr(text, ',');
        size_t n = comma ? static_cast<size_t>(comma - text) : std::strlen(text);
        // Ends in 1 but not in 11: "1" and "21" use kAfterOne, "11" and "5" use kAfterOther.
        // Digits after a comma are not looked at.
        bool ends_in_one = n > 0 && text[n - 1] == '1' && !(n >= 2 && text[n - 2] == '1');
        flags = table_flags(ends_in_one ? kAfterOne : kAfterOther, word);
    }
    mem_free(folded);
    return flags;
}

}  // namespace

// Tries the noun after the number, then the word before it, and takes the first that gives flags.
// With neither, the number gets no case or gender, but four digits from 1100 to 1999 may still be
// read as a year.
grammar_flags number_context(const item *token) {
    if (!token) return gf::kMayBeYear;
    // The counted noun after the number, past "5 til 10"-style connectives.
    const item *noun = nullptr;
    // Punctuation on the number ends the phrase, so the next word is not taken as its noun.
    if (!*token_punc(token)) {
        const item *c = item_next(token);
        while (c && is_connective(token_name(c))) {
            // Steps over a connective and the word after it: for the 5 of "5 til 10 daga" it
            // passes "til" and "10" and stops at "daga". Punctuation on either one ends the search
            // without a noun.
            const item *second = *token_punc(c) ? nullptr : item_next(c);
            c = (second && !*token_punc(second)) ? item_next(second) : nullptr;
        }
        noun = c;
    }
    if (noun)
        if (grammar_flags flags = noun_context(noun, token_name(token))) return flags;
    // The word before the number.
    const item *before = nullptr;
    const item *p = item_prev(token);
    // Punctuation on the previous word separates it from the number.
    if (p && !*token_punc(p)) {
        while (p && is_connective(token_name(p))) {
            // The same steps backwards: from 1985 in "árið 1984 og 1985" it passes "og" and "1984"
            // and reaches "árið", so both years get the same reading. A missing word or
            // punctuation on the way leaves no word to look up.
            const item *second = item_prev(p);
            if (!second || *token_punc(second)) {
                p = nullptr;
                break;
            }
            p = item_prev(second);
            if (p && *token_punc(p)) p = nullptr;
        }
        before = p;
    }
    if (before) {
        char *folded = fold_letters(token_name(before));
        const char *w = folded ? folded : "";
        grammar_flags flags = 0;
        if (string_in_list(w, kYearWords))
            flags = gf::kMayBeYear | gf::kNomNeut;
        else if (string_in_list(w, kCountWords))
            flags = gf::kNomNeut;
        mem_free(folded);
        // A word in neither list falls through to the default.
        if (flags) return flags;
    }
    return gf::kMayBeYear;
}

}  // namespace lumi
