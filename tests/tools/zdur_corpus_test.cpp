// Duration training data: sentences from dictionary words, the words given to
// the renderer, label files, and training on a recorded corpus.
#include "zdur_corpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/featpath.h"
#include "core/utterance.h"
#include "plugin/voice.h"
#include "host/utterance_builder.h"
#include "support/files.h"
#include "support/latin9_text.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

using lumi_test::latin9;

// Gives each test a directory and writes its input files there. Writing a name a second time
// replaces the earlier content, which lets one test reuse b.lab for several bad texts.
class TempDir {
   public:
    TempDir() : path_(lumi_test::temp_dir("zdur_corpus")) {}
    const std::string &path() const { return path_; }
    void write(const std::string &name, const std::string &text) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the code under test opens the file.
        std::ofstream(path_ + "/" + name) << text;
    }

   private:
    std::string path_;
};

TEST(LabelFiles, ReadNamesAndDurations) {
    TempDir d;
    // Five lines hold three labels: the comment and the blank line give no entry, and spaces
    // around a label are ignored.
    d.write("a.lab", "# a comment\npau 0.05\n\nk 0.061\n  oo 0.14  \n");
    std::vector<std::pair<std::string, double>> labels;
    std::string error;
    ASSERT_TRUE(zdur_corpus::read_label_file(d.path() + "/a.lab", &labels, &error)) << error;
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1].first, "k");
    EXPECT_DOUBLE_EQ(labels[1].second, 0.061);
    const char *bad[] = {"k\n", "k 0.1 x\n", "k -0.1\n", "k abc\n"};
    for (const char *text : bad) {
        d.write("b.lab", std::string("pau 0.05\n") + text);
        EXPECT_FALSE(zdur_corpus::read_label_file(d.path() + "/b.lab", &labels, &error)) << text;
        EXPECT_NE(error.find("b.lab:2"), std::string::npos) << error;
    }
    EXPECT_FALSE(zdur_corpus::read_label_file(d.path() + "/none.lab", &labels, &error));
}

TEST(DurationCorpus, SentencesOfDictionaryWords) {
    voice *v = voice_without_database();
    zdur_corpus::Lexicon lex = {
        {"kona", {"k", "oo", "n", "a"}}, {"fer", {"f", "ee", "r"}}, {"og", {"o", "gh"}}};
    std::string error;
    // The comma closes the first phrase and gives a pause between "fer" and "og", so the words to
    // render have a "pau" at the start, in the middle and at the end.
    utterance *utt = zdur_corpus::sentence_utterance(v, "kona fer, og kona.", lex, &error);
    ASSERT_NE(utt, nullptr) << error;
    std::vector<espeak_render::Word> words = zdur_corpus::render_words(utt);
    std::vector<espeak_render::Word> want = {{"pau"},
                                             {"k", "oo1", "n", "a"},
                                             {"f", "ee1", "r"},
                                             {"pau"},
                                             {"o", "gh"},  // unstressed
                                             {"k", "oo1", "n", "a"},
                                             {"pau"}};
    EXPECT_EQ(words, want);
    // The head of the Phrase relation is the phrase that ends at the comma, and its name is "B".
    EXPECT_STREQ(path_string(utterance_relation(utt, "Phrase")->head, "name"), "B");
    utterance_delete(utt);

    // A word that the lexicon lacks yields no utterance at all, and the error must name that word.
    EXPECT_EQ(zdur_corpus::sentence_utterance(v, "kona xyz.", lex, &error), nullptr);
    EXPECT_NE(error.find("xyz"), std::string::npos);
    unregister_voice(v);
}

// A recorded corpus: label files made from the voice's own segments with
// durations that follow simple rules, one of them not matching its text.
TEST(DurationCorpus, TrainsOnLabelFiles) {
    TempDir d;
    const char *texts[] = {"Hvar er hún?",  "Kona fer heim.",      "Hún kom í gær, og fór.",
                           "Er hún heima?", "Við förum á morgun.", "Kaffi eða te?"};
    voice *v = voice_without_database();
    // The counter runs on across the rounds, so the four rounds of six texts become u0 to u23 and
    // no pair of files overwrites another.
    int n = 0;
    for (int round = 0; round < 4; ++round) {
        for (const char *t : texts) {
            // The builder gets the text in Latin-9, while the .txt file below keeps the bytes of
            // the source literal.
            utterance *utt = lumi_host::build_utterance(v, latin9(t).c_str());
            std::string lab;
            for (item *s = utterance_relation(utt, "Segment")->head; s; s = item_next(s)) {
                std::string name = path_string(s, "name");
                bool vowel = std::strcmp(path_string(s, "ph_vc"), "+") == 0;
                int stress = path_int(s, "R:SylStructure.parent.stress");
                // The pause test comes first, then the vowel test: "pau" gets 0.2 s, a stressed
                // vowel 0.14 s, an unstressed vowel 0.07 s and a consonant 0.05 s. The tree has to
                // find this rule again.
                double sec = name == "pau" ? 0.2 : vowel ? (stress ? 0.14 : 0.07) : 0.05;
                lab += name + " " + std::to_string(sec) + "\n";
            }
            utterance_delete(utt);
            std::string base = "u" + std::to_string(n++);
            d.write(base + ".txt", t);
            d.write(base + ".lab", lab);
        }
    }
    d.write("bad.txt", "Kona fer.");
    // These labels cannot match the segments of "Kona fer.", so this pair is the one counted as
    // skipped below.
    d.write("bad.lab", "pau 0.05\nx 0.1\n");
    // The voice goes after the last utterance built from it has been deleted; training is given
    // just the directory.
    unregister_voice(v);

    zdur_corpus::Config c;
    c.labels_dir = d.path();
    c.held_out = 0.25;
    // The corpus has six different short texts, so small leaves are allowed; otherwise few splits
    // would be possible.
    c.tree.min_leaf = 2;
    c.tree.min_gain = 0.01;
    zdur_corpus::Result r;
    std::string error;
    ASSERT_TRUE(zdur_corpus::train(c, &r, &error)) << error;
    // The mismatched pair is left out of this count: 4 rounds of 6 texts make 24.
    EXPECT_EQ(r.utterances, 24);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_GT(r.held_out_segments, 0u);
    // Vowel length follows stress, which the tree can ask: it beats the means
    // clearly (phones seen only in held-out sentences keep some error).
    EXPECT_LT(r.rmse_tree_ms, 0.5 * r.rmse_mean_ms);
    EXPECT_EQ(r.stats.size(), 47u);
}

}  // namespace
