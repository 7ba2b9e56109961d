// Growing and storing the compact duration tree.
#include "zdur_train.h"

#include <gtest/gtest.h>

#include <random>

#include "unitsel/cart.h"

using namespace lumi;

namespace zt = zdur_train;

namespace {

// Samples of two phones whose duration depends on the next phone and on the
// stress of the syllable; everything else is noise.
std::vector<zt::Sample> synthetic(int n, unsigned seed) {
    // A fixed seed repeats the samples on every run. The standard fixes the engine's output but
    // not that of normal_distribution, so exact noise may differ between libraries and the tests
    // compare with tolerances.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const char *next[] = {"t", "s", "a", "pau"};
    std::vector<zt::Sample> out;
    for (int i = 0; i < n; ++i) {
        zt::Sample s;
        // Phones alternate and even indices are "s", so sample 0 is an "s". A later test relies on
        // this when it picks the second statistics record.
        s.phone = i % 2 ? "a" : "s";
        // Every question feature gets a value first, so a question on a feature not set below sees
        // "0" in each sample and cannot split them.
        s.features.assign(zt::question_features().size(), "0");
        s.features[0] = next[rng() % 4];            // n.name
        s.features[1] = s.phone;                    // name
        s.features.back() = rng() % 2 ? "1" : "0";  // stress
        s.features[5] = std::to_string(rng() % 7);  // noise feature
        // An "a" before "pau" in a stressed syllable lasts 60 + 80 + 40 = 180 ms before noise; an
        // "s" with neither condition stays at 90 ms.
        double d = s.phone == "a" ? 60 : 90;
        if (s.features[0] == "pau") d += 80;
        if (s.features.back() == "1") d += 40;
        s.duration_ms = d + noise(rng);
        out.push_back(s);
    }
    return out;
}

double rmse(const zt::Tree &tree, const std::vector<zt::Sample> &samples) {
    double sq = 0;
    for (const zt::Sample &s : samples) {
        // Predictions are whole milliseconds while the samples are not, so rounding adds a little
        // to the error even for a perfect tree.
        double e = zt::predict_ms(tree, s) - s.duration_ms;
        sq += e * e;
    }
    return std::sqrt(sq / samples.size());
}

TEST(ZdurTrain, QuestionFeaturesAreTheThirtyThreeOfTheTree) {
    // The order matters as well as the count: synthetic() above writes features by position, at 0,
    // 1, 5 and the last.
    const auto &f = zt::question_features();
    ASSERT_EQ(f.size(), 33u);
    EXPECT_EQ(f.front(), "n.name");
    EXPECT_EQ(f[7], "R:SylStructure.parent.R:Syllable.pp.syl_break");
    EXPECT_EQ(f.back(), "R:SylStructure.parent.stress");
    EXPECT_EQ(zt::gpos_labels().size(), 9u);
}

TEST(ZdurTrain, PhoneStatsFallBackToAllSegmentsForRarePhones) {
    std::vector<zt::Sample> s(4);
    s[0] = {"a", {}, 100};
    s[1] = {"a", {}, 120};
    s[2] = {"a", {}, 140};
    s[3] = {"t", {}, 40};
    // The three "a" samples deviate by -20, 0 and 20, so the spread is sqrt(800/3) = 16.3, kept as
    // 16. One "t" is too few, so it takes the mean of all four, (100 + 120 + 140 + 40) / 4 = 100.
    // The unseen "x" gets the same mean but keeps its true count of 0.
    auto stats = zt::phone_stats(s, {"a", "t", "x"});
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].mean, 120);
    EXPECT_EQ(stats[0].spread, 16);  // sqrt(800/3)
    EXPECT_EQ(stats[0].count, 3);
    EXPECT_EQ(stats[1].mean, 100);  // all four segments
    EXPECT_EQ(stats[2].mean, 100);
    EXPECT_EQ(stats[2].count, 0);
}

