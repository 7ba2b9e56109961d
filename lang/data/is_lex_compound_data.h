// The main lexicon's compound tables, generated into
// is_lex_compound_data.cpp by lumi-compound-learner.
#pragma once

#include <cstdint>

#include "lang/compounds.h"

namespace lumi {

extern const char *const is_lex_compound_links[];
extern const char *const is_lex_compound_endings[];
extern const char *const is_lex_compound_prefixes[];
extern const char *const is_lex_compound_shortened[];
extern const compound_choice_node is_lex_compound_choice[];

}  // namespace lumi
