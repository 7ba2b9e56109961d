// The lexicon compiler: turns dictionary entries into the compiled entry
// area with its phone-sequence and key-piece tables, and writes them as a
// C++ source file for lang/data/.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumi/lang.h"
#include "pron_dict.h"

namespace lumi_pron {

struct CompiledLexicon {
    std::vector<std::string> phone_names;      // code 0 is "_epsilon_"
    std::vector<std::string> phone_sequences;  // 256 entries; "" = unused code
    std::vector<std::string> key_pieces;       // 256 entries; "" = unused code
    std::vector<uint8_t> area;                 // the compiled entry area
    int32_t entry_count = 0;
};

// A lexicon record viewing a compiled lexicon (valid while both live),
// with the given rules and no addenda.
class LexiconView {
   public:
    LexiconView(const CompiledLexicon &lex, const lts_rules *rules, const char *name = "is_lex");
    const lexicon *get() const { return &record_; }

   private:
    std::vector<const char *> names_, sequences_, pieces_;
    lexicon record_{};
};

// Chooses up to max_codes pieces of 1 to max_len bytes for the strings of
// corpus (byte-pair merging), every single byte that occurs included.
std::vector<std::string> choose_pieces(const std::vector<std::string> &corpus, size_t max_codes,
                                       size_t max_len);

// Splits s into the fewest pieces of the list; returns their codes
// (index + first_code). Throws when s cannot be covered.
std::vector<uint8_t> encode_with_pieces(const std::string &s,
                                        const std::vector<std::string> &pieces, int first_code);

// The same with the pieces indexed once, for many strings.
class PieceEncoder {
   public:
    PieceEncoder(const std::vector<std::string> &pieces, int first_code);
    std::vector<uint8_t> encode(const std::string &s) const;

   private:
    std::unordered_map<uint64_t, int> code_of_;
    size_t max_len_ = 0;
    int first_code_;
};

// Compiles entries (any order; duplicate words are an error) with the
// part-of-speech character pos for every key.
CompiledLexicon compile_lexicon(const std::vector<PronEntry> &entries, char pos = '0');

// The C++ source of lang/data/is_lex_data.cpp for a compiled lexicon.
std::string lexicon_source(const CompiledLexicon &lex, const std::string &prefix);

// Escapes bytes for a C string literal (octal escapes outside printable ASCII).
std::string c_string_literal(const std::string &bytes);

}  // namespace lumi_pron
