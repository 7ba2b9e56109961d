// Word to segments: lookup into phone lists, addenda, letter-to-sound,
// syllables and default stress, on word items built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/val.h"
#include "lang/lexicon.h"
#include "pron_dict.h"
#include "support/phone_lists.h"
#include "support/pron_dictionary.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace {

using lumi_test::take_strings;

std::vector<std::string> split(const std::string &s) { return lumi_pron::split_blanks(s); }

// A word item in a "Word" relation of an utterance whose features hold the
// voice's phone set, as the host sets it up.
class WordItem {
   public:
    explicit WordItem(const char *name) {
        utt_.features = featureset_new();
        featureset_set(utt_.features, "phoneset", phoneset_value(voice_phoneset()));
        rel_.utt = &utt_;
        content_.features = featureset_new();
        featureset_set_string(content_.features, "name", name);
        item_.contents = &content_;
        item_.relation = &rel_;
        rel_.head = rel_.tail = &item_;
    }
    ~WordItem() {
        featureset_delete(content_.features);
        featureset_delete(utt_.features);
    }
    item *get() { return &item_; }

   private:
    utterance utt_{};
    relation rel_{};
    item_content content_{};
    item item_{};
};

std::vector<std::string> segments(const char *word) {
    WordItem w(word);
    return take_strings(wordtosegments_func(w.get()));
}

TEST(WordToSegments, DictionaryRulesAndStress) {
    struct Case {
        const char *word;
        const char *phones;
    } cases[] = {
        {"afrek", "a1 - v r e g"},       // compiled entry, two syllables
        {"kona", "k oo1 - n a"},         // compiled entry
        {"og", "oo gh"},                 // one-syllable function word: unstressed
        {"hestur", "hh e1 s - d ue r"},  // content word
        {"landsli\360sma\360ur", "l a1 n d s - d l ih dh s - m a - dh ue r"},  // addenda
    };
    for (const Case &c : cases) EXPECT_EQ(segments(c.word), split(c.phones)) << c.word;
}

TEST(WordToSegments, UnknownOneSyllableFunctionWordStaysUnstressed) {
    // "vort" (a possessive, class "pps$") is not in the dictionary; through
    // the rules it is one syllable and stays unstressed, while a content
    // word of one syllable is stressed.
    ASSERT_LT(lex::lexicon_find(is_lex_setup(), "vort", '0'), 0);
    const auto fn = segments("vort");
    EXPECT_FALSE(fn.empty());
    for (const std::string &p : fn) EXPECT_NE(p, "-");
    for (const std::string &p : fn) EXPECT_EQ(p.find('1'), std::string::npos) << p;
    const auto content = segments("zork");
    bool stressed = false;
    for (const std::string &p : content) stressed |= p.back() == '1';
    EXPECT_TRUE(stressed);
}

TEST(StressDefault, KeepsGivenStressAndMarksTheFirstSyllable) {
    WordItem w("hestur");
    const phoneset *ps = voice_phoneset();
    auto list = [](const char *phones) {
        val *l = nullptr;
        const auto v = lumi_pron::split_blanks(phones);
        for (size_t i = v.size(); i-- > 0;) l = list_cons(make_string_value(v[i].c_str()), l);
        return l;
    };
    EXPECT_EQ(take_strings(stress_default(w.get(), list("hh e - s d ue1 r"))),
              split("hh e - s d ue1 r"));
    EXPECT_EQ(take_strings(stress_default(w.get(), list("hh e s - d ue r"))),
              split("hh e1 s - d ue r"));
    // One syllable: a function word stays unstressed, a content word not.
    EXPECT_EQ(take_strings(lex::stress_phones(ps, list("oo gh"), "cc")), split("oo gh"));
    EXPECT_EQ(take_strings(lex::stress_phones(ps, list("oo gh"), "content")), split("oo1 gh"));
    // Two syllables: stressed whatever the class.
    EXPECT_EQ(take_strings(lex::stress_phones(ps, list("e - f a"), "cc")), split("e1 - f a"));
    EXPECT_EQ(stress_default(w.get(), nullptr), nullptr);
}

TEST(WordToSegments, EveryDictionaryWordKeepsItsPhones) {
    const auto &entries = lumi_test::pron_dictionary();
    const phoneset *ps = voice_phoneset();
    int wrong = 0;
    for (const auto &e : entries) {
        std::vector<std::string> got;
        for (const std::string &p : take_strings(lex::word_segments(ps, e.word.c_str()))) {
            if (p == "-") continue;
            got.push_back(p.back() == '1' ? p.substr(0, p.size() - 1) : p);
        }
        if (got != e.phones && ++wrong <= 10) ADD_FAILURE() << lumi_pron::latin9_to_utf8(e.word);
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
