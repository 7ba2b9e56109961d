// The duration model: pause rules, settings and the two tree models.
#include "unitsel/duration.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "host/utt.h"
#include "support/prosody_fixture.h"
#include "unitsel/cart.h"

using namespace lumi;

namespace {

using prosody_test::TestUtt;

// A compact tree whose single leaf gives every phone the first record's
// mean: 146 ms.
const uint8_t k_stats[] = {0, 0, 146, 0, 1, 0, 255, 0, 0, 0, 0, 0};
// None of the test phones is called "x", so every lookup falls back to the first record.
const char k_strings[][kZdurSlotBytes] = {"x"};
// One leaf with value 0 adds no spread, which leaves the mean of 146 ms as the prediction.
const uint8_t k_nodes[] = {255, 255, 0, 0};
const zdur_cart k_tree = {k_stats, k_strings, k_nodes};

// pau | kona (BB) | pau | hús (B) | pau | og (BB) | pau
// Segments: 0 pau, 1-4 k oo n a, 5 pau, 6-8 hh uu s, 9 pau, 10-11 o gh, 12 pau
struct Fixture {
    TestUtt u;
    Fixture() {
        // The model has to be in the utterance's features before duration_func runs.
        featureset_set(u.utt()->features, "zdur_cart", zdur_cart_value(&k_tree));
        u.phrase("BB", {{"kona", "k oo1 - n a", "."}});
        u.phrase("B", {{"hús", "hh uu1 s", ","}});
        u.phrase("BB", {{"og", "o gh", "."}});
    }
    // "end" is a running time, so each duration is the difference from the previous segment's end.
    std::vector<float> durations() {
        duration_func(u.utt());
        std::vector<float> d;
        float prev = 0;
        for (item *s : u.items("Segment")) {
            float end = item_feature_float(s, "end");
            d.push_back(end - prev);
            prev = end;
        }
        return d;
    }
};

TEST(Duration, PauseRulesWithSettings) {
    const float start = kPauseStartLen;
    struct Case {
        const char *label;
        // The flags tell a setting that is absent from one set to 0, which the cases below treat
        // differently.
        bool set_start, set_base;
        float start_len, base_len;
        float lead, inner_bb, after_b, final_bb;
    } cases[] = {
        {"settings absent", false, false, 0, 0, start, 0.5f, 0.2f, 0.4f},
        {"start 0.2", true, false, 0.2f, 0, start, 0.5f, 0.2f, 0.4f},
        {"start 0.0", true, false, 0.0f, 0, 0.01f, 0.5f, 0.2f, 0.4f + (start - 0.01f)},
        {"start 0.03", true, false, 0.03f, 0, 0.03f, 0.5f, 0.2f, 0.4f + (start - 0.03f)},
        {"base 0", false, true, 0, 0.0f, start, 0.15f, 0.2f, 0.05f},
        {"base 0.5", false, true, 0, 0.5f, start, 0.65f, 0.2f, 0.55f},
    };
    // An inner BB pause is base 0.35 + 0.05 + 0.1 and the final one lacks the 0.1; a base setting
    // replaces the 0.35 and leaves the pause after B at 0.2. A start length is held between 0.01
    // and the default, so 0.2 changes nothing. What the leading pause loses is added to the final
    // one: 0.03 at the start gives 0.4 + 0.020004 at the end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Fixture f;
        if (c.set_start) featureset_set_float(f.u.utt()->features, "pause_start_len", c.start_len);
        if (c.set_base) featureset_set_float(f.u.utt()->features, "pause_base_len", c.base_len);
        std::vector<float> d = f.durations();
        ASSERT_EQ(d.size(), 13u);
        EXPECT_FLOAT_EQ(d[0], c.lead);
        // Differences of running single-precision ends carry rounding errors, so these pauses are
        // compared with a tolerance.
        EXPECT_NEAR(d[5], c.inner_bb, 1e-6);
        EXPECT_NEAR(d[9], c.after_b, 1e-6);
        EXPECT_NEAR(d[12], c.final_bb, 1e-6);
        for (size_t i : {1, 2, 3, 4, 6, 7, 8, 10, 11}) EXPECT_NEAR(d[i], 0.146f, 1e-6) << i;
    }
}

TEST(Duration, ExactSinglePrecisionValues) {
    Fixture f;
    duration_func(f.u.utt());
    std::vector<item *> s = f.u.items("Segment");
    // The leading pause is the single-precision value nearest 0.050004, not 0.05.
    EXPECT_EQ(item_feature_float(s[0], "end"), 0.050004f);
    EXPECT_NE(item_feature_float(s[0], "end"), 0.05f);
    // One tree prediction of 146 ms adds 0.146 to the running end.
    EXPECT_EQ(item_feature_float(s[1], "end"), 0.050004f + 146 / 1000.0f);
    // The last end is the sum of all durations, accumulated in order.
    float end = 0;
    const float d[] = {0.050004f,
                       0.146f,
                       0.146f,
                       0.146f,
                       0.146f,
                       0.35f + 0.05f + 0.1f,
                       0.146f,
                       0.146f,
                       0.146f,
                       0.2f,
                       0.146f,
                       0.146f,
                       0.35f + 0.05f + (0.050004f - 0.050004f)};
    // Each sum must be formed in the same order as in the model, because single precision rounds
    // after every addition and the comparison allows no difference.
    for (size_t i = 0; i < s.size(); ++i) {
        end += d[i];
        EXPECT_EQ(item_feature_float(s[i], "end"), end) << i;
    }
}

