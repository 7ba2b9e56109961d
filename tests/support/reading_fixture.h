// Test helpers for the token readings: a row of "Token" items built from a
// text, and the four-field lines (name, punc, boundary, words) that the
// readers give for it.
#pragma once

#include <string>
#include <vector>

#include "lumi/core.h"

// A relation of token items, each with "name" and "punc" (always set),
// cut from an ISO-8859-15 text at white space with ".,:;!?" split off the
// end of each token as its punctuation.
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

  private:
    relation *relation_;
    std::vector<item *> items_;
};

// The words of a list joined by single blanks, then the list released.
std::string take_words(val *list);

// For each token in order: tokentowords_func, then sentence_boundary_func;
// one line per token "name TAB punc TAB boundary TAB words", joined by "\n".
std::string read_text(const std::string &text, const char *say_as = nullptr,
                      const char *format = nullptr);
