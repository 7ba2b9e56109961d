// Overlap-add placement of units: joins at low f0, durations and f0 brought
// to their targets, and the contrast with the plain joins on the same pair.
#include "host/prosody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "acoustics.h"
#include "host/concat.h"

using lumi_host::OverlapAdd;
using lumi_host::Piece;
using lumi_host::SourceUnit;

namespace {

constexpr int kRate = 22050;
constexpr int kMargin = (kRate + 59) / 60;

// A voiced unit at `hz`: one smooth pulse per period (a raised cosine
// around each pitch mark), `own` samples plus margins; `shift` moves the
// pulses so that two units do not line up at their edges.
struct Synthetic {
    std::vector<int16_t> samples;
    std::vector<uint32_t> marks;
    std::vector<uint8_t> voiced;
    SourceUnit source() const {
        return {samples.data(), samples.size(), marks.data(), voiced.data(), marks.size()};
    }
};

Synthetic pulses(double hz, int own, double amplitude, double shift) {
    Synthetic u;
    const int n = own + 2 * kMargin;
    const double period = kRate / hz;
    u.samples.assign(static_cast<size_t>(n), 0);
    for (double m = shift; m < n; m += period) {
        u.marks.push_back(static_cast<uint32_t>(std::lround(m)));
        u.voiced.push_back(1);
    }
    for (int i = 0; i < n; ++i) {
        // Distance to the nearest pulse centre, in periods.
        const double ph = std::fmod(i - shift + 10 * period, period) / period;
        const double d = std::min(ph, 1.0 - ph);
        u.samples[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * (d < 0.25 ? 0.5 + 0.5 * std::cos(4 * M_PI * d) : 0.0)));
    }
    return u;
}

int largest_step(const std::vector<int16_t> &s, size_t from, size_t to) {
    int best = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < s.size(); ++i)
        best = std::max(best, std::abs(s[i] - s[i - 1]));
    return best;
}

lumi_host::F0Target keep_f0() {
    return [](int64_t) { return 0.0; };
}

}  // namespace

TEST(Prosody, JoinAtLowF0CrossFadesOverAFullPeriodWithoutAStep) {
    // Two 100 Hz units whose pulses fall at different places relative to
    // their edges, joined at output sample 2000.
    // (The nearest pulses lie 146 and 170 samples inside the unit edges.)
    const Synthetic a = pulses(100, 2000, 12000, 17), b = pulses(100, 2000, 6000, 97);
    const int period = kRate / 100;
    OverlapAdd ola(kRate);
    const auto pa = ola.place(a.source(), {{0, 2000, double(kMargin), double(kMargin + 2000)}}, keep_f0());
    const auto pb = ola.place(b.source(), {{2000, 4000, double(kMargin), double(kMargin + 2000)}}, keep_f0());
    const std::vector<int16_t> out = ola.take(4000);
    // The cross-fade: the last grain of the first unit and the first of the
    // second overlap by at least one period.
    EXPECT_GE(pa.last_grain_end - pb.first_grain_start + 1, period);
    EXPECT_LT(pb.first_grain_start, 2000);
    EXPECT_GT(pa.last_grain_end, 2000);
    // No step: nothing around the join changes faster than the units do.
    const int inside = std::max(largest_step(out, 200, 1500), largest_step(out, 2500, 3800));
    EXPECT_LE(largest_step(out, 1500, 2500), inside * 1.05);
    // Pulses keep coming one period apart across the join.
    std::vector<size_t> peaks;
    for (size_t i = 1; i + 1 < out.size(); ++i)
        if (out[i] > 1000 && out[i] >= out[i - 1] && out[i] > out[i + 1]) peaks.push_back(i);
    for (size_t k = 1; k < peaks.size(); ++k)
        EXPECT_NEAR(static_cast<double>(peaks[k] - peaks[k - 1]), kRate / 100.0, 2) << peaks[k];

    // The plain joins on the same pair find no pitch mark within 6 ms of the
    // edges and splice without a fade: a step.
    lumi_host::Concatenator plain({kRate, 4.0, 6.0});
    auto own = [](const Synthetic &s) {
        lumi_host::UnitAudio u;
        u.samples.assign(s.samples.begin() + kMargin, s.samples.end() - kMargin);
        for (uint32_t m : s.marks)
            if (m >= kMargin && m < kMargin + 2000) u.pitch_marks.push_back(m - kMargin);
        return u;
    };
    plain.append(own(a));
    const lumi_host::Placement p = plain.append(own(b));
    EXPECT_EQ(p.fade, 0);
}

