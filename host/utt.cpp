// Building the host's utterance records.
#include "host/utt.h"

#include "core/utterance.h"
#include "core/val.h"

using namespace lumi;

// Copies the entries of from into the empty set to, keeping their order
// (newest first), each value held once more. A set names each entry once,
// so the copies go straight in, in order, without looking the names up.
static void share_features(features *to, const features *from) {
    if (!from) return;
    feature_entry **link = &to->head;
    for (const feature_entry *e = from->head; e; e = e->next) {
        if (!e->value) continue;  // as featureset_set, which stores no null value
        auto *copy = static_cast<feature_entry *>(heap_alloc(to->heap, 1, sizeof(feature_entry)));
        copy->name = e->name;
        copy->value = value_hold(e->value);
        *link = copy;
        link = &copy->next;
    }
}

utterance *utterance_new(const voice *v) {
    utterance *utt = static_cast<utterance *>(mem_alloc(1, sizeof(utterance)));
    utt->heap = heap_create();
    utt->features = featureset_new_on_heap(utt->heap);
    utt->ffuncs = featureset_new_on_heap(utt->heap);
    utt->relations = featureset_new_on_heap(utt->heap);
    if (v) {
        share_features(utt->features, v->features);
        share_features(utt->ffuncs, v->ffuncs);
    }
    return utt;
}

relation *utterance_add_relation(utterance *utt, const char *name) {
    utterance_drop_relation(utt, name);
    relation *rel = static_cast<relation *>(heap_alloc(utt->heap, 1, sizeof(relation)));
    rel->name = string_copy(name);
    rel->features = featureset_new_on_heap(utt->heap);
    rel->utt = utt;
    // The relation's own copy of the name keys it: it lives as long as the entry.
    featureset_set(utt->relations, rel->name, make_typed_value(VT_RELATION, rel));
    return rel;
}

int utterance_drop_relation(utterance *utt, const char *name) {
    val *v = featureset_remove(utt->relations, name);
    if (!v) return 0;
    relation_delete(value_relation(v));
    value_release(v);
    return 1;
}

item_content *item_content_new(utterance *utt) {
    lumi_heap *heap = utt ? utt->heap : nullptr;
    item_content *c = static_cast<item_content *>(heap_alloc(heap, 1, sizeof(item_content)));
    c->features = featureset_new_on_heap(heap);
    c->relations = featureset_new_on_heap(heap);
    return c;
}

// A new item of rel for content c (null: a new one), not yet linked.
static item *new_item(relation *rel, item_content *c) {
    if (!c) c = item_content_new(rel->utt);
    if (featureset_has(c->relations, rel->name)) {
        print_message("utterance: the content is already in relation %s\n", rel->name);
        lumi_fatal();
    }
    item *it = static_cast<item *>(heap_alloc(rel->utt->heap, 1, sizeof(item)));
    it->contents = c;
    it->relation = rel;
    featureset_set(c->relations, rel->name, make_typed_value(VT_ITEM, it));
    return it;
}

item *relation_append(relation *rel, item_content *c) {
    if (!rel) return nullptr;
    item *it = new_item(rel, c);
    it->prev = rel->tail;
    if (rel->tail)
        rel->tail->next = it;
    else
        rel->head = it;
    rel->tail = it;
    return it;
}

item *relation_prepend(relation *rel, item_content *c) {
    if (!rel) return nullptr;
    item *it = new_item(rel, c);
    it->next = rel->head;
    if (rel->head)
        rel->head->prev = it;
    else
        rel->tail = it;
    rel->head = it;
    return it;
}

item *item_append_daughter(item *parent, item_content *c) {
    if (!parent) return nullptr;
    item *last = item_last_daughter(parent);
    if (last) return item_insert_after(last, c);
    item *it = new_item(parent->relation, c);
    it->up = parent;
    parent->down = it;
    return it;
}

item *item_insert_after(item *it, item_content *c) {
    if (!it) return nullptr;
    item *n = new_item(it->relation, c);
    n->prev = it;
    n->next = it->next;
    if (it->next) it->next->prev = n;
    it->next = n;
    relation *rel = it->relation;
    if (rel->tail == it) rel->tail = n;
    return n;
}

void item_set_feature(item *it, const char *name, val *v) {
    if (!it || !it->contents) {
        value_release(value_hold(v));  // deletes a fresh value, leaves a held one
        return;
    }
    featureset_set(it->contents->features, name, v);
}

void item_set_feature_int(item *it, const char *name, int32_t i) {
    if (it && it->contents) featureset_set_int(it->contents->features, name, i);
}
