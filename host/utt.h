// The host's half of the utterance records: creating utterances with their
// private heap, relations, item contents and items, and linking items into
// relations. The plug-in navigates and deletes these records; only the host
// makes them.
//
// Names given to relations are copied. Feature names are not (feature sets
// never copy names): pass texts that outlive the utterance, such as literals.
#pragma once

#include "lumi/core.h"

// A new utterance with its private heap and empty feature sets. With a voice,
// its features set answers the voice's features and its feature-function set
// holds the voice's feature functions (the values are shared, held once more).
utterance *utterance_new(const voice *v);

// Creates the relation `name` (the name is copied) and stores it in the
// utterance. A relation of that name already there is deleted first.
relation *utterance_add_relation(utterance *utt, const char *name);

// Takes the relation `name` out of the utterance and deletes it with its
// items; contents still held by other relations survive. 1 when found.
int utterance_drop_relation(utterance *utt, const char *name);

// A new, empty item content on the utterance's heap. Items made with a null
// content make their own; a content lives until the last item for it goes.
item_content *item_content_new(utterance *utt);

// A new last top-level item of the relation for content c (null: a new
// content). A content may stand in each relation at most once: adding it a
// second time to the same relation ends the process with a message.
item *relation_append(relation *rel, item_content *c);

// relation_append and the three calls below return null, and make nothing,
// for a null relation, parent or item.

// A new first top-level item.
item *relation_prepend(relation *rel, item_content *c);

// A new last daughter of parent, in the parent's relation.
item *item_append_daughter(item *parent, item_content *c);

// A new item right after it, at the same level and with the same parent.
item *item_insert_after(item *it, item_content *c);

// Sets an item feature to any value (held by the item's content; a null value
// changes nothing, a null item releases a fresh value and does nothing else).
void item_set_feature(item *it, const char *name, val *v);
void item_set_feature_int(item *it, const char *name, int32_t i);
