#include "host/unit_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <utility>

using lumi_host::Candidate;
using lumi_host::SearchColumn;
using lumi_host::viterbi_search;

namespace {

// Units n and n + 1 are consecutive in the recordings: joining them is free,
// any other join costs 100.
int32_t consecutive_join(size_t, uint32_t left, uint32_t right) {
    return right == left + 1 ? 0 : 100;
}

// The search as plainly as it can be written: every pair of candidates of
// two joined columns is tried, earlier candidates winning ties.
std::vector<uint32_t> every_pair_path(const std::vector<SearchColumn> &cols,
                                      const std::function<int32_t(size_t, uint32_t, uint32_t)> &join) {
    std::vector<std::vector<int64_t>> best(cols.size());
    std::vector<std::vector<size_t>> back(cols.size());
    for (const Candidate &k : cols[0].candidates) best[0].push_back(k.target_cost);
    back[0].assign(cols[0].candidates.size(), 0);
    for (size_t c = 1; c < cols.size(); ++c) {
        for (const Candidate &k : cols[c].candidates) {
            int64_t cost = std::numeric_limits<int64_t>::max();
            size_t arg = 0;
            for (size_t j = 0; j < cols[c - 1].candidates.size(); ++j) {
                const int64_t total =
                    best[c - 1][j] + (cols[c].joined ? join(c, cols[c - 1].candidates[j].unit, k.unit) : 0);
                if (total < cost) cost = total, arg = j;
            }
            best[c].push_back(cost + k.target_cost);
            back[c].push_back(arg);
        }
    }
    size_t k = 0;
    for (size_t j = 1; j < best.back().size(); ++j)
        if (best.back()[j] < best.back()[k]) k = j;
    std::vector<uint32_t> units(cols.size());
    for (size_t c = cols.size(); c-- > 0;) {
        units[c] = cols[c].candidates[k].unit;
        k = back[c][k];
    }
    return units;
}

// Up to 8 random columns of up to 7 candidates with costs below `spread`
// (few distinct costs when it is small, so ties are everywhere), some columns
// not joined, and a table of join costs between every two units, a quarter
// of them zero.
struct RandomSearch {
    std::vector<SearchColumn> cols;
    std::vector<int32_t> table;
    uint32_t units = 0;

    RandomSearch(std::mt19937 &rng, int spread) : cols(1 + rng() % 8) {
        for (SearchColumn &col : cols) {
            col.joined = rng() % 5 != 0;
            for (size_t n = 1 + rng() % 7; n-- > 0;)
                col.candidates.push_back({units++, static_cast<int32_t>(rng() % spread)});
        }
        table.resize(static_cast<size_t>(units) * units);
        for (int32_t &v : table) v = rng() % 4 == 0 ? 0 : static_cast<int32_t>(rng() % spread);
    }
    int32_t cost(uint32_t a, uint32_t b) const { return table[static_cast<size_t>(a) * units + b]; }
};

}  // namespace

TEST(UnitSearch, SameResultAsTryingEveryPair) {
    // Random columns with few distinct costs, so ties are everywhere; join
    // costs include zeros and some columns are not joined.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const RandomSearch s(rng, trial % 3 == 0 ? 3 : 200);
        auto join = [&](size_t, uint32_t a, uint32_t b) { return s.cost(a, b); };
        EXPECT_EQ(viterbi_search(s.cols, 0, join).units, every_pair_path(s.cols, join));
    }
}

