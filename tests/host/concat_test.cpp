/*
 * Checks how Concatenator joins units of audio, using constant-valued units so that an output
 * sample shows which unit it came from. Units go in through append and append_silence, and the
 * result is read from samples(), whole or after pieces were taken with take_settled. Pitch marks
 * decide where two units are cut and faded; without marks, after a silence or with the consecutive
 * flag, the units keep their full length.
 */
#include "host/concat.h"

#include <gtest/gtest.h>

using lumi_host::Concatenator;
using lumi_host::ConcatOptions;
using lumi_host::UnitAudio;

namespace {

UnitAudio constant_unit(size_t n, int16_t value, std::vector<uint32_t> marks = {},
                        bool consecutive = false) {
    UnitAudio u;
    u.samples.assign(n, value);
    u.pitch_marks = std::move(marks);
    u.consecutive = consecutive;
    return u;
}

// 1 kHz makes sample counts and milliseconds the same numbers.
ConcatOptions options() {
    ConcatOptions o;
    o.sample_rate = 1000;
    o.fade_ms = 8;
    o.search_ms = 20;
    return o;
}

}  // namespace

TEST(Concat, WithoutPitchMarksUnitsAreLaidEndToEnd) {
    Concatenator c(options());
    c.append(constant_unit(50, 1));
    c.append(constant_unit(30, 2));
    ASSERT_EQ(c.samples().size(), 80u);
    EXPECT_EQ(c.samples()[49], 1);
    EXPECT_EQ(c.samples()[50], 2);
}

TEST(Concat, JoinsAtPitchMarksWithAMonotonicCrossFade) {
    Concatenator c(options());
    c.append(constant_unit(100, 100, {30, 60, 90}));
    c.append(constant_unit(100, 300, {10, 40}));
    const auto &s = c.samples();
    // Previous unit cut at 90, the new one from 10: 90 + (100 - 10) samples.
    ASSERT_EQ(s.size(), 180u);
    // The 8 sample fade is centred on the join at 90, so it covers 86 to 93: 85 is still purely
    // the old unit and 94 already purely the new one.
    EXPECT_EQ(s[85], 100);
    EXPECT_EQ(s[94], 300);
    for (size_t i = 86; i < 94; ++i) {
        EXPECT_GT(s[i], 100) << i;
        EXPECT_LT(s[i], 300) << i;
        EXPECT_GE(s[i], s[i - 1]) << i;
    }
}

TEST(Concat, ConsecutiveUnitsAreAppendedUnchanged) {
    Concatenator c(options());
    c.append(constant_unit(100, 100, {90}));
    // The marks would allow a cut at 90 and 10, giving 180 samples; the consecutive flag must
    // override them.
    c.append(constant_unit(100, 300, {10}, true));
    ASSERT_EQ(c.samples().size(), 200u);
    EXPECT_EQ(c.samples()[99], 100);
    EXPECT_EQ(c.samples()[100], 300);
}

TEST(Concat, UnitAfterSilenceKeepsItsOnset) {
    Concatenator c(options());
    c.append(constant_unit(100, 100, {30, 60, 90}));
    c.append_silence(20);
    c.append(constant_unit(100, 300, {10, 40}));
    const auto &s = c.samples();
    // Nothing is cut at a pitch mark: 100 + 20 + 100 samples.
    ASSERT_EQ(s.size(), 220u);
    EXPECT_EQ(s[99], 100);
    EXPECT_EQ(s[119], 0);
    EXPECT_EQ(s[120], 300);
}

TEST(Concat, SettledSamplesAddUpToTheWholeSignal) {
    Concatenator whole(options()), parts(options());
    std::vector<int16_t> streamed;
    for (int k = 0; k < 5; ++k) {
        // Lengths run from 60 to 100 and values from 0 to 400, so a lost, repeated or misplaced
        // piece shows up in the comparison.
        UnitAudio u = constant_unit(60 + 10 * k, static_cast<int16_t>(100 * k), {5, 30, 55});
        whole.append(u);
        parts.append(u);
        auto s = parts.take_settled();
        streamed.insert(streamed.end(), s.begin(), s.end());
    }
    parts.append_silence(7);
    whole.append_silence(7);
    auto rest = parts.take_settled();
    streamed.insert(streamed.end(), rest.begin(), rest.end());
    streamed.insert(streamed.end(), parts.samples().begin(), parts.samples().end());
    EXPECT_EQ(streamed, whole.samples());
    // total_samples also counts the samples that take_settled has already handed out.
    EXPECT_EQ(parts.total_samples(), whole.samples().size());
}
