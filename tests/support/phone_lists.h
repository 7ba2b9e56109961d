// Building and reading phone lists (lists of phone-name string values) in
// tests.
#pragma once

#include <string>
#include <vector>

#include "lumi/core.h"
#include "phone_list_text.h"

namespace lumi_test {

using lumi_tools::make_phone_list;

// The list's strings joined by single blanks.
inline std::string join_phone_list(const val *list) { return lumi_tools::phone_list_text(list); }

// The list's strings in order, then the list released.
std::vector<std::string> take_strings(val *list);

// A cell of the list by position (0 is the list itself), or null.
const val *list_cell_at(const val *list, int index);

}  // namespace lumi_test