TEST(UnitSearch, JoinsAskedWithALimitGiveTheSamePath) {
    // A join function told the most a join may cost and still matter may
    // answer anything above that instead of the cost: the path, its costs and
    // its joins stay those of the plain function.
    std::mt19937 rng(23);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const RandomSearch s(rng, trial % 3 == 0 ? 3 : 200);
        auto join = [&](size_t, uint32_t a, uint32_t b) { return s.cost(a, b); };
        auto limited = [&](size_t, uint32_t a, uint32_t b, int64_t limit) -> int32_t {
            const int32_t cost = s.cost(a, b);
            if (cost <= limit) return cost;
            return static_cast<int32_t>(limit + 1 + rng() % 50);
        };
        // The same, two joins at a time.
        struct Two {
            decltype(limited) &one;
            int32_t operator()(size_t c, uint32_t a, uint32_t b, int64_t limit) const {
                return one(c, a, b, limit);
            }
            void two(size_t c, uint32_t a1, uint32_t a2, uint32_t b, int64_t limit1, int64_t limit2,
                     int32_t *out) const {
                out[0] = one(c, a1, b, limit1);
                out[1] = one(c, a2, b, limit2);
            }
        } paired{limited};
        // Four exact joins at a time, over the previous column's units as
        // the search hands them over.
        struct Blocks {
            const RandomSearch &s;
            mutable std::vector<uint32_t> left;
            int32_t operator()(size_t, uint32_t a, uint32_t b) const { return s.cost(a, b); }
            void left_block(size_t, const uint32_t *units, size_t n) const {
                left.assign(units, units + n);
            }
            void block_joins(size_t, size_t from, uint32_t b, int32_t *out) const {
                EXPECT_EQ(from % 4, 0u);
                for (size_t l = 0; l < 4; ++l)
                    out[l] = from + l < left.size() ? s.cost(left[from + l], b) : -1000;
            }
        } blocks{s, {}};
        const auto plain = viterbi_search(s.cols, 0, join);
        const auto within = viterbi_search(s.cols, 0, limited);
        const auto two = viterbi_search(s.cols, 0, paired);
        const auto four = viterbi_search(s.cols, 0, blocks);
        for (const auto *r : {&within, &two, &four}) {
            EXPECT_EQ(r->units, plain.units);
            EXPECT_EQ(r->total_cost, plain.total_cost);
            EXPECT_EQ(r->join_cost, plain.join_cost);
        }
    }
}

TEST(UnitSearch, BeamKeepsTheCheapestInTheirOwnOrderOnTies) {
    // The beam is the first `beam` candidates of a stable sort by target
    // cost: with many tied costs, which of the tied ones survive decides the
    // path. A join cost that only the kept units make cheap shows which.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const int beam = 1 + static_cast<int>(rng() % 6);
        SearchColumn col;
        for (uint32_t u = 0; u < 5 + rng() % 30; ++u)
            col.candidates.push_back({u, static_cast<int32_t>(rng() % 4)});
        std::vector<Candidate> sorted = col.candidates;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Candidate &a, const Candidate &b) { return a.target_cost < b.target_cost; });
        sorted.resize(std::min(sorted.size(), static_cast<size_t>(beam)));
        // The second column holds one unit; joining unit u to it costs
        // 10 x (100 - u), so the search takes the kept unit with the highest
        // number, and a wrong choice among tied costs shows.
        std::vector<SearchColumn> cols = {col, {{{1000, 0}}, true}};
        auto join = [](size_t, uint32_t a, uint32_t) { return static_cast<int32_t>(10 * (100 - a)); };
        const auto r = viterbi_search(cols, beam, join);
        int64_t best = std::numeric_limits<int64_t>::max();
        uint32_t want = 0;
        for (const Candidate &k : sorted) {
            const int64_t total = k.target_cost + join(1, k.unit, 1000);
            if (total < best) best = total, want = k.unit;
        }
        EXPECT_EQ(r.units[0], want);
        EXPECT_EQ(r.total_cost, best);
    }
}

TEST(UnitSearch, PrefersConsecutiveUnitsOverLowerTargetCost) {
    std::vector<SearchColumn> cols = {
        {{{10, 5}, {20, 0}}, true},
        {{{11, 30}, {35, 0}}, true},
        {{{12, 30}, {50, 0}}, true},
    };
    auto r = viterbi_search(cols, 0, consecutive_join);
    EXPECT_EQ(r.units, (std::vector<uint32_t>{10, 11, 12}));
    EXPECT_EQ(r.total_cost, 65);
    EXPECT_EQ(r.join_cost, 0);
    EXPECT_EQ(r.joins, 2u);
}

TEST(UnitSearch, BeamDropsCandidatesBeforeTheSearch) {
    // With a beam of 1 only the lowest target cost survives in each column,
    // so the consecutive chain 10-11-12 can no longer be found.
    std::vector<SearchColumn> cols = {
        {{{10, 5}, {20, 0}}, true},
        {{{11, 30}, {35, 0}}, true},
        {{{12, 30}, {50, 0}}, true},
    };
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    auto r = viterbi_search(cols, 1, [&](size_t, uint32_t a, uint32_t b) {
        seen.emplace_back(a, b);
        return consecutive_join(0, a, b);
    });
    EXPECT_EQ(r.units, (std::vector<uint32_t>{20, 35, 50}));
    for (auto [a, b] : seen) {
        EXPECT_TRUE(a == 20 || a == 35) << a;
        EXPECT_TRUE(b == 35 || b == 50) << b;
    }
}

