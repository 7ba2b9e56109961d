// SILK decoder: range decoder, frame parameter syntax, excitation pulses,
// packet bookkeeping and the decode call.
#include "audio/silk/decoder.h"

#include <algorithm>
#include <cstring>

#include "audio/silk/fixed.h"
#include "audio/silk/state.h"
#include "audio/silk/tables_gen.h"

namespace lumi::silk {
namespace {

namespace t = tables;

// Frame lengths are 160, 240, 320 or 480 samples, so a frame always divides into whole blocks.
constexpr int kPulseBlock = 16;
// Symbol 19 is not a pulse count: it adds one low-bit level and another count symbol follows. Real
// counts therefore stop at 18, the largest parent the 16-sample split takes.
constexpr int kEscape = 19;
// Low-bit levels per pulse block. Encoded streams use a few; more than this
// would only overflow the 32-bit excitation, so such a frame is refused.
constexpr int kMaxLowBitLevels = 16;
// Largest parent count each split table holds, by split size 16, 8, 4, 2.
constexpr int kMaxSplitParent[4] = {18, 12, 8, 6};
// The count has to exceed this value, so the eleventh qualifying packet clears fec_offset.
constexpr int kNoFecThreshold = 10;

// ---- range decoder ---------------------------------------------------------

void rc_init(RangeDecoder *rc, const uint8_t *payload, int32_t nbytes) {
    // A refused size sets only the error. rc_decode then returns 0 for each symbol, and
    // decode_frame turns kRcTooLong into kDecodeTooLong.
    if (nbytes > kMaxPayload || nbytes < 0) {
        rc->error = kRcTooLong;
        return;
    }
    if (nbytes > 0) std::memcpy(rc->buf, payload, static_cast<size_t>(nbytes));
    rc->len = nbytes;
    rc->base = (uint32_t{rc->buf[0]} << 24) | (uint32_t{rc->buf[1]} << 16) |
               (uint32_t{rc->buf[2]} << 8) | uint32_t{rc->buf[3]};
    rc->range = 0xFFFF;
    rc->pos = 0;
    rc->error = 0;
}

// pos counts the bytes taken after the four that rc_init loads into base, hence the offset of 4.
// Once pos reaches len the decoder is fed zeros instead of failing; rc_check_end finds the overrun
// from the bit count.
inline uint32_t rc_byte(RangeDecoder *rc) {
    if (rc->pos < rc->len) return rc->buf[4 + rc->pos++];
    return 0;
}

// Finds the k with range * cdf[k] <= base < range * cdf[k + 1]. The search starts at start, which
// affects speed but not the result. The table must begin with 0 and end with 0xFFFF, since those
// entries stop the search. With range 65535, base 2415919104 and cdf {0, 32768, 65535}, k is 1:
// base drops by 65535 * 32768 to 268468224, and the width 2147385345 leaves a range of 32766 with
// no byte read. Errors stick: later calls return 0 and consume nothing.
int rc_decode(RangeDecoder *rc, const uint16_t *cdf, int start) {
    if (rc->error) return 0;
    const uint32_t range = rc->range, base = rc->base;
    int k = start;
    uint32_t low, high;
    if (range * cdf[k] > base) {
        do {
            --k;
        } while (range * cdf[k] > base);
        low = cdf[k];
        high = cdf[k + 1];
    } else {
        for (;;) {
            high = cdf[k + 1];
            if (range * high > base) break;
            // A base at or above the last boundary matches no symbol; without this stop the search
            // would leave the table.
            if (high == 0xFFFF) {
                rc->error = kRcSymbol;
                return 0;
            }
            ++k;
        }
        low = cdf[k];
    }
    uint32_t b = base - range * low;
    const uint32_t r = range * (high - low);
    // Brings the width back to at most 16 bits, so that range times a table entry fits in 32 bits.
    // A narrower width takes in one or two bytes, and base must then have as many free top bits or
    // the shift would lose them.
    if (r >= (1u << 24)) {
        rc->range = r >> 16;
    } else if (r >= (1u << 16)) {
        rc->range = r >> 8;
        if (b >= (1u << 24)) {
            rc->error = kRcNormalise;
            return 0;
        }
        b = (b << 8) | rc_byte(rc);
    } else {
        rc->range = r;
        if (b >= (1u << 16)) {
            rc->error = kRcNormalise;
            return 0;
        }
        b = (b << 8) | rc_byte(rc);
        b = (b << 8) | rc_byte(rc);
    }
    rc->base = b;
    if (rc->range == 0) {
        rc->error = kRcZeroWidth;
        return 0;
    }
    return k;
}

// Bits used so far.
int32_t rc_bits_used(const RangeDecoder *rc) { return 8 * rc->pos + clz32(rc->range - 1) - 14; }

// Bytes left after the frame, with the end check when none are left.
void rc_check_end(RangeDecoder *rc, int32_t *bytes_left) {
    // With pos 3 and range 0x8000 this is 24 + 17 - 14 = 27 bits, which occupy 4 bytes. In a
    // 4-byte packet nothing is left, and the low 5 bits of the last byte must then all be ones.
    const int32_t n = rc_bits_used(rc);
    const int32_t used = (n + 7) >> 3;
    *bytes_left = rc->len - used;
    // An earlier error is kept, as it says more than a length mismatch that follows from it.
    if (rc->error) return;
    if (*bytes_left < 0) {
        rc->error = kRcPastEnd;
    } else if (*bytes_left == 0) {
        if (used - 1 >= rc->len) {
            rc->error = kRcEndCheck;
        } else if (n & 7) {
            const uint32_t mask = 0xFFu >> (n & 7);
            if ((rc->buf[used - 1] & mask) != mask) rc->error = kRcEndCheck;
        }
    }
}


// ---- frame parameters ------------------------------------------------------

// Splits a parent count into two halves; level 0 splits 16 samples, level
// 3 splits 2. A parent of 0 reads nothing; a parent beyond what the level's
// table holds (only in hostile packets) makes the frame bad.
inline void split_count(RangeDecoder *rc, int level, int parent, int half[2]) {
    static const uint16_t *const kSplit[4] = {t::shell_split_cdf_16, t::shell_split_cdf_8,
                                              t::shell_split_cdf_4, t::shell_split_cdf_2};
    int first = 0;
    if (parent > 0) {
        // After an error rc_decode returns 0, so the second half can carry a whole parent down to
        // a smaller table. This limit keeps the offset lookup in bounds then too.
        if (parent > kMaxSplitParent[level]) {
            rc->error = kRcSymbol;
            parent = 0;
        } else {
            // The search begins at the even split. A parent of 5 starts at 2, and a decoded 3
            // gives halves of 3 and 2.
            first = rc_decode(rc, kSplit[level] + t::shell_split_offsets[parent], parent >> 1);
        }
    }
    half[0] = first;
    half[1] = parent - first;
}

// Works in four passes that must keep the order of the stream: the counts of all blocks, the
// splits of all blocks, the low bits, then the signs. Each pass refines the magnitudes left in
// p->pulses by the one before.
void decode_pulses(RangeDecoder *rc, FrameParams *p, int frame_len) {
    const int blocks = frame_len / kPulseBlock;
    const int level = rc_decode(rc, t::rate_level_cdf[p->sigtype], 4);
    int counts[kMaxFrame / kPulseBlock];
    int lsb[kMaxFrame / kPulseBlock];
    for (int b = 0; b < blocks; ++b) {
        lsb[b] = 0;
        int c = rc_decode(rc, t::pulses_per_block_cdf[level], 6);
        // After the first escape the counts come from row 9, whatever the rate level. Two escapes
        // and then a 5 give a block of 5 pulses with 2 low-bit levels.
        while (c == kEscape) {
            if (++lsb[b] > kMaxLowBitLevels) {
                rc->error = kRcSymbol;
                c = 0;
                break;
            }
            c = rc_decode(rc, t::pulses_per_block_cdf[9], 6);
        }
        counts[b] = c;
    }

    for (int b = 0; b < blocks; ++b) {
        int32_t *q = p->pulses + b * kPulseBlock;
        if (counts[b] == 0) {
            for (int i = 0; i < kPulseBlock; ++i) q[i] = 0;
            continue;
        }
        // Depth-first halving: 16 into 8 + 8, each 8 into 4 + 4, and so on.
        int c8[2], c4[2], c2[2];
        split_count(rc, 0, counts[b], c8);
        for (int h8 = 0; h8 < 2; ++h8) {
            split_count(rc, 1, c8[h8], c4);
            for (int h4 = 0; h4 < 2; ++h4) {
                split_count(rc, 2, c4[h4], c2);
                for (int h2 = 0; h2 < 2; ++h2) {
                    int c1[2];
                    split_count(rc, 3, c2[h2], c1);
                    int32_t *dst = q + 8 * h8 + 4 * h4 + 2 * h2;
                    dst[0] = c1[0];
                    dst[1] = c1[1];
                }
            }
        }
    }

    for (int b = 0; b < blocks; ++b) {
        // A block with a count of 0 can still have low bits, so only lsb decides here.
        if (lsb[b] == 0) continue;
        int32_t *q = p->pulses + b * kPulseBlock;
        for (int i = 0; i < kPulseBlock; ++i) {
            int32_t v = q[i];
            for (int j = 0; j < lsb[b]; ++j) {
                // Low bits arrive most significant first: a pulse of 3 followed by bits 1 and 0
                // becomes 7, then 14.
                v = 2 * v + rc_decode(rc, t::pulse_low_bit_cdf, 1);
            }
            q[i] = v;
        }
    }

    // The sign table is built here from one stored probability, chosen by signal type, offset type
    // and rate level.
    uint16_t sign_cdf[3] = {0, t::sign_cdf_values[2 * p->sigtype + p->offtype][level], 0xFFFF};
    for (int i = 0; i < frame_len; ++i) {
        // Zero samples have no sign in the stream; reading one for them would shift all later
        // symbols.
        if (p->pulses[i] > 0) {
            if (rc_decode(rc, sign_cdf, 1) == 0) p->pulses[i] = -p->pulses[i];
        }
    }
}

// Reads one frame's parameters. Returns false when the frame is bad.
void decode_params(DecoderState *st, FrameParams *p, bool first) {
    // Reads on after an error without checking each symbol, because failed reads return 0 and so
    // still index the tables validly. decode_frame looks at rc.error once at the end.
    RangeDecoder *rc = &st->rc;
    if (first) {
        int idx = rc_decode(rc, t::internal_rate_cdf, 2);
        if (idx > 3) {
            rc->error = kRcBadRate;
            idx = 0;
        }
        // Must precede the other reads: it sets the frame length, order and codebook set they
        // depend on. Later frames of the packet keep this rate.
        switch_rate(st, t::internal_rate_khz[idx]);
    }
    const int symbol = first ? rc_decode(rc, t::signal_type_offset_cdf_first, 2)
                             : rc_decode(rc, t::signal_type_offset_cdf_after[st->prev_symbol], 2);
    st->prev_symbol = symbol;
    // The upper bit is the signal type, 0 being voiced, and the lower bit the offset type: symbol
    // 2 gives 1 and 0.
    p->sigtype = symbol >> 1;
    p->offtype = symbol & 1;

    for (int k = 0; k < kSubframes; ++k) {
        // Only the first subframe of a packet has an absolute index. The others are relative: an
        // index of 20 and a symbol of 6 give 22.
        if (k == 0 && first) {
            st->last_gain_index = rc_decode(rc, t::gain_first_cdf[p->sigtype], 32);
        } else {
            st->last_gain_index += rc_decode(rc, t::delta_gain_cdf, 5) - 4;
        }
        p->gains_q16[k] = gain_from_index(st->last_gain_index);
    }

    const NlsfCodebook &cb = nlsf_codebook(st->codebook_set, p->sigtype);
    for (int s = 0; s < cb.stages; ++s) {
        p->nlsf_idx[s] = rc_decode(rc, cb.stage[s].cdf, cb.start[s]);
    }
    p->interp = rc_decode(rc, t::nlsf_interp_cdf, 4);
    // After a reset prev_nlsf holds only zeros, so there is no earlier vector to interpolate from.
    // The symbol is still read to keep the stream in step.
    if (st->after_reset) p->interp = 4;

    if (p->sigtype == 0) {
        static const uint16_t *const kLagCdf[4] = {t::pitch_lag_cdf_8khz, t::pitch_lag_cdf_12khz,
                                                   t::pitch_lag_cdf_16khz, t::pitch_lag_cdf_24khz};
        static const int kLagStart[4] = {43, 64, 86, 128};
        const int row = rate_row(st->fs_khz);
        const int lag_idx = rc_decode(rc, kLagCdf[row], kLagStart[row]);
        // The smallest base lag is 2 ms. At 16 kHz an index of 86 gives 32 + 86 = 118 samples, to
        // which the contour adds an offset for each subframe.
        const int lag = 2 * st->fs_khz + lag_idx;
        if (st->fs_khz == 8) {
            const int c = rc_decode(rc, t::pitch_contour_cdf_8khz, 5);
            for (int k = 0; k < kSubframes; ++k)
                p->pitch[k] = lag + t::pitch_contour_codebook_8khz[k][c];
        } else {
            const int c = rc_decode(rc, t::pitch_contour_cdf_other, 17);
            for (int k = 0; k < kSubframes; ++k)
                p->pitch[k] = lag + t::pitch_contour_codebook_other[k][c];
        }
        const int book = rc_decode(rc, t::ltp_codebook_choice_cdf, 1);
        for (int k = 0; k < kSubframes; ++k) {
            const int16_t *v;
            if (book == 0) {
                v = t::ltp_codebook_0[rc_decode(rc, t::ltp_gain_cdf_0, 1)];
            } else if (book == 1) {
                v = t::ltp_codebook_1[rc_decode(rc, t::ltp_gain_cdf_1, 3)];
            } else {
                v = t::ltp_codebook_2[rc_decode(rc, t::ltp_gain_cdf_2, 10)];
            }
            std::memcpy(p->ltp_taps[k], v, sizeof(p->ltp_taps[k]));
        }
        p->ltp_scale = t::ltp_scale_q14[rc_decode(rc, t::ltp_scale_cdf, 2)];
    } else {
        // The caller's record is not initialised, so an unvoiced frame has to clear these. It also
        // makes prev_lag 0 afterwards.
        std::memset(p->pitch, 0, sizeof(p->pitch));
        std::memset(p->ltp_taps, 0, sizeof(p->ltp_taps));
        p->ltp_scale = 0;
    }

    p->seed = rc_decode(rc, t::seed_cdf, 2);
    decode_pulses(rc, p, st->frame_len);
    st->vad = rc_decode(rc, t::vad_flag_cdf, 1);
    st->termination = rc_decode(rc, t::frame_termination_cdf, 2);
    rc_check_end(rc, &st->bytes_left);
}

// A voiced frame whose long-term rebuild would start before the output
// history cannot be synthesised; only hostile packets have one.
bool lags_fit(const DecoderState *st, const FrameParams &p) {
    if (p.sigtype != 0) return true;
    // At 16 kHz this is 320 - 16 - 2 = 302, so a lag of 302 passes and 303 is refused. The third
    // subframe counts only when interp is below 4.
    const int base = st->frame_len - st->order - 2;
    if (base - p.pitch[0] < 0) return false;
    if (p.interp < 4 && base - p.pitch[2] < 0) return false;
    return true;
}

// Decodes one frame into out (frame length samples at the internal rate).
// Returns 0, -11 or -12.
int decode_frame(DecoderState *st, const uint8_t *payload, int32_t nbytes, int16_t *out) {
    // Only the first frame loads the payload. Later frames continue from the range decoder state,
    // so their payload argument is not read.
    const bool first = st->frames_decoded == 0;
    const int32_t old_fs = st->fs_khz;
    if (first) rc_init(&st->rc, payload, nbytes);
    FrameParams p;
    decode_params(st, &p, first);
    if (!st->rc.error && !lags_fit(st, p)) st->rc.error = kRcSymbol;
    if (st->rc.error) {
        // No bytes left makes silk_decode end the packet. Going back to the old rate restores the
        // frame length; if the bad frame had changed the rate, both switches clear the histories.
        st->bytes_left = 0;
        switch_rate(st, old_fs);
        return st->rc.error == kRcTooLong ? kDecodeTooLong : kDecodeBadFrame;
    }
    ++st->frames_decoded;
    int16_t lpc[2][kMaxOrder];
    decode_lpc(st, p, lpc);
    synthesize_frame(st, p, lpc);
    st->after_reset = 0;
    st->prev_sigtype = p.sigtype;
    const int n = st->frame_len;
    // out_hist spans two frames with the new one in the second half, which moves down to become
    // the past of the next. The output filter runs on the copy alone, so the history stays
    // unfiltered.
    std::memcpy(out, st->out_hist + n, sizeof(int16_t) * n);
    std::memcpy(st->out_hist, st->out_hist + n, sizeof(int16_t) * n);
    output_filter(st, out, n);
    st->prev_lag = p.pitch[kSubframes - 1];
    return kDecodeOk;
}

}  // namespace

// ---- rates -----------------------------------------------------------------

int rate_row(int32_t fs_khz) {
    return fs_khz == 8 ? 0 : (fs_khz == 12 ? 1 : (fs_khz == 16 ? 2 : 3));
}

// At an unchanged rate this keeps all state. Otherwise the histories go, since their samples and
// coefficients belong to the old rate: 16 kHz, for instance, means 320 samples, subframes of 80
// and order 16.
void switch_rate(DecoderState *st, int32_t fs_khz) {
    if (fs_khz == st->fs_khz) return;
    st->fs_khz = fs_khz;
    st->frame_len = 20 * fs_khz;
    st->subfr_len = 5 * fs_khz;
    st->order = fs_khz == 8 ? 10 : 16;
    st->codebook_set = fs_khz == 8 ? 0 : 1;
    const int row = rate_row(fs_khz);
    for (int i = 0; i < 3; ++i) st->hp_b[i] = t::output_filter_b_q13[row][i];
    for (int i = 0; i < 2; ++i) st->hp_a[i] = t::output_filter_a_q13[row][i];
    std::memset(st->slpc, 0, sizeof(st->slpc));
    std::fill(st->out_hist, st->out_hist + kMaxFrame, int16_t{0});
    std::memset(st->prev_nlsf, 0, sizeof(st->prev_nlsf));
    st->prev_lag = 100;
    st->last_gain_index = 1;
    st->prev_sigtype = 0;
    st->after_reset = 1;
}

int silk_decoder_size(int32_t *size) {
    *size = static_cast<int32_t>(sizeof(DecoderState));
    return 0;
}

int silk_decoder_reset(void *state) {
    DecoderState *st = static_cast<DecoderState *>(state);
    std::memset(st, 0, sizeof(*st));
    // The memset leaves fs_khz at 0, so this call takes effect and fills in the 24 kHz values.
    switch_rate(st, 24);
    st->after_reset = 1;
    st->prev_inv_gain = 65536;
    return 0;
}

int silk_decode(void *state, silk_decoder_control *control, int lost, const uint8_t *payload,
                int32_t nbytes, int16_t *out, int16_t *nout) {
    DecoderState *st = static_cast<DecoderState *>(state);
    int result = kDecodeOk;
    bool attempted = true;
    // more_frames of 0 means this call starts a new packet.
    if (!st->more_frames) {
        st->frames_decoded = 0;
        if (!lost && nbytes > kMaxPayload) {
            result = kDecodeTooLong;
            attempted = false;
        }
    }
    if (lost) {
        // Concealment is not offered: a lost frame is silence and ends the packet.
        attempted = false;
        st->more_frames = 0;
    }

    // Taken before decoding, because the first frame of a packet may change the rate and the
    // resampler then has to be set up again.
    const int32_t call_fs = st->fs_khz;
    int16_t frame[kMaxFrame];
    if (attempted) {
        result = decode_frame(st, payload, nbytes, frame);
        // Another call is expected only after a good frame with termination 1, bytes remaining and
        // room under kMaxFrames. Otherwise the packet ends.
        if (st->bytes_left > 0 && st->termination == 1 && st->frames_decoded < kMaxFrames &&
            result == kDecodeOk) {
            st->more_frames = 1;
        } else {
            st->more_frames = 0;
            st->frames_in_packet = st->frames_decoded;
            // Runs once at the end of a packet. Termination 2 or 3 sets fec_offset to 1 or 2,
            // which then holds until enough packets have ended with 0.
            if (st->vad == 1) {
                if (st->termination == 0) {
                    if (++st->no_fec_count > kNoFecThreshold) st->fec_offset = 0;
                } else if (st->termination == 2) {
                    st->fec_offset = 1;
                    st->no_fec_count = 0;
                } else if (st->termination == 3) {
                    st->fec_offset = 2;
                    st->no_fec_count = 0;
                }
            }
        }
    }
    if (result != kDecodeOk || !attempted) std::memset(frame, 0, sizeof(int16_t) * st->frame_len);

    const int32_t api = control->api_sample_rate;
    int n = st->frame_len;
    // Checked after decoding, so the decoder has already moved on. out and control are left
    // untouched, while *nout gets the frame length at the internal rate.
    if (api < 8000 || api > 48000) {
        *nout = static_cast<int16_t>(n);
        return kDecodeBadRate;
    }
    if (api != st->fs_khz * 1000) {
        if (call_fs != st->fs_khz || api != st->prev_api_rate) {
            resampler_setup(&st->resampler, st->fs_khz * 1000, api);
        }
        // From 16 kHz to 44100 Hz this is 320 * 44100 / 16000 = 882 samples. The resampler's own
        // count may differ, so its output goes through tmp and is cut or padded with zeros.
        const int reported = n * api / (st->fs_khz * 1000);
        // A lost frame keeps kDecodeOk, so its silence passes through the filters and lets them
        // ring out. A bad frame bypasses them and leaves their state alone.
        if (st->resampler.ready == kResamplerReady && result == kDecodeOk) {
            int16_t tmp[kResamplerMaxOut];
            const int got = resampler_run(&st->resampler, tmp, frame, n);
            const int keep = got < reported ? got : reported;
            std::memcpy(out, tmp, sizeof(int16_t) * keep);
            if (keep < reported) std::memset(out + keep, 0, sizeof(int16_t) * (reported - keep));
        } else {
            std::memset(out, 0, sizeof(int16_t) * reported);
        }
        n = reported;
    } else {
        std::memcpy(out, frame, sizeof(int16_t) * n);
    }
    *nout = static_cast<int16_t>(n);
    st->prev_api_rate = api;
    control->frame_size = api / 50;
    control->frames_per_packet = st->frames_in_packet;
    control->more_frames = st->more_frames;
    control->fec_offset = st->fec_offset;
    return result;
}

}  // namespace lumi::silk
