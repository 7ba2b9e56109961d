// The measures of lumi measure on signals whose answer is known.
#include "sound_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumi_tools;

namespace {

constexpr int kRate = 22050;

// A tone whose frequency glides from hz0 to hz1 over `seconds`.
std::vector<int16_t> glide(double hz0, double hz1, double seconds, double amplitude = 8000) {
    std::vector<int16_t> s;
    double phase = 0;
    const int n = static_cast<int>(seconds * kRate);
    for (int i = 0; i < n; ++i) {
        const double hz = hz0 + (hz1 - hz0) * i / n;
        phase += 2 * M_PI * hz / kRate;
        // A few harmonics, so the pitch tracker sees a voice-like signal.
        s.push_back(static_cast<int16_t>(amplitude * (0.6 * std::sin(phase) + 0.3 * std::sin(2 * phase) +
                                                     0.1 * std::sin(3 * phase))));
    }
    return s;
}

}  // namespace

TEST(SoundMeasures, ClicksAreStepsNotSound) {
    struct Case {
        const char *what;
        bool step;       // a jump of the waveform at the position
        double hz;
        bool click;
    };
    for (const Case &c : {Case{"smooth tone", false, 200, false}, Case{"step in a tone", true, 200, true},
                          Case{"low tone", false, 100, false}}) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> s = glide(c.hz, c.hz, 0.2, 3000);
        const int64_t at = 2205;
        if (c.step)
            for (size_t i = static_cast<size_t>(at); i < s.size(); ++i) s[i] = static_cast<int16_t>(s[i] + 12000);
        EXPECT_EQ(click_at(s, kRate, at), c.click);
    }
}

TEST(SoundMeasures, F0JumpsAndFinalFalls) {
    // 200 Hz then 250 Hz (3.9 semitones), joined at 0.2 s.
    std::vector<int16_t> s = glide(200, 200, 0.2);
    const std::vector<int16_t> up = glide(250, 250, 0.2);
    s.insert(s.end(), up.begin(), up.end());
    const F0Track f0 = track_f0(s, kRate);
    EXPECT_NEAR(f0_jump_semitones(f0, kRate, kRate / 5), 12 * std::log2(250.0 / 200), 0.3);
    EXPECT_NEAR(f0_jump_semitones(f0, kRate, kRate / 10), 0.0, 0.3);
    // Silence is not voiced.
    const std::vector<int16_t> quiet(4410, 0);
    EXPECT_LT(f0_jump_semitones(track_f0(quiet, kRate), kRate, 2205), 0);

    struct Case {
        double from, to;  // Hz over the last 0.5 s
        bool falls;
    };
    for (const Case &c : {Case{220, 180, true}, Case{200, 200, false}, Case{180, 230, false}}) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(falls_at_end(track_f0(glide(c.from, c.to, 0.5), kRate), kRate), c.falls);
    }
}

TEST(SoundMeasures, MelDistanceIsZeroForTheSameSoundAndGrowsWithTheDifference) {
    const std::vector<int16_t> a = glide(200, 220, 0.4);
    const MelFrames ma = mel_cepstra(a, kRate);
    EXPECT_NEAR(static_cast<double>(ma.size()), (0.4 - 0.025) / 0.005 + 1, 1);
    EXPECT_NEAR(warped_mel_distance(ma, ma), 0.0, 1e-9);
    // The same sound slower: warping takes the time difference out.
    const double slower = warped_mel_distance(mel_cepstra(glide(200, 220, 0.6), kRate), ma);
    // Another sound: a tone twice as high.
    const double other = warped_mel_distance(mel_cepstra(glide(400, 440, 0.4), kRate), ma);
    EXPECT_LT(slower, 1.0);
    EXPECT_GT(other, 2 * slower);
    EXPECT_LT(warped_mel_distance(MelFrames{}, ma), 0);
}
