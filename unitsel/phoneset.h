// The voice's phone set: lookups of phones and features, the phone-class
// predicates on phone-list entries and the syllable-break rule.
#pragma once

#include <cstdint>

#include "lumi/core.h"
#include "lumi/unitsel.h"

namespace lumi {

// The constant phone set of the voice ("x-ketra-is", 47 phones).
const phoneset *voice_phoneset();

// Index of a phone name, or -1.
int32_t phoneset_phone_index(const phoneset *ps, const char *phone);
// Index of a feature name, or -1.
int32_t phoneset_feature_index(const phoneset *ps, const char *feature);

// The shared value of a phone's feature; the shared string "0" when the
// phone or the feature is unknown. The caller must not free it.
val *phone_feature(const phoneset *ps, const char *phone, const char *feature);
const char *phone_feature_string(const phoneset *ps, const char *phone, const char *feature);
// phone_feature by the indexes phoneset_phone_index and
// phoneset_feature_index give (either -1 gives the shared "0").
val *phone_feature_at(const phoneset *ps, int32_t phone, int32_t feature);

// The phone set stored under "phoneset" in the voice features reached through
// the item's utterance; a missing or wrongly typed value is fatal.
const phoneset *item_phoneset(const item *it);

// A new value of type phoneset around ps.
val *phoneset_value(const phoneset *ps);

// A feature of a phone-list entry (a list cell whose head is a phone name).
// Trailing stress digits and '?' ("1230?") are ignored; a missing entry or the
// syllable mark "-" gives "". Names of more than 7 characters are unknown
// phones and give "0".
const char *phone_entry_feature(const phoneset *ps, const val *entry, const char *feature);

// Phone classes of a phone-list entry; all false for a missing entry or "-".
bool phone_is_fricative(const phoneset *ps, const val *entry);
bool phone_is_glide(const phoneset *ps, const val *entry);
bool phone_is_nasal(const phoneset *ps, const val *entry);
bool phone_is_plosive(const phoneset *ps, const val *entry);
bool phone_is_trill(const phoneset *ps, const val *entry);
// A nucleus: "vc" is "+", or the name is l, m or n followed by 'x'.
bool phone_is_syllabic(const phoneset *ps, const val *entry);
bool phone_is_silence(const phoneset *ps, const val *entry);

// A syllable-break rule asked at entry x: 1 when the syllable ends right
// after x, 0 when it does not.
using syl_break_fn = int (*)(const phoneset *ps, const val *entry);

// The voice's Icelandic syllable-break rule.
int syl_break_rule(const phoneset *ps, const val *entry);

}  // namespace lumi
