// The voice's phone set: table contents, lookups, stress-mark stripping, the
// phone classes and the syllable-break rule.
#include "unitsel/phoneset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/val.h"
#include "support/phone_lists.h"

using namespace lumi;

using lumi_test::list_cell_at;
using lumi_test::make_phone_list;

namespace {

const phoneset *ps() { return voice_phoneset(); }

// The record's shape is checked once here because the lookups depend on it: the sorted flag picks
// the search method and a null pointer ends the feature names.
TEST(Phoneset, RecordHoldsTheVoiceInventory) {
    EXPECT_STREQ(ps()->name, "x-ketra-is");
    EXPECT_STREQ(ps()->silence, "pau");
    EXPECT_EQ(ps()->num_phones, 47);
    EXPECT_EQ(ps()->sorted, 1u);
    const char *names[] = {"vc",    "vlng",   "vheight", "vfront", "vrnd",
                           "ctype", "cplace", "cvox",    "cvot"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(ps()->featnames[i], names[i]);
    // Nine names sit in slots 0 to 8, and the null in slot 9 is what stops loops that walk the
    // names without a count, as the "pau" loop in FeatureValues does.
    EXPECT_EQ(ps()->featnames[9], nullptr);
    const char *values[] = {"+", "s", "5", "2", "-", "0", "l", "p", "n",
                            "a", "f", "d", "4", "1", "v", "g", "3", "r"};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(ps()->featvals[i].type, VT_STRING);
        // A hold of -1 marks a constant outside reference counting, so one value can be handed out
        // many times; ValuesAreSharedConstants checks that hold and release leave it alone.
        EXPECT_EQ(ps()->featvals[i].hold, -1);
        EXPECT_STREQ(ps()->featvals[i].v.s, values[i]);
    }
    // Search by halving finds a name only if the table is in strcmp order. Strictly less than, not
    // just less or equal, also rules out duplicate names, which would make an index ambiguous.
    for (int i = 1; i < ps()->num_phones; ++i)
        EXPECT_LT(std::strcmp(ps()->phonenames[i - 1], ps()->phonenames[i]), 0) << i;
}

TEST(Phoneset, PhoneIndexByHalvingAndByScan) {
    // The copy differs from the voice's record only in its sorted flag, so both search methods run
    // over the same names and must return the same index.
    phoneset unsorted = *ps();
    unsorted.sorted = 0;
    struct Case {
        const char *phone;
        int32_t index;
    } cases[] = {{"a", 0},    {"w", 46}, {"pau", 35}, {"aa", 1},   {"ngh", 27},
                 {"xyz", -1}, {"", -1},  {"A", -1},   {"aaa", -1}, {"pau1", -1}};
    // The misses probe the ends and the near matches: "" and "A" sort before "a" at 0, "xyz" sorts
    // after "w" at 46, and "aaa" and "pau1" extend real names, so a prefix comparison would
    // wrongly accept them.
    for (const Case &c : cases) {
        EXPECT_EQ(phoneset_phone_index(ps(), c.phone), c.index) << c.phone;
        EXPECT_EQ(phoneset_phone_index(&unsorted, c.phone), c.index) << c.phone;
    }
    // A round trip through the whole table reaches the first and last slots and both halves of
    // each split.
    for (int32_t i = 0; i < ps()->num_phones; ++i)
        EXPECT_EQ(phoneset_phone_index(ps(), ps()->phonenames[i]), i);
}

TEST(Phoneset, FeatureIndex) {
    EXPECT_EQ(phoneset_feature_index(ps(), "vc"), 0);
    EXPECT_EQ(phoneset_feature_index(ps(), "cvot"), 8);
    // "vcar" begins with a real name and "VC" differs from one only in case; both must miss, so
    // the match is on the full name and is case-sensitive.
    EXPECT_EQ(phoneset_feature_index(ps(), "vcar"), -1);
    EXPECT_EQ(phoneset_feature_index(ps(), "VC"), -1);
}

TEST(Phoneset, FeatureValues) {
    struct Case {
        const char *phone, *feature, *value;
    } cases[] = {
        {"a", "vc", "+"},        {"aa", "vlng", "l"},    {"b", "cvot", "n"},
        {"c", "cvot", "a"},      {"cs", "cplace", "p"},  {"dh", "cvox", "+"},
        {"e", "vheight", "4"},   {"hh", "cplace", "g"},  {"hx", "cplace", "v"},
        {"iih", "vheight", "2"}, {"j", "ctype", "g"},    {"l", "cplace", "a"},
        {"lh", "cvox", "-"},     {"ni", "cplace", "p"},  {"o", "vfront", "3"},
        {"oe", "vfront", "1"},   {"ooe", "vrnd", "+"},   {"r", "ctype", "r"},
        {"th", "ctype", "f"},    {"ue", "vheight", "2"}, {"uu", "vlng", "l"},
        {"v", "cvox", "+"},      {"w", "cplace", "v"},   {"a", "vcar", "0"},
        {"xyz", "vc", "0"},      {"a", "ctype", "0"},    {"t", "vlng", "0"},
    };
    // An unknown phone ("xyz") or feature ("vcar") yields "0", the same string a known phone gives
    // for a feature that does not apply to it, such as "ctype" of "a". A caller can't tell these
    // apart from the result.
    for (const Case &c : cases)
        EXPECT_STREQ(phone_feature_string(ps(), c.phone, c.feature), c.value)
            << c.phone << " " << c.feature;
    for (int f = 0; ps()->featnames[f] != nullptr; ++f)
        EXPECT_STREQ(phone_feature_string(ps(), "pau", ps()->featnames[f]), "0");
}

// Pointers are compared here, not text: equal feature values come back as the same object, and the
// "0" for a miss is the same object as the "0" stored for "pau".
TEST(Phoneset, ValuesAreSharedConstants) {
    val *a = phone_feature(ps(), "a", "vc");
    EXPECT_EQ(a, phone_feature(ps(), "u", "vc"));
    EXPECT_EQ(phone_feature(ps(), "xyz", "vc"), phone_feature(ps(), "a", "vcar"));
    EXPECT_EQ(phone_feature(ps(), "xyz", "vc"), phone_feature(ps(), "pau", "vc"));
    value_hold(a);
    // Two releases against one hold would drop a counted value below its starting count. For a
    // constant the count must stay at -1 and the text must stay readable.
    value_release(a);
    value_release(a);
    EXPECT_STREQ(value_as_string(a), "+");
    EXPECT_EQ(a->hold, -1);
}

TEST(Phoneset, PhonesetValue) {
    val *v = phoneset_value(ps());
    EXPECT_EQ(v->type, VT_PHONESET);
    // The value carries the pointer itself, so unwrapping it gives back the same record, not a
    // copy.
    EXPECT_EQ(value_phoneset(v), ps());
    value_release(v);
}

// The lookup goes from the item to its relation, to the utterance, to that utterance's features,
// so those links are the only fields filled in and the rest stay zero.
TEST(Phoneset, ItemPhonesetReadsTheVoiceFeature) {
    utterance utt{};
    relation rel{};
    item it{};
    utt.features = featureset_new();
    rel.utt = &utt;
    it.relation = &rel;
    featureset_set(utt.features, "phoneset", phoneset_value(ps()));
    EXPECT_EQ(item_phoneset(&it), ps());
    featureset_delete(utt.features);
}

TEST(PhonesetDeathTest, ItemPhonesetMissingIsFatal) {
    utterance utt{};
    relation rel{};
    item it{};
    utt.features = featureset_new();
    rel.utt = &utt;
    it.relation = &rel;
    // The statement runs in a child process, so its exit leaves this utterance intact for the
    // second case. A feature that was never set is reported as type -1.
    EXPECT_EXIT(item_phoneset(&it), ::testing::ExitedWithCode(255),
                "VAL: tried to access phoneset in -1 type val");
    // A feature that is present but holds an integer is just as fatal, and is reported as type 1.
    featureset_set_int(utt.features, "phoneset", 3);
    EXPECT_EXIT(item_phoneset(&it), ::testing::ExitedWithCode(255),
                "VAL: tried to access phoneset in 1 type val");
    featureset_delete(utt.features);
}

TEST(Phoneset, EntryFeatureStripsStressMarks) {
    struct Case {
        const char *entry, *feature, *value;
    } cases[] = {
        {"ooe1", "vrnd", "+"},  {"a1", "vc", "+"},      {"aa0", "vlng", "l"},
        {"e?", "vc", "+"},      {"i2", "vheight", "1"}, {"u3", "vfront", "3"},
        {"a10", "vc", "+"},     {"t1", "ctype", "p"},   {"-", "vc", ""},
        {"1", "vc", "0"},       {"xyz1", "vc", "0"},    {"a1x", "vc", "0"},
        {"uue1", "vlng", "l"},  {"aaaaaaa", "vc", "0"}, {"aaaaaaaa1", "vc", "0"},
        {"a??????", "vc", "+"},
    };
    for (const Case &c : cases) {
        // The function takes a list cell rather than a string, so each round builds its own list
        // and releases it after the comparison.
        val *list = make_phone_list(c.entry);
        EXPECT_STREQ(phone_entry_feature(ps(), list, c.feature), c.value) << c.entry;
        value_release(list);
    }
    // A null entry gives the same empty string as "-", not a null pointer.
    EXPECT_STREQ(phone_entry_feature(ps(), nullptr, "vc"), "");
}

TEST(Phoneset, PhoneClasses) {
    // f fricative, g glide, n nasal, p plosive, r trill, y syllabic, s silence
    struct Case {
        const char *entry, *classes;
    } cases[] = {
        {"a", "y"},  {"aa1", "y"}, {"ooe0", "y"}, {"s", "f"},   {"hx", "f"}, {"dh", "f"},
        {"j", "g"},  {"w", "g"},   {"m", "n"},    {"ngh", "n"}, {"ni", "n"}, {"t", "p"},
        {"cj", "p"}, {"r", "r"},   {"rh", "r"},   {"l", ""},    {"lh", ""},  {"pau", "s"},
        {"-", ""},   {"nx", "y"},  {"lx1", "y"},  {"mx", "y"},  {"n", "n"},  {"kx", ""},
        {"xyz", ""}, {"pau1", ""}, {"t1", "p"},   {"x", ""},
    };
    for (const Case &c : cases) {
        val *list = make_phone_list(c.entry);
        // One letter is added per class that accepts the phone, in a fixed order, so the
        // comparison also fails when a phone falls into a class too many. "l" and "lh" belong to
        // none of the seven, and "nx" is syllabic but not nasal.
        std::string got;
        if (phone_is_fricative(ps(), list)) got += 'f';
        if (phone_is_glide(ps(), list)) got += 'g';
        if (phone_is_nasal(ps(), list)) got += 'n';
        if (phone_is_plosive(ps(), list)) got += 'p';
        if (phone_is_trill(ps(), list)) got += 'r';
        if (phone_is_syllabic(ps(), list)) got += 'y';
        // Silence is matched on the entry as written, with its marks: "t1" is still a plosive, but
        // "pau1" is not silence.
        if (phone_is_silence(ps(), list)) got += 's';
        EXPECT_EQ(got, c.classes) << c.entry;
        value_release(list);
    }
    EXPECT_FALSE(phone_is_syllabic(ps(), nullptr));
    EXPECT_FALSE(phone_is_silence(ps(), nullptr));
    EXPECT_FALSE(phone_is_fricative(ps(), nullptr));
}

// A result of 1 puts the break right after the phone at the given position, and 0 keeps the next
// phone in the same syllable. In the row notes x is the phone at that position, p the next one and
// q the one after: for "a p r a" at 0 they are "a", "p" and "r".
TEST(Phoneset, SyllableBreakRule) {
    struct Case {
        const char *phones;
        int at;
        int result;
    } cases[] = {
        {"a t a", 0, 1},    // one consonant opens the next syllable
        {"a n t a", 0, 0},  // of two, the second begins it...
        {"a n t a", 1, 1},  // ...because "n" is no nucleus
        {"a p r a", 0, 1},  // plosive + trill stay together
        {"a k j a", 0, 1},  // plosive + glide stay together
        {"a s l a", 0, 1},  // fricative + lateral
        {"a j r a", 0, 0},  // glide first: stays in this syllable
        {"a r j a", 0, 1},  // q a glide after a trill
        {"a r l a", 0, 0},  // otherwise
        {"a m r a", 0, 0},  // nasal + trill
        {"a i t", 0, 0},    // q plosive after a vowel pair
        {"a t i", 0, 1},    // q syllabic
        {"a1 t a", 0, 1},   // stress marks are ignored
        {"a t", 0, 1},      // no q
        {"a", 0, 1},        // no p
        {"t a t a", 0, 1},  // x not syllabic
    };
    for (const Case &c : cases) {
        val *list = make_phone_list(c.phones);
        // The cell points into the list, so the list is released only after the rule has walked on
        // from it.
        EXPECT_EQ(syl_break_rule(ps(), list_cell_at(list, c.at)), c.result)
            << c.phones << " at " << c.at;
        value_release(list);
    }
}

}  // namespace
