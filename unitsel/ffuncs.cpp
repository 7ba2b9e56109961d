// Feature functions, shared count values, flags and the word classes of "gpos".
#include "unitsel/ffuncs.h"

#include <cstring>

#include "core/val.h"
#include "unitsel/word_classes.h"

namespace lumi {

namespace {

// Shared constants: hold count -1, so holding and releasing them leaves them
// intact; they live in read-only memory.
constexpr val string_constant(const char *text) {
    // The cast only fits the value's non-const string member. The text is a string literal, so it
    // must not be written through this pointer.
    return val{VT_STRING, -1, {.s = const_cast<char *>(text)}};
}
constexpr val int_constant(int32_t i) { return val{VT_INT, -1, {.i = i}}; }

// The index of an entry equals the number it spells, which lets count_string index directly.
// Entries 0 and 1 also serve as the flags.
const val kCountStrings[20] = {
    string_constant("0"),  string_constant("1"),  string_constant("2"),  string_constant("3"),
    string_constant("4"),  string_constant("5"),  string_constant("6"),  string_constant("7"),
    string_constant("8"),  string_constant("9"),  string_constant("10"), string_constant("11"),
    string_constant("12"), string_constant("13"), string_constant("14"), string_constant("15"),
    string_constant("16"), string_constant("17"), string_constant("18"), string_constant("19"),
};
const val kCountInts[20] = {
    int_constant(0),  int_constant(1),  int_constant(2),  int_constant(3),  int_constant(4),
    int_constant(5),  int_constant(6),  int_constant(7),  int_constant(8),  int_constant(9),
    int_constant(10), int_constant(11), int_constant(12), int_constant(13), int_constant(14),
    int_constant(15), int_constant(16), int_constant(17), int_constant(18), int_constant(19),
};
const val kEmptyString = string_constant("");

constexpr int kNumClasses = kWordClassCount;

// The order must follow the indices that word_class_of returns, since word_class_index is used as
// a subscript without translation. The extra last entry, at index kNumClasses, is the label of
// words outside the listed classes.
const val kClassValues[kNumClasses + 1] = {
    string_constant("in"),  string_constant("wp"),   string_constant("det"),
    string_constant("pps"), string_constant("pps$"), string_constant("md"),
    string_constant("cc"),  string_constant("aux"),  string_constant("content"),
};

// A null word never reaches the lookup; it takes the index of "content" directly.
int word_class_index(const char *word) {
    return word != nullptr ? word_class_of(word) : kNumClasses;
}

}  // namespace

val *count_string(int64_t n) {
    return shared_constant(kCountStrings[n >= 0 && n <= 19 ? n : 19]);
}

val *count_int(int64_t n) {
    return shared_constant(kCountInts[n >= 0 && n <= 19 ? n : 19]);
}

val *flag_value(bool on) { return shared_constant(kCountStrings[on ? 1 : 0]); }

val *empty_string_value() { return shared_constant(kEmptyString); }

// The returned text belongs to a constant, so it stays valid for the whole run and must not be
// freed.
const char *gpos_label(const char *word) { return kClassValues[word_class_index(word)].v.s; }

val *gpos_value(const char *word) {
    return shared_constant(kClassValues[word_class_index(word)]);
}

}  // namespace lumi

// ---- the feature functions ------------------------------------------------------

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "unitsel/phoneset.h"

