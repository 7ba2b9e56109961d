/*
 * Picks recording sentences by the diphones they contain and pins what the choice must return.
 * Phone sequences become diphones, and choose_corpus weighs them against a wanted list and a
 * target count, giving candidate indices, the coverage reached and the diphones left short. A
 * second form takes ready-made keys, one list per candidate in the same order, so that
 * phrase-final diphones can be wanted separately.
 */
#include "corpus_select.h"

#include <gtest/gtest.h>

using namespace lumi_tools;

TEST(CorpusSelect, CoversEveryWantedDiphoneWithTheFewestPhones) {
    std::vector<CorpusCandidate> cands = {
        {"long", {"pau", "a", "t", "a", "t", "a", "s", "pau"}},
        {"at", {"pau", "a", "t", "pau"}},
        {"ta", {"pau", "t", "a", "pau"}},
        {"unrelated", {"pau", "o", "pau"}},
    };
    auto r = choose_corpus(cands, {"a-t", "t-a"}, 2);
    EXPECT_TRUE(r.short_of.empty());
    EXPECT_EQ(r.coverage["a-t"], 2);
    EXPECT_EQ(r.coverage["t-a"], 2);
    // "long" alone gives both diphones twice: 4 examples in 8 phones.
    EXPECT_EQ(r.chosen, (std::vector<size_t>{0}));
}

TEST(CorpusSelect, ReportsWhatCannotBeCovered) {
    std::vector<CorpusCandidate> cands = {{"at", {"pau", "a", "t", "pau"}}};
    // "a-t" is found once out of 3 and "x-y" not at all, so both are short, yet the candidate is
    // still chosen.
    auto r = choose_corpus(cands, {"a-t", "x-y"}, 3);
    EXPECT_EQ(r.chosen.size(), 1u);
    EXPECT_EQ(r.coverage["a-t"], 1);
    EXPECT_EQ(r.short_of.size(), 2u);
}

TEST(CorpusSelect, DiphonesOfASequence) {
    EXPECT_EQ(diphones_of({"pau", "a", "pau"}), (std::vector<std::string>{"pau-a", "a-pau"}));
    EXPECT_TRUE(diphones_of({"a"}).empty());
}

TEST(CorpusSelect, DiphonesInContextTellPhraseEndsFromInsides) {
    struct Case {
        std::vector<std::string> phones;
        std::vector<std::string> keys;
    };
    // Pairs with a pause give no key. The last pair before a pause, or before the end of the
    // sequence, is "@end".
    for (const Case &c : std::vector<Case>{
             {{"pau", "a", "t", "a", "pau"}, {"a-t@in", "t-a@end"}},
             {{"pau", "a", "t", "pau", "t", "a", "pau"}, {"a-t@end", "t-a@end"}},
             {{"a", "t", "a"}, {"a-t@in", "t-a@end"}},
             {{"pau", "pau"}, {}},
         }) {
        EXPECT_EQ(diphones_in_context(c.phones), c.keys);
    }
    // Chosen by keys: the phrase-final "t-a" comes only from the candidate
    // that ends a phrase with it.
    std::vector<CorpusCandidate> cands = {{"inside", {"pau", "t", "a", "s", "pau"}},
                                          {"end", {"pau", "s", "t", "a", "pau"}}};
    std::vector<std::vector<std::string>> keys;
    for (const auto &c : cands) keys.push_back(diphones_in_context(c.phones));
    auto r = choose_corpus(cands, keys, {"t-a@end"}, 1);
    EXPECT_EQ(r.chosen, (std::vector<size_t>{1}));
    EXPECT_TRUE(r.short_of.empty());
}
