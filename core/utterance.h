// Navigation, item features and deletion of the host's utterance records.
// Items and relations live on the utterance's private heap: every pointer
// returned here is valid until the item, its relation or the utterance is
// deleted, and nothing returned is held for the caller.
#pragma once

#include "lumi/core.h"

namespace lumi {

// Siblings, daughters and the parent (the first sibling's up); null at an
// end. item_last_daughter walks the daughters, so it costs their number.
item *item_next(const item *it);
item *item_prev(const item *it);
item *item_first_daughter(const item *it);
item *item_last_daughter(const item *it);
item *item_parent(const item *it);
// The item of the same content in the named relation, or null. A value of
// another type stored under that name ends the process with the "VAL:"
// message.
item *item_in_relation(const item *it, const char *relation_name);
// 1 for the same item or two items of one content.
int item_same(const item *a, const item *b);
utterance *item_utterance(const item *it);  // null for a null item or relation
// The named relation; an absent name ends the process (silently), a value of
// another type with the "VAL:" message.
relation *utterance_relation(const utterance *utt, const char *name);

// The stored value (not held; valid while the feature is set) or null.
val *item_feature(const item *it, const char *name);
int item_has_feature(const item *it, const char *name);
// value_as_* of the stored value; an absent feature ends the process with a
// message naming it.
int32_t item_feature_int(const item *it, const char *name);
float item_feature_float(const item *it, const char *name);
const char *item_feature_string(const item *it, const char *name);
// Set on the item's content (so in every relation that holds it); the text is
// copied. A null item does nothing.
void item_set_feature_float(item *it, const char *name, float f);
void item_set_feature_string(item *it, const char *name, const char *text);

// item_delete unlinks and frees an item and its daughters; a content goes
// when no relation holds it any more. relation_delete frees a relation with
// its items; utterance_delete the utterance with its features, relations and
// private heap. Pointers into what was deleted are invalid after. Null does
// nothing.
void item_delete(item *it);
void relation_delete(relation *rel);
void utterance_delete(utterance *utt);

}  // namespace lumi