namespace lumi {

namespace {

const val kOnset = string_constant("onset");
const val kCoda = string_constant("coda");
const val kSingle = string_constant("single");
const val kInitial = string_constant("initial");
const val kMid = string_constant("mid");
const val kFinal = string_constant("final");

// The phrase's first and last syllable, seen from a syllable.
constexpr const char *kPhraseFirstSyl =
    "R:SylStructure.parent.R:Phrase.parent.daughter.R:SylStructure.daughter";
// Both paths climb from the syllable to its word, cross to the Phrase relation, go up to the
// phrase and down to its first or last word, then cross back to that word's first or last
// syllable.
constexpr const char *kPhraseLastSyl =
    "R:SylStructure.parent.R:Phrase.parent.daughtern.R:SylStructure.daughtern";

const char *item_name(const item *it) { return path_string(it, "name"); }

val *phone_feature_of(item *it, const char *feature) {
    return phone_feature(item_phoneset(it), item_name(it), feature);
}

// The phone set is passed in so that a loop over the segments of a syllable looks it up once
// instead of for each segment.
bool is_vowel(const phoneset *ps, const item *seg) {
    return std::strcmp(phone_feature_string(ps, item_name(seg), "vc"), "+") == 0;
}

int32_t stress_of(const item *syl) { return value_as_int(item_feature(syl, "stress")); }

// The number of items from `from` to the end of its list, walking with `step`.
int64_t count_items(const item *from, item *(*step)(const item *)) {
    // The starting item counts too, and a null start gives 0. Callers choose by this: starting at
    // item_prev(s) gives a position from 0, starting at the item itself includes it.
    int64_t n = 0;
    for (const item *p = from; p != nullptr; p = step(p)) ++n;
    return n;
}

bool syllable_stressed(const item *syl) { return stress_of(syl) > 0; }

// Steps from the syllable to the phrase's first (or last) syllable; when that
// syllable is never met, every syllable to the end of the list, the starting
// one included.
val *steps_towards(item *it, const char *end_path, item *(*step)(const item *)) {
    // From the third syllable of a phrase towards its start, the third and second are counted and
    // the first stops the loop, giving "2". On the edge syllable itself the result is "0".
    item *syl = item_in_relation(it, "Syllable");
    item *end = path_item(syl, end_path);
    int64_t n = 0;
    // The walk goes through the Syllable relation while the end was reached through SylStructure,
    // so the two are compared with item_same and not as pointers.
    for (const item *p = syl; p != nullptr && !item_same(p, end); p = step(p)) ++n;
    return count_string(n);
}

// Distance to the nearest stressed syllable in the whole utterance.
val *distance_to_stress(item *it, item *(*step)(const item *)) {
    item *syl = item_in_relation(it, "Syllable");
    int64_t n = 0;
    // The walk starts at the neighbour, so the syllable's own stress has no effect. If the nearest
    // stressed syllable is two steps away the result is "2".
    for (const item *p = step(syl); p != nullptr; p = step(p)) {
        ++n;
        if (stress_of(p) > 0) return count_string(n);
    }
    // A syllable that is found is at least one step away, so "0" can only mean that none lies in
    // this direction.
    return count_string(0);
}

// Segments of the syllable before the first vowel (or after the last one).
val *consonants_before_vowel(item *it, item *(*start)(const item *), item *(*step)(const item *)) {
    item *syl = item_in_relation(it, "SylStructure");
    const phoneset *ps = nullptr;
    int64_t n = 0;
    for (const item *seg = start(syl); seg != nullptr; seg = step(seg)) {
        // Looked up at the first segment and reused for the rest; a syllable without segments
        // needs no phone set.
        if (ps == nullptr) ps = item_phoneset(seg);
        if (is_vowel(ps, seg)) break;
        ++n;
    }
    return count_string(n);
}

// "1" when a segment of one of the given consonant types lies between the
// syllable's edge and its vowel.
val *edge_has_ctype(item *it, item *(*start)(const item *), item *(*step)(const item *),
                    const char *ctype, const char *other_ctype) {
    // The item here is a segment, so its parent is the syllable to scan; consonants_before_vowel
    // is given the syllable itself.
    item *syl = item_parent(item_in_relation(it, "SylStructure"));
    const phoneset *ps = nullptr;
    for (const item *seg = start(syl); seg != nullptr; seg = step(seg)) {
        if (ps == nullptr) ps = item_phoneset(seg);
        const char *name = item_name(seg);
        // The vowel ends the scan before its type is read, so consonants on the far side do not
        // count: in s t aa p the coda scan sees only p.
        if (std::strcmp(phone_feature_string(ps, name, "vc"), "+") == 0) break;
        const char *t = phone_feature_string(ps, name, "ctype");
        // The second type is optional; only the glide functions pass one.
        if (std::strcmp(t, ctype) == 0 ||
            (other_ctype != nullptr && std::strcmp(t, other_ctype) == 0)) {
            return flag_value(true);
        }
    }
    return flag_value(false);
}

}  // namespace

val *count_syllables_to_phrase_edge(item *it, bool toward_start, bool (*marked)(const item *syl)) {
    item *(*step)(const item *) = toward_start ? item_prev : item_next;
    item *syl = item_in_relation(it, "Syllable");
    if (syl == nullptr) return count_string(0);
    item *edge = path_item(syl, toward_start ? kPhraseFirstSyl : kPhraseLastSyl);
    // This test must come before the loop, which starts one syllable further on: from the edge
    // itself it would walk away from the phrase without meeting the edge.
    if (item_same(syl, edge)) return count_string(0);
    int64_t n = 0;
    for (const item *p = step(syl); p != nullptr; p = step(p)) {
        // Counting comes before the edge test so that the edge syllable is included. From the
        // third syllable towards a marked first one, with the second unmarked, the result is "1".
        if (marked(p)) ++n;
        if (item_same(p, edge)) break;
    }
    return count_string(n);
}

// The feature named in each of these functions must stay the same as the third column of its row
// in voice_feature_functions, which describes the same answer as a direct phone set lookup.
val *ff_ph_vc(item *it) { return phone_feature_of(it, "vc"); }
val *ff_ph_vlng(item *it) { return phone_feature_of(it, "vlng"); }
val *ff_ph_vheight(item *it) { return phone_feature_of(it, "vheight"); }
val *ff_ph_vfront(item *it) { return phone_feature_of(it, "vfront"); }
val *ff_ph_vrnd(item *it) { return phone_feature_of(it, "vrnd"); }
val *ff_ph_ctype(item *it) { return phone_feature_of(it, "ctype"); }
val *ff_ph_cplace(item *it) { return phone_feature_of(it, "cplace"); }
val *ff_ph_cvox(item *it) { return phone_feature_of(it, "cvox"); }
val *ff_ph_vcar(item *it) { return phone_feature_of(it, "vcar"); }

// Counts the daughters of whatever item it is given: syllables for a word, segments for a
// syllable, which is why it is registered under two names. The result is an integer value, unlike
// the string counts of its neighbours.
val *ff_word_num_syls(item *it) {
    return count_int(
        count_items(item_first_daughter(item_in_relation(it, "SylStructure")), item_next));
}

val *ff_word_break(item *it) {
    item *w = item_in_relation(it, "Phrase");
    // Only the last word of a phrase can have a stronger break, so a word with another after it,
    // or one outside the Phrase relation, gets "1" before the phrase name is read.
    if (w == nullptr || item_next(w) != nullptr) return count_string(1);
    const char *phrase = path_string(w, "parent.name");
    if (std::strcmp(phrase, "BB") == 0) return count_string(4);
    if (std::strcmp(phrase, "B") == 0) return count_string(3);
    // The last word of a phrase with any other name is treated like a word inside a phrase.
    return count_string(1);
}

val *ff_word_punc(item *it) {
    item *w = item_in_relation(it, "Token");
    // Punctuation belongs to the last word made from a token: when a token gives two words, the
    // first gets the empty string and the second the token's "punc".
    if (w != nullptr && item_next(w) != nullptr) return empty_string_value();
    return path_value(item_parent(w), "punc");
}

val *ff_ssyl_in(item *it) { return count_syllables_to_phrase_edge(it, true, syllable_stressed); }
val *ff_ssyl_out(item *it) { return count_syllables_to_phrase_edge(it, false, syllable_stressed); }
// Unlike the stressed counts above, these count every syllable on the way, with the starting one
// included and the edge left out.
val *ff_syl_in(item *it) { return steps_towards(it, kPhraseFirstSyl, item_prev); }
val *ff_syl_out(item *it) { return steps_towards(it, kPhraseLastSyl, item_next); }

val *ff_syl_break(item *it) {
    item *s = item_in_relation(it, "SylStructure");
    // A syllable inside a word has break "0"; the last one takes over the break of its word, so
    // the possible results are "0", "1", "3" and "4".
    if (item_next(s) != nullptr) return count_string(0);
    item *word = item_parent(s);
    if (word != nullptr) return ff_word_break(word);
    return count_string(1);
}

val *ff_syl_onsetsize(item *it) {
    return consonants_before_vowel(it, item_first_daughter, item_next);
}
val *ff_syl_codasize(item *it) {
    return consonants_before_vowel(it, item_last_daughter, item_prev);
}

// In this group the coda functions scan from the syllable's last segment backwards and the onset
// functions from its first segment forwards, both up to the nearest vowel. The answer describes
// the syllable, so all its segments get the same one.
val *ff_seg_coda_fric(item *it) {
    return edge_has_ctype(it, item_last_daughter, item_prev, "f", nullptr);
}
val *ff_seg_onset_fric(item *it) {
    return edge_has_ctype(it, item_first_daughter, item_next, "f", nullptr);
}
val *ff_seg_coda_stop(item *it) {
    return edge_has_ctype(it, item_last_daughter, item_prev, "s", nullptr);
}
val *ff_seg_onset_stop(item *it) {
    return edge_has_ctype(it, item_first_daughter, item_next, "s", nullptr);
}
val *ff_seg_coda_nasal(item *it) {
    return edge_has_ctype(it, item_last_daughter, item_prev, "n", nullptr);
}
val *ff_seg_onset_nasal(item *it) {
    return edge_has_ctype(it, item_first_daughter, item_next, "n", nullptr);
}
val *ff_seg_coda_glide(item *it) {
    return edge_has_ctype(it, item_last_daughter, item_prev, "r", "l");
}
val *ff_seg_onset_glide(item *it) {
    return edge_has_ctype(it, item_first_daughter, item_next, "r", "l");
}

val *ff_seg_onsetcoda(item *it) {
    item *s = item_in_relation(it, "SylStructure");
    const phoneset *ps = nullptr;
    // Only the segments after this one are searched, so the vowel itself counts as coda unless
    // another vowel follows. In k ae t, k gives "onset" while ae and t give "coda".
    for (item *seg = item_next(s); seg != nullptr; seg = item_next(seg)) {
        if (ps == nullptr) ps = item_phoneset(seg);
        if (is_vowel(ps, seg)) return shared_constant(kOnset);
    }
    return shared_constant(kCoda);
}

val *ff_pos_in_syl(item *it) {
    item *s = item_in_relation(it, "SylStructure");
    // An item outside the relation gets the highest count, whereas ff_pos_in_word answers "0" in
    // the same case.
    if (s == nullptr) return count_string(19);
    // Starting at the previous segment leaves the item out: the first segment gives "0", the third
    // "2".
    return count_string(count_items(item_prev(s), item_prev));
}

val *ff_position_type(item *it) {
    item *s = item_in_relation(it, "SylStructure");
    bool has_next = item_next(s) != nullptr;
    bool has_prev = item_prev(s) != nullptr;
    // Both sides are tested first, because each of the two tests below takes for granted that the
    // other neighbour is missing.
    if (has_next && has_prev) return shared_constant(kMid);
    if (has_next) return shared_constant(kInitial);
    if (has_prev) return shared_constant(kFinal);
    return shared_constant(kSingle);
}

val *ff_sub_phrases(item *it) {
    // The path ends at the phrase before the item's own, so the count is the number of earlier
    // phrases: "0" in the first phrase, "2" in the third.
    item *p = path_item(it, "R:SylStructure.parent.R:Phrase.parent.p");
    return count_string(count_items(p, item_prev));
}

val *ff_syl_final(item *it) {
    return flag_value(item_next(item_in_relation(it, "SylStructure")) == nullptr);
}

val *ff_syl_vowel(item *it) {
    for (item *d = item_first_daughter(item_in_relation(it, "SylStructure")); d != nullptr;
         d = item_next(d)) {
        // The question goes through the registered name "ph_vc", so that function must be
        // registered for the utterance. The first vowel found wins, and its stored name is
        // returned.
        if (std::strcmp(path_string(d, "ph_vc"), "+") == 0) return path_value(d, "name");
    }
    return count_string(0);
}

val *ff_segment_duration(item *it) {
    item *s = item_in_relation(it, "Segment");
    if (s == nullptr) return count_string(0);
    item *p = item_prev(s);
    // Ends are measured from the start of the utterance, so the end of the first segment is also
    // its duration.
    if (p == nullptr) return item_feature(s, "end");
    val *end = item_feature(s, "end");
    val *prev_end = item_feature(p, "end");
    // An end may not be set yet, for example while duration_func is still working towards this
    // segment; the answer is then "0".
    if (end == nullptr || prev_end == nullptr) return count_string(0);
    // With ends of 0.35 and 0.27 the duration is 0.08 s.
    return make_float_value(value_as_float(end) - value_as_float(prev_end));
}

val *ff_phrase_num_words(item *it) {
    return count_string(
        count_items(item_first_daughter(item_in_relation(it, "Phrase")), item_next));
}

val *ff_phrase_num_syls(item *it) {
    int64_t n = 0;
    for (item *d = item_first_daughter(item_in_relation(it, "Phrase")); d != nullptr;
         d = item_next(d)) {
        // Each word is asked through the registered name "word_num_syls", whose answer stops at
        // 19, and the sum is limited again by count_string. Words of 2, 1 and 3 syllables give
        // "6".
        n += path_int(d, "word_num_syls");
    }
    return count_string(n);
}

val *ff_num_phrases(item *it) {
    item *p = item_in_relation(it, "Phrase");
    if (p == nullptr) return count_string(0);
    // The backward count includes this phrase and the forward count starts after it, so it is
    // counted once: the second of three phrases gives 2 + 1 = "3".
    return count_string(count_items(p, item_prev) + count_items(item_next(p), item_next));
}

val *ff_pos_in_word(item *it) {
    item *s = item_in_relation(it, "SylStructure");
    if (s == nullptr) return count_string(0);
    int64_t n = 0;
    // Walks from the first sibling under the same parent up to the item, which is not counted: the
    // second syllable of a word gives "1".
    for (item *d = path_item(s, "parent.daughter"); d != nullptr && !item_same(d, s);
         d = item_next(d)) {
        ++n;
    }
    return count_string(n);
}

val *ff_pos_in_phrase(item *it) {
    item *w = item_in_relation(it, "Phrase");
    if (w == nullptr) return count_string(19);
    return count_string(count_items(item_prev(w), item_prev));
}

// These two walk the whole syllable list and do not stop at phrase edges, unlike ff_ssyl_in and
// ff_ssyl_out.
val *ff_ssyl_from(item *it) { return distance_to_stress(it, item_prev); }
val *ff_ssyl_to(item *it) { return distance_to_stress(it, item_next); }

val *ff_language_code(item *it) {
    utterance *utt = item_utterance(it);
    // The code comes from the utterance's settings and is returned as stored; "0" stands in when
    // no code is found.
    val *code = featureset_get(utt != nullptr ? utt->features : nullptr, "language_code");
    return code != nullptr ? code : count_string(0);
}

val *ff_gpos(item *it) { return gpos_value(item_name(it)); }

const feature_function_entry *voice_feature_functions() {
    // The null name in the last row ends the table, so new rows go before it. Some functions ask
    // others by the names used here: ff_syl_vowel needs "ph_vc" and ff_phrase_num_syls needs
    // "word_num_syls", so renaming a row also means changing those paths.
    static const feature_function_entry table[] = {
        {"ph_vc", ff_ph_vc, "vc"},
        {"ph_vlng", ff_ph_vlng, "vlng"},
        {"ph_vheight", ff_ph_vheight, "vheight"},
        {"ph_vfront", ff_ph_vfront, "vfront"},
        {"ph_vrnd", ff_ph_vrnd, "vrnd"},
        {"ph_ctype", ff_ph_ctype, "ctype"},
        {"ph_cplace", ff_ph_cplace, "cplace"},
        {"ph_cvox", ff_ph_cvox, "cvox"},
        {"word_num_syls", ff_word_num_syls, nullptr},
        {"word_break", ff_word_break, nullptr},
        {"word_punc", ff_word_punc, nullptr},
        {"ssyl_in", ff_ssyl_in, nullptr},
        {"ssyl_out", ff_ssyl_out, nullptr},
        {"syl_in", ff_syl_in, nullptr},
        {"syl_out", ff_syl_out, nullptr},
        {"syl_break", ff_syl_break, nullptr},
        {"syl_onsetsize", ff_syl_onsetsize, nullptr},
        {"syl_codasize", ff_syl_codasize, nullptr},
        {"accented", ff_accented, nullptr},
        {"asyl_in", ff_asyl_in, nullptr},
        {"asyl_out", ff_asyl_out, nullptr},
        {"seg_coda_fric", ff_seg_coda_fric, nullptr},
        {"seg_onset_fric", ff_seg_onset_fric, nullptr},
        {"seg_coda_stop", ff_seg_coda_stop, nullptr},
        {"seg_onset_stop", ff_seg_onset_stop, nullptr},
        {"seg_coda_nasal", ff_seg_coda_nasal, nullptr},
        {"seg_onset_nasal", ff_seg_onset_nasal, nullptr},
        {"seg_coda_glide", ff_seg_coda_glide, nullptr},
        {"seg_onset_glide", ff_seg_onset_glide, nullptr},
        {"seg_onsetcoda", ff_seg_onsetcoda, nullptr},
        {"pos_in_syl", ff_pos_in_syl, nullptr},
        {"position_type", ff_position_type, nullptr},
        {"sub_phrases", ff_sub_phrases, nullptr},
        {"last_accent", ff_last_accent, nullptr},
        {"next_accent", ff_next_accent, nullptr},
        {"syl_final", ff_syl_final, nullptr},
        {"syl_vowel", ff_syl_vowel, nullptr},
        {"segment_duration", ff_segment_duration, nullptr},
        {"syl_num_phones", ff_word_num_syls, nullptr},
        {"phrase_num_words", ff_phrase_num_words, nullptr},
        {"phrase_num_syls", ff_phrase_num_syls, nullptr},
        {"num_phrases", ff_num_phrases, nullptr},
        {"pos_in_word", ff_pos_in_word, nullptr},
        {"pos_in_phrase", ff_pos_in_phrase, nullptr},
        {"pos_in_utt", ff_pos_in_phrase, nullptr},
        {"ssyl_from", ff_ssyl_from, nullptr},
        {"ssyl_to", ff_ssyl_to, nullptr},
        {"language_code", ff_language_code, nullptr},
        {"gpos", ff_gpos, nullptr},
        {"ph_vcar", ff_ph_vcar, "vcar"},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

}  // namespace lumi
