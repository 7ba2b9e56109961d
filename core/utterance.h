// Navigation, item features and deletion of the host's utterance records.
#pragma once

#include "lumi/core.h"

item *item_next(const item *it);
item *item_prev(const item *it);
item *item_first_daughter(const item *it);
item *item_last_daughter(const item *it);
item *item_parent(const item *it);
item *item_in_relation(const item *it, const char *relation_name);
int item_same(const item *a, const item *b);
utterance *item_utterance(const item *it);
relation *utterance_relation(const utterance *utt, const char *name);

val *item_feature(const item *it, const char *name);
int item_has_feature(const item *it, const char *name);
int32_t item_feature_int(const item *it, const char *name);
float item_feature_float(const item *it, const char *name);
const char *item_feature_string(const item *it, const char *name);
void item_set_feature_float(item *it, const char *name, float f);
void item_set_feature_string(item *it, const char *name, const char *text);

void item_delete(item *it);
void relation_delete(relation *rel);
void utterance_delete(utterance *utt);
