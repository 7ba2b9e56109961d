// Phrase end tones, question tests and accent features.
#include "unitsel/tones.h"

#include <gtest/gtest.h>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "support/prosody_fixture.h"
#include "unitsel/ffuncs.h"

using namespace lumi;

namespace {

using prosody_test::TestUtt;
using prosody_test::Word;

// Turns a null result into the word "none", so a phrase without an end tone can sit in the same
// table as the others.
std::string tone(item *phrase) {
    val *v = phrasesylendtone_func(phrase);
    if (v == nullptr) return "none";
    // A hold of 0 means the value is new and has no other holder, unlike the shared constants with
    // -1, so the caller has to release it.
    EXPECT_EQ(v->hold, 0);
    // The text is copied into a string before the release, because it is read from the value.
    std::string s = value_as_string(v);
    value_release(v);
    return s;
}

// One word per phrase is enough for most cases; phones do not matter here.
Word w(const char *name, const char *punc = "") { return {name, "a1", punc}; }

// A phrase named "B" gets "L*" even with a question mark, and only "BB" closes a group and chooses
// between "L" and "H". Only the last punctuation mark counts: "!?" is a question, "?!" is not.
TEST(EndTones, ByPhraseNamePunctuationAndQuestionType) {
    struct Case {
        const char *label;
        std::vector<std::pair<const char *, std::vector<Word>>> phrases;
        const char *want;  // tone of the last phrase
    } cases[] = {
        {"statement", {{"BB", {w("kona"), w("fer", ".")}}}, "L"},
        {"exclamation", {{"BB", {w("kona"), w("fer", "!")}}}, "L"},
        {"wh question", {{"BB", {w("hvar"), w("er"), w("kona", "?")}}}, "L"},
        {"yes/no question", {{"BB", {w("er"), w("kona"), w("hér", "?")}}}, "H"},
        {"question word later", {{"BB", {w("kona"), w("hvar", "?")}}}, "H"},
        {"og then hvar", {{"BB", {w("og"), w("hvar"), w("er"), w("hún", "?")}}}, "L"},
        {"fourth skippable word",
         {{"BB", {w("og"), w("að"), w("í"), w("en"), w("hvar", "?")}}},
         "L"},
        {"question word sixth",
         {{"BB", {w("og"), w("að"), w("í"), w("en"), w("á"), w("hvar", "?")}}},
         "H"},
        {"alternative", {{"B", {w("kaffi", ",")}}, {"BB", {w("eða"), w("te", "?")}}}, "L"},
        {"alternative, two minor phrases",
         {{"B", {w("kaffi", ",")}}, {"B", {w("mjólk", ",")}}, {"BB", {w("eða"), w("te", "?")}}},
         "L"},
        {"eða alone", {{"BB", {w("eða"), w("te", "?")}}}, "H"},
        {"minor phrase ends in ;",
         {{"B", {w("kaffi", ";")}}, {"BB", {w("eða"), w("te", "?")}}},
         "H"},
        {"ef moves the search to the closing phrase",
         {{"B", {w("ef"), w("rignir", ",")}}, {"BB", {w("hvar"), w("erum"), w("við", "?")}}},
         "L"},
        {"ef without a question word",
         {{"B", {w("ef"), w("rignir", ",")}}, {"BB", {w("erum"), w("við"), w("heima", "?")}}},
         "H"},
        {"group starts after a BB phrase",
         {{"BB", {w("hvar", ".")}}, {"BB", {w("er"), w("hún", "?")}}},
         "H"},
        {"question ends with ?!", {{"BB", {w("hvað"), w("segirðu", "!?")}}}, "L"},
        {"question mark not last", {{"BB", {w("er"), w("það", "?!")}}}, "L"},
        {"minor phrase", {{"B", {w("kona", "?")}}}, "L*"},
        {"other name", {{"X", {w("kona", ".")}}}, "none"},
    };
    for (const Case &c : cases) {
        TestUtt u;
        item *last = nullptr;
        // The phrases are added in order and only the last one is asked for its tone; the earlier
        // ones give it the group it belongs to.
        for (const auto &[name, words] : c.phrases) last = u.phrase(name, words);
        EXPECT_EQ(tone(last), c.want) << c.label;
    }
}

TEST(EndTones, GroupsAndPunctuation) {
    TestUtt u;
    item *p0 = u.phrase("B", {w("kaffi", ",")});
    item *p1 = u.phrase("BB", {w("eða"), w("te", "?")});
    item *p2 = u.phrase("B", {w("já", "")});
    // A group runs back to the phrase after the previous "BB", so p0 and p1 share one, while p2
    // comes after a "BB" and starts its own.
    EXPECT_TRUE(item_same(group_first_phrase(p1), p0));
    EXPECT_TRUE(item_same(group_first_phrase(p0), p0));
    EXPECT_TRUE(item_same(group_first_phrase(p2), p2));
    EXPECT_TRUE(item_same(group_last_phrase(p0), p1));
    EXPECT_TRUE(item_same(group_last_phrase(p1), p1));
    // No "BB" follows p2, so its group has no last phrase and the result is null; the question
    // tests below have to cope with that.
    EXPECT_EQ(group_last_phrase(p2), nullptr);
    EXPECT_EQ(phrase_punctuation(p0), ',');
    EXPECT_EQ(phrase_punctuation(p1), '?');
    // Empty punctuation gives a null character, which differs from the '0' returned when there is
    // no token at all.
    EXPECT_EQ(phrase_punctuation(p2), '\0');
    EXPECT_TRUE(is_alternative_question(p1));
    // The question test looks at the whole group, so the minor phrase gives the same answer as the
    // closing one.
    EXPECT_TRUE(is_alternative_question(p0));
    EXPECT_FALSE(is_wh_question(p1));
    // A minor phrase with no closing phrase: no answer either way.
    EXPECT_FALSE(is_alternative_question(p2));
    EXPECT_FALSE(is_wh_question(p2));
}

TEST(EndTones, ToleratesMissingItems) {
    TestUtt u;
    item *empty = u.builder().add_phrase("BB");  // no words, no token
    EXPECT_EQ(phrase_punctuation(empty), '0');   // the path default "0"
    // The default '0' is not a question mark, so a closing phrase without words falls through to
    // the statement tone.
    EXPECT_EQ(tone(empty), "L");
    EXPECT_FALSE(is_wh_question(empty));
    EXPECT_FALSE(is_alternative_question(empty));
    // The word is "hvar" on purpose: if the missing token were taken for a question, the question
    // word would come into play.
    item *loose = u.builder().add_word(nullptr, "hvar");
    item *p = u.builder().add_phrase("BB");
    u.builder().add_phrase_word(p, loose);  // a word without a token
    EXPECT_EQ(tone(p), "L");                // not a question: "0" is not "?"
}

// Syllables: 0..4 in one phrase, 5..7 in a second.
TEST(AccentFeatures, CountsAndFlags) {
    TestUtt u;
    // Each word has one syllable, so the numbers used below follow the words: "a" to "e" are 0 to
    // 4 and "f" to "h" are 5 to 7.
    u.phrase("B", {{"a", "a1"}, {"b", "a1"}, {"c", "a1"}, {"d", "a1"}, {"e", "a1", ","}});
    u.phrase("BB", {{"f", "a1"}, {"g", "a1"}, {"h", "a1", "."}});
    auto set = [&](size_t i, const char *feature, const char *value) {
        item_set_feature_string(u.syllable(i), feature, value);
    };
    set(1, "accent", "H*");
    set(2, "accent", "NONE");  // not accented
    set(3, "accent", "NONE");
    set(3, "endtone", "L");  // accented through its end tone
    set(4, "endtone", "NONE");
    set(6, "endtone", "L*");
    // The asyl counts stop at the phrase and leave out the syllable itself: syllable 4 has two
    // accented ones before it (1 and 3), syllable 5 starts again at 0. The accent distances cross
    // phrases and count the unaccented syllables in between: from 5 back to 3 there is one,
    // syllable 4.
    struct Case {
        size_t syl;
        const char *path;
        const char *want;
    } cases[] = {
        {0, "accented", "0"},    {1, "accented", "1"},    {2, "accented", "0"},
        {3, "accented", "1"},    {4, "accented", "0"},    {6, "accented", "1"},
        {0, "asyl_in", "0"},     {2, "asyl_in", "1"},     {4, "asyl_in", "2"},
        {5, "asyl_in", "0"},     {7, "asyl_in", "1"},     {0, "asyl_out", "2"},
        {3, "asyl_out", "0"},    {4, "asyl_out", "0"},    {5, "asyl_out", "1"},
        {0, "last_accent", "0"}, {1, "last_accent", "1"}, {2, "last_accent", "0"},
        {3, "last_accent", "1"}, {5, "last_accent", "1"}, {7, "last_accent", "0"},
        {0, "next_accent", "0"}, {1, "next_accent", "1"}, {4, "next_accent", "1"},
        {6, "next_accent", "1"}, {7, "next_accent", "0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TestUtt::value(u.syllable(c.syl), c.path), c.want)
            << "syllable " << c.syl << " " << c.path;
    }
    // A segment reaches its syllable's accent through a path.
    EXPECT_EQ(TestUtt::value(u.segment(2), "R:SylStructure.parent.accented"), "1");
}

TEST(AccentFeatures, LastAccentCountsAllPreviousSyllablesWhenNoneIsAccented) {
    TestUtt u;
    // Eleven syllables without any accent let the search run off both ends of the utterance; the
    // distance is then the number of syllables passed, 10 from either end.
    std::vector<Word> words(11, {"a", "a1"});
    u.phrase("BB", words);
    // At the very start there is nothing to pass, so the count is 0 and not a missing value.
    EXPECT_EQ(TestUtt::value(u.syllable(0), "last_accent"), "0");
    EXPECT_EQ(TestUtt::value(u.syllable(10), "last_accent"), "10");
    EXPECT_EQ(TestUtt::value(u.syllable(0), "next_accent"), "10");
}

}  // namespace
