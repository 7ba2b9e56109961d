// Phrase end tones, question tests and the accent feature functions.
#include "unitsel/tones.h"

#include <cstring>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "unitsel/ffuncs.h"

namespace lumi {

namespace {

// Picks the tone that closes a phrase and measures how syllables lie around accents. A group runs
// over consecutive phrases up to and including a "BB" one; the two question tests find its ends
// with the group functions and then look at its words and punctuation. phrasesylendtone_func asks
// those tests only for a "BB" phrase ending in "?". The accent functions share syllable_accented,
// which reads stored features, so a syllable with neither "accent" nor "endtone" stored yet counts
// as unaccented.
bool name_is(const item *it, const char *name) {
    return std::strcmp(path_string(it, "name"), name) == 0;
}

// A stored feature that is present and is not exactly the string "NONE".
bool marked_other_than_none(const item *syl, const char *feature) {
    const val *v = item_feature(syl, feature);
    if (v == nullptr) return false;
    // Only the exact text "NONE" unmarks a syllable: a value of another type, or a string value
    // with a null pointer, still counts as an accent.
    return v->type != VT_STRING || v->v.s == nullptr || std::strcmp(v->v.s, "NONE") != 0;
}

// Syllables passed walking from the item until an accented one (not counted).
val *syllables_to_accent(item *it, item *(*step)(const item *)) {
    // The walk starts at the neighbour, so an accent on the item's own syllable is ignored. If no
    // accent is met, the result is the number of syllables up to the end of the relation.
    int64_t n = 0;
    for (const item *p = step(item_in_relation(it, "Syllable"));
         p != nullptr && !syllable_accented(p); p = step(p)) {
        ++n;
    }
    return count_string(n);
}

// The ISO-8859-15 bytes of "eða" and "að".
constexpr const char *kWordOr = "e\360a";
constexpr const char *kWordThat = "a\360";

}  // namespace

item *group_first_phrase(const item *it) {
    for (item *p = item_in_relation(it, "Phrase"); p != nullptr;) {
        item *prev = item_prev(p);
        // A preceding "BB" belongs to the group before. With phrases B, BB, B, BB, the last one
        // leads back to the third.
        if (prev == nullptr || name_is(prev, "BB")) return p;
        p = prev;
    }
    return nullptr;
}

item *group_last_phrase(const item *it) {
    for (item *p = item_in_relation(it, "Phrase"); p != nullptr; p = item_next(p)) {
        if (name_is(p, "BB")) return p;
    }
    return nullptr;
}

char phrase_punctuation(const item *phrase) {
    const char *punc =
        path_string(item_in_relation(phrase, "Phrase"), "daughtern.R:Token.parent.punc");
    size_t n = punc != nullptr ? std::strlen(punc) : 0;
    return n > 0 ? punc[n - 1] : '\0';
}

bool is_alternative_question(const item *phrase) {
    item *first = group_first_phrase(phrase);
    item *last = group_last_phrase(phrase);
    int i = 0;
    for (item *p = first; p != nullptr; p = item_next(p), ++i) {
        if (item_same(p, last)) {
            // The i > 0 test demands at least one comma phrase before the closing one, so a lone
            // "BB" phrase opening with this word is no alternative question.
            return name_is(p, "BB") && phrase_punctuation(p) == '?' &&
                   std::strcmp(path_string(p, "daughter.name"), kWordOr) == 0 && i > 0;
        }
        if (!name_is(p, "B") || phrase_punctuation(p) != ',') return false;
    }
    return false;
}

bool is_wh_question(const item *phrase) {
    item *first = group_first_phrase(phrase);
    item *w = item_first_daughter(first);
    // A leading "ef" clause hides the question word, so the scan restarts at the first word of the
    // closing phrase.
    if (w != nullptr && name_is(w, "ef")) w = item_first_daughter(group_last_phrase(first));
    for (int i = 0; w != nullptr; w = item_next(w), ++i) {
        const char *gpos = path_string(w, "gpos");
        // i counts the words already skipped. Classes "cc", "in", "wp" succeed at i = 2, while a
        // "wp" at i = 5 comes too late.
        if (std::strcmp(gpos, "wp") == 0 && i < 5) return true;
        if (std::strcmp(gpos, "cc") != 0 && std::strcmp(gpos, "in") != 0 &&
            !name_is(w, kWordThat)) {
            return false;
        }
    }
    return false;
}

val *phrasesylendtone_func(item *phrase) {
    if (name_is(phrase, "BB")) {
        // What remains after both tests is a question without alternatives or question word; it
        // gets "H", and the other questions end in "L" like statements.
        if (phrase_punctuation(phrase) == '?' && !is_alternative_question(phrase) &&
            !is_wh_question(phrase)) {
            return make_string_value("H");
        }
        return make_string_value("L");
    }
    if (name_is(phrase, "B")) return make_string_value("L*");
    return nullptr;
}

bool syllable_accented(const item *syl) {
    return marked_other_than_none(syl, "accent") || marked_other_than_none(syl, "endtone");
}

val *ff_accented(item *it) {
    return flag_value(syllable_accented(item_in_relation(it, "Syllable")));
}

val *ff_asyl_in(item *it) { return count_syllables_to_phrase_edge(it, true, syllable_accented); }
val *ff_asyl_out(item *it) { return count_syllables_to_phrase_edge(it, false, syllable_accented); }
val *ff_last_accent(item *it) { return syllables_to_accent(it, item_prev); }
val *ff_next_accent(item *it) { return syllables_to_accent(it, item_next); }

}  // namespace lumi
