// Utterance records: navigation, item features, item_in_relation and the
// deletes, on utterances built with the host's record builder.
#include "core/utterance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/val.h"
#include "host/utt.h"

using namespace lumi;

namespace {

const char *name_of(const item *it) { return it ? item_feature_string(it, "name") : "(null)"; }

// Follows the next links from the given item to the end of its level. Started at a first daughter,
// it lists the daughters of one parent and does not descend.
std::vector<std::string> names(const item *first) {
    std::vector<std::string> out;
    for (const item *it = first; it; it = item_next(it)) out.push_back(name_of(it));
    return out;
}

// Returns the item so that creating and naming fit in one expression. The name is stored on the
// contents, so it shows in every relation that shares them.
item *named(item *it, const char *name) {
    item_set_feature_string(it, "name", name);
    return it;
}

// Two words in "Word"; in "SylStructure" each word has syllables with
// segments; "Segment" holds the same segment contents flat; "Syllable" the
// same syllable contents; "Token" one token with the first word as daughter.
class Utt : public ::testing::Test {
   protected:
    // Passing null to an append creates new contents, while passing existing contents makes a
    // second item that shares them. The named item is therefore made first in the flat relation,
    // and its contents are then hung into the tree.
    void SetUp() override {
        utt_ = utterance_new(nullptr);
        word_ = utterance_add_relation(utt_, "Word");
        syl_ = utterance_add_relation(utt_, "Syllable");
        sylstructure_ = utterance_add_relation(utt_, "SylStructure");
        segment_ = utterance_add_relation(utt_, "Segment");
        token_ = utterance_add_relation(utt_, "Token");
        // Indexed by word, syllable and segment. An empty string ends a syllable that has only two
        // segments, which gives 2 + 3 + 2 + 3 = 10 segments in all.
        const char *words[2][2][3] = {{{"g", "o:", ""}, {"D", "a", "n"}},
                                      {{"t", "ai", ""}, {"n", "I", "n"}}};
        const char *word_names[] = {"góðan", "daginn"};
        for (int w = 0; w < 2; w++) {
            item *wi = named(relation_append(word_, nullptr), word_names[w]);
            item *ws = relation_append(sylstructure_, wi->contents);
            for (int s = 0; s < 2; s++) {
                item *si = named(relation_append(syl_, nullptr), "syl");
                item *ss = item_append_daughter(ws, si->contents);
                for (int p = 0; p < 3 && words[w][s][p][0]; p++) {
                    item *seg = named(relation_append(segment_, nullptr), words[w][s][p]);
                    item_append_daughter(ss, seg->contents);
                }
            }
        }
        item *tok = named(relation_append(token_, nullptr), "Góðan");
        item_set_feature_string(tok, "punc", ",");
        // The head of "Word" is the first word, so the second has no item in "Token". The
        // navigation tests depend on that difference.
        item_append_daughter(tok, word_->head->contents);
    }
    // Runs after each test, so a test that gets rid of the utterance itself must set utt_ to null
    // first.
    void TearDown() override { utterance_delete(utt_); }