TEST(Prosody, PiecesTakeTheirTargetLengthsAndWantedF0) {
    struct Case {
        int out_length;   // the unit's 2000 samples are placed into this many
        double want_hz;   // wanted f0 (0: as recorded)
        double period;    // expected spacing of the output pulses
    };
    for (const Case &c : {Case{2000, 0, kRate / 100.0}, Case{3000, 0, kRate / 100.0},
                          Case{1200, 0, kRate / 100.0}, Case{3000, 110, kRate / 110.0},
                          Case{2000, 90, kRate / 90.0},
                          // 12 semitones up is beyond the bounds: 4 at most.
                          Case{2000, 200, kRate / (100.0 * std::exp2(4.0 / 12))}}) {
        SCOPED_TRACE(c.out_length);
        SCOPED_TRACE(c.want_hz);
        const Synthetic a = pulses(100, 2000, 12000, 50);
        OverlapAdd ola(kRate);
        const auto placed = ola.place(
            a.source(), {{500, 500 + c.out_length, double(kMargin), double(kMargin + 2000)}},
            [&](int64_t) { return c.want_hz; });
        EXPECT_EQ(placed.start, 500);
        EXPECT_EQ(placed.end, 500 + c.out_length);
        const std::vector<int16_t> out = ola.take(static_cast<size_t>(1000 + c.out_length));
        std::vector<size_t> peaks;
        for (size_t i = 1; i + 1 < out.size(); ++i)
            if (out[i] > 1000 && out[i] >= out[i - 1] && out[i] > out[i + 1]) peaks.push_back(i);
        ASSERT_GE(peaks.size(), 3u);
        // Grains lie only where the unit was placed, give or take one grain.
        EXPECT_GE(peaks.front(), 495u);
        EXPECT_LE(peaks.back(), static_cast<size_t>(500 + c.out_length) + 1);
        const double spacing = static_cast<double>(peaks.back() - peaks.front()) /
                               static_cast<double>(peaks.size() - 1);
        EXPECT_NEAR(spacing, c.period, 1.0);
        // The output covers its span: as many pulses as periods fit.
        EXPECT_NEAR(static_cast<double>(peaks.size()), c.out_length / c.period, 1.5);
    }
}

TEST(Prosody, GrainsReadNothingBeyondTheReach) {
    // A unit whose samples past reach() are garbage is placed exactly as the
    // unit itself, whether its pieces end at the unit's own end or in its
    // middle, stretched or not, at its own f0 or another.
    struct Case {
        double hz;       // recorded f0
        double src_end;  // where the pieces' source positions end
        int out_length;
        double want_hz;
    };
    for (const Case &c : {Case{100, kMargin + 2000.0, 2000, 0}, Case{100, kMargin + 1000.0, 1400, 0},
                          Case{180, kMargin + 2000.0, 3000, 150}, Case{61, kMargin + 2000.0, 1500, 70},
                          Case{250, kMargin + 600.0, 800, 280}}) {
        SCOPED_TRACE(c.hz);
        SCOPED_TRACE(c.src_end);
        const Synthetic a = pulses(c.hz, 2000, 12000, 30);
        const std::vector<Piece> pieces = {{300, 300 + c.out_length, double(kMargin), c.src_end}};
        const auto f0 = [&](int64_t) { return c.want_hz; };
        OverlapAdd ola(kRate);
        const size_t reach = ola.reach(a.source(), c.src_end);
        EXPECT_GT(reach, static_cast<size_t>(c.src_end));
        EXPECT_LE(reach, a.samples.size());
        ola.place(a.source(), pieces, f0);
        const std::vector<int16_t> expected = ola.take(static_cast<size_t>(600 + c.out_length));
        Synthetic cut = a;
        for (size_t i = reach; i < cut.samples.size(); ++i) cut.samples[i] = static_cast<int16_t>(i * 7919);
        ola.place(cut.source(), pieces, f0);
        EXPECT_EQ(ola.take(expected.size()), expected);
    }
}

