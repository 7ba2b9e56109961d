// target_cost calls per second on a mix of unit and target records, beside a
// baseline loop that only reads the same four records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "unitsel/graph.h"

using namespace lumi;

namespace {

struct Mix {
    std::vector<phone_target> records;
    std::vector<uint32_t> quads;  // four record indexes per call
};

// Records like those of an utterance and its candidate units: a dozen phones
// in varied contexts, small position and level bytes, tone labels, measures
// of 30-200 ms; 256 nodes of 16 candidates each.
const Mix &mix() {
    static const Mix m = [] {
        static const char *const phones[] = {"a", "aa", "t", "s",   "r", "n",
                                             "l", "ei", "k", "pau", "i", "th"};
        static const char *const vc[] = {"+", "+", "-", "-", "-", "-",
                                         "-", "+", "-", "0", "+", "-"};
        static const char *const cvox[] = {"0", "0", "-", "-", "+", "+",
                                           "+", "0", "-", "0", "0", "-"};
        static const char *const tones[] = {"H", "L", "L*", "0"};
        static const char *const labels[] = {"c1", "c2", "c3"};
        std::mt19937 rng(7);
        auto pick = [&](int n) { return static_cast<int>(rng() % n); };
        Mix out;
        for (int i = 0; i < 512; ++i) {
            phone_target r{};
            int p = pick(12);
            r.measure = 0.03f + 0.17f * static_cast<float>(rng() % 1000) / 1000.0f;
            r.name_pp = phones[pick(12)];
            r.name_p = phones[pick(12)];
            r.name = phones[p];
            r.name_n = phones[pick(12)];
            r.name_nn = phones[pick(12)];
            r.vc = vc[p];
            r.cvox = cvox[p];
            r.ctype = "0";
            r.pos1_start = pick(4), r.pos1_end = pick(4), r.pos1_third = pick(3);
            r.vowel_critical = pick(3);
            r.pos2_start = pick(3), r.pos2_end = pick(3);
            r.level58 = pick(3), r.level59 = pick(3);
            r.equal62 = pick(2), r.equal63 = pick(2);
            r.context_label = labels[pick(3)];
            r.diff72 = pick(5);
            r.label96 = labels[pick(3)];
            r.equal104 = pick(2), r.level105 = pick(3), r.level106 = pick(3);
            r.equal120 = pick(2), r.equal124 = pick(2), r.level125 = pick(3), r.level126 = pick(3);
            r.end_tone = tones[pick(4)];
            r.equal138 = pick(2), r.equal139 = pick(2), r.equal140 = pick(2);
            out.records.push_back(r);
        }
        // The host scores the candidates of one node in a row: the target pair
        // stays, the unit pairs change (units of the same diphone, so their
        // own phone names are the target's).
        const uint32_t n = static_cast<uint32_t>(out.records.size());
        for (int node = 0; node < 256; ++node) {
            uint32_t tl = rng() % n, tr = rng() % n;
            for (int cand = 0; cand < 16; ++cand) {
                uint32_t ul = rng() % n, ur = rng() % n;
                out.records[ul].name = out.records[tl].name;
                out.records[ul].vc = out.records[tl].vc;
                out.records[ul].cvox = out.records[tl].cvox;
                out.records[ur].name = out.records[tr].name;
                out.records[ur].vc = out.records[tr].vc;
                out.records[ur].cvox = out.records[tr].cvox;
                out.quads.insert(out.quads.end(), {ul, ur, tl, tr});
            }
        }
        return out;
    }();
    return m;
}

void BM_TargetCost(benchmark::State &state) {
    const Mix &m = mix();
    const phone_target *r = m.records.data();
    const size_t n = m.quads.size();
    size_t q = 0;
    for (auto _ : state) {
        int32_t c =
            target_cost(&r[m.quads[q]], &r[m.quads[q + 1]], &r[m.quads[q + 2]], &r[m.quads[q + 3]]);
        benchmark::DoNotOptimize(c);
        q = (q + 4) % n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetCost);

// The same walk over the records, reading a few members of each of the four
// and nothing else: the cost of getting the records to the function.
void BM_BaselineReadFourRecords(benchmark::State &state) {
    const Mix &m = mix();
    const phone_target *r = m.records.data();
    const size_t n = m.quads.size();
    size_t q = 0;
    for (auto _ : state) {
        const phone_target *a = &r[m.quads[q]], *b = &r[m.quads[q + 1]];
        const phone_target *c = &r[m.quads[q + 2]], *d = &r[m.quads[q + 3]];
        uint32_t s = a->pos1_end + b->pos1_start + c->level106 + d->vowel_critical +
                     static_cast<uint32_t>(a->measure + d->measure);
        benchmark::DoNotOptimize(s);
        q = (q + 4) % n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineReadFourRecords);

}  // namespace
