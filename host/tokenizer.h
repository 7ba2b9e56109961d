// The reference host's tokenizer: cuts input text into "Token" items with
// the voice's published character sets and asks the voice for each token's
// words and whether a sentence ends after it.
#pragma once

#include <functional>
#include <vector>

#include "lumi/core.h"

// The four character sets of the token stream, as the voice publishes them.
struct token_sets {
    const char *whitespace;
    const char *singlechar;
    const char *prepunctuation;
    const char *postpunctuation;
};

// The sets from the voice features "text_whitespace",
// "text_singlecharsymbols", "text_prepunctuation" and
// "text_postpunctuation"; a missing one takes the voice's published value
// (default white space, no single-character symbols, no prepunctuation,
// ".,:;!?"). A null set of features gives those values.
token_sets voice_token_sets(const features *voice_features);

// Appends one "Token" item per token of `text` (ISO-8859-15) to the
// relation: "name" is the token text and "punc" its postpunctuation (always
// set, possibly empty). The empty token at the end of the input is not made.
void tokenize_text(relation *tokens, const char *text, const token_sets &sets);

// The two functions the host calls on every token.
struct token_readers {
    itemfunc tokentowords;
    itemfunc sentence_boundary;
};

// The voice's "tokentowords_func" and "sentence_boundary_func"; null members
// when the voice lacks them.
token_readers voice_token_readers(const features *voice_features);

// For each token in order calls tokentowords, then sentence_boundary, and
// hands the token, its words (released afterwards) and the boundary answer
// to `each`.
void read_tokens(relation *tokens, const token_readers &readers,
                 const std::function<void(item *token, val *words, int boundary)> &each);

// A "Token" relation in an utterance of its own (with no voice), for tools
// and tests that read tokens without synthesising; deleted with its items.
class token_relation {
   public:
    token_relation();
    ~token_relation();
    token_relation(const token_relation &) = delete;
    token_relation &operator=(const token_relation &) = delete;
    relation *get() const { return relation_; }
    std::vector<item *> items() const;

   private:
    utterance *utt_;
    relation *relation_;
};
