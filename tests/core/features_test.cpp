// Feature sets on the process heap and on a private heap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/val.h"

using namespace lumi;

namespace {

// Lists the names from the head along the next links, so a comparison checks the order of the
// entries as well as their presence.
std::vector<std::string> names_of(const features *set) {
    std::vector<std::string> out;
    for (const feature_entry *e = set->head; e; e = e->next) out.push_back(e->name);
    return out;
}

// Stored and compared by its address; the tests here do not call it.
val *fn_result(item *) { return nullptr; }

// Runs each test twice, with false for a set on the process heap and true for one on a private
// heap.
class FeatureSets : public ::testing::TestWithParam<bool> {
   protected:
    void SetUp() override {
        heap_ = GetParam() ? heap_create() : nullptr;
        set_ = heap_ ? featureset_new_on_heap(heap_) : featureset_new();
    }
    void TearDown() override {
        // The set goes first, because on a private heap its memory belongs to that heap. For the
        // process heap heap_ is null, which heap_destroy accepts.
        featureset_delete(set_);
        heap_destroy(heap_);
    }
    lumi_heap *heap_ = nullptr;
    features *set_ = nullptr;
};

TEST_P(FeatureSets, NewestFirstAndNamesOnce) {
    // A set on the process heap has a null heap field, so this holds for both parameters.
    EXPECT_EQ(set_->heap, heap_);
    featureset_set_int(set_, "a", 1);
    featureset_set_int(set_, "b", 2);
    // Setting a name again replaces the value in its old entry: "a" stays behind "b" and the count
    // stays 2.
    featureset_set_int(set_, "a", 3);
    EXPECT_EQ(names_of(set_), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(featureset_int(set_, "a"), 3);
    EXPECT_EQ(featureset_count(set_), 2);
}

TEST_P(FeatureSets, NamesFoundByTheirBytesWhateverThePointer) {
    // Names sharing first bytes, prefixes of one another and the empty name,
    // each found by a copy of its bytes (another pointer) and only by it.
    const char *names[] = {"Syllable", "SylStructure", "Segment", "S", "", "Sy", "Syl", "end"};
    // Each name gets its own number, from 0 to 7, so a lookup that stops at the wrong entry
    // returns a wrong number and does not pass unnoticed.
    int k = 0;
    for (const char *n : names) featureset_set_int(set_, n, k++);
    k = 0;
    for (const char *n : names) {
        const std::string copy = n;
        EXPECT_EQ(featureset_int(set_, copy.c_str()), k) << '"' << n << '"';
        EXPECT_EQ(featureset_int(set_, n), k) << '"' << n << '"';
        ++k;
    }
    // Near misses of the stored names: "Sylla" is cut short, "Syllables" and "ends" run on past a
    // stored name. A match on a common beginning alone would find them.
    for (const char *absent : {"Sylla", "Syllables", "SylStructur", "x", "e", "ends"})
        EXPECT_EQ(featureset_get(set_, std::string(absent).c_str()), nullptr) << absent;
}

TEST_P(FeatureSets, HoldsItsValuesAndReleasesThemOnReplace) {
    val *v = make_string_value("x");
    // A new value starts with hold 0. This makes it 1, and the set's own hold below makes it 2.
    value_hold(v);  // the test's own hold
    featureset_set(set_, "k", v);
    EXPECT_EQ(v->hold, 2);
    // The set gains one hold and gives one back, so the count must come out at 2 again.
    featureset_set(set_, "k", v);  // the value it already holds survives
    EXPECT_EQ(v->hold, 2);
    EXPECT_STREQ(value_as_string(featureset_get(set_, "k")), "x");
    featureset_set(set_, "k", nullptr);  // null leaves the entry unchanged
    EXPECT_EQ(featureset_get(set_, "k"), v);
    // Replacing the value gives back the set's hold and leaves the test's own, which the last line
    // releases.
    featureset_set_float(set_, "k", 1.5f);
    EXPECT_EQ(v->hold, 1);
    value_release(v);
}

TEST_P(FeatureSets, TypedSettersAndReaders) {
    featureset_set_int(set_, "i", 42);
    featureset_set_float(set_, "f", 2.75f);
    featureset_set_string(set_, "s", "17 ára");
    featureset_set_ffunc(set_, "fn", fn_result);
    EXPECT_EQ(featureset_int(set_, "i"), 42);
    EXPECT_EQ(featureset_float(set_, "i"), 42.0f);
    // Reading a float as an int drops the fraction: 2.75 gives 2.
    EXPECT_EQ(featureset_int(set_, "f"), 2);
    EXPECT_EQ(featureset_float(set_, "f"), 2.75f);
    // Text is read as a number from its leading digits, so "17 ára" gives 17.
    EXPECT_EQ(featureset_int(set_, "s"), 17);
    EXPECT_STREQ(featureset_string(set_, "s"), "17 ára");
    EXPECT_EQ(featureset_get(set_, "fn")->type, VT_FFUNC);
    EXPECT_EQ(value_ffunc(featureset_get(set_, "fn")), &fn_result);
    EXPECT_EQ(featureset_int_default(set_, "none", -3), -3);
    EXPECT_EQ(featureset_float_default(set_, "none", 0.25f), 0.25f);
    EXPECT_STREQ(featureset_string_default(set_, "none", "d"), "d");
    EXPECT_EQ(featureset_int_default(set_, "i", -3), 42);
    EXPECT_STREQ(featureset_string_default(set_, "s", "d"), "17 ára");
    // Only the address of x is used; it is never read.
    int x;
    val def = {VT_USERDATA, -1, {}};
    def.v.p = &x;
    // The default comes back as the very pointer passed in, not as a copy, so it must live as long
    // as the result is used.
    EXPECT_EQ(featureset_get_default(set_, "none", &def), &def);
    EXPECT_EQ(featureset_get_default(set_, "i", &def), featureset_get(set_, "i"));
    EXPECT_EQ(featureset_has(set_, "i"), 1);
    EXPECT_EQ(featureset_has(set_, "I"), 0);  // names are case-sensitive
    EXPECT_EQ(featureset_get(set_, "none"), nullptr);
}

TEST_P(FeatureSets, RemoveAndDrop) {
    featureset_set_int(set_, "a", 1);
    featureset_set_int(set_, "b", 2);
    featureset_set_int(set_, "c", 3);
    // The set's hold passes to the caller with the value: the count is still 1, and the caller
    // must release it.
    val *b = featureset_remove(set_, "b");  // unlinked, not released
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->hold, 1);
    EXPECT_EQ(names_of(set_), (std::vector<std::string>{"c", "a"}));
    value_release(b);
    EXPECT_EQ(featureset_remove(set_, "b"), nullptr);
    // With "b" gone from the middle, this drops the head, and the drop of "a" below takes the last
    // entry, so unlinking is tried at each place in the list. The result tells whether the name
    // was found.
    EXPECT_EQ(featureset_drop(set_, "c"), 1);
    EXPECT_EQ(featureset_drop(set_, "c"), 0);
    EXPECT_EQ(featureset_drop(set_, "a"), 1);
    EXPECT_EQ(featureset_count(set_), 0);
    EXPECT_EQ(set_->head, nullptr);
}

// Bool() supplies false and true, the two heap choices made in SetUp.
INSTANTIATE_TEST_SUITE_P(ProcessAndPrivateHeap, FeatureSets, ::testing::Bool());

// Lookups, removal and deletion accept a null set. The readers without a default do not: they end
// the process, as AbsentNamesEndTheProcess shows.
TEST(FeatureSetsNull, NullSetReadsAsEmpty) {
    EXPECT_EQ(featureset_get(nullptr, "a"), nullptr);
    EXPECT_EQ(featureset_has(nullptr, "a"), 0);
    EXPECT_EQ(featureset_count(nullptr), 0);
    EXPECT_EQ(featureset_int_default(nullptr, "a", 5), 5);
    EXPECT_EQ(featureset_remove(nullptr, "a"), nullptr);
    EXPECT_EQ(featureset_drop(nullptr, "a"), 0);
    featureset_delete(nullptr);
}

// Setting into a null set frees a new value (the leak checker of the
// sanitizer build sees one that is lost) and leaves a held one alone.
TEST(FeatureSetsNull, SetIntoNullSetReleasesTheValue) {
    featureset_set(nullptr, "a", make_string_value("nobody holds this"));
    featureset_set_int(nullptr, "b", 3);
    // With a hold of its own the value outlives the refused set, and the count must still be 1
    // afterwards.
    val *kept = value_hold(make_int_value(1));
    featureset_set(nullptr, "c", kept);
    EXPECT_EQ(kept->hold, 1);
    value_release(kept);
}

TEST(FeatureSetsLifetime, DeletingTheSetDeletesValuesItHeldLast) {
    features *set = featureset_new();
    val *kept = make_int_value(1);
    value_hold(kept);
    // The set adds a second hold to this value, while the string below is held by the set alone
    // and goes with it.
    featureset_set(set, "kept", kept);
    featureset_set(set, "gone", make_string_value("freed with the set"));
    featureset_delete(set);
    EXPECT_EQ(kept->hold, 1);
    value_release(kept);
}

TEST(FeatureSetsDeathTest, AbsentNamesEndTheProcess) {
    features *set = featureset_new();
    featureset_set_int(set, "i", 1);
    // The whole message is matched from start to end, including the missing name. The number after
    // the source name may be any digits, so moving code there does not break the test.
    EXPECT_EXIT(featureset_int(set, "x"), ::testing::ExitedWithCode(255),
                "^voice_is_lumi: fatal: the feature \"x\" is missing \\(features.cpp:[0-9]+\\)\n$");
    // A null set is reported in the same way as a set without the name.
    EXPECT_EXIT(featureset_float(nullptr, "x"), ::testing::ExitedWithCode(255),
                "fatal: the feature \"x\" is missing");
    EXPECT_EXIT(featureset_string(set, "x"), ::testing::ExitedWithCode(255),
                "fatal: the feature \"x\" is missing");
    EXPECT_EXIT(featureset_string(set, "i"), ::testing::ExitedWithCode(255), "^$");  // a reader says nothing
    featureset_delete(set);
}

}  // namespace