TEST(Duration, PauseAfterWordOutsideAnyPhraseIsMinor) {
    TestUtt u;
    featureset_set(u.utt()->features, "zdur_cart", zdur_cart_value(&k_tree));
    lumi_host::UtteranceBuilder &b = u.builder();
    // The null phrase leaves the word outside the Phrase relation, so the pause after it finds no
    // phrase name to go by.
    item *w = b.add_word(nullptr, "a");
    val *phones = prosody_test::phone_list("a1");
    add_word_phones(&b, w, phones);
    value_release(phones);
    b.add_pause();
    duration_func(u.utt());
    std::vector<item *> s = u.items("Segment");
    ASSERT_EQ(s.size(), 3u);
    // The pause gets the 0.2 s that also follows a "B" phrase, not the longer one for "BB".
    EXPECT_FLOAT_EQ(item_feature_float(s[2], "end") - item_feature_float(s[1], "end"), 0.2f);
}

TEST(Duration, NegativePredictionsShortenTheRunningEnd) {
    // The bytes 0xf6, 0xff are read low byte first as 0xfff6, which is -10 as a signed 16-bit
    // number.
    const uint8_t stats[] = {0, 0, 0xf6, 0xff, 1, 0, 255, 0, 0, 0, 0, 0};  // mean -10 ms
    const zdur_cart tree = {stats, k_strings, k_nodes};
    TestUtt u;
    featureset_set(u.utt()->features, "zdur_cart", zdur_cart_value(&tree));
    u.phrase("BB", {{"a", "a1"}});
    duration_func(u.utt());
    std::vector<item *> s = u.items("Segment");
    // The prediction is not raised to zero: the vowel ends at 0.040004, before the end of the
    // pause that precedes it.
    EXPECT_FLOAT_EQ(item_feature_float(s[1], "end"), 0.050004f - 0.010f);
}

TEST(Duration, GeneralTreeWithStatistics) {
    TestUtt u;
    // The leaf holds a number of spreads. A duration is leaf * spread + mean, in seconds: "k" gets
    // 2 * 0.005 + 0.06 = 0.07 and "a" gets 2 * 0.01 + 0.08 = 0.10.
    val *z = make_float_value(2.0f);
    const char *names[] = {"name", nullptr};
    cart_node nodes[] = {{0, CART_LEAF, 0, {}, z}};
    cart tree{nodes, names};
    dur_stat a{"a", 0.08f, 0.01f}, k{"k", 0.06f, 0.005f};
    const dur_stat *stats[] = {&a, &k, nullptr};
    // The general model needs both features, the tree and the table of statistics, and is used
    // here with no "zdur_cart" set.
    featureset_set(u.utt()->features, "dur_cart", make_typed_value(VT_CART, &tree));
    featureset_set(u.utt()->features, "dur_stats", make_typed_value(VT_DUR_STATS, stats));
    u.phrase("BB", {{"ka", "k a1"}, {"x", "xyz"}});
    duration_func(u.utt());
    std::vector<item *> s = u.items("Segment");
    ASSERT_EQ(s.size(), 5u);
    float end0 = item_feature_float(s[0], "end");
    EXPECT_FLOAT_EQ(item_feature_float(s[1], "end") - end0, 2 * 0.005f + 0.06f);
    EXPECT_FLOAT_EQ(item_feature_float(s[2], "end") - item_feature_float(s[1], "end"),
                    2 * 0.01f + 0.08f);
    // unknown phone: the first entry
    EXPECT_FLOAT_EQ(item_feature_float(s[3], "end") - item_feature_float(s[2], "end"),
                    2 * 0.01f + 0.08f);
    // The nodes still point at this value, so it is released after the last call that walks the
    // tree.
    value_release(z);
}

TEST(Duration, MissingModelsAndRelations) {
    {
        // With neither model set, the lookup goes on from the compact tree to the general one and
        // fails on the missing "dur_cart".
        TestUtt u;
        u.phrase("BB", {{"a", "a1"}});
        EXPECT_EXIT(duration_func(u.utt()), ::testing::ExitedWithCode(255),
                    "VAL: tried to access cart in -1 type val");
    }
    {
        TestUtt u;
        const char *names[] = {nullptr};
        // The leaf's value can be null because the missing statistics end the process before the
        // tree is used.
        cart_node nodes[] = {{0, CART_LEAF, 0, {}, nullptr}};
        cart tree{nodes, names};
        featureset_set(u.utt()->features, "dur_cart", make_typed_value(VT_CART, &tree));
        EXPECT_EXIT(duration_func(u.utt()), ::testing::ExitedWithCode(255),
                    "VAL: tried to access dur_stats in -1 type val");
    }
    {
        // With no leading pause and no phrase, the Segment relation exists but is empty, which is
        // allowed. A missing relation is not, and ends the process.
        TestUtt u(false);
        featureset_set(u.utt()->features, "zdur_cart", zdur_cart_value(&k_tree));
        EXPECT_EQ(duration_func(u.utt()), u.utt());  // no segments: unchanged
        EXPECT_EXIT(
            {
                utterance_drop_relation(u.utt(), "Segment");
                duration_func(u.utt());
            },
            ::testing::ExitedWithCode(255), "");
    }
}

}  // namespace
