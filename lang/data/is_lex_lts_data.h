// The main lexicon's letter-to-sound trees, generated into
// is_lex_lts_data.cpp by lumi-lts-trainer.
#pragma once

#include <cstdint>

#include "lumi/lang.h"

namespace lumi {

extern const char *const is_lex_lts_letters[];
extern const char *const is_lex_lts_outputs[];
extern const uint32_t is_lex_lts_roots[36];
extern const int32_t is_lex_lts_node_count;
extern const lts_node is_lex_lts_nodes[];

}  // namespace lumi
