// The lumi utt command, run as a child process: the JSON of the utterance.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/tool_run.h"

namespace {

using result = lumi_test::CommandRun;

result run(const std::string &args, const std::string &input = "") {
    return lumi_test::run_command("printf '" + input + "' | " LUMI_BINARY_DIR "/lumi utt " + args +
                                  " 2>/dev/null");
}

TEST(LumiUtt, SentencesWithNumbersAndQuestions) {
    result r = run("'Hvar er hún? Hún kom klukkan 3, eða hvað?' 'Ég á 21 kú.'");
    ASSERT_EQ(r.status, 0);
    nlohmann::json j = nlohmann::json::parse(r.out);
    const auto &phrases = j["phrases"];
    ASSERT_EQ(phrases.size(), 4u);
    EXPECT_EQ(phrases[0]["name"], "BB");
    EXPECT_EQ(phrases[0]["endtone"], "L");  // question word
    EXPECT_EQ(phrases[0]["words"], nlohmann::json({"hvar", "er", "hún"}));
    EXPECT_EQ(phrases[1]["name"], "B");
    EXPECT_EQ(phrases[1]["endtone"], "L*");
    EXPECT_EQ(phrases[2]["name"], "BB");
    EXPECT_EQ(phrases[2]["endtone"], "L");  // alternative question
    EXPECT_EQ(phrases[3]["endtone"], "L");
    // The numbers are read out as words.
    for (const auto &p : phrases) {
        for (const auto &w : p["words"]) {
            EXPECT_EQ(w.get<std::string>().find_first_of("0123456789"), std::string::npos) << w;
        }
    }

    // Words carry their class and syllables; the segments of the words, with
    // a pause at the start and after each phrase, are the Segment relation.
    EXPECT_EQ(j["words"][0]["gpos"], "wp");
    size_t word_segments = 0;
    int tones = 0;
    for (const auto &w : j["words"]) {
        for (const auto &s : w["syllables"]) {
            EXPECT_TRUE(s["stress"] == 0 || s["stress"] == 1);
            if (!s["endtone"].is_null()) ++tones;
            word_segments += s["segments"].size();
        }
    }
    EXPECT_EQ(tones, 4);
    const auto &segs = j["segments"];
    EXPECT_EQ(segs.size(), word_segments + 1 + phrases.size());
    EXPECT_EQ(segs.front()["name"], "pau");
    EXPECT_EQ(segs.back()["name"], "pau");
    EXPECT_DOUBLE_EQ(segs.front()["end"].get<double>(), 0.050004);
    double prev = 0;
    for (const auto &s : segs) {
        EXPECT_GT(s["end"].get<double>(), prev) << s;
        prev = s["end"].get<double>();
        EXPECT_EQ(s["name"].get<std::string>().find_first_of("0123"), std::string::npos);
    }
}

TEST(LumiUtt, OptionsAndErrors) {
    result r = run("--indent -1 -- -Kona.");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);  // one line
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("--bogus x").status, 2);
    EXPECT_EQ(run("--encoding latin1 x").status, 2);
    EXPECT_EQ(run("--indent").status, 2);
    EXPECT_EQ(run("", "\\377").status, 1);  // standard input, not UTF-8
    EXPECT_EQ(run("", "Kona.").status, 0);
    EXPECT_EQ(run("--voice /nonexistent x").status, 1);
}

}  // namespace