TEST(ZdurTrain, LearnsTheDurationRulesAndStoresAValidTree) {
    auto train = synthetic(4000, 1);
    // A different seed draws other samples from the same rules, so memorised noise would not help
    // here.
    auto held_out = synthetic(1000, 2);
    auto stats = zt::phone_stats(train, {"a", "s"});
    zt::Tree tree;
    std::string error;
    ASSERT_TRUE(zt::grow_tree(train, stats, zt::Options{}, &tree, &error)) << error;

    // The noise has a standard deviation of 3 ms; the phone means alone are
    // far off.
    zt::Tree flat;
    zt::Options no_split;
    // One node leaves room for just the root leaf, four bytes, so every sample gets an estimate
    // from its phone's statistics whatever its context.
    no_split.max_nodes = 1;
    ASSERT_TRUE(zt::grow_tree(train, stats, no_split, &flat, &error)) << error;
    EXPECT_EQ(flat.nodes.size(), 4u);
    EXPECT_LT(rmse(tree, held_out), 4.0);
    // Context adds a variance of 80 * 80 * 3/16 = 1200 for the pause and 40 * 40 / 4 = 400 for
    // stress, so phone means alone miss by about 40 ms.
    EXPECT_GT(rmse(flat, held_out), 30.0);

    // Layout: preorder nodes, "no" children after their question, leaves
    // marked 255, strings in slots, statistics ended by 255.
    size_t count = tree.nodes.size() / kZdurNodeBytes;
    // In a tree whose questions each have two children, the leaves outnumber the questions by one,
    // so n leaves mean 2n - 1 nodes.
    EXPECT_EQ(count, static_cast<size_t>(2 * tree.leaves - 1));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *n = &tree.nodes[i * kZdurNodeBytes];
        if (n[0] == kZdurEnd) {
            EXPECT_EQ(n[1], kZdurEnd);
            continue;
        }
        ASSERT_LT(n[0], tree.strings.size());
        ASSERT_LT(n[1], tree.strings.size());
        EXPECT_EQ(tree.strings[n[0]][0], '=');
        // The "no" index is stored low byte first. The "yes" child needs no index because it sits
        // at i + 1, so "no" must lie beyond that.
        size_t no = n[2] | (n[3] << 8);
        EXPECT_GT(no, i + 1);
        EXPECT_LT(no, count);
    }
    ASSERT_EQ(tree.stats.size(), 3u * kZdurStatBytes);
    EXPECT_EQ(tree.stats[2 * kZdurStatBytes], kZdurEnd);
    EXPECT_EQ(tree.strings[tree.stats[0]], "a");
    EXPECT_EQ(tree.strings[tree.stats[kZdurStatBytes]], "s");
    // Slot numbers are single bytes and 255 marks the end, which leaves 0 to 254 for strings.
    EXPECT_LE(tree.strings.size(), 255u);

    // Predictions round as the voice does: held_out[0] is an "s", record 1.
    ASSERT_EQ(held_out[0].phone, "s");
    // Bytes 2 and 3 hold the mean and bytes 4 and 5 the spread, low byte first; the casts to
    // int16_t keep the sign.
    const uint8_t *rec = &tree.stats[kZdurStatBytes];
    EXPECT_EQ(zt::predict_ms(tree, held_out[0]),
              static_cast<int16_t>(rec[2] | (rec[3] << 8)) +
                  zdur_scaled_offset(static_cast<int16_t>(rec[4] | (rec[5] << 8)),
                                     zt::walk(tree, held_out[0])));
}

TEST(ZdurTrain, NodeBudgetAndMinimumLeafAreKept) {
    auto train = synthetic(3000, 3);
    auto stats = zt::phone_stats(train, {"a", "s"});
    zt::Options o;
    // Seven nodes allow at most three questions and four leaves.
    o.max_nodes = 7;
    zt::Tree tree;
    std::string error;
    ASSERT_TRUE(zt::grow_tree(train, stats, o, &tree, &error)) << error;
    EXPECT_LE(tree.nodes.size() / kZdurNodeBytes, 7u);
    // Resetting the options lifts the node budget, so the single leaf below can be put down to
    // min_leaf alone.
    o = zt::Options{};
    o.min_leaf = 2000;  // no split can keep 2000 segments on both sides
    ASSERT_TRUE(zt::grow_tree(train, stats, o, &tree, &error)) << error;
    EXPECT_EQ(tree.nodes.size(), 4u);
}

TEST(ZdurTrain, RefusesSamplesWithoutStatistics) {
    auto train = synthetic(100, 4);
    // Statistics are made for "a" alone while half the samples are "s", so growing must fail
    // instead of guessing a mean.
    auto stats = zt::phone_stats(train, {"a"});
    zt::Tree tree;
    std::string error;
    EXPECT_FALSE(zt::grow_tree(train, stats, zt::Options{}, &tree, &error));
    EXPECT_NE(error.find("s"), std::string::npos);
}

TEST(ZdurTrain, SourceDefinesTheBuiltInTree) {
    auto train = synthetic(500, 5);
    auto stats = zt::phone_stats(train, {"a", "s"});
    zt::Tree tree;
    std::string error;
    ASSERT_TRUE(zt::grow_tree(train, stats, zt::Options{}, &tree, &error)) << error;
    // The second argument must turn up in the generated source as a comment line.
    std::string src = zt::write_source(tree, "test data");
    EXPECT_NE(src.find("const zdur_cart *builtin_zdur_cart()"), std::string::npos);
    EXPECT_NE(src.find("\"=n.name\""), std::string::npos);
    EXPECT_NE(src.find("// test data"), std::string::npos);
}

}  // namespace
