// Character classes, spoken character names, spelling out and letter
// folding on ISO-8859-15 text (one byte per character).
#pragma once

#include "lumi/core.h"

namespace lumi {

// a-z, A-Z, Š š Ž ž Œ œ Ÿ and the letters of 0xC0-0xFF (not × and ÷).
bool is_letter(unsigned char c);
// a e i o u y, their capitals, œ Œ Ÿ and the accented vowels, æ and ø.
bool is_vowel(unsigned char c);
// ASCII 0-9 only.
bool is_digit(unsigned char c);

// The spoken Icelandic name of every byte value; "" for silent bytes. A name
// may hold several words separated by a blank.
extern const char *const character_names[256];

// The words that spell the text out, character by character: a list of
// string values (null for an empty or null text).
val *spell_out(const char *text);

// The text lower-cased with foreign accents removed (Icelandic letters
// kept), as a new string from mem_alloc that the caller frees with mem_free;
// null for a null text. ß becomes "ss", so the result can be longer.
char *fold_letters(const char *text);

}  // namespace lumi
