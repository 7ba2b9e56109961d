/* Records of the plug-in core shared with the host engine: values, list
 * cells, feature sets, utterances, relations, items and the voice object.
 * Plain C structs, members in contract order, natural alignment. */
#ifndef LUMI_CORE_H
#define LUMI_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Value type codes: 2 * row + 1 of the value type table. */
enum {
    VT_INT = 1,
    VT_FLOAT = 3,
    VT_STRING = 5,
    VT_UTTERANCE = 7,
    VT_WAVE = 9,
    VT_TRACK = 11,
    VT_UNNAMED_13 = 13,
    VT_UTTFUNC = 15,
    VT_FFUNC = 17,
    VT_RELATION = 19,
    VT_ITEM = 21,
    VT_CART = 23,
    VT_PHONESET = 25,
    VT_LEXICON = 27,
    VT_DUR_STATS = 29,
    VT_DIPHONEDB = 31,
    VT_UNNAMED_33 = 33,
    VT_WAVESYNTH = 35,
    VT_AUDIOTAG = 37,
    VT_UNNAMED_39 = 39,
    VT_USERDATA = 41,
    VT_ITEMFUNC = 43,
    VT_FEATURES = 45,
    VT_PHONEFUNC = 47,
    VT_XSAMPAFUNC = 49,
    VT_ALLWORDPOSFUNC = 51,
    VT_ZDUR_CART = 53,
    VT_VALFUNC = 55,
    VT_STRING_TOKENIZER_NEW_FUNC = 57,
    VT_JOIN_COST_FUNC = 59,
    VT_TYPE_ROWS = 30
};

/* A tagged, hold-counted value. The type code is always odd; a record whose
 * first 16-bit word is even is a list cell instead. */
typedef struct val {
    int16_t type;  /* odd type code */
    int16_t hold;  /* 0 new, n holders, -1 constant */
    union {
        int32_t i;
        float f;
        char *s;
        void *p;
    } v;           /* pointer-sized payload */
} val;

/* A list cell: head is a value or another cell, tail the next cell or null.
 * Lists travel through the API as val pointers; the empty list is null. */
typedef struct val_cons {
    void *head;
    struct val_cons *tail;
} val_cons;

typedef struct lumi_heap lumi_heap; /* a private heap; opaque */

typedef struct feature_entry {
    const char *name;           /* not copied, not freed */
    val *value;                 /* held */
    struct feature_entry *next;
} feature_entry;

typedef struct features {
    feature_entry *head;        /* newest entry first */
    lumi_heap *heap;            /* null: the process heap */
} features;

typedef struct utterance utterance;
typedef struct relation relation;
typedef struct item item;
typedef struct item_content item_content;

struct utterance {
    struct features *features;   /* also answers the voice's features */
    struct features *ffuncs;     /* feature functions */
    struct features *relations;  /* relation name -> relation value */
    lumi_heap *heap;      /* private heap of relations, items, contents */
};

struct relation {
    char *name;           /* process heap, owned */
    struct features *features;
    utterance *utt;
    item *head;
    item *tail;
};

struct item {
    item_content *contents;
    struct relation *relation;
    item *next;
    item *prev;
    item *up;             /* set on the first daughter only */
    item *down;           /* first daughter */
};

struct item_content {
    struct features *features;   /* "name" and every other item feature */
    struct features *relations;  /* relation name -> item value */
};

/* The voice object returned by register_voice. */
typedef struct voice {
    struct features *features;
    struct features *ffuncs;
    void *spare;          /* left null, never read */
} voice;

/* A wave record (value type "wave"). The host fills it; the plug-in only
 * deletes it: the sample buffer in the fourth member, then the record. */
typedef struct wave {
    const char *type;     /* the host's label, not owned */
    int32_t sample_rate;
    int32_t num_samples;
    int16_t *samples;     /* owned: freed with the record */
    int32_t num_channels;
} wave;

/* An audio tag record (value type "audiotag"): the buffer in its second
 * member is owned and freed with the record. */
typedef struct audiotag {
    void *tag;            /* the host's, not owned */
    void *data;           /* owned */
} audiotag;

struct unit_audio_context;
struct diphone_graph;

/* The host's synthesis state record (value type "wavesynth"). The plug-in
 * only deletes it; members 2, 3, 5 and 6 are the host's and untouched. */
typedef struct wavesynth {
    struct unit_audio_context *audio;  /* decoder context, owned */
    void *host2;
    void *host3;
    wave *out_wave;                    /* owned */
    void *host5;
    void *host6;
    val *buffers;                      /* list of userdata values, each owning its buffer */
    struct diphone_graph *graph;       /* candidate graph, owned */
} wavesynth;

/* Function types stored in feature sets. */
typedef utterance *(*uttfunc)(utterance *utt);
typedef val *(*itemfunc)(item *it);
typedef val *(*ffunc)(item *it);
typedef val *(*phonefunc)(val *phones);
typedef val *(*xsampafunc)(const char *text);

#ifdef __cplusplus
#define LUMI_CORE_ASSERT static_assert
#else
#define LUMI_CORE_ASSERT _Static_assert
#endif
LUMI_CORE_ASSERT(sizeof(val) == 8 + sizeof(void *), "val: two int16, pointer-sized payload");
LUMI_CORE_ASSERT(offsetof(val, v) == 8 || sizeof(void *) == 4, "val payload at 8");
LUMI_CORE_ASSERT(sizeof(val_cons) == 2 * sizeof(void *), "list cell: head, tail");
LUMI_CORE_ASSERT(sizeof(feature_entry) == 3 * sizeof(void *), "feature entry layout");
LUMI_CORE_ASSERT(sizeof(features) == 2 * sizeof(void *), "feature set layout");
LUMI_CORE_ASSERT(sizeof(utterance) == 4 * sizeof(void *), "utterance layout");
LUMI_CORE_ASSERT(sizeof(relation) == 5 * sizeof(void *), "relation layout");
LUMI_CORE_ASSERT(sizeof(item) == 6 * sizeof(void *), "item layout");
LUMI_CORE_ASSERT(sizeof(item_content) == 2 * sizeof(void *), "item content layout");
LUMI_CORE_ASSERT(sizeof(voice) == 3 * sizeof(void *), "voice layout");
LUMI_CORE_ASSERT(offsetof(wave, samples) == 2 * sizeof(void *) || sizeof(void *) == 4,
                 "wave: owned buffer is the fourth member");
LUMI_CORE_ASSERT(offsetof(wavesynth, out_wave) == 3 * sizeof(void *), "wavesynth member 4");
LUMI_CORE_ASSERT(offsetof(wavesynth, buffers) == 6 * sizeof(void *), "wavesynth member 7");
LUMI_CORE_ASSERT(offsetof(wavesynth, graph) == 7 * sizeof(void *), "wavesynth member 8");
#undef LUMI_CORE_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
