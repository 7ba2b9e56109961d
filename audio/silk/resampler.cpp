// Output resampler of the SILK decoder: a 2x allpass upsampler, an
// upsample-then-interpolate method for arbitrary ratios, and second-order
// plus FIR filters for the fixed downsampling ratios.
#include "audio/silk/resampler.h"

#include <cstring>

#include "audio/silk/fixed.h"
#include "audio/silk/tables_gen.h"

namespace lumi::silk {
namespace {

namespace t = tables;

// Down-FIR ratios: second-order section, phases and FIR rows.
struct DownTable {
    // Two feedback coefficients with 14 fractional bits, as run_down_fir shifts its samples left
    // by 2 before mulw.
    const int16_t *ar2;
    int phases;
    const int16_t *fir;  // phases rows of 6
};

// The order is fixed by resampler_setup, which stores the row number: output to input ratios 3/4,
// 2/3, 1/2, 3/8 and 1/3.
const DownTable kDownTables[] = {
    {t::resampler_down_ar2_3_4, 3, &t::resampler_down_fir_3_4[0][0]},
    {t::resampler_down_ar2_2_3, 2, &t::resampler_down_fir_2_3[0][0]},
    {t::resampler_down_ar2_1_2, 1, t::resampler_down_fir_1_2},
    {t::resampler_down_ar2_3_8, 3, &t::resampler_down_fir_3_8[0][0]},
    {t::resampler_down_ar2_1_3, 1, t::resampler_down_fir_1_3},
};

// The down filter spans 12 samples and the interpolator 6. That many are carried from batch to
// batch and from call to call.
constexpr int kFirHistory = 12;
constexpr int kInterpHistory = 6;
// Sizes the stack buffers, so batch_size must not exceed it. An input of 24 kHz gives exactly
// 24000 / 100 = 240.
constexpr int kMaxBatch = 240;

// One allpass branch of the 2x upsampler: two sections on states a and b.
inline int32_t up2_branch(int32_t in, int32_t &a, int32_t &b, int16_t c0, int16_t c1) {
    int32_t y = sub32(in, a);
    int32_t x = mulw(y, c0);
    int32_t out1 = add32(a, x);
    a = add32(in, x);
    y = sub32(out1, b);
    // mulw can scale by at most a half, so the second coefficient is stored less one and y is
    // added back.
    x = add32(y, mulw(y, c1));
    int32_t out2 = add32(b, x);
    b = add32(out1, x);
    return out2;
}

// Doubles n samples; out receives 2n.
void up2(int32_t *s, int16_t *out, const int16_t *in, int n) {
    const int16_t *even = t::resampler_up2_allpass_even;
    const int16_t *odd = t::resampler_up2_allpass_odd;
    const int16_t *notch = t::resampler_up2_notch;  // N0 N1 N2 G
    for (int k = 0; k < n; ++k) {
        int32_t in32 = shl(in[k], 10);

        // s[0] and s[1] belong to the even branch, s[2] and s[3] to the odd one. s[4] and s[5] are
        // shared by the output filter and swap roles between the two outputs, so the even sample
        // must be computed first.
        int32_t b = up2_branch(in32, s[0], s[1], even[0], even[1]);
        b = add32(b, mulw(s[5], notch[2]));
        b = add32(b, mulw(s[4], notch[1]));
        int32_t c = add32(b, mulw(s[4], notch[0]));
        s[5] = sub32(b, s[5]);
        // 256 is half of 512, so the shift by 9 rounds to nearest.
        out[2 * k] = static_cast<int16_t>(sat16((256 + mulw(c, notch[3])) >> 9));

        b = up2_branch(in32, s[2], s[3], odd[0], odd[1]);
        b = add32(b, mulw(s[4], notch[2]));
        b = add32(b, mulw(s[5], notch[1]));
        c = add32(b, mulw(s[5], notch[0]));
        s[4] = sub32(b, s[4]);
        out[2 * k + 1] = static_cast<int16_t>(sat16((256 + mulw(c, notch[3])) >> 9));
    }
}

// Doubles each batch into buf behind six old samples, then steps through the doubled signal at
// inv_ratio, with the position in 16.16 fixed point. The position starts again at 0 in each batch.
int run_iir_fir(Resampler *s, int16_t *out, const int16_t *in, int n) {
    int16_t buf[kInterpHistory + 2 * kMaxBatch];
    int16_t *hist = s->fir16;
    std::memcpy(buf, hist, sizeof(int16_t) * kInterpHistory);
    int written = 0;
    while (n > 0) {
        int batch = n < s->batch_size ? n : s->batch_size;
        up2(s->iir, buf + kInterpHistory, in, batch);
        // Twice the batch in 16.16 form, hence 17 and not 16.
        const int32_t end = batch << 17;
        for (int32_t index = 0; index < end; index += s->inv_ratio) {
            const int16_t *x = buf + (index >> 16);
            // The fraction picks one of 144 phases. At index 47555 the sample offset is 0 and f is
            // 104; the second half of the filter is row 39 read backwards, so the table stores
            // only half of each filter.
            int f = ((index & 0xFFFF) * 144) >> 16;
            const int16_t *a = t::resampler_frac_fir_144[f];
            const int16_t *b = t::resampler_frac_fir_144[143 - f];
            int64_t sum = int64_t{x[0]} * a[0] + int64_t{x[1]} * a[1] + int64_t{x[2]} * a[2] +
                          int64_t{x[3]} * b[2] + int64_t{x[4]} * b[1] + int64_t{x[5]} * b[0];
            out[written++] = static_cast<int16_t>(sat16(rshr(wrap32(sum), 15)));
        }
        // Keeps the last six doubled samples. A batch below 3 makes the ranges overlap, so memmove
        // is needed.
        std::memmove(buf, buf + 2 * batch, sizeof(int16_t) * kInterpHistory);
        in += batch;
        n -= batch;
    }
    std::memcpy(hist, buf, sizeof(int16_t) * kInterpHistory);
    return written;
}

// Runs the input through a second-order recursive filter with 8 extra fractional bits, then takes
// FIR outputs at steps of inv_ratio. From 24 to 16 kHz the step is 98304, or 1.5 samples, so 240
// inputs give 160 outputs.
int run_down_fir(Resampler *s, int16_t *out, const int16_t *in, int n) {
    int32_t buf[kFirHistory + kMaxBatch];
    const DownTable &tab = kDownTables[s->table];
    const int32_t a0 = tab.ar2[0], a1 = tab.ar2[1];
    std::memcpy(buf, s->fir, sizeof(int32_t) * kFirHistory);
    int written = 0;
    while (n > 0) {
        int batch = n < s->batch_size ? n : s->batch_size;
        int32_t *v = buf + kFirHistory;
        for (int k = 0; k < batch; ++k) {
            int32_t x = add32(s->iir[0], shl(in[k], 8));
            v[k] = x;
            int32_t x4 = shl(x, 2);
            s->iir[0] = add32(s->iir[1], mulw(x4, a0));
            s->iir[1] = mulw(x4, a1);
        }
        const int32_t end = batch << 16;
        // With one phase the step is a whole number of samples, 2 or 3, so the fraction is always
        // 0 and samples mirrored about the centre can share a coefficient.
        if (tab.phases == 1) {
            const int16_t *c = tab.fir;
            for (int32_t index = 0; index < end; index += s->inv_ratio) {
                const int32_t *x = buf + (index >> 16);
                int32_t sum = 0;
                for (int k = 0; k < 6; ++k) sum = add32(sum, mulw(add32(x[k], x[11 - k]), c[k]));
                out[written++] = static_cast<int16_t>(sat16(rshr(sum, 6)));
            }
        } else {
            const int phases = tab.phases;
            for (int32_t index = 0; index < end; index += s->inv_ratio) {
                const int32_t *x = buf + (index >> 16);
                // With 2 phases and a step of 1.5, f alternates between 0 and 1, and the far half
                // uses the opposite row.
                int f = ((index & 0xFFFF) * phases) >> 16;
                const int16_t *ca = tab.fir + 6 * f;
                const int16_t *cb = tab.fir + 6 * (phases - 1 - f);
                int32_t sum = 0;
                for (int k = 0; k < 6; ++k) {
                    sum = add32(sum, mulw(x[k], ca[k]));
                    sum = add32(sum, mulw(x[11 - k], cb[k]));
                }
                out[written++] = static_cast<int16_t>(sat16(rshr(sum, 6)));
            }
        }
        std::memmove(buf, buf + batch, sizeof(int32_t) * kFirHistory);
        in += batch;
        n -= batch;
    }
    std::memcpy(s->fir, buf, sizeof(int32_t) * kFirHistory);
    return written;
}

}  // namespace

int resampler_setup(Resampler *s, int32_t in_rate, int32_t out_rate) {
    // Clearing first leaves ready at 0 when the rates are refused, and silk_decode then delivers
    // zeros.
    std::memset(s, 0, sizeof(*s));
    if (in_rate < 8000 || in_rate > 192000 || out_rate < 8000 || out_rate > 192000) return -1;
    s->batch_size = in_rate / 100;
    const int32_t i = in_rate, o = out_rate;
    if (o == i) {
        s->method = ResamplerMethod::copy;
    } else if (o == 2 * i) {
        s->method = ResamplerMethod::up2;
    } else if (o > i) {
        s->method = ResamplerMethod::iir_fir;
    } else {
        s->method = ResamplerMethod::down_fir;
        // Cross-multiplying tests the ratios exactly: from 24000 to 16000, 3 * 16000 equals 2 *
        // 24000. A ratio without a table falls back to interpolation.
        if (4 * o == 3 * i) {
            s->table = 0;
        } else if (3 * o == 2 * i) {
            s->table = 1;
        } else if (2 * o == i) {
            s->table = 2;
        } else if (8 * o == 3 * i) {
            s->table = 3;
        } else if (3 * o == i) {
            s->table = 4;
        } else {
            s->method = ResamplerMethod::iir_fir;
        }
        if (s->method == ResamplerMethod::down_fir) s->fir_phases = kDownTables[s->table].phases;
    }
    s->input_2x = s->method == ResamplerMethod::iir_fir ? 1 : 0;
    // The input step for each output sample in 16.16 form, doubled for iir_fir, rounded up by the
    // loop below. From 16000 to 44100 the division gives 47552 and the loop 47555. A batch of 160
    // then yields 441 samples, where 47552 would yield 442.
    int32_t inv = static_cast<int32_t>(((static_cast<int64_t>(i) << (14 + s->input_2x)) / o) << 2);
    while (mulww(inv, o) < (i << s->input_2x)) ++inv;
    s->inv_ratio = inv;
    s->ready = kResamplerReady;
    return 0;
}

// Returns the number of samples written, for which out must have room. Filter state stays in s, so
// successive frames join without a break.
int resampler_run(Resampler *s, int16_t *out, const int16_t *in, int n) {
    switch (s->method) {
        case ResamplerMethod::copy:
            std::memcpy(out, in, sizeof(int16_t) * n);
            return n;
        case ResamplerMethod::up2:
            up2(s->iir, out, in, n);
            return 2 * n;
        case ResamplerMethod::iir_fir:
            return run_iir_fir(s, out, in, n);
        case ResamplerMethod::down_fir:
            return run_down_fir(s, out, in, n);
    }
    return 0;
}

}  // namespace lumi::silk
