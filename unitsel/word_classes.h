// The closed word classes that "gpos" names: a table kept apart from the
// feature functions that search it (unitsel/ffuncs.cpp).
#pragma once

namespace lumi {

struct word_class {
    const char *label;
    const char *const *words;  // ISO-8859-15 bytes, null-terminated list
};

// "in", "wp", "det", "pps", "pps$", "md", "cc", "aux", searched in this order;
// a word in none of them is "content".
constexpr int kWordClassCount = 8;
extern const word_class kWordClasses[kWordClassCount];

}  // namespace lumi
