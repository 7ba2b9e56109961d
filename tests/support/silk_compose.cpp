/*
 * Range-codes a list of frame parameter structs into the bytes of one SILK packet, field by field
 * in bitstream order. silk_compose_packet owns the encoder and the two values that pass between
 * frames: the sampling rate, set by the first frame, and the previous frame's symbol. encode_frame
 * writes one frame from them. Several tables are picked by values written earlier, so moving or
 * dropping an encode call changes how what follows is read.
 */
#include "support/silk_compose.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "audio/silk/tables_gen.h"
#include "silk_range_encoder.h"

using namespace lumi;

namespace lumi_test {

namespace t = lumi::silk::tables;
using lumi_tools::SilkRangeEncoder;

namespace {

// Levels 0 to 3 split 16, 8, 4 and 2 samples. Each level's table holds the distributions of the
// different parent counts end to end, and the offset leads to the one for this count.
const uint16_t *split_cdf(int level, int parent) {
    static const uint16_t *const tabs[4] = {t::shell_split_cdf_16, t::shell_split_cdf_8,
                                            t::shell_split_cdf_4, t::shell_split_cdf_2};
    return tabs[level] + t::shell_split_offsets[parent];
}

void encode_frame(SilkRangeEncoder &rc, const SilkComposedFrame &f, bool first, int prev_symbol,
                  int *fs_khz) {
    // The rate is coded once per packet. Storing it through fs_khz lets later frames choose the
    // same filter, lag and block sizes.
    if (first) {
        rc.encode(t::internal_rate_cdf, f.rate_index);
        *fs_khz = t::internal_rate_khz[f.rate_index];
    }
    rc.encode(
        first ? t::signal_type_offset_cdf_first : t::signal_type_offset_cdf_after[prev_symbol],
        f.symbol);
    // Dropping the offset bit leaves the signal type: symbols 0 and 1 give 0, voiced; 2 and 3 give
    // 1, unvoiced.
    const int sigtype = f.symbol >> 1;
    for (int k = 0; k < 4; ++k) {
        // One absolute gain opens the packet. A later frame codes gain_delta[0] here too, relative
        // to the frame before it.
        if (k == 0 && first) {
            rc.encode(t::gain_first_cdf[sigtype], f.gain_first);
        } else {
            rc.encode(t::delta_gain_cdf, f.gain_delta[k]);
        }
    }
    // At 8 kHz only nlsf[0] to nlsf[5] are written; the other rates use all ten stages.
    const bool wide = *fs_khz != 8;
    const int stages = wide ? 10 : 6;
    static const uint16_t *const cb10v[6] = {
        t::nlsf_cb10_voiced_stage0_cdf, t::nlsf_cb10_voiced_stage1_cdf,
        t::nlsf_cb10_voiced_stage2_cdf, t::nlsf_cb10_voiced_stage3_cdf,
        t::nlsf_cb10_voiced_stage4_cdf, t::nlsf_cb10_voiced_stage5_cdf};
    static const uint16_t *const cb10u[6] = {
        t::nlsf_cb10_unvoiced_stage0_cdf, t::nlsf_cb10_unvoiced_stage1_cdf,
        t::nlsf_cb10_unvoiced_stage2_cdf, t::nlsf_cb10_unvoiced_stage3_cdf,
        t::nlsf_cb10_unvoiced_stage4_cdf, t::nlsf_cb10_unvoiced_stage5_cdf};
    static const uint16_t *const cb16v[10] = {
        t::nlsf_cb16_voiced_stage0_cdf, t::nlsf_cb16_voiced_stage1_cdf,
        t::nlsf_cb16_voiced_stage2_cdf, t::nlsf_cb16_voiced_stage3_cdf,
        t::nlsf_cb16_voiced_stage4_cdf, t::nlsf_cb16_voiced_stage5_cdf,
        t::nlsf_cb16_voiced_stage6_cdf, t::nlsf_cb16_voiced_stage7_cdf,
        t::nlsf_cb16_voiced_stage8_cdf, t::nlsf_cb16_voiced_stage9_cdf};
    static const uint16_t *const cb16u[10] = {
        t::nlsf_cb16_unvoiced_stage0_cdf, t::nlsf_cb16_unvoiced_stage1_cdf,
        t::nlsf_cb16_unvoiced_stage2_cdf, t::nlsf_cb16_unvoiced_stage3_cdf,
        t::nlsf_cb16_unvoiced_stage4_cdf, t::nlsf_cb16_unvoiced_stage5_cdf,
        t::nlsf_cb16_unvoiced_stage6_cdf, t::nlsf_cb16_unvoiced_stage7_cdf,
        t::nlsf_cb16_unvoiced_stage8_cdf, t::nlsf_cb16_unvoiced_stage9_cdf};
    const uint16_t *const *cdfs = wide ? (sigtype ? cb16u : cb16v) : (sigtype ? cb10u : cb10v);
    for (int s = 0; s < stages; ++s) rc.encode(cdfs[s], f.nlsf[s]);
    rc.encode(t::nlsf_interp_cdf, f.interp);
    if (sigtype == 0) {
        const uint16_t *lag = *fs_khz == 8    ? t::pitch_lag_cdf_8khz
                              : *fs_khz == 12 ? t::pitch_lag_cdf_12khz
                              : *fs_khz == 16 ? t::pitch_lag_cdf_16khz
                                              : t::pitch_lag_cdf_24khz;
        // The index must lie within the table of the packet's rate, so a lag that suits 24 kHz may
        // not fit at 8 kHz.
        rc.encode(lag, f.lag_index);
        rc.encode(*fs_khz == 8 ? t::pitch_contour_cdf_8khz : t::pitch_contour_cdf_other, f.contour);
        rc.encode(t::ltp_codebook_choice_cdf, f.ltp_book);
        const uint16_t *g = f.ltp_book == 0   ? t::ltp_gain_cdf_0
                            : f.ltp_book == 1 ? t::ltp_gain_cdf_1
                                              : t::ltp_gain_cdf_2;
        for (int k = 0; k < 4; ++k) rc.encode(g, f.ltp_index[k]);
        rc.encode(t::ltp_scale_cdf, f.ltp_scale);
    }
    rc.encode(t::seed_cdf, f.seed);
    // Pulses: every block holds block_pulses pulses on its first sample.
    rc.encode(t::rate_level_cdf[sigtype], f.rate_level);
    // A 20 ms frame in blocks of 16 samples: 160 / 16 = 10 blocks at 8 kHz, 480 / 16 = 30 at 24
    // kHz.
    const int blocks = 20 * *fs_khz / 16;
    for (int b = 0; b < blocks; ++b)
        rc.encode(t::pulses_per_block_cdf[f.rate_level], f.block_pulses);
    // Counts, splits and signs are three separate passes over the blocks. Without pulses the last
    // two have no symbols at all.
    if (f.block_pulses > 0) {
        for (int b = 0; b < blocks; ++b) {
            // Depth first: the first half always takes every pulse.
            int n = f.block_pulses;
            for (int level = 0; level < 4; ++level) {
                rc.encode(split_cdf(level, n), n);
                // the other (empty) halves decode no symbol
            }
        }
        // A two-symbol table made on the spot. One sign per block is enough, since all its pulses
        // sit on one sample.
        const uint16_t sign[3] = {0, t::sign_cdf_values[f.symbol][f.rate_level], 0xFFFF};
        for (int b = 0; b < blocks; ++b) rc.encode(sign, 1);
    }
    rc.encode(t::vad_flag_cdf, f.vad);
    rc.encode(t::frame_termination_cdf, f.termination);
}

}  // namespace

std::vector<uint8_t> silk_compose_packet(const std::vector<SilkComposedFrame> &frames) {
    SilkRangeEncoder rc;
    // Both starting values are placeholders: the first frame sets the rate and does not look at
    // prev.
    int fs_khz = 24;
    int prev = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        encode_frame(rc, frames[i], i == 0, prev, &fs_khz);
        prev = frames[i].symbol;
    }
    if (rc.failed()) ADD_FAILURE() << "a composed symbol has zero width";
    // The whole window: bytes are always left over, so the decoder's end
    // check never applies to composed packets.
    return rc.finish_window();
}

}  // namespace lumi_test
