/* Phone-alphabet tables that the voice publishes for the host engine: the
 * rewrite rules from the voice's phones back to X-SAMPA
 * ("xketra_to_xsampa_rules") and the stress digits ("xketra_stress_info").
 * Plain C structs, members in contract order, natural alignment. */
#ifndef LUMI_XSAMPA_H
#define LUMI_XSAMPA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A context: a null-terminated array of sets, each set a null-terminated
 * array of alternative strings. A set holding only "*" or "+" repeats the set
 * before it (zero or more, one or more times). A null context always
 * matches. */
typedef const char *const *const *rewrite_context;

/* One ordered rewrite rule: the pattern, written in bracketed token notation
 * ("[a]", "[t]_h"), is replaced when its left context matches the text
 * before it and its right context the text after it. In the replacement "|"
 * ends a phone and "-" is a syllable mark; it may be empty. A table of rules
 * ends with a row whose pattern is null. */
typedef struct rewrite_rule {
    rewrite_context left;
    const char *pattern;
    rewrite_context right;
    const char *replacement;
} rewrite_rule;

/* One stress digit: its value d stands for the character '0' + d in phone
 * strings, followed by three values. A table ends with a row whose digit is
 * 0. */
typedef struct stress_info {
    int32_t digit;
    int32_t values[3];
} stress_info;

#ifdef __cplusplus
#define LUMI_XSAMPA_ASSERT static_assert
#else
#define LUMI_XSAMPA_ASSERT _Static_assert
#endif
LUMI_XSAMPA_ASSERT(sizeof(stress_info) == 16, "stress_info rows are 16 bytes");
LUMI_XSAMPA_ASSERT(sizeof(rewrite_rule) == 4 * sizeof(void *), "rewrite_rule is four pointers");
#undef LUMI_XSAMPA_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
