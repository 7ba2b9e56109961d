// Feature paths in value and item mode.
#include "core/featpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utterance.h"
#include "core/val.h"
#include "host/utt.h"

using namespace lumi;

namespace {

// Returns the item it was given, so that an item can be created and named in one expression.
item *named(item *it, const char *name) {
    item_set_feature_string(it, "name", name);
    return it;
}

// Makes a new value on each call. Its text differs from the stored stress numbers, so a test can
// tell which of the two answered.
val *stress_function(item *) { return make_string_value("from-function"); }
// Stands for a function without an answer; path_value then gives the default value and not the
// stored feature.
val *null_function(item *) { return nullptr; }

// "Token": one token "1." with word daughters "einn" and "punktur"; a
// second word "og" outside "Token". "SylStructure": word -> syllables ->
// segments; "Segment" flat; "Syllable" flat.
class Paths : public ::testing::Test {
   protected:
    // Builds two words of two syllables with two segments each. The flat items are made first, and
    // their contents are then passed to the tree relations, so one word, syllable or segment has
    // the same features in each relation it belongs to. That sharing is what lets an "R:" step
    // cross from one relation to another.
    void SetUp() override {
        utt_ = utterance_new(nullptr);
        relation *token = utterance_add_relation(utt_, "Token");
        relation *word = utterance_add_relation(utt_, "Word");
        relation *syl = utterance_add_relation(utt_, "Syllable");
        relation *structure = utterance_add_relation(utt_, "SylStructure");
        segment_ = utterance_add_relation(utt_, "Segment");
        item *tok = named(relation_append(token, nullptr), "1.");
        item_set_feature_string(tok, "punc", ",");
        const char *words[] = {"einn", "og"};
        for (const char *w : words) {
            item *wi = named(relation_append(word, nullptr), w);
            // Compares pointers, not text: w is a copy of the array's own pointer, so this holds
            // for "einn" alone. "og" gets no parent in "Token", which the R:Token rows rely on.
            if (w == words[0]) item_append_daughter(tok, wi->contents);
            item *ws = relation_append(structure, wi->contents);
            for (int s = 0; s < 2; s++) {
                item *si = named(relation_append(syl, nullptr), s ? "s2" : "s1");
                // The first syllable gets stress 1 and syl_break 0, the second stress 0 and
                // syl_break 1, so a path that lands on the wrong syllable of a word reads a
                // different number.
                item_set_feature_int(si, "stress", s == 0);
                item_set_feature_int(si, "syl_break", s);
                item *ss = item_append_daughter(ws, si->contents);
                for (int p = 0; p < 2; p++) {
                    // Word, syllable index and segment index: "einn", 1 and 0 give "einn10".
                    std::string name = std::string(w) + std::to_string(s) + std::to_string(p);
                    names_.push_back(name);
                }
                for (int p = 0; p < 2; p++) {
                    item *seg = relation_append(segment_, nullptr);
                    // Both names of this syllable are already in names_, so size() - 2 + p picks
                    // them in order. For the second syllable of "einn" the size is 4, which gives
                    // indexes 2 and 3.
                    item_set_feature_string(seg, "name", names_[names_.size() - 2 + p].c_str());
                    item_append_daughter(ss, seg->contents);
                }
            }
        }
        first_word_ = word->head;
        second_word_ = word->tail;
    }
    void TearDown() override { utterance_delete(utt_); }

