// Building and reading phone lists (lists of phone-name string values) in
// tests.
#pragma once

#include <string>
#include <vector>

#include "lumi/core.h"

namespace lumi_test {

// A new list of string values, one per blank-separated word of text
// ("a - t a"); an empty text gives the empty list (null).
val *make_phone_list(const std::string &text);

// The list's strings joined by single blanks.
std::string join_phone_list(const val *list);

// A cell of the list by position (0 is the list itself), or null.
const val *list_cell_at(const val *list, int index);

}  // namespace lumi_test
