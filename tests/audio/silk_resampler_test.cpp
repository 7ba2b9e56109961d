// The SILK output resampler: method and ratio chosen for each rate pair,
// output counts per frame, and continuity across frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/silk/resampler.h"

using namespace lumi;

namespace {

using lumi::silk::Resampler;
using lumi::silk::resampler_run;
using lumi::silk::resampler_setup;
using lumi::silk::ResamplerMethod;

// Sets a resampler up for a rate pair, checks the method, batch size and ratio that set-up
// recorded in it, then runs samples through and checks how many come out. Set-up has to succeed
// before a run, since the run takes its settings and filter history from the same record. Rows of
// this struct drive the first test; the others cover refused rates and history carried from call
// to call.
struct PairCase {
    int in, out;
    ResamplerMethod method;
    int inv_ratio;  // 0: not checked
    int phases;
    int frame_out;  // samples from one 20 ms frame
};

TEST(SilkResampler, RatePairsChooseTheirMethodAndRatio) {
    const PairCase cases[] = {
        {16000, 24000, ResamplerMethod::iir_fir, 87382, 0, 480},
        {8000, 24000, ResamplerMethod::iir_fir, 43691, 0, 480},
        {12000, 24000, ResamplerMethod::up2, 0, 0, 480},
        {24000, 16000, ResamplerMethod::down_fir, 98304, 2, 320},
        {24000, 8000, ResamplerMethod::down_fir, 0, 1, 160},
        {24000, 24000, ResamplerMethod::copy, 0, 0, 480},
        {24000, 12000, ResamplerMethod::down_fir, 0, 1, 240},
        {16000, 12000, ResamplerMethod::down_fir, 0, 3, 240},
        {24000, 9000, ResamplerMethod::down_fir, 0, 3, 180},
        {16000, 8000, ResamplerMethod::down_fir, 0, 1, 160},
        {12000, 8000, ResamplerMethod::down_fir, 0, 2, 160},
        {24000, 22050, ResamplerMethod::iir_fir, 0, 0, 442},  // 221 per 10 ms batch
        {24000, 11025, ResamplerMethod::iir_fir, 0, 0, 222},  // 111 per batch
        {8000, 48000, ResamplerMethod::iir_fir, 0, 0, 960},
        {8000, 16000, ResamplerMethod::up2, 0, 0, 320},
        {16000, 44100, ResamplerMethod::iir_fir, 0, 0, 882},
    };
    for (const PairCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
        Resampler r;
        ASSERT_EQ(resampler_setup(&r, c.in, c.out), 0);
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.batch_size, c.in / 100);
        EXPECT_EQ(r.input_2x, c.method == ResamplerMethod::iir_fir ? 1 : 0);
        if (c.inv_ratio) {
            // The ratio is input over output in Q16, rounded up, and iir_fir counts the input rate
            // double: 2 * 16000 / 24000 * 65536 = 87381.33 is stored as 87382. For down_fir, 24000
            // / 16000 * 65536 is exactly 98304.
            EXPECT_EQ(r.inv_ratio, c.inv_ratio);
        }
        if (c.method == ResamplerMethod::down_fir) {
            // In these rows the phase count is the numerator of output over input rate in lowest
            // terms: 24000 to 9000 is 3/8, so 3.
            EXPECT_EQ(r.fir_phases, c.phases);
        }
        EXPECT_EQ(r.ready, lumi::silk::kResamplerReady);
        // The 20 ms of input are two batches, so a fractional batch is rounded up twice: 240
        // samples to 11025 Hz make 110.25, counted as 111, hence 222.
        std::vector<int16_t> in(static_cast<size_t>(c.in / 50), 1000);
        std::vector<int16_t> out(lumi::silk::kResamplerMaxOut);
        EXPECT_EQ(resampler_run(&r, out.data(), in.data(), static_cast<int>(in.size())),
                  c.frame_out);
    }
}

TEST(SilkResampler, RefusesRatesOutsideItsRange) {
    Resampler r;
    EXPECT_EQ(resampler_setup(&r, 7999, 24000), -1);
    EXPECT_EQ(resampler_setup(&r, 24000, 192001), -1);
    // A refused set-up must not leave the mark of a usable resampler.
    EXPECT_NE(r.ready, lumi::silk::kResamplerReady);
}

TEST(SilkResampler, FramesJoinWithoutABreak) {
    // A sine resampled in two frames equals the same sine resampled as one
    // run of batches: the state carries over.
    for (int out_rate : {24000, 16000, 8000, 44100, 48000}) {
        std::vector<int16_t> in(640);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
        Resampler a, b;
        resampler_setup(&a, 16000, out_rate);
        resampler_setup(&b, 16000, out_rate);
        std::vector<int16_t> one(2 * lumi::silk::kResamplerMaxOut),
            two(2 * lumi::silk::kResamplerMaxOut);
        int n1 = resampler_run(&a, one.data(), in.data(), 320);
        n1 += resampler_run(&a, one.data() + n1, in.data() + 320, 320);
        int n2 = 0;
        // The calls of b also split the input at 160 and 480, where a has no call boundary, so
        // history lost between calls would make the two outputs differ.
        for (int k = 0; k < 4; ++k)
            n2 += resampler_run(&b, two.data() + n2, in.data() + 160 * k, 160);
        ASSERT_EQ(n1, n2);
        one.resize(static_cast<size_t>(n1));
        two.resize(static_cast<size_t>(n2));
        EXPECT_EQ(one, two) << out_rate;
    }
}

}  // namespace
