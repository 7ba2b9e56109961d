// The phone set, syllabifier, X-SAMPA conversion and candidate graph as the
// host reaches them: through the features of a registered voice whose
// database was written by the database writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/val.h"
#include "lang/xsampa.h"
#include "support/phone_lists.h"
#include "support/voxdb_fixtures.h"
#include "unitsel/phoneset.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

// The static initialiser runs on the first call only, so the tests of one process share one
// directory and one database file. GraphOverTheDatabaseIndex depends on exactly these four diphone
// names, so adding one can change its node count.
std::string voxdir() {
    static std::string dir = [] {
        std::string d = lumi_test::temp_dir("phonology");
        lumi_tools::VoxdbWriter w = lumi_test::complete_writer(2, 16000);
        lumi_tools::VoxdbUnit u;
        u.audio = lumi_tools::raw_unit_record({2}, {1, 2});
        for (const char *name : {"pau-k", "k-aa", "aa-t", "t-pau"}) w.add_diphone(name, {u});
        lumi_test::write_db(w, lumi_test::voice_db_path(d));
        return d;
    }();
    return dir;
}

class VoicePhonology : public ::testing::Test {
   protected:
    void SetUp() override {
        v_ = register_voice(voxdir().c_str());
        ASSERT_NE(v_, nullptr);
    }
    // This also runs when the assertion in SetUp fails, and v_ is null then.
    void TearDown() override { unregister_voice(v_); }
    val *feature(const char *name) { return featureset_get(v_->features, name); }
    voice *v_ = nullptr;
};

TEST_F(VoicePhonology, FeaturesHaveTheirTypes) {
    const struct {
        const char *name;
        int type;
    } cases[] = {
        {"phoneset", VT_PHONESET},
        {"diphone_graph_func", VT_USERDATA},
        {"syl_boundaries_func", VT_PHONEFUNC},
        {"postlex_func", VT_UTTFUNC},
        {"xsampa_to_xketra_func", VT_XSAMPAFUNC},
        {"xketra_to_xsampa_rules", VT_USERDATA},
        {"xketra_stress_info", VT_USERDATA},
    };
    for (const auto &c : cases) {
        val *f = feature(c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->type, c.type) << c.name;
    }
    // Pointer equality: the feature must hold the very object that voice_phoneset() returns, not
    // an equal copy.
    EXPECT_EQ(value_phoneset(feature("phoneset")), voice_phoneset());
    EXPECT_EQ(value_userdata(feature("xketra_to_xsampa_rules")), xketra_to_xsampa_rules);
    const auto *stress =
        static_cast<const stress_info *>(value_userdata(feature("xketra_stress_info")));
    // The table lists digit 1 before digit 0, so the position of an entry is not its digit.
    EXPECT_EQ(stress[0].digit, 1);
    EXPECT_EQ(stress[1].digit, 0);
}

TEST_F(VoicePhonology, ConversionAndSyllabificationThroughTheVoice) {
    // The value keeps the function as an untyped pointer. Only the type tag tells which signature
    // is right, so the cast has to agree with the tag checked in FeaturesHaveTheirTypes.
    auto xsampa = reinterpret_cast<xsampafunc>(feature("xsampa_to_xketra_func")->v.p);
    // The leading double quote is the X-SAMPA stress mark. It comes out as the digit 1 on the
    // vowel, aa1, and not on the k that it stands before.
    val *phones = xsampa("\"ka:t");
    EXPECT_EQ(lumi_test::join_phone_list(phones), "k aa1 t");
    value_release(phones);

    auto syllabify = reinterpret_cast<phonefunc>(feature("syl_boundaries_func")->v.p);
    val *list = lumi_test::make_phone_list("a p r a");
    // Both consonants go to the second syllable, so the boundary falls before p and not between p
    // and r.
    EXPECT_EQ(lumi_test::join_phone_list(syllabify(list)), "a - p r a");
    value_release(list);

    auto postlex = reinterpret_cast<uttfunc>(feature("postlex_func")->v.p);
    utterance utt{};
    EXPECT_EQ(postlex(&utt), &utt);
}

TEST_F(VoicePhonology, GraphOverTheDatabaseIndex) {
    // Only the addresses matter: each one tells which cost object a node was given. They are
    // static because the voice's features still hold them when TearDown runs, after this body has
    // returned.
    static int trill, vowel, voiced, glide, unvoiced;
    const struct {
        const char *name;
        int *object;
    } costs[] = {{"conc_cost_trill", &trill},
                 {"conc_cost_vowel", &vowel},
                 {"conc_cost_voiced", &voiced},
                 {"conc_cost_glide", &glide},
                 {"conc_cost_unvoiced", &unvoiced}};
    for (const auto &c : costs)
        featureset_set(v_->features, c.name, make_typed_value(VT_JOIN_COST_FUNC, c.object));

    // Six phones make five neighbouring pairs, and the first three are in the database written by
    // voxdir().
    const char *phones[] = {"pau", "k", "aa", "t", "s", "pau"};
    std::vector<phone_target> t(6);
    const phoneset *ps = voice_phoneset();
    for (int i = 0; i < 6; ++i) {
        t[i].name = phones[i];
        t[i].vc = phone_feature_string(ps, phones[i], "vc");
        t[i].cvox = phone_feature_string(ps, phones[i], "cvox");
        t[i].ctype = phone_feature_string(ps, phones[i], "ctype");
        t[i].measure = 0.08f;
    }
    auto build =
        reinterpret_cast<diphone_graph_builder>(value_userdata(feature("diphone_graph_func")));
    diphone_graph *g = build(v_, t.data(), 6);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->db, value_diphonedb(feature("diphonedb")));
    ASSERT_EQ(g->num_nodes, 3);  // pau-k k-aa aa-t; no t-s, no s-pau
    const char *keys[] = {"pau-k", "k-aa", "aa-t"};
    // In these three pairs the expected object fits the right-hand phone: unvoiced for k and t,
    // vowel for aa.
    void *objects[] = {&unvoiced, &vowel, &unvoiced};
    for (int n = 0; n < 3; ++n) {
        EXPECT_STREQ(static_cast<const char *>(g->nodes[n].index_entry), keys[n]);
        EXPECT_EQ(g->nodes[n].join_cost, objects[n]);
    }
    // The host scores a unit against a node with the graph's cost function.
    const graph_node &node = g->nodes[1];
    // The node's own halves are passed as both sides of the comparison, so nothing differs and the
    // cost must be 0.
    EXPECT_EQ(g->target_cost(&node.left, &node.right, &node.left, &node.right), 0);
    // The nodes are an allocation of their own and go first, because their pointer is read from g.
    mem_free(g->nodes);
    mem_free(g);
}

}  // namespace
