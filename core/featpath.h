// Feature paths such as "R:SylStructure.parent.stress".
#pragma once

#include "lumi/core.h"

// Paths of this many bytes or more end the process.
constexpr int kMaxPathBytes = 150;

// The shared constant "0" (hold count -1) returned for missing features.
val *path_default_value();

val *path_value(const item *it, const char *path);  // never null
int32_t path_int(const item *it, const char *path);
const char *path_string(const item *it, const char *path);
item *path_item(const item *it, const char *path);
