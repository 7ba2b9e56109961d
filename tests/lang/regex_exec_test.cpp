// The node-list executor: the pattern language end to end (compiled by the
// build-time compiler, run by the plug-in's executor), group recording,
// search modes, hand-built node lists and the fatal paths.
#include "lang/regex_exec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern_compiler.h"

using namespace lumi;

namespace {

// A pattern compiled for a test, with its record.
class test_pattern {
   public:
    explicit test_pattern(const std::string &source) {
        std::string error;
        ok_ = compile_pattern(source, &compiled_, &error);
        EXPECT_TRUE(ok_) << source << ": " << error;
        record_ = {compiled_.first_char, compiled_.anchored, nullptr, 0, compiled_.nodes.data()};
    }
    const pattern_record *get() const { return &record_; }
    pattern_record *mutable_record() { return &record_; }

   private:
    bool ok_ = false;
    compiled_pattern compiled_;
    pattern_record record_{};
};

// Offsets of group g in the text, or {-1, -1} where the group took no part.
std::pair<long, long> group(const match_record *m, int g) {
    if (m->start[g] == nullptr) return {-1, -1};
    return {m->start[g] - m->text_start, m->end[g] - m->text_start};
}

struct language_case {
    const char *pattern;
    const char *text;
    bool matches;
};

TEST(PatternLanguage, MatchesAsWritten) {
    const language_case cases[] = {
        {"^abc$", "abc", true},
        {"^abc$", "abcd", false},
        {"^abc$", "ab", false},
        {"abc", "xxabcxx", true},  // unanchored, first character 'a'
        {"b+", "aaabbb", true},    // unanchored, no first character
        {"^a.c$",
         "a\xE9"
         "c",
         true},  // any byte, ISO-8859-15 included
        {"^a.c$", "ac", false},
        {"^[a-c]+$", "cab", true},
        {"^[a-c]+$", "cad", false},
        {"^[^a-c]$", "d", true},
        {"^[^a-c]$", "b", false},
        {"^[^a-c]$", "", false},          // a negated list never matches the end
        {"^[]a]$", "]", true},            // ] first is literal
        {"^[a-]$", "-", true},            // - last is literal
        {"^[-a]$", "-", true},            // - first is literal
        {"^[\\]$", "\\", true},           // backslash is plain inside a list
        {"^[\xC0-\xD6]$", "\xC1", true},  // ranges over byte values
        {"^[\xC0-\xD6]$", "\xD7", false},
        {"^a\\.b$", "a.b", true},
        {"^a\\.b$", "axb", false},
        {"^a\\*$", "a*", true},
        {"^ab*c$", "ac", true},  // the repetition binds to one character
        {"^ab*c$", "abbbc", true},
        {"^ab*c$", "ababc", false},
        {"^ab+c$", "ac", false},
        {"^ab?c$", "abc", true},
        {"^ab?c$", "abbc", false},
        {"^(ab)*c$", "ababc", true},
        {"^(ab)*c$", "abac", false},
        {"^(ab)+$", "", false},
        {"^(ab)?(cd)?$", "cd", true},  // two options in a row
        {"^(ab)?(cd)?$", "abcd", true},
        {"^(ab)?(cd)?$", "abab", false},
        {"^(a|ab)(c|bcd)$", "abcd", true},  // backtracking into the first group
        {"^(a|b|c)+$", "abcabc", true},
        {"^(a|b|c)+$", "abcx", false},
        {"^x(a|)y$", "xy", true},  // an empty alternative
        {"^x(a|)y$", "xay", true},
        {"^.*a.*$", "bbbab", true},
        {"^.*a.*$", "bbbbb", false},
        {"^a*a$", "aaaa", true},       // a greedy star gives back
        {"^[0-9]*5$", "12345", true},  // STAR looking ahead at an EXACTLY
        {"^[0-9]*5$", "12346", false},
        {"a$", "aba", true},
        {"^$", "", true},
        {"^$", "a", false},
        {"x|^y", "ay", false},
        {"x|^y", "yx", true},
    };
    for (const language_case &c : cases) {
        test_pattern p(c.pattern);
        EXPECT_EQ(pattern_match(p.get(), c.text), c.matches ? 1 : 0)
            << "pattern " << c.pattern << " text " << c.text;
    }
}

TEST(PatternLanguage, CompilerRejectsMalformedSources) {
    const char *bad[] = {"(ab", "ab)",   "[ab", "a**",
                         "*a",  "a|+",   "\\",  "[z-a]",
                         "()*", "(a*)+", "^*",  "(((((((((((((((((((())))))))))))))))))))"};
    for (const char *source : bad) {
        compiled_pattern c;
        std::string error;
        EXPECT_FALSE(compile_pattern(source, &c, &error)) << source;
        EXPECT_FALSE(error.empty()) << source;
    }
}

TEST(PatternLanguage, RecordFieldsFollowTheSource) {
    compiled_pattern c;
    std::string error;
    ASSERT_TRUE(compile_pattern("^ab", &c, &error));
    EXPECT_EQ(c.anchored, 1);
    EXPECT_EQ(c.first_char, 0);
    ASSERT_TRUE(compile_pattern("ab|c", &c, &error));
    EXPECT_EQ(c.anchored, 0);
    EXPECT_EQ(c.first_char, 0);
    ASSERT_TRUE(compile_pattern("ab*", &c, &error));
    EXPECT_EQ(c.first_char, 'a');
    ASSERT_TRUE(compile_pattern("a*b", &c, &error));
    EXPECT_EQ(c.first_char, 0);
    EXPECT_EQ(c.nodes[0], kNodeListMagic);
}

TEST(PatternLanguage, SimpleRepetitionsBecomeStarAndPlus) {
    compiled_pattern c;
    std::string error;
    // BRANCH, STAR with its operand EXACTLY "a", END.
    ASSERT_TRUE(compile_pattern("a*", &c, &error));
    const std::vector<unsigned char> expected = {
        0x9C, OP_BRANCH, 0, 11, OP_STAR, 0, 8, OP_EXACTLY, 0, 0, 'a', 0, OP_END, 0, 0};
    EXPECT_EQ(c.nodes, expected);
    ASSERT_TRUE(compile_pattern("(a)+", &c, &error));
    bool has_back = false;
    for (size_t i = 0; i < c.nodes.size(); ++i) has_back = has_back || c.nodes[i] == OP_BACK;
    EXPECT_TRUE(has_back);
}

TEST(Groups, RecordPositionsOfTheSuccessfulPath) {
    struct group_case {
        const char *pattern;
        const char *text;
        int group;
        long start, end;
    };
    const group_case cases[] = {
        {"^(a|ab)(c|bcd)$", "abcd", 0, 0, 4},
        {"^(a|ab)(c|bcd)$", "abcd", 1, 0, 1},
        {"^(a|ab)(c|bcd)$", "abcd", 2, 1, 4},
        {"^(ab)+$", "ababab", 1, 4, 6},  // a loop keeps its last pass
        {"^(x)?y$", "y", 1, -1, -1},     // a group that took no part
        {"^((a)|(b))+$", "ab", 2, 0, 1},
        {"^((a)|(b))+$", "ab", 3, 1, 2},
        {"b+", "aabbbc", 0, 2, 5},  // leftmost, greedy
        {"c", "abc", 0, 2, 3},
    };
    for (const group_case &c : cases) {
        test_pattern p(c.pattern);
        match_record *m = pattern_exec(p.get(), c.text);
        ASSERT_NE(m, nullptr) << c.pattern;
        EXPECT_EQ(group(m, c.group), std::make_pair(c.start, c.end))
            << c.pattern << " group " << c.group;
        EXPECT_EQ(m->text_start, c.text);
        match_record_free(m);
    }
    test_pattern p("^(a)b$");
    EXPECT_EQ(pattern_exec(p.get(), "ac"), nullptr);
}

TEST(Search, RecordFieldsSteerWhereMatchesStart) {
    test_pattern p("b");
    // Anchored by the record: only at the start of the text.
    p.mutable_record()->anchored = 1;
    EXPECT_EQ(pattern_match(p.get(), "ab"), 0);
    EXPECT_EQ(pattern_match(p.get(), "ba"), 1);
    // With a first character, tries only where it occurs.
    p.mutable_record()->anchored = 0;
    p.mutable_record()->first_char = 'x';
    EXPECT_EQ(pattern_match(p.get(), "ab"), 0);
    p.mutable_record()->first_char = 0;
    EXPECT_EQ(pattern_match(p.get(), "ab"), 1);
    // A required substring that the text lacks means no match.
    p.mutable_record()->required = "zz";
    p.mutable_record()->required_length = 2;
    EXPECT_EQ(pattern_match(p.get(), "ab"), 0);
    EXPECT_EQ(pattern_match(p.get(), "abzz"), 1);
    EXPECT_EQ(pattern_match(p.get(), "abz"), 0);
}

TEST(Search, EmptyMatchAtTheEndOfTheText) {
    test_pattern p("$");
    match_record *m = pattern_exec(p.get(), "abc");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(group(m, 0), std::make_pair(3L, 3L));
    match_record_free(m);
}

TEST(Search, NullPatternGivesNoMatch) { EXPECT_EQ(pattern_match(nullptr, "abc"), 0); }

// ---- hand-built node lists -------------------------------------------------

// Appends a node with a forward offset to the next node.
void add_node(std::vector<unsigned char> *list, int op, int next, const std::string &operand = "",
              bool terminate = false) {
    list->push_back(static_cast<unsigned char>(op));
    list->push_back(static_cast<unsigned char>(next >> 8));
    list->push_back(static_cast<unsigned char>(next & 0xFF));
    list->insert(list->end(), operand.begin(), operand.end());
    if (terminate) list->push_back(0);
}

int run_list(const std::vector<unsigned char> &list, const char *text) {
    const pattern_record record = {0, 0, nullptr, 0, list.data()};
    return pattern_match(&record, text);
}

TEST(HandBuiltLists, WordBoundaries) {
    // WORDA, EXACTLY "ab", WORDZ, END: "ab" as a whole word.
    std::vector<unsigned char> list = {kNodeListMagic};
    add_node(&list, OP_WORDA, 3);
    add_node(&list, OP_EXACTLY, 6, "ab", true);
    add_node(&list, OP_WORDZ, 3);
    add_node(&list, OP_END, 0);
    EXPECT_EQ(run_list(list, "ab"), 1);
    EXPECT_EQ(run_list(list, "x ab, y"), 1);
    EXPECT_EQ(run_list(list, "xab"), 0);
    EXPECT_EQ(run_list(list, "ab_"), 0);
    EXPECT_EQ(run_list(list, "_ab"), 0);
    EXPECT_EQ(run_list(list, "ab\xE1"), 1);  // only ASCII letters belong to words
}

TEST(HandBuiltLists, PlusWithAnyButAndBol) {
    // BOL, PLUS ANYBUT "x", EOL, END.
    std::vector<unsigned char> list = {kNodeListMagic};
    add_node(&list, OP_BOL, 3);
    add_node(&list, OP_PLUS, 8);
    add_node(&list, OP_ANYBUT, 0, "x", true);
    add_node(&list, OP_EOL, 3);
    add_node(&list, OP_END, 0);
    EXPECT_EQ(run_list(list, "abc"), 1);
    EXPECT_EQ(run_list(list, "abxc"), 0);
    EXPECT_EQ(run_list(list, ""), 0);
}

// ---- fatal paths -------------------------------------------------------------

using PatternDeathTest = ::testing::Test;

TEST_F(PatternDeathTest, NullParameter) {
    test_pattern p("^a$");
    EXPECT_EXIT(pattern_exec(nullptr, "a"), ::testing::ExitedWithCode(255),
                "regexp failure: NULL parameter\n");
    EXPECT_EXIT(pattern_match(p.get(), nullptr), ::testing::ExitedWithCode(255),
                "regexp failure: NULL parameter\n");
}

TEST_F(PatternDeathTest, CorruptedProgram) {
    std::vector<unsigned char> list = {0x9D};
    add_node(&list, OP_END, 0);
    EXPECT_EXIT(run_list(list, "a"), ::testing::ExitedWithCode(255),
                "regexp failure: corrupted program\n");
    const pattern_record no_nodes = {0, 0, nullptr, 0, nullptr};
    EXPECT_EXIT(pattern_match(&no_nodes, "a"), ::testing::ExitedWithCode(255),
                "regexp failure: corrupted program\n");
}

TEST_F(PatternDeathTest, MemoryCorruption) {
    for (int op : {14, 20, 40, 60, 255}) {
        std::vector<unsigned char> list = {kNodeListMagic};
        add_node(&list, op, 3);
        add_node(&list, OP_END, 0);
        EXPECT_EXIT(run_list(list, "a"), ::testing::ExitedWithCode(255),
                    "regexp failure: memory corruption\n")
            << "op " << op;
    }
}

TEST_F(PatternDeathTest, CorruptedPointers) {
    // A simple node with no next node.
    std::vector<unsigned char> list = {kNodeListMagic};
    add_node(&list, OP_EXACTLY, 0, "a", true);
    EXPECT_EXIT(run_list(list, "a"), ::testing::ExitedWithCode(255),
                "regexp failure: corrupted pointers\n");
    // A STAR with nothing after it.
    std::vector<unsigned char> star = {kNodeListMagic};
    add_node(&star, OP_STAR, 0);
    add_node(&star, OP_ANY, 0);
    EXPECT_EXIT(run_list(star, "a"), ::testing::ExitedWithCode(255),
                "regexp failure: corrupted pointers\n");
    // A BACK with no target.
    std::vector<unsigned char> back = {kNodeListMagic};
    add_node(&back, OP_BACK, 0);
    EXPECT_EXIT(run_list(back, "a"), ::testing::ExitedWithCode(255),
                "regexp failure: corrupted pointers\n");
}

TEST_F(PatternDeathTest, InternalFoulup) {
    // STAR over a BRANCH, then over a two-character EXACTLY.
    std::vector<unsigned char> list = {kNodeListMagic};
    add_node(&list, OP_STAR, 9);
    add_node(&list, OP_BRANCH, 0);
    add_node(&list, OP_END, 0);
    add_node(&list, OP_END, 0);
    EXPECT_EXIT(run_list(list, "a"), ::testing::ExitedWithCode(255),
                "regexp failure: internal foulup\n");
    std::vector<unsigned char> two = {kNodeListMagic};
    add_node(&two, OP_PLUS, 9);
    add_node(&two, OP_EXACTLY, 0, "ab", true);
    add_node(&two, OP_END, 0);
    EXPECT_EXIT(run_list(two, "ab"), ::testing::ExitedWithCode(255),
                "regexp failure: internal foulup\n");
}

// ---- long texts ----------------------------------------------------------------

TEST(LongTexts, LoopsOverManyPassesNeedNoDeepRecursion) {
    // 50,000 passes of a group loop, then a failure that backtracks through
    // every pass.
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "ab";
    test_pattern loop("^(ab)+$");
    EXPECT_EQ(pattern_match(loop.get(), text.c_str()), 1);
    text += "a";
    EXPECT_EQ(pattern_match(loop.get(), text.c_str()), 0);
    test_pattern tail("^(ab)*a$");
    EXPECT_EQ(pattern_match(tail.get(), text.c_str()), 1);
}

// ---- backtracking-heavy shapes --------------------------------------------------

// Every group slot of two results (both null, or both the same positions).
void expect_same_result(const match_record *a, const match_record *b, const std::string &what) {
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a) return;
    for (int g = 0; g < kMatchGroups; ++g)
        EXPECT_EQ(group(a, g), group(b, g)) << what << " group " << g;
}

