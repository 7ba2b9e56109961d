/*
 * Checks how labelled recordings are cut into diphone units, using a toy phone set and a synthetic
 * ramp in place of speech. Labels become phone records through label_records, and cut_units then
 * takes samples, labels and records together, so the records must match the labels. N labels give
 * N - 1 units, each running from one phone's cut point to the next.
 */
#include "unit_cutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace lumi_tools;

namespace {

// The id is the name's index in the list. 0xFF means an unknown name, the same value a record
// holds where a neighbour is absent.
uint8_t toy_id(const char *name, const void *) {
    static const char *const names[] = {"pau", "a", "t", nullptr};
    for (int i = 0; names[i]; ++i)
        if (std::strcmp(names[i], name) == 0) return static_cast<uint8_t>(i);
    return 0xFF;
}

}  // namespace

TEST(UnitCutter, UnitsRunFromPhoneCentreToPhoneCentre) {
    const int rate = 1000;
    std::vector<int16_t> s(1000);
    // Each sample equals its own index, so a unit's first sample reveals where it was cut.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i);
    std::vector<Label> labels = {{0.2, "pau"}, {0.5, "a"}, {0.6, "t"}, {1.0, "pau"}};
    auto records = label_records(labels, toy_id, nullptr);
    ASSERT_EQ(records.size(), 4u);
    // The phone itself sits at index 2, with two neighbours on either side; nothing lies two
    // before "a".
    EXPECT_EQ(records[1].phones[0], 0xFF);
    EXPECT_EQ(records[1].phones[1], 0);
    EXPECT_EQ(records[1].phones[2], 1);
    EXPECT_EQ(records[1].phones[4], 0);
    EXPECT_FLOAT_EQ(records[1].measure, 0.3f);

    auto units = cut_units(s, rate, labels, records, 7);
    ASSERT_EQ(units.size(), 3u);
    const char *names[] = {"pau-a", "a-t", "t-pau"};
    // The "a" spans 0.2 to 0.5 s, so its centre is sample 350. Middles are phone boundaries
    // counted from the unit's start: 500 - 350 = 150 for a-t.
    const int64_t starts[] = {100, 350, 550}, ends[] = {350, 550, 800}, middles[] = {100, 150, 50};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(units[k].diphone, names[k]);
        EXPECT_EQ(units[k].recording, 7u);
        EXPECT_EQ(units[k].position, k);
        ASSERT_EQ(static_cast<int64_t>(units[k].samples.size()), ends[k] - starts[k]);
        EXPECT_EQ(units[k].samples.front(), starts[k]);
        EXPECT_EQ(units[k].middle, middles[k]);
        EXPECT_EQ(units[k].left_edge.size(), static_cast<size_t>(kEdgeDims));
        for (uint32_t m : units[k].pitch_marks) EXPECT_LT(m, units[k].samples.size());
    }
    EXPECT_EQ(units[1].left.phones[2], 1);
    EXPECT_EQ(units[1].right.phones[2], 2);
}

TEST(UnitCutter, LabelledCutPointsReplaceTheCentres) {
    const int rate = 1000;
    std::vector<int16_t> s(1000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i);
    // "a" is cut at 0.21 s instead of its centre 0.35 s; the others at their centres.
    std::vector<Label> labels = {{0.2, "pau"}, {0.5, "a", 0.21}, {0.6, "t"}, {1.0, "pau", 0.95}};
    auto units = cut_units(s, rate, labels, label_records(labels, toy_id, nullptr), 0);
    ASSERT_EQ(units.size(), 3u);
    // The last pau is also cut by its label, at 950 instead of 800. Moving the cut in "a" leaves
    // the boundary at 500, so a-t's middle becomes 500 - 210 = 290.
    const int64_t starts[] = {100, 210, 550}, ends[] = {210, 550, 950}, middles[] = {100, 290, 50};
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(static_cast<int64_t>(units[k].samples.size()), ends[k] - starts[k]) << k;
        EXPECT_EQ(units[k].samples.front(), starts[k]);
        EXPECT_EQ(units[k].samples.back(), ends[k] - 1);
        EXPECT_EQ(units[k].middle, middles[k]);
    }
}

TEST(UnitCutter, TooFewLabelsOrMismatchedRecordsGiveNothing) {
    std::vector<int16_t> s(100);
    // One label has no neighbour to pair with.
    std::vector<Label> one = {{0.1, "pau"}};
    EXPECT_TRUE(cut_units(s, 1000, one, label_records(one, toy_id, nullptr), 0).empty());
    std::vector<Label> two = {{0.05, "pau"}, {0.1, "a"}};
    EXPECT_TRUE(cut_units(s, 1000, two, {}, 0).empty());
}
