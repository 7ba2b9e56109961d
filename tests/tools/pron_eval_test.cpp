// The held-out evaluation of word to segments: words left out of the
// lexicon, the trees and the compound tables are scored by the path that
// gave their phones, with and without the compound step.
#include "pron_eval.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/latin9_text.h"
#include "support/pron_dictionary.h"

namespace {

using lumi::lex::WordSource;

TEST(PronEval, HeldOutWordsAreScoredByPath) {
    // Train on a sample of the dictionary with the parts of the held-out
    // compounds; hold out two compounds and one word no split explains.
    const std::set<std::string> parts = {lumi_test::latin9("kaffi"), lumi_test::latin9("hús"),
                                         lumi_test::latin9("bíl"), lumi_test::latin9("stjóri")};
    const std::set<std::string> held = {lumi_test::latin9("kaffihús"),
                                        lumi_test::latin9("bílstjóri"), lumi_test::latin9("afrek")};
    std::vector<lumi_pron::PronEntry> train, test;
    const auto &dict = lumi_test::pron_dictionary();
    for (size_t i = 0; i < dict.size(); ++i) {
        const auto &e = dict[i];
        if (held.count(e.word))
            test.push_back(e);
        else if (parts.count(e.word) || i % 20 == 0)
            train.push_back(e);
    }
    ASSERT_EQ(test.size(), 3u);
    const auto r = lumi_pron::evaluate_pronunciation(train, test);

    const auto &off = r[0], &on = r[1];
    EXPECT_EQ(off.all.words, 3);
    EXPECT_EQ(off.by_path[static_cast<size_t>(WordSource::letter_to_sound)].words, 3);
    EXPECT_EQ(on.all.words, 3);
    EXPECT_EQ(on.by_path[static_cast<size_t>(WordSource::compound)].words, 2);
    EXPECT_EQ(on.by_path[static_cast<size_t>(WordSource::letter_to_sound)].words, 1);
    EXPECT_EQ(on.by_path[static_cast<size_t>(WordSource::lexicon)].words, 0);
    // Scores add up over the paths, and every wrong word has an error line
    // naming its path.
    int right = 0, lines = 0;
    for (const auto &p : on.by_path) right += p.words_right;
    EXPECT_EQ(right, on.all.words_right);
    for (char c : on.errors) lines += c == '\n';
    EXPECT_EQ(lines, on.all.words - on.all.words_right);
    EXPECT_GE(on.all.ref_phones, 15);
}

}  // namespace
