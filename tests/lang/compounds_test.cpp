// The compound step of word to segments: splits of absent words into
// dictionary words, their phones, the paths words take, and the switch
// that leaves the compound step out.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/val.h"
#include "lang/lexicon.h"
#include "lexicon_compile.h"
#include "pron_eval.h"
#include "support/latin9_text.h"
#include "support/pron_dictionary.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace {

using lex::WordSource;

// A lexicon of a few dictionary words (the real trees and compound tables),
// so that the compounds tested are absent from it.
class SmallLexicon {
   public:
    explicit SmallLexicon(const std::vector<std::string> &words) {
        std::map<std::string, const lumi_pron::PronEntry *> all;
        for (const auto &e : lumi_test::pron_dictionary()) all[e.word] = &e;
        std::vector<lumi_pron::PronEntry> entries;
        for (const std::string &w : words) entries.push_back(*all.at(lumi_test::latin9(w.c_str())));
        compiled_ = lumi_pron::compile_lexicon(entries);
        view_ = std::make_unique<lumi_pron::LexiconView>(compiled_, is_lex_lts_rules());
        for (const auto &e : entries) phones_[e.word] = e.phones;
    }
    const lexicon *get() const { return view_->get(); }
    const std::vector<std::string> &phones(const std::string &utf8) const {
        return phones_.at(lumi_test::latin9(utf8.c_str()));
    }

   private:
    lumi_pron::CompiledLexicon compiled_;
    std::unique_ptr<lumi_pron::LexiconView> view_;
    std::map<std::string, std::vector<std::string>> phones_;
};

struct Result {
    WordSource source;
    std::string split;                // "kaffi+leikhús|inu", UTF-8
    std::vector<std::string> phones;  // without "-"
    int joins = 0;                    // "-" marks
};

Result run(const lexicon *lex, const std::string &utf8, bool compounds = true,
           const compound_rules *rules = lex::is_lex_compound_rules()) {
    const std::string word = lumi_test::latin9(utf8.c_str());
    Result r;
    lex::CompoundSplit split;
    val *phones = lex::word_phones(lex, rules, word.c_str(), compounds, &r.source, &split);
    for (const val *c = phones; c; c = list_tail(c))
        r.joins += std::string(value_as_string(list_head(c))) == "-";
    r.phones = lumi_pron::plain_phones(phones);
    value_release(phones);
    if (r.source == WordSource::compound)
        r.split = lumi_pron::latin9_to_utf8(lumi_pron::split_text(lex, word.c_str(), split));
    return r;
}

std::vector<std::string> lts(const std::string &utf8) {
    std::vector<std::string> out;
    val *l = lts_apply(lumi_test::latin9(utf8.c_str()).c_str(), "", is_lex_lts_rules());
    out = lumi_pron::plain_phones(l);
    value_release(l);
    return out;
}

const SmallLexicon &small() {
    static const SmallLexicon lex({"dag", "hestur", "hús", "kaffi", "kór", "leik", "leikhús",
                                   "strætó", "stöð", "verk", "ábúandi", "út", "borg", "stjóri", "tal"});
    return lex;
}

TEST(CompoundSplit, FewestPartsLongestFirstWithLinksAndEndings) {
    const struct {
        const char *word, *split;
    } cases[] = {
        {"strætóstöð", "strætó+stöð"},      // two dictionary words
        {"kaffileikhús", "kaffi+leikhús"},  // leikhús whole, not leik+hús
        {"kórleikhús", "kór+leikhús"},
        {"stöðkaffileik", "stöð+kaffi+leik"},      // three parts
        {"dagsverk", "dag|s+verk"},                // linking "s"
        {"borgarstjóri", "borg|ar+stjóri"},        // and the genitive "-ar", "-a"
        {"dagatal", "dag|a+tal"},
        {"kaffileikhúsinu", "kaffi+leikhús|inu"},  // an ending after the last part
        {"leikhúsinu", "leikhús|inu"},             // one part and an ending
        // The last part another form of a dictionary word: its stem and
        // an ending of the word's own, or the stem alone.
        {"hestinn", "hest(hestur)|inn"},
        {"kaffihestinn", "kaffi+hest(hestur)|inn"},
        {"kórhest", "kór+hest(hestur)"},
        // A whole part beats another form of a longer one.
        {"leikhúshestur", "leikhús+hestur"},
        // A short word of the prefix list as the first part.
        {"útverk", "út+verk"},
        {"útleikhúsinu", "út+leikhús|inu"},
    };
    for (const auto &c : cases) {
        const Result r = run(small().get(), c.word);
        EXPECT_EQ(r.source, WordSource::compound) << c.word;
        EXPECT_EQ(r.split, c.split) << c.word;
    }
}

