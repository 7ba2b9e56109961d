/* Unit audio shared with the host engine: the decoder context through which
 * the database's audio slots are called, the track record that the framed
 * codings return, and the slot signatures. Plain C records, members in
 * contract order, natural alignment. */
#ifndef LUMI_AUDIO_H
#define LUMI_AUDIO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct voxdb;

/* Audio codings of a database (the header's coding field). */
enum {
    AUDIO_CODING_RAW = 2,
    AUDIO_CODING_VORBIS = 8,
    AUDIO_CODING_MASKED_VORBIS = 12,
    AUDIO_CODING_MASKED_SILK = 14
};

/* Results of audio_samples_func. */
enum {
    AUDIO_OK = 0,
    AUDIO_ERR_RESTART = -2, /* restarting the stream state failed */
    AUDIO_ERR_SETUP = -3,   /* per-call decoding state could not be set up */
    AUDIO_ERR_PACKET = -4,  /* the decoder refused a packet or frame */
    AUDIO_ERR_BLOCK = -5    /* the decoder refused a decoded block */
};

/* A decoder context, created and owned by the caller. */
typedef struct unit_audio_context {
    struct voxdb *db; /* the database object whose slots are called */
    void *handle;     /* operating-system handle owned by the context (a file
                         descriptor here), or null; the decoders never touch it */
    void *state;      /* decoder state stored by audio_init_func */
} unit_audio_context;

/* Decoded audio in frames. frame_ends[i] is the sample position (from the
 * unit's first sample) at which frame i ends; frames[i] holds
 * frame_ends[i] - frame_ends[i-1] samples (frame_ends[-1] taken as 0). */
typedef struct track {
    int32_t reserved; /* 0 at creation, not read by the decoders */
    int32_t num_frames;
    int32_t *frame_ends;
    int16_t **frames;
} track;

/* The database's four audio slots; the ones a coding does not use are null
 * (raw: only audio_track_func; Vorbis: init, free, track; masked Vorbis and
 * SILK: init, free, samples). Set the context's db, call audio_init_func once
 * (when not null), decode any number of units, then call audio_free_func. A
 * context is used by one thread at a time; contexts share nothing that
 * changes. The unit audio pointers come from the mapped database and are
 * valid until the voice is unregistered. */

/* Builds the coding's decoder state into ctx->state: 1 on success, 0 on
 * failure (the context then holds no usable state). */
typedef int (*audio_init_fn)(unit_audio_context *ctx);
/* Releases ctx->state and what it owns; a null context or state is ignored. */
typedef void (*audio_free_fn)(unit_audio_context *ctx);
/* Decodes one unit's audio record (nbytes bytes) into a new track that the
 * caller owns and frees (as a "track" value, or with the frames, both arrays
 * and the record through the shared allocator), or null when the unit cannot
 * be decoded. The frame table at the record's start is trusted: check it
 * against nbytes first when the file may be damaged. */
typedef track *(*audio_track_fn)(unit_audio_context *ctx, const uint16_t *unit, int32_t nbytes);
/* Decodes data (nbytes), drops the first skip samples and writes up to
 * nsamples into out (the caller's buffer), zero-filling the rest: 0, or a
 * negative AUDIO_ERR_* code when the stream is refused (out's content is
 * then unspecified). Nothing is allocated that outlives the call. */
typedef int (*audio_samples_fn)(unit_audio_context *ctx, const uint8_t *data, uint32_t nbytes,
                                uint32_t skip, int16_t *out, uint64_t nsamples);

#if defined(__cplusplus)
static_assert(sizeof(unit_audio_context) == 3 * sizeof(void *), "decoder context layout");
static_assert(offsetof(track, frame_ends) == 8, "track layout");
static_assert(offsetof(track, frames) == 8 + sizeof(void *), "track layout");
#else
_Static_assert(sizeof(unit_audio_context) == 3 * sizeof(void *), "decoder context layout");
_Static_assert(offsetof(track, frame_ends) == 8, "track layout");
_Static_assert(offsetof(track, frames) == 8 + sizeof(void *), "track layout");
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
