// The diphone candidate graph: nodes for the pairs the index holds, copies of
// the target records, the choice of concatenation-cost object, boundary
// marks, whole-key search and the fatal errors of a badly set up voice.
#include "unitsel/graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/val.h"
#include "unitsel/phoneset.h"
#include "voxdb/voxdb.h"

using namespace lumi;

namespace {

// A diphone index of 20-byte entries, sorted as the database keeps it.
struct Index {
    std::vector<char> bytes;
    explicit Index(std::set<std::string> names) {
        for (const std::string &n : names) {
            char entry[20] = {};
            std::memcpy(entry, n.data(), std::min<size_t>(n.size(), 19));
            bytes.insert(bytes.end(), entry, entry + 20);
        }
    }
    int count() const { return static_cast<int>(bytes.size() / 20); }
    const char *entry(int i) const { return bytes.data() + 20 * i; }
};

// Markers standing for the host's five concatenation-cost objects.
struct JoinCosts {
    int trill, vowel, voiced, glide, unvoiced;
};

// A voice with the five cost objects, a database over the index and,
// optionally, "tb_min_distance".
struct TestVoice {
    voice v{};
    JoinCosts costs{};
    explicit TestVoice(const Index &index, const int *tb_min_distance = nullptr) {
        v.features = featureset_new();
        v.ffuncs = featureset_new();
        set_cost("conc_cost_trill", &costs.trill);
        set_cost("conc_cost_vowel", &costs.vowel);
        set_cost("conc_cost_voiced", &costs.voiced);
        set_cost("conc_cost_glide", &costs.glide);
        set_cost("conc_cost_unvoiced", &costs.unvoiced);
        auto *db = static_cast<diphonedb *>(mem_alloc(1, sizeof(diphonedb)));
        db->diphone_count = index.count();
        db->index = index.bytes.data();
        featureset_set(v.features, "diphonedb", make_typed_value(VT_DIPHONEDB, db));
        if (tb_min_distance != nullptr)
            featureset_set_int(v.features, "tb_min_distance", *tb_min_distance);
    }
    ~TestVoice() {
        featureset_delete(v.features);
        featureset_delete(v.ffuncs);
    }
    void set_cost(const char *name, int *marker) {
        featureset_set(v.features, name, make_typed_value(VT_JOIN_COST_FUNC, marker));
    }
    const diphonedb *db() {
        return static_cast<const diphonedb *>(
            value_diphonedb(featureset_get(v.features, "diphonedb")));
    }
};

// Target records for a phone sequence, with the phone set's values.
std::vector<phone_target> targets(const std::vector<const char *> &phones) {
    std::vector<phone_target> out(phones.size());
    const phoneset *ps = voice_phoneset();
    for (size_t i = 0; i < phones.size(); ++i) {
        phone_target &t = out[i];
        t.measure = 0.05f + 0.01f * static_cast<float>(i);
        t.name = phones[i];
        t.name_p = i > 0 ? phones[i - 1] : "pau";
        t.name_n = i + 1 < phones.size() ? phones[i + 1] : "pau";
        t.vc = phone_feature_string(ps, phones[i], "vc");
        t.cvox = phone_feature_string(ps, phones[i], "cvox");
        t.ctype = phone_feature_string(ps, phones[i], "ctype");
        t.pos1_start = static_cast<uint8_t>(i);
    }
    return out;
}

void delete_graph(diphone_graph *g) {
    mem_free(g->nodes);
    mem_free(g);
}

TEST(DiphoneGraph, FewerThanTwoTargetsGiveAnEmptyGraph) {
    Index index({"a-t"});
    TestVoice tv(index);
    std::vector<phone_target> t = targets({"a"});
    for (int count : {0, 1}) {
        diphone_graph *g = diphone_graph_func(&tv.v, t.data(), count);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->db, tv.db());
        EXPECT_EQ(g->target_cost, &target_cost);
        EXPECT_EQ(g->num_nodes, 0);
        EXPECT_EQ(g->nodes, nullptr);
        EXPECT_EQ(g->reserved8, nullptr);
        EXPECT_EQ(g->reserved24, nullptr);
        delete_graph(g);
    }
}

