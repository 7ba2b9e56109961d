// Navigation, item features and deletion of utterances, relations and items.
#include "core/utterance.h"

#include "core/val.h"

namespace lumi {

// Walks the linked items of an utterance, reads and sets their features, and takes the records
// apart again. Siblings are chained by next and prev, a parent points down at its first daughter,
// and items of different relations can share one content, which carries the features and a set
// from relation name to item. Deletion runs from utterance to relations to items, and the private
// heap is destroyed only after the relations on it have been taken down.
item *item_next(const item *it) { return it ? it->next : nullptr; }
item *item_prev(const item *it) { return it ? it->prev : nullptr; }
item *item_first_daughter(const item *it) { return it ? it->down : nullptr; }

item *item_last_daughter(const item *it) {
    item *d = item_first_daughter(it);
    while (d && d->next) d = d->next;
    return d;
}

// Climbs to the first sibling because only its up link is relied on; item_delete keeps that link
// right when the first sibling goes.
item *item_parent(const item *it) {
    if (!it) return nullptr;
    while (it->prev) it = it->prev;
    return it->up;
}

item *item_in_relation(const item *it, const char *relation_name) {
    if (!it || !it->contents) return nullptr;
    val *v = featureset_get(it->contents->relations, relation_name);
    return v ? value_item(v) : nullptr;
}

int item_same(const item *a, const item *b) {
    if (a == b) return 1;
    return a && b && a->contents == b->contents;
}

utterance *item_utterance(const item *it) {
    return it && it->relation ? it->relation->utt : nullptr;
}

relation *utterance_relation(const utterance *utt, const char *name) {
    val *v = utt ? featureset_get(utt->relations, name) : nullptr;
    if (!v) lumi_fatal();  // silent, as hosts expect of an absent relation
    return value_relation(v);
}

// ---- item features ------------------------------------------------------------
static features *item_features(const item *it) {
    return it && it->contents ? it->contents->features : nullptr;
}

val *item_feature(const item *it, const char *name) {
    return featureset_get(item_features(it), name);
}

int item_has_feature(const item *it, const char *name) {
    return featureset_has(item_features(it), name);
}

int32_t item_feature_int(const item *it, const char *name) {
    return featureset_int(item_features(it), name);
}

float item_feature_float(const item *it, const char *name) {
    return featureset_float(item_features(it), name);
}

const char *item_feature_string(const item *it, const char *name) {
    return featureset_string(item_features(it), name);
}

void item_set_feature_float(item *it, const char *name, float f) {
    if (item_features(it)) featureset_set_float(item_features(it), name, f);
}

void item_set_feature_string(item *it, const char *name, const char *text) {
    if (item_features(it)) featureset_set_string(item_features(it), name, text);
}

// ---- deletion ---------------------------------------------------------------------
static lumi_heap *relation_heap(const relation *rel) {
    // A null result is a usable heap: heap_free takes it as the process heap.
    return rel && rel->utt ? rel->utt->heap : nullptr;
}

void item_delete(item *it) {
    if (!it) return;
    relation *rel = it->relation;
    lumi_heap *heap = relation_heap(rel);

    if (it->next) {
        it->next->prev = it->prev;
        it->next->up = it->up;
    }
    if (it->prev) it->prev->next = it->next;
    // The parent's down must move on to the next sibling, since the daughter loop below, run for
    // the parent, ends only when down is null.
    if (it->up) it->up->down = it->next;
    if (rel) {
        if (rel->head == it) rel->head = it->next;
        if (rel->tail == it) rel->tail = it->prev;
    }

    // Deleting the first daughter makes the next one first, so this takes
    // them first to last.
    while (it->down) item_delete(it->down);

    item_content *c = it->contents;
    if (c) {
        // Removes this relation's entry from the shared content. With entries for two relations,
        // the first deletion leaves a count of 1 and the content stays; the second leaves 0 and it
        // is freed with both sets.
        if (rel) featureset_drop(c->relations, rel->name);
        if (featureset_count(c->relations) == 0) {
            featureset_delete(c->relations);
            featureset_delete(c->features);
            heap_free(heap, c);
        }
        it->contents = nullptr;
    }
    heap_free(heap, it);
}

void relation_delete(relation *rel) {
    if (!rel) return;
    for (item *it = rel->head; it;) {
        // The link is read first because item_delete frees the item.
        item *next = it->next;
        item_delete(it);
        it = next;
    }
    featureset_delete(rel->features);
    // The name goes after the items, since item_delete looks up their content entries by it.
    mem_free(rel->name);
    heap_free(relation_heap(rel), rel);
}

void utterance_delete(utterance *utt) {
    if (!utt) return;
    featureset_delete(utt->features);
    featureset_delete(utt->ffuncs);
    utt->features = nullptr;
    utt->ffuncs = nullptr;
    if (utt->relations)
        for (feature_entry *e = utt->relations->head; e; e = e->next)
            relation_delete(value_relation(e->value));
    // The relation type has no delete operation in the value table, so releasing these values does
    // not touch the relations freed in the loop above.
    featureset_delete(utt->relations);
    heap_destroy(utt->heap);
    mem_free(utt);
}

}  // namespace lumi
