/* Records of unit selection shared with the host engine: the phone set, the
 * per-phone target record, the diphone candidate graph and its nodes.
 * Plain C structs, members in contract order, natural alignment; the sizes
 * and offsets the host depends on are checked at compile time below. */
#ifndef LUMI_UNITSEL_H
#define LUMI_UNITSEL_H

#include <stddef.h>
#include <stdint.h>

#include "lumi/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- phone set ----------------------------------------------------------- */

/* The voice's phone inventory with the articulatory features of each phone.
 * Every feature value exists once (a constant string value) and is shared by
 * all phones that have it. */
typedef struct phoneset {
    const char *name;                /* "x-ketra-is" */
    const char *const *featnames;    /* null-terminated: "vc", "vlng", ... */
    const val *featvals;             /* the shared string values */
    const char *const *phonenames;   /* sorted by unsigned byte order */
    const char *silence;             /* "pau" */
    int32_t num_phones;              /* 47 */
    const int32_t *const *fvtable;   /* [phone][feature] -> index in featvals */
    uint32_t sorted;                 /* 1: phone names searched by halving */
} phoneset;

/* ---- target records ------------------------------------------------------ */

/* One phone of a target sequence, or one phone of a recorded unit (168 bytes,
 * fixed offsets). Strings are owned by the host. The voice reads only the
 * named members; the reserved bytes are the host's. */
typedef struct phone_target {
    float measure;              /*   0: positive quantity; only ratios matter */
    uint8_t reserved4[4];
    const char *name_pp;        /*   8: phone two places before */
    const char *name_p;         /*  16: previous phone */
    const char *name;           /*  24: the phone itself */
    const char *name_n;         /*  32: next phone */
    const char *name_nn;        /*  40: phone two places after */
    uint8_t pos1_start;         /*  48: first position group, start side */
    uint8_t pos1_end;           /*  49: first position group, end side */
    uint8_t pos1_third;         /*  50: first position group, third member */
    uint8_t reserved51[2];
    uint8_t vowel_critical;     /*  53 */
    uint8_t reserved54[2];
    uint8_t pos2_start;         /*  56: second position group, start side */
    uint8_t pos2_end;           /*  57: second position group, end side */
    uint8_t level58;            /*  58: level byte */
    uint8_t level59;            /*  59: level byte */
    uint8_t reserved60[2];
    uint8_t equal62;            /*  62: equality byte */
    uint8_t equal63;            /*  63: equality byte */
    const char *context_label;  /*  64: compared for equality */
    uint8_t diff72;             /*  72: compared by absolute difference */
    uint8_t reserved73[23];
    const char *label96;        /*  96: compared when the target's equal139 is 0 */
    uint8_t equal104;           /* 104: equality byte */
    uint8_t level105;           /* 105: level byte */
    uint8_t level106;           /* 106: level byte; 1 in a target enables tone terms */
    uint8_t reserved107[13];
    uint8_t equal120;           /* 120: equality byte */
    uint8_t reserved121[3];
    uint8_t equal124;           /* 124: equality byte */
    uint8_t level125;           /* 125: level byte */
    uint8_t level126;           /* 126: level byte */
    uint8_t reserved127;
    const char *end_tone;       /* 128: "H", "L", "L*" or another label */
    uint8_t reserved136[2];
    uint8_t equal138;           /* 138: equality byte */
    uint8_t equal139;           /* 139: equality byte */
    uint8_t equal140;           /* 140: equality byte */
    uint8_t reserved141[3];
    const char *vc;             /* 144: phone set "vc" value */
    const char *cvox;           /* 152: phone set "cvox" value */
    const char *ctype;          /* 160: phone set "ctype" value */
} phone_target;

/* Scores a recorded unit (left and right phone records) against a node's
 * target pair; lower is better. */
typedef int32_t (*target_cost_func)(const phone_target *unit_left, const phone_target *unit_right,
                                    const phone_target *target_left,
                                    const phone_target *target_right);

/* ---- candidate graph --------------------------------------------------------- */