    utterance *utt_ = nullptr;
    relation *word_, *syl_, *sylstructure_, *segment_, *token_;
};

// Checks the links between records as built, before the other tests change them: list order, ends
// of the relations, up links, and the way from one relation to another through shared contents.
TEST_F(Utt, RecordsKeepTheirInvariants) {
    EXPECT_EQ(names(word_->head), (std::vector<std::string>{"góðan", "daginn"}));
    EXPECT_EQ(names(segment_->head),
              (std::vector<std::string>{"g", "o:", "D", "a", "n", "t", "ai", "n", "I", "n"}));
    EXPECT_STREQ(name_of(segment_->tail), "n");
    EXPECT_EQ(utterance_relation(utt_, "Segment"), segment_);
    item *w = sylstructure_->head;
    item *s2 = item_next(item_first_daughter(w));
    EXPECT_EQ(item_last_daughter(w), s2);
    EXPECT_EQ(s2->up, nullptr);  // only the first daughter has the up link
    EXPECT_EQ(item_first_daughter(w)->up, w);
    EXPECT_EQ(item_utterance(s2), utt_);
    // Each content lists the item under each relation that holds it.
    for (item *seg = segment_->head; seg; seg = seg->next) {
        item *in_structure = item_in_relation(seg, "SylStructure");
        ASSERT_NE(in_structure, nullptr);
        // Going over and back must return the very same item, not merely one with equal contents.
        EXPECT_EQ(item_in_relation(in_structure, "Segment"), seg);
        EXPECT_TRUE(item_same(seg, in_structure));
        EXPECT_EQ(in_structure->relation, sylstructure_);
    }
}

// The fixture's tree is walked in each direction, including off its edges, where the result is
// null and not an error.
TEST_F(Utt, Navigation) {
    item *w = sylstructure_->head;
    item *syl2 = item_last_daughter(w);
    item *n3 = item_last_daughter(syl2);  // third daughter "n"
    EXPECT_STREQ(name_of(n3), "n");
    EXPECT_EQ(item_parent(n3), syl2);  // walks back over two siblings
    EXPECT_EQ(item_parent(item_first_daughter(syl2)), syl2);
    EXPECT_EQ(item_parent(w), nullptr);
    // A segment is a leaf, so asking for its daughters gives null.
    EXPECT_EQ(item_last_daughter(n3), nullptr);
    EXPECT_EQ(item_first_daughter(n3), nullptr);
    EXPECT_EQ(item_prev(w), nullptr);
    EXPECT_EQ(item_next(sylstructure_->tail), nullptr);
    // The second word is not in "Token".
    EXPECT_EQ(item_in_relation(word_->tail, "Token"), nullptr);
    EXPECT_EQ(item_in_relation(word_->head, "Nowhere"), nullptr);
    // From the word the path goes to its item in "Token", up to the parent, and there reads the
    // comma that was set on the token and not on the word.
    EXPECT_STREQ(item_feature_string(item_parent(item_in_relation(word_->head, "Token")), "punc"),
                 ",");
    // Two null items count as the same, while a null and a real item do not.
    EXPECT_FALSE(item_same(word_->head, word_->tail));
    EXPECT_FALSE(item_same(word_->head, nullptr));
    EXPECT_TRUE(item_same(nullptr, nullptr));
    // Null items navigate to null.
    EXPECT_EQ(item_next(nullptr), nullptr);
    EXPECT_EQ(item_prev(nullptr), nullptr);
    EXPECT_EQ(item_parent(nullptr), nullptr);
    EXPECT_EQ(item_first_daughter(nullptr), nullptr);
    EXPECT_EQ(item_last_daughter(nullptr), nullptr);
    EXPECT_EQ(item_in_relation(nullptr, "Word"), nullptr);
    EXPECT_EQ(item_utterance(nullptr), nullptr);
}

// Values are set through the item in "Word" and read through the one in "SylStructure".
TEST_F(Utt, ItemFeatures) {
    item *w = word_->head;
    item_set_feature_float(w, "dur", 0.25f);
    item_set_feature_string(w, "gpos", "content");
    item_set_feature_int(w, "stress", 1);
    item_set_feature(w, "list", list_cons(make_int_value(1), nullptr));
    // Features live on the content: every relation sees them.
    item *ws = item_in_relation(w, "SylStructure");
    EXPECT_EQ(item_feature_float(ws, "dur"), 0.25f);
    EXPECT_STREQ(item_feature_string(ws, "gpos"), "content");
    EXPECT_EQ(item_feature_int(ws, "stress"), 1);
    // Reading the float 0.25 as an integer drops the fraction and gives 0; it is not an error.
    EXPECT_EQ(item_feature_int(ws, "dur"), 0);
    EXPECT_TRUE(value_is_cell(item_feature(ws, "list")));
    EXPECT_EQ(item_has_feature(ws, "gpos"), 1);
    EXPECT_EQ(item_has_feature(ws, "none"), 0);
    EXPECT_EQ(item_feature(ws, "none"), nullptr);
    EXPECT_EQ(item_feature(nullptr, "name"), nullptr);
    EXPECT_EQ(item_has_feature(nullptr, "name"), 0);
    // Setting a feature on a null item does nothing. A value passed along is still consumed, so
    // the caller need not release it in either case.
    item_set_feature_float(nullptr, "x", 1.0f);
    item_set_feature_string(nullptr, "x", "y");
    item_set_feature(nullptr, "x", make_int_value(3));  // released, not leaked
}

// The parent is reachable only through the first daughter's up link. When that daughter goes, the
// link must pass to the next sibling, or the remaining daughters would lose their parent.
TEST_F(Utt, DeletingAFirstDaughterMovesTheUpLink) {
    item *syl2 = item_last_daughter(sylstructure_->head);  // D a n
    item *first = item_first_daughter(syl2);
    item *second = item_next(first);
    item_delete(first);
    EXPECT_EQ(item_first_daughter(syl2), second);
    EXPECT_EQ(second->up, syl2);
    EXPECT_EQ(second->prev, nullptr);
    EXPECT_EQ(item_parent(item_last_daughter(syl2)), syl2);
    // The content "D" is still in "Segment", without its SylStructure item.
    EXPECT_EQ(names(segment_->head)[2], "D");
    // The third segment is "D", behind "g" and "o:" of the first syllable.
    EXPECT_EQ(item_in_relation(segment_->head->next->next, "SylStructure"), nullptr);
}

// Takes out "a" from "D a n". Both neighbours must be joined in both directions, since the parent
// lookup goes backwards and the listing forwards.
TEST_F(Utt, DeletingAMiddleDaughterRelinksItsSiblings) {
    item *syl2 = item_last_daughter(sylstructure_->head);
    item *first = item_first_daughter(syl2);
    item *third = item_last_daughter(syl2);
    item_delete(item_next(first));
    EXPECT_EQ(first->next, third);
    EXPECT_EQ(third->prev, first);
    EXPECT_EQ(names(item_first_daughter(syl2)), (std::vector<std::string>{"D", "n"}));
}

// Deleting an item takes the daughters below it along, here two syllables and five segments. Only
// their items in this relation go; contents still held by another relation stay with their
// features.
TEST_F(Utt, DeletingAWordTakesItsStructureButSharedContentsSurvive) {
    item *w1 = sylstructure_->head;
    item_delete(w1);
    EXPECT_STREQ(name_of(sylstructure_->head), "daginn");
    EXPECT_EQ(sylstructure_->head->prev, nullptr);
    // The segments of the first word are still in "Segment", with their
    // names, but no longer in "SylStructure".
    ASSERT_EQ(names(segment_->head).size(), 10u);
    EXPECT_STREQ(name_of(segment_->head), "g");
    EXPECT_EQ(item_in_relation(segment_->head, "SylStructure"), nullptr);
    // The last segment belongs to the second word, whose part of the tree must be untouched.
    EXPECT_NE(item_in_relation(segment_->tail, "SylStructure"), nullptr);
    // The word itself is still in "Word" and "Token".
    EXPECT_STREQ(name_of(word_->head), "góðan");
    EXPECT_EQ(item_in_relation(word_->head, "SylStructure"), nullptr);
    EXPECT_NE(item_in_relation(word_->head, "Token"), nullptr);
}

// Deleting at either end has to move the relation's own head or tail pointer. Emptying the
// relation from the front must finally clear both, or an append would link to a freed item.
TEST_F(Utt, DeletingHeadAndTailItemsMovesTheRelationEnds) {
    item_delete(segment_->head);
    EXPECT_STREQ(name_of(segment_->head), "o:");
    item_delete(segment_->tail);
    EXPECT_STREQ(name_of(segment_->tail), "I");
    EXPECT_EQ(segment_->tail->next, nullptr);
    while (segment_->head) item_delete(segment_->head);
    EXPECT_EQ(segment_->tail, nullptr);
}

// "Segment" and "Word" go first, while the tree still shares their contents, and "Syllable" goes
// last, after the tree that shared it. Both orders of letting go are therefore covered.
TEST_F(Utt, RelationsDeletedOneByOneInAnyOrder) {
    // Shared contents are freed with the last relation that holds them; the
    // leak checker verifies nothing is left.
    for (const char *name : {"Segment", "Word", "SylStructure", "Token", "Syllable"}) {
        EXPECT_EQ(utterance_drop_relation(utt_, name), 1);
        EXPECT_EQ(featureset_has(utt_->relations, name), 0);
    }
    // Dropping a name that is no longer there returns 0 and leaves the utterance as it is.
    EXPECT_EQ(utterance_drop_relation(utt_, "Word"), 0);
}

// Adding a relation under an existing name gives an empty one. The old items are deleted and taken
// off their contents, so the first segment in the tree, which still exists, no longer finds an
// item in "Segment".
TEST_F(Utt, ReplacingARelationDeletesTheOldOne) {
    relation *fresh = utterance_add_relation(utt_, "Segment");
    EXPECT_EQ(fresh->head, nullptr);
    EXPECT_EQ(utterance_relation(utt_, "Segment"), fresh);
    EXPECT_EQ(
        item_in_relation(item_first_daughter(item_first_daughter(sylstructure_->head)), "Segment"),
        nullptr);
}

// Each way of adding an item must keep the links around it right: a prepend moves the head, and an
// insertion behind the last item moves the tail.
TEST_F(Utt, InsertAndPrepend) {
    item *p = named(relation_prepend(segment_, nullptr), "pau");
    EXPECT_EQ(segment_->head, p);
    item *q = named(item_insert_after(segment_->tail, nullptr), "pau2");
    EXPECT_EQ(segment_->tail, q);
    item *syl1 = item_first_daughter(sylstructure_->head);
    // The new item goes between "g" and "o:". It has no up link of its own, so its parent is found
    // by going back to "g".
    item *mid = named(item_insert_after(item_first_daughter(syl1), nullptr), "h");
    EXPECT_EQ(names(item_first_daughter(syl1)), (std::vector<std::string>{"g", "h", "o:"}));
    EXPECT_EQ(item_parent(mid), syl1);
    // A null relation or item to attach to gives null and creates nothing.
    EXPECT_EQ(relation_append(nullptr, nullptr), nullptr);
    EXPECT_EQ(relation_prepend(nullptr, nullptr), nullptr);
    EXPECT_EQ(item_append_daughter(nullptr, nullptr), nullptr);
    EXPECT_EQ(item_insert_after(nullptr, nullptr), nullptr);
}

// Wrapping the utterance in a value hands over its ownership. The hold raises the count to 1 and
// the release takes it back to 0, which deletes the utterance.
TEST_F(Utt, UtteranceValueDeletesTheUtterance) {
    val *v = make_typed_value(VT_UTTERANCE, utt_);
    value_hold(v);
    value_release(v);
    utt_ = nullptr;  // gone with the value
}

using UttDeathTest = Utt;

// Each EXPECT_EXIT runs its statement in a child process, so the utterance here survives the
// exits. Status 255 is what a parent sees for exit(-1), and the pattern "^$" demands that nothing
// was printed.
TEST_F(UttDeathTest, WrongTypesAndAbsentNamesEndTheProcess) {
    EXPECT_EXIT(utterance_relation(utt_, "Phrase"), ::testing::ExitedWithCode(255), "^$");
    // Puts an integer where a relation belongs. The name is found this time, so the failure comes
    // from the type check and carries a message, unlike the absent name above.
    featureset_set_int(utt_->relations, "Bad", 3);
    EXPECT_EXIT(utterance_relation(utt_, "Bad"), ::testing::ExitedWithCode(255),
                "VAL: tried to access relation in 1 type val");
    item *w = word_->head;
    // The same for items: contents list their items by relation name, and a text in that place
    // must be refused.
    featureset_set_string(w->contents->relations, "Odd", "x");
    EXPECT_EXIT(item_in_relation(w, "Odd"), ::testing::ExitedWithCode(255),
                "VAL: tried to access item in 5 type val");
    // Both misplaced entries are removed again, so that TearDown deletes an utterance that holds
    // only proper relations and items.
    featureset_drop(w->contents->relations, "Odd");
    featureset_drop(utt_->relations, "Bad");
    EXPECT_EXIT(item_feature_int(w, "none"), ::testing::ExitedWithCode(255),
                "fatal: the feature \"none\" is missing");
    EXPECT_EXIT(item_feature_string(w, "none"), ::testing::ExitedWithCode(255),
                "fatal: the feature \"none\" is missing");
    // Contents may have one item per relation, because they list their items by relation name and
    // a second would displace the first. The word's contents are already in "Word".
    EXPECT_EXIT(relation_append(word_, w->contents), ::testing::ExitedWithCode(255),
                "already in relation Word");
}

// The voice is built by hand from two feature sets with no database. An utterance made from it
// must answer the same features without owning them alone.
TEST(UttVoice, AnUtteranceAnswersTheVoicesFeatures) {
    voice v = {featureset_new(), featureset_new(), nullptr};
    featureset_set_string(v.features, "name", "vox_is_lumi");
    featureset_set_int(v.features, "viterbi_beam", 50);
    featureset_set_ffunc(v.ffuncs, "stress", [](item *) -> val * { return nullptr; });
    utterance *utt = utterance_new(&v);
    EXPECT_STREQ(featureset_string(utt->features, "name"), "vox_is_lumi");
    EXPECT_STREQ(utt->features->head->name, "viterbi_beam");  // same order as the voice
    // The two sets hand out the same value record, not a copy, so it has to outlast whichever set
    // is deleted first.
    EXPECT_EQ(featureset_get(utt->features, "name"), featureset_get(v.features, "name"));
    EXPECT_EQ(featureset_get(utt->ffuncs, "stress")->type, VT_FFUNC);
    utterance_delete(utt);
    // The voice's values survive the utterance.
    EXPECT_EQ(featureset_int(v.features, "viterbi_beam"), 50);
    // The voice itself is a local variable, so its two sets are deleted one by one and the voice
    // is not unregistered.
    featureset_delete(v.features);
    featureset_delete(v.ffuncs);
}

}  // namespace
