// Placing units: the plain joins (cut at pitch marks, short fades) against
// overlap-add to predicted durations and f0 (host/prosody.h), on synthetic
// voiced units of 2000 samples at 180 Hz with margins. Items are output
// samples, so items per second over the sample rate is the real-time factor
// of the placement alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/concat.h"
#include "host/prosody.h"

namespace {

constexpr int kRate = 22050;
constexpr int kMargin = (kRate + 59) / 60;
constexpr int kOwn = 2000;
constexpr int kUnits = 100;

struct Unit {
    std::vector<int16_t> samples;
    std::vector<uint32_t> marks;
    std::vector<uint8_t> voiced;
};

Unit make_unit(int k) {
    Unit u;
    const double period = kRate / 180.0;
    for (int i = 0; i < kOwn + 2 * kMargin; ++i)
        u.samples.push_back(static_cast<int16_t>(
            8000 * std::sin(2 * M_PI * i / period) + 1000 * std::sin(0.37 * i * (k + 1))));
    for (double m = 0.25 * period; m < u.samples.size(); m += period) {
        u.marks.push_back(static_cast<uint32_t>(m));
        u.voiced.push_back(1);
    }
    return u;
}

const std::vector<Unit> &units() {
    static const std::vector<Unit> u = [] {
        std::vector<Unit> v;
        for (int k = 0; k < kUnits; ++k) v.push_back(make_unit(k));
        return v;
    }();
    return u;
}

void BM_PlainJoins(benchmark::State &state) {
    std::vector<lumi_host::UnitAudio> audio;
    for (const Unit &u : units()) {
        lumi_host::UnitAudio a;
        a.samples.assign(u.samples.begin() + kMargin, u.samples.end() - kMargin);
        for (uint32_t m : u.marks)
            if (m >= kMargin && m < kMargin + kOwn) a.pitch_marks.push_back(m - kMargin);
        audio.push_back(std::move(a));
    }
    for (auto _ : state) {
        lumi_host::Concatenator c({kRate, 4.0, 6.0});
        for (const auto &a : audio) c.append(a);
        benchmark::DoNotOptimize(c.samples().data());
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kOwn);
}
BENCHMARK(BM_PlainJoins);

void BM_OverlapAddToTargets(benchmark::State &state) {
    const lumi_host::F0Target f0 = [](int64_t pos) { return 170.0 + 20.0 * std::sin(pos * 1e-4); };
    // One placer for every round, as the synthesizer keeps one for every
    // utterance (its memory and window tables stay).
    lumi_host::OverlapAdd ola(kRate);
    for (auto _ : state) {
        int64_t at = 0;
        for (const Unit &u : units()) {
            const lumi_host::SourceUnit s{u.samples.data(), u.samples.size(), u.marks.data(),
                                          u.voiced.data(), u.marks.size()};
            // Each half a little longer or shorter than recorded.
            const int64_t l = 1100, r = 900;
            ola.place(s,
                      {{at, at + l, double(kMargin), double(kMargin + kOwn / 2)},
                       {at + l, at + l + r, double(kMargin + kOwn / 2), double(kMargin + kOwn)}},
                      f0);
            at += l + r;
        }
        auto out = ola.take(static_cast<size_t>(at));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kUnits * kOwn);
}
BENCHMARK(BM_OverlapAddToTargets);

}  // namespace
