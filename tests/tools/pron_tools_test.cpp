// The lexicon compiler and the letter-to-sound trainer: their committed
// output is what they make from the committed data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compound_learn.h"
#include "lexicon_compile.h"
#include "lts_train.h"
#include "pron_dict.h"
#include "support/pron_dictionary.h"

namespace {

using namespace lumi_pron;

// Root of the source tree, set by the build, so the committed data files are found from whatever
// directory the test runs in.
const std::string kSource = LUMI_SOURCE_DIR;
using lumi_test::pron_dictionary;

TEST(LexiconCompiler, CommittedTablesAreWhatTheCompilerMakes) {
    const CompiledLexicon lex = compile_lexicon(pron_dictionary());
    // The whole generated source is compared as text, so a change to the dictionary or the
    // compiler needs the data file regenerated with it.
    EXPECT_EQ(lexicon_source(lex, "is_lex"), read_file(kSource + "/lang/data/is_lex_data.cpp"))
        << "regenerate with lumi-lexicon-compiler (docs/pronunciation.md)";
}

TEST(LexiconCompiler, PiecesAndEntryAreaFollowTheLayout) {
    // The escape \341 is a acute in Latin-9. An octal escape ends after three digits, so the t
    // that follows stays a letter of its own.
    const std::vector<PronEntry> entries = {
        {"b\341tur", {"b", "au", "d", "ue", "r"}}, {"at", {"a", "d"}}, {"ata", {"aa", "d", "a"}}};
    const CompiledLexicon lex = compile_lexicon(entries);
    EXPECT_EQ(lex.entry_count, 3);
    EXPECT_EQ(lex.phone_names[0], "_epsilon_");
    // Codes 0 and 255 carry no phone sequence because the entry area uses those byte values
    // itself, 0x00 at its two ends and 0xFF as a separator.
    EXPECT_EQ(lex.phone_sequences[0], "");
    EXPECT_EQ(lex.phone_sequences[255], "");
    ASSERT_FALSE(lex.area.empty());
    EXPECT_EQ(lex.area.front(), 0x00);
    EXPECT_EQ(lex.area.back(), 0x00);
    int separators = 0;
    for (uint8_t b : lex.area) separators += b == 0xFF;
    // Three entries give three 0xFF bytes, so a code of 255 among the phones would upset this
    // count.
    EXPECT_EQ(separators, 3);
}

TEST(LexiconCompiler, FewestPiecesCoverAString) {
    const std::vector<std::string> pieces = {"a", "b", "c", "ab", "abc", "bc"};
    // Codes are the piece's index plus the base 1. The string splits as abc and ab, at indexes 4
    // and 3, giving 5 and 4; starting with the shorter ab would take three pieces.
    EXPECT_EQ(encode_with_pieces("abcab", pieces, 1), (std::vector<uint8_t>{5, 4}));
    // No piece holds d, so the string can't be covered, and the encoder throws instead of leaving
    // the phone out.
    EXPECT_THROW(encode_with_pieces("abd", pieces, 1), std::runtime_error);
    const auto chosen = choose_pieces({"abcabc", "abcab", "xabc"}, 10, 6);
    EXPECT_LE(chosen.size(), 10u);
    // The sequence abc occurs four times in the three strings, so it has to be among the pieces
    // chosen.
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), "abc"), chosen.end());
}

TEST(LexiconCompiler, DuplicateWordsAreRejected) {
    // The second entry has other phones for the same word; the compiler refuses it and doesn't
    // pick one of the two.
    EXPECT_THROW(compile_lexicon({{"at", {"a", "d"}}, {"at", {"aa", "d"}}}), std::runtime_error);
}

TEST(PhoneMapping, ContextRowsWinOverSingleSymbols) {
    const PhoneMapping m = load_phone_mapping(lumi_test::pron_mapping_path());
    // Before j the symbol ei adds no second j, while before t in the next case it gives both e and
    // j.
    EXPECT_EQ(m.map("s ei j a"), (std::vector<std::string>{"s", "e", "j", "a"}));
    EXPECT_EQ(m.map("s ei t"), (std::vector<std::string>{"s", "e", "j", "d"}));
    EXPECT_EQ(m.map("a v r E k"), (std::vector<std::string>{"a", "v", "r", "e", "g"}));
    // Here N turns into ni in front of c; the voiceless J_0 in the next case becomes ngh in the
    // same place.
    EXPECT_EQ(m.map("t_h ei N c i"), (std::vector<std::string>{"t", "e", "j", "ni", "cj", "i"}));
    EXPECT_EQ(m.map("p au J_0 c I"), (std::vector<std::string>{"b", "a", "w", "ngh", "cj", "ih"}));
    // An unknown symbol throws, so a gap in the mapping table can't silently shorten a
    // pronunciation.
    EXPECT_THROW(m.map("a Q"), std::runtime_error);
}

TEST(PhoneMapping, EveryDictionaryPhoneIsAVoicePhone) {
    // The list is written out here and not taken from the voice. It leaves out pau, so silence
    // inside a dictionary word would fail as well.
    const std::vector<std::string> voice = {
        "a",  "aa", "b",  "c",   "cj", "cs", "d",   "dh",  "e",  "ee",  "f",  "g",
        "gh", "hh", "hx", "i",   "ih", "ii", "iih", "j",   "k",  "l",   "lh", "m",
        "mh", "n",  "ng", "ngh", "nh", "ni", "o",   "oe",  "oo", "ooe", "p",  "r",
        "rh", "s",  "t",  "th",  "u",  "ue", "uu",  "uue", "v",  "w"};
    for (const PronEntry &e : pron_dictionary())
        for (const std::string &p : e.phones)
            ASSERT_NE(std::find(voice.begin(), voice.end(), p), voice.end())
                << p << " in " << latin9_to_utf8(e.word);
}

