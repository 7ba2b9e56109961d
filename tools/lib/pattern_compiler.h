// Compiles a pattern of the pattern language into the node list that the
// plug-in's executor runs (lang/regex_exec.h). Used at build time only: the
// plug-in carries the compiled lists, never this compiler.
//
// The language: a literal character matches itself; "." any character;
// "[...]" one listed character ("a-z" ranges over byte values, a leading
// "^" negates, a "]" first or a "-" first or last is literal, everything
// else inside is literal, backslash included); "*", "+", "?" after an item
// repeat it; "|" separates alternatives; "(...)" groups (at most 19);
// "^" and "$" match at the start and the end of the text; a backslash makes
// the next character literal. Texts and patterns are bytes (ISO-8859-15).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct compiled_pattern {
    std::vector<unsigned char> nodes;  // starts with the 0x9C byte
    uint8_t first_char = 0;            // a match always starts with this character, or 0
    uint8_t anchored = 0;              // the only alternative starts with "^"
    int groups = 0;                    // parenthesised groups
};

// Compiles `source`; on a syntax error returns false and sets *error.
bool compile_pattern(std::string_view source, compiled_pattern *out, std::string *error);
