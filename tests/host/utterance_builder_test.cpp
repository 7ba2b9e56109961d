// The reference host's utterance builder: tokens, words, phrases, syllables,
// segments with pauses, end tones and durations, the way a host drives the
// voice.
#include "host/utterance_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "plugin/voice.h"
#include "lang/tokentowords.h"
#include "support/prosody_fixture.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

using prosody_test::latin9;

// The voice without a database, with the token readers in place, and a
// pronouncer from a small table.
class Builder : public ::testing::Test {
   protected:
    void SetUp() override {
        v_ = voice_without_database();
        if (!featureset_has(v_->features, "tokentowords_func")) {
            featureset_set(
                v_->features, "tokentowords_func",
                make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(tokentowords_func)));
            featureset_set(
                v_->features, "sentence_boundary_func",
                make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(sentence_boundary_func)));
        }
        const std::map<std::string, const char *> table = {
            {"hvar", "k v aa1 r"},       {"er", "ee1 r"},
            {"kona", "k oo1 - n a"},     {"hún", "hh uu1 n"},
            {"fer", "f ee1 r"},          {"og", "o gh"},
            {"kemur", "c ee1 - m ue r"}, {"kaffi", "k a1 hh - f ih"},
            {"eða", "ee1 - dh a"},       {"te", "t ee1"},
        };
        for (const auto &[word, phones] : table) phones_[latin9(word.c_str())] = phones;
        options_.pronounce = [this](item *word) -> val * {
            auto it = phones_.find(path_string(word, "name"));
            return it == phones_.end() ? nullptr : prosody_test::phone_list(it->second);
        };
    }
    void TearDown() override { unregister_voice(v_); }

    utterance *build(const char *utf8) {
        return lumi_host::build_utterance(v_, latin9(utf8).c_str(), options_);
    }

    static std::vector<item *> items(utterance *utt, const char *rel) {
        std::vector<item *> out;
        for (item *it = utterance_relation(utt, rel)->head; it; it = item_next(it)) {
            out.push_back(it);
        }
        return out;
    }

    voice *v_ = nullptr;
    std::map<std::string, const char *> phones_;
    lumi_host::BuildOptions options_;
};

TEST_F(Builder, PhrasesPausesTonesAndDurations) {
    utterance *utt = build("Hvar er kona? Hún fer, og kemur.");
    std::vector<item *> phrases = items(utt, "Phrase");
    ASSERT_EQ(phrases.size(), 3u);
    const char *names[] = {"BB", "B", "BB"};
    const char *tones[] = {"L", "L*", "L"};
    size_t words_per_phrase[] = {3, 2, 2};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(path_string(phrases[i], "name"), names[i]) << i;
        size_t n = 0;
        for (item *w = item_first_daughter(phrases[i]); w; w = item_next(w)) ++n;
        EXPECT_EQ(n, words_per_phrase[i]) << i;
        // The end tone sits on the phrase's last syllable only.
        item *last = path_item(phrases[i], "daughtern.R:SylStructure.daughtern");
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(item_feature_string(last, "endtone"), tones[i]) << i;
    }
    int with_tone = 0;
    for (item *s : items(utt, "Syllable")) with_tone += item_has_feature(s, "endtone");
    EXPECT_EQ(with_tone, 3);

    // Words are daughters of their tokens; syllables carry stress; segment
    // names carry no stress digit.
    std::vector<item *> words = items(utt, "Word");
    ASSERT_EQ(words.size(), 7u);
    EXPECT_STREQ(path_string(words[2], "R:Token.parent.punc"), "?");
    EXPECT_STREQ(path_string(words[0], "gpos"), "wp");
    std::vector<item *> syls = items(utt, "Syllable");
    ASSERT_EQ(syls.size(), 9u);  // hvar er ko na hún fer og ke mur
    int stress[] = {1, 1, 1, 0, 1, 1, 0, 1, 0};
    for (size_t i = 0; i < syls.size(); ++i) {
        EXPECT_EQ(item_feature_int(syls[i], "stress"), stress[i]) << i;
    }

    // A pause at the start and after every phrase; ends rise (no tree
    // prediction here is negative) and pauses follow the rules.
    std::vector<item *> segs = items(utt, "Segment");
    std::string names_seen;
    float prev = 0;
    for (item *s : segs) {
        names_seen += std::string(path_string(s, "name")) + " ";
        float end = item_feature_float(s, "end");
        EXPECT_GT(end, prev) << names_seen;
        prev = end;
    }
    EXPECT_EQ(names_seen,
              "pau k v aa r ee r k oo n a pau hh uu n f ee r pau o gh c ee m ue r pau ");
    EXPECT_FLOAT_EQ(item_feature_float(segs[0], "end"), 0.050004f);
    utterance_delete(utt);
}

