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
    auto r = choose_corpus(cands, {"a-t", "x-y"}, 3);
    EXPECT_EQ(r.chosen.size(), 1u);
    EXPECT_EQ(r.coverage["a-t"], 1);
    EXPECT_EQ(r.short_of.size(), 2u);
}

TEST(CorpusSelect, DiphonesOfASequence) {
    EXPECT_EQ(diphones_of({"pau", "a", "pau"}), (std::vector<std::string>{"pau-a", "a-pau"}));
    EXPECT_TRUE(diphones_of({"a"}).empty());
}
