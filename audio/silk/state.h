// Decoder state and per-frame parameters of the SILK decoder, shared by the
// bitstream reader and the frame synthesis.
#pragma once

#include <cstdint>

#include "audio/silk/resampler.h"

namespace lumi::silk {

constexpr int kSubframes = 4;
constexpr int kMaxOrder = 16;
constexpr int kMaxFrame = 480;  // 20 ms at 24 kHz
constexpr int kLtpTaps = 5;
constexpr int kMaxFrames = 5;  // frames per packet

struct RangeDecoder {
    // The payload copy and four bytes after it, which the decoder reads
    // near the end of a payload (zero after a reset, else left over).
    uint8_t buf[1024 + 4];
    int32_t len;  // payload length
    int32_t pos;  // read position, counted from byte 4
    uint32_t base;
    uint32_t range;
    int32_t error;  // 0 or a range decoder error code
};

struct DecoderState {
    RangeDecoder rc;

    // Geometry of the current internal rate.
    int32_t fs_khz;
    int32_t frame_len;
    int32_t subfr_len;
    int32_t order;
    int32_t codebook_set;  // 0: order 10, 1: order 16

    // Histories.
    int32_t prev_nlsf[kMaxOrder];     // Q15
    int32_t slpc[kMaxOrder];          // short-term synthesis state, Q14
    int32_t sltp[2 * kMaxFrame];      // long-term state, Q16
    int16_t out_hist[2 * kMaxFrame];  // previous frame, then the current one

    // Frame-to-frame values.
    int32_t prev_inv_gain;  // Q16
    int32_t last_gain_index;
    int32_t prev_sigtype;
    int32_t prev_lag;
    int32_t after_reset;
    int32_t prev_symbol;
    int32_t loss_count;

    // Packet bookkeeping.
    int32_t frames_decoded;
    int32_t bytes_left;
    int32_t termination;
    int32_t vad;
    int32_t more_frames;
    int32_t frames_in_packet;
    int32_t fec_offset;
    int32_t no_fec_count;

    // Output filter.
    int32_t hp_b[3];
    int32_t hp_a[2];
    int32_t hp_state[2];

    // Resampler and the rates of the previous call.
    Resampler resampler;
    int32_t prev_api_rate;
};

// Parameters of one frame as read from the bitstream.
struct FrameParams {
    int32_t sigtype;  // 0 voiced, 1 unvoiced
    int32_t offtype;
    int32_t gains_q16[kSubframes];
    int32_t nlsf_idx[10];
    int32_t interp;  // NLSF interpolation factor 0-4
    int32_t pitch[kSubframes];
    int16_t ltp_taps[kSubframes][kLtpTaps];  // Q14
    int32_t ltp_scale;                       // Q14
    int32_t seed;
    int32_t pulses[kMaxFrame];
};

// One NLSF codebook: per stage its vectors (Q15, order values each) and
// cumulative table, the stages' start indices and the minimum spacings.
struct NlsfStage {
    int32_t count;
    const uint16_t *cdf;
    const int16_t *vectors;
};
struct NlsfCodebook {
    int32_t order;
    int32_t stages;
    NlsfStage stage[10];
    const int32_t *start;        // start index of each stage's cumulative table
    const int32_t *min_spacing;  // order + 1 values, Q15
};

// The row of an internal rate (8, 12, 16, 24 kHz) in the rate tables.
int rate_row(int32_t fs_khz);
// A new internal rate (what a packet at another rate does after a reset):
// frame sizes, order, codebook set and output filter for the rate, and the
// history cleared. Nothing happens when the rate is the state's.
void switch_rate(DecoderState *st, int32_t fs_khz);

// Codebook for codebook_set (0: order 10, 1: order 16) and the signal type.
const NlsfCodebook &nlsf_codebook(int32_t codebook_set, int32_t sigtype);

// Turns the frame's parameters into LPC coefficients (two sets, Q12) and
// updates the previous NLSFs.
void decode_lpc(DecoderState *st, const FrameParams &p, int16_t lpc[2][kMaxOrder]);

// Synthesises the frame into the second half of the output history.
void synthesize_frame(DecoderState *st, const FrameParams &p, const int16_t lpc[2][kMaxOrder]);

// Runs the output filter in place over n samples.
void output_filter(DecoderState *st, int16_t *x, int n);

// Gain index to linear gain (Q16).
int32_t gain_from_index(int32_t index);

}  // namespace lumi::silk