TEST_F(Builder, QuestionTypesGiveTheirTones) {
    struct Case {
        const char *text;
        const char *tone;  // of the last phrase
    } cases[] = {
        {"Er kona?", "H"},       {"Hvar er kona?", "L"}, {"Og hvar er kona?", "L"},
        {"Kaffi, eða te?", "L"}, {"Eða te?", "H"},       {"Kona fer!", "L"},
        {"Kona fer", "L"},  // the end of the text closes a "BB" phrase
    };
    for (const Case &c : cases) {
        utterance *utt = build(c.text);
        item *last = utterance_relation(utt, "Phrase")->tail;
        ASSERT_NE(last, nullptr) << c.text;
        EXPECT_STREQ(path_string(last, "name"), "BB") << c.text;
        EXPECT_STREQ(path_string(last, "daughtern.R:SylStructure.daughtern.endtone"), c.tone)
            << c.text;
        utterance_delete(utt);
    }
}

TEST_F(Builder, EmptyTextAndWordsWithoutPhones) {
    utterance *utt = build("");
    EXPECT_EQ(items(utt, "Phrase").size(), 0u);
    ASSERT_EQ(items(utt, "Segment").size(), 1u);  // the leading pause
    utterance_delete(utt);

    utt = build("xyz kona xyz.");  // "xyz" has no phones here
    std::vector<item *> words = items(utt, "Word");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(item_in_relation(words[0], "SylStructure"), nullptr);
    EXPECT_EQ(items(utt, "Segment").size(), 6u);  // pau k oo n a pau
    // The end tone goes to the last syllable the phrase has.
    std::vector<item *> syls = items(utt, "Syllable");
    ASSERT_EQ(syls.size(), 2u);
    EXPECT_STREQ(item_feature_string(syls[1], "endtone"), "L");
    item *phrase = utterance_relation(utt, "Phrase")->head;
    EXPECT_TRUE(item_same(lumi_host::phrase_last_syllable(phrase), syls[1]));
    utterance_delete(utt);
}

TEST(WordPhones, SyllablesStressAndBareNames) {
    prosody_test::TestUtt u(false);
    lumi_host::UtteranceBuilder &b = u.builder();
    item *w = b.add_word(nullptr, "banki");
    val *phones = prosody_test::phone_list("- b a1 w - - ngh cj ih0 -");
    lumi_host::add_word_phones(&b, w, phones);
    value_release(phones);
    std::vector<item *> syls = u.items("Syllable");
    ASSERT_EQ(syls.size(), 2u);  // empty syllables between marks are dropped
    EXPECT_EQ(item_feature_int(syls[0], "stress"), 1);
    EXPECT_EQ(item_feature_int(syls[1], "stress"), 0);
    std::string names;
    for (item *s : u.items("Segment")) names += std::string(path_string(s, "name")) + " ";
    EXPECT_EQ(names, "b a w ngh cj ih ");
    EXPECT_STREQ(path_string(u.segment(5), "R:SylStructure.parent.parent.name"), "banki");
}

}  // namespace
