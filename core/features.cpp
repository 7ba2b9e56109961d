// Feature sets: ordered name/value sets, newest entry first, on the process
// heap or on a private heap.
#include <cstring>

#include "core/val.h"

namespace lumi {

// Byte by byte, as strcmp compares for equality; names are short and most
// pairs differ within their first bytes, so an inline loop beats the call.
static bool same_name(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// Names are mostly the same literals (one pointer for every use of "name"),
// so the pointer is tested before the bytes; the answer is the same. Most
// entries passed differ in the first byte, which is held for the whole walk.
static feature_entry *find_entry(const features *set, const char *name) {
    if (!set || !name) return nullptr;
    const char first = name[0];
    for (feature_entry *e = set->head; e; e = e->next) {
        const char *n = e->name;
        if (n == name) return e;
        if (n[0] != first) continue;
        if (first == '\0' || same_name(n + 1, name + 1)) return e;
    }
    return nullptr;
}

features *featureset_new() { return featureset_new_on_heap(nullptr); }

features *featureset_new_on_heap(lumi_heap *heap) {
    features *set = static_cast<features *>(heap_alloc(heap, 1, sizeof(features)));
    set->heap = heap;
    return set;
}

void featureset_delete(features *set) {
    if (!set) return;
    lumi_heap *heap = set->heap;
    for (feature_entry *e = set->head; e;) {
        feature_entry *next = e->next;
        value_release(e->value);
        heap_free(heap, e);
        e = next;
    }
    heap_free(heap, set);
}

void featureset_set(features *set, const char *name, val *v) {
    if (!v) return;
    if (!set) {
        // Nothing will hold it: a new value is freed (a constant stays), as
        // item_set_feature does for a null item.
        value_release(value_hold(v));
        return;
    }
    feature_entry *e = find_entry(set, name);
    if (e) {
        // Hold first: the new value may be the one already stored.
        value_hold(v);
        value_release(e->value);
        e->value = v;
        return;
    }
    e = static_cast<feature_entry *>(heap_alloc(set->heap, 1, sizeof(feature_entry)));
    e->name = name;
    e->value = value_hold(v);
    e->next = set->head;
    set->head = e;
}

void featureset_set_int(features *set, const char *name, int32_t i) {
    featureset_set(set, name, make_int_value(i));
}

void featureset_set_float(features *set, const char *name, float f) {
    featureset_set(set, name, make_float_value(f));
}

void featureset_set_string(features *set, const char *name, const char *text) {
    featureset_set(set, name, make_string_value(text));
}

void featureset_set_ffunc(features *set, const char *name, ffunc f) {
    featureset_set(set, name, make_typed_value(VT_FFUNC, reinterpret_cast<void *>(f)));
}

val *featureset_get(const features *set, const char *name) {
    feature_entry *e = find_entry(set, name);
    return e ? e->value : nullptr;
}

val *featureset_get_default(const features *set, const char *name, val *def) {
    feature_entry *e = find_entry(set, name);
    return e ? e->value : def;
}

int featureset_has(const features *set, const char *name) {
    return find_entry(set, name) != nullptr;
}

static const val *present(const features *set, const char *name) {
    feature_entry *e = find_entry(set, name);
    if (!e) LUMI_FATAL("the feature \"%s\" is missing", name ? name : "(null)");
    return e->value;
}

int32_t featureset_int(const features *set, const char *name) {
    return value_as_int(present(set, name));
}

float featureset_float(const features *set, const char *name) {
    return value_as_float(present(set, name));
}

const char *featureset_string(const features *set, const char *name) {
    return value_as_string(present(set, name));
}

int32_t featureset_int_default(const features *set, const char *name, int32_t def) {
    feature_entry *e = find_entry(set, name);
    return e ? value_as_int(e->value) : def;
}

float featureset_float_default(const features *set, const char *name, float def) {
    feature_entry *e = find_entry(set, name);
    return e ? value_as_float(e->value) : def;
}

const char *featureset_string_default(const features *set, const char *name, const char *def) {
    feature_entry *e = find_entry(set, name);
    return e ? value_as_string(e->value) : def;
}

val *featureset_remove(features *set, const char *name) {
    if (!set || !name) return nullptr;
    for (feature_entry **link = &set->head; *link; link = &(*link)->next) {
        feature_entry *e = *link;
        if (std::strcmp(e->name, name) != 0) continue;
        *link = e->next;
        val *v = e->value;
        heap_free(set->heap, e);
        return v;
    }
    return nullptr;
}

int featureset_drop(features *set, const char *name) {
    if (!featureset_has(set, name)) return 0;
    value_release(featureset_remove(set, name));
    return 1;
}

int featureset_count(const features *set) {
    int n = 0;
    if (set)
        for (const feature_entry *e = set->head; e; e = e->next) n++;
    return n;
}

}  // namespace lumi
