/*
 * Checks the reading of label files and of WAV recordings by writing small files to a temporary
 * directory and reading them back. Label text goes through read_labels, which returns labels, an
 * error naming the line, or warnings about cut points it set aside. Samples go through write_wav
 * and read_recording, at their own rate and at a higher one. Each test removes the files it wrote
 * once its checks have run through.
 */
#include "recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/files.h"

using namespace lumi_tools;

namespace {

// Builds a path in this suite's temporary directory; the file itself is not created here.
std::string temp_path(const std::string &name) {
    return lumi_test::temp_dir("recording") + "/" + name;
}

}  // namespace

TEST(Recording, LabelsAreReadAndCheckedByLine) {
    struct Case {
        const char *text;
        bool ok;
        size_t count;
        const char *error_part;
    } cases[] = {
        {"0.10 pau\n# comment\n\n0.25 a\r\n0.40 t\n", true, 3, ""},
        {"0.10 pau\n0.05 a\n", false, 0, ":2: label ends before"},
        {"0.10\n", false, 0, ":1: expected"},
        {"0.1 a b\n", false, 0, ":1: expected"},
        {"nan a\n", false, 0, ":1: expected"},
        {"0.10 pau\n0.25 a 0.2x\n", false, 0, ":2: expected"},
        {"0.10 pau\n0.25 a 0.2 0.3\n", false, 0, ":2: expected"},
        {"0.10 pau\n0.25 a inf\n", false, 0, ":2: expected"},
    };
    for (const Case &c : cases) {
        std::string p = temp_path("x.lab");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // read_labels opens the file.
        std::ofstream(p) << c.text;
        std::vector<Label> labels;
        std::string error;
        EXPECT_EQ(read_labels(p, labels, error), c.ok) << c.text;
        if (c.ok) {
            // The count must hold before labels 1 and 2 are indexed below.
            ASSERT_EQ(labels.size(), c.count);
            EXPECT_EQ(labels[1].phone, "a");
            EXPECT_DOUBLE_EQ(labels[2].end, 0.40);
        } else {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        }
        std::remove(p.c_str());
    }
}

TEST(Recording, CutPointsInsideTheirPhoneAreKept) {
    struct Case {
        const char *line;  // the second label, after "0.10 pau"
        bool kept;         // else the centre, with a warning when a cut was given
        double cut;
        bool warns;
    } cases[] = {
        {"0.25 a 0.21", true, 0.21, false}, {"0.25 a", false, 0, false},
        {"0.25 a 0.10", false, 0, true},  // on the phone's start
        {"0.25 a 0.25", false, 0, true},  // on its end
        {"0.25 a 0.05", false, 0, true},  // in the phone before
        {"0.25 a 0.30", false, 0, true},  // after it
    };
    for (const Case &c : cases) {
        std::string p = temp_path("cut.lab");
        std::ofstream(p) << "0.10 pau\n" << c.line << "\n0.40 t 0.3\n";
        std::vector<Label> labels;
        std::vector<std::string> warnings;
        std::string error;
        // A cut outside its phone is not an error: the file is still read, and the label just
        // loses the cut.
        ASSERT_TRUE(read_labels(p, labels, error, &warnings)) << c.line << ": " << error;
        ASSERT_EQ(labels.size(), 3u);
        EXPECT_FALSE(labels[0].cut);
        // The third label's cut is kept in each case, so a bad cut on one line doesn't affect the
        // next.
        ASSERT_TRUE(labels[2].cut);
        EXPECT_DOUBLE_EQ(*labels[2].cut, 0.3);
        EXPECT_EQ(labels[1].cut.has_value(), c.kept) << c.line;
        if (c.kept) {
            EXPECT_DOUBLE_EQ(*labels[1].cut, c.cut);
        }
        // A line without a cut gives no warning, although it too ends up without one; the size is
        // checked before the first warning is read.
        ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.line;
        if (c.warns) {
            EXPECT_NE(warnings[0].find(":2: cut"), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find("centre"), std::string::npos) << warnings[0];
        }
        std::remove(p.c_str());
    }
}

TEST(Recording, WavRoundTripWithResampling) {
    std::vector<int16_t> tone(16000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 16000.0));
    std::string p = temp_path("tone.wav");
    std::string error;
    ASSERT_TRUE(write_wav(p, tone, 16000, error)) << error;
    std::vector<int16_t> same, up;
    ASSERT_TRUE(read_recording(p, 16000, same, error)) << error;
    // At the file's own rate the samples must come back unchanged, with no filter or scaling in
    // between.
    EXPECT_EQ(same, tone);
    ASSERT_TRUE(read_recording(p, 22050, up, error)) << error;
    // One second of sound should stay one second, give or take 30 samples at the resampler's ends.
    EXPECT_NEAR(static_cast<double>(up.size()), 22050.0, 30.0);
    // The 440 Hz tone keeps its level: peak near 8000.
    int16_t peak = *std::max_element(up.begin() + 1000, up.end() - 1000);
    // The peak search leaves out 1000 samples at each end, where the resampling filter meets the
    // edge of the signal.
    EXPECT_NEAR(peak, 8000, 200);
    std::remove(p.c_str());
    EXPECT_FALSE(read_recording(temp_path("missing.wav"), 22050, up, error));
}
