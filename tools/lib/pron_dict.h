// Reading the pronunciation dictionary and mapping its transcriptions to
// the voice's phone names. Shared by the lexicon compiler, the
// letter-to-sound trainer and the tests that check their output.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "latin9.h"

namespace lumi_pron {

// One dictionary word: ISO-8859-15 bytes, and its phones (voice phone
// names, no stress, no syllable marks).
struct PronEntry {
    std::string word;
    std::vector<std::string> phones;
};

// The symbol-to-phone mapping: rows of one or two dictionary symbols.
struct PhoneMapping {
    // Key: one symbol, or two joined by a blank.
    std::unordered_map<std::string, std::vector<std::string>> rows;
    // Maps one transcription (symbols separated by runs of blanks). Throws
    // std::runtime_error on a symbol without a row.
    std::vector<std::string> map(const std::string &transcription) const;
};

// Reads a mapping file (TAB-separated rows, "#" comments). Throws
// std::runtime_error when the file cannot be read or a row is malformed.
PhoneMapping load_phone_mapping(const std::string &path);

// Converts UTF-8 text to ISO-8859-15. Throws std::runtime_error on bytes
// that are not UTF-8 or characters that ISO-8859-15 lacks.
std::string utf8_to_latin9(const std::string &utf8);
// The reverse, for printing: the shared converter.
using ::latin9_to_utf8;

// Reads "word<TAB>transcription" lines (UTF-8), maps them, and returns the
// entries sorted by the bytes of the ISO-8859-15 word. Throws on errors,
// naming the file and line.
std::vector<PronEntry> load_pron_dictionary(const std::string &path, const PhoneMapping &mapping);

// Reads a list of words, one per line (UTF-8), converted to ISO-8859-15.
std::vector<std::string> load_word_list(const std::string &path);

// Entries whose word is in the word list at path go to test, the rest to
// train, in order.
void split_held_out(const std::vector<PronEntry> &entries, const std::string &path,
                    std::vector<PronEntry> &train, std::vector<PronEntry> &test);

// Splits at runs of blanks.
std::vector<std::string> split_blanks(const std::string &s);

// Reads a whole file; throws when it cannot be read.
std::string read_file(const std::string &path);
// Writes a whole file; throws when it cannot be written.
void write_file(const std::string &path, const std::string &text);

}  // namespace lumi_pron
