// Icelandic cardinal numbers, decimals, years in hundreds, money and the
// context that chooses a number's form.
#include "lang/cardinals.h"

#include <cstring>

#include "core/val.h"
#include "lang/latin9_literal.h"
#include "lang/letters.h"
#include "lang/token_features.h"
#include "lang/wordlist.h"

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

// The plural of "einn", used when the flags have 0x200.
constexpr const char *kPluralOne[3][4] = {
    {L9("einir"), L9("eina"), L9("einum"), L9("einna")},
    {L9("einar"), L9("einar"), L9("einum"), L9("einna")},
    {L9("ein"), L9("ein"), L9("einum"), L9("einna")},
};

constexpr const char *kMultiplicative[4] = {L9("einu"), L9("tvisvar"), L9("þrisvar"), L9("fjórum")};

constexpr const char *kFiveToNine[5] = {L9("fimm"), L9("sex"), L9("sjö"), L9("átta"), L9("níu")};

constexpr const char *kTeens[10] = {L9("tíu"),     L9("ellefu"),  L9("tólf"),   L9("þrettán"),
                                    L9("fjórtán"), L9("fimmtán"), L9("sextán"), L9("sautján"),
                                    L9("átján"),   L9("nítján")};

// Index 2-9.
constexpr const char *kTens[10] = {nullptr,        nullptr,       L9("tuttugu"), L9("þrjátíu"),
                                   L9("fjörutíu"), L9("fimmtíu"), L9("sextíu"),  L9("sjötíu"),
                                   L9("áttatíu"),  L9("níutíu")};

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
    number_noun main;
    number_noun sub_after_main;  // forms[0] null: no sub-unit
    number_noun sub_alone;
};

constexpr number_noun kSent = {
    {"sent", "sent", "senti", "sents", "sent", "sent", "sentum", "senta"}, 0x40};
constexpr number_noun kPens = {{"pens", "pens", "pens", "pens", "pens", "pens", "pens", "pens"},
                               0x40};
constexpr number_noun kEyrir = {
    {"eyrir", "eyri", "eyri", "eyris", "aurar", "aura", "aurum", "aura"}, 0x10};
constexpr number_noun kNoNoun = {{}, 0};

constexpr currency_row kCurrencies[] = {
    {L9("€"),
     {{"evra", "evru", "evru", "evru", "evrur", "evrur", "evrum", "evra"}, 0x20},
     kSent,
     {{"evrusent", "evrusent", "evrusenti", "evrusents", "evrusent", "evrusent", "evrusentum",
       "evrusenta"},
      0x40}},
    {"$",
     {{"dalur", "dal", "dal", "dals", "dalir", "dali", L9("dölum"), "dala"}, 0x10},
     kSent,
     kSent},
    {L9("£"),
     {{"pund", "pund", "pundi", "punds", "pund", "pund", "pundum", "punda"}, 0x40},
     kPens,
     kPens},
    {L9("¥"),
     {{"jen", "jen", "jeni", "jens", "jen", "jen", "jenum", "jena"}, 0x40},
     kNoNoun,
     kNoNoun},
    {"kr",
     {{L9("króna"), L9("krónu"), L9("krónu"), L9("krónu"), L9("krónur"), L9("krónur"), L9("krónum"),
       L9("króna")},
      0x20},
     kEyrir,
     kEyrir},
    {nullptr, kNoNoun, kNoNoun, kNoNoun},
};

const currency_row *find_currency(const char *symbol) {
    if (!symbol) return nullptr;
    for (const currency_row *row = kCurrencies; row->symbol; ++row)
        if (std::strcmp(row->symbol, symbol) == 0) return row;
    return nullptr;
}

// ---- context tables -----------------------------------------------------------

