/* The voice database as the host engine sees it: the file header and
 * section table, the loaded database object with its audio slots, the
 * diphonedb record published in the voice's "diphonedb" feature, and the
 * diphone index entry. Numbers in the file are little-endian. */
#ifndef LUMI_VOXDB_H
#define LUMI_VOXDB_H

#include <stddef.h>
#include <stdint.h>

#include "lumi/audio.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first 104 bytes of the file. */
typedef struct voxdb_header {
    char magic[4]; /* "CDXV": table in the header; "DDXV": table after it */
    char name[32]; /* zero-terminated; byte 35 always read as 0 */
    int32_t sample_rate;
    int32_t coding; /* AUDIO_CODING_* */
    int32_t checksum;
    union {
        uint32_t pairs[14]; /* "CDXV": (offset, size) of sections 1 to 7 */
        struct {
            uint32_t version; /* "DDXV": 1 */
            uint32_t count;   /* table entries after the header, at most 12 */
            uint8_t unused[48];
        } table;
    } u;
} voxdb_header;

/* One section table entry. An offset of 0 marks an absent section. */
typedef struct voxdb_section {
    uint32_t id;
    uint32_t offset; /* from the start of the file */
    uint32_t size;   /* bytes */
} voxdb_section;

#define VOXDB_HEADER_SIZE 104
#define VOXDB_MAX_SECTIONS 12
#define VOXDB_INDEX_ENTRY_SIZE 20
#define VOXDB_DIRECTORY_ENTRY_SIZE 32

/* A read-only view of a file. On this platform the view itself holds the
 * mapping, so the mapping handle is -1. */
typedef struct file_mapping {
    void *start;
    intptr_t file;    /* open file descriptor */
    uint64_t length;  /* mapped bytes */
    intptr_t mapping; /* -1: no separate mapping object */
} file_mapping;

/* The loaded database. Created zeroed; every pointer points into the
 * mapping and lives as long as it. */
typedef struct voxdb {
    char *path;
    char *name;
    file_mapping *mapping;
    int32_t sample_rate;
    int32_t checksum;
    const void *options; /* section 11 */
    const void *info;    /* section 1 */
    uint32_t info_size;
    const void *section6;
    const void *section5;
    const void *section4;
    const void *index; /* section 3: the diphone index */
    uint64_t diphone_count;
    const void *directory; /* section 7: 32-byte named entries */
    uint64_t directory_count;
    const void *dur_stats;   /* section 9  \                          */
    const void *dur_strings; /* section 8   } a compact duration tree */
    const void *dur_nodes;   /* section 10 /                          */
    audio_init_fn audio_init_func;
    audio_free_fn audio_free_func;
    audio_track_fn audio_track_func;
    audio_samples_fn audio_samples_func;
    void *spare;             /* left null */
    const void *audio_setup; /* section 2, null when its size is 0 */
    uint64_t audio_setup_size;
} voxdb;

/* The payload of a "diphonedb" value. */
typedef struct diphonedb {
    const char *name; /* the database object's name, not a copy */
    int32_t checksum;
    int32_t diphone_count;
    const void *index;
    const void *section4;
    const void *section5;
    const void *section6;
    const void *directory;
    voxdb *db;
    uint64_t directory_count;
    int32_t content_index; /* "content" entry of the directory, or -1 */
} diphonedb;

#if defined(__cplusplus)
#define LUMI_VOXDB_ASSERT static_assert
#else
#define LUMI_VOXDB_ASSERT _Static_assert
#endif
LUMI_VOXDB_ASSERT(sizeof(voxdb_header) == VOXDB_HEADER_SIZE, "header is 104 bytes");
LUMI_VOXDB_ASSERT(offsetof(voxdb_header, u) == 48, "section pairs at 48");
LUMI_VOXDB_ASSERT(sizeof(voxdb_section) == 12, "table entry is 12 bytes");
LUMI_VOXDB_ASSERT(offsetof(voxdb, dur_stats) + 2 * sizeof(void *) == offsetof(voxdb, dur_nodes),
                  "duration tree members are adjacent");
LUMI_VOXDB_ASSERT(offsetof(voxdb, audio_init_func) + 3 * sizeof(void *) ==
                      offsetof(voxdb, audio_samples_func),
                  "audio slots are adjacent");
LUMI_VOXDB_ASSERT(offsetof(diphonedb, db) == 8 + 6 * sizeof(void *), "diphonedb layout");
#undef LUMI_VOXDB_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
