// The compact duration tree, the general tree and duration statistics.
#include "unitsel/cart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "support/prosody_fixture.h"
#include "zdur_train.h"

using namespace lumi;

namespace {

using prosody_test::TestUtt;

// A compact tree built in memory: strings, statistics and nodes.
struct SmallTree {
    std::vector<std::array<char, kZdurSlotBytes>> strings;
    // Statistics take six bytes a record and nodes four bytes each, the flat layout the walk
    // reads.
    std::vector<uint8_t> stats, nodes;
    // This holds pointers into the vectors above, so it is usable once get() has filled it and
    // until a vector grows or goes away.
    zdur_cart tree{};

    // Returns the slot of a string and adds it if it is new, so equal strings share a slot. The
    // index is later cut to one byte, and 255 is taken by the end mark, so a tree must stay below
    // 256 strings.
    int slot(const char *s) {
        for (size_t i = 0; i < strings.size(); ++i) {
            if (std::strcmp(strings[i].data(), s) == 0) return static_cast<int>(i);
        }
        // The array starts as zeros and the copy stops one byte short, so a longer string is cut
        // but still ends in a zero.
        std::array<char, kZdurSlotBytes> a{};
        std::strncpy(a.data(), s, kZdurSlotBytes - 1);
        strings.push_back(a);
        return static_cast<int>(strings.size() - 1);
    }
    // Appends one record, low bytes first: mean 109 and spread 37 become slot, 0, 109, 0, 37, 0. A
    // spread of -30 is stored as 0xe2, 0xff, and the reader has to restore the sign.
    void stat(const char *phone, int16_t mean, int16_t spread) {
        int s = slot(phone);
        stats.insert(stats.end(),
                     {static_cast<uint8_t>(s), 0, static_cast<uint8_t>(mean & 0xff),
                      static_cast<uint8_t>(mean >> 8 & 0xff), static_cast<uint8_t>(spread & 0xff),
                      static_cast<uint8_t>(spread >> 8 & 0xff)});
    }
    // A question; returns its index so that its "no" child can be set.
    size_t question(const char *q, const char *operand) {
        // The last two bytes are the index of the "no" child, still unknown here. The "yes" child
        // needs none, since it is the node appended next. The list is evaluated left to right, so
        // a new question string gets its slot before a new operand.
        nodes.insert(nodes.end(),
                     {static_cast<uint8_t>(slot(q)), static_cast<uint8_t>(slot(operand)), 0, 0});
        return nodes.size() / 4 - 1;
    }
    // Points the question's "no" link at the node that will be appended next. Call it after the
    // whole "yes" branch is written and before the first node of the "no" branch, or the link
    // lands in the wrong subtree.
    void no_child_here(size_t question) {
        uint16_t here = static_cast<uint16_t>(nodes.size() / 4);
        nodes[question * 4 + 2] = here & 0xff;
        nodes[question * 4 + 3] = here >> 8;
    }
    void leaf(int16_t z) {
        // The conversion to unsigned keeps the bit pattern, so -5 is stored as 0xfb, 0xff.
        uint16_t u = static_cast<uint16_t>(z);
        nodes.insert(nodes.end(), {kZdurEnd, kZdurEnd, static_cast<uint8_t>(u & 0xff),
                                   static_cast<uint8_t>(u >> 8)});
    }
    const zdur_cart *get() {
        // Closes the statistics and hands out the tree. Call it once, after the last stat,
        // question or leaf: a second call would add another end record, and growing a vector could
        // move its storage away from the pointers taken here.
        stats.insert(stats.end(), {kZdurEnd, 0, 0, 0, 0, 0});
        tree.stats = stats.data();
        // The arrays lie one after another in the vector, so they can be read as rows of
        // kZdurSlotBytes characters.
        tree.strings = reinterpret_cast<const char(*)[kZdurSlotBytes]>(strings.data());
        tree.nodes = nodes.data();
        return &tree;
    }
};

TEST(ZdurCart, PredictionRoundsHalvesAwayFromZero) {
    struct Case {
        int16_t z;
        int32_t want;
    } cases[] = {{0, 109},   {1000, 146}, {-1500, 53}, {13, 109},  {14, 110},
                 {-13, 109}, {-14, 108},  {5462, 311}, {-1837, 41}};
    // A leaf counts in thousandths of the spread. With spread 37, 13 gives 0.481 and leaves 109,
    // while 14 gives 0.518 and makes 110. The half at -1500 is -55.5, which goes to -56 and gives
    // 53.
    for (const Case &c : cases) {
        SmallTree t;
        t.stat("mh", 109, 37);
        t.leaf(c.z);
        // With false the utterance has no leading pause, so the phone under test is segment 0.
        TestUtt u(false);
        u.phrase("BB", {{"a", "mh"}}, false);
        EXPECT_EQ(zdur_cart_walk(t.get(), u.segment(0)), c.z);
        // get() already ran in the line above, so the tree is used directly here instead of being
        // closed a second time.
        EXPECT_EQ(zdur_cart_predict(&t.tree, u.segment(0)), c.want) << c.z;
        EXPECT_EQ(109 + zdur_scaled_offset(37, c.z), c.want) << c.z;
    }
}

TEST(ZdurCart, StatisticsRecordByNameElseTheFirst) {
    SmallTree t;
    t.stat("mh", 109, 37);
    t.stat("pau", 407, 191);
    t.stat("a", 80, 20);
    // A leaf of 1000 adds exactly one spread, so each result shows which record was used: 598, 100
    // or 146.
    t.leaf(1000);
    const zdur_cart *tree = t.get();
    TestUtt u;
    // "a1" is phone "a" with a stress mark, so its record is found under "a". "xyz" has no record
    // and falls back to the first one.
    u.phrase("BB", {{"a", "a1"}, {"x", "xyz"}});
    EXPECT_EQ(zdur_cart_predict(tree, u.segment(0)), 407 + 191);  // "pau"
    EXPECT_EQ(zdur_cart_predict(tree, u.segment(1)), 100);        // "a"
    EXPECT_EQ(zdur_cart_predict(tree, u.segment(2)), 146);        // unknown: "mh"
}

TEST(ZdurCart, QuestionsOnStringsIntegersAndNumbers) {
    // Segments of "kona": k oo n a. Leaves tell which path was taken.
    SmallTree t;
    t.stat("a", 100, 1);
    // The first character of a question is its operator and the rest is the feature path. The
    // nodes come out as 0 and 1 questions, 2 and 3 leaves, 4 a question, 5 a leaf, 6 a question, 7
    // and 8 leaves.
    size_t q0 = t.question("=name", "oo");                         // string equality
    size_t q1 = t.question("=R:SylStructure.parent.stress", "1");  // integer feature
    t.leaf(1);
    t.no_child_here(q1);
    t.leaf(2);
    t.no_child_here(q0);
    size_t q2 = t.question("<R:SylStructure.parent.syl_in", "0.5");  // string "0" / "1"
    t.leaf(3);
    t.no_child_here(q2);
    size_t q3 = t.question(">p.name", "-1");  // "0" (missing) read as a number
    t.leaf(4);
    t.no_child_here(q3);
    t.leaf(5);
    const zdur_cart *tree = t.get();
    TestUtt u(false);
    // The dash divides the syllables, so "k oo" is the stressed first syllable and "n a" the
    // second.
    u.phrase("BB", {{"kona", "k oo1 - n a"}}, false);
    EXPECT_EQ(zdur_cart_walk(tree, u.segment(1)), 1);  // oo, stressed syllable
    EXPECT_EQ(zdur_cart_walk(tree, u.segment(0)), 3);  // k, syl_in "0" < 0.5
    EXPECT_EQ(zdur_cart_walk(tree, u.segment(2)), 4);  // n: syl_in 1; p.name "oo" reads 0 > -1
}

TEST(ZdurCart, PreparedQuestionsGiveTheSameLeaves) {
    // The tree of strings, integers and numbers above, and the built-in tree,
    // asked of every segment of a few phrases: the prepared walk (questions
    // split and operands read once, kept across segments) lands on the
    // leaves the plain walk lands on.
    SmallTree t;
    t.stat("a", 100, 1);
    // A negative spread makes the comparison cover the signed reading of the record as well.
    t.stat("k", 80, -30);
    size_t q0 = t.question("=name", "oo");
    size_t q1 = t.question("=R:SylStructure.parent.stress", "1");
    t.leaf(1);
    t.no_child_here(q1);
    t.leaf(2);
    t.no_child_here(q0);
    size_t q2 = t.question("<R:SylStructure.parent.syl_in", "0.5");
    t.leaf(3);
    t.no_child_here(q2);
    size_t q3 = t.question(">p.name", "-1");
    // This question is the "yes" child of the one before, so the tree also has nested questions on
    // its "no" side.
    size_t q4 = t.question("=n.n.ph_vc", "+");
    t.leaf(4);
    t.no_child_here(q4);
    t.leaf(-5);
    t.no_child_here(q3);
    t.leaf(6);
    const zdur_cart *trees[] = {t.get(), builtin_zdur_cart()};
    TestUtt u;
    u.phrase("B", {{"kona", "k oo1 - n a"}, {"hús", "hh uu1 s"}});
    u.phrase("BB", {{"og", "o gh"}, {"tólf", "t ou1 l f"}});
    for (const zdur_cart *tree : trees) {
        zdur_prepared *ready = zdur_prepared_new(tree);
        // The second round asks the same segments again, when the prepared questions have already
        // been used, and must still agree with the plain walk.
        for (int round = 0; round < 2; ++round) {
            for (item *s : u.items("Segment")) {
                EXPECT_EQ(zdur_cart_walk_prepared(ready, s), zdur_cart_walk(tree, s))
                    << path_string(s, "name");
                EXPECT_EQ(zdur_cart_predict_prepared(ready, s), zdur_cart_predict(tree, s))
                    << path_string(s, "name");
            }
        }
        zdur_prepared_delete(ready);
    }
}

// A stand-in a host might register as "ph_ctype": it reads the segment's
// "end", which changes between the walks of duration_func.
val *ctype_by_end(item *it) {
    // Both values are static, so the returned pointers stay valid after the call and nothing is
    // created per question.
    static val kStop = {VT_STRING, -1, {.s = const_cast<char *>("s")}};
    static val kFric = {VT_STRING, -1, {.s = const_cast<char *>("f")}};
    // A segment whose "end" is not yet set answers "f", and the same segment answers "s" once it
    // is, so an answer kept too long shows up as a different leaf.
    return item_feature(it, "end") != nullptr ? &kStop : &kFric;
}

TEST(ZdurCart, AnswersKeptAcrossSegmentsGiveTheSameLeaves) {
    // Every question is asked on every walk (a full tree, a leaf per answer
    // pattern), of the segment and of its neighbours; "end" is set on each
    // segment after its walk, as duration_func does. Answers kept across the
    // walks (phone features from the phone set, the others per item) must
    // never hide a change: "end" is asked again of segments whose "end" has
    // been set since, and with a host's own "ph_ctype" that reads "end"
    // nothing is kept.
    const char *questions[][2] = {
        {"=ph_ctype", "s"},
        {"=n.ph_ctype", "f"},
        {"=p.ph_ctype", "s"},
        {"<n.end", "0.15"},
        {"<p.end", "0.15"},
        {"<p.p.end", "0.2"},
        {"=R:SylStructure.parent.stress", "1"},
        {"=p.ph_vc", "+"},
        {"=nn.name", "a"},
    };
    // Nine questions give 511 question nodes and 512 leaves, which fits easily in the 16-bit node
    // index.
    constexpr int kQuestions = sizeof questions / sizeof questions[0];
    SmallTree t;
    t.stat("a", 100, 1);
    int16_t next_leaf = 0;
    // A lambda cannot call itself by name, so it receives itself as an argument.
    auto grow = [&](auto &&self, int k) -> void {
        if (k == kQuestions) {
            // Leaves are numbered in the order they are written. Nine "yes" answers give 0, a "no"
            // to the last question adds 1 and a "no" to the first adds 256, so the leaf value
            // spells out the whole set of answers.
            t.leaf(next_leaf++);
            return;
        }
        size_t q = t.question(questions[k][0], questions[k][1]);
        self(self, k + 1);
        // This has to stand between the two calls: the "yes" subtree is complete and the next node
        // written starts the "no" subtree.
        t.no_child_here(q);
        self(self, k + 1);
    };
    grow(grow, 0);
    const zdur_cart *trees[] = {t.get(), builtin_zdur_cart()};
    for (bool host_function : {false, true}) {
        for (const zdur_cart *tree : trees) {
            SCOPED_TRACE(host_function ? "host ph_ctype" : "voice functions");
            // Each combination needs a fresh utterance, because the loop below leaves "end" set on
            // its segments.
            TestUtt u;
            u.phrase("B", {{"kona", "k oo1 - n a"}, {"hús", "hh uu1 s"}});
            u.phrase("BB", {{"og", "o gh"}, {"tólf", "t ou1 l f"}, {"sker", "s cj ee1 r"}});
            // The host's function is set before the questions are prepared, so the preparation can
            // see that "ph_ctype" is no longer the voice's own.
            if (host_function) featureset_set_ffunc(u.utt()->ffuncs, "ph_ctype", ctype_by_end);
            zdur_prepared *ready = zdur_prepared_new_for_segments(tree, u.utt());
            float end = 0.0f;
            for (item *s : u.items("Segment")) {
                // Both walks run before "end" is set on this segment, so they see the same state;
                // the following segment's "end" is still missing at this point.
                EXPECT_EQ(zdur_cart_walk_prepared(ready, s), zdur_cart_walk(tree, s))
                    << path_string(s, "name");
                // Ends grow as 0.07, 0.14, 0.21, so the limits 0.15 and 0.2 are crossed after the
                // second segment and the answers on neighbours change along the way.
                end += 0.07f;
                item_set_feature_float(s, "end", end);
            }
            zdur_prepared_delete(ready);
        }
    }
}

TEST(ZdurCart, EqualityOnAFloatEndsTheProcess) {
    SmallTree t;
    t.stat("a", 100, 1);
    // The question's "no" index is left at 0. It is not followed, because the process ends at the
    // question itself.
    t.question("=end", "0");
    t.leaf(1);
    t.leaf(2);
    const zdur_cart *tree = t.get();
    TestUtt u(false);
    u.phrase("BB", {{"a", "a1"}}, false);
    // The value must really be a float for this case; a missing "end" would be read differently.
    item_set_feature_float(u.segment(0), "end", 0.1f);
    EXPECT_EXIT(zdur_cart_walk(tree, u.segment(0)), ::testing::ExitedWithCode(255), "");
}

TEST(ZdurCart, TypedAccess) {
    SmallTree t;
    t.stat("a", 100, 1);
    t.leaf(0);
    const zdur_cart *tree = t.get();
    val *v = zdur_cart_value(tree);
    EXPECT_EQ(v->type, VT_ZDUR_CART);
    // The value hands back the same pointer it was given, not a copy of the tree.
    EXPECT_EQ(zdur_cart_of(v), tree);
    value_release(v);
    // A null value is reported as type -1, and the integer below as type 1. The checks that exit
    // run in a child process, so the values here remain to be released.
    EXPECT_EXIT(zdur_cart_of(nullptr), ::testing::ExitedWithCode(255),
                "VAL: tried to access zdur_cart in -1 type val");
    val *other = make_int_value(3);
    EXPECT_EXIT(cart_of(other), ::testing::ExitedWithCode(255),
                "VAL: tried to access cart in 1 type val");
    EXPECT_EXIT(dur_stats_of(other), ::testing::ExitedWithCode(255),
                "VAL: tried to access dur_stats in 1 type val");
    value_release(other);
}

TEST(ZdurCart, CheckOfTablesFromAFile) {
    // Builds the smallest tree with a question: node 0 asks, node 1 is "yes" and node 2 is "no".
    // The operand "a" shares slot 0 with the phone, so there are two strings, three nodes and two
    // statistics records.
    auto build = [](SmallTree &t) {
        t.stat("a", 100, 1);
        size_t q = t.question("=name", "a");
        t.leaf(1);
        t.no_child_here(q);
        t.leaf(2);
        return t.get();
    };
    auto sizes = [](SmallTree &t, const zdur_cart *tree) {
        // The check takes sizes in bytes, not in records or slots.
        return zdur_cart_check(tree, t.stats.size(), t.strings.size() * kZdurSlotBytes,
                               t.nodes.size());
    };
    {
        SmallTree t;
        EXPECT_TRUE(sizes(t, build(t)));
    }
    struct Damage {
        const char *label;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*apply)(SmallTree &);
    } damages[] = {
        {"no child outside", [](SmallTree &t) { t.nodes[2] = 9; }},
        {"no child backwards", [](SmallTree &t) { t.nodes[2] = 1; }},
        {"question slot outside", [](SmallTree &t) { t.nodes[0] = 7; }},
        {"operand slot outside", [](SmallTree &t) { t.nodes[1] = 200; }},
        {"last node a question", [](SmallTree &t) { t.nodes[8] = 0; }},
        {"stats unterminated", [](SmallTree &t) { t.stats.resize(kZdurStatBytes); }},
        {"stats slot outside", [](SmallTree &t) { t.stats[0] = 50; }},
        {"string unterminated", [](SmallTree &t) { t.strings[0].fill('x'); }},
    };
    for (const Damage &d : damages) {
        SmallTree t;
        const zdur_cart *tree = build(t);
        // Each case breaks one rule of a good tree. The "no" index should be 2: 9 lies past the
        // three nodes, and 1 is the question's own "yes" child. Byte 8 starts the last node, and
        // clearing its 255 makes it a question with nothing after it.
        d.apply(t);
        // One case resizes the statistics, so the pointer is taken again and does not depend on
        // what resize did with the storage.
        t.tree.stats = t.stats.data();
        EXPECT_FALSE(sizes(t, tree)) << d.label;
    }
}

