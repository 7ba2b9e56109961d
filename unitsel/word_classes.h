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

// The index of the first class listing the word (bytes compared exactly),
// or kWordClassCount for a word in none; what searching kWordClasses in
// order gives, from an index by first byte.
int word_class_of(const char *word);

}  // namespace lumi
