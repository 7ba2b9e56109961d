// Test helpers for the token readings: a row of "Token" items built from a
// text, and the four-field lines (name, punc, boundary, words) that the
// readers give for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lumi/core.h"

class token_relation;

// The "Token" items that the reference host's tokenizer makes of an
// ISO-8859-15 text, each with "name" and "punc".
class TokenRow {
   public:
    explicit TokenRow(const std::string &text);
    ~TokenRow();
    TokenRow(const TokenRow &) = delete;
    TokenRow &operator=(const TokenRow &) = delete;

    int size() const { return static_cast<int>(items_.size()); }
    item *at(int i) const { return items_[i]; }
    // Sets a string feature on every token (say-as markup).
    void set_all(const char *name, const char *value);
    // Turns the reading layer off for these tokens (the general rules alone).
    void use_seed_rules();

   private:
    std::unique_ptr<token_relation> tokens_;
    std::vector<item *> items_;
};

// The words of a list joined by single blanks, then the list released.
std::string take_words(val *list);

// The `lumi words` lines of a text (the host's tokenizer, then for each token
// tokentowords_func and sentence_boundary_func), joined by "\n"; with
// seed_rules the reading layer is off (`lumi words --seed-rules`).
std::string read_text(const std::string &text, const char *say_as = nullptr,
                      const char *format = nullptr, bool seed_rules = false);