TEST(UnitSearch, UnjoinedColumnAddsNoJoinCost) {
    std::vector<SearchColumn> cols = {
        {{{10, 0}}, true},
        {{{99, 7}, {11, 9}}, false},
    };
    auto r = viterbi_search(cols, 0, consecutive_join);
    EXPECT_EQ(r.units, (std::vector<uint32_t>{10, 99}));
    EXPECT_EQ(r.total_cost, 7);
    EXPECT_EQ(r.joins, 0u);
}

TEST(UnitSearch, EmptyAndSingleColumn) {
    EXPECT_TRUE(viterbi_search({}, 50, consecutive_join).units.empty());
    auto r = viterbi_search({{{{3, 4}, {1, 2}, {2, 2}}, true}}, 50, consecutive_join);
    EXPECT_EQ(r.units, (std::vector<uint32_t>{1}));  // first of the tied best
}

#include "host/join_cost.h"

TEST(JoinCost, ClassWeightsAndEdgeCases) {
    const lumi_host::join_cost_object *objs = lumi_host::join_cost_objects();
    const auto &vowel = objs[1];
    const auto &unvoiced = objs[4];
    float a[4] = {200.0f, 5.0f, 1.0f, 2.0f};
    float same[4] = {200.0f, 5.0f, 1.0f, 2.0f};
    float octave[4] = {400.0f, 5.0f, 1.0f, 2.0f};
    float unv[4] = {0.0f, 5.0f, 1.0f, 2.0f};
    EXPECT_EQ(lumi_host::join_cost(&vowel, a, same, 4), 0);
    EXPECT_EQ(lumi_host::join_cost(&vowel, a, octave, 4), 300);  // the vowel object's f0 weight per octave
    EXPECT_EQ(lumi_host::join_cost(&unvoiced, a, octave, 4), 0);  // pitch is not heard there
    EXPECT_EQ(lumi_host::join_cost(&vowel, a, unv, 4), 60);
    EXPECT_EQ(lumi_host::join_cost(nullptr, a, octave, 4), 0);
    EXPECT_EQ(std::string(objs[0].name), "conc_cost_trill");
}

TEST(JoinCost, WithinALimitIsTheCostOrAboveTheLimit) {
    // Random edges (some unvoiced, some with NaN or huge values) with each
    // object and with a negative f0 weight: the limited cost is the cost
    // whenever that is within the limit, and above the limit otherwise.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    const lumi_host::join_cost_object *objs = lumi_host::join_cost_objects();
    lumi_host::join_cost_object negative = objs[1];
    negative.f0_weight = -300.0f;
    for (int trial = 0; trial < 20000; ++trial) {
        const int dims = 2 + static_cast<int>(rng() % 14);
        std::vector<float> a(dims), b(dims);
        for (int i = 0; i < dims; ++i) a[i] = spread(rng), b[i] = spread(rng);
        a[0] = rng() % 4 == 0 ? 0.0f : 100.0f + static_cast<float>(rng() % 300);
        b[0] = rng() % 4 == 0 ? 0.0f : 100.0f + static_cast<float>(rng() % 300);
        if (trial % 997 == 0) b[dims - 1] = std::numeric_limits<float>::quiet_NaN();
        if (trial % 991 == 0) b[dims - 1] = 1e30f;
        const auto *object = trial % 6 == 5 ? &negative : &objs[trial % 5];
        const float la = lumi_host::edge_log_f0(a.data()), lb = lumi_host::edge_log_f0(b.data());
        const int32_t cost = lumi_host::join_cost(object, a.data(), b.data(), dims, la, lb);
        for (int64_t limit : {int64_t{0}, int64_t{cost} - 1, int64_t{cost}, int64_t{cost} + 1,
                              static_cast<int64_t>(rng() % 200), std::numeric_limits<int64_t>::max()}) {
            if (limit < 0) continue;
            const int32_t within =
                lumi_host::join_cost_within(object, a.data(), b.data(), dims, la, lb, limit);
            if (cost <= limit)
                EXPECT_EQ(within, cost) << trial << " limit " << limit;
            else
                EXPECT_GT(within, limit) << trial << " cost " << cost;
            // Four left edges to one right edge at once, laid out as the
            // search lays out a column: this edge in lane trial % 4, the
            // others with their values moved.
            if (limit == 0) {
                std::vector<float> others[4];
                const uint32_t units[4] = {0, 1, 2, 3};
                const size_t lane = static_cast<size_t>(trial % 4);
                for (size_t l = 0; l < 4; ++l) {
                    others[l] = a;
                    if (l != lane)
                        for (float &v : others[l]) v += spread(rng);
                }
                lumi_host::LeftEdgeBlocks blocks;
                blocks.fill(
                    units, 4, dims, [&](uint32_t u) { return others[u].data(); },
                    [&](uint32_t u) { return lumi_host::edge_log_f0(others[u].data()); },
                    [](uint32_t u) { return std::pair<uint32_t, uint32_t>{0, u}; });
                // Also costs far below what an int holds, and between.
                lumi_host::join_cost_object far = *object;
                far.cepstrum_weight = trial % 2 ? -1e9f : -3e8f;
                for (const lumi_host::join_cost_object *o : {object, static_cast<const lumi_host::join_cost_object *>(&far)}) {
                    int32_t four[4];
                    lumi_host::join_costs_four(o, blocks.values(0), blocks.log_f0(0), b.data(), dims,
                                               lb, four);
                    for (size_t l = 0; l < 4; ++l) {
                        const float ll = lumi_host::edge_log_f0(others[l].data());
                        EXPECT_EQ(four[l],
                                  lumi_host::join_cost(o, others[l].data(), b.data(), dims, ll, lb))
                            << trial << " lane " << l;
                    }
                }
            }
            // Two left edges to one right edge at once: the second one the
            // first with its energy moved, asked with a limit around its cost.
            std::vector<float> c = a;
            c[1] += spread(rng);
            const float lc = lumi_host::edge_log_f0(c.data());
            const int32_t cost2 = lumi_host::join_cost(object, c.data(), b.data(), dims, lc, lb);
            for (int64_t second :
                 {int64_t{cost2} - 1, int64_t{cost2}, std::numeric_limits<int64_t>::max()}) {
                if (second < 0) continue;
                int32_t two[2];
                lumi_host::join_cost_two_within(object, a.data(), c.data(), b.data(), dims, la, lc,
                                                lb, limit, second, two);
                if (cost <= limit)
                    EXPECT_EQ(two[0], cost) << trial << " limit " << limit;
                else
                    EXPECT_GT(two[0], limit) << trial << " cost " << cost;
                if (cost2 <= second)
                    EXPECT_EQ(two[1], cost2) << trial;
                else
                    EXPECT_GT(two[1], second) << trial;
            }
        }
    }
}

