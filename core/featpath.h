// Feature paths such as "R:SylStructure.parent.stress".
#pragma once

#include "lumi/core.h"

namespace lumi {

// Paths of this many bytes or more end the process.
constexpr int kMaxPathBytes = 150;

// The shared constant "0" (hold count -1) returned for missing features.
val *path_default_value();

// Walks the path from the item ("n", "p", "nn", "pp", "parent", "daughter",
// "daughtern", "R:Relation" steps, then a feature name) and reads the feature: a feature
// function of the utterance's set first, else the stored feature. Never
// null: a missing step or feature gives path_default_value(). The value is
// not held for the caller; it is a shared constant, a value stored in the
// utterance, or a new value from a feature function (see unitsel/ffuncs.h):
// hold then release it, never delete it outright.
val *path_value(const item *it, const char *path);
// value_as_int / value_as_string of path_value (the text belongs to the value).
int32_t path_int(const item *it, const char *path);
const char *path_string(const item *it, const char *path);
// The item the path's steps lead to (the path has no feature name), or null.
item *path_item(const item *it, const char *path);

// A value-mode path split once, for a caller that asks the same path of many
// items: its steps, its feature name and, for the feature-function set last
// met, the entry that answers the name. prepared_path_value gives what
// path_value gives, as long as the feature-function sets it meets are not
// changed while the prepared path is in use.
struct prepared_path {
    char buf[kMaxPathBytes];       // the path, its components cut apart
    uint8_t steps[kMaxPathBytes];  // step codes, in order
    uint8_t relation[kMaxPathBytes];  // per step: offset of its relation name in buf
    uint8_t step_count;
    uint8_t name;                  // offset of the feature name in buf
    const features *ffuncs;        // the set the entry below was found in
    val *function;                 // its entry for the name, or null
    bool looked_up;
};

// Splits the path (the length check of path_value applies).
void path_prepare(prepared_path *p, const char *path);
val *prepared_path_value(prepared_path *p, const item *it);
// The two halves of prepared_path_value: the item the steps lead to (null
// when a step finds none), and the feature name's answer on that item (not
// null; prepared_path_value gives path_default_value() for a null item).
item *prepared_path_item(const prepared_path *p, const item *it);
val *prepared_path_answer(prepared_path *p, item *at);
// The feature name at the end of the path.
inline const char *prepared_path_name(const prepared_path *p) { return p->buf + p->name; }

}  // namespace lumi
