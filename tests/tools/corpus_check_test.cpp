// Corpus checks: a table of recordings with one fault each (clipping, DC
// offset, silence, level, cut-off speech, another rate, labels ending early,
// a doubtful alignment), each named with its reason, and a good recording
// left alone.
#include "corpus_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "corpus_align.h"
#include "recording.h"
#include "support/files.h"

namespace {

constexpr int kRate = 16000;

// A voiced sound at f0 Hz (a pulse train's first harmonics) with `lead` and
// `trail` seconds of silence around `speech` seconds of it.
std::vector<int16_t> voiced(double amplitude, double lead = 0.3, double speech = 1.0,
                            double trail = 0.3, double dc = 0, int rate = kRate) {
    std::vector<int16_t> out;
    const size_t a = static_cast<size_t>(lead * rate), b = a + static_cast<size_t>(speech * rate),
                 n = b + static_cast<size_t>(trail * rate);
    for (size_t i = 0; i < n; ++i) {
        double v = dc;
        if (i >= a && i < b) {
            const double t = static_cast<double>(i) / rate;
            for (int h = 1; h <= 4; ++h) v += amplitude / h * std::sin(2 * M_PI * 180 * h * t);
        }
        out.push_back(static_cast<int16_t>(std::clamp(std::lround(v * 32767), -32768L, 32767L)));
    }
    return out;
}

struct Case {
    const char *name;
    std::vector<int16_t> samples;
    int rate;
    const char *labels;   // NAME.lab, or null
    const char *problem;  // the start of the reason given, or null for none
};

TEST(CorpusCheck, NamesEachFaultyRecordingWithItsReason) {
    const std::string dir = lumi_test::temp_dir("check");
    const std::vector<Case> cases = {
        {"good1", voiced(0.2), kRate, "0.3 pau\n1.3 a\n1.6 pau\n", nullptr},
        {"good2", voiced(0.25), kRate, nullptr, nullptr},
        {"good3", voiced(0.2), kRate, nullptr, nullptr},
        {"clipped", voiced(1.5), kRate, nullptr, "clipped"},
        {"silent", std::vector<int16_t>(kRate, 3), kRate, nullptr, "silent"},
        {"offset", voiced(0.2, 0.3, 1.0, 0.3, 0.05), kRate, nullptr, "DC offset"},
        {"quiet", voiced(0.02), kRate, nullptr, "level -20.0 dB"},
        {"cutoff", voiced(0.2, 0.0), kRate, nullptr, "speech starts 0.00 s in"},
        {"rate", voiced(0.2, 0.3, 1.0, 0.3, 0, 44100), 44100, nullptr, "sample rate 44100 Hz"},
        {"short", voiced(0.2), kRate, "0.3 pau\n1.0 a\n", "labels end at 1.00 s"},
        {"doubt", voiced(0.2), kRate, "# aligned by lumi voice align, confidence 0.40\n1.6 pau\n",
         "alignment confidence 0.40"},
    };
    std::string error;
    for (const Case &c : cases) {
        ASSERT_TRUE(lumi_tools::write_wav(dir + "/" + c.name + ".wav", c.samples, c.rate, error));
        if (c.labels) std::ofstream(dir + "/" + c.name + ".lab") << c.labels;
    }
    lumi_tools::CorpusCheckReport report;
    ASSERT_TRUE(lumi_tools::check_corpus(dir, "", "", lumi_tools::CheckLimits{}, report, error))
        << error;
    ASSERT_EQ(report.recordings.size(), cases.size());
    EXPECT_EQ(report.rates.at(kRate), cases.size() - 1);
    EXPECT_NEAR(report.median_f0, 180, 5);
    for (const Case &c : cases) {
        const auto r = std::find_if(report.recordings.begin(), report.recordings.end(),
                                    [&](const auto &x) { return x.name == c.name; });
        ASSERT_NE(r, report.recordings.end());
        std::string all;
        for (const std::string &p : r->problems) all += p + "; ";
        if (!c.problem) {
            EXPECT_TRUE(r->problems.empty()) << c.name << ": " << all;
            continue;
        }
        ASSERT_FALSE(r->problems.empty()) << c.name;
        EXPECT_EQ(r->problems[0].rfind(c.problem, 0), 0u) << c.name << ": " << all;
    }
    const auto lines = lumi_tools::check_problem_lines(report);
    EXPECT_EQ(lines.size(), report.flagged());
    EXPECT_EQ(report.flagged(), cases.size() - 3);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "silent: silent (peak -80.8 dBFS)"),
              lines.end());
}

TEST(CorpusCheck, AnEmptyDirectoryIsAnError) {
    lumi_tools::CorpusCheckReport report;
    std::string error;
    EXPECT_FALSE(lumi_tools::check_corpus(lumi_test::temp_dir("empty"), "", "",
                                          lumi_tools::CheckLimits{}, report, error));
    EXPECT_NE(error.find("no recordings"), std::string::npos) << error;
}

}  // namespace
