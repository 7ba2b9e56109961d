// The built-in duration tree is what the trainer makes of the committed
// corpus: retrain and compare with unitsel/data/zdur_tree.cpp.
#include <gtest/gtest.h>

#include "support/files.h"
#include "zdur_corpus.h"

namespace {

using lumi_test::file_text;

TEST(BuiltInDurationTree, RegeneratesFromTheCorpus) {
    zdur_corpus::Config config;
    const std::string src = LUMI_SOURCE_DIR;
    config.sentences = src + "/data/duration_corpus/sentences.txt";
    config.dictionary = src + "/data/iceprondict/dictionaries/ice_pron_dict_standard_clear.csv";
    config.mapping = src + "/data/iceprondict/to_phones.tsv";
    zdur_corpus::Result r;
    std::string error;
    ASSERT_TRUE(zdur_corpus::train(config, &r, &error)) << error;
    EXPECT_EQ(r.skipped, 0);
    EXPECT_LE(r.tree.strings.size(), 255u);
    EXPECT_LE(r.tree.nodes.size() / 4, 65536u);
    // The tree does clearly better than the phone means on held-out speech.
    EXPECT_LT(r.rmse_tree_ms, 0.5 * r.rmse_mean_ms);
    EXPECT_EQ(zdur_train::write_source(r.tree, r.provenance),
              file_text(src + "/unitsel/data/zdur_tree.cpp"))
        << "retrain with: cmake --build build --target regen_zdur_tree";
}

}  // namespace