TEST(ZdurCart, BuiltInTreeAsksOnlyTheKnownFeatures) {
    const zdur_cart *tree = builtin_zdur_cart();
    ASSERT_NE(tree, nullptr);
    // Statistics: all 47 phones, then the terminator.
    int records = 0;
    while (tree->stats[records * kZdurStatBytes] != kZdurEnd) ++records;
    EXPECT_EQ(records, 47);
    zdur_cart_sizes sizes = builtin_zdur_cart_sizes();
    EXPECT_TRUE(zdur_cart_check(tree, sizes.stats, sizes.strings, sizes.nodes));
    EXPECT_EQ(sizes.stats, 48u * kZdurStatBytes);
    // Slot numbers stop at 254, since 255 marks the end, and a 16-bit "no" index reaches at most
    // 65536 nodes.
    EXPECT_LE(sizes.strings, 255u * kZdurSlotBytes);
    EXPECT_LE(sizes.nodes, 65536u * kZdurNodeBytes);
    // Every question is an equality on one of the tree's question features.
    const auto &features = zdur_train::question_features();
    for (size_t i = 0; i < sizes.nodes / kZdurNodeBytes; ++i) {
        const uint8_t *n = tree->nodes + i * kZdurNodeBytes;
        if (n[0] == kZdurEnd) continue;
        // Copying the slot into a string makes it possible to drop the operator with substr(1) and
        // look the bare path up in the trainer's list.
        std::string q = tree->strings[n[0]];
        ASSERT_EQ(q[0], '=') << q;
        EXPECT_NE(std::find(features.begin(), features.end(), q.substr(1)), features.end()) << q;
    }
    // A prediction for every phone of a word is a plausible duration.
    TestUtt u;
    u.phrase("BB", {{"kona", "k oo1 - n a"}, {"hús", "hh uu1 s"}});
    for (item *s : u.items("Segment")) {
        // Pauses are skipped because duration_func sets their length by rule and not from the
        // tree.
        if (std::strcmp(path_string(s, "name"), "pau") == 0) continue;
        int32_t ms = zdur_cart_predict(tree, s);
        EXPECT_GT(ms, 10) << path_string(s, "name");
        EXPECT_LT(ms, 500) << path_string(s, "name");
    }
}