// Words whose form is ambiguous, chosen by the number's last integer digit.
constexpr agreement_entry kAfterOne[] = {
    {L9("mánuði"), 0x4010}, {L9("króna"), 0x1020}, {"evra", 0x1020},
    {L9("gráða"), 0x1020},  {"tomma", 0x1020},     {nullptr, 0},
};
constexpr agreement_entry kAfterOther[] = {
    {L9("mánuði"), 0x2010}, {L9("mánuðina"), 0x2010}, {L9("króna"), 0x8020}, {"evra", 0x8020},
    {L9("gráða"), 0x8020},  {"tomma", 0x8020},        {nullptr, 0},
};

constexpr const char *kYearWords[] = {L9("árið"), L9("árinu"), L9("ársins"), L9("árin"), nullptr};
constexpr const char *kCountWords[] = {L9("númer"), "klukkan", nullptr};
constexpr const char *kConnectives[] = {"og", "til", L9("eða"), nullptr};

struct scale_abbreviation {
    const char *text;
    int noun;  // index into scale_nouns
};
constexpr scale_abbreviation kScaleAbbreviations[] = {
    {L9("mljó"), 1}, {"mlja", 2}, {L9("bljó"), 3}, {"blja", 4}, {nullptr, 0}};

const number_noun *scale_abbreviation_noun(const char *word) {
    for (const scale_abbreviation *a = kScaleAbbreviations; a->text; ++a)
        if (std::strcmp(a->text, word) == 0) return &scale_nouns[a->noun];
    return nullptr;
}

grammar_flags table_flags(const agreement_entry *table, const char *word) {
    for (; table->word; ++table)
        if (std::strcmp(table->word, word) == 0) return table->flags;
    return 0;
}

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
        if (n > sizeof(text) - 1) n = sizeof(text) - 1;
        std::memcpy(text, d, n);
        text[n] = 0;
    }
};

val *cardinal_n(const char *d, size_t n, grammar_flags flags) {
    word_list w;
    if (n == 0) return nullptr;
    if (n == 1) return digit_word(d[0], flags);
    if (n == 2) {
        char a = d[0], b = d[1];
        if (a == '0') {
            if (b == '0') return nullptr;
            return with_and(digit_word(b, flags));
        }
        if (a == '1' || b == '0') {
            if (flags & gf::kContinued) words_add(w, kAnd);
            words_add(w, a == '1' ? kTeens[b - '0'] : kTens[a - '0']);
            return words_take(w);
        }
        words_add(w, kTens[a - '0']);
        words_add(w, kAnd);
        words_append(w, digit_word(b, flags));
        return words_take(w);
    }
    if (n == 3) {
        char a = d[0];
        if (a == '0') return cardinal_n(d + 1, 2, flags);
        val *rest = cardinal_n(d + 1, 2, flags | gf::kContinued);
        // The reading layer keeps "hundrað" as it is before a noun, as
        // "þúsund" ("til tvö hundruð barna").
        bool inflect = !rest && !(flags & (gf::kScaleCount | gf::kScaleAgrees));
        grammar_flags hundred_case = inflect ? (flags & gf::kCase) : 0;
        if (!rest && (flags & gf::kContinued)) words_add(w, kAnd);
        if (a == '1' && !(flags & (gf::kContinued | gf::kSayOne))) {
            words_add(w, inflect ? noun_form(hundred_noun, flags & 0xF200) : hundred_noun.forms[0]);
        } else {
            words_append(w, digit_word(a, gf::kNeuter));
            words_add(w, noun_form(hundred_noun, hundred_case | (a == '1' ? 0 : gf::kPlural)));
        }
        words_append(w, rest);
        return words_take(w);
    }
    if (n <= 12) {
        size_t head_n = (n - 1) % 3 + 1;
        size_t tail_n = n - head_n;
        digit_group head(d, head_n);
        val *tail = cardinal_n(d + head_n, tail_n, flags | gf::kContinued);
        if (std::strcmp(head.text, "000") == 0) return tail;
        bool singular = std::strcmp(head.text, "001") == 0 || std::strcmp(head.text, "1") == 0;
        const bool agrees = flags & gf::kScaleAgrees;
        if (agrees) singular = head.text[head_n - 1] == '1' && (head_n < 2 || head.text[head_n - 2] != '1');
        const number_noun &noun = scale_nouns[tail_n / 3 - 1];
        // "þúsund" before a noun stays as it is when the number agrees:
        // "þremur þúsund krónum".
        grammar_flags noun_case = tail || (agrees && tail_n == 3) ? 0 : (flags & gf::kCase);
        grammar_flags count_flags = tail ? 0 : (flags & (agrees ? gf::kContinued | gf::kCase : gf::kContinued));
        words_append(w, cardinal_n(head.text, head_n, count_flags | noun.flags));
        words_add(w, noun_form(noun, noun_case | (singular ? 0 : gf::kPlural)));
        words_append(w, tail);
        return words_take(w);
    }
    for (size_t i = 0; i < n; ++i) words_append(w, digit_word(d[i], 0));
    return words_take(w);
}

