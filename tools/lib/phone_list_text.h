// Phone lists (list values of phone-name strings) as text: for the lumi
// commands, tests and tools.
#pragma once

#include <string>

#include "lumi/core.h"

namespace lumi_tools {

// A new list of string values, one per blank-separated word of text
// ("a - t a"); a text without words gives the empty list (null).
val *make_phone_list(const std::string &text);

// The list's strings joined by single blanks ("" for the empty list).
std::string phone_list_text(const val *list);

}  // namespace lumi_tools