// A unit whose pitch marks are spaced unevenly: runs at `gaps` (in
// samples, cycled), voiced by turns in runs of three, over `n` samples of a
// sawtooth.
Synthetic uneven(const std::vector<int> &gaps, int n) {
    Synthetic u;
    u.samples.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) u.samples[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37) % 9001 - 4500);
    size_t g = 0;
    for (int m = 5; m < n; m += gaps[g++ % gaps.size()]) {
        u.marks.push_back(static_cast<uint32_t>(m));
        u.voiced.push_back(static_cast<uint8_t>((u.marks.size() / 3) % 2));
    }
    return u;
}

// The grains' marks are looked up anew for each grain when a unit is placed
// one output sample at a time (each call a piece of one sample); placed in
// one call they are found by moving on from the mark before. Pieces that
// run forward, backward, jump ahead, jump back and stand still in the
// source, at raised and lowered f0, over unevenly spaced marks (gaps
// shorter than the shortest period and longer than the longest): the same
// output both ways.
TEST(Prosody, GrainsFindTheSameMarksWhereverThePiecesGo) {
    const Synthetic u = uneven({140, 35, 400, 90, 12, 220, 160, 3, 260}, 9000);
    const lumi_host::F0Target wobble = [](int64_t o) { return 150.0 + 90.0 * std::sin(o / 500.0); };
    struct Src {
        double from, to;
    };
    const std::vector<std::vector<Src>> cases = {
        {{500, 8500}},                                 // forward
        {{8500, 500}},                                 // backward
        {{300, 3000}, {6000, 8800}, {1000, 2500}},     // jumps ahead, then back
        {{4000, 4000}, {4000, 4100}, {7000, 6000}},    // standing still, then back
        {{0, 2000}, {2000, 9000}, {8999, 0}},          // over both ends and back
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        std::vector<Piece> pieces;
        int64_t at = 200;
        for (const Src &s : cases[c]) {
            const int64_t len = 1500 + 700 * static_cast<int64_t>(pieces.size());
            pieces.push_back({at, at + len, s.from, s.to});
            at += len;
        }
        OverlapAdd whole(kRate), singles(kRate);
        whole.place(u.source(), pieces, wobble);
        const std::vector<int16_t> expected = whole.take(static_cast<size_t>(at + 600));
        for (const Piece &p : pieces)
            for (int64_t o = p.out_begin; o < p.out_end; ++o) {
                // The source position place() gives output o within p.
                const double frac = static_cast<double>(o - p.out_begin) /
                                    static_cast<double>(p.out_end - p.out_begin);
                const double src = p.src_begin + frac * (p.src_end - p.src_begin);
                singles.place(u.source(), {{o, o + 1, src, src}}, wobble);
            }
        const std::vector<int16_t> got = singles.take(expected.size());
        EXPECT_GT(largest_step(expected, 0, expected.size()), 0);
        EXPECT_EQ(got, expected);
    }
}

