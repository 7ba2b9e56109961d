// The bounded cache of decoded units: hits and lookups, least recently used
// units leave first, the budget is never passed, and a budget of 0 holds
// nothing.
#include "host/unit_cache.h"

#include <gtest/gtest.h>

#include <vector>

using lumi_host::UnitCache;

namespace {

std::vector<int16_t> samples_of(uint32_t unit, size_t n) {
    return std::vector<int16_t>(n, static_cast<int16_t>(unit));
}

}  // namespace

TEST(UnitCache, LeastRecentlyUsedLeaveFirstWithinTheBudget) {
    // Units of 100 samples (200 bytes) in a budget of 600 bytes: three fit.
    UnitCache cache(600);
    for (uint32_t u : {1u, 2u, 3u}) cache.put(u, samples_of(u, 100));
    ASSERT_NE(cache.get(1), nullptr);  // 1 is now the most recent
    cache.put(4, samples_of(4, 100));  // 2 goes
    struct Case {
        uint32_t unit;
        bool held;
    };
    for (const Case &c : {Case{1, true}, Case{2, false}, Case{3, true}, Case{4, true}}) {
        SCOPED_TRACE(c.unit);
        const std::vector<int16_t> *s = cache.get(c.unit);
        EXPECT_EQ(s != nullptr, c.held);
        if (s) {
            EXPECT_EQ(*s, samples_of(c.unit, 100));
        }
    }
    EXPECT_EQ(cache.lookups(), 5u);
    EXPECT_EQ(cache.hits(), 4u);
    EXPECT_LE(cache.held_bytes(), cache.budget());

    // A unit larger than the budget is not held and pushes nothing out.
    cache.put(9, samples_of(9, 1000));
    EXPECT_EQ(cache.get(9), nullptr);
    EXPECT_NE(cache.get(4), nullptr);

    // Shrinking the budget lets units go until the rest fit.
    cache.set_budget(250);
    EXPECT_LE(cache.held_bytes(), 250u);
    EXPECT_NE(cache.get(4), nullptr);  // the most recent stays
    EXPECT_EQ(cache.get(3), nullptr);
}

TEST(UnitCache, NoBudgetHoldsNothing) {
    UnitCache cache(0);
    cache.put(1, samples_of(1, 10));
    EXPECT_EQ(cache.get(1), nullptr);
    EXPECT_EQ(cache.held_bytes(), 0u);
    EXPECT_EQ(cache.lookups(), 1u);
    EXPECT_EQ(cache.hits(), 0u);
}

TEST(UnitCache, UnitHeldInPartServesOnlyWhatItHolds) {
    UnitCache cache(1000);
    cache.put(1, samples_of(1, 100));
    EXPECT_NE(cache.get(1, 100), nullptr);
    EXPECT_EQ(cache.get(1, 101), nullptr);  // a miss: more is wanted than held
    // More of the unit takes the place of what was held; less changes nothing.
    cache.put(1, samples_of(1, 300));
    EXPECT_EQ(cache.held_bytes(), 600u);
    cache.put(1, samples_of(1, 200));
    const std::vector<int16_t> *held = cache.get(1, 250);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->size(), 300u);
    EXPECT_EQ(cache.held_bytes(), 600u);
    EXPECT_EQ(cache.lookups(), 3u);
    EXPECT_EQ(cache.hits(), 2u);
}

// take() holds the caller's samples without a copy, or leaves them with the
// caller untouched when it does not hold them.
TEST(UnitCache, TakeHoldsTheSamplesOrLeavesThemAlone) {
    UnitCache cache(1000);
    struct Case {
        const char *what;
        uint32_t unit;
        size_t count;
        bool taken;
    } cases[] = {
        {"new unit", 1, 100, true},
        {"more of it", 1, 300, true},
        {"no more than held", 1, 300, false},
        {"over the budget", 2, 501, false},
        {"another unit, 1 goes", 3, 400, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> s = samples_of(c.unit, c.count);
        const int16_t *data = s.data();
        const std::vector<int16_t> *held = cache.take(c.unit, s);
        EXPECT_EQ(held != nullptr, c.taken);
        if (held) {
            EXPECT_TRUE(s.empty());
            EXPECT_EQ(held->data(), data);  // the same memory: no copy
            EXPECT_EQ(*held, samples_of(c.unit, c.count));
            EXPECT_EQ(cache.get(c.unit, c.count), held);
        } else {
            EXPECT_EQ(s, samples_of(c.unit, c.count));
        }
        EXPECT_LE(cache.held_bytes(), cache.budget());
    }
    EXPECT_EQ(cache.get(1), nullptr);
    EXPECT_EQ(cache.held_bytes(), 800u);
}

// Units are found by number whatever the numbers: 0, far apart, asked for
// before any of them is held and beyond every one held; a unit let go and
// held again is found again.
TEST(UnitCache, UnitsFarApartAreFoundByNumber) {
    UnitCache cache(1000);
    EXPECT_EQ(cache.get(70000), nullptr);
    for (uint32_t u : {0u, 70000u, 3u}) cache.put(u, samples_of(u, 100));
    for (uint32_t u : {0u, 70000u, 3u}) {
        const std::vector<int16_t> *s = cache.get(u);
        ASSERT_NE(s, nullptr) << u;
        EXPECT_EQ(*s, samples_of(u, 100));
    }
    EXPECT_EQ(cache.get(4), nullptr);
    EXPECT_EQ(cache.get(70001), nullptr);
    EXPECT_EQ(cache.get(4000000000u), nullptr);
    // 0 is the least recent now: 250 more samples push it out; then 50
    // of it again push 70000 out.
    std::vector<int16_t> more = samples_of(5, 250);
    ASSERT_NE(cache.take(5, more), nullptr);
    EXPECT_EQ(cache.get(0), nullptr);
    cache.put(6, samples_of(6, 50));
    cache.put(0, samples_of(0, 50));
    EXPECT_EQ(cache.get(70000), nullptr);
    ASSERT_NE(cache.get(0), nullptr);
    EXPECT_EQ(*cache.get(0), samples_of(0, 50));
    for (uint32_t u : {3u, 5u, 6u}) EXPECT_NE(cache.get(u), nullptr) << u;
    EXPECT_LE(cache.held_bytes(), cache.budget());
}