    utterance *utt_ = nullptr;
    relation *segment_ = nullptr;
    item *first_word_ = nullptr, *second_word_ = nullptr;
    // The eight segment names in the order of "Segment": einn00, einn01, einn10, einn11, og00,
    // og01, og10, og11.
    std::vector<std::string> names_;
};

TEST_F(Paths, ValueMode) {
    item *seg0 = segment_->head;      // einn00
    item *seg_last = segment_->tail;  // og11
    item *second_last = seg_last->prev;
    // Each row is a start item, a path and the expected answer as text; numbers are written in
    // decimal, and "0" is also how the default value reads. For example, from og11 the path
    // "R:SylStructure.parent.R:Syllable.pp.syl_break" goes up to the second syllable of "og",
    // crosses to "Syllable", steps back two to the second syllable of "einn" and reads 1.
    struct {
        const item *start;
        const char *path;
        const char *want;
    } rows[] = {
        {seg0, "name", "einn00"},
        {seg0, "n.name", "einn01"},
        {seg0, "nn.name", "einn10"},
        {seg_last, "p.name", "og10"},
        {seg_last, "pp.name", "og01"},
        {seg_last, "n.name", "0"},  // nothing after the last item
        {second_last, "nn.name", "0"},
        {seg0, "p.p.name", "0"},
        {seg0, "R:SylStructure.parent.name", "s1"},
        {seg0, "R:SylStructure.parent.stress", "1"},
        {seg_last, "R:SylStructure.parent.stress", "0"},
        {seg_last, "R:SylStructure.parent.parent.name", "og"},
        {seg_last, "R:SylStructure.parent.R:Syllable.pp.syl_break", "1"},
        {seg_last, "R:SylStructure.parent.R:Syllable.p.syl_break", "0"},
        {first_word_, "R:Token.parent.punc", ","},
        {second_word_, "R:Token.parent.punc", "0"},  // not in "Token"
        {first_word_, "R:SylStructure.daughtern.daughter.name", "einn10"},
        {first_word_, "R:SylStructure.daughter.daughtern.name", "einn01"},
        {seg0, "x.name", "einn00"},                  // no step: skipped
        {seg0, "R.SylStructure:parent:name", "s1"},  // "." and ":" alike
        {seg0, "missing", "0"},
        {seg0, "", "0"},
        {seg0, "R:Nowhere.name", "0"},
        {nullptr, "name", "0"},
    };
    for (const auto &r : rows) {
        // No feature function is installed in this test, so each answer is a stored value or the
        // shared default, and there is no fresh value to release.
        val *v = path_value(r.start, r.path);
        ASSERT_NE(v, nullptr) << r.path;
        EXPECT_EQ(std::string(value_type_name(v->type)) == "string"
                      ? value_as_string(v)
                      : std::to_string(value_as_int(v)),
                  r.want)
            << r.path;
    }
    // The same pointer, not just an equal value: callers can recognise a failed path by comparing
    // addresses.
    EXPECT_EQ(path_value(seg_last, "n.name"), path_default_value());
    // A hold of -1 keeps the shared default apart from a fresh value, whose hold is 0 and which
    // the caller must release.
    EXPECT_EQ(path_default_value()->hold, -1);
    EXPECT_STREQ(path_string(seg0, "R:SylStructure.parent.parent.name"), "einn");
    EXPECT_EQ(path_int(seg0, "R:SylStructure.parent.stress"), 1);
    // Six steps from einn00 reach og10, still inside the relation. The answer is 0 because stress
    // is set on syllables and not on segments.
    EXPECT_EQ(path_int(seg0, "n.n.n.n.n.n.stress"), 0);
}

TEST_F(Paths, ItemMode) {
    item *seg0 = segment_->head;
    item *first_structure = item_in_relation(first_word_, "SylStructure");
    // In item mode every component is a step and no feature name ends the path, so an empty path
    // stays on the start item. In value mode the same path gives the default value.
    EXPECT_EQ(path_item(seg0, ""), seg0);
    EXPECT_EQ(path_item(seg0, "n"), seg0->next);
    // The word is at the top of "SylStructure". Its parent in "Token" is not seen from here,
    // because steps stay in the current relation until an "R:" step changes it.
    EXPECT_EQ(path_item(first_structure, "parent"), nullptr);
    EXPECT_EQ(path_item(seg0, "R:SylStructure.parent.parent"), first_structure);
    // The climb ends on the word's item in "SylStructure"; "R:Word" then finds the item in "Word"
    // with the same contents, which is first_word_ itself.
    EXPECT_EQ(path_item(seg0, "R:SylStructure.parent.parent.R:Word"), first_word_);
    // The last syllable of the word, in "SylStructure".
    item *last_syl = path_item(seg0, "R:SylStructure.parent.parent.daughtern");
    EXPECT_EQ(last_syl, item_last_daughter(first_structure));
    EXPECT_EQ(path_item(seg0, "R"), nullptr);  // relation name empty
    EXPECT_EQ(path_item(seg0, "R:Token"), nullptr);
    EXPECT_EQ(path_item(nullptr, ""), nullptr);
    // Once "n" has left the list there is no item to step back from, so "p" cannot return to the
    // tail.
    EXPECT_EQ(path_item(segment_->tail, "n.p"), nullptr);
}

TEST_F(Paths, FeatureFunctionsTakePrecedence) {
    item *syl = path_item(segment_->head, "R:SylStructure.parent");
    // This syllable also has a stored stress of 1, which the function must hide.
    featureset_set_ffunc(utt_->ffuncs, "stress", stress_function);
    val *v = path_value(syl, "stress");
    EXPECT_STREQ(value_as_string(v), "from-function");
    EXPECT_EQ(v->hold, 0);  // fresh: the caller releases it
    value_release(v);
    EXPECT_STREQ(path_string(segment_->head, "R:SylStructure.parent.name"), "s1");
    // The segment has a stored name, yet a null result gives the default: there is no falling back
    // to the stored feature.
    featureset_set_ffunc(utt_->ffuncs, "name", null_function);
    EXPECT_EQ(path_value(segment_->head, "name"), path_default_value());
    // The text "from-function" reads as the number 0, while the stored stress is 1, so the
    // function was asked here too.
    EXPECT_EQ(path_int(syl, "stress"), 0);  // its fresh result is not leaked
}

TEST_F(Paths, PreparedPathsAnswerAsPathValue) {
    // Every path asked of every item, prepared once and asked again and
    // again, gives path_value's answer: the same value for stored features
    // and shared constants, the same text for a function's fresh value.
    const char *paths[] = {
        "name", "n.name", "nn.name", "pp.name", "p.p.name", "R:SylStructure.parent.name",
        "R:SylStructure.parent.stress", "R:SylStructure.parent.R:Syllable.pp.syl_break",
        "R:Token.parent.punc", "R:SylStructure.daughtern.daughter.name", "x.name",
        "R.SylStructure:parent:name", "missing", "", "R:Nowhere.name", "n.", "R:", "R",
        "..name", "R..name", "name.", "R:SylStructure", "parent.daughter.stress"};
    // Installed before any path is prepared, so paths ending in "stress" give fresh values and the
    // others give stored values or constants. Both branches of the comparison below are therefore
    // reached.
    featureset_set_ffunc(utt_->ffuncs, "stress", stress_function);
    std::vector<item *> items;
    for (item *s = segment_->head; s; s = s->next) items.push_back(s);
    items.push_back(first_word_);
    items.push_back(second_word_);
    items.push_back(path_item(segment_->head, "R:SylStructure.parent"));
    // A null start must give the same answer through both ways as well.
    items.push_back(nullptr);
    for (const char *path : paths) {
        // One prepared path serves all items in both rounds, so an answer wrongly kept from one
        // item would show up at the next.
        prepared_path prepared;
        path_prepare(&prepared, path);
        for (int round = 0; round < 2; ++round) {
            for (const item *it : items) {
                val *want = path_value(it, path);
                val *got = prepared_path_value(&prepared, it);
                // Each of the two calls made its own value, so the pointers differ, only the texts
                // can be compared, and both must be released.
                if (want->hold == 0) {  // a function's fresh value
                    EXPECT_STREQ(value_as_string(got), value_as_string(want)) << path;
                    value_release(want);
                    value_release(got);
                } else {
                    EXPECT_EQ(got, want) << path;
                }
            }
        }
    }
    // A feature function added to another set is found when that set is met.
    prepared_path name;
    // The same prepared path is used on this utterance, then on another whose function set has
    // "name", then on this one again. The function must count only for items of the other
    // utterance.
    path_prepare(&name, "name");
    EXPECT_STREQ(value_as_string(prepared_path_value(&name, segment_->head)), "einn00");
    utterance *other = utterance_new(nullptr);
    relation *r = utterance_add_relation(other, "Segment");
    item *seg = named(relation_append(r, nullptr), "stored");
    featureset_set_ffunc(other->ffuncs, "name", null_function);
    EXPECT_EQ(prepared_path_value(&name, seg), path_default_value());
    EXPECT_STREQ(value_as_string(prepared_path_value(&name, segment_->head)), "einn00");
    utterance_delete(other);
    std::string too_long = std::string(145, 'x') + ".name";
    // The limit is checked when the path is prepared, before any item is involved.
    EXPECT_EXIT(path_prepare(&name, too_long.c_str()), ::testing::ExitedWithCode(255),
                "fatal: feature path too long");
}

TEST_F(Paths, PathLengthLimit) {
    // 149 bytes: one component that is no step, then the feature name.
    std::string ok = std::string(144, 'x') + ".name";
    ASSERT_EQ(ok.size(), 149u);
    EXPECT_STREQ(path_string(segment_->head, ok.c_str()), "einn00");
    std::string dotted;
    // The limit counts bytes and not components, so 72 components in a path this short are
    // accepted.
    for (int k = 0; k < 72; k++) dotted += "x.";
    dotted += "name";  // 148 bytes, 72 skipped components
    EXPECT_STREQ(path_string(segment_->head, dotted.c_str()), "einn00");
    std::string too_long = std::string(145, 'x') + ".name";
    // One byte more than the longest accepted path, to fix the exact boundary for both modes.
    ASSERT_EQ(too_long.size(), 150u);
    EXPECT_EXIT(path_value(segment_->head, too_long.c_str()), ::testing::ExitedWithCode(255),
                "fatal: feature path too long");
    EXPECT_EXIT(path_item(segment_->head, too_long.c_str()), ::testing::ExitedWithCode(255),
                "fatal: feature path too long");
}

TEST_F(Paths, NonFunctionInTheFunctionSetEndsTheProcess) {
    // The function set is searched before the stored features, so this int is met first and the
    // segment's stored name cannot answer in its place.
    featureset_set_int(utt_->ffuncs, "name", 1);
    EXPECT_EXIT(path_value(segment_->head, "name"), ::testing::ExitedWithCode(255),
                "VAL: tried to access ffunc in 1 type val");
    EXPECT_EXIT(path_string(segment_->head, "R:SylStructure.parent.stress"),
                ::testing::ExitedWithCode(255), "^$");  // an int is not a text
}

}  // namespace
