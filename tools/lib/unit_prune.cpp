#include "unit_prune.h"

#include <algorithm>
#include <cstdint>

#include "host/join_cost.h"
#include "unitsel/graph.h"

using namespace lumi;

namespace lumi_tools {

namespace {

// What losing a unit without a stand-in counts as: about the cost of a
// candidate of another context, a vowel of the other stress in both halves
// (2 x 402). (500 and 2000 chose units that measured the same.)
constexpr int64_t kUnserved = 1000;
// The edges' join costs count a quarter (divided by this): a kept unit must
// above all fit the contexts it stands in for; among alike contexts the
// edges choose units whose neighbours join well. (A quarter, a half and the
// whole, and an eighth, measured alike on the tuning sentences.)
constexpr int64_t kEdgeCostDivisor = 4;

// The unit's two phone records as the search's target cost reads them.
struct Records {
    phone_target left, right;
};

Records records_of(const PruneCandidate &u, const lumi_host::PhoneTable &phones) {
    Records r;
    lumi_host::fill_target(r.left, u.targets->left, phones);
    lumi_host::fill_target(r.right, u.targets->right, phones);
    return r;
}

// The cost object of a join inside the phone of record t.
const lumi_host::join_cost_object *join_object(const phone_target &t) {
    void *objects[lumi_host::kJoinCostObjectCount];
    for (int i = 0; i < lumi_host::kJoinCostObjectCount; ++i)
        objects[i] = const_cast<lumi_host::join_cost_object *>(&lumi_host::join_cost_objects()[i]);
    return static_cast<const lumi_host::join_cost_object *>(choose_join_cost(&t, objects));
}

int64_t replacement(const PruneCandidate &keep, const Records &kr, const PruneCandidate &other,
                    const Records &orec, int dims) {
    if (&keep == &other) return 0;
    int64_t cost = target_cost(&kr.left, &kr.right, &orec.left, &orec.right);
    int64_t j = lumi_host::join_cost(join_object(orec.left), keep.left_edge, other.left_edge, dims);
    j += lumi_host::join_cost(join_object(orec.right), keep.right_edge, other.right_edge, dims);
    return cost + j / kEdgeCostDivisor;
}

}  // namespace

int64_t replacement_cost(const PruneCandidate &keep, const PruneCandidate &other,
                         const lumi_host::PhoneTable &phones, int dims) {
    return replacement(keep, records_of(keep, phones), other, records_of(other, phones), dims);
}

std::vector<size_t> select_units(const std::vector<PruneCandidate> &units, size_t max_units,
                                 const lumi_host::PhoneTable &phones, int dims) {
    const size_t n = units.size();
    std::vector<size_t> kept;
    if (max_units == 0 || n <= max_units) {
        for (size_t i = 0; i < n; ++i) kept.push_back(i);
        return kept;
    }
    std::vector<Records> recs;
    recs.reserve(n);
    for (const PruneCandidate &u : units) recs.push_back(records_of(u, phones));
    // cost[k * n + o]: unit k standing in for unit o.
    std::vector<int64_t> cost(n * n);
    for (size_t k = 0; k < n; ++k)
        for (size_t o = 0; o < n; ++o)
            cost[k * n + o] = replacement(units[k], recs[k], units[o], recs[o], dims);

    // covered[o]: the least cost of a kept unit for unit o so far, at most
    // kUnserved. A unit that no kept unit replaces for less counts as
    // kUnserved lost, however unlike it is: a unit far from all others is
    // worth one unserved unit, a group of alike units as many as it holds.
    std::vector<int64_t> covered(n, kUnserved);
    std::vector<char> taken(n, 0);
    while (kept.size() < max_units) {
        size_t pick = n;
        int64_t best_gain = -1;
        for (size_t k = 0; k < n; ++k) {
            if (taken[k]) continue;
            int64_t gain = 0;
            const int64_t *row = &cost[k * n];
            for (size_t o = 0; o < n; ++o)
                if (row[o] < covered[o]) gain += covered[o] - row[o];
            if (gain > best_gain) {
                best_gain = gain;
                pick = k;
            }
        }
        taken[pick] = 1;
        kept.push_back(pick);
        const int64_t *row = &cost[pick * n];
        for (size_t o = 0; o < n; ++o) covered[o] = std::min(covered[o], row[o]);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace lumi_tools