// ---- the general tree -----------------------------------------------------------

int g_probe_calls = 0;
// Counts its calls, so the test can tell whether an answer was kept or asked for again.
val *probe(item *) {
    ++g_probe_calls;
    return make_int_value(7);  // a new value each time, owned by the caller
}

TEST(Cart, EachFeatureIsEvaluatedOncePerPrediction) {
    TestUtt u(false);
    u.phrase("BB", {{"kona", "k oo1 - n a"}}, false);
    featureset_set_ffunc(u.utt()->ffuncs, "probe", probe);
    const char *names[] = {"probe", "name", nullptr};
    val *seven = make_int_value(7);
    val *eight = make_int_value(8);
    val *k = make_string_value("k");
    val *leaf_a = make_float_value(1.5f), *leaf_b = make_float_value(-0.5f);
    // The fields are the index into names, the operator, the index of the "no" node, padding and
    // the value. For "k" the path is 0, 1, 2, 3: 7 = 7, 7 < 8, name matches. For "oo" the name
    // fails and node 2 leads to node 5.
    cart_node nodes[] = {
        {0, CART_EQUAL, 4, {}, seven},  // 0: probe = 7
        {0, CART_LESS, 5, {}, eight},   // 1: probe < 8
        {1, CART_EQUAL, 5, {}, k},      // 2: name = k
        {0, CART_LEAF, 0, {}, leaf_a},  // 3
        {0, CART_LEAF, 0, {}, leaf_b},  // 4
        {0, CART_LEAF, 0, {}, leaf_b},  // 5
    };
    cart tree{nodes, names};
    g_probe_calls = 0;
    EXPECT_EQ(cart_predict(u.segment(0), &tree), leaf_a);
    // Nodes 0 and 1 both ask for probe, yet one call is expected. The next prediction asks afresh,
    // which makes two.
    EXPECT_EQ(g_probe_calls, 1);
    EXPECT_EQ(cart_predict(u.segment(1), &tree), leaf_b);
    EXPECT_EQ(g_probe_calls, 2);
    // Predictions return the leaf's own value, so the values are released after the last
    // comparison. leaf_b stands in two nodes but is released once, because the nodes hold no
    // reference of their own.
    for (val *v : {seven, eight, k, leaf_a, leaf_b}) value_release(v);
}

