// Linguistic feature functions: features of an item computed from its place in
// the utterance (syllable, word, phrase and token structure) instead of being
// stored. Each takes one item and returns one of three kinds of value:
// - a shared constant (counts, flags, phone features, labels; count -1);
// - a value stored in the utterance, returned as it is: the token's "punc"
//   ("word_punc"), a segment's "end" ("segment_duration" of the first
//   segment), a vowel's "name" ("syl_vowel"); valid while that item lives;
// - a new float value ("segment_duration" of every other segment).
// None is held for the caller: hold then release what you keep (a constant
// and a stored value survive that, a new value is then freed), never delete
// outright.
#pragma once

#include <cstdint>

#include "lumi/core.h"

namespace lumi {

// ---- shared values -----------------------------------------------------------
// The shared string "0".."19" for 0 <= n <= 19, "19" for any other n.
val *count_string(int64_t n);
// The shared integer 0..19 for 0 <= n <= 19, 19 otherwise.
val *count_int(int64_t n);
// The shared flags "0" and "1".
val *flag_value(bool on);
// The shared empty string.
val *empty_string_value();

// ---- word classes ------------------------------------------------------------
// The class label of a word (ISO-8859-15 bytes, compared exactly): "in", "wp",
// "det", "pps", "pps$", "md", "cc", "aux", or "content" for any other word
// (a null word included).
const char *gpos_label(const char *word);
// The same label as a shared string value.
val *gpos_value(const char *word);

// ---- the feature functions ------------------------------------------------------
// Registered under the name after "ff_" ("ph_vc", "word_break", ...).
val *ff_ph_vc(item *it);
val *ff_ph_vlng(item *it);
val *ff_ph_vheight(item *it);
val *ff_ph_vfront(item *it);
val *ff_ph_vrnd(item *it);
val *ff_ph_ctype(item *it);
val *ff_ph_cplace(item *it);
val *ff_ph_cvox(item *it);
val *ff_word_num_syls(item *it);  // also "syl_num_phones"
val *ff_word_break(item *it);
val *ff_word_punc(item *it);
val *ff_ssyl_in(item *it);
val *ff_ssyl_out(item *it);
val *ff_syl_in(item *it);
val *ff_syl_out(item *it);
val *ff_syl_break(item *it);
val *ff_syl_onsetsize(item *it);
val *ff_syl_codasize(item *it);
val *ff_seg_coda_fric(item *it);
val *ff_seg_onset_fric(item *it);
val *ff_seg_coda_stop(item *it);
val *ff_seg_onset_stop(item *it);
val *ff_seg_coda_nasal(item *it);
val *ff_seg_onset_nasal(item *it);
val *ff_seg_coda_glide(item *it);
val *ff_seg_onset_glide(item *it);
val *ff_seg_onsetcoda(item *it);
val *ff_pos_in_syl(item *it);
val *ff_position_type(item *it);
val *ff_sub_phrases(item *it);
val *ff_syl_final(item *it);
val *ff_syl_vowel(item *it);
val *ff_segment_duration(item *it);
val *ff_phrase_num_words(item *it);
val *ff_phrase_num_syls(item *it);
val *ff_num_phrases(item *it);
val *ff_pos_in_word(item *it);
val *ff_pos_in_phrase(item *it);  // also "pos_in_utt"
val *ff_ssyl_from(item *it);
val *ff_ssyl_to(item *it);
val *ff_language_code(item *it);
val *ff_gpos(item *it);
val *ff_ph_vcar(item *it);

// Counts the syllables for which `marked` holds among those between the item
// (taken as a syllable) and the first (toward_start) or last syllable of its
// phrase, that edge syllable included and the item excluded: "0" when the item
// is the edge itself. When the edge is never met the walk runs to the end of
// the list.
val *count_syllables_to_phrase_edge(item *it, bool toward_start, bool (*marked)(const item *syl));

// Accent features of syllables (tones.cpp).
val *ff_accented(item *it);
val *ff_asyl_in(item *it);
val *ff_asyl_out(item *it);
val *ff_last_accent(item *it);
val *ff_next_accent(item *it);

// One registered feature function.
struct feature_function_entry {
    const char *name;
    ffunc fn;
    // For the functions that answer a feature of the item's phone ("ph_vc",
    // ...): that feature of the phone set, looked up for the phone named by
    // the item's "name" path in the phone set of the item's utterance. Null
    // for the others.
    const char *phone_feature;
};
// Every feature function of the voice in registration order, ended by a
// null name.
const feature_function_entry *voice_feature_functions();

}  // namespace lumi
