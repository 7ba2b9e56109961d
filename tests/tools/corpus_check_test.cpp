// Corpus checks: a table of recordings with one fault each (clipping, DC
// offset, silence, level, cut-off speech, another rate, labels ending early,
// a doubtful alignment), each named with its reason, and a good recording
// left alone.
#include "corpus_check.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

#include "corpus_align.h"
#include "recording.h"
#include "support/files.h"
#include "support/tool_run.h"

namespace {

constexpr int kRate = 16000;

// A voiced sound at f0 Hz (a pulse train's first harmonics) with `lead` and
// `trail` seconds of silence around `speech` seconds of it.
std::vector<int16_t> voiced(double amplitude, double lead = 0.3, double speech = 1.0,
                            double trail = 0.3, double dc = 0, int rate = kRate) {
    // Sound fills samples a to b and silence, raised only by dc, fills the rest up to n. The
    // defaults at 16000 Hz give a = 4800, b = 20800 and n = 25600, which is 1.6 s. The labels in
    // the table below depend on these times.
    std::vector<int16_t> out;
    const size_t a = static_cast<size_t>(lead * rate), b = a + static_cast<size_t>(speech * rate),
                 n = b + static_cast<size_t>(trail * rate);
    for (size_t i = 0; i < n; ++i) {
        double v = dc;
        if (i >= a && i < b) {
            const double t = static_cast<double>(i) / rate;
            // Four sines at 180, 360, 540 and 720 Hz, each weaker by 1/h. Changing the 180 also
            // changes the median_f0 that the first test expects.
            for (int h = 1; h <= 4; ++h) v += amplitude / h * std::sin(2 * M_PI * 180 * h * t);
        }
        // Values past full scale flatten at the 16-bit limits instead of wrapping in the cast. The
        // clipped recordings rely on this: an amplitude of 1.5 drives the sum well above 1.
        out.push_back(static_cast<int16_t>(std::clamp(std::lround(v * 32767), -32768L, 32767L)));
    }
    return out;
}

void write_flac24(const std::string &path, const std::vector<int16_t> &samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed ASSERT leaves only this helper, so the calling test still goes on.
    ASSERT_NE(f, nullptr);
    std::vector<int> wide(samples.size());
    // libsndfile takes int samples at full 32-bit scale, so a 16-bit sample moves to the top of
    // the word. The lowest, -32768, becomes -2147483648 and still fits.
    for (size_t i = 0; i < samples.size(); ++i) wide[i] = samples[i] * 65536;
    sf_write_int(f, wide.data(), static_cast<sf_count_t>(wide.size()));
    sf_close(f);
}

// One recording to write and the verdict expected for it. The name is both the file stem and the
// key for finding its entry in the report.
struct Case {
    const char *name;
    std::vector<int16_t> samples;
    int rate;
    const char *labels;   // NAME.lab, or null
    const char *problem;  // the start of the reason given, or null for none
};

TEST(CorpusCheck, NamesEachFaultyRecordingWithItsReason) {
    const std::string dir = lumi_test::temp_dir("check");
    // Each faulty row departs from the good ones in one respect, and the good level and rate must
    // stay the majority for the comparisons to work. An amplitude of 0.02 is a tenth of the usual
    // 0.2, hence -20.0 dB. The audio is 1.6 s long, so labels ending at 1.0 s fall short, while
    // those of "doubt" reach the end and leave only the confidence to report.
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
        // The temporary stream closes at the end of the statement, so the labels are on disk
        // before the check reads them.
        if (c.labels) std::ofstream(dir + "/" + c.name + ".lab") << c.labels;
    }
    write_flac24(dir + "/studio.flac", voiced(0.3, 0.3, 1.0, 0.3, 0, 48000), 48000);
    lumi_tools::CorpusCheckReport report;
    ASSERT_TRUE(lumi_tools::check_corpus(dir, "", "", lumi_tools::CheckLimits{}, report, error))
        << error;
    // The extra one is studio.flac, which is written outside the table.
    ASSERT_EQ(report.recordings.size(), cases.size() + 1);
    // Of the 11 rows only "rate" is not at 16000 Hz, which leaves 10.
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
        // rfind with position 0 asks whether the problem starts with the expected text. Only the
        // first problem is compared, so the order in which they are reported matters here.
        EXPECT_EQ(r->problems[0].rfind(c.problem, 0), 0u) << c.name << ": " << all;
    }
    // A studio file, 48 kHz 24-bit FLAC, is read as it is: only its rate
    // stands out in this corpus.
    const auto studio = std::find_if(report.recordings.begin(), report.recordings.end(),
                                     [](const auto &x) { return x.name == "studio"; });
    ASSERT_NE(studio, report.recordings.end());
    EXPECT_EQ(studio->rate, 48000);
    ASSERT_EQ(studio->problems.size(), 1u);
    EXPECT_EQ(studio->problems[0], "sample rate 48000 Hz (most recordings: 16000 Hz)");
    const auto lines = lumi_tools::check_problem_lines(report);
    EXPECT_EQ(lines.size(), report.flagged());
    // 12 recordings less the three good ones gives 9 flagged, with one line for each.
    EXPECT_EQ(report.flagged(), cases.size() + 1 - 3);
    // The silent file holds the constant 3, and 20 log10(3 / 32768) is about -80.8 dB.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "silent: silent (peak -80.8 dBFS)"),
              lines.end());
}

TEST(CorpusCheck, LumiVoiceCheckNamesTheFaultAndFails) {
    const std::string dir = lumi_test::temp_dir("checkcmd");
    std::string error;
    ASSERT_TRUE(lumi_tools::write_wav(dir + "/a.wav", voiced(0.2), kRate, error));
    ASSERT_TRUE(lumi_tools::write_wav(dir + "/b.wav", voiced(1.5), kRate, error));
    ASSERT_TRUE(lumi_tools::write_wav(dir + "/c.wav", voiced(0.22), kRate, error));
    const auto run =
        lumi_test::run_command(std::string(LUMI_BINARY_DIR) + "/lumi voice check --corpus " + dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("b: clipped (", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("checks       1 of 3 recordings flagged"), std::string::npos) << run.out;
    // Replacing the clipped file with a clean one of similar level must bring the exit status of
    // the same command back to 0.
    ASSERT_TRUE(lumi_tools::write_wav(dir + "/b.wav", voiced(0.25), kRate, error));
    EXPECT_EQ(
        lumi_test::run_command(std::string(LUMI_BINARY_DIR) + "/lumi voice check --corpus " + dir)
            .status,
        0);
}

TEST(CorpusCheck, AnEmptyDirectoryIsAnError) {
    lumi_tools::CorpusCheckReport report;
    std::string error;
    EXPECT_FALSE(lumi_tools::check_corpus(lumi_test::temp_dir("empty"), "", "",
                                          lumi_tools::CheckLimits{}, report, error));
    EXPECT_NE(error.find("no recordings"), std::string::npos) << error;
}

}  // namespace
