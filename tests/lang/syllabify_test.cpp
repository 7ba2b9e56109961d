// Syllable marks in phone lists, with the voice's break rule and with the
// sonority scale alone.
#include "lang/syllabify.h"

#include <gtest/gtest.h>

#include <string>

#include "core/val.h"
#include "support/phone_lists.h"

using namespace lumi;

using lumi_test::join_phone_list;
using lumi_test::make_phone_list;

namespace {

// Builds the phone list, runs syllabify with the given rule and returns the marked list as text. A
// null rule selects the sonority scale alone.
std::string syllabified(const std::string &phones, syl_break_fn rule) {
    val *list = make_phone_list(phones);
    val *out = syllabify(voice_phoneset(), list, rule);
    EXPECT_EQ(out, list);  // changed in place
    std::string text = join_phone_list(out);
    // out and list are the same cell, so one release frees both. The text was copied out
    // beforehand.
    value_release(out);
    return text;
}

// Phones before and after marking. The Sonority test reuses it with the expected number, as text,
// in out.
struct Case {
    const char *in, *out;
};

TEST(Syllabify, WithTheVoiceBreakRule) {
    const Case cases[] = {
        {"a t a", "a - t a"},
        {"a n t a", "a n - t a"},
        {"a p r a", "a - p r a"},
        {"a k j a", "a - k j a"},
        {"i a", "i - a"},
        {"a l t a", "a l - t a"},
        {"a t r a", "a - t r a"},
        {"a r l a", "a r - l a"},
        {"k aa1 t", "k aa1 t"},
        {"hh a s t", "hh a s t"},  // final cluster stays in the last syllable
        {"t v ee1 i r", "t v ee1 - i r"},
        {"s t r a n t", "s t r a n t"},
        {"a", "a"},
        {"t", "t"},
        {"s t r", "s t r"},  // no nucleus: no marks
        {"a pau", "a - pau"},
        {"pau a", "pau a"},
        {"pau pau", "pau - pau"},
        {"a t pau t a", "a - t - pau t a"},
        {"a nx t a", "a - nx - t a"},  // a syllabic nasal is a nucleus
        {"a1 t a0", "a1 - t a0"},
        {"- a t a", "- a - t a"},
        {"a - t a", "a - t a"},  // existing marks are kept
        {"a t - a", "a t - a"},
        {"a s - t r a t a", "a s - t r a - t a"},
        {"a - pau", "a - pau"},  // never a mark right after a mark
        {"- pau", "- pau"},
        {"a - - t a", "a - - t a"},
        {"a a a", "a - a - a"},
    };
    for (const Case &c : cases) EXPECT_EQ(syllabified(c.in, syl_break_rule), c.out) << c.in;
}

TEST(Syllabify, WithSonorityOnly) {
    // The numbers beside the rows are the phones' sonority values. A mark falls where they climb:
    // in "a t r a" the run 1 4 5 starts at t, so the mark follows t.
    const Case cases[] = {
        {"a t r a", "a t - r a"},                      // sonority 5 1 4 5
        {"a l t a", "a l t a"},                        // no break before the last entry
        {"i a", "i - a"},         {"a t a", "a t a"},  // 5 1 5: falls from x to y
        {"a s v a", "a s - v a"},                      // 1 2 5
        {"a m j a", "a m - j a"},                      // 3 4 5
        {"a j m a", "a j m a"},                        // 4 3: falls
        {"a pau", "a - pau"},     {"s t r", "s t r"}, {"a - pau", "a - pau"},
    };
    for (const Case &c : cases) EXPECT_EQ(syllabified(c.in, nullptr), c.out) << c.in;
}

TEST(Syllabify, EmptyListGivesNull) {
    EXPECT_EQ(syllabify(voice_phoneset(), nullptr, syl_break_rule), nullptr);
    // The voice function takes no rule argument, so its null case is checked separately.
    EXPECT_EQ(syl_boundaries_func(nullptr), nullptr);
}

TEST(Syllabify, Sonority) {
    // One phone for each row. pau scores 5 like a vowel, and an unknown name such as xyz scores 1
    // like a stop.
    const Case cases[] = {
        {"a", "5"}, {"aa1", "5"}, {"nx", "5"},  {"pau", "5"}, {"j", "4"}, {"r", "4"},
        {"l", "4"}, {"m", "3"},   {"ngh", "3"}, {"dh", "2"},  {"v", "2"}, {"gh", "2"},
        {"s", "1"}, {"t", "1"},   {"b", "1"},   {"lh", "4"},  {"-", "1"}, {"xyz", "1"},
    };
    for (const Case &c : cases) {
        val *list = make_phone_list(c.in);
        EXPECT_EQ(std::to_string(phone_sonority(voice_phoneset(), list)), c.out) << c.in;
        value_release(list);
    }
}

TEST(Syllabify, VoiceFunctionUsesTheBreakRule) {
    val *list = make_phone_list("a p r a a n t a");
    // The returned list is joined but not released separately; the release of list below covers
    // it.
    EXPECT_EQ(join_phone_list(syl_boundaries_func(list)), "a - p r a - a n - t a");
    value_release(list);
}

TEST(Syllabify, InsertSyllableMark) {
    val *list = make_phone_list("a t");
    // The mark goes in after the given cell, so the head pointer stays valid and comes back
    // unchanged.
    EXPECT_EQ(insert_syllable_mark(list), list);
    EXPECT_EQ(join_phone_list(list), "a - t");
    // Cells count from 0, so after the first insertion cell 2 is t. Marking after the last cell
    // must extend the list.
    insert_syllable_mark(const_cast<val *>(lumi_test::list_cell_at(list, 2)));
    EXPECT_EQ(join_phone_list(list), "a - t -");
    value_release(list);
}

TEST(Syllabify, LongListsInLinearTime) {
    // Thousands of consonants before the only vowel: each position shares
    // the look-ahead, so this stays quick even under the sanitizers.
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "t ";
    text += "a";
    std::string out = syllabified(text, syl_break_rule);
    // With a single nucleus at the end all the consonants belong to its syllable, so no mark may
    // appear.
    EXPECT_EQ(out, text);
    std::string alternating;
    for (int i = 0; i < 5000; ++i) alternating += "a t ";
    out = syllabified(alternating, syl_break_rule);
    // The input ends in a space that joining may not reproduce, so only a prefix is compared: 12
    // characters cover two full "a - t " groups.
    EXPECT_EQ(out.substr(0, 12), "a - t a - t ");
}

TEST(Postlex, LeavesTheUtteranceUntouched) {
    // A zeroed utterance has no content to work on; the same pointer must come back, and null must
    // stay null.
    utterance utt{};
    EXPECT_EQ(postlex_func(&utt), &utt);
    EXPECT_EQ(postlex_func(nullptr), nullptr);
}

}  // namespace
