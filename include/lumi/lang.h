/* Records of the Icelandic text analysis shared with the host engine: the
 * lexicon (compiled entries, addenda, letter-to-sound rules). The host reads
 * the voice lexicon published as "vox_lexicon" through these layouts.
 * Plain C structs, members in contract order, natural alignment. */
#ifndef LUMI_LANG_H
#define LUMI_LANG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One decision-tree node of the letter-to-sound rules: 6 bytes. */
typedef struct lts_node {
    uint8_t position; /* context position tested (0-7), or 255 at a leaf */
    uint8_t letter;   /* letter compared with; at a leaf the output index */
    uint8_t yes[2];   /* node taken when context[position] == letter, 16-bit LE */
    uint8_t no[2];    /* node taken otherwise, 16-bit LE */
} lts_node;

#define LTS_LEAF 255

/* Letter-to-sound rules: one decision tree per letter. */
typedef struct lts_rules {
    const char *name;
    const uint32_t *letter_roots;   /* first node of each letter's tree */
    const lts_node *nodes;
    const char *const *outputs;     /* indexed by a leaf's value */
    int32_t context_width;          /* letters looked at on each side */
    int32_t extra_length;           /* room for an extra feature string */
    const char *const *letters;     /* "nothing", "#", "0", then one per letter; or null */
    int32_t relative_numbering;     /* 1: node numbers count from the letter's root */
} lts_rules;

/* A lexicon: compiled entries, addenda and optional letter-to-sound rules. */
typedef struct lexicon {
    const char *name;
    int32_t entry_count;               /* informational */
    const uint8_t *entries;            /* compiled entry area, or null */
    int32_t byte_count;                /* length of the entry area */
    const char *const *phone_names;    /* indexed by phone code; 0 is "_epsilon_" */
    const lts_rules *lts;              /* rules for absent words, or null */
    const char *const *const *addenda; /* null-terminated array of entries, or null */
    const char *const *phone_sequences; /* 256 byte strings of phone codes, or null */
    const char *const *key_pieces;      /* 256 key pieces, or null */
} lexicon;

#if defined(__cplusplus)
#define LUMI_LANG_ASSERT static_assert
#else
#define LUMI_LANG_ASSERT _Static_assert
#endif
LUMI_LANG_ASSERT(sizeof(lts_node) == 6, "lts_node is 6 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
LUMI_LANG_ASSERT(offsetof(lts_rules, context_width) == 32, "lts_rules layout");
LUMI_LANG_ASSERT(offsetof(lts_rules, letters) == 40, "lts_rules layout");
LUMI_LANG_ASSERT(sizeof(lts_rules) == 56, "lts_rules layout");
LUMI_LANG_ASSERT(offsetof(lexicon, entries) == 16, "lexicon layout");
LUMI_LANG_ASSERT(offsetof(lexicon, byte_count) == 24, "lexicon layout");
LUMI_LANG_ASSERT(offsetof(lexicon, addenda) == 48, "lexicon layout");
LUMI_LANG_ASSERT(sizeof(lexicon) == 72, "lexicon layout");
#endif
#undef LUMI_LANG_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