TEST(Remembering, GivesTheResultsOfPlainBacktracking) {
    // Patterns whose runs finish within the allowance, so pattern_exec
    // backtracks plainly: remembering states from the first step must find
    // the same match with the same groups.
    const std::pair<const char *, const char *> cases[] = {
        {"^(a|ab)(c|bcd)$", "abcd"},
        {"^((a)|(b))+$", "abab"},
        {"^(ab)*a$", "abababa"},
        {"(a|b)*c", "xxababcab"},
        {"^(x)?y$", "y"},
        {"^(a*)(a*)b$", "aaab"},
        {"^(a|.)*b$", "aaaab"},
        {"^([a-c]+)(b+)c$", "abbbc"},
        {"^(.*)(,[0-9]+)?(kr)$", "12,5kr"},
        {"(ab|a)(bc|c)", "zabc"},
        {"^((ab)+|a)b$", "ababab"},
        {"^(a+|b)*$", "aabab"},
        {"^(a+|b)*c$", "aababx"},
    };
    for (const auto &[source, text] : cases) {
        test_pattern p(source);
        match_record *plain = pattern_exec(p.get(), text);
        match_record *remembered = pattern_exec_remembering(p.get(), text, true);
        expect_same_result(plain, remembered, std::string(source) + " on " + text);
        match_record_free(plain);
        match_record_free(remembered);
    }
}

