// Frame synthesis of the SILK decoder: gains, NLSF decoding and
// stabilisation, NLSF to LPC conversion with magnitude limiting and the
// stability check, excitation, long- and short-term synthesis and the
// output filter. All fixed point.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "audio/silk/fixed.h"
#include "audio/silk/state.h"
#include "audio/silk/tables_gen.h"

namespace lumi::silk {
namespace {

namespace t = tables;

// N comes from the array type, so a stage's count cannot drift from its table. The vectors are
// flattened row by row, and decode_lpc finds vector i at i * order, so M has to equal the order of
// the codebook the stage is put in.
template <size_t N, size_t M>
NlsfStage stage(const int16_t (&vectors)[N][M], const uint16_t *cdf) {
    return {static_cast<int32_t>(N), cdf, &vectors[0][0]};
}

// The order of the rows matters: nlsf_codebook computes the index as 2 * codebook_set plus 1 for
// unvoiced, so order 10 comes before order 16 and voiced before unvoiced.
const NlsfCodebook kCodebooks[4] = {
    {10,
     6,
     {stage(t::nlsf_cb10_voiced_stage0_vectors, t::nlsf_cb10_voiced_stage0_cdf),
      stage(t::nlsf_cb10_voiced_stage1_vectors, t::nlsf_cb10_voiced_stage1_cdf),
      stage(t::nlsf_cb10_voiced_stage2_vectors, t::nlsf_cb10_voiced_stage2_cdf),
      stage(t::nlsf_cb10_voiced_stage3_vectors, t::nlsf_cb10_voiced_stage3_cdf),
      stage(t::nlsf_cb10_voiced_stage4_vectors, t::nlsf_cb10_voiced_stage4_cdf),
      stage(t::nlsf_cb10_voiced_stage5_vectors, t::nlsf_cb10_voiced_stage5_cdf)},
     t::nlsf_cb10_voiced_start_indices,
     t::nlsf_cb10_voiced_min_spacing},
    {10,
     6,
     {stage(t::nlsf_cb10_unvoiced_stage0_vectors, t::nlsf_cb10_unvoiced_stage0_cdf),
      stage(t::nlsf_cb10_unvoiced_stage1_vectors, t::nlsf_cb10_unvoiced_stage1_cdf),
      stage(t::nlsf_cb10_unvoiced_stage2_vectors, t::nlsf_cb10_unvoiced_stage2_cdf),
      stage(t::nlsf_cb10_unvoiced_stage3_vectors, t::nlsf_cb10_unvoiced_stage3_cdf),
      stage(t::nlsf_cb10_unvoiced_stage4_vectors, t::nlsf_cb10_unvoiced_stage4_cdf),
      stage(t::nlsf_cb10_unvoiced_stage5_vectors, t::nlsf_cb10_unvoiced_stage5_cdf)},
     t::nlsf_cb10_unvoiced_start_indices,
     t::nlsf_cb10_unvoiced_min_spacing},
    {16,
     10,
     {stage(t::nlsf_cb16_voiced_stage0_vectors, t::nlsf_cb16_voiced_stage0_cdf),
      stage(t::nlsf_cb16_voiced_stage1_vectors, t::nlsf_cb16_voiced_stage1_cdf),
      stage(t::nlsf_cb16_voiced_stage2_vectors, t::nlsf_cb16_voiced_stage2_cdf),
      stage(t::nlsf_cb16_voiced_stage3_vectors, t::nlsf_cb16_voiced_stage3_cdf),
      stage(t::nlsf_cb16_voiced_stage4_vectors, t::nlsf_cb16_voiced_stage4_cdf),
      stage(t::nlsf_cb16_voiced_stage5_vectors, t::nlsf_cb16_voiced_stage5_cdf),
      stage(t::nlsf_cb16_voiced_stage6_vectors, t::nlsf_cb16_voiced_stage6_cdf),
      stage(t::nlsf_cb16_voiced_stage7_vectors, t::nlsf_cb16_voiced_stage7_cdf),
      stage(t::nlsf_cb16_voiced_stage8_vectors, t::nlsf_cb16_voiced_stage8_cdf),
      stage(t::nlsf_cb16_voiced_stage9_vectors, t::nlsf_cb16_voiced_stage9_cdf)},
     t::nlsf_cb16_voiced_start_indices,
     t::nlsf_cb16_voiced_min_spacing},
    {16,
     10,
     {stage(t::nlsf_cb16_unvoiced_stage0_vectors, t::nlsf_cb16_unvoiced_stage0_cdf),
      stage(t::nlsf_cb16_unvoiced_stage1_vectors, t::nlsf_cb16_unvoiced_stage1_cdf),
      stage(t::nlsf_cb16_unvoiced_stage2_vectors, t::nlsf_cb16_unvoiced_stage2_cdf),
      stage(t::nlsf_cb16_unvoiced_stage3_vectors, t::nlsf_cb16_unvoiced_stage3_cdf),
      stage(t::nlsf_cb16_unvoiced_stage4_vectors, t::nlsf_cb16_unvoiced_stage4_cdf),
      stage(t::nlsf_cb16_unvoiced_stage5_vectors, t::nlsf_cb16_unvoiced_stage5_cdf),
      stage(t::nlsf_cb16_unvoiced_stage6_vectors, t::nlsf_cb16_unvoiced_stage6_cdf),
      stage(t::nlsf_cb16_unvoiced_stage7_vectors, t::nlsf_cb16_unvoiced_stage7_cdf),
      stage(t::nlsf_cb16_unvoiced_stage8_vectors, t::nlsf_cb16_unvoiced_stage8_cdf),
      stage(t::nlsf_cb16_unvoiced_stage9_vectors, t::nlsf_cb16_unvoiced_stage9_cdf)},
     t::nlsf_cb16_unvoiced_start_indices,
     t::nlsf_cb16_unvoiced_min_spacing},
};

constexpr int kNlsfPasses = 20;
constexpr int kLpcStabilityPasses = 20;
constexpr int kLpcMagnitudePasses = 10;
// In Q16 this is 65520 / 65536, about 0.99976: a reflection coefficient this close to one already
// counts as unstable.
constexpr int32_t kMaxReflection = 65520;  // Q16

// Pushes the NLSFs apart so that neighbours keep the minimum spacings d.
void stabilise_nlsf(int32_t *x, const int32_t *d, int n) {
    // There are n + 1 margins: below the first value, between neighbours, and from the last value
    // up to 32768. Each pass repairs only the worst one, since moving a pair can upset the margins
    // beside it, and the search then starts again.
    for (int pass = 0; pass < kNlsfPasses; ++pass) {
        int32_t min_margin = x[0] - d[0];
        int at = 0;
        for (int i = 1; i < n; ++i) {
            int32_t m = x[i] - (x[i - 1] + d[i]);
            if (m < min_margin) {
                min_margin = m;
                at = i;
            }
        }
        int32_t m = 32768 - (x[n - 1] + d[n]);
        if (m < min_margin) {
            min_margin = m;
            at = n;
        }
        if (min_margin >= 0) return;
        if (at == 0) {
            x[0] = d[0];
        } else if (at == n) {
            x[n - 1] = 32768 - d[n];
        } else {
            // lo and hi bound the pair's centre so that all spacings below and above it still fit;
            // lo <= hi holds as long as the spacings add up to no more than 32768. With values
            // 1000 and 1010, a spacing of 100 and no clamping, the centre is 1005 and the pair
            // becomes 955 and 1055.
            int32_t lo = d[at] >> 1;
            for (int k = 0; k < at; ++k) lo += d[k];
            int32_t hi = 32768 - (d[at] - (d[at] >> 1));
            for (int k = at + 1; k <= n; ++k) hi -= d[k];
            int32_t centre = std::clamp(rshr(x[at - 1] + x[at], 1), lo, hi);
            x[at - 1] = centre - (d[at] >> 1);
            x[at] = x[at - 1] + d[at];
        }
    }
    // Fallback: sort, then enforce the spacings from below and from above.
    for (int i = 1; i < n; ++i) {
        // Insertion sort: the upward and downward sweeps that follow compare direct neighbours
        // only and so need ascending values.
        int32_t v = x[i];
        int j = i - 1;
        while (j >= 0 && x[j] > v) {
            x[j + 1] = x[j];
            --j;
        }
        x[j + 1] = v;
    }
    x[0] = std::max(x[0], d[0]);
    for (int i = 1; i < n; ++i) x[i] = std::max(x[i], x[i - 1] + d[i]);
    // The downward sweep cannot undo the upward one when the spacings fit into 32768: each upper
    // limit is then at least the sum of the spacings below it.
    x[n - 1] = std::min(x[n - 1], 32768 - d[n]);
    for (int i = n - 2; i >= 0; --i) x[i] = std::min(x[i], x[i + 1] - d[i + 1]);
}

// Polynomial from every second cosine value, starting at c[0].
void nlsf_poly(int32_t *p, const int32_t *c, int half) {
    // Multiplies the factors 1 - c z + z^2 together in Q20. The product is symmetric, so only its
    // first half + 1 coefficients are kept.
    p[0] = 1 << 20;
    p[1] = -c[0];
    for (int m = 1; m < half; ++m) {
        const int64_t f = c[2 * m];
        // The new middle coefficient needs the old p[m + 1], which by symmetry equals p[m - 1];
        // hence the factor 2. For two factors this gives 2 + c[0] * c[2].
        p[m + 1] = wrap32(2 * int64_t{p[m - 1]} - rshr64(f * p[m], 20));
        // Runs downwards so that p[n - 1] and p[n - 2] still hold the values from before this
        // factor.
        for (int n = m; n > 1; --n) {
            p[n] = wrap32(int64_t{p[n]} + p[n - 2] - rshr64(f * p[n - 1], 20));
        }
        p[1] = sub32(p[1], static_cast<int32_t>(f));
    }
}

// Returns true when the Q12 filter a of the given order is unstable.
bool lpc_unstable(const int16_t *a, int order) {
    int32_t buf[2][kMaxOrder];
    int32_t *cur = buf[0], *next = buf[1];
    // Step-down recursion: the highest coefficient is the reflection coefficient of its order, and
    // removing it gives the filter one order lower. The filter is stable only if each of them
    // stays within the limit. Q12 becomes Q16 here.
    for (int k = 0; k < order; ++k) cur[k] = int32_t{a[k]} << 4;
    for (int k = order - 1; k > 0; --k) {
        if (cur[k] > kMaxReflection || cur[k] < -kMaxReflection) return true;
        const int32_t rc = -(cur[k] << 15);
        // This is 1 - rc^2 in Q30, and its inverse m2 is in Q16. The limit check above keeps it
        // greater than zero, so the inversion is defined.
        const int32_t m1 = ((1 << 30) - 1) - static_cast<int32_t>((int64_t{rc} * rc) >> 32);
        const int32_t m2 = inverse_q(m1, 46);
        const int h = headroom(m2);
        // Scaling the inverse up by its headroom keeps precision in the 64-bit product; the final
        // shift by 16 - h takes the same factor out again.
        const int64_t scale = int64_t{shl(m2, h)};
        for (int j = 0; j < k; ++j) {
            int32_t tmp =
                sub32(cur[j], shl(static_cast<int32_t>((int64_t{cur[k - 1 - j]} * rc) >> 32), 1));
            // Each result needs both cur[j] and its mirror cur[k - 1 - j], so it goes to a second
            // buffer; writing in place would destroy the mirror values.
            next[j] = shl(static_cast<int32_t>((tmp * scale) >> 32), 16 - h);
        }
        std::swap(cur, next);
    }
    return cur[0] > kMaxReflection || cur[0] < -kMaxReflection;
}

// NLSFs (Q15) to stable LPC coefficients (Q12).
void nlsf_to_lpc(int16_t *out, const int32_t *nlsf, int order) {
    const int half = order / 2;
    int32_t c[kMaxOrder];
    for (int k = 0; k < order; ++k) {
        const int32_t x = nlsf[k];
        // The upper bits pick the table entry and the low 8 bits interpolate to the next one,
        // giving Q20. For 1000 that is entry 3 and 232/256 of the way to entry 4. Values must lie
        // in 0 to 32767, which the stabilised spacings have to ensure.
        const int i = x >> 8;
        const int32_t lo = t::nlsf_cos_table_q12[i];
        c[k] = (lo << 8) + (x & 255) * (t::nlsf_cos_table_q12[i + 1] - lo);
    }
    int32_t p[kMaxOrder / 2 + 1], q[kMaxOrder / 2 + 1];
    nlsf_poly(p, c, half);
    nlsf_poly(q, c + 1, half);
    int32_t a[kMaxOrder];
    for (int k = 0; k < half; ++k) {
        // The sum and difference of neighbours multiply the two polynomials by 1 + z and 1 - z.
        // The shift by 9 is 8 bits from Q20 to Q12 and one for halving.
        const int32_t ps = add32(p[k + 1], p[k]);
        const int32_t qd = sub32(q[k + 1], q[k]);
        a[k] = -rshr(add32(ps, qd), 9);
        a[order - k - 1] = rshr(sub32(qd, ps), 9);
    }
    for (int pass = 0; pass < kLpcMagnitudePasses; ++pass) {
        int32_t maxabs = 0;
        int at = 0;
        for (int k = 0; k < order; ++k) {
            const int32_t v = a[k] < 0 ? -a[k] : a[k];
            if (v > maxabs) {
                maxabs = v;
                at = k;
            }
        }
        if (maxabs <= 32767) break;
        // The cap keeps the product in the next statement at about 1.07 billion, inside 32 bits.
        maxabs = std::min(maxabs, int32_t{98369});
        // Coefficient k is scaled by chirp to the power k + 1, so a peak at a high index needs a
        // milder chirp. A peak of 40000 at index 1 gives 65470 - 118382511 / 20000 = 59551;
        // squared, that brings it to about 33027, still over 32767, so another pass follows.
        const int32_t chirp = 65470 - ((maxabs - 32767) * 16367) / ((maxabs * (at + 1)) >> 2);
        int32_t f = chirp;
        for (int k = 0; k < order - 1; ++k) {
            a[k] = mulww(a[k], f);
            f = mulww(chirp, f);
        }
        a[order - 1] = mulww(a[order - 1], f);
    }
    // Saturation catches what is still too large when the passes run out.
    for (int k = 0; k < order; ++k) out[k] = static_cast<int16_t>(sat16(a[k]));

    int pass = 0;
    for (; pass < kLpcStabilityPasses; ++pass) {
        if (!lpc_unstable(out, order)) break;
        // The chirp strengthens with the pass: 65536 (no change) at pass 0, 65525 at pass 1, 64985
        // at pass 19. The scalings accumulate because out is rewritten in place.
        const int32_t c0 = 65536 - (10 + pass) * pass;
        int32_t chirp = c0;
        for (int k = 0; k < order - 1; ++k) {
            out[k] = static_cast<int16_t>(rshr(chirp * out[k], 16));
            // Equals chirp * c0 / 65536, written with the small difference because the direct
            // product would not fit in 32 bits.
            chirp += rshr(chirp * (c0 - 65536), 16);
        }
        out[order - 1] = static_cast<int16_t>(rshr(chirp * out[order - 1], 16));
    }
    // Without a stable result the filter is cleared, so the short-term synthesis passes its input
    // through without prediction.
    if (pass == kLpcStabilityPasses) std::fill(out, out + order, int16_t{0});
}

}  // namespace

// codebook_set must be 0 or 1; every non-zero sigtype selects the unvoiced codebook.
const NlsfCodebook &nlsf_codebook(int32_t codebook_set, int32_t sigtype) {
    return kCodebooks[2 * codebook_set + (sigtype ? 1 : 0)];
}

int32_t gain_from_index(int32_t index) {
    const int32_t i = static_cast<int16_t>(index);
    // g is a base-2 logarithm in Q7. Index 0 gives 2176 = 17 * 128, hence 2^17, a gain of 2.0 in
    // Q16. The cap of 3967 keeps the result below 2^31.
    const int32_t g = std::min(27 * i + ((5201 * i) >> 16) + 2176, int32_t{3967});
    if (g < 0) return 0;
    int32_t out = 1 << (g >> 7);
    int32_t f = g & 0x7F;
    // Bends the straight line between powers of two towards the exponential: a fraction of 64
    // becomes about 53, and 1 + 53/128 is 1.414, close to the square root of 2.
    f = f + mulw(f * (128 - f), -174);
    // Small powers multiply first, as shifting first would lose bits; from 2^16 on the shift is
    // exact and prevents overflow.
    if (g < 2048) {
        out += (out * f) >> 7;
    } else {
        out += (out >> 7) * f;
    }
    return out;
}

void decode_lpc(DecoderState *st, const FrameParams &p, int16_t lpc[2][kMaxOrder]) {
    const NlsfCodebook &cb = nlsf_codebook(st->codebook_set, p.sigtype);
    const int order = cb.order;
    int32_t nlsf[kMaxOrder];
    for (int k = 0; k < order; ++k) nlsf[k] = 0;
    // The stage vectors simply add up. The sum may be out of order or too tightly spaced, so it is
    // stabilised before conversion.
    for (int s = 0; s < cb.stages; ++s) {
        const int16_t *v = cb.stage[s].vectors + p.nlsf_idx[s] * order;
        for (int k = 0; k < order; ++k) nlsf[k] += v[k];
    }
    stabilise_nlsf(nlsf, cb.min_spacing, order);
    nlsf_to_lpc(lpc[1], nlsf, order);
    // lpc[0] serves the first two subframes, lpc[1] the last two. Factor 0 repeats the previous
    // NLSFs and 4 means no interpolation; from 1000 to 2000, factor 1 gives 1250.
    if (p.interp < 4) {
        int32_t first[kMaxOrder];
        for (int k = 0; k < order; ++k) {
            first[k] = st->prev_nlsf[k] + ((p.interp * (nlsf[k] - st->prev_nlsf[k])) >> 2);
        }
        nlsf_to_lpc(lpc[0], first, order);
    } else {
        std::memcpy(lpc[0], lpc[1], sizeof(int16_t) * order);
    }
    // Stored only after the interpolation above has read the old values, and always the
    // uninterpolated set.
    std::memcpy(st->prev_nlsf, nlsf, sizeof(int32_t) * order);
}

namespace {

// The frame synthesis for one LPC order, so that the filter loops have a
// fixed length.
template <int order>
void synthesize(DecoderState *st, const FrameParams &p, const int16_t lpc[2][kMaxOrder]) {
    const int frame_len = st->frame_len;
    const int subfr = st->subfr_len;
    // Coefficients in reverse order: the filters then read their histories
    // forwards.
    int16_t rev[2][order];
    for (int h = 0; h < 2; ++h) {
        for (int j = 0; j < order; ++j) rev[h][j] = lpc[h][order - 1 - j];
    }
    const bool voiced = p.sigtype == 0;
    const bool interpolated = p.interp < 4;

    // Excitation, Q10.
    int32_t exc[kMaxFrame];
    {
        const int32_t offset = t::quant_offsets_q10[p.sigtype][p.offtype];
        uint32_t seed = static_cast<uint32_t>(p.seed);
        for (int i = 0; i < frame_len; ++i) {
            // A wrapping 32-bit generator whose top bit decides the sign of pulse and offset
            // together. Adding the pulse afterwards makes later signs depend on the decoded data,
            // so the order of these steps must stay.
            seed = seed * 196314165u + 907633515u;
            int32_t e = add32(shl(p.pulses[i], 10), offset);
            if (static_cast<int32_t>(seed) < 0) e = sub32(0, e);
            exc[i] = e;
            seed += static_cast<uint32_t>(p.pulses[i]);
        }
    }

    // The frame goes right behind the previous one, so the long-term rebuild can read back across
    // the frame boundary.
    int16_t *out = st->out_hist + frame_len;
    int32_t slpc[kMaxOrder + kMaxFrame / kSubframes];
    std::memcpy(slpc, st->slpc, sizeof(st->slpc));
    int32_t res[kMaxFrame / kSubframes];
    int t_pos = frame_len;

    for (int k = 0; k < kSubframes; ++k) {
        const int16_t *ar = rev[k >> 1];
        const int32_t gain = p.gains_q16[k];
        // Q16 inverse of a Q16 gain: 4.0 (262144) gives 16384. The lower bound avoids a division
        // by zero, as gain_from_index can return 0; the cap lets inv_gain be shifted left by 16
        // without overflow.
        const int32_t inv_gain =
            std::min(inverse_q(std::max(gain, int32_t{1}), 32), int32_t{32767});
        // Both histories are stored divided by the gain, so a gain change means rescaling them.
        // From 4.0 to 8.0 the inverse drops from 16384 to 8192, gain_adj is 32768 and the
        // histories are halved.
        const int32_t gain_adj =
            inv_gain == st->prev_inv_gain ? 65536 : divide_q(inv_gain, st->prev_inv_gain, 16);
        const int32_t *e = exc + k * subfr;

        if (voiced) {
            const int lag = p.pitch[k];
            // Subframe 0 of a voiced frame always rebuilds, so state left stale by unvoiced frames
            // is not used. Subframe 2 needs it only when interpolation has changed the
            // coefficients.
            if (k == 0 || (k == 2 && interpolated)) {
                // Rebuild the long-term state from the output history,
                // filtered with this half-frame's coefficients (a
                // moving-average predictor whose state starts at zero). Only
                // the last lag + 2 filtered samples are kept; each of them
                // has a full history of order samples inside the span.
                const int start = frame_len - lag - order - 2;
                // For k = 2 the window moves on by two subframes and so ends with the samples this
                // call has just written.
                const int16_t *in = st->out_hist + start + k * subfr;
                const int count = frame_len - start;
                int16_t filtered[2 * kMaxFrame];
                for (int n = count - (lag + 2); n < count; ++n) {
                    uint32_t pred = 0;  // wraps like the 32-bit filter state
                    const int16_t *h = in + n - order;
#pragma GCC unroll 16
                    for (int j = 0; j < order; ++j) pred += static_cast<uint32_t>(h[j] * ar[j]);
                    const int32_t y = sub32(in[n] << 12, static_cast<int32_t>(pred));
                    filtered[n] = static_cast<int16_t>(sat16(rshr(y, 12)));
                }
                // Q32, so that multiplying by a sample gives Q16. At the frame start the Q14 scale
                // is applied as well; 8192 halves the state.
                int32_t factor = shl(inv_gain, 16);
                if (k == 0) factor = shl(mulw(factor, p.ltp_scale), 2);
                for (int i = 0; i < lag + 2; ++i) {
                    st->sltp[t_pos - i - 1] = mulw(factor, filtered[count - i - 1]);
                }
            } else if (gain_adj != 65536) {
                for (int i = 0; i < lag + 2; ++i) {
                    st->sltp[t_pos - i - 1] = mulww(gain_adj, st->sltp[t_pos - i - 1]);
                }
            }
        }

        // Runs for voiced and unvoiced subframes alike; prev_inv_gain may change only after both
        // histories have been rescaled.
        for (int i = 0; i < kMaxOrder; ++i) slpc[i] = mulww(gain_adj, slpc[i]);
        st->prev_inv_gain = inv_gain;

        const int32_t *r = e;
        if (voiced) {
            const int lag = p.pitch[k];
            const int16_t *b = p.ltp_taps[k];
            for (int i = 0; i < subfr; ++i) {
                // The five taps are centred on the lag: with lag 100 they read 98 to 102 samples
                // back. A lag shorter than the subframe reads values this loop has just stored, so
                // each result must be written before the next step.
                const int32_t *x = st->sltp + t_pos - lag + 2;
                int32_t pred = mulw(x[0], b[0]);
                pred = add32(pred, mulw(x[-1], b[1]));
                pred = add32(pred, mulw(x[-2], b[2]));
                pred = add32(pred, mulw(x[-3], b[3]));
                pred = add32(pred, mulw(x[-4], b[4]));
                // Q16 state times Q14 taps gives Q14, and the shift by 4 brings it to the
                // excitation's Q10; the state then takes it back as Q16.
                res[i] = add32(e[i], rshr(pred, 4));
                st->sltp[t_pos] = shl(res[i], 6);
                ++t_pos;
            }
            r = res;
        }

        for (int i = 0; i < subfr; ++i) {
            const int32_t *h = slpc + kMaxOrder + i - order;
            // Four separate sums let the loop run in parallel lanes. They are 64 bits wide and
            // wrapped once at the end, so the result does not depend on the grouping.
            int64_t acc[4] = {r[i], 0, 0, 0};
#pragma GCC unroll 4
            for (int j = 0; j < order; j += 4) {
                acc[0] += mulw(h[j], ar[j]);
                acc[1] += mulw(h[j + 1], ar[j + 1]);
                // Order 10 is no multiple of 4: in the last round, j = 8, these checks stop reads
                // past the coefficients.
                if (j + 2 < order) acc[2] += mulw(h[j + 2], ar[j + 2]);
                if (j + 3 < order) acc[3] += mulw(h[j + 3], ar[j + 3]);
            }
            const int32_t v = wrap32(acc[0] + acc[1] + acc[2] + acc[3]);
            // The history keeps the value before gain and clipping, so a clipped output sample
            // does not disturb the short-term filter.
            slpc[kMaxOrder + i] = shl(v, 4);
            out[k * subfr + i] = static_cast<int16_t>(sat16(rshr(mulww(v, gain), 10)));
        }
        // Moves the newest kMaxOrder values to the front as history for the next subframe.
        std::memmove(slpc, slpc + subfr, sizeof(int32_t) * kMaxOrder);
    }
    std::memcpy(st->slpc, slpc, sizeof(st->slpc));
    // The long-term state's second half becomes the first for the next frame.
    std::memmove(st->sltp, st->sltp + frame_len, sizeof(int32_t) * frame_len);
}

}  // namespace

void synthesize_frame(DecoderState *st, const FrameParams &p, const int16_t lpc[2][kMaxOrder]) {
    // st->order has to match the codebook that decode_lpc used, or the filter would run over the
    // wrong number of coefficients.
    if (st->order == 10) {
        synthesize<10>(st, p, lpc);
    } else {
        synthesize<16>(st, p, lpc);
    }
}

void output_filter(DecoderState *st, int16_t *x, int n) {
    const int32_t b0 = st->hp_b[0], b1 = st->hp_b[1], b2 = st->hp_b[2];
    // Negated once so that the loop only adds. The coefficients act as Q13: mulw drops 16 bits and
    // the shift by 3 restores three.
    const int32_t na1 = -st->hp_a[0], na2 = -st->hp_a[1];
    int32_t s0 = st->hp_state[0], s1 = st->hp_state[1];
    for (int i = 0; i < n; ++i) {
        const int32_t in = x[i];
        const int32_t y = add32(s0, b0 * in);
        s0 = add32(add32(s1, b1 * in), shl(mulw(y, na1), 3));
        s1 = add32(shl(mulw(y, na2), 3), b2 * in);
        // Rounding is followed by a fixed 1, so zero input with a zero state gives 1.
        x[i] = static_cast<int16_t>(sat16(add32(rshr(y, 13), 1)));
    }
    // The state carries over, so consecutive calls filter one continuous signal.
    st->hp_state[0] = s0;
    st->hp_state[1] = s1;
}

}  // namespace lumi::silk
