// The overlap-add's two loops over every output sample: a grain's sums grown
// (add_weighted_samples) and the sums read out to 16 bits (read_out_sums),
// on a second of output whose weights pass 1 in runs, as where the pitch is
// raised (about two samples in five on the running text).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/prosody.h"

namespace {

constexpr size_t kSamples = 22050;

struct Sums {
    std::vector<double> acc, weight;
};

Sums sums_of_a_second() {
    Sums s{std::vector<double>(kSamples), std::vector<double>(kSamples)};
    for (size_t i = 0; i < kSamples; ++i) {
        // Runs of 160 samples under 1 and 100 over it.
        const bool raised = i % 260 >= 160;
        s.weight[i] = raised ? 1.0 + 0.3 * std::sin(i * 0.05) * std::sin(i * 0.05)
                             : 0.6 + 0.4 * std::cos(i * 0.02) * std::cos(i * 0.02);
        s.acc[i] = 9000.0 * std::sin(i * 0.031) * s.weight[i];
    }
    return s;
}

void BM_ReadOutSums(benchmark::State &state) {
    const Sums laid = sums_of_a_second();
    Sums s = laid;
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        state.PauseTiming();
        s = laid;  // read_out_sums clears them
        state.ResumeTiming();
        lumi_host::read_out_sums(s.acc.data(), s.weight.data(), out.data(), kSamples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSamples));
}
BENCHMARK(BM_ReadOutSums);

void BM_AddWeightedSamples(benchmark::State &state) {
    // Grains of 131 samples (the mean half grain of the running text), laid
    // one after another over the second.
    constexpr size_t kGrain = 131;
    std::vector<double> w(kGrain);
    for (size_t j = 0; j < kGrain; ++j) w[j] = 0.5 - 0.5 * std::cos(M_PI * j / kGrain);
    std::vector<int16_t> x(kSamples);
    for (size_t i = 0; i < kSamples; ++i) x[i] = static_cast<int16_t>(9000.0 * std::sin(i * 0.031));
    Sums s{std::vector<double>(kSamples), std::vector<double>(kSamples)};
    for (auto _ : state) {
        for (size_t at = 0; at + kGrain <= kSamples; at += kGrain / 2)
            lumi_host::add_weighted_samples(s.acc.data() + at, s.weight.data() + at, w.data(),
                                            x.data() + at, kGrain);
        benchmark::DoNotOptimize(s.acc.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(2 * kSamples));
}
BENCHMARK(BM_AddWeightedSamples);

}  // namespace