// The integer part's value is above zero: one of its digits is not 0.
bool has_nonzero_digit(const char *s) {
    for (; *s; ++s)
        if (*s >= '1' && *s <= '9') return true;
    return false;
}

}  // namespace

// ---- shared noun records ------------------------------------------------------------

const number_noun hundred_noun = {{L9("hundrað"), L9("hundrað"), L9("hundraði"), L9("hundraðs"),
                                   L9("hundruð"), L9("hundruð"), L9("hundruðum"), L9("hundraða")},
                                  0x40};

const number_noun scale_nouns[5] = {
    {{L9("þúsund"), L9("þúsund"), L9("þúsundi"), L9("þúsunds"), L9("þúsund"), L9("þúsund"),
      L9("þúsundum"), L9("þúsunda")},
     0x40},
    {{L9("milljón"), L9("milljón"), L9("milljón"), L9("milljónar"), L9("milljónir"),
      L9("milljónir"), L9("milljónum"), L9("milljóna")},
     0x100020},
    {{L9("milljarður"), L9("milljarð"), L9("milljarði"), L9("milljarðs"), L9("milljarðar"),
      L9("milljarða"), L9("milljörðum"), L9("milljarða")},
     0x100010},
    {{L9("billjón"), L9("billjón"), L9("billjón"), L9("billjónar"), L9("billjónir"),
      L9("billjónir"), L9("billjónum"), L9("billjóna")},
     0x100020},
    {{L9("billjarður"), L9("billjarð"), L9("billjarði"), L9("billjarðs"), L9("billjarðar"),
      L9("billjarða"), L9("billjörðum"), L9("billjarða")},
     0x100010},
};