TEST(JoinCost, LeftEdgeBlocksLayOutEveryUnitInItsLane) {
    // Columns of 1 to 9 units with 1 to 9 values an edge, the edges read at
    // every alignment of a float within a shared buffer: value i of unit j
    // at values(j / 4 * 4)[4 * i + j % 4], the lanes past the last unit zero
    // and unvoiced, in a block refilled over a longer column's leftovers.
    std::vector<float> store(200);
    for (size_t i = 0; i < store.size(); ++i) store[i] = static_cast<float>(i) + 0.25f;
    lumi_host::LeftEdgeBlocks blocks;
    for (size_t dims = 9; dims >= 1; --dims)
        for (size_t n = 9; n >= 1; --n) {
            SCOPED_TRACE(testing::Message() << dims << " values, " << n << " units");
            std::vector<uint32_t> units(n);
            for (size_t j = 0; j < n; ++j) units[j] = static_cast<uint32_t>((j * 7 + dims) % 11);
            auto edge = [&](uint32_t u) { return store.data() + 3 * u + dims % 2; };
            blocks.fill(
                units.data(), n, static_cast<int>(dims), edge,
                [](uint32_t u) { return u % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f * u; },
                [](uint32_t u) { return std::pair<uint32_t, uint32_t>{u / 2, u}; });
            ASSERT_EQ(blocks.size(), n);
            for (size_t from = 0; from < n; from += 4)
                for (size_t l = 0; l < 4; ++l) {
                    const size_t j = from + l;
                    for (size_t i = 0; i < dims; ++i)
                        EXPECT_EQ(blocks.values(from)[4 * i + l], j < n ? edge(units[j])[i] : 0.0f)
                            << "unit " << j << " value " << i;
                    if (j < n) {
                        if (units[j] % 3 == 0)
                            EXPECT_TRUE(std::isnan(blocks.log_f0(from)[l]));
                        else
                            EXPECT_EQ(blocks.log_f0(from)[l], 0.5f * units[j]);
                        EXPECT_EQ(blocks.recording(from)[l], units[j] / 2);
                        EXPECT_EQ(blocks.next_position(from)[l], units[j] + 1);
                    } else {
                        EXPECT_TRUE(std::isnan(blocks.log_f0(from)[l]));
                    }
                }
        }
}