TEST(Prosody, SamplesHandedOutEarlyAreTheSamplesTakenWhole) {
    // Three units at raised and lowered f0 placed one after the other, with
    // what lies before each unit's first piece (less reach_back()) handed
    // out before it is placed; and a second utterance on the same placer.
    // The pieces handed out and the rest together are the output taken
    // whole, to the sample.
    const Synthetic units[] = {pulses(90, 3000, 9000, 11), pulses(160, 2500, 7000, 53),
                               pulses(230, 3500, 11000, 5)};
    const lumi_host::F0Target wobble = [](int64_t o) { return 120.0 + 80.0 * std::sin(o / 900.0); };
    auto place_all = [&](OverlapAdd &ola, bool early, std::vector<int16_t> &out) {
        int64_t at = 700;
        for (const Synthetic &u : units) {
            const int64_t own = static_cast<int64_t>(u.samples.size()) - 2 * kMargin;
            if (early) ola.take_final_onto(out, static_cast<size_t>(at - ola.reach_back()));
            // Stretched by 1.3, the grains overlapping the unit before.
            ola.place(u.source(),
                      {{at, at + own * 13 / 10, double(kMargin), double(kMargin + own)}}, wobble);
            at += own * 13 / 10;
        }
        ola.take_onto(out, static_cast<size_t>(at + 500));
    };
    OverlapAdd whole(kRate), pieces(kRate);
    for (int utterance = 0; utterance < 2; ++utterance) {
        std::vector<int16_t> expected, got;
        place_all(whole, false, expected);
        place_all(pieces, true, got);
        ASSERT_GT(expected.size(), 9000u);
        EXPECT_GT(largest_step(expected, 0, expected.size()), 0);
        EXPECT_EQ(got, expected);
    }
}

TEST(Prosody, LongOutputHandedOutAtOddBoundariesIsTheOutputTakenWhole) {
    // Forty units (some 150,000 samples), so that what was handed out is
    // dropped from the front of the sums many times, with the open sums
    // moved at every length: hand-outs right at the reach of the next unit,
    // far short of it, in steps of one sample, twice at the same place, past
    // every sum laid so far (silence between units), and none for a while.
    const Synthetic shapes[] = {pulses(95, 3100, 9000, 7), pulses(170, 2600, 7000, 41),
                                pulses(240, 3300, 11000, 3), pulses(120, 4100, 8000, 29)};
    const lumi_host::F0Target wobble = [](int64_t o) { return 130.0 + 70.0 * std::sin(o / 700.0); };
    enum Way { kAtReach, kShort, kSingles, kTwice, kNone };
    const std::vector<Way> ways = {kAtReach, kSingles, kShort, kTwice, kNone, kAtReach, kNone,
                                   kShort,   kAtReach, kTwice, kSingles};
    auto place_all = [&](OverlapAdd &ola, bool early, std::vector<int16_t> &out) {
        int64_t at = 300;
        for (int k = 0; k < 40; ++k) {
            const Synthetic &u = shapes[k % 4];
            const int64_t own = static_cast<int64_t>(u.samples.size()) - 2 * kMargin;
            if (k % 9 == 4) {
                at += 5000;  // silence: the next unit starts afresh
                ola.restart();
            }
            const int64_t floor = at - ola.reach_back();
            auto give = [&](int64_t upto) {
                ola.take_final_onto(out, static_cast<size_t>(std::max<int64_t>(0, upto)));
            };
            if (early) switch (ways[static_cast<size_t>(k) % ways.size()]) {
                    case kAtReach: give(floor); break;
                    case kShort: give(floor - 1777); break;
                    case kSingles:
                        for (int64_t s = floor - 40; s <= floor; ++s) give(s);
                        break;
                    case kTwice:
                        give(floor - 3);
                        give(floor - 3);
                        give(floor);
                        break;
                    case kNone: break;
                }
            // Squeezed or stretched by turns.
            const int64_t len = own * (k % 2 ? 7 : 12) / 10;
            ola.place(u.source(), {{at, at + len, double(kMargin), double(kMargin + own)}}, wobble);
            at += len;
        }
        ola.take_onto(out, static_cast<size_t>(at + 777));
    };
    OverlapAdd whole(kRate), pieces(kRate);
    for (int utterance = 0; utterance < 2; ++utterance) {
        std::vector<int16_t> expected, got = {1, 2, 3};  // appended after what is there
        place_all(whole, false, expected);
        place_all(pieces, true, got);
        ASSERT_GT(expected.size(), 120000u);
        ASSERT_EQ(got.size(), expected.size() + 3);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 3));
        EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 3),
                  (std::vector<int16_t>{1, 2, 3}));
    }
}