TEST(DiphoneGraph, NodesForThePairsInTheIndex) {
    Index index({"a-t", "pau-a", "t-a", "t-pau"});
    TestVoice tv(index);
    std::vector<phone_target> t = targets({"pau", "a", "t", "a", "ngh", "t", "pau"});
    diphone_graph *g = diphone_graph_func(&tv.v, t.data(), static_cast<int32_t>(t.size()));
    // pau-a a-t t-a [a-ngh] [ngh-t] t-pau
    ASSERT_EQ(g->num_nodes, 4);
    const struct {
        int left;
        const char *key;
    } expected[] = {{0, "pau-a"}, {1, "a-t"}, {2, "t-a"}, {5, "t-pau"}};
    for (int n = 0; n < 4; ++n) {
        const graph_node &node = g->nodes[n];
        EXPECT_STREQ(static_cast<const char *>(node.index_entry), expected[n].key);
        EXPECT_GE(static_cast<const char *>(node.index_entry), index.entry(0));
        EXPECT_EQ(std::memcmp(&node.left, &t[expected[n].left], sizeof(phone_target)), 0);
        EXPECT_EQ(std::memcmp(&node.right, &t[expected[n].left + 1], sizeof(phone_target)), 0);
        EXPECT_EQ(node.left.name, t[expected[n].left].name);  // shallow copies
        EXPECT_EQ(node.boundary_mark, 0);
        EXPECT_EQ(node.host_buffer, nullptr);
        EXPECT_EQ(node.reserved368, nullptr);
    }
    EXPECT_EQ(g->nodes[1].index_entry, index.entry(0));
    delete_graph(g);
}

TEST(DiphoneGraph, JoinCostObjectChosenByTheRightPhone) {
    struct Case {
        const char *phone;
        const char *object;
    } cases[] = {
        {"r", "trill"},  {"rh", "trill"},  {"a", "vowel"},     {"uue", "vowel"},  {"j", "glide"},
        {"w", "glide"},  {"l", "glide"},   {"lh", "unvoiced"}, {"s", "unvoiced"}, {"t", "unvoiced"},
        {"m", "voiced"}, {"dh", "voiced"}, {"pau", "voiced"},  {"v", "voiced"},
    };
    std::set<std::string> names;
    for (const Case &c : cases) names.insert(std::string("a-") + c.phone);
    Index index(names);
    TestVoice tv(index);
    auto name_of = [&](const void *object) -> std::string {
        if (object == &tv.costs.trill) return "trill";
        if (object == &tv.costs.vowel) return "vowel";
        if (object == &tv.costs.voiced) return "voiced";
        if (object == &tv.costs.glide) return "glide";
        if (object == &tv.costs.unvoiced) return "unvoiced";
        return "?";
    };
    for (const Case &c : cases) {
        std::vector<phone_target> t = targets({"a", c.phone});
        diphone_graph *g = diphone_graph_func(&tv.v, t.data(), 2);
        ASSERT_EQ(g->num_nodes, 1) << c.phone;
        EXPECT_EQ(name_of(g->nodes[0].join_cost), c.object) << c.phone;
        delete_graph(g);
    }
}

// The pairs marked for a sequence "a" followed by count-1 copies of phone.
std::vector<int> marks(const char *phone, int count, const int *e) {
    Index index({std::string("a-") + phone, std::string(phone) + "-" + phone});
    TestVoice tv(index, e);
    std::vector<const char *> phones(count, phone);
    phones[0] = "a";
    std::vector<phone_target> t = targets(phones);
    diphone_graph *g = diphone_graph_func(&tv.v, t.data(), count);
    std::vector<int> out;
    for (int n = 0; n < g->num_nodes; ++n)
        if (g->nodes[n].boundary_mark) out.push_back(n);  // node n is pair n here
    delete_graph(g);
    return out;
}

TEST(DiphoneGraph, BoundaryMarks) {
    const int two = 2, zero = 0, minus = -1, three = 3;
    using V = std::vector<int>;
    EXPECT_EQ(marks("s", 12, nullptr), V{});
    EXPECT_EQ(marks("s", 12, &zero), V{});
    EXPECT_EQ(marks("s", 12, &minus), V{});
    // Fricative, unvoiced: as soon as the distance reaches e, while at
    // least e targets remain from i on.
    EXPECT_EQ(marks("s", 8, &two), (V{2, 4, 6}));
    EXPECT_EQ(marks("s", 7, &two), (V{2, 4}));
    EXPECT_EQ(marks("s", 4, &two), (V{2}));
    EXPECT_EQ(marks("s", 3, &two), V{});
    EXPECT_EQ(marks("s", 12, &three), (V{3, 6, 9}));
    // Plosive: only beyond 2e.
    EXPECT_EQ(marks("t", 12, &two), (V{5, 10}));
    // Voiced nasal: beyond 1.5 e.
    EXPECT_EQ(marks("m", 12, &two), (V{4, 8}));
    EXPECT_EQ(marks("m", 12, &three), (V{5}));  // 5 > 4.5; at 10 fewer than e remain
    // Lateral, trill and glide only beyond 2e; vowels and pauses never.
    EXPECT_EQ(marks("l", 12, &two), (V{5, 10}));
    EXPECT_EQ(marks("r", 12, &two), (V{5, 10}));
    EXPECT_EQ(marks("j", 12, &two), (V{5, 10}));
    EXPECT_EQ(marks("i", 12, &two), V{});
    EXPECT_EQ(marks("pau", 12, &two), V{});
}

