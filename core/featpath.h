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

}  // namespace lumi
