// The context-set matcher: left contexts ending at a position and right
// contexts starting at one, with "*" and "+" repeating the set before them.
#include <gtest/gtest.h>

#include <string>

#include "lang/regex_exec.h"

using namespace lumi;

namespace {

// A set is a null-ended list of alternative strings. The brackets are plain text here, so matching
// "[a]" takes three bytes and a match moves by the length of the alternative, not by one
// character.
const char *const kVowels[] = {"[a]", "[e]", "[i]", "[o]", "[u]", nullptr};
const char *const kA[] = {"a", nullptr};
const char *const kB[] = {"b", nullptr};
const char *const kX[] = {"x", nullptr};
// The alternatives differ in length, and "a" also begins "ab", so a repetition of this set moves
// by one or two bytes at a time.
const char *const kAbOrA[] = {"ab", "a", nullptr};
const char *const kStar[] = {"*", nullptr};
const char *const kPlus[] = {"+", nullptr};
// A set with no alternatives at all, just the ending null.
const char *const kEmpty[] = {nullptr};
const char *const kStressOrMark[] = {"[.]", "[%]", "[\"]", nullptr};

// Position of the "|" in the marked text, and the text without it.
struct marked {
    std::string text;
    int64_t at;
    // The index is taken from the string that still holds the mark and stays right after the
    // erase, since only bytes behind it move: "xa|" gives "xa" and 2. Each text needs a "|";
    // without one, find gives npos and the erase throws.
    explicit marked(const std::string &s) : text(s), at(static_cast<int64_t>(s.find('|'))) {
        text.erase(static_cast<size_t>(at), 1);
    }
};

// The context is an array of sets ended by a null pointer. A "*" or "+" takes an element of its
// own, after the set it repeats.
struct context_case {
    const context_set *context;
    const char *text;  // "|" marks the position
    bool matches;
};

TEST(ContextMatch, EmptyContextsMatchEverywhere) {
    const context_set none[] = {nullptr};
    const context_set empty_set[] = {kEmpty, kA, nullptr};
    // The cast gives all three list elements the same pointer type; a bare nullptr would stop the
    // list's type from being deduced. In empty_set the leading empty set ends the context, so the
    // kA behind it is not asked for.
    for (const context_set *c : {static_cast<const context_set *>(nullptr), none, empty_set}) {
        EXPECT_TRUE(context_match_left(c, "", 0));
        EXPECT_TRUE(context_match_right(c, "", 0));
        EXPECT_TRUE(context_match_left(c, "bbb", 1));
    }
}

TEST(ContextMatch, LeftContexts) {
    const context_set vowel[] = {kVowels, nullptr};
    // Left contexts are written in text order, so the last set must end at the position and the
    // first lies furthest away. In "x[a]|" the vowel covers bytes 1 to 3 and "x" byte 0.
    const context_set x_then_vowel[] = {kX, kVowels, nullptr};
    const context_set a_b_star[] = {kA, kB, kStar, nullptr};
    const context_set a_b_plus[] = {kA, kB, kPlus, nullptr};
    const context_set b_star[] = {kB, kStar, nullptr};
    const context_set b_plus[] = {kB, kPlus, nullptr};
    // In "xaba" the end at 4 takes "a", the end at 3 takes "ab", and "x" is left for kX.
    const context_set x_ab_or_a_plus[] = {kX, kAbOrA, kPlus, nullptr};
    const context_case cases[] = {
        {vowel, "[k][a]|[t]", true},
        {vowel, "|[a][t]", false},  // nothing before the start of the text
        {vowel, "[k]|[a]", false},
        {x_then_vowel, "x[a]|", true},
        {x_then_vowel, "y[a]|", false},
        {a_b_star, "xa|", true},  // zero repetitions
        {a_b_star, "xabbb|", true},
        {a_b_star, "xbbb|", false},
        {a_b_star, "xacb|", false},
        {a_b_plus, "xa|", false},  // "+" needs one
        {a_b_plus, "ab|", true},
        {a_b_plus, "abb|b", true},
        {b_star, "|", true},  // nothing before the repetitions
        {b_plus, "|", false},
        {b_plus, "ab|", true},
        {b_plus, "ba|", false},
        {x_ab_or_a_plus, "xaab|", true},  // "ab" then "a" back to "x"
        {x_ab_or_a_plus, "xaba|", true},  // "a" then "ab"
        {x_ab_or_a_plus, "xaac|", false},
        {x_ab_or_a_plus, "x|", false},
    };
    for (const context_case &c : cases) {
        const marked m(c.text);
        EXPECT_EQ(context_match_left(c.context, m.text.c_str(), m.at), c.matches) << c.text;
    }
}

TEST(ContextMatch, RightContexts) {
    const context_set mark_then_vowel[] = {kStressOrMark, kVowels, nullptr};
    const context_set b_star_a[] = {kB, kStar, kA, nullptr};
    const context_set b_plus_a[] = {kB, kPlus, kA, nullptr};
    // In "abax" the repetition takes "ab", then "a", and kX gets the "x". Plain "ab" fails because
    // kX still needs a byte.
    const context_set ab_or_a_plus_x[] = {kAbOrA, kPlus, kX, nullptr};
    const context_case cases[] = {
        {mark_then_vowel, "[r\\]|[.][a]", true},
        {mark_then_vowel, "[r\\]|[\"][o]x", true},
        {mark_then_vowel, "[r\\]|[.][t]", false},
        {mark_then_vowel, "[r\\]|[.]", false},  // nothing after the end of the text
        {b_star_a, "|a", true},
        {b_star_a, "x|bba", true},
        {b_star_a, "|bbc", false},
        {b_plus_a, "|a", false},
        {b_plus_a, "|ba", true},
        {ab_or_a_plus_x, "|abax", true},
        {ab_or_a_plus_x, "|aabx", true},
        {ab_or_a_plus_x, "|abx", true},
        {ab_or_a_plus_x, "|ab", false},
    };
    for (const context_case &c : cases) {
        const marked m(c.text);
        EXPECT_EQ(context_match_right(c.context, m.text.c_str(), m.at), c.matches) << c.text;
    }
}

TEST(ContextMatch, OnlyALoneStarOrPlusIsAQuantifier) {
    const char *const star_or_x[] = {"*", "x", nullptr};
    const char *const star_star[] = {"**", nullptr};
    const context_set literal[] = {kA, star_or_x, nullptr};
    const context_set literal2[] = {kA, star_star, nullptr};
    EXPECT_TRUE(context_match_left(literal, "a*", 2));
    // This line tells the two readings apart: as a repetition the set could occur zero times and
    // "a" would match, but as a literal it needs a "*" or an "x" before the position.
    EXPECT_FALSE(context_match_left(literal, "a", 1));
    EXPECT_TRUE(context_match_right(literal2, "a**", 0));
    EXPECT_FALSE(context_match_right(literal2, "a", 0));
}

TEST(ContextMatch, LongRepetitionsRunWithoutDeepRecursion) {
    const context_set b_star_a[] = {kB, kStar, kA, nullptr};
    const context_set a_b_plus[] = {kA, kB, kPlus, nullptr};
    std::string text(100000, 'b');
    // Both searches fail after a run of 100000 repetitions, as the needed "a" is missing at the
    // far end.
    EXPECT_FALSE(context_match_right(b_star_a, text.c_str(), 0));
    EXPECT_FALSE(context_match_left(a_b_plus, text.c_str(), static_cast<int64_t>(text.size())));
    text = "a" + text + "a";
    // Position 1 skips the new leading "a", and size minus one stops before the trailing one, so
    // each match crosses the whole run to reach its "a".
    EXPECT_TRUE(context_match_right(b_star_a, text.c_str(), 1));
    EXPECT_TRUE(context_match_left(a_b_plus, text.c_str(), static_cast<int64_t>(text.size()) - 1));
}

}  // namespace