// The read-out gives every sample what the plain rule gives it, whichever
// lanes (four, two or one at a time) it falls in: sums at, just off and
// between halves, beyond 16 bits, with weights below, at and above 1.
TEST(Prosody, ReadOutRoundsEverySampleAlike) {
    struct Sum {
        double acc, weight;
        int16_t want;
    };
    const std::vector<Sum> sums = {
        {2.5, 0.3, 3},         {-2.5, 0.0, -3},         {2.4999999, 1.0, 2},
        {-2.4999999, 0.9, -2}, {5.0, 2.0, 3},           {-5.0, 2.0, -3},
        {7.0, 4.0, 2},         {40000.0, 1.0, 32767},   {-40000.0, 0.5, -32768},
        {32767.4, 1.0, 32767}, {-32768.6, 1.0, -32768}, {0.5, 1.0, 1},
        {-0.5, 1.0, -1},       {0.49, 0.1, 0},          {1e9, 3.0, 32767},
        {12345.5, 1.0, 12346}, {-12345.5, 1.0, -12346},
    };
    // Every length and every starting point, so each sum meets every lane.
    for (size_t shift = 0; shift < 4; ++shift)
        for (size_t n = 0; n <= sums.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", length " << n);
            std::vector<double> acc(n), weight(n);
            std::vector<int16_t> out(n, 99);
            for (size_t i = 0; i < n; ++i) {
                const Sum &s = sums[(i + shift) % sums.size()];
                acc[i] = s.acc;
                weight[i] = s.weight;
            }
            lumi_host::read_out_sums(acc.data(), weight.data(), out.data(), n);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(out[i], sums[(i + shift) % sums.size()].want) << "sample " << i;
                EXPECT_EQ(acc[i], 0.0);
                EXPECT_EQ(weight[i], 0.0);
            }
        }
}

// A grain's sums grow by what the plain rule gives, whichever lanes (four at
// a time or one by one) each falls in: samples at both ends of 16 bits and
// window values that round the product, onto sums already laid.
TEST(Prosody, GrainSumsGrowAlikeInEveryLane) {
    const std::vector<int16_t> x = {32767, -32768, 1, -1, 0, 12345, -23456, 7, 300, -5, 32766};
    const std::vector<double> w = {0.1, 0.7, 1.0, 0.0, 0.3333333333333333, 0.999, 1e-9, 0.5,
                                   0.25, 0.875, 0.6180339887};
    const size_t m = x.size();
    for (size_t shift = 0; shift < m; ++shift)
        for (size_t n = 0; n <= 3 * m; ++n) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", length " << n);
            std::vector<int16_t> xs(n);
            std::vector<double> ws(n), acc(n + 1), weight(n + 1);
            for (size_t i = 0; i < n; ++i) {
                xs[i] = x[(i + shift) % m];
                ws[i] = w[(i + 2 * shift) % m];
                acc[i] = 1000.5 * static_cast<double>(i % 5) - 1777.25;
                weight[i] = 0.125 * static_cast<double>(i % 7);
            }
            acc[n] = weight[n] = 42.0;  // past the grain: left alone
            std::vector<double> want_acc = acc, want_weight = weight;
            for (size_t i = 0; i < n; ++i) {
                want_acc[i] += ws[i] * xs[i];
                want_weight[i] += ws[i];
            }
            lumi_host::add_weighted_samples(acc.data(), weight.data(), ws.data(), xs.data(), n);
            EXPECT_EQ(acc, want_acc);
            EXPECT_EQ(weight, want_weight);
        }
}
