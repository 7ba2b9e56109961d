// The regular-expression executor for the voice's stored patterns and the
// context-set matcher used by the phone-alphabet rewrite rules.
//
// Patterns are never compiled at run time: every pattern the voice uses is
// stored as a constant node list (see lang/patterns.h for the catalogue and
// tools/lib/pattern_compiler.h for the compiler that produced the lists).
#pragma once

#include <cstdint>

namespace lumi {

// First byte of every compiled node list.
constexpr unsigned char kNodeListMagic = 0x9C;

// Operation codes of the node list. A node is the operation byte, a 16-bit
// big-endian offset to the next node (0: none; forwards from the node, except
// for BACK, where it is counted backwards) and the operand.
enum node_op : unsigned char {
    OP_END = 0,      // success
    OP_BOL = 1,      // start of the text
    OP_EOL = 2,      // end of the text
    OP_ANY = 3,      // any one character
    OP_ANYOF = 4,    // operand: zero-terminated list; one character in it
    OP_ANYBUT = 5,   // operand: zero-terminated list; one character not in it
    OP_BRANCH = 6,   // operand: the alternative's first node
    OP_BACK = 7,     // no operand; the offset leads backwards
    OP_EXACTLY = 8,  // operand: zero-terminated string
    OP_NOTHING = 9,  // the empty string
    OP_STAR = 10,    // operand: a simple node, repeated zero or more times
    OP_PLUS = 11,    // operand: a simple node, repeated one or more times
    OP_WORDA = 12,   // start of a word
    OP_WORDZ = 13,   // end of a word
    OP_OPEN = 20,    // OPEN n is OP_OPEN + n, n = 1..19
    OP_CLOSE = 40,   // CLOSE n is OP_CLOSE + n, n = 1..19
};

constexpr int kNodeHeaderSize = 3;
constexpr int kMatchGroups = 20;  // group 0 is the whole match

// A compiled pattern (constant).
struct pattern_record {
    uint8_t first_char;          // not 0: a match can only start at this character
    uint8_t anchored;            // set: a match is only tried at the start of the text
    const char *required;        // a substring every match contains, or null
    int32_t required_length;     // length of that substring
    const unsigned char *nodes;  // the node list, starting with kNodeListMagic
};

// The outcome of one execution: start and end of the whole match (group 0)
// and of the parenthesised groups 1-19 (null where a group took no part),
// the input position reached and the start of the text.
struct match_record {
    const char *start[kMatchGroups];
    const char *end[kMatchGroups];
    const char *input;
    const char *text_start;
};

// 1 if the pattern matches the text, else 0; a null pattern gives 0.
int pattern_match(const pattern_record *pattern, const char *text);

// Runs the pattern on the text; a new match record on success (freed by the
// caller with match_record_free), else null. A null pattern or text, or a
// corrupt node list, prints "regexp failure: ..." and ends the process with
// exit code -1. Time and memory are linear in the text for every node list
// the pattern compiler makes (at most proportional to its nodes times the
// text's length): a run that backtracks beyond a few steps per byte goes on
// remembering the choice points it has entered and never enters one twice at
// the same position.
match_record *pattern_exec(const pattern_record *pattern, const char *text);
// The same with states remembered from the first step when from_the_start
// is set (the result is always that of pattern_exec; tests compare them).
match_record *pattern_exec_remembering(const pattern_record *pattern, const char *text,
                                       bool from_the_start);
void match_record_free(match_record *m);

// ---- context sets ----------------------------------------------------------
// A set is a null-terminated array of alternative strings. A context is an
// array of sets ended by a null entry or an empty set; a set whose only
// string is "*" or "+" repeats the set before it (zero or more, one or more
// times). A null or empty context matches everywhere.
typedef const char *const *context_set;

// True if the context matches the text ending at byte position `end`
// (0 <= end <= length of the text): the last set is a suffix of the text
// before `end`, the set before it a suffix of what remains, and so on.
bool context_match_left(const context_set *context, const char *text, int64_t end);

// True if the context matches the text starting at byte position `start`
// (0 <= start <= length of the text), the sets following one another.
bool context_match_right(const context_set *context, const char *text, int64_t start);

}  // namespace lumi