TEST(Remembering, ShapesThatBacktrackExponentiallyFinish) {
    // Each of these tries every way of splitting the text before it fails
    // (or, for the last ones, succeeds at the end): 2^40 and more paths when
    // followed plainly.
    const std::string as(40, 'a');
    struct shape_case {
        const char *pattern;
        std::string text;
        bool matches;
    };
    const shape_case cases[] = {
        {"^(a|.)*b", as, false},      {"(a|.)*b", as, false},  // unanchored: every start position
        {"^(a|a)*b$", as, false},     {"^(a+a+)+b$", as, false}, {"^((a|aa)+)+b", as, false},
        {"^(a|.)*b", as + "b", true}, {"^(a|aa)*$", as, true},
    };
    for (const shape_case &c : cases) {
        test_pattern p(c.pattern);
        EXPECT_EQ(pattern_match(p.get(), c.text.c_str()), c.matches ? 1 : 0) << c.pattern;
        match_record *m = pattern_exec(p.get(), c.text.c_str());
        match_record *r = pattern_exec_remembering(p.get(), c.text.c_str(), true);
        expect_same_result(m, r, c.pattern);
        match_record_free(m);
        match_record_free(r);
    }
    // A long text: the states entered grow with the text, no faster.
    std::string long_text(100000, 'a');
    test_pattern p("^(a|.)*b");
    EXPECT_EQ(pattern_match(p.get(), long_text.c_str()), 0);
}

}  // namespace
