// The main lexicon's compound tables, generated into
// is_lex_compound_data.cpp by lumi-compound-learner.
#pragma once

#include <cstdint>

namespace lumi {

extern const char *const is_lex_compound_links[];
extern const char *const is_lex_compound_endings[];
extern const char *const is_lex_compound_shortened[];
extern const int32_t is_lex_compound_join_letters;
extern const char *const is_lex_compound_dictionary_letters[];

}  // namespace lumi
