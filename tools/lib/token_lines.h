// Reading a text token by token, as `lumi words` shows it: one line per
// token with four TAB-separated fields — the token's "name" and "punc" after
// both voice calls, the sentence-boundary answer (0 or 1) and the words
// separated by single blanks.
#pragma once

#include <string>
#include <vector>

#include "host/tokenizer.h"

struct token_line_options {
    const char *say_as = nullptr;  // "interpret-as" on every token, when set
    const char *format = nullptr;  // "interpret-as-format" on every token, when set
    bool seed_rules = false;       // the general token rules alone (the reading layer off)
};

// The plug-in's own two readers, for tools that work without a voice
// database.
token_readers plugin_token_readers();

// The lines for an ISO-8859-15 text (ISO-8859-15 out), without line ends.
std::vector<std::string> token_lines(const std::string &text, const token_line_options &options,
                                     const token_readers &readers);
