/*
 * Checks pitch tracking, pitch marking and edge features on synthetic signals whose answers are
 * known. A decaying pulse train stands for voiced speech, silence and noise for the unvoiced case.
 * The F0 track is an input to both the marks and the features, so a fault in it can fail all three
 * tests.
 */
#include "acoustics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumi_tools;

namespace {

// A glottal-like pulse train: sharp peaks every `period` samples, decaying.
std::vector<int16_t> pulses(int n, int period) {
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // k restarts every period and the value peaks at k = 0, so the pulses lie at exact
        // multiples of period.
        int k = i % period;
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(12000.0 * std::exp(-k / 8.0) * std::cos(2 * M_PI * k / 40.0));
    }
    return s;
}

}  // namespace

TEST(Acoustics, F0OfAPulseTrainAndOfSilence) {
    const int rate = 22050;
    auto s = pulses(rate / 2, 110);  // 200.45 Hz
    F0Track t = track_f0(s, rate);
    ASSERT_GT(t.f0.size(), 50u);
    EXPECT_NEAR(t.at(rate / 4), 22050.0 / 110, 2.0);
    std::vector<int16_t> quiet(rate / 4, 0);
    EXPECT_EQ(track_f0(quiet, rate).at(rate / 8), 0.0f);
}

TEST(Acoustics, PitchMarksFallOnThePulses) {
    const int rate = 22050;
    auto s = pulses(rate / 2, 110);
    auto marks = pitch_marks(s, rate, track_f0(s, rate));
    ASSERT_GT(marks.size(), 80u);
    int on_pulse = 0;
    for (size_t i = 5; i + 5 < marks.size(); ++i) {
        EXPECT_GT(marks[i], marks[i - 1]);
        if (marks[i] % 110 == 0) ++on_pulse;
    }
    // Ten marks at the ends go unexamined, so this leaves room for at most four inner marks off a
    // pulse.
    EXPECT_GT(on_pulse, static_cast<int>(marks.size()) - 15);
}

TEST(Acoustics, EdgeFeaturesSeparateDifferentSpectra) {
    const int rate = 22050;
    auto a = pulses(rate / 4, 110);
    std::vector<int16_t> b(static_cast<size_t>(rate / 4));
    uint32_t seed = 1;
    for (auto &v : b) {
        // The fixed seed makes the same noise on every run, from -2000 to 1999.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int16_t>((seed >> 16) % 4000) - 2000;
    }
    F0Track ta = track_f0(a, rate), tb = track_f0(b, rate);
    // The edges are 1100 samples apart, ten whole periods, so both see the same phase of the
    // pulse.
    auto fa1 = edge_features(a, rate, 2000, ta), fa2 = edge_features(a, rate, 3100, ta);
    auto fb = edge_features(b, rate, 2000, tb);
    ASSERT_EQ(fa1.size(), static_cast<size_t>(kEdgeDims));
    auto dist = [](const std::vector<float> &x, const std::vector<float> &y) {
        double d = 0;
        // Leaves out the first two features; feature 0 is checked by itself below, as the pitch.
        for (int i = 2; i < kEdgeDims; ++i) d += (x[i] - y[i]) * (x[i] - y[i]);
        return std::sqrt(d);
    };
    EXPECT_LT(dist(fa1, fa2), 0.1 * dist(fa1, fb));
    EXPECT_GT(fa1[0], 150.0f);
    EXPECT_EQ(fb[0], 0.0f);
}
