// The reference host's tokenizer and its calls into the voice.
#include "host/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utterance.h"
#include "core/val.h"
#include "lang/latin9_literal.h"
#include "lang/token_features.h"
#include "lang/tokentowords.h"
#include "support/voxdb_fixtures.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

// Cuts text with the sets used when there are no voice features and writes each token as name,
// bar, punctuation, so one string shows both.
std::vector<std::string> cut(const char *text) {
    token_relation tokens;
    tokenize_text(tokens.get(), text, voice_token_sets(nullptr));
    std::vector<std::string> out;
    for (item *it : tokens.items()) {
        // "punc" has to be present even when nothing was split off, as for "a" in "a  b,c".
        EXPECT_TRUE(item_has_feature(it, "punc"));
        out.push_back(std::string(token_name(it)) + "|" + token_punc(it));
    }
    return out;
}

TEST(HostTokenizer, CutsAtWhiteSpaceAndSplitsPostpunctuation) {
    using v = std::vector<std::string>;
    EXPECT_EQ(cut(L9("Halló, heimur. ")), (v{L9("Halló|,"), "heimur|."}));
    // Two spaces make one cut, not an empty token, and the comma stays because only marks at a
    // token's end are split off.
    EXPECT_EQ(cut("a  b,c"), (v{"a|", "b,c|"}));
    EXPECT_EQ(cut("(x) \"y\""), (v{"(x)|", "\"y\"|"}));  // no prepunctuation, no symbols
    // 0xA0 is the no-break space of Latin-9 and cuts like a blank. The literal is in two pieces
    // because c and d would be read as more hex digits of the escape.
    EXPECT_EQ(cut("ab\xa0"
                  "cd"),
              (v{"ab|", "cd|"}));
    // A token of nothing but marks keeps the first as its name, so the name is not left empty.
    EXPECT_EQ(cut("..."), (v{".|.."}));
    EXPECT_EQ(cut(L9("hvað?!")), (v{L9("hvað|?!")}));
    EXPECT_EQ(cut(""), v{});
    EXPECT_EQ(cut(" \t\n"), v{});
}

TEST(HostTokenizer, SetsComeFromTheVoice) {
    features *voice = featureset_new();
    featureset_set_string(voice, "text_postpunctuation", "!");
    // The voice's "!" replaces the default marks instead of adding to them, and the two sets it
    // does not give come out as empty strings, not null.
    token_sets sets = voice_token_sets(voice);
    EXPECT_STREQ(sets.postpunctuation, "!");
    EXPECT_STREQ(sets.prepunctuation, "");
    EXPECT_STREQ(sets.singlechar, "");
    featureset_delete(voice);
    EXPECT_STREQ(voice_token_sets(nullptr).postpunctuation, ".,:;!?");
}

TEST(HostTokenizer, ReadsEachTokenWordsFirstThenBoundary) {
    features *voice = featureset_new();
    featureset_set(voice, "tokentowords_func",
                   make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(tokentowords_func)));
    featureset_set(voice, "sentence_boundary_func",
                   make_typed_value(VT_ITEMFUNC, reinterpret_cast<void *>(sentence_boundary_func)));
    token_relation tokens;
    tokenize_text(tokens.get(), L9("Kemur hann?^ Já."), voice_token_sets(voice));
    std::vector<std::string> seen;
    // The callback runs after both readers, so it sees the token as tokentowords_func left it:
    // "hann?^" arrives as "hann" with "?" and boundary 1.
    read_tokens(tokens.get(), voice_token_readers(voice), [&](item *it, val *words, int boundary) {
        std::string line = std::string(token_name(it)) + "|" + token_punc(it) + "|" +
                           std::to_string(boundary) + "|";
        for (val *c = words; c; c = list_tail(c)) line += value_as_string(list_head(c));
        seen.push_back(line);
    });
    // The marks have become the token's "?" before the boundary test.
    EXPECT_EQ(seen, (std::vector<std::string>{"Kemur||0|kemur", "hann|?|1|hann", L9("Já|.|1|já")}));
    featureset_delete(voice);
}

TEST(HostTokenizer, RegisteredVoiceSuppliesSetsAndReaders) {
    std::string dir = lumi_test::temp_dir("tokenizer_voice");
    lumi_test::write_db(lumi_test::complete_writer(), lumi_test::voice_db_path(dir));
    voice *v = register_voice(dir.c_str());
    ASSERT_NE(v, nullptr);
    token_readers readers = voice_token_readers(v->features);
    EXPECT_EQ(readers.tokentowords, tokentowords_func);
    EXPECT_EQ(readers.sentence_boundary, sentence_boundary_func);
    token_relation tokens;
    tokenize_text(tokens.get(), L9("Árið 1984."), voice_token_sets(v->features));
    std::vector<std::string> seen;
    read_tokens(tokens.get(), readers, [&](item *it, val *words, int boundary) {
        std::string line = std::string(token_name(it)) + "|" + std::to_string(boundary) + "|";
        // A space follows each word, so the five words read from 1984 can be told apart.
        for (val *c = words; c; c = list_tail(c))
            line += std::string(value_as_string(list_head(c))) + " ";
        seen.push_back(line);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{L9("Árið|0|árið "),
                                              L9("1984|1|nítján hundruð áttatíu og fjögur ")}));
    unregister_voice(v);
}

TEST(HostTokenizer, MissingReadersGiveNoWords) {
    token_relation tokens;
    tokenize_text(tokens.get(), "a b", voice_token_sets(nullptr));
    // Counts the callbacks, since the checks inside would also pass if none ran: tokens are handed
    // over even without readers.
    int calls = 0;
    read_tokens(tokens.get(), voice_token_readers(nullptr), [&](item *, val *words, int boundary) {
        EXPECT_EQ(words, nullptr);
        EXPECT_EQ(boundary, 0);
        ++calls;
    });
    EXPECT_EQ(calls, 2);
}

}  // namespace