// A cardinal directly before one of these words takes the word's flags.
const agreement_entry agreement_words[] = {
    // accusative neuter
    {L9("ár"), 0x2040},
    {L9("árin"), 0x2040},
    {L9("þúsund"), 0x2040},
    {"pund", 0x2040},
    {"jen", 0x2040},
    {"sent", 0x2040},
    {"pens", 0x2040},
    {"stig", 0x2040},
    {"millibar", 0x2040},
    {L9("millibör"), 0x2040},
    {"gramm", 0x2040},
    {L9("grömm"), 0x2040},
    {L9("kíló"), 0x2040},
    {"tonn", 0x2040},
    {L9("brúttótonn"), 0x2040},
    {"fet", 0x2040},
    {"hestafl", 0x2040},
    {L9("hestöfl"), 0x2040},
    {L9("prósent"), 0x2040},
    {L9("prósentustig"), 0x2040},
    // dative neuter
    {L9("ári"), 0x4040},
    {L9("árum"), 0x4040},
    {L9("árunum"), 0x4040},
    {L9("þúsundi"), 0x4040},
    {L9("þúsundum"), 0x4040},
    {"pundi", 0x4040},
    {"jeni", 0x4040},
    {"senti", 0x4040},
    {"pundum", 0x4040},
    {"jenum", 0x4040},
    {"sentum", 0x4040},
    {"pensi", 0x4040},
    {"pensum", 0x4040},
    {"stigi", 0x4040},
    {"stigum", 0x4040},
    {"millibari", 0x4040},
    {L9("millibörum"), 0x4040},
    {"grammi", 0x4040},
    {L9("grömmum"), 0x4040},
    {L9("kílói"), 0x4040},
    {L9("kílóum"), 0x4040},
    {"tonni", 0x4040},
    {"tonnum", 0x4040},
    {L9("brúttótonni"), 0x4040},
    {L9("brúttótonnum"), 0x4040},
    {"feti", 0x4040},
    {"fetum", 0x4040},
    {"hestafli", 0x4040},
    {L9("hestöflum"), 0x4040},
    {L9("prósenti"), 0x4040},
    {L9("prósentum"), 0x4040},
    {L9("prósentustigi"), 0x4040},
    {L9("prósentustigum"), 0x4040},
    // genitive neuter
    {L9("ára"), 0x8040},
    {L9("árs"), 0x8040},
    {L9("áranna"), 0x8040},
    {L9("þúsunds"), 0x8040},
    {L9("þúsunda"), 0x8040},
    {"punds", 0x8040},
    {"jens", 0x8040},
    {"sents", 0x8040},
    {"punda", 0x8040},
    {"jena", 0x8040},
    {"senta", 0x8040},
    {"pensa", 0x8040},
    {"stigs", 0x8040},
    {"stiga", 0x8040},
    {"millibars", 0x8040},
    {"millibara", 0x8040},
    {"gramms", 0x8040},
    {"gramma", 0x8040},
    {L9("kílós"), 0x8040},
    {L9("kílóa"), 0x8040},
    {"tonns", 0x8040},
    {"tonna", 0x8040},
    {L9("brúttótonns"), 0x8040},
    {L9("brúttótonna"), 0x8040},
    {"fets", 0x8040},
    {"feta", 0x8040},
    {"hestafls", 0x8040},
    {"hestafla", 0x8040},
    {L9("prósents"), 0x8040},
    {L9("prósenta"), 0x8040},
    {L9("prósentustigs"), 0x8040},
    {L9("prósentustiga"), 0x8040},
    // nominative feminine
    {"vika", 0x1020},
    {L9("sekúnda"), 0x1020},
    {L9("mínúta"), 0x1020},
    {L9("míla"), 0x1020},
    {L9("sjómíla"), 0x1020},
    // accusative feminine
    {"viku", 0x2020},
    {"vikur", 0x2020},
    {"vikurnar", 0x2020},
    {L9("milljón"), 0x2020},
    {L9("milljónir"), 0x2020},
    {L9("billjón"), 0x2020},
    {L9("billjónir"), 0x2020},
    {L9("krónu"), 0x2020},
    {"evru", 0x2020},
    {L9("krónur"), 0x2020},
    {"evrur", 0x2020},
    {L9("gráðu"), 0x2020},
    {L9("gráður"), 0x2020},
    {L9("sekúndur"), 0x2020},
    {L9("mínútur"), 0x2020},
    {"klukkustund", 0x2020},
    {"stund", 0x2020},
    {"klukkustundir", 0x2020},
    {"stundir", 0x2020},
    {L9("mílu"), 0x2020},
    {L9("mílur"), 0x2020},
    {L9("sjómílu"), 0x2020},
    {L9("sjómílur"), 0x2020},
    {"tommu", 0x2020},
    {"tommur", 0x2020},
    // dative feminine
    {L9("milljónum"), 0x4020},
    {L9("billjónum"), 0x4020},
    {L9("krónum"), 0x4020},
    {"evrum", 0x4020},
    {L9("gráðum"), 0x4020},
    {L9("sekúndu"), 0x4020},
    {L9("sekúndum"), 0x4020},
    {L9("mínútu"), 0x4020},
    {L9("mínútum"), 0x4020},
    {"klukkustundum", 0x4020},
    {"stundum", 0x4020},
    {L9("mílum"), 0x4020},
    {L9("sjómílum"), 0x4020},
    {"tommum", 0x4020},
    // genitive feminine
    {"vikna", 0x8020},
    {"viknanna", 0x8020},
    {L9("milljónar"), 0x8020},
    {L9("milljóna"), 0x8020},
    {L9("billjónar"), 0x8020},
    {L9("billjóna"), 0x8020},
    {L9("sekúndna"), 0x8020},
    {L9("mínútna"), 0x8020},
    {"klukkustundar", 0x8020},
    {"klukkustunda", 0x8020},
    {L9("mílna"), 0x8020},
    {L9("sjómílna"), 0x8020},
    // nominative masculine
    {"dagur", 0x1010},
    {"dagar", 0x1010},
    {"dagarnir", 0x1010},
    {L9("mánuður"), 0x1010},
    {L9("mánuðir"), 0x1010},
    {L9("mánuðirnir"), 0x1010},
    {L9("milljarður"), 0x1010},
    {L9("milljarðar"), 0x1010},
    {"dalur", 0x1010},
    {"dalir", 0x1010},
    {L9("bandaríkjadalur"), 0x1010},
    {L9("bandaríkjadalir"), 0x1010},
    {"dollari", 0x1010},
    {"aurar", 0x1010},
    {L9("klukkutími"), 0x1010},
    {L9("tími"), 0x1010},
    {L9("klukkutímar"), 0x1010},
    {L9("tímar"), 0x1010},
    {"metri", 0x1010},
    {"metrar", 0x1010},
    {L9("kílómetri"), 0x1010},
    {L9("kílómetrar"), 0x1010},
    {"sentimetri", 0x1010},
    {"sentimetrar", 0x1010},
    {"fermetri", 0x1010},
    {"fermetrar", 0x1010},
    {L9("rúmmetri"), 0x1010},
    {L9("rúmmetrar"), 0x1010},
    {"millimetri", 0x1010},
    {"millimetrar", 0x1010},
    {L9("lítri"), 0x1010},
    {L9("lítrar"), 0x1010},
    {"metrarnir", 0x1010},
    {L9("kílómetrarnir"), 0x1010},
    {L9("sentímetrarnir"), 0x1010},
    {"fermetrarnir", 0x1010},
    {L9("rúmmetrarnir"), 0x1010},
    {"millimetrarnir", 0x1010},
    {L9("lítrarnir"), 0x1010},
    {"hektari", 0x1010},
    {"hektarar", 0x1010},
    // accusative masculine
    {"dag", 0x2010},
    {"daga", 0x2010},
    {"dagana", 0x2010},
    {L9("mánuð"), 0x2010},
    {L9("milljarð"), 0x2010},
    {L9("milljarða"), 0x2010},
    {"dal", 0x2010},
    {"dali", 0x2010},
    {L9("bandaríkjadal"), 0x2010},
    {L9("bandaríkjadali"), 0x2010},
    {"dollara", 0x2010},
    {"aura", 0x2010},
    {L9("klukkutíma"), 0x2010},
    {L9("tíma"), 0x2010},
    {"metra", 0x2010},
    {L9("kílómetra"), 0x2010},
    {"sentimetra", 0x2010},
    {"fermetra", 0x2010},
    {L9("rúmmetra"), 0x2010},
    {"millimetra", 0x2010},
    {L9("lítra"), 0x2010},
    {"metrana", 0x2010},
    {L9("kílómetrana"), 0x2010},
    {L9("sentímetrana"), 0x2010},
    {"fermetrana", 0x2010},
    {L9("rúmmetrana"), 0x2010},
    {"millimetrana", 0x2010},
    {L9("lítrana"), 0x2010},
    {"hektara", 0x2010},
    // dative masculine
    {"degi", 0x4010},
    {L9("dögum"), 0x4010},
    {L9("dögunum"), 0x4010},
    {L9("mánuðum"), 0x4010},
    {L9("milljarði"), 0x4010},
    {L9("milljörðum"), 0x4010},
    {L9("dölum"), 0x4010},
    {L9("bandaríkjadölum"), 0x4010},
    {"dollurum", 0x4010},
    {"aurum", 0x4010},
    {L9("klukkutímum"), 0x4010},
    {L9("tímum"), 0x4010},
    {"metrum", 0x4010},
    {L9("kílómetrum"), 0x4010},
    {"sentimetrum", 0x4010},
    {"fermetrum", 0x4010},
    {L9("rúmmetrum"), 0x4010},
    {"millimetrum", 0x4010},
    {L9("lítrum"), 0x4010},
    {"metrunum", 0x4010},
    {L9("kílómetrunum"), 0x4010},
    {L9("sentímetrunum"), 0x4010},
    {"fermetrunum", 0x4010},
    {L9("rúmmetrunum"), 0x4010},
    {"millimetrunum", 0x4010},
    {L9("lítrunum"), 0x4010},
    {"hekturum", 0x4010},
    // genitive masculine
    {"dags", 0x8010},
    {"daganna", 0x8010},
    {L9("mánaðar"), 0x8010},
    {L9("mánaða"), 0x8010},
    {L9("milljarðs"), 0x8010},
    {"dals", 0x8010},
    {"dala", 0x8010},
    {L9("bandaríkjadals"), 0x8010},
    {L9("bandaríkjadala"), 0x8010},
    {"metranna", 0x8010},
    {L9("kílómetranna"), 0x8010},
    {L9("sentímetranna"), 0x8010},
    {"fermetranna", 0x8010},
    {L9("rúmmetranna"), 0x8010},
    {"millimetranna", 0x8010},
    {L9("lítranna"), 0x8010},
    // multiplicative
    {"sinni", 0x200000},
    {"sinnum", 0x200000},
};
const int agreement_words_count = sizeof(agreement_words) / sizeof(agreement_words[0]);