TEST(Cart, Operators) {
    TestUtt u(false);
    u.phrase("BB", {{"kona", "k oo1 - n a"}}, false);
    item *oo = u.segment(1);
    // The list of names ends with a null pointer, and nodes refer to features by their position in
    // it.
    const char *names[] = {"name", "R:SylStructure.parent.stress", nullptr};
    val *yes = make_string_value("yes"), *no = make_string_value("no");
    struct Case {
        uint8_t feature, op;
        val *operand;
        val *want;
    };
    val *members = list_cons(make_string_value("a"), list_cons(make_string_value("oo"), nullptr));
    val *others = list_cons(make_string_value("a"), nullptr);
    val *one = make_string_value("1"), *half = make_float_value(0.5f), *two = make_int_value(2);
    val *oo_name = make_string_value("oo");
    Case cases[] = {
        {0, CART_EQUAL, oo_name, yes},  {1, CART_EQUAL, one, yes},  // string "1" equals int 1
        {0, CART_MEMBER, members, yes}, {0, CART_MEMBER, others, no}, {1, CART_LESS, two, yes},
        {1, CART_GREATER, half, yes},   {1, CART_LESS, half, no},     {1, CART_GREATER, two, no},
    };
    for (const Case &c : cases) {
        // "Yes" goes on to node 1 and "no" jumps to node 2, so the pointer returned tells how the
        // question was answered.
        cart_node nodes[] = {{c.feature, c.op, 2, {}, c.operand},
                             {0, CART_LEAF, 0, {}, yes},
                             {0, CART_LEAF, 0, {}, no}};
        cart tree{nodes, names};
        EXPECT_EQ(cart_predict(oo, &tree), c.want) << int(c.op);
    }
    // 5 is not an operator the walk accepts, and it ends the process instead of choosing a branch.
    cart_node bad_op[] = {{0, 5, 1, {}, oo_name}, {0, CART_LEAF, 0, {}, yes}};
    cart bad{bad_op, names};
    EXPECT_EXIT(cart_predict(oo, &bad), ::testing::ExitedWithCode(255), "");
    // A list cannot be read as a number, so comparing with it also ends the process.
    cart_node bad_number[] = {{0, CART_LESS, 1, {}, members}, {0, CART_LEAF, 0, {}, yes}};
    cart bad2{bad_number, names};
    EXPECT_EXIT(cart_predict(oo, &bad2), ::testing::ExitedWithCode(255), "");
    val *far = make_int_value(1000);
    // An operand of 1000 is refused for CART_MATCHES, again by ending the process.
    cart_node bad_pattern[] = {{0, CART_MATCHES, 1, {}, far}, {0, CART_LEAF, 0, {}, yes}};
    cart bad3{bad_pattern, names};
    EXPECT_EXIT(cart_predict(oo, &bad3), ::testing::ExitedWithCode(255), "");
    for (val *v : {yes, no, members, others, one, half, two, oo_name, far}) value_release(v);
}

TEST(DurStats, FindByNameElseFirst) {
    dur_stat a{"a", 0.08f, 0.02f}, k{"k", 0.06f, 0.01f};
    // The null pointer ends the search, after which an unknown name gets the first entry, so the
    // order of the table matters.
    const dur_stat *stats[] = {&a, &k, nullptr};
    EXPECT_EQ(dur_stats_find(stats, "k"), &k);
    EXPECT_EQ(dur_stats_find(stats, "a"), &a);
    EXPECT_EQ(dur_stats_find(stats, "xyz"), &a);
}

}  // namespace
