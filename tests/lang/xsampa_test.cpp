// X-SAMPA conversion: the tables, each stage on its own, and whole
// conversions into syllabified phone lists.
#include "lang/xsampa.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "core/val.h"
#include "support/phone_lists.h"
#include "unitsel/phoneset.h"

using namespace lumi;

using lumi_test::join_phone_list;

namespace {

// An input text and the exact text it must turn into. The tables below share it for tokens,
// rewritten phones, edited buffers and whole conversions, so what the two strings hold depends on
// the test.
struct Case {
    const char *in, *out;
};

// Counts up to a null pointer, so a list without that last entry would be read past its end.
int count_rows(const char *const *list) {
    int n = 0;
    while (list[n] != nullptr) ++n;
    return n;
}

TEST(XsampaTables, RowCounts) {
    EXPECT_EQ(xsampa_symbol_count, 120);
    EXPECT_EQ(xsampa_diacritic_count, 59);
    EXPECT_EQ(count_rows(xsampa_kept_diacritics), 9);
    EXPECT_EQ(count_rows(xsampa_tone_codes), 18);
    EXPECT_EQ(xsampa_rule_count, 212);
    // The counts leave out the closing row: rules fill rows 0 to 211 and row 212 has the null
    // pattern. apply_rewrite_rules gets no count, so the table itself has to show where it ends.
    EXPECT_EQ(xsampa_rules[212].pattern, nullptr);
    EXPECT_EQ(xketra_to_xsampa_rule_count, 54);
    EXPECT_EQ(xketra_to_xsampa_rules[54].pattern, nullptr);
    EXPECT_EQ(count_rows(xketra_vowels), 16);
    EXPECT_EQ(xketra_stress_info[0].digit, 1);
    EXPECT_EQ(xketra_stress_info[0].values[0], 1);
    EXPECT_EQ(xketra_stress_info[0].values[1], 0);
    EXPECT_EQ(xketra_stress_info[0].values[2], 0);
    // Digit 0 follows the single stress row. The table named none in the tokenizer test begins
    // with such a row and behaves as an empty one.
    EXPECT_EQ(xketra_stress_info[1].digit, 0);
}

TEST(XsampaTables, Consistency) {
    std::set<std::string> symbols, diacritics;
    for (int i = 0; i < xsampa_symbol_count; ++i) {
        // Each class is a single bit. The diacritic masks checked next, 1 to 3, use only bits 1
        // and 2 and so share none with class 4, which fits the ".:" case below, where the length
        // mark is dropped.
        const int c = xsampa_symbols[i].cls;
        EXPECT_TRUE(c == 1 || c == 2 || c == 4) << xsampa_symbols[i].text;
        EXPECT_TRUE(symbols.insert(xsampa_symbols[i].text).second) << xsampa_symbols[i].text;
    }
    for (int i = 0; i < xsampa_diacritic_count; ++i) {
        const int m = xsampa_diacritics[i].mask;
        EXPECT_TRUE(m >= 1 && m <= 3) << xsampa_diacritics[i].text;
        EXPECT_TRUE(diacritics.insert(xsampa_diacritics[i].text).second);
    }
    // Both lists repeat texts of the diacritic table, so an entry spelled differently there would
    // fail this lookup.
    for (const char *const *d = xsampa_kept_diacritics; *d; ++d)
        EXPECT_TRUE(diacritics.count(*d)) << *d;
    for (const char *const *d = xsampa_tone_codes; *d; ++d) EXPECT_TRUE(diacritics.count(*d)) << *d;
    // A longer symbol is tried before every symbol that is its prefix.
    for (int i = 0; i < xsampa_symbol_count; ++i)
        for (int j = i + 1; j < xsampa_symbol_count; ++j)
            EXPECT_NE(std::string(xsampa_symbols[j].text).rfind(xsampa_symbols[i].text, 0), 0u)
                << xsampa_symbols[j].text << " is hidden by " << xsampa_symbols[i].text;

    // Every phone a rule writes is a phone of the voice.
    const phoneset *ps = voice_phoneset();
    for (int i = 0; i < xsampa_rule_count; ++i) {
        EXPECT_EQ(xsampa_rules[i].pattern[0], '[') << i;
        std::string rep = xsampa_rules[i].replacement;
        // A replacement is empty, a bare syllable mark with or without the stress digit, or a run
        // of phones.
        if (rep == "-" || rep == "-1" || rep.empty()) continue;
        // The loop only checks text that stands before a bar, so an unclosed last phone would slip
        // through without this assertion. For "aa|t|" it finds bars at 2 and 4, checks "aa" and
        // "t", then stops as no bar is left from position 5.
        ASSERT_EQ(rep.back(), '|') << xsampa_rules[i].pattern;
        size_t start = 0;
        for (size_t bar; (bar = rep.find('|', start)) != std::string::npos; start = bar + 1)
            EXPECT_GE(phoneset_phone_index(ps, rep.substr(start, bar - start).c_str()), 0)
                << xsampa_rules[i].pattern << " -> " << rep;
    }
    // Every phone but the silence has a rule back to X-SAMPA.
    std::set<std::string> covered;
    for (int i = 0; i < xketra_to_xsampa_rule_count; ++i) {
        std::string p = xketra_to_xsampa_rules[i].pattern;
        ASSERT_TRUE(p.size() > 2 && p.front() == '[' && p.back() == ']') << p;
        // Drops the two brackets: "[aa]" has size 4, so two characters from position 1 give "aa".
        // The size check above ensures that at least one character remains.
        std::string phone = p.substr(1, p.size() - 2);
        EXPECT_GE(phoneset_phone_index(ps, phone.c_str()), 0) << phone;
        covered.insert(phone);
    }
    // The set holds each phone once, so 46 names from 54 rules mean that some phones have more
    // than one rule.
    EXPECT_EQ(covered.size(), 46u);
    EXPECT_FALSE(covered.count("pau"));
}

std::string tokenize(const char *in, const stress_info *stress = xketra_stress_info) {
    // The returned buffer belongs to the caller; it is copied into a string before mem_free ends
    // its life.
    char *t = xsampa_tokenize(in, stress);
    std::string s = t;
    mem_free(t);
    return s;
}

// The expected form puts each symbol in brackets with its kept diacritics directly behind it,
// while a tone code becomes a bracketed token of its own. Backslashes are doubled by C++ only:
// "r\\`" is the three characters r, backslash and backquote.
TEST(XsampaTokenize, SymbolsAndDiacritics) {
    const Case cases[] = {
        {"aI:", "[a][I]:"},
        {"t_h", "[t]_h"},
        {"a:~", "[a]:~"},
        {"a~:", "[a]:~"},  // written in table order, not input order
        {"a::", "[a]:"},   // a diacritic given twice is written once
        {"a_H", "[a][_H]"},
        {"a_L_H", "[a][_H][_L]"},
        {"a:_H~", "[a]:~[_H]"},
        {"t_H", "[t][_H]"},
        {"a_B_L", "[a][_B_L]"},
        {"a_B", "[a][_B]"},
        {"l=", "[l]="},
        {"a=", "[a]"},  // "=" is for consonants
        {"a_h", "[a]"},
        {"a_0", "[a]_0"},
        {"a:\\", "[a]"},  // half long: read, not kept
        {".:", "[.]"},    // other symbols take no diacritics
        {"r\\`", "[r\\`]"},
        {"r\\", "[r\\]"},
        {"|\\|\\", "[|\\|\\]"},
        {"||", "[||]"},
        {"\"ka:t", "[\"][k][a]:[t]"},
        {"~:a", "[a]"},  // characters that start no symbol are skipped
        {"", ""},
        {"\\", ""},
        {"[[]]", ""},
        {"_", ""},
        {"a_", "[a]"},
        {"a<F>", "[a]"},
        {"<F>", "[<][F][>]"},
        {"k'a", "[k][a]"},
        {"a\xe1", "[a]"},
    };
    for (const Case &c : cases) EXPECT_EQ(tokenize(c.in), c.out) << c.in;
}

// Without stress rows, given as an empty table or as null, a tone code is read but not written.
// The ":" behind it must still reach the vowel, so the dropped code may not end the search for
// diacritics.
TEST(XsampaTokenize, ToneCodesNeedAStressTable) {
    const stress_info none[] = {{0, {0, 0, 0}}};
    EXPECT_EQ(tokenize("a_H:", none), "[a]:");
    EXPECT_EQ(tokenize("a_H:", nullptr), "[a]:");
    EXPECT_EQ(tokenize("a_H:"), "[a]:[_H]");
}

std::string rewrite(const char *in, const rewrite_rule *rules) {
    char *t = apply_rewrite_rules(in, rules);
    std::string s = t;
    mem_free(t);
    return s;
}

// A symbol's phones can depend on its neighbours: "[L]" gives "l|j|" before "[a]" but "l|" before
// "[t]". Input that no rule matches is dropped rather than copied, which keeps raw X-SAMPA out of
// the phone string.
TEST(XsampaRewrite, RulesInOrderWithContexts) {
    const Case cases[] = {
        {"[k][a]:[t]", "k|aa|t|"},
        {"[\"][k][a]:[t]", "-1k|aa|t|"},
        {"[%][a]", "-1a|"},
        {"[a][.][t][a]", "a|-t|a|"},
        {"[a][-][t][$]", "a|t|"},
        {"[a][_H]", "a|"},  // tone tokens vanish
        {"[a][I]", "a|j|"},
        {"[a][i]:[j]", "aa|j|"},
        {"[a]:~", "aa|"},
        {"[a]~", "a|n|"},
        {"[t]_h", "t|"},
        {"[l]_0", "lh|"},
        {"[l]=", "ue|l|"},
        {"[a][r\\][a]", "a|r|a|"},
        {"[r\\][.][a]", "r|-a|"},
        {"[L][a]", "l|j|a|"},
        {"[L][t]", "l|t|"},
        {"[M][$]", "uu|"},
        {"[M]", "u|"},
        {"[U\\][i]", "ue|i|"},
        {"[@][r]", "e|r|"},
        {"[@][r][$]", "e|r|"},
        {"[@]", "e|"},
        {"[K\\]", "l|s|j|"},
        {"[x][y]:", "hx|uue|"},
        {"[O][u]:", "oo|w|"},
        {"[9][y]", "oe|j|"},
        {"[E][w]_~", "e|n|"},
        {"[?][!\\][|\\|\\]", ""},
        {"[*][^][<][>][||][!]", ""},  // symbols without a rule
        {"xyz", ""},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(rewrite(c.in, xsampa_rules), c.out) << c.in;
}

// The output has no separators, so neighbouring phones run together. Context counts here too:
// "[w]" is written "u" after "[a]" but "w" before it. "[pau]" has no rule and vanishes.
TEST(XsampaRewrite, RulesBackToXsampa) {
    const Case cases[] = {
        {"[a][w]", "au"}, {"[aa][w]", "au:"},     {"[o][w]", "Ou"},       {"[oo][w]", "Ou:"},
        {"[w][a]", "wa"}, {"[t][a]", "t_ha"},     {"[k][ngh]", "k_hN_0"}, {"[ii][iih]", "i:I:"},
        {"[pau]", ""},    {"[uue][ooe]", "Y:9:"}, {"[cj][c]", "cc_h"},    {"[e][w]", "Ew"},
    };
    for (const Case &c : cases) EXPECT_EQ(rewrite(c.in, xketra_to_xsampa_rules), c.out) << c.in;
}

// Runs an in-place edit on a writable copy. The buffer holds the text and its closing zero with no
// spare room, so an edit may keep or shorten the text but not lengthen it.
std::string stage(void (*edit)(char *), const char *in) {
    std::string s = in;
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    edit(buf.data());
    return buf.data();
}

// A digit is taken out where it stands and put behind the next vowel, before that vowel's bar: in
// "-1k|aa|t|" it passes "k" and yields "aa1". The length stays the same when a vowel is found and
// shrinks when the digit is lost.
TEST(XsampaStress, DigitMovesOntoItsVowel) {
    auto place = [](char *p) { place_stress(p, xketra_vowels, xketra_stress_info); };
    const Case cases[] = {
        {"-1k|aa|t|", "-k|aa1|t|"}, {"-1ee|j|", "-ee1|j|"},
        {"1t|1a|", "t|a1|"},    // an earlier pending digit is dropped
        {"-1-k|a|", "--k|a|"},  // a mark before any vowel takes the digit
        {"k|a|-1", "k|a|-"},    // still pending at the end
        {"-1t|s|", "-t|s|"},        {"-1s|t|r|oo|", "-s|t|r|oo1|"},
        {"-1xyz|a|", "-xyz|a1|"},  // a run that is no vowel is passed over
        {"a|e|", "a|e|"},           {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(stage(place, c.in), c.out) << c.in;
}

// In these cases a mark survives only with a vowel on both sides, the one before it lying after
// the previous surviving mark. In "a|-t|-a|" the first mark stays, but only "t" stands between it
// and the second, which goes. A vowel carrying a stress digit still counts as a vowel.
TEST(XsampaMarks, CleanUp) {
    auto clean = [](char *p) { clean_syllable_marks(p, xketra_vowels); };
    const Case cases[] = {
        {"-k|aa1|t|", "k|aa1|t|"},
        {"--k|a|", "k|a|"},  // every mark at the start goes
        {"a|-t|-a|", "a|-t|a|"},
        {"a|--a|", "a|-a|"},
        {"a|-t|", "a|t|"},  // no vowel after
                            // the mark
        {"a|-s|t|", "a|s|t|"},
        {"a1|-t|a|", "a1|-t|a|"},
        {"-", ""},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(stage(clean, c.in), c.out) << c.in;
}

// Blanks and bars both end a phone and may repeat without making empty items. Each "-" becomes an
// item of its own even when it touches a phone, and text without items gives a null list.
TEST(XsampaSplit, PhonesAndMarks) {
    const Case cases[] = {
        {"k|aa1|t|", "k aa1 t"}, {"a|-t|a|", "a - t a"}, {"a b|c", "a b c"}, {"-", "-"},
        {"a--b", "a - - b"},     {"||  |", ""},          {"", ""},
    };
    for (const Case &c : cases) {
        val *list = split_phone_string(c.in);
        EXPECT_EQ(join_phone_list(list), c.out) << c.in;
        value_release(list);
    }
    EXPECT_EQ(split_phone_string(""), nullptr);
    EXPECT_EQ(split_phone_string(nullptr), nullptr);
}

std::string convert(const std::string &in) {
    val *list = xsampa_to_xketra_func(in.c_str());
    std::string s = join_phone_list(list);
    value_release(list);
    return s;
}

// The first case passes through the stages as "[\"][k][a]:[t]", "-1k|aa|t|", "-k|aa1|t|" and
// "k|aa1|t|" before it is split. Conversion also adds syllable marks that the rules alone do not
// write: "ar\\a" ends as "a - r a", though its rewritten form is "a|r|a|".
TEST(XsampaToXketra, WholeConversions) {
    const Case cases[] = {
        {"\"ka:t", "k aa1 t"},
        {"aI", "a j"},
        {"t_h", "t"},
        {"l_0", "lh"},
        {"ar\\a", "a - r a"},
        {"a_H", "a"},
        {"t_ha_1", "t a"},
        {"\".ka", "k a"},  // the digit is lost and no mark leads
        {"\"", ""},
        {"", ""},
        {"a.a", "a - a"},
        {"a..a", "a - a"},
        {"%a", "a1"},
        {"\"Isla:nt", "ih1 - s l aa n t"},
        {"\"hEi.mYr", "hh e1 - i - m ue r"},
        {"\"t_hOu", "t o1 w"},
        {"La", "l j a"},
        {"K\\a", "l s j a"},
        {"ka:t\\", "k aa t"},
        {"[[[", ""},
        {"\\\\\\", ""},
        {"\"a\"a", "a1 - a1"},
    };
    for (const Case &c : cases) EXPECT_EQ(convert(c.in), c.out) << c.in;
    EXPECT_EQ(xsampa_to_xketra_func(""), nullptr);
    EXPECT_EQ(xsampa_to_xketra_func(nullptr), nullptr);
}

TEST(XsampaToXketra, AnyBytesInBoundedTime) {
    // 100,000 bytes of X-SAMPA-like noise: unbalanced brackets, lone
    // backslashes, diacritics without symbols, every byte value.
    std::mt19937 rng(11);
    const std::string alphabet = "aeiouAEIOU\"%.-$_:~=\\[]|'`@{}0123456789tkpslnmrjw ";
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text +=
            (i % 7 == 0) ? static_cast<char>(1 + rng() % 255) : alphabet[rng() % alphabet.size()];
    val *list = xsampa_to_xketra_func(text.c_str());
    ASSERT_NE(list, nullptr);
    const phoneset *ps = voice_phoneset();
    int n = 0;
    // The counter sits in the loop header, so syllable marks are counted as well, even though they
    // skip the lookup.
    for (const val *c = list; c != nullptr; c = list_tail(c), ++n) {
        std::string name = value_as_string(list_head(c));
        if (name == "-") continue;
        // The phone set knows the bare names, so "aa1" must be looked up as "aa".
        if (name.back() == '1') name.pop_back();
        ASSERT_GE(phoneset_phone_index(ps, name.c_str()), 0) << name;
    }
    // A conversion that gave up early in the noise would still return valid phones; the lower
    // bound catches that.
    EXPECT_GT(n, 10000);
    value_release(list);
}

}  // namespace