TEST(Latin9, ConvertsBothWays) {
    EXPECT_EQ(utf8_to_latin9("þú"), "\376\372");
    // The euro sign is one of the places where Latin-9 differs from Latin-1, so this tells the two
    // apart.
    EXPECT_EQ(utf8_to_latin9("€"), "\244");
    EXPECT_EQ(latin9_to_utf8("\376\244"), "þ€");
    EXPECT_THROW(utf8_to_latin9("日"), std::runtime_error);
    // A lone 0xC3 is the first byte of a two-byte UTF-8 sequence with its second byte missing.
    EXPECT_THROW(utf8_to_latin9("\xC3"), std::runtime_error);
}

TEST(LtsTrainer, CommittedTreesAreWhatTheTrainerMakes) {
    const LtsModel model = train_lts(pron_dictionary());
    EXPECT_EQ(lts_source(model, "is_lex_lts"),
              read_file(kSource + "/lang/data/is_lex_lts_data.cpp"))
        << "regenerate with lumi-lts-trainer (docs/pronunciation.md)";
}

TEST(LtsTrainer, SmallInputTrainsTheSameTreesTwiceAndLearnsIt) {
    std::vector<PronEntry> small;
    // Every 40th entry keeps the training short and still spreads the sample over the dictionary.
    for (size_t i = 0; i < pron_dictionary().size(); i += 40) small.push_back(pron_dictionary()[i]);
    const LtsModel a = train_lts(small), b = train_lts(small);
    // Training must be repeatable to the byte, or the comparison with the committed trees would
    // fail at random.
    EXPECT_EQ(lts_source(a, "x"), lts_source(b, "x"));
    const lts_rules rules = a.rules();
    const LtsScore s = score_lts(rules, small);
    // The score is taken on the training words themselves, so it shows that the trees learned
    // their input, not how they do on new words.
    EXPECT_GT(s.word_accuracy(), 0.7);
    // Pairs of phones from one letter: x gives g-s, \341 (a acute) a vowel and w.
    EXPECT_NE(std::find(a.outputs.begin(), a.outputs.end(), "g-s"), a.outputs.end());
    EXPECT_NE(std::find(a.outputs.begin(), a.outputs.end(), "aa0-w"), a.outputs.end());
}

TEST(LtsTrainer, NodesAreNumberedFromTheirRoot) {
    // The letter a gives a at the start of aba but aa between two b's, so the tree for it needs a
    // question about its neighbours.
    const LtsModel model = train_lts({{"aba", {"a", "b", "a"}},
                                      {"abb", {"a", "b"}},
                                      {"bab", {"b", "aa", "b"}},
                                      {"ba", {"b", "aa"}}});
    // There are three letters more than roots, which fits the three entries that stand before a in
    // the letter table.
    ASSERT_EQ(model.roots.size(), 36u);
    ASSERT_EQ(model.letters.size(), 39u);
    EXPECT_EQ(model.letters[3], "a");
    EXPECT_EQ(model.outputs[0], "epsilon");
    for (size_t l = 0; l < model.roots.size(); ++l) {
        const uint32_t root = model.roots[l];
        // A tree's nodes run from its root up to the next letter's root; the last tree ends with
        // the node array.
        const uint32_t end = l + 1 < model.roots.size() ? model.roots[l + 1]
                                                        : static_cast<uint32_t>(model.nodes.size());
        for (uint32_t n = root; n < end; ++n) {
            const lts_node &node = model.nodes[n];
            // In a leaf the letter field holds an index into the outputs and there are no branches
            // to check.
            if (node.position == LTS_LEAF) {
                EXPECT_LT(node.letter, model.outputs.size());
                continue;
            }
            EXPECT_LT(node.position, 8);
            // Branches are 16-bit offsets from the tree's root, low byte first, so bytes 2 and 1
            // mean root + 258. They must stay inside the same tree.
            EXPECT_LT(root + (node.yes[0] | node.yes[1] << 8), end);
            EXPECT_LT(root + (node.no[0] | node.no[1] << 8), end);
        }
    }
    const lts_rules rules = model.rules();
    // The finished rules are run on two training words, which checks that the numbering tested
    // above is also what the reader follows.
    EXPECT_EQ(lts_phones(rules, "aba"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(lts_phones(rules, "bab"), (std::vector<std::string>{"b", "aa", "b"}));
}

}  // namespace

namespace {

TEST(CompoundLearner, CommittedTablesAreWhatTheLearnerMakes) {
    // Learning uses the full dictionary, as for the other committed tables, so a changed entry can
    // alter this file too.
    const lumi_pron::CompoundData data = lumi_pron::learn_compound_data(pron_dictionary());
    EXPECT_EQ(lumi_pron::compound_source(data, "is_lex_compound"),
              read_file(kSource + "/lang/data/is_lex_compound_data.cpp"))
        << "regenerate with lumi-compound-learner (docs/pronunciation.md)";
}

}  // namespace
