// The recording script: sentences split and told apart by kind, the greedy
// choice for diphone coverage with its variety weight and its limit, and the
// candidates the voice reads.
#include "recording_script.h"

#include <gtest/gtest.h>

#include "plugin/voice.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

using lumi_tools::ScriptCandidate;
using lumi_tools::SentenceKind;

TEST(RecordingScript, SplitsSentencesAndTellsTheirKinds) {
    EXPECT_EQ(lumi_tools::split_sentences("Hún kom.  Kom hún?\nJá, nei, kannski!\n\n  Bless"),
              (std::vector<std::string>{"Hún kom.", "Kom hún?", "Já, nei, kannski!", "Bless"}));
    const std::vector<std::pair<const char *, SentenceKind>> kinds = {
        {"Hún kom heim.", SentenceKind::kStatement},
        {"Kom hún heim?", SentenceKind::kQuestion},
        {"Komdu heim!", SentenceKind::kExclamation},
        {"Epli, perur og bananar, takk.", SentenceKind::kList},
        {"Hún sagði: „Já!“", SentenceKind::kExclamation},
        {"Hvað, hver, hvar?", SentenceKind::kQuestion},
    };
    for (const auto &[text, kind] : kinds) EXPECT_EQ(lumi_tools::sentence_kind(text), kind) << text;
}

TEST(RecordingScript, ChoosesForCoverageWithVarietyUpToTheLimit) {
    auto c = [](std::vector<std::string> phones, SentenceKind k) {
        return ScriptCandidate{"", std::move(phones), k};
    };
    const std::vector<ScriptCandidate> candidates = {
        c({"pau", "a", "b", "pau"}, SentenceKind::kStatement),            // 0: 3 diphones
        c({"pau", "a", "b", "a", "pau"}, SentenceKind::kStatement),       // 1: adds b-a
        c({"pau", "k", "a", "pau"}, SentenceKind::kQuestion),             // 2: 3 new
        c({"pau", "a", "b", "pau"}, SentenceKind::kStatement),            // 3: same as 0
        c({"pau", "s", "i", "n", "a", "pau"}, SentenceKind::kStatement),  // 4: 5 new
    };
    lumi_tools::ScriptOptions opt;
    opt.target = 1;
    const auto all = lumi_tools::choose_script(candidates, opt);
    // The most gain per phone first; then 0 and the question 2 add three
    // each, but statements are at their share after two, so the question's
    // bonus takes it before 1; 3 adds nothing and is never taken.
    EXPECT_EQ(all.chosen, (std::vector<size_t>{4, 0, 2, 1}));
    EXPECT_EQ(all.wanted, 11u);
    EXPECT_EQ(all.covered, 11u);
    EXPECT_EQ(all.kinds.at(SentenceKind::kQuestion), 1u);
    opt.sentences = 2;
    const auto two = lumi_tools::choose_script(candidates, opt);
    EXPECT_EQ(two.chosen.size(), 2u);
    EXPECT_EQ(two.covered, 8u);
}

TEST(RecordingScript, CandidatesAreTheSentencesTheVoiceReads) {
    voice *v = voice_without_database();
    const auto c = lumi_tools::script_candidates(v, {"Kona.", "Kona.", "Kom hún?"});
    unregister_voice(v);
    ASSERT_EQ(c.size(), 2u);  // the repeat is dropped
    EXPECT_EQ(c[0].phones, (std::vector<std::string>{"pau", "k", "oo", "n", "a", "pau"}));
    EXPECT_EQ(c[1].kind, SentenceKind::kQuestion);
}

}  // namespace