grammar_flags agreement_flags(const char *folded_word) {
    for (int i = 0; i < agreement_words_count; ++i)
        if (std::strcmp(agreement_words[i].word, folded_word) == 0) return agreement_words[i].flags;
    return 0;
}

// ---- flags ----------------------------------------------------------------------------

int case_index(grammar_flags flags) {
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
    return noun.forms[((flags & gf::kPlural) ? 4 : 0) + case_index(flags)];
}

// ---- cardinals -------------------------------------------------------------------------

char *clean_digits(const char *text) {
    const char *p = text ? text : "";
    while (p[0] == '0' && p[1] >= '0' && p[1] <= '9') ++p;
    char *out = static_cast<char *>(mem_alloc(static_cast<int64_t>(std::strlen(p)) + 1, 1));
    char *o = out;
    for (; *p; ++p)
        if (*p >= '0' && *p <= '9') *o++ = *p;
    *o = 0;
    return out;
}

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
    word_list w;
    for (const char *p = text ? text : ""; *p; ++p)
        if (*p >= '0' && *p <= '9') words_append(w, digit_word(*p, 0));
    return words_take(w);
}

val *cardinal_words(const char *digits, grammar_flags flags) {
    if (!digits || !all_digits(digits)) return nullptr;
    return cardinal_n(digits, std::strlen(digits), flags);
}