/* One candidate diphone between target phones i and i+1 (376 bytes). */
typedef struct graph_node {
    const void *index_entry;     /*   0: the diphone's 20-byte index entry */
    phone_target left;           /*   8: copy of target i */
    phone_target right;          /* 176: copy of target i+1 */
    void *join_cost;             /* 344: concatenation-cost object for the join in i+1 */
    int32_t boundary_mark;       /* 352: 1 if marked, else 0 */
    uint8_t reserved356[4];
    void *host_buffer;           /* 360: the host's; freed with the graph */
    void *reserved368;
} graph_node;

/* The candidate graph of one utterance (56 bytes). The graph and its node
 * array come from the shared allocator; the host releases both. */
typedef struct diphone_graph {
    void *db;                    /*  0: the diphonedb record */
    void *reserved8;
    target_cost_func target_cost; /* 16 */
    void *reserved24;
    graph_node *nodes;           /* 32: in target order */
    int32_t num_nodes;           /* 40 */
    uint8_t reserved44[12];
} diphone_graph;

/* Builds the candidate graph for count contiguous target records. Stored in
 * the voice feature "diphone_graph_func" as a userdata value. The targets are
 * copied into the nodes (their strings are not: they must outlive the
 * graph). Returns a new graph that the caller frees (mem_free of the nodes,
 * then of the graph; node host buffers are the caller's); every index entry
 * and join cost object in it lives as long as the voice. A pair without
 * units has no node. */
typedef diphone_graph *(*diphone_graph_builder)(voice *v, const phone_target *targets,
                                                int32_t count);

#ifdef __cplusplus
#define LUMI_UNITSEL_ASSERT static_assert
#else
#define LUMI_UNITSEL_ASSERT _Static_assert
#endif
LUMI_UNITSEL_ASSERT(sizeof(phone_target) == 168, "phone_target is 168 bytes");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, name_pp) == 8, "phone_target name_pp");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, name) == 24, "phone_target name");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, name_nn) == 40, "phone_target name_nn");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, pos1_start) == 48, "phone_target byte 48");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, vowel_critical) == 53, "phone_target byte 53");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, pos2_start) == 56, "phone_target byte 56");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, equal62) == 62, "phone_target byte 62");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, context_label) == 64, "phone_target offset 64");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, diff72) == 72, "phone_target byte 72");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, label96) == 96, "phone_target offset 96");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, equal104) == 104, "phone_target byte 104");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, level106) == 106, "phone_target byte 106");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, equal120) == 120, "phone_target byte 120");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, equal124) == 124, "phone_target byte 124");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, level126) == 126, "phone_target byte 126");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, end_tone) == 128, "phone_target offset 128");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, equal138) == 138, "phone_target byte 138");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, equal140) == 140, "phone_target byte 140");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, vc) == 144, "phone_target offset 144");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, cvox) == 152, "phone_target offset 152");
LUMI_UNITSEL_ASSERT(offsetof(phone_target, ctype) == 160, "phone_target offset 160");
LUMI_UNITSEL_ASSERT(sizeof(graph_node) == 376, "graph_node is 376 bytes");
LUMI_UNITSEL_ASSERT(offsetof(graph_node, left) == 8, "graph_node left");
LUMI_UNITSEL_ASSERT(offsetof(graph_node, right) == 176, "graph_node right");
LUMI_UNITSEL_ASSERT(offsetof(graph_node, join_cost) == 344, "graph_node join_cost");
LUMI_UNITSEL_ASSERT(offsetof(graph_node, boundary_mark) == 352, "graph_node boundary_mark");
LUMI_UNITSEL_ASSERT(offsetof(graph_node, host_buffer) == 360, "graph_node host_buffer");
LUMI_UNITSEL_ASSERT(sizeof(diphone_graph) == 56, "diphone_graph is 56 bytes");
LUMI_UNITSEL_ASSERT(offsetof(diphone_graph, target_cost) == 16, "diphone_graph target_cost");
LUMI_UNITSEL_ASSERT(offsetof(diphone_graph, nodes) == 32, "diphone_graph nodes");
LUMI_UNITSEL_ASSERT(offsetof(diphone_graph, num_nodes) == 40, "diphone_graph num_nodes");
#undef LUMI_UNITSEL_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