TEST(DiphoneGraph, PairsWithoutANodeStillCountTowardsTheDistance) {
    // "s-s" is missing from the index, so pairs 1 and 2 make no node, but
    // they count in the distance since the last mark.
    Index index({"a-s", "s-a"});
    const int e = 2;
    TestVoice tv(index, &e);
    std::vector<phone_target> t = targets({"a", "s", "s", "s", "a", "s", "a", "s", "a"});
    diphone_graph *g = diphone_graph_func(&tv.v, t.data(), static_cast<int32_t>(t.size()));
    // Nodes: pairs 0 (a-s), 3 (s-a), 4 (a-s), 5 (s-a), 6 (a-s), 7 (s-a).
    ASSERT_EQ(g->num_nodes, 6);
    std::vector<int> marked;
    for (int n = 0; n < g->num_nodes; ++n) marked.push_back(g->nodes[n].boundary_mark);
    // Pair 4 (a-s): d = 4 >= 2, "s" unvoiced fricative: marked. Pair 6:
    // d = 2: marked.
    EXPECT_EQ(marked, (std::vector<int>{0, 0, 1, 0, 1, 0}));
    delete_graph(g);
}

TEST(DiphoneGraph, KeysAreSearchedWhole) {
    const std::string long_name = "abcdefghijklmno";  // 15 characters
    Index index({long_name + "-a", "a-" + long_name});
    TestVoice tv(index);
    std::vector<phone_target> t = targets({"a", "a", "a"});
    t[1].name = long_name.c_str();
    diphone_graph *g = diphone_graph_func(&tv.v, t.data(), 3);
    ASSERT_EQ(g->num_nodes, 2);
    EXPECT_STREQ(static_cast<const char *>(g->nodes[0].index_entry), ("a-" + long_name).c_str());
    delete_graph(g);

    // Longer than any index name can be, or no name at all: no node.
    const std::string too_long(40, 'x');
    t[1].name = too_long.c_str();
    g = diphone_graph_func(&tv.v, t.data(), 3);
    EXPECT_EQ(g->num_nodes, 0);
    delete_graph(g);
    t[1].name = nullptr;
    g = diphone_graph_func(&tv.v, t.data(), 3);
    EXPECT_EQ(g->num_nodes, 0);
    delete_graph(g);
}

TEST(DiphoneGraph, AddNodeGrowsByOneZeroedNode) {
    EXPECT_EQ(graph_add_node(nullptr), nullptr);
    auto *g = static_cast<diphone_graph *>(mem_alloc(1, sizeof(diphone_graph)));
    for (int n = 1; n <= 3; ++n) {
        graph_node *node = graph_add_node(g);
        EXPECT_EQ(g->num_nodes, n);
        EXPECT_EQ(node, &g->nodes[n - 1]);
        const graph_node zero{};
        EXPECT_EQ(std::memcmp(node, &zero, sizeof zero), 0);
        node->boundary_mark = n;
    }
    EXPECT_EQ(g->nodes[0].boundary_mark, 1);
    EXPECT_EQ(g->nodes[1].boundary_mark, 2);
    delete_graph(g);
}

TEST(DiphoneGraphDeathTest, MissingOrWrongSettingsAreFatal) {
    Index index({"a-t"});
    std::vector<phone_target> t = targets({"a", "t"});
    {
        TestVoice tv(index);
        featureset_drop(tv.v.features, "conc_cost_glide");
        EXPECT_EXIT(diphone_graph_func(&tv.v, t.data(), 2), ::testing::ExitedWithCode(255),
                    "VAL: tried to access join_cost_func in -1 type val");
    }
    {
        TestVoice tv(index);
        featureset_set_int(tv.v.features, "conc_cost_trill", 1);
        EXPECT_EXIT(diphone_graph_func(&tv.v, t.data(), 2), ::testing::ExitedWithCode(255),
                    "VAL: tried to access join_cost_func in 1 type val");
    }
    {
        TestVoice tv(index);
        featureset_drop(tv.v.features, "diphonedb");
        EXPECT_EXIT(diphone_graph_func(&tv.v, t.data(), 2), ::testing::ExitedWithCode(255),
                    "VAL: tried to access diphonedb in -1 type val");
    }
}

}  // namespace