val *cardinal_number_words(const char *digits, grammar_flags flags) {
    char *clean = clean_digits(digits);
    val *words;
    if ((flags & gf::kMayBeYear) && std::strlen(clean) == 4 && std::strcmp(clean, "1100") >= 0 &&
        std::strcmp(clean, "2000") < 0)
        words = year_words(clean, flags);
    else
        words = cardinal_words(clean, flags);
    mem_free(clean);
    return words;
}

val *year_words(const char *digits, grammar_flags flags) {
    grammar_flags year_flags =
        (flags & ~(gf::kMasculine | gf::kFeminine)) | gf::kSayOne | gf::kNeuter;
    // Only a text of exactly four digits is read in hundreds.
    if (!digits || std::strlen(digits) != 4 || !all_digits(digits) || digits[0] != '1' ||
        digits[1] == '0')
        return cardinal_number_words(digits, year_flags);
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
    for (; *text == '-' || *text == '+'; ++text) words_add(w, *text == '-' ? kMinus : kPlus);
    const char *comma = std::strchr(text, ',');
    if (!comma) {
        words_append(w, cardinal_number_words(text, flags));
        return;
    }
    char *integer = string_slice(text, 0, comma - text);
    words_append(w, cardinal_number_words(integer, flags & (gf::kCase | gf::kGender)));
    mem_free(integer);
    words_add(w, kComma);
    const char *fraction = comma + 1;
    size_t n = std::strlen(fraction);
    if (n == 0) return;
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
    if (const number_noun *noun = scale_abbreviation_noun(word)) return noun->flags;
    static constexpr grammar_flags kCaseBits[4] = {gf::kNominative, gf::kAccusative, gf::kDative,
                                                   gf::kGenitive};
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
    return one_word(noun_form(*noun, agreement));
}

