// Feature functions, shared count values and the word classes of "gpos".
#include "unitsel/ffuncs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "support/prosody_fixture.h"
#include "unitsel/phoneset.h"
#include "unitsel/word_classes.h"

using namespace lumi;

namespace {

// Counts are handed out as shared values that stop at 19, and a negative count lands on 19 too,
// not on 0. So "19" can mean nineteen, more than nineteen, or no valid count.
TEST(CountValues, SharedStringsAndIntsCapAtNineteen) {
    struct Case {
        // The width matters for the last case: 1LL << 40 has all zeros in its low 32 bits, so
        // narrowing it to 32 bits before the cap would give "0" instead of "19".
        int64_t n;
        const char *text;
        int32_t i;
    } cases[] = {{0, "0", 0},    {1, "1", 1},      {9, "9", 9},
                 {19, "19", 19}, {20, "19", 19},   {25, "19", 19},
                 {-1, "19", 19}, {-100, "19", 19}, {1LL << 40, "19", 19}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        val *s = count_string(c.n);
        EXPECT_EQ(s->type, VT_STRING);
        // Shared values carry a hold of -1, unlike the freshly made float in the SegmentDuration
        // test, which starts at 0.
        EXPECT_EQ(s->hold, -1);
        EXPECT_STREQ(s->v.s, c.text);
        val *i = count_int(c.n);
        EXPECT_EQ(i->type, VT_INT);
        EXPECT_EQ(i->hold, -1);
        EXPECT_EQ(i->v.i, c.i);
    }
    // The same value every time: shared, not copied.
    EXPECT_EQ(count_string(3), count_string(3));
    // Pointers are compared here, so a capped count must be the very object used for 19, not
    // another value with the same text.
    EXPECT_EQ(count_string(40), count_string(19));
    // Flags reuse the count strings for 1 and 0, so a flag and a count of the same text are one
    // object.
    EXPECT_EQ(flag_value(true), count_string(1));
    EXPECT_EQ(flag_value(false), count_string(0));
    EXPECT_STREQ(empty_string_value()->v.s, "");
}

// A word is looked up by its exact bytes, and one that no class lists gets the label "content".
// gpos_label gives the plain text and gpos_value the shared string value; both must agree for each
// case.
TEST(Gpos, WordClasses) {
    struct Case {
        const char *word;
        const char *label;
    } cases[] = {
        // first and last word of every class, and some in between
        {"af", "in"},
        {"úr", "in"},
        {"andspænis", "in"},
        {"nálægt", "in"},
        {"að", "in"},
        {"hvar", "wp"},
        {"hvað", "wp"},
        {"þegar", "wp"},
        {"hvílíkur", "wp"},
        {"hin", "det"},
        {"þær", "det"},
        {"það", "det"},
        {"hana", "pps"},
        {"þú", "pps"},
        {"ég", "pps"},
        {"minn", "pps$"},
        {"þínuþ", "pps$"},
        {"sínus", "pps$"},
        {"minni", "pps$"},
        {"mun", "md"},
        {"skylduð", "md"},
        {"ef", "cc"},
        {"og", "cc"},
        {"eða", "cc"},
        {"þótt", "cc"},
        {"er", "aux"},
        {"væruð", "aux"},
        {"sé", "aux"},
        // outside the table: case, prefixes and extensions do not match
        {"hús", "content"},
        {"Og", "content"},
        {"o", "content"},
        {"ogg", "content"},
        {"hvaðan", "content"},
        {"", "content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        // The literals in the table are UTF-8, while the class lists hold the voice's single-byte
        // encoding, so each word is converted before the lookup. The string is kept in a local
        // because c_str() is used by two calls.
        std::string w = prosody_test::latin9(c.word);
        EXPECT_STREQ(gpos_label(w.c_str()), c.label);
        val *v = gpos_value(w.c_str());
        EXPECT_EQ(v->type, VT_STRING);
        EXPECT_EQ(v->hold, -1);
        EXPECT_STREQ(v->v.s, c.label);
    }
    // A null word is accepted and answers like the empty one in the table above.
    EXPECT_STREQ(gpos_label(nullptr), "content");
    // UTF-8 bytes are not the voice's encoding.
    EXPECT_STREQ(gpos_label("hvað"), "content");
}

TEST(Gpos, FirstByteIndexGivesTheFirstClassListingTheWord) {
    // Every listed word, and each with a byte added or taken away, against
    // the classes searched in order.
    auto by_search = [](const std::string &word) {
        // The order of the classes decides: if two classes listed the same word, the lower index
        // would win. word_class_of has to keep that order however it narrows the search.
        for (int c = 0; c < kWordClassCount; ++c)
            for (const char *const *w = kWordClasses[c].words; *w != nullptr; ++w)
                if (word == *w) return c;
        // One past the last class index stands for "not listed", the same result word_class_of
        // must give.
        return kWordClassCount;
    };
    // Counted so that the check after the loops fails if the class lists are empty or end early;
    // otherwise the test would pass without comparing anything.
    int listed = 0;
    // Each listed word is tried in five forms: "og" gives "og", "oga", "g", "o" and "xog". The
    // listed words must not be empty, since substr(1) on an empty string throws std::out_of_range.
    // A one-byte word shortens to "", which is a valid probe.
    for (const word_class &wc : kWordClasses)
        for (const char *const *w = wc.words; *w != nullptr; ++w, ++listed)
            for (const std::string &word :
                 {std::string(*w), std::string(*w) + "a", std::string(*w).substr(1),
                  std::string(*w).substr(0, std::strlen(*w) - 1), std::string("x") + *w})
                EXPECT_EQ(word_class_of(word.c_str()), by_search(word)) << word;
    EXPECT_GT(listed, 200);
    EXPECT_EQ(word_class_of(""), kWordClassCount);
}

using prosody_test::TestUtt;

// Two phrases: "kona fer," (B) and "hús og banki." (BB).
// Syllables: 0 ko(1) 1 na 2 fer(1) | 3 hús(1) 4 og 5 ban(1) 6 ki
void two_phrases(TestUtt &u) {
    // A digit after a vowel gives the syllable's stress, " - " parts the syllables of a word, and
    // the optional third string is the punctuation. Words are numbered through both phrases: 0
    // kona, 1 fer, 2 hús, 3 og, 4 banki. The index numbers in the tests below depend on this
    // layout.
    u.phrase("B", {{"kona", "k oo1 - n a"}, {"fer", "f ee1 r", ","}});
    u.phrase("BB", {{"hús", "hh uu1 s"}, {"og", "o gh"}, {"banki", "b a1 w - ngh cj ih", "."}});
}

TEST(FeatureFunctions, RegisteredInTableOrder) {
    std::vector<std::string> names;
    // The table has no stored length; an entry with a null name ends it.
    for (const feature_function_entry *e = voice_feature_functions(); e->name != nullptr; ++e) {
        EXPECT_NE(e->fn, nullptr) << e->name;
        names.push_back(e->name);
    }
    // An assertion that stops the test, because the fixed indexes below, up to 49, would read past
    // the end of a shorter list.
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names.front(), "ph_vc");
    EXPECT_EQ(names[8], "word_num_syls");
    EXPECT_EQ(names[18], "accented");
    EXPECT_EQ(names[33], "last_accent");
    EXPECT_EQ(names[47], "language_code");
    EXPECT_EQ(names[48], "gpos");
    EXPECT_EQ(names[49], "ph_vcar");
    // A set drops duplicates, so a size of 50 proves that no name is registered twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 50u);
}

TEST(FeatureFunctions, PhoneFeatureNamesAnswerAsTheFunctions) {
    // The table's phone feature names, which the duration walk reads in place
    // of the function: each gives the function's own answer on every segment,
    // and exactly the "ph_" functions have one ("vcar" is no feature of the
    // phone set: "0" both ways).
    TestUtt u;
    two_phrases(u);
    const phoneset *ps = item_phoneset(u.segment(0));
    int with_feature = 0;
    for (const feature_function_entry *e = voice_feature_functions(); e->name != nullptr; ++e) {
        EXPECT_EQ(e->phone_feature != nullptr, std::strncmp(e->name, "ph_", 3) == 0) << e->name;
        if (e->phone_feature == nullptr) continue;
        ++with_feature;
        // The two results are compared as pointers, so the function and the direct phone set
        // lookup must return the same shared value, not just equal text.
        for (item *s : u.items("Segment"))
            EXPECT_EQ(e->fn(s), phone_feature(ps, path_string(s, "name"), e->phone_feature))
                << e->name << " " << path_string(s, "name");
    }
    // Makes sure the inner comparison really ran, for nine functions and not for none.
    EXPECT_EQ(with_feature, 9);
}

// syl_in and syl_out count the syllables before and after within the phrase, and ssyl_in and
// ssyl_out only the stressed ones, without the syllable itself. Syllable 6 has 3, 4 and 5 before
// it in its phrase, so syl_in is 3; of these 3 and 5 are stressed, so ssyl_in is 2.
TEST(FeatureFunctions, SyllableCountsAndBreaks) {
    TestUtt u;
    two_phrases(u);
    // ssyl_from and ssyl_to are distances to the nearest stressed syllable and, unlike the counts,
    // cross phrase boundaries. Syllable 2 ends the first phrase, so its ssyl_out is 0, yet its
    // ssyl_to is 1 because syllable 3 opens the next phrase with stress. With no stressed syllable
    // in that direction the answer is 0, as for ssyl_to of 5 and 6.
    struct Case {
        size_t syl;
        // Either a bare feature name or a path: "R:SylStructure.parent.word_break" goes from the
        // syllable up to its word and asks there, so both syllables of "kona" get the same answer.
        const char *path;
        const char *want;
    } cases[] = {
        {0, "syl_in", "0"},
        {1, "syl_in", "1"},
        {2, "syl_in", "2"},
        {3, "syl_in", "0"},
        {6, "syl_in", "3"},
        {0, "syl_out", "2"},
        {2, "syl_out", "0"},
        {3, "syl_out", "3"},
        {6, "syl_out", "0"},
        {0, "ssyl_in", "0"},
        {1, "ssyl_in", "1"},
        {2, "ssyl_in", "1"},
        {3, "ssyl_in", "0"},
        {4, "ssyl_in", "1"},
        {6, "ssyl_in", "2"},
        {0, "ssyl_out", "1"},
        {2, "ssyl_out", "0"},
        {3, "ssyl_out", "1"},
        {5, "ssyl_out", "0"},
        {0, "ssyl_from", "0"},
        {1, "ssyl_from", "1"},
        {2, "ssyl_from", "2"},
        {3, "ssyl_from", "1"},
        {6, "ssyl_from", "1"},
        {0, "ssyl_to", "2"},
        {1, "ssyl_to", "1"},
        {2, "ssyl_to", "1"},
        {4, "ssyl_to", "1"},
        {5, "ssyl_to", "0"},
        {6, "ssyl_to", "0"},
        {0, "syl_onsetsize", "1"},
        {4, "syl_onsetsize", "0"},
        {6, "syl_onsetsize", "2"},
        {0, "syl_codasize", "0"},
        {3, "syl_codasize", "1"},
        {5, "syl_codasize", "1"},
        {0, "syl_vowel", "oo"},
        {4, "syl_vowel", "o"},
        {6, "syl_vowel", "ih"},
        // the last word of a "BB" phrase: 4; of a "B" phrase: 3; inside a word: 0
        {6, "syl_break", "4"},
        {5, "syl_break", "0"},
        {2, "syl_break", "3"},
        {1, "syl_break", "1"},
        {4, "syl_break", "1"},
        {0, "syl_break", "0"},
        {0, "syl_final", "0"},
        {1, "syl_final", "1"},
        {0, "pos_in_word", "0"},
        {6, "pos_in_word", "1"},
        {0, "position_type", "initial"},
        {1, "position_type", "final"},
        {2, "position_type", "single"},
        {0, "sub_phrases", "0"},
        {3, "sub_phrases", "1"},
        {6, "sub_phrases", "1"},
        {0, "R:SylStructure.parent.word_break", "1"},
        {1, "R:SylStructure.parent.word_break", "1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TestUtt::value(u.syllable(c.syl), c.path), c.want)
            << "syllable " << c.syl << " " << c.path;
    }
    // word_break: 4 after the last word of "BB", 3 after "B", 1 inside.
    EXPECT_EQ(TestUtt::value(u.word(4), "word_break"), "4");
    EXPECT_EQ(TestUtt::value(u.word(1), "word_break"), "3");
    EXPECT_EQ(TestUtt::value(u.word(0), "word_break"), "1");
    EXPECT_EQ(TestUtt::value(u.word(3), "word_break"), "1");
}

// Being last in a phrase is not enough for a larger break: the phrase must also be named "B" or
// "BB". The only word of "X" gets 1, and so does a word that belongs to no phrase.
TEST(FeatureFunctions, WordBreakOfOtherPhrasesAndOfWordsOutsidePhrases) {
    TestUtt u;
    u.phrase("X", {{"kona", "k oo1 - n a"}});
    item *loose = u.builder().add_word(nullptr, "laus");
    EXPECT_EQ(TestUtt::value(u.word(0), "word_break"), "1");
    EXPECT_EQ(TestUtt::value(loose, "word_break"), "1");
}

// Segment 0 is a pause outside any syllable and shows the fallbacks: pos_in_syl gives "19", as
// count_string does for a negative count, position_type "single" and seg_onsetcoda "coda". In "n
// a" the n is onset, but the vowel itself counts as coda. The seg_onset_ and seg_coda_ features
// describe the whole syllable around the segment: 19 (ih) has a nasal onset through the ngh in
// "ngh cj ih".
TEST(FeatureFunctions, SegmentFeatures) {
    TestUtt u;
    two_phrases(u);
    // Segments: 0 pau, 1 k 2 oo 3 n 4 a 5 f 6 ee 7 r 8 pau 9 hh 10 uu 11 s 12 o 13 gh
    // 14 b 15 a 16 w 17 ngh 18 cj 19 ih 20 pau
    struct Case {
        size_t seg;
        const char *path;
        const char *want;
    } cases[] = {
        {1, "ph_vc", "-"},
        {2, "ph_vc", "+"},
        {2, "ph_vlng", "l"},
        {2, "ph_vheight", "4"},
        {2, "ph_vfront", "3"},
        {2, "ph_vrnd", "+"},
        {1, "ph_ctype", "p"},
        {1, "ph_cplace", "v"},
        {1, "ph_cvox", "-"},
        {2, "ph_vcar", "0"},
        {0, "ph_vc", "0"},
        {0, "ph_ctype", "0"},
        {1, "pos_in_syl", "0"},
        {18, "pos_in_syl", "1"},
        {19, "pos_in_syl", "2"},
        {0, "pos_in_syl", "19"},
        {0, "pos_in_word", "0"},
        {18, "pos_in_word", "1"},
        {1, "position_type", "initial"},
        {18, "position_type", "mid"},
        {19, "position_type", "final"},
        {0, "position_type", "single"},
        {1, "seg_onsetcoda", "onset"},
        {3, "seg_onsetcoda", "onset"},
        {4, "seg_onsetcoda", "coda"},
        {11, "seg_onsetcoda", "coda"},
        {16, "seg_onsetcoda", "coda"},
        {0, "seg_onsetcoda", "coda"},
        {4, "syl_final", "1"},
        {3, "syl_final", "0"},
        {10, "seg_coda_fric", "1"},
        {2, "seg_coda_fric", "0"},
        {9, "seg_onset_fric", "1"},
        {2, "seg_onset_fric", "0"},
        {10, "seg_coda_stop", "0"},
        {1, "seg_onset_stop", "0"},
        {3, "seg_onset_nasal", "1"},
        {2, "seg_onset_nasal", "0"},
        {15, "seg_coda_nasal", "0"},
        {19, "seg_onset_nasal", "1"},
        {6, "seg_coda_glide", "1"},
        {5, "seg_onset_glide", "0"},
        {2, "R:SylStructure.parent.parent.gpos", "content"},
        {12, "R:SylStructure.parent.parent.gpos", "cc"},
        {2, "R:SylStructure.parent.parent.word_num_syls", "2"},
        {19, "R:SylStructure.parent.syl_num_phones", "3"},
        {0, "word_num_syls", "0"},
        {1, "language_code", "0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TestUtt::value(u.segment(c.seg), c.path), c.want)
            << "segment " << c.seg << " " << c.path;
    }
    // Counts are integers for word_num_syls and syl_num_phones.
    val *n = path_value(u.word(0), "word_num_syls");
    EXPECT_EQ(n->type, VT_INT);
    // Checked by pointer: the two syllables of "kona" give the shared integer for 2, not a new
    // value.
    EXPECT_EQ(n, count_int(2));
    // Phone features are the phone set's shared values.
    EXPECT_EQ(path_value(u.segment(1), "ph_vc"), path_value(u.segment(3), "ph_vc"));

    // Set only after the table has run, since the case for language_code there expects "0" while
    // the utterance has no such feature.
    featureset_set_string(u.utt()->features, "language_code", "is-IS");
    EXPECT_EQ(TestUtt::value(u.segment(1), "language_code"), "is-IS");
}

// One matching phone anywhere in the onset or coda is enough, whatever stands beside it. The coda
// "r t" counts as glide because of the trill, and "m b" as nasal although a plosive follows.
TEST(FeatureFunctions, CodaWithTrillAndStopIsAGlideCoda) {
    TestUtt u;
    u.phrase("BB", {{"bart", "b a1 r t"}, {"lamb", "l a1 m b"}, {"ást", "aa1 s t"}});
    // Segments: 0 pau, 1 b 2 a 3 r 4 t, 5 l 6 a 7 m 8 b, 9 aa 10 s 11 t
    EXPECT_EQ(TestUtt::value(u.segment(4), "seg_coda_glide"), "1");
    EXPECT_EQ(TestUtt::value(u.segment(4), "seg_coda_stop"), "0");    // no phone has ctype "s"
    EXPECT_EQ(TestUtt::value(u.segment(5), "seg_onset_glide"), "1");  // lateral
    EXPECT_EQ(TestUtt::value(u.segment(5), "seg_coda_nasal"), "1");
    EXPECT_EQ(TestUtt::value(u.segment(9), "seg_coda_fric"), "1");
    EXPECT_EQ(TestUtt::value(u.segment(9), "seg_onset_fric"), "0");  // onset is empty
    EXPECT_EQ(TestUtt::value(u.syllable(2), "syl_codasize"), "2");
}

TEST(FeatureFunctions, PhraseCountsCapAtNineteen) {
    TestUtt u;
    // One stressed syllable per word, so words, syllables and stressed syllables all number 25 in
    // this phrase and pass the cap together.
    std::vector<prosody_test::Word> words(25, {"a", "aa1"});
    item *first = u.phrase("B", {{"kona", "k oo1 - n a"}, {"fer", "f ee1 r"}, {"hús", "hh uu1 s"}});
    item *big = u.phrase("BB", words);
    EXPECT_EQ(TestUtt::value(big, "phrase_num_words"), "19");
    EXPECT_EQ(TestUtt::value(big, "phrase_num_syls"), "19");
    EXPECT_EQ(TestUtt::value(first, "phrase_num_words"), "3");
    EXPECT_EQ(TestUtt::value(first, "phrase_num_syls"), "4");
    EXPECT_EQ(TestUtt::value(first, "num_phrases"), "2");
    EXPECT_EQ(TestUtt::value(big, "num_phrases"), "2");
    // A segment has no place in the Phrase relation, so there are no phrases to count from it and
    // the result is 0, whereas pos_in_phrase further down gives "19" in the same situation.
    EXPECT_EQ(TestUtt::value(u.segment(0), "num_phrases"), "0");
    EXPECT_EQ(TestUtt::value(u.word(3 + 20), "pos_in_phrase"), "19");  // 21st word
    EXPECT_EQ(TestUtt::value(u.word(3 + 20), "pos_in_utt"), "19");
    EXPECT_EQ(TestUtt::value(u.word(3 + 2), "pos_in_phrase"), "2");
    EXPECT_EQ(TestUtt::value(u.word(1), "pos_in_phrase"), "1");
    EXPECT_EQ(TestUtt::value(u.segment(0), "pos_in_phrase"), "19");  // not in Phrase
    // The first phrase has four syllables in its three words, so syllable 27 is the 24th of the
    // second phrase. The 23 before it are all stressed, and both counts cap at 19.
    EXPECT_EQ(TestUtt::value(u.syllable(3 + 24), "syl_in"), "19");
    EXPECT_EQ(TestUtt::value(u.syllable(3 + 24), "ssyl_in"), "19");
    EXPECT_EQ(TestUtt::value(u.syllable(3 + 24), "ssyl_from"), "1");
}

// A segment's duration is its own end minus the previous segment's end. The result may be null, a
// stored value, a shared value or a new one, and the steps below go through these in the order in
// which the ends get set.
TEST(FeatureFunctions, SegmentDuration) {
    TestUtt u(false);
    u.phrase("BB", {{"kona", "k oo1 - n a"}}, false);
    item *s0 = u.segment(0);
    item *s1 = u.segment(1);
    item *s2 = u.segment(2);
    // No "end" yet on the first segment: nothing, read as "0".
    EXPECT_EQ(ff_segment_duration(s0), nullptr);
    EXPECT_EQ(TestUtt::value(s0, "segment_duration"), "0");
    item_set_feature_float(s0, "end", 0.05f);
    item_set_feature_float(s1, "end", 0.13f);
    // The first segment: its own stored value.
    EXPECT_EQ(ff_segment_duration(s0), item_feature(s0, "end"));
    // A computed difference, here 0.13 - 0.05 = 0.08, is a new value.
    val *d = ff_segment_duration(s1);
    ASSERT_EQ(d->type, VT_FLOAT);
    // Nobody holds the new value yet, so the test releases it itself once it has read the float.
    EXPECT_EQ(d->hold, 0);
    EXPECT_FLOAT_EQ(d->v.f, 0.13f - 0.05f);
    value_release(d);
    // The previous segment has an end, this one not: "0".
    EXPECT_EQ(ff_segment_duration(s2), count_string(0));
    // Holding and releasing a shared or stored result leaves it intact.
    val *own = ff_segment_duration(s0);
    // The stored value still belongs to the segment's features, so a hold must be paired with its
    // release; the read below shows that the feature survived.
    value_release(value_hold(own));
    EXPECT_FLOAT_EQ(item_feature_float(s0, "end"), 0.05f);
}

// Punctuation belongs to the token, but only the last word made from it reports it. From "21." the
// word "tuttugu" gets the shared empty string and "og" gets ".", while a word without a token
// reads as "0".
TEST(FeatureFunctions, WordPunctuationOfWordsFromOneToken) {
    TestUtt u(false);
    lumi_host::UtteranceBuilder &b = u.builder();
    item *token = b.add_token("21.", ".");
    item *w1 = b.add_word(token, "tuttugu");
    item *w2 = b.add_word(token, "og");
    item *alone = b.add_word(nullptr, "einn");
    EXPECT_EQ(ff_word_punc(w1), empty_string_value());
    EXPECT_EQ(TestUtt::value(w1, "word_punc"), "");
    EXPECT_EQ(TestUtt::value(w2, "word_punc"), ".");
    EXPECT_EQ(TestUtt::value(alone, "word_punc"), "0");
}

// The stressed-syllable walks treat a missing "stress" as fatal, not as unstressed. Syllable 1 is
// asked, and the walk back reaches syllable 0, where the feature was dropped.
TEST(FeatureFunctions, StressWalksNeedStress) {
    TestUtt u(false);
    u.phrase("BB", {{"kona", "k oo1 - n a"}}, false);
    item *syl = u.syllable(1);
    // The feature set hangs on the item's contents, so dropping "stress" here also takes effect
    // for walks that reach the syllable through another relation.
    featureset_drop(item_in_relation(u.syllable(0), "Syllable")->contents->features, "stress");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test and the
    // second walk can be checked too. The empty pattern accepts any error output; only the exit
    // code 255 is tested.
    EXPECT_EXIT(path_value(syl, "ssyl_in"), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(path_value(syl, "ssyl_from"), ::testing::ExitedWithCode(255), "");
}

}  // namespace
