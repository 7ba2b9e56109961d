// The tables of the X-SAMPA conversion: tokeniser symbols and diacritics,
// the ordered rewrite rules into the voice's phones, the rules back to
// X-SAMPA and the stress digits.
//
// Every character of an X-SAMPA symbol stands for itself; in C++ literals
// the backslash and the double quote are escaped.
#include <iterator>

#include "lang/xsampa.h"

namespace lumi {

// ---- tokeniser ------------------------------------------------------------

const xsampa_symbol xsampa_symbols[] = {
    {"|\\|\\", 2}, {"r\\`", 2}, {"!\\", 2}, {"-\\", 4}, {"3\\", 1}, {"3`", 1},  {"<\\", 2},
    {"=\\", 2},    {">\\", 2},  {"?\\", 2}, {"@\\", 1}, {"@`", 1},  {"B\\", 2}, {"G\\", 2},
    {"H\\", 2},    {"I\\", 1},  {"J\\", 2}, {"K\\", 2}, {"L\\", 2}, {"M\\", 2}, {"N\\", 2},
    {"O\\", 2},    {"R\\", 2},  {"U\\", 1}, {"X\\", 2}, {"d`", 2},  {"h\\", 2}, {"j\\", 2},
    {"l\\", 2},    {"l`", 2},   {"n`", 2},  {"p\\", 2}, {"r\\", 2}, {"r`", 2},  {"s\\", 2},
    {"s`", 2},     {"t`", 2},   {"v\\", 2}, {"x\\", 2}, {"z\\", 2}, {"z`", 2},  {"|\\", 2},
    {"||", 4},     {"!", 4},    {"\"", 4},  {"$", 4},   {"%", 4},   {"&", 1},   {"*", 4},
    {"-", 4},      {".", 4},    {"1", 1},   {"2", 1},   {"3", 1},   {"4", 2},   {"5", 2},
    {"6", 1},      {"7", 1},    {"8", 1},   {"9", 1},   {"<", 4},   {">", 4},   {"?", 2},
    {"@", 1},      {"A", 1},    {"B", 2},   {"C", 2},   {"D", 2},   {"E", 1},   {"F", 2},
    {"G", 2},      {"H", 2},    {"I", 1},   {"J", 2},   {"K", 2},   {"L", 2},   {"M", 1},
    {"N", 2},      {"O", 1},    {"P", 2},   {"Q", 1},   {"R", 2},   {"S", 2},   {"T", 2},
    {"U", 1},      {"V", 1},    {"W", 2},   {"X", 2},   {"Y", 1},   {"Z", 2},   {"^", 4},
    {"a", 1},      {"b", 2},    {"c", 2},   {"d", 2},   {"e", 1},   {"f", 2},   {"g", 2},
    {"h", 2},      {"i", 1},    {"j", 2},   {"k", 2},   {"l", 2},   {"m", 2},   {"n", 2},
    {"o", 1},      {"p", 2},    {"q", 2},   {"r", 2},   {"s", 2},   {"t", 2},   {"u", 1},
    {"v", 2},      {"w", 2},    {"x", 2},   {"y", 1},   {"z", 2},   {"{", 1},   {"|", 4},
    {"}", 1},
};
// Taken from the array, so new rows are counted by themselves; the table has no end row and must
// be walked by this count. The first fitting row wins, so a symbol that begins with another one,
// as "@`" begins with "@", has to stand before the shorter one.
const int xsampa_symbol_count = static_cast<int>(std::size(xsampa_symbols));

// The mask is a sum of class bits: 1 for vowels, 2 for consonants, 3 for both. No row has the bit
// 4, so nothing is written after signs such as "." or "$". Longer rows precede their own
// beginnings: "_B_L" before "_B", and ":\" before ":". In the other order "_B_L" would be read as
// the two codes "_B" and "_L". Rows found in neither list below, such as "<F>", are read and then
// left out of the output.
const xsampa_diacritic xsampa_diacritics[] = {
    {"_B_L", 3}, {"_H_T", 3}, {"_R_F", 3}, {"<F>", 3}, {"<R>", 3}, {"_?\\", 3}, {":\\", 1},
    {"_\"", 1},  {"_+", 1},   {"_-", 1},   {"_/", 3},  {"_0", 3},  {"_1", 3},   {"_2", 3},
    {"_3", 3},   {"_4", 3},   {"_5", 3},   {"_6", 3},  {"_<", 2},  {"_=", 2},   {"_>", 2},
    {"_A", 1},   {"_B", 3},   {"_F", 3},   {"_G", 2},  {"_H", 3},  {"_L", 3},   {"_M", 3},
    {"_N", 2},   {"_O", 1},   {"_R", 3},   {"_T", 3},  {"_X", 3},  {"_\\", 3},  {"_^", 1},
    {"_a", 2},   {"_c", 1},   {"_d", 2},   {"_e", 3},  {"_h", 2},  {"_j", 2},   {"_k", 3},
    {"_l", 2},   {"_m", 2},   {"_n", 2},   {"_o", 3},  {"_q", 1},  {"_r", 3},   {"_t", 3},
    {"_v", 3},   {"_w", 2},   {"_x", 1},   {"_}", 2},  {"_~", 3},  {"'", 2},    {"/", 1},
    {":", 3},    {"=", 2},    {"~", 3},
};
// Also the number of flags xsampa_tokenize uses in its fixed array of 64, so it must not exceed
// that.
const int xsampa_diacritic_count = static_cast<int>(std::size(xsampa_diacritics));

// These are the diacritics that patterns in xsampa_rules mention. A rule with another one can fire
// only after it is added here: "l_0" reaches the rules as "[l]_0" and gives "lh|", but without the
// "_0" entry it would arrive as "[l]" and give "l|". The order of this list has no effect, since
// it is only searched for membership.
const char *const xsampa_kept_diacritics[] = {":",  "=",  "_0", "_=", "_^",
                                              "_e", "_h", "_~", "~",  nullptr};

// Searched for membership only, so the order here is free; the order of output comes from
// xsampa_diacritics. A code must have a row there too, or the tokeniser does not recognise it.
const char *const xsampa_tone_codes[] = {"_1", "_2",   "_3",   "_4", "_5",   "_6", "_/",
                                         "_R", "_R_F", "_\\",  "_F", "_B",   "_L", "_B_L",
                                         "_M", "_H",   "_H_T", "_T", nullptr};

// The row with digit 0 ends the table. Digit 1 is the one that the replacements "-1" carry, for
// both the '"' and the "%" sign; a rule that writes another digit needs a row here, or
// place_stress copies the digit through as ordinary text. Having a first row also switches on the
// tone codes in xsampa_tokenize.
const stress_info xketra_stress_info[] = {
    {1, {1, 0, 0}},
    {0, {0, 0, 0}},
};

// Must contain each vowel that a replacement in xsampa_rules can write. For a vowel missing here,
// place_stress would carry the digit past it, and clean_syllable_marks would treat its syllable as
// having no vowel. Whole names are compared, so "uue" is not mistaken for "uu" or "ue" and the
// order is free.
const char *const xketra_vowels[] = {"a",  "aa", "e",   "ee", "i",  "ih", "ii",  "iih",  "o",
                                     "oe", "oo", "ooe", "u",  "ue", "uu", "uue", nullptr};

// ---- contexts ---------------------------------------------------------------

namespace {

// The vowel tokens.
const char *const kVowel[] = {"[a]",  "[e]",   "[i]",   "[o]",   "[u]",  "[y]",   "[A]",   "[E]",
                              "[I]",  "[I\\]", "[M]",   "[O]",   "[Q]",  "[U]",   "[U\\]", "[V]",
                              "[Y]",  "[@]",   "[@`]",  "[@\\]", "[{]",  "[}]",   "[1]",   "[2]",
                              "[3]",  "[3`]",  "[3\\]", "[6]",   "[7]",  "[8]",   "[9]",   "[&]",
                              "[l]=", "[l]_=", "[m]=",  "[m]_=", "[n]=", "[n]_=", nullptr};
// The signs whose own rules write a syllable mark, with or without stress. "[-]" is not among
// them, as its rule writes nothing.
const char *const kSyllableOrStress[] = {"[.]", "[%]", "[\"]", nullptr};
// "[$]" itself is rewritten to nothing, but contexts look at the input, where it still stands.
const char *const kDollar[] = {"[$]", nullptr};
const char *const kFrontHigh[] = {"[i]", "[I]", "[I\\]", "[1]", nullptr};
// Entries are whole tokens; the closing bracket keeps "[r]" from fitting the start of "[r\]".
const char *const kRhotic[] = {"[r]", "[r`]", "[r\\]", "[r\\`]", "[R]", "[R\\]", nullptr};
// This set and the four after it name the voice's phones in brackets, not X-SAMPA symbols, and
// serve the rules back to X-SAMPA.
const char *const kW[] = {"[w]", nullptr};
const char *const kAa[] = {"[aa]", nullptr};
const char *const kOo[] = {"[oo]", nullptr};
const char *const kA[] = {"[a]", nullptr};
const char *const kO[] = {"[o]", nullptr};

// Contexts: sets in order, null-terminated.
using context_sets = const char *const *const[];
// Two sets in a row: a mark or stress sign must come first and a vowel token directly after it, as
// in "[.][a]".
const context_sets kThenMarkThenVowel = {kSyllableOrStress, kVowel, nullptr};
// Used to the left of a pattern, where the vowel token must end right at the pattern's start.
const context_sets kAfterVowel = {kVowel, nullptr};
// Holds the same set for the right side. It separates "La", which gives "l|j|a|", from "aL", which
// gives "a|l|". The set also counts syllabic consonants such as "[n]=" as vowels.
const context_sets kThenVowel = {kVowel, nullptr};
// Decides "[M]": with "[$]" behind it the result is "uu|", otherwise "u|".
const context_sets kThenDollar = {kDollar, nullptr};
const context_sets kThenFrontHigh = {kFrontHigh, nullptr};
const context_sets kThenRhotic = {kRhotic, nullptr};
// Lets a vowel rule take a following "[w]" into account without consuming it, so that "[w]" still
// needs a rule of its own.
const context_sets kThenW = {kW, nullptr};
// The four left contexts from here on belong to the rules that write nothing for "[w]" after "aa",
// "oo", "a" and "o", where the vowel's replacement already holds the "u".
const context_sets kAfterAa = {kAa, nullptr};
const context_sets kAfterOo = {kOo, nullptr};
const context_sets kAfterA = {kA, nullptr};
const context_sets kAfterO = {kO, nullptr};

// The null fields stand for the left and right contexts, which apply_rewrite_rules then does not
// test. Such a rule fits wherever its pattern does, so it has to follow the rows that have the
// same pattern and a context; placed before them it would hide them.
constexpr rewrite_rule rule(const char *pattern, const char *replacement) {
    return {nullptr, pattern, nullptr, replacement};
}
// The context is looked at but not consumed: only the pattern's length is skipped, and the text to
// the right is rewritten in its turn.
constexpr rewrite_rule rule_before(const char *pattern, rewrite_context right,
                                   const char *replacement) {
    return {nullptr, pattern, right, replacement};
}
// Arguments stand in reading order, the left context before the pattern. The context still sees
// the input even though that part has been rewritten already.
constexpr rewrite_rule rule_after(rewrite_context left, const char *pattern,
                                  const char *replacement) {
    return {left, pattern, nullptr, replacement};
}

}  // namespace

// ---- X-SAMPA to the voice's phones ---------------------------------------------
// Each phone of a replacement ends with "|"; "-" is a syllable mark and "-1"
// a syllable mark with a primary stress digit.

const rewrite_rule xsampa_rules[] = {
    // prosody
    rule("[.]", "-"),
    rule("[\"]", "-1"),
    rule("[%]", "-1"),
    rule("[-]", ""),
    rule("[$]", ""),
    // a
    rule("[a][i]:[j]", "aa|j|"),
    rule("[a][i][j]", "a|j|"),
    rule("[a][i]:", "aa|j|"),
    rule("[a][u]:", "aa|w|"),
    rule("[a][I]", "a|j|"),
    rule("[a][i]", "a|j|"),
    rule("[a][u]", "a|w|"),
    rule("[a][U]", "a|w|"),
    rule("[a]:", "aa|"),
    rule("[a]~", "a|n|"),
    rule("[a]_~", "a|n|"),
    rule("[a]", "a|"),
    // b to d
    rule("[b]", "b|"),
    rule("[c]_h", "c|"),
    rule("[c]", "cj|"),
    rule("[d]", "d|"),
    rule("[d`]", "d|"),
    // e
    rule("[e][i]:[j]", "ee|j|"),
    rule("[e][i][j]", "e|j|"),
    rule("[e][i]:", "ee|j|"),
    rule("[e][i]", "e|j|"),
    rule("[e][I]", "e|j|"),
    rule("[e][@]", "ee|"),
    rule("[e][@`]", "ee|"),
    rule("[e]:", "ee|"),
    rule("[e]~", "e|n|"),
    rule("[e]_~", "e|n|"),
    rule("[e]", "e|"),
    // f to n
    rule("[f]", "f|"),
    rule("[g]", "g|"),
    rule("[h]", "hh|"),
    rule("[h\\]", "hh|"),
    rule("[i]:", "ii|"),
    rule("[i]", "i|"),
    rule("[j]", "j|"),
    rule("[j\\]", "j|"),
    rule("[k]_h", "k|"),
    rule("[k]", "k|"),
    rule("[l]=", "ue|l|"),
    rule("[l]_=", "ue|l|"),
    rule("[l]_e", "l|"),
    rule("[l]_0", "lh|"),
    rule("[l`]", "l|"),
    rule("[l]", "l|"),
    rule("[l\\]", "r|"),
    rule("[m]=", "ue|m|"),
    rule("[m]_=", "ue|m|"),
    rule("[m]_0", "mh|"),
    rule("[m]", "m|"),
    rule("[n]=", "ue|n|"),
    rule("[n]_=", "ue|n|"),
    rule("[n]_0", "nh|"),
    rule("[n]", "n|"),
    rule("[n`]", "n|"),
    // o to z
    rule("[o][u]:", "oo|w|"),
    rule("[o][u]", "o|w|"),
    rule("[o][U]", "o|w|"),
    rule("[o]:", "oo|"),
    rule("[o]", "o|"),
    rule("[p]_h", "p|"),
    rule("[p]", "p|"),
    rule("[p\\]", "f|"),
    rule("[q]", "k|"),
    rule_before("[r\\]", kThenMarkThenVowel, "r|"),
    rule_after(kAfterVowel, "[r\\]", "r|"),
    rule("[r\\]", "r|"),
    rule("[r]_0", "rh|"),
    rule("[r]", "r|"),
    rule("[r\\`]", "r|"),
    rule("[r`]", "r|"),
    rule("[s]", "s|"),
    rule("[s\\]", "s|j|"),
    rule("[s`]", "s|j|"),
    rule("[t]_h", "t|"),
    rule("[t]", "t|"),
    rule("[t`]", "t|"),
    rule("[u]:", "uu|"),
    rule("[u][w]", "uu|"),
    rule("[u]", "u|"),
    rule("[v\\]", "v|"),
    rule("[v]", "v|"),
    rule("[w]", "w|"),
    rule("[x]", "hx|"),
    rule("[x\\]", "hx|"),
    rule("[y]:", "uue|"),
    rule("[y]", "ue|"),
    rule("[z]", "s|"),
    rule("[z\\]", "s|j|"),
    rule("[z`]", "s|j|"),
    // capitals A to Z
    rule("[A]:", "aa|"),
    rule("[A]~", "a|n|"),
    rule("[A]_~", "a|n|"),
    rule("[A]", "a|"),
    rule("[B]", "b|"),
    rule("[B\\]", "b|"),
    rule("[C]", "cs|"),
    rule("[D]", "dh|"),
    rule("[E]~", "e|n|"),
    rule("[E][@]", "ee|"),
    rule("[E]_~", "e|n|"),
    rule("[E][w]~", "e|n|"),
    rule("[E][w]_~", "e|n|"),
    rule("[E]:", "ee|"),
    rule("[E]", "e|"),
    rule("[F]", "m|"),
    rule("[G]", "gh|"),
    rule("[G\\]", "g|"),
    rule("[H]", "w|"),
    rule("[H\\]", "hh|"),
    rule("[I]:", "iih|"),
    rule("[I][@]", "iih|"),
    rule("[I]", "ih|"),
    rule("[I\\]", "ih|"),
    rule("[J]_0", "ni|"),
    rule("[J\\]", "cj|"),
    rule("[J]", "ni|"),
    rule("[K]", "lh|"),
    rule("[K\\]", "l|s|j|"),
    rule_before("[L]", kThenVowel, "l|j|"),
    rule("[L]", "l|"),
    rule("[L\\]", "l|"),
    rule_before("[M]", kThenDollar, "uu|"),
    rule("[M]", "u|"),
    rule("[M\\]", "gh|"),
    rule("[N]_0", "ngh|"),
    rule("[N]", "ng|"),
    rule("[N\\]", "n|"),
    rule("[O][i]:[j]", "oo|j|"),
    rule("[O][i][j]", "o|j|"),
    rule("[O]:", "oo|"),
    rule("[O]~", "o|n|"),
    rule("[O]_~", "o|n|"),
    rule("[O][u]:", "oo|w|"),
    rule("[O][u]", "o|w|"),
    rule("[O][w]~", "o|n|"),
    rule("[O][w]_~", "o|n|"),
    rule("[O][I]", "o|j|"),
    rule("[O][Y]", "o|j|"),
    rule("[O]", "o|"),
    rule("[O\\]", "p|"),
    rule("[P]", "v|"),
    rule("[Q]", "o|"),
    rule("[R]", "r|"),
    rule("[R\\]", "r|"),
    rule("[S]", "s|j|"),
    rule("[T]", "th|"),
    rule("[U]:", "uu|"),
    rule("[U][@]", "uu|"),
    rule("[U]", "u|"),
    rule_before("[U\\]", kThenDollar, "ue|"),
    rule_before("[U\\]", kThenFrontHigh, "ue|"),
    rule("[U\\]", "ue|"),
    rule("[V][I]", "a|j|"),
    rule("[V]", "a|"),
    rule("[W]", "w|"),
    rule("[X]", "hx|"),
    rule("[X\\]", "hx|"),
    rule("[Y]:", "uue|"),
    rule("[Y][i]:[j]", "uue|j|"),
    rule("[Y][i][j]", "ue|j|"),
    rule("[Y][i]:", "uue|j|"),
    rule("[Y][i]", "ue|j|"),
    rule("[Y]", "ue|"),
    rule("[Z]", "s|j|"),
    // digits and signs
    rule("[1]:", "iih|"),
    rule("[1]", "ih|"),
    rule("[2]:", "ooe|"),
    rule("[2]", "oe|"),
    rule("[3`]", "oe|r|"),
    rule("[3]", "oe|r|"),
    rule("[3\\]", "oe|r|"),
    rule("[4]", "r|"),
    rule("[5]", "l|"),
    rule("[6]_^", "r|"),
    rule("[6]", "aa|"),
    rule("[7]", "oe|"),
    rule("[8]", "oo|"),
    rule("[9][y]:[j]", "ooe|j|"),
    rule("[9][y][j]", "oe|j|"),
    rule("[9][y]:", "ooe|j|"),
    rule("[9][y]", "oe|j|"),
    rule("[9]~", "oe|n|"),
    rule("[9]_~", "oe|n|"),
    rule("[9]:", "ooe|"),
    rule("[9]", "oe|"),
    rule("[e][I]", "e|j|"),
    rule("[o][U]", "oo|w|"),
    rule("[{]:", "aa|"),
    rule("[{]", "a|"),
    rule("[}]:", "uu|"),
    rule("[}]", "u|"),
    rule("[@][U]", "e|w|"),
    rule_before("[@][r]", kThenDollar, "e|r|"),
    rule_before("[@][r\\]", kThenDollar, "e|r|"),
    rule_before("[@]", kThenRhotic, "e|"),
    rule("[@]", "e|"),
    rule("[@`]", "e|r|"),
    rule("[@\\]", "e|"),
    rule("[&]", "oe|"),
    // clicks and other symbols
    rule("[!\\]", ""),
    rule("[<\\]", "gh|"),
    rule("[=\\]", ""),
    rule("[>\\]", "k|"),
    rule("[?]", ""),
    rule("[?\\]", "gh|"),
    rule("[|\\]", ""),
    rule("[|\\|\\]", ""),
    {nullptr, nullptr, nullptr, nullptr},
};
// Leaves out the closing null row, which apply_rewrite_rules relies on instead of this count.
// Among rows that begin alike the longer pattern comes first: "[a][i]:[j]" gives "aa|j|", but if
// "[a][i]:" were tried before it, the "[j]" would remain and give "aa|j|j|". In the same way
// "[c]_h" must precede "[c]", or "c_h" would give "cj|" instead of "c|".
const int xsampa_rule_count = static_cast<int>(std::size(xsampa_rules)) - 1;

// ---- the voice's phones back to X-SAMPA -----------------------------------------
// Replacements are plain X-SAMPA text; an empty one writes nothing.

const rewrite_rule xketra_to_xsampa_rules[] = {
    rule_before("[a]", kThenW, "au"),
    rule("[a]", "a"),
    rule_before("[aa]", kThenW, "au:"),
    rule("[aa]", "a:"),
    rule("[b]", "b"),
    rule("[c]", "c_h"),
    rule("[cj]", "c"),
    rule("[cs]", "C"),
    rule("[d]", "d"),
    rule("[dh]", "D"),
    rule("[e]", "E"),
    rule("[ee]", "E:"),
    rule("[f]", "f"),
    rule("[g]", "g"),
    rule("[gh]", "G"),
    rule("[hx]", "x"),
    rule("[hh]", "h"),
    rule("[i]", "i"),
    rule("[ih]", "I"),
    rule("[ii]", "i:"),
    rule("[iih]", "I:"),
    rule("[j]", "j"),
    rule("[k]", "k_h"),
    rule("[l]", "l"),
    rule("[lh]", "l_0"),
    rule("[m]", "m"),
    rule("[mh]", "m_0"),
    rule("[n]", "n"),
    rule("[ng]", "N"),
    rule("[ngh]", "N_0"),
    rule("[ni]", "J"),
    rule("[nh]", "n_0"),
    rule_before("[o]", kThenW, "Ou"),
    rule("[o]", "O"),
    rule("[oe]", "9"),
    rule_before("[oo]", kThenW, "Ou:"),
    rule("[oo]", "O:"),
    rule("[ooe]", "9:"),
    rule("[p]", "p_h"),
    rule("[r]", "r"),
    rule("[rh]", "r_0"),
    rule("[s]", "s"),
    rule("[t]", "t_h"),
    rule("[th]", "T"),
    rule("[u]", "u"),
    rule("[ue]", "Y"),
    rule("[uu]", "u:"),
    rule("[uue]", "Y:"),
    rule("[v]", "v"),
    rule_after(kAfterAa, "[w]", ""),
    rule_after(kAfterOo, "[w]", ""),
    rule_after(kAfterA, "[w]", ""),
    rule_after(kAfterO, "[w]", ""),
    rule("[w]", "w"),
    {nullptr, nullptr, nullptr, nullptr},
};
// Again without the null row. Patterns are single bracketed names, so "[a]" cannot fit "[aa]" and
// only rows with the same pattern depend on order. "[a][w]" gives "au": the row with the "[w]"
// context writes both sounds, then the row for "[w]" after "[a]" writes nothing; were the plain
// "[w]" row first, the result would be "auw". Spellings are chosen to lead back to the same phone:
// "c" is written "c_h", which xsampa_rules turns into "c|", while "cj" is written "c", which gives
// "cj|".
const int xketra_to_xsampa_rule_count = static_cast<int>(std::size(xketra_to_xsampa_rules)) - 1;

}  // namespace lumi