val *currency_word(const char *symbol, grammar_flags flags) {
    const currency_row *row = find_currency(symbol);
    if (!row) return nullptr;
    if (!(flags & gf::kSingular)) flags |= gf::kPlural;
    return one_word(noun_form(row->main, flags));
}

val *money_words(const char *amount, const char *symbol) {
    const currency_row *row = find_currency(symbol);
    if (!row || !amount) return nullptr;
    word_list w;
    const char *comma = std::strrchr(amount, ',');
    size_t after = comma ? std::strlen(comma + 1) : 0;
    if (comma && (after == 1 || after == 2) && row->sub_after_main.forms[0]) {
        char cents[3] = {comma[1], after == 2 ? comma[2] : '0', 0};
        char *integer = string_slice(amount, 0, comma - amount);
        bool zero_cents = std::strcmp(cents, "00") == 0;
        bool main_part = has_nonzero_digit(integer) || zero_cents;
        if (main_part) {
            words_append(w, cardinal_number_words(integer, row->main.flags));
            words_add(w, noun_form(row->main, number_agreement(integer)));
        }
        mem_free(integer);
        if (zero_cents) return words_take(w);
        const number_noun &sub = main_part ? row->sub_after_main : row->sub_alone;
        if (main_part) words_add(w, kAnd);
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
    char *folded = fold_letters(token_name(noun));
    const char *word = folded ? folded : "";
    grammar_flags flags = agreement_flags(word);
    if (!flags) {
        const char *comma = std::strchr(text, ',');
        size_t n = comma ? static_cast<size_t>(comma - text) : std::strlen(text);
        bool ends_in_one = n > 0 && text[n - 1] == '1' && !(n >= 2 && text[n - 2] == '1');
        flags = table_flags(ends_in_one ? kAfterOne : kAfterOther, word);
    }
    mem_free(folded);
    return flags;
}

}  // namespace

grammar_flags number_context(const item *token) {
    if (!token) return gf::kMayBeYear;
    // The counted noun after the number, past "5 til 10"-style connectives.
    const item *noun = nullptr;
    if (!*token_punc(token)) {
        const item *c = item_next(token);
        while (c && is_connective(token_name(c))) {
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
    if (p && !*token_punc(p)) {
        while (p && is_connective(token_name(p))) {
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
            flags = 0x401040;
        else if (string_in_list(w, kCountWords))
            flags = 0x1040;
        mem_free(folded);
        if (flags) return flags;
    }
    return gf::kMayBeYear;
}