TEST(CompoundSplit, WordsNoSplitExplainsGoToTheTrees) {
    // Too short for two parts, parts unknown, a part without its partner,
    // a link before any part, an ending alone, a character
    // outside the letters.
    // A three-letter stem of another form after a part (stö of stöð)
    // explains nothing.
    for (const char *w :
         {"kaf", "bátur", "kaffix", "sdag", "inu", "kaffi1leik", "kaffistöðvar", "kaffistö"}) {
        const Result r = run(small().get(), w);
        EXPECT_EQ(r.source, WordSource::letter_to_sound) << w;
        EXPECT_EQ(r.phones, lts(w)) << w;
    }
}

TEST(CompoundPhones, PartsKeepTheirPhonesAwayFromTheJoins) {
    // kaffi + leikhús: the first letters of kaffi and the last of leikhús
    // are the dictionary's; one join mark between the parts.
    const Result r = run(small().get(), "kaffileikhús");
    ASSERT_EQ(r.source, WordSource::compound);
    const auto &kaffi = small().phones("kaffi");
    const auto &leikhus = small().phones("leikhús");
    ASSERT_GE(r.phones.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(r.phones.begin(), r.phones.begin() + 3),
              std::vector<std::string>(kaffi.begin(), kaffi.begin() + 3));
    EXPECT_EQ(std::vector<std::string>(r.phones.end() - 3, r.phones.end()),
              std::vector<std::string>(leikhus.end() - 3, leikhus.end()));
    EXPECT_EQ(r.joins, 1);
    // strætó + stöð: the second part's long vowel is shortened.
    const Result s = run(small().get(), "strætóstöð");
    ASSERT_EQ(s.source, WordSource::compound);
    EXPECT_EQ(s.phones.back(), "dh");
    for (const std::string &p : s.phones) EXPECT_NE(p, "ooe") << "stöð's vowel stays long";
}

TEST(CompoundPhones, TheChoiceTreeSaysWhereEachLetterComesFrom) {
    // Hand-made trees over the voice's own linking letters and endings:
    // every letter from its part's entry, every letter from the trees, and
    // a question on the place of a letter.
    const compound_rules *real = lex::is_lex_compound_rules();
    const compound_choice_node entry[] = {{-1, lex::kFromEntry, 0, 0, nullptr}};
    const compound_choice_node trees[] = {{-1, lex::kFromTrees, 0, 0, nullptr}};
    // The first letter after a join from the trees, the rest from the entries.
    const compound_choice_node after_join[] = {{0, 0, 1, 2, "b0"},
                                               {-1, lex::kFromTrees, 0, 0, nullptr},
                                               {-1, lex::kFromEntry, 0, 0, nullptr}};
    auto with = [&](const compound_choice_node *tree) {
        return compound_rules{real->links, real->endings, real->prefixes, real->shortened, tree};
    };
    const compound_rules from_entry = with(entry), from_trees = with(trees),
                         asked = with(after_join);

    std::vector<std::string> parts = small().phones("kaffi");
    for (const std::string &p : small().phones("leikhús")) parts.push_back(p);
    EXPECT_EQ(run(small().get(), "kaffileikhús", true, &from_entry).phones, parts);
    EXPECT_EQ(run(small().get(), "kaffileikhús", true, &from_trees).phones, lts("kaffileikhús"));
    // strætó + stöð: the s of stöð from the trees, which give the s, and
    // its other letters from the entry.
    std::vector<std::string> want = small().phones("strætó");
    want.push_back(lts("strætóstöð")[want.size()]);
    const auto &stod = small().phones("stöð");
    want.insert(want.end(), stod.begin() + 1, stod.end());
    EXPECT_EQ(run(small().get(), "strætóstöð", true, &asked).phones, want);
}

