// Choosing the units of a diphone to keep: alike units share one stand-in,
// a context of its own keeps a unit of its own, and the kept ones come in
// their order.
#include "unit_prune.h"

#include <gtest/gtest.h>

#include <array>

#include "acoustics.h"
#include "unitsel/phoneset.h"

using lumi_tools::PruneCandidate;

namespace {

const lumi_host::PhoneTable &phones() {
    static const lumi_host::PhoneTable table(lumi::voice_phoneset());
    return table;
}

// A unit of a-t inside the word "hata": the left record is "a", the right
// "t"; in the last syllable of the utterance when `final`, the "a" stressed
// when `stressed`.
lumi_host::UnitTargets a_t(bool final, bool stressed = true) {
    const lumi_host::PhoneTable &p = phones();
    lumi_host::PhoneRecord left{};
    const uint8_t ids[] = {p.id("pau"), p.id("hh"), p.id("a"), p.id("t"), p.id("a"), 0xFF};
    for (int i = 0; i < 5; ++i) left.phones[i] = ids[i];
    left.b48 = 2;
    left.b49 = 1;
    left.b50 = 2;
    left.b53 = stressed ? 1 : 0;
    left.b56 = left.b57 = 1;
    left.b58 = left.b59 = final ? 1 : 2;
    left.b106 = final ? 1 : 0;
    left.b139 = final ? 1 : 0;
    left.measure = 0.1f;
    lumi_host::PhoneRecord right = left;
    for (int i = 0; i < 5; ++i) right.phones[i] = ids[i + 1];
    right.b48 = 1;
    right.b49 = 2;
    right.b53 = 0;
    right.measure = 0.08f;
    return {left, right};
}

// Units whose edges differ only in energy.
struct FixtureUnit {
    bool final;
    float energy;
    bool stressed = true;
};

struct Fixture {
    std::vector<lumi_host::UnitTargets> targets;
    std::vector<std::array<float, lumi_tools::kEdgeDims>> edges;
    std::vector<PruneCandidate> candidates;

    explicit Fixture(const std::vector<FixtureUnit> &units) {
        for (const FixtureUnit &u : units) {
            targets.push_back(a_t(u.final, u.stressed));
            std::array<float, lumi_tools::kEdgeDims> e{};
            e[0] = 200.0f;  // voiced at 200 Hz
            e[1] = u.energy;
            edges.push_back(e);
        }
        for (size_t i = 0; i < units.size(); ++i)
            candidates.push_back({&targets[i], edges[i].data(), edges[i].data()});
    }
};

TEST(UnitPrune, KeepsOneStandInPerGroupOfAlikeUnitsFirst) {
    // 0-3: stressed "a", edges spread a little (1 and 2 lie in the middle);
    // 4-6: unstressed, alike; 7: stressed with an edge far off all others.
    const Fixture f({{false, 0},
                     {false, 2},
                     {false, 4},
                     {false, 8},
                     {false, 3, false},
                     {false, 3, false},
                     {false, 3, false},
                     {false, 400}});
    const size_t n = f.candidates.size();
    struct Case {
        size_t max_units;
        std::vector<size_t> kept;
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}},  // 0: every unit
        {n, {0, 1, 2, 3, 4, 5, 6, 7}},  // no more units than allowed
        {n + 5, {0, 1, 2, 3, 4, 5, 6, 7}},
        // The biggest group's middle unit first (1 and 2 tie: the earlier).
        {1, {1}},
        // Then the unstressed group: no stressed unit fits it.
        {2, {1, 4}},
        // Then the far edge, which no kept unit joins like, before a second
        // unit of either group. (A unit's share is capped: the far edge
        // counts as one unit without a stand-in, and two unstressed units
        // served by a stressed one at 408 each would have come after it.)
        {3, {1, 4, 7}},
        // Then the stressed unit least like the first (3), not a copy (5, 6).
        {4, {1, 3, 4, 7}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lumi_tools::select_units(f.candidates, c.max_units, phones(), lumi_tools::kEdgeDims),
                  c.kept)
            << "max_units " << c.max_units;
}

TEST(UnitPrune, ReplacementCostIsTheFitAndTheEdges) {
    const Fixture f({{false, 0}, {false, 0}, {false, 8}, {true, 0}});
    const auto cost = [&](size_t keep, size_t other) {
        return lumi_tools::replacement_cost(f.candidates[keep], f.candidates[other], phones(),
                                            lumi_tools::kEdgeDims);
    };
    EXPECT_EQ(cost(0, 0), 0);
    EXPECT_EQ(cost(0, 1), 0);  // a copy stands in at no cost
    // Energy 8 apart at both edges: a quarter of (vowel 12 + unvoiced 6) x 8.
    EXPECT_EQ(cost(0, 2), (12 * 8 + 6 * 8) / 4);
    // Where an utterance-final unit fits, a medial one lacks the tone and
    // phrase terms; the other way round the terms do not apply.
    EXPECT_GT(cost(0, 3), 400);
    EXPECT_LT(cost(3, 0), cost(0, 3));
}

}  // namespace
