// Word to segments and default stress.
#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "lang/syllabify.h"
#include "unitsel/ffuncs.h"
#include "unitsel/phoneset.h"

namespace lumi {

namespace lex {

// Adds the default stress to a syllabified phone list, changing cells in place and returning the
// same list. The first loop only counts and checks, so a list that already carries a "1" comes
// back untouched. Null gives null.
val *stress_phones(const phoneset *ps, val *phones, const char *gpos) {
    int syllables = 0;
    bool in_syllable = false;
    for (val *c = phones; c; c = list_tail(c)) {
        const char *name = value_as_string(list_head(c));
        if (std::strcmp(name, "-") == 0) {
            // Syllables are counted at the first phone after a mark, so leading, doubled or
            // trailing marks add none.
            in_syllable = false;
            continue;
        }
        const size_t n = std::strlen(name);
        if (n > 0 && name[n - 1] == '1') return phones;  // stress already given
        if (!in_syllable) ++syllables;
        in_syllable = true;
    }
    // A single syllable stays unstressed when its label is known and is not "content"; a null
    // label does not hold the stress back.
    if (syllables == 1 && gpos && std::strcmp(gpos, "content") != 0) return phones;
    // Only phones before the first mark are visited, hence the list must already be syllabified.
    // Each phone there with "vc" equal to "+" gets the digit: "h a - l a" becomes "h a1 - l a".
    for (val *c = phones; c && !is_syllable_mark(c); c = list_tail(c)) {
        if (std::strcmp(phone_entry_feature(ps, c, "vc"), "+") != 0) continue;
        const char *name = value_as_string(list_head(c));
        const size_t n = std::strlen(name);
        char *stressed = static_cast<char *>(mem_alloc(static_cast<int64_t>(n) + 2, 1));
        std::memcpy(stressed, name, n);
        stressed[n] = '1';
        // The old value is released last, after its name has been copied and the cell holds the
        // new value.
        val *old = list_head(c);
        list_set_head(c, adopt_string_value(stressed));
        value_release(old);
    }
    return phones;
}

namespace {

// Collects phones in spoken order; keeping the last cell spares a walk through the list for each
// append.
struct PhoneList {
    val *head = nullptr;
    val *last = nullptr;
};

// Callback for lexicon_entry_phones and compound_phones; ctx must point to a PhoneList.
void add_phone(const char *phone, void *ctx) {
    PhoneList *l = static_cast<PhoneList *>(ctx);
    val *cell = list_cons(make_string_value(phone), nullptr);
    if (l->last)
        list_set_tail(l->last, cell);
    else
        l->head = cell;
    l->last = cell;
}

// Linear search of a null-terminated table. The key's first character is skipped whatever it is,
// so "0hann" matches "hann"; an empty key is passed over before key + 1 is read.
bool in_addenda(const lexicon *lex, const char *word) {
    if (!lex->addenda) return false;
    for (const char *const *const *entry = lex->addenda; *entry; ++entry) {
        const char *key = (*entry)[0];
        if (key && key[0] && std::strcmp(key + 1, word) == 0) return true;
    }
    return false;
}

}  // namespace

const char *word_source_name(WordSource source) {
    switch (source) {
        case WordSource::addenda:
            return "addenda";
        case WordSource::lexicon:
            return "lexicon";
        case WordSource::compound:
            return "compound";
        case WordSource::letter_to_sound:
            break;
    }
    return "letter-to-sound";
}

// Tries the sources in fixed order: addenda, lexicon, compound, then letter-to-sound. The chain
// sets entry as a side effect, so entry is valid only when the lexicon won.
val *word_phones(const lexicon *lex, const compound_rules *rules, const char *word,
                 bool compounds, WordSource *source, CompoundSplit *split) {
    WordSource from = WordSource::letter_to_sound;
    CompoundSplit parts;
    int32_t entry = -1;
    if (in_addenda(lex, word))
        from = WordSource::addenda;
    else if ((entry = lexicon_find(lex, word, '0')) >= 0)
        from = WordSource::lexicon;
    else if (compounds && lex->lts && compound_split(lex, lex->lts, rules, word, &parts))
        from = WordSource::compound;
    if (source) *source = from;
    // Written whichever source won, so the parts mean something only together with
    // WordSource::compound.
    if (split) *split = parts;
    // What lexicon_lookup(lex, word, "0") gives, without searching again
    // where the word was already looked for: the entry found, or the
    // letter-to-sound rules for a word in neither list.
    if (from == WordSource::addenda) return lexicon_lookup(lex, word, "0");
    PhoneList out;
    if (from == WordSource::lexicon) {
        lexicon_entry_phones(lex, entry, add_phone, &out);
        return out.head;
    }
    if (from == WordSource::letter_to_sound)
        return lex->lts ? lts_apply(word, "", lex->lts) : nullptr;
    // Reached only for a compound, whose branch above has already required lex->lts to be
    // non-null.
    compound_phones(lex, lex->lts, rules, word, parts, add_phone, &out);
    return out.head;
}

// Syllabifying must come before stressing, because stress_phones finds the first syllable by its
// marks.
val *word_segments(const phoneset *ps, const char *word, bool compounds) {
    val *phones = word_phones(is_lex_setup(), is_lex_compound_rules(), word, compounds);
    phones = syllabify(ps, phones, syl_break_rule);
    return stress_phones(ps, phones, gpos_label(word));
}

}  // namespace lex

// Stresses the caller's own list in place; a missing name is looked up as an empty word.
val *stress_default(item *word, val *phones) {
    const char *name = item_feature_string(word, "name");
    return lex::stress_phones(item_phoneset(word), phones, gpos_label(name ? name : ""));
}

val *wordtosegments_func(item *word) {
    const char *name = item_feature_string(word, "name");
    return lex::word_segments(item_phoneset(word), name ? name : "");
}

}  // namespace lumi