TEST(CompoundPhones, TheLearntChoiceAtTheJoins) {
    // Dictionary compounds of dictionary words come out with the
    // dictionary's phones where the trees over the whole word slip at the
    // join: the voiced l and the aspirated t of bíl+túr, the "r d nh" of
    // barn before a stop, the long vowel of leik and the aspirated k of
    // kafli, the n of aldin before k.
    static const char *const kParts[] = {"bíl",  "túr",   "barn",   "dómi",    "leik",
                                         "kafli", "aldin", "kjötið", "íslands", "klukkunni"};
    static const char *const kWords[] = {"bíltúr", "barndómi", "leikkafli", "aldinkjötið",
                                         "íslandsklukkunni"};
    std::vector<std::string> parts(std::begin(kParts), std::end(kParts));
    const SmallLexicon lex(parts);
    std::map<std::string, std::vector<std::string>> dictionary;
    for (const auto &e : lumi_test::pron_dictionary()) dictionary[e.word] = e.phones;
    for (const char *w : kWords) {
        const Result r = run(lex.get(), w);
        EXPECT_EQ(r.source, WordSource::compound) << w;
        EXPECT_EQ(r.phones, dictionary.at(lumi_test::latin9(w))) << w << " (" << r.split << ")";
    }
}

TEST(WordPhones, DictionaryWordsAndTheSwitch) {
    // A dictionary word is the lexicon's, compound step or not.
    for (bool compounds : {true, false}) {
        const Result r = run(small().get(), "leikhús", compounds);
        EXPECT_EQ(r.source, WordSource::lexicon);
        EXPECT_EQ(r.phones, small().phones("leikhús"));
    }
    // Without the compound step an absent word goes to the trees.
    const Result off = run(small().get(), "kaffileikhúsinu", false);
    EXPECT_EQ(off.source, WordSource::letter_to_sound);
    EXPECT_EQ(off.phones, lts("kaffileikhúsinu"));
}

TEST(WordPhones, TheVoiceLexiconUsesTheCompoundStep) {
    // In the full lexicon: addenda, compiled entries, compounds, trees.
    const lexicon *lex = is_lex_setup();
    EXPECT_EQ(run(lex, "forsætisráðherra").source, WordSource::addenda);
    EXPECT_EQ(run(lex, "afrek").source, WordSource::lexicon);
    EXPECT_EQ(run(lex, "kaffileikhúsinu").source, WordSource::compound);
    EXPECT_EQ(run(lex, "kaffileikhúsinu").split, "kaffileikhúsi(kaffileikhúsið)|nu");
    EXPECT_EQ(run(lex, "qxzv").source, WordSource::letter_to_sound);
    // Outside the compound step the phones are lexicon_lookup's, entry by
    // entry: word_phones reads the entry it found instead of searching again.
    auto all_phones = [](val *l) {
        std::vector<std::string> out;
        for (const val *c = l; c; c = list_tail(c)) out.push_back(value_as_string(list_head(c)));
        value_release(l);
        return out;
    };
    for (const char *w :
         {"forsætisráðherra", "afrek", "leikhús", "og", "qxzv", "kaffileikhúsinu"}) {
        const std::string word = lumi_test::latin9(w);
        for (bool compounds : {true, false}) {
            WordSource source;
            const auto got = all_phones(lex::word_phones(lex, lex::is_lex_compound_rules(),
                                                         word.c_str(), compounds, &source));
            if (source == WordSource::compound) continue;
            EXPECT_EQ(got, all_phones(lexicon_lookup(lex, word.c_str(), "0"))) << w;
            EXPECT_FALSE(got.empty()) << w;
        }
    }
    // word_segments: syllabified, first syllable stressed.
    val *seg =
        lex::word_segments(voice_phoneset(), lumi_test::latin9("strætóstoppistöð").c_str());
    ASSERT_NE(seg, nullptr);
    EXPECT_STREQ(value_as_string(list_head(seg)), "s");
    bool stressed = false;
    for (const val *c = seg; c && std::string(value_as_string(list_head(c))) != "-";
         c = list_tail(c))
        stressed = stressed || std::string(value_as_string(list_head(c))).back() == '1';
    EXPECT_TRUE(stressed);
    value_release(seg);
}

}  // namespace
