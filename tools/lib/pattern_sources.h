// The sources of the voice's pattern catalogue and the generator of its
// compiled form (lang/data/patterns_compiled.cpp).
#pragma once

#include <string>
#include <vector>

struct pattern_source {
    std::string name;    // the name the plug-in code uses, e.g. "year_pattern"
    std::string source;  // the pattern, ISO-8859-15 bytes
};

// Every pattern of the catalogue, in the order of lang/patterns.h.
const std::vector<pattern_source> &pattern_sources();

// The patterns that the general regression tree's pattern operator indexes,
// by name, index 0 first.
const std::vector<std::string> &general_tree_pattern_names();

// The complete text of lang/data/patterns_compiled.cpp. False (with a
// message) if a source does not compile.
bool render_compiled_patterns(std::string *text, std::string *error);
