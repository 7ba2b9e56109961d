// The main lexicon's compiled tables (generated into is_lex_data.cpp by
// lumi-lexicon-compiler) and letter-to-sound trees (is_lex_lts_data.cpp, by
// lumi-lts-trainer).
#pragma once

#include <cstdint>

#include "lumi/lang.h"

namespace lumi {

extern const int32_t is_lex_entry_count;
extern const int32_t is_lex_byte_count;
extern const char *const is_lex_phone_names[];
extern const char *const is_lex_phone_sequences[256];
extern const char *const is_lex_key_pieces[256];
extern const uint8_t is_lex_entries[];

}  // namespace lumi
