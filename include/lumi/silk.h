/* Records of the SILK decoder and the SILK-coded unit audio (coding 14).
 * Plain C structs, members in contract order, natural alignment. */
#ifndef LUMI_SILK_H
#define LUMI_SILK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Control record of one SILK decoder: the caller sets api_sample_rate,
 * every decode call that delivers a frame writes the other four. */
typedef struct silk_decoder_control {
    int32_t api_sample_rate;   /* output rate asked of the decoder, Hz */
    int32_t frame_size;        /* samples per 20 ms frame at api_sample_rate */
    int32_t frames_per_packet; /* frames of the last packet that ended */
    int32_t more_frames;       /* nonzero while the packet holds further frames */
    int32_t fec_offset;        /* in-band redundancy offset: 0, 1 or 2 packets */
} silk_decoder_control;

/* Decoder of SILK-coded units, stored in a unit audio context's state. */
typedef struct silk_unit_decoder {
    void *decoder;                /* SILK decoder state block */
    silk_decoder_control control;
    uint8_t mask[8];              /* bytes 0-3: the mask key; 4-7: per packet */
} silk_unit_decoder;

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(silk_decoder_control) == 20, "control record is five int32");
#else
_Static_assert(sizeof(silk_decoder_control) == 20, "control record is five int32");
#endif

#endif
