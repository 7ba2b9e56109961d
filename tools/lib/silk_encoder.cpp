#include "silk_encoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

#include "audio/audio.h"
#include "audio/silk/decoder.h"
#include "audio/silk/fixed.h"
#include "audio/silk/state.h"
#include "audio/silk/tables_gen.h"
#include "silk_range_encoder.h"

using namespace lumi;

namespace lumi_tools {

namespace {

namespace s = lumi::silk;
namespace t = lumi::silk::tables;

constexpr int kSubframes = s::kSubframes;
constexpr int kMaxOrder = s::kMaxOrder;
constexpr int kMaxFrame = s::kMaxFrame;
constexpr int kPulseBlock = 16;
constexpr int kEscape = 19;
constexpr int kMaxLowBits = 16;
constexpr int kMaxSplitParent[4] = {18, 12, 8, 6};
constexpr int kMaxPulse = 1 << 14;

// ---- tuning -------------------------------------------------------------------
// Look-around of the LPC analysis window on each side of the frame.
constexpr double kLpcLookMs = 5.0;
// Bandwidth expansion of the analysis filter and white-noise floor of the
// autocorrelation (keeps the filter well conditioned on pure tones).
constexpr double kLpcChirp = 0.996;
constexpr double kNoiseFloor = 1e-5;
// Residual energy an interpolated first half must undercut (by this
// factor) to be chosen over no interpolation.
constexpr double kInterpPenalty = 1.05;
// Survivors of the multi-stage NLSF search.
constexpr int kNlsfSurvivors = 8;
// Normalised correlation above which a frame is voiced, and the frame
// energy (mean square) below which it never is.
constexpr double kVoicedCorrelation = 0.3;
constexpr double kVoicedMinEnergy = 100.0;
// A voiced frame's long-term predictor must leave at most this share of
// the residual energy.
constexpr double kMinLtpGain = 0.95;
// Preference for shorter lags (per octave of lag) against period doubling.
constexpr double kLagOctaveBias = 0.04;
// Rate-distortion weight of the excitation quantiser: squared error (in
// quantiser steps) traded against pulse magnitude.
constexpr double kPulseLambda = 0.3;
// Paths of the excitation quantiser's delayed decision (1: each pulse
// chosen on its own).
constexpr int kDecisionPaths = 4;
// Noise shaping (see quantise_excitation).
constexpr double kShapingGamma = 0.9;
// The quantiser step follows the residual level to this power (1: the
// same signal-to-noise ratio in every subframe; 0: the same noise level
// everywhere), about this reference level (output units).
constexpr double kStepExponent = 0.65;
constexpr double kStepReference = 1000.0;
// Unvoiced frames are coded this much (dB) below the quality: their
// waveform matters less than their spectrum, and the bits go to voiced
// frames.
constexpr double kUnvoicedQualityOffset = 5.0;
// Smallest quantiser step (output sample units) in quiet subframes.
constexpr double kMinStep = 3.0;
// The decoder ends every frame with a fixed high-pass filter. The encoder
// codes the input through its inverse with the double zero at DC moved to
// this corner, so the decoded audio keeps the phase of the input down to
// the low tens of hertz.
constexpr double kPreCornerHz = 25.0;
// Corner of the DC blocker in front of the inverse filter.
constexpr double kDcBlockHz = 15.0;
// Secant steps of the rate control.
constexpr int kRateSteps = 3;
constexpr int kCalibrationSteps = 4;
constexpr double kDbPerBitPerSample = 6.02;

double symbol_bits(const uint16_t *cdf, int k) {
    const int w = cdf[k + 1] - cdf[k];
    return w <= 0 ? 1e9 : -std::log2(w / 65535.0);
}

// ---- decoder mirror -------------------------------------------------------------


// Advances the shadow decoder over a frame whose parameters are decided.
void shadow_advance(s::DecoderState *st, const s::FrameParams &p,
                    const int16_t lpc[2][kMaxOrder]) {
    s::synthesize_frame(st, p, lpc);
    st->after_reset = 0;
    st->prev_sigtype = p.sigtype;
    const int n = st->frame_len;
    int16_t out[kMaxFrame];
    std::memcpy(out, st->out_hist + n, sizeof(int16_t) * n);
    std::memcpy(st->out_hist, st->out_hist + n, sizeof(int16_t) * n);
    s::output_filter(st, out, n);
    st->prev_lag = p.pitch[kSubframes - 1];
}

// Chooses the frame's pulses sample by sample: the decoder's synthesis
// (long-term state rebuild, gain changes, long- and short-term prediction,
// rounding) is run on a copy of the shadow state, and each pulse is one of
// the two around the value that would bring the output to the sample's
// aim, by squared error plus a small price on the pulse's size. A few
// paths of choices are kept through each subframe (delayed decision) and
// the cheapest wins. The decoder, given the same parameters, computes the
// same samples.
//
// Noise shaping: sample n aims at target[n] + sum_k c_k err[n - k], err
// being the output's past errors and c_k = a_k gamma^k from the frame's
// quantised filter a. The output error then takes the spectrum of
// 1 / A(z / gamma): white for gamma 0 (best waveform match, but the
// predictor feeds the past errors back into the excitation, which costs
// many bits at low rates), shaped like the spectral envelope for gamma 1
// (the excitation is the open-loop residual). err_hist holds the last
// kMaxOrder errors, newest first, and runs on from frame to frame.
constexpr int kMaxSubframe = kMaxFrame / kSubframes;
constexpr int kMaxDecisionPaths = 8;

// One path of the delayed-decision search: its cost so far and its state
// through the current subframe.
struct Path {
    double cost;
    uint32_t seed;
    int32_t slpc[kMaxOrder + kMaxSubframe];  // short-term state, then this subframe's values
    int32_t ltp[kMaxSubframe];               // this subframe's long-term state values
    double err[kMaxOrder];                   // last output errors, newest first
    int16_t out[kMaxSubframe];
    int32_t q[kMaxSubframe];
};

struct Candidate {
    double cost;
    int parent;
    int q;
    uint32_t seed;
    int32_t res, v;
};

template <int order>
void quantise_excitation(const s::DecoderState &shadow, s::FrameParams &p,
                         const int16_t lpc[2][kMaxOrder], const double *target, int valid,
                         double lambda, double gamma, int paths, double *err_hist) {
    static thread_local Path paths_a[kMaxDecisionPaths], paths_b[kMaxDecisionPaths];
    paths = std::clamp(paths, 1, kMaxDecisionPaths);
    using s::add32;
    using s::mulw;
    using s::mulww;
    using s::rshr;
    using s::sat16;
    using s::shl;
    using s::sub32;
    s::DecoderState st = shadow;
    const int frame_len = st.frame_len;
    const int subfr = st.subfr_len;
    int16_t rev[2][order];
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < order; ++j) rev[h][j] = lpc[h][order - 1 - j];
    const bool voiced = p.sigtype == 0;
    const bool interpolated = p.interp < 4;
    const int32_t offset = t::quant_offsets_q10[p.sigtype][p.offtype];
    uint32_t seed = static_cast<uint32_t>(p.seed);

    int16_t *out = st.out_hist + frame_len;
    int32_t slpc[kMaxOrder + kMaxFrame / kSubframes];
    std::memcpy(slpc, st.slpc, sizeof(st.slpc));
    int t_pos = frame_len;

    for (int k = 0; k < kSubframes; ++k) {
        const int16_t *ar = rev[k >> 1];
        const int32_t gain = p.gains_q16[k];
        const int32_t inv_gain =
            std::min(s::inverse_q(std::max(gain, int32_t{1}), 32), int32_t{32767});
        const int32_t gain_adj =
            inv_gain == st.prev_inv_gain ? 65536 : s::divide_q(inv_gain, st.prev_inv_gain, 16);
        const int lag = p.pitch[k];
        if (voiced) {
            if (k == 0 || (k == 2 && interpolated)) {
                const int start = frame_len - lag - order - 2;
                const int16_t *in = st.out_hist + start + k * subfr;
                const int count = frame_len - start;
                int16_t filtered[2 * kMaxFrame];
                for (int n = count - (lag + 2); n < count; ++n) {
                    uint32_t pred = 0;
                    const int16_t *h = in + n - order;
                    for (int j = 0; j < order; ++j) pred += static_cast<uint32_t>(h[j] * ar[j]);
                    const int32_t y = sub32(in[n] << 12, static_cast<int32_t>(pred));
                    filtered[n] = static_cast<int16_t>(sat16(rshr(y, 12)));
                }
                int32_t factor = shl(inv_gain, 16);
                if (k == 0) factor = shl(mulw(factor, p.ltp_scale), 2);
                for (int i = 0; i < lag + 2; ++i)
                    st.sltp[t_pos - i - 1] = mulw(factor, filtered[count - i - 1]);
            } else if (gain_adj != 65536) {
                for (int i = 0; i < lag + 2; ++i)
                    st.sltp[t_pos - i - 1] = mulww(gain_adj, st.sltp[t_pos - i - 1]);
            }
        }
        for (int i = 0; i < kMaxOrder; ++i) slpc[i] = mulww(gain_adj, slpc[i]);
        st.prev_inv_gain = inv_gain;

        // Output sample = value (Q10) * gain (Q16) / 2^26, so one pulse is
        // gain / 65536 output units.
        const double to_value = 67108864.0 / std::max(gain, int32_t{1});
        const int16_t *b = p.ltp_taps[k];
        double shape[order];
        {
            double g = gamma;
            for (int j = 0; j < order; ++j) {
                shape[j] = lpc[k >> 1][j] / 4096.0 * g;
                g *= gamma;
            }
        }
        // Delayed decision: the best few partial choices of the subframe
        // live on as paths, each with its own synthesis state; the
        // cheapest path at the subframe's end is kept.
        const int t_start = t_pos;
        Path *cur = paths_a, *next = paths_b;
        int live = 1;
        cur[0].cost = 0;
        cur[0].seed = seed;
        std::memcpy(cur[0].slpc, slpc, sizeof(int32_t) * kMaxOrder);
        std::memcpy(cur[0].err, err_hist, sizeof(double) * kMaxOrder);
        for (int i = 0; i < subfr; ++i) {
            const int n = k * subfr + i;
            Candidate cand[2 * kMaxDecisionPaths];
            int ncand = 0;
            for (int pi = 0; pi < live; ++pi) {
                const Path &pa = cur[pi];
                int32_t ltp = 0;
                if (voiced) {
                    auto at = [&](int idx) {
                        return idx >= t_start ? pa.ltp[idx - t_start] : st.sltp[idx];
                    };
                    const int x0 = t_start + i - lag + 2;
                    int32_t pred = mulw(at(x0), b[0]);
                    pred = add32(pred, mulw(at(x0 - 1), b[1]));
                    pred = add32(pred, mulw(at(x0 - 2), b[2]));
                    pred = add32(pred, mulw(at(x0 - 3), b[3]));
                    pred = add32(pred, mulw(at(x0 - 4), b[4]));
                    ltp = rshr(pred, 4);
                }
                const int32_t *h = pa.slpc + kMaxOrder + i - order;
                int64_t lpc_sum = 0;
                for (int j = 0; j < order; ++j) lpc_sum += mulw(h[j], ar[j]);

                const uint32_t sd = pa.seed * 196314165u + 907633515u;
                const bool flip = static_cast<int32_t>(sd) < 0;
                double aim = target[n];
                for (int j = 0; j < order; ++j) aim += shape[j] * pa.err[j];
                const double want = aim * to_value - static_cast<double>(lpc_sum) - ltp;
                // e = +-((q << 10) + offset): q in quantiser steps.
                const double u = ((flip ? -want : want) - offset) / 1024.0;
                const double lo = std::floor(u);
                // Past the input (padding of the last frame) nothing
                // matters: no pulses.
                const int choices = n >= valid ? 1 : 2;
                for (int c = 0; c < choices; ++c) {
                    const double qd =
                        n >= valid ? 0.0
                                   : std::clamp(lo + c, double{-kMaxPulse}, double{kMaxPulse});
                    const double d = n >= valid ? 0.0 : u - qd;
                    Candidate &cd = cand[ncand++];
                    cd.cost = pa.cost + d * d + lambda * (std::fabs(qd) + (qd != 0 ? 1.0 : 0.0));
                    cd.parent = pi;
                    cd.q = static_cast<int>(qd);
                    int32_t e = add32(shl(cd.q, 10), offset);
                    if (flip) e = sub32(0, e);
                    cd.seed = sd + static_cast<uint32_t>(cd.q);
                    cd.res = add32(e, ltp);
                    cd.v = s::wrap32(cd.res + lpc_sum);
                }
            }
            const int keep = std::min(ncand, paths);
            std::partial_sort(cand, cand + keep, cand + ncand,
                              [](const Candidate &x, const Candidate &y) { return x.cost < y.cost; });
            for (int c = 0; c < keep; ++c) {
                const Candidate &cd = cand[c];
                const Path &pa = cur[cd.parent];
                Path &np = next[c];
                std::memcpy(np.slpc, pa.slpc, sizeof(int32_t) * (kMaxOrder + i));
                std::memcpy(np.ltp, pa.ltp, sizeof(int32_t) * i);
                std::memcpy(np.out, pa.out, sizeof(int16_t) * i);
                std::memcpy(np.q, pa.q, sizeof(int32_t) * i);
                np.cost = cd.cost;
                np.seed = cd.seed;
                np.q[i] = cd.q;
                np.ltp[i] = shl(cd.res, 6);
                np.slpc[kMaxOrder + i] = shl(cd.v, 4);
                np.out[i] = static_cast<int16_t>(sat16(rshr(mulww(cd.v, gain), 10)));
                np.err[0] = n < valid ? np.out[i] - target[n] : 0.0;
                for (int j = 1; j < kMaxOrder; ++j) np.err[j] = pa.err[j - 1];
            }
            std::swap(cur, next);
            live = keep;
        }
        const Path &best = cur[0];  // the candidates were sorted by cost
        std::memcpy(slpc, best.slpc, sizeof(int32_t) * (kMaxOrder + subfr));
        std::memcpy(err_hist, best.err, sizeof(double) * kMaxOrder);
        seed = best.seed;
        for (int i = 0; i < subfr; ++i) {
            p.pulses[k * subfr + i] = best.q[i];
            out[k * subfr + i] = best.out[i];
            if (voiced) st.sltp[t_start + i] = best.ltp[i];
        }
        if (voiced) t_pos += subfr;
        std::memmove(slpc, slpc + subfr, sizeof(int32_t) * kMaxOrder);
    }
}

// ---- analysis -------------------------------------------------------------------

// Autocorrelation LPC (predictor a[1..order]: x[n] ~ sum a[k] x[n-k]).
// Returns false when the window holds no energy.
bool lpc_analysis(const double *x, int n, int order, double *a) {
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) w[i] = x[i] * std::sin(M_PI * (i + 0.5) / n);
    double r[kMaxOrder + 1] = {};
    for (int k = 0; k <= order; ++k) {
        double acc = 0;
        for (int i = k; i < n; ++i) acc += w[i] * w[i - k];
        r[k] = acc;
    }
    if (r[0] <= 1e-3) return false;
    r[0] *= 1.0 + kNoiseFloor;
    for (int k = 1; k <= order; ++k) {
        const double g = 0.5 * (k * 0.012) * (k * 0.012);  // lag window
        r[k] *= std::exp(-g);
    }
    double cur[kMaxOrder + 1] = {}, prev[kMaxOrder + 1] = {};
    double err = r[0];
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc -= prev[j] * r[i - j];
        const double k = acc / err;
        cur[i] = k;
        for (int j = 1; j < i; ++j) cur[j] = prev[j] - k * prev[i - j];
        err *= 1.0 - k * k;
        if (err <= 0) return false;
        std::copy(cur, cur + order + 1, prev);
    }
    double g = kLpcChirp;
    for (int k = 1; k <= order; ++k) {
        a[k] = cur[k] * g;
        g *= kLpcChirp;
    }
    return true;
}

// Grid of the root scan over (0, pi) and the bisection steps between grid
// points (pi / 1024 / 2^14: far below one NLSF step).
constexpr int kLsfGrid = 1024;
constexpr int kLsfBisections = 14;

double lsf_grid_point(int g) {
    return std::clamp(M_PI * g / kLsfGrid, 1e-6, M_PI - 1e-6);
}

// cos (for P) or sin (for Q) of w ((order + 1) / 2 - k) at every grid
// point, k = 0 to order + 1.
const std::vector<double> &basis_table(int order, bool sine) {
    static const auto make = [](int ord, bool sn) {
        const int terms = ord + 2;
        const double half = (ord + 1) / 2.0;
        std::vector<double> t(static_cast<size_t>((kLsfGrid + 1) * terms));
        for (int g = 0; g <= kLsfGrid; ++g)
            for (int k = 0; k < terms; ++k) {
                const double a = lsf_grid_point(g) * (half - k);
                t[static_cast<size_t>(g * terms + k)] = sn ? std::sin(a) : std::cos(a);
            }
        return t;
    };
    static const std::vector<double> tables[4] = {make(10, false), make(10, true), make(16, false),
                                                  make(16, true)};
    return tables[(order == 10 ? 0 : 2) + (sine ? 1 : 0)];
}

// Line spectral frequencies of A(z) = 1 - sum a[k] z^-k, as NLSFs (Q15:
// 0 to 32768 for 0 to pi). False when not all roots were found.
bool lpc_to_nlsf(const double *a, int order, int32_t *nlsf) {
    double c[kMaxOrder + 2] = {};
    c[0] = 1;
    for (int k = 1; k <= order; ++k) c[k] = -a[k];
    double p[kMaxOrder + 2], q[kMaxOrder + 2];
    for (int k = 0; k <= order + 1; ++k) {
        p[k] = c[k] + c[order + 1 - k];
        q[k] = c[k] - c[order + 1 - k];
    }
    const double half = (order + 1) / 2.0;
    auto fp = [&](double w) {
        double acc = 0;
        for (int k = 0; k <= order + 1; ++k) acc += p[k] * std::cos(w * (half - k));
        return acc;
    };
    auto fq = [&](double w) {
        double acc = 0;
        for (int k = 0; k <= order + 1; ++k) acc += q[k] * std::sin(w * (half - k));
        return acc;
    };
    // The scan over the grid reads the basis functions from a table made
    // once per order; the bisection between grid points computes them.
    const std::vector<double> &tc = basis_table(order, false), &ts = basis_table(order, true);
    const int terms = order + 2;
    std::vector<double> roots;
    for (int which = 0; which < 2; ++which) {
        const double *coef = which == 0 ? p : q;
        const std::vector<double> &tab = which == 0 ? tc : ts;
        auto at_grid = [&](int g) {
            double acc = 0;
            const double *row = tab.data() + static_cast<size_t>(g) * terms;
            for (int k = 0; k < terms; ++k) acc += coef[k] * row[k];
            return acc;
        };
        auto f = [&](double w) { return which == 0 ? fp(w) : fq(w); };
        double f0 = at_grid(0);
        for (int g = 1; g <= kLsfGrid; ++g) {
            const double f1 = at_grid(g);
            if ((f0 < 0) != (f1 < 0)) {
                double lo = lsf_grid_point(g - 1), hi = lsf_grid_point(g), flo = f0;
                for (int it = 0; it < kLsfBisections; ++it) {
                    const double mid = 0.5 * (lo + hi);
                    const double fm = f(mid);
                    if ((fm < 0) == (flo < 0)) {
                        lo = mid;
                        flo = fm;
                    } else {
                        hi = mid;
                    }
                }
                roots.push_back(0.5 * (lo + hi));
            }
            f0 = f1;
        }
    }
    if (static_cast<int>(roots.size()) != order) return false;
    std::sort(roots.begin(), roots.end());
    for (int k = 0; k < order; ++k)
        nlsf[k] = static_cast<int32_t>(std::lround(roots[k] / M_PI * 32768.0));
    return true;
}

void flat_nlsf(int order, int32_t *nlsf) {
    for (int k = 0; k < order; ++k) nlsf[k] = (k + 1) * 32768 / (order + 1);
}

// Multi-stage search of the codebook: keeps the best few partial sums by
// weighted squared error and returns the stage indices of the best.
void quantise_nlsf(const s::NlsfCodebook &cb, const int32_t *target, int32_t *indices) {
    const int order = cb.order;
    double w[kMaxOrder];
    for (int k = 0; k < order; ++k) {
        const double left = k == 0 ? target[0] : target[k] - target[k - 1];
        const double right = k == order - 1 ? 32768 - target[k] : target[k + 1] - target[k];
        w[k] = 1.0 / std::max(left, 64.0) + 1.0 / std::max(right, 64.0);
    }
    struct Path {
        double err;
        int32_t sum[kMaxOrder];
        int32_t idx[10];
    };
    std::vector<Path> paths(1);
    paths[0].err = 0;
    std::fill(paths[0].sum, paths[0].sum + order, 0);
    for (int st = 0; st < cb.stages; ++st) {
        const s::NlsfStage &stage = cb.stage[st];
        std::vector<Path> next;
        for (const Path &pa : paths) {
            for (int v = 0; v < stage.count; ++v) {
                if (!SilkRangeEncoder::codable(stage.cdf, v)) continue;
                Path np = pa;
                const int16_t *vec = stage.vectors + v * order;
                double err = 0;
                for (int k = 0; k < order; ++k) {
                    np.sum[k] += vec[k];
                    const double d = target[k] - np.sum[k];
                    err += w[k] * d * d;
                }
                np.err = err;
                np.idx[st] = v;
                next.push_back(np);
            }
        }
        const size_t keep = std::min<size_t>(kNlsfSurvivors, next.size());
        std::partial_sort(next.begin(), next.begin() + static_cast<long>(keep), next.end(),
                          [](const Path &x, const Path &y) { return x.err < y.err; });
        next.resize(keep);
        paths = std::move(next);
    }
    std::copy(paths[0].idx, paths[0].idx + cb.stages, indices);
}

int gain_index_for_step(double step) {
    // gain (Q16) = step * 65536; log2 gain * 128 ~ 27.08 * index + 2176.
    const double lg = 128.0 * std::log2(std::max(step, 1e-9) * 65536.0);
    return static_cast<int>(std::clamp(std::lround((lg - 2176.0) / 27.08), 0L, 63L));
}

// ---- the encoder ------------------------------------------------------------------

struct Voicing {
    bool voiced = false;
    int lag_index = 0;
    int contour = 0;
    int pitch[kSubframes] = {};
};

struct LtpChoice {
    int book = 0;
    int index[kSubframes] = {};
};

class Encoder {
   public:
    Encoder(const SilkEncoderOptions &opt, const double *x, size_t n)
        : opt_(opt), khz_(opt.rate_khz), frame_(20 * khz_), subfr_(5 * khz_),
          order_(khz_ == 8 ? 10 : 16) {
        frames_ = static_cast<int>((n + frame_ - 1) / frame_);
        valid_ = n;
        double best = 1e9;
        for (int d = 0; d < 45; ++d) {
            if (symbol_bits(t::delta_gain_cdf, d) < best) {
                best = symbol_bits(t::delta_gain_cdf, d);
                cheapest_delta_ = d - 4;
            }
        }
        // Room for the look-around before and after.
        pad_ = 20 * khz_ + kMaxOrder + static_cast<int>(kLpcLookMs * khz_) + 8;
        buf_.assign(static_cast<size_t>(pad_ + frames_ * frame_ + pad_), 0.0);
        std::copy(x, x + n, buf_.begin() + pad_);
    }

    // Codes every frame at the given quality; false when a symbol could not
    // be coded (the stream would not decode).
    bool run(double quality, std::vector<std::vector<uint8_t>> *packets, SilkEncodeStats *stats) {
        quality_ = quality;
        shadow_ = s::DecoderState{};
        s::silk_decoder_reset(&shadow_);
        s::switch_rate(&shadow_, khz_);
        std::fill(err_hist_, err_hist_ + kMaxOrder, 0.0);
        packets->clear();
        *stats = {};
        stats->quality = quality;
        for (int f0 = 0; f0 < frames_;) {
            int count = std::min(opt_.frames_per_packet, frames_ - f0);
            // A payload over the decoder's limit is coded again with fewer
            // frames.
            const s::DecoderState saved = shadow_;
            double saved_err[kMaxOrder];
            std::copy(err_hist_, err_hist_ + kMaxOrder, saved_err);
            for (;;) {
                std::vector<uint8_t> pkt;
                int voiced = 0;
                code_packet(f0, count, &pkt, &voiced);
                if (static_cast<int>(pkt.size()) <= s::kMaxPayload || count == 1) {
                    stats->payload_bytes += pkt.size();
                    stats->voiced += voiced;
                    packets->push_back(std::move(pkt));
                    break;
                }
                shadow_ = saved;
                std::copy(saved_err, saved_err + kMaxOrder, err_hist_);
                count = std::max(1, count / 2);
            }
            f0 += count;
        }
        stats->frames = frames_;
        return !failed_;
    }

    int frames() const { return frames_; }

   private:
    const double *frame_at(int f) const { return buf_.data() + pad_ + f * frame_; }
    int valid_in_frame(int f) const {
        const size_t start = static_cast<size_t>(f) * static_cast<size_t>(frame_);
        return valid_ <= start ? 0 : static_cast<int>(std::min<size_t>(frame_, valid_ - start));
    }

    void code_packet(int f0, int count, std::vector<uint8_t> *out, int *voiced) {
        SilkRangeEncoder rc;
        int prev_symbol = 0;
        for (int i = 0; i < count; ++i) {
            const bool first = i == 0;
            const bool last = i == count - 1;
            const int symbol = code_frame(rc, f0 + i, first, last, prev_symbol);
            if (symbol >> 1 == 0) ++*voiced;
            prev_symbol = symbol;
        }
        if (rc.failed()) failed_ = true;
        *out = rc.finish();
    }

    // Residual of the frame's target with the unquantised filter a, for the
    // frame and the longest lag before it.
    void residual(int f, const double *a, std::vector<double> *r, int before) const {
        const double *x = frame_at(f);
        r->assign(static_cast<size_t>(before + frame_), 0.0);
        for (int n = -before; n < frame_; ++n) {
            double acc = x[n];
            for (int k = 1; k <= order_; ++k) acc -= a[k] * x[n - k];
            (*r)[static_cast<size_t>(n + before)] = acc;
        }
    }

    Voicing analyse_pitch(const std::vector<double> &r, int before, double energy) const {
        Voicing v;
        const int row = s::rate_row(khz_);
        static const int kLagSymbols[4] = {129, 193, 257, 385};
        const int min_lag = 2 * khz_;
        const int max_lag = min_lag + kLagSymbols[row] - 1;
        const bool narrow = khz_ == 8;
        const int contours = narrow ? 11 : 34;
        const int16_t *cb = narrow ? &t::pitch_contour_codebook_8khz[0][0]
                                   : &t::pitch_contour_codebook_other[0][0];
        int max_off = 0, min_off = 0;
        for (int k = 0; k < kSubframes; ++k)
            for (int c = 0; c < contours; ++c) {
                max_off = std::max<int>(max_off, cb[k * contours + c]);
                min_off = std::min<int>(min_off, cb[k * contours + c]);
            }
        const int lo = std::max(3, min_lag + min_off), hi = max_lag + max_off;
        if (hi + 2 > before) return v;
        if (energy < kVoicedMinEnergy) return v;
        // Per subframe: cross-correlation and energy of the delayed signal.
        const double *x = r.data() + before;
        const int nl = hi - lo + 1;
        std::vector<double> num(static_cast<size_t>(kSubframes * nl)),
            den(static_cast<size_t>(kSubframes * nl));
        double e0[kSubframes];
        for (int k = 0; k < kSubframes; ++k) {
            const double *y = x + k * subfr_;
            double e = 0;
            for (int i = 0; i < subfr_; ++i) e += y[i] * y[i];
            e0[k] = e;
            for (int L = lo; L <= hi; ++L) {
                double c = 0, d = 0;
                for (int i = 0; i < subfr_; ++i) {
                    c += y[i] * y[i - L];
                    d += y[i - L] * y[i - L];
                }
                num[static_cast<size_t>(k * nl + L - lo)] = c;
                den[static_cast<size_t>(k * nl + L - lo)] = d;
            }
        }
        double best = -1;
        for (int L = min_lag; L <= max_lag; ++L) {
            const double bias = 1.0 - kLagOctaveBias * std::log2(static_cast<double>(L) / min_lag);
            for (int c = 0; c < contours; ++c) {
                double cn = 0, cd = 0, etot = 0;
                int lags[kSubframes];
                bool ok = true;
                for (int k = 0; k < kSubframes; ++k) {
                    lags[k] = L + cb[k * contours + c];
                    if (lags[k] < lo || lags[k] > hi) {
                        ok = false;
                        break;
                    }
                    // A subframe whose delayed signal lies before the
                    // input (a unit's first frame) is not predicted; the
                    // others still are.
                    const double d = den[static_cast<size_t>(k * nl + lags[k] - lo)];
                    if (d <= 1e-6 * (e0[k] + 1)) continue;
                    cn += num[static_cast<size_t>(k * nl + lags[k] - lo)];
                    cd += d;
                    etot += e0[k];
                }
                if (!ok || cd <= 0) continue;
                const double score = cn / std::sqrt(etot * cd + 1e-9) * bias;
                if (score > best) {
                    best = score;
                    v.lag_index = L - min_lag;
                    v.contour = c;
                    std::copy(lags, lags + kSubframes, v.pitch);
                }
            }
        }
        // The decoder rebuilds the long-term state from one frame of
        // history: the first (and, with interpolation, third) lag must fit.
        if (v.pitch[0] > frame_ - order_ - 2) return Voicing{};
        v.voiced = best > kVoicedCorrelation;
        const uint16_t *lag_cdf = row == 0   ? t::pitch_lag_cdf_8khz
                                  : row == 1 ? t::pitch_lag_cdf_12khz
                                  : row == 2 ? t::pitch_lag_cdf_16khz
                                             : t::pitch_lag_cdf_24khz;
        const uint16_t *contour_cdf = narrow ? t::pitch_contour_cdf_8khz : t::pitch_contour_cdf_other;
        if (!SilkRangeEncoder::codable(lag_cdf, v.lag_index) ||
            !SilkRangeEncoder::codable(contour_cdf, v.contour))
            v.voiced = false;
        return v;
    }

    // Five-tap LTP vectors per subframe, from one codebook for the frame:
    // least prediction error of the unquantised residual, plus a small rate
    // term.
    LtpChoice choose_ltp(const std::vector<double> &r, int before, const Voicing &v,
                         double *pred_err) const {
        const int16_t *books[3] = {&t::ltp_codebook_0[0][0], &t::ltp_codebook_1[0][0],
                                   &t::ltp_codebook_2[0][0]};
        const uint16_t *cdfs[3] = {t::ltp_gain_cdf_0, t::ltp_gain_cdf_1, t::ltp_gain_cdf_2};
        const int sizes[3] = {10, 20, 40};
        const double *x = r.data() + before;
        // Normal equations per subframe.
        double R[kSubframes][5][5], c[kSubframes][5], e0[kSubframes];
        for (int k = 0; k < kSubframes; ++k) {
            const double *y = x + k * subfr_;
            const int L = v.pitch[k];
            e0[k] = 0;
            for (int i = 0; i < subfr_; ++i) e0[k] += y[i] * y[i];
            for (int a = 0; a < 5; ++a) {
                c[k][a] = 0;
                for (int i = 0; i < subfr_; ++i) c[k][a] += y[i] * y[i - L + 2 - a];
                for (int b = 0; b < 5; ++b) {
                    double acc = 0;
                    for (int i = 0; i < subfr_; ++i) acc += y[i - L + 2 - a] * y[i - L + 2 - b];
                    R[k][a][b] = acc;
                }
            }
        }
        LtpChoice best;
        double best_cost = std::numeric_limits<double>::max();
        double best_err = 0;
        const double lambda = 0.02 * (e0[0] + e0[1] + e0[2] + e0[3]) / (4 * subfr_) + 1e-9;
        for (int bk = 0; bk < 3; ++bk) {
            if (!SilkRangeEncoder::codable(t::ltp_codebook_choice_cdf, bk)) continue;
            LtpChoice ch;
            ch.book = bk;
            double cost = symbol_bits(t::ltp_codebook_choice_cdf, bk) * lambda, err_sum = 0;
            for (int k = 0; k < kSubframes; ++k) {
                double bc = std::numeric_limits<double>::max(), be = 0;
                for (int i = 0; i < sizes[bk]; ++i) {
                    if (!SilkRangeEncoder::codable(cdfs[bk], i)) continue;
                    const int16_t *tap = books[bk] + 5 * i;
                    double b[5];
                    for (int a = 0; a < 5; ++a) b[a] = tap[a] / 16384.0;
                    double e = e0[k];
                    for (int a = 0; a < 5; ++a) {
                        e -= 2 * b[a] * c[k][a];
                        for (int q = 0; q < 5; ++q) e += b[a] * R[k][a][q] * b[q];
                    }
                    const double cc = e + lambda * symbol_bits(cdfs[bk], i);
                    if (cc < bc) {
                        bc = cc;
                        be = e;
                        ch.index[k] = i;
                    }
                }
                cost += bc;
                err_sum += be;
            }
            if (cost < best_cost) {
                best_cost = cost;
                best = ch;
                best_err = err_sum;
            }
        }
        *pred_err = best_err;
        return best;
    }

    // What the frame's analysis decides, whatever the quality: filter,
    // voicing, pitch, LTP vectors and the residual level per subframe.
    struct Analysis {
        int symbol = 2;
        int32_t nlsf_idx[10] = {};
        Voicing voicing;
        LtpChoice ltp;
        double sub_err[kSubframes] = {};  // residual energy after prediction
        bool empty[kSubframes] = {};      // subframe wholly past the input
    };

    Analysis analyse_frame(int f) const {
        Analysis an;
        const double *x = frame_at(f);
        const int look = static_cast<int>(kLpcLookMs * khz_);
        double a[kMaxOrder + 1] = {};
        int32_t nlsf_target[kMaxOrder];
        const bool have_lpc = lpc_analysis(x - look, frame_ + 2 * look, order_, a) &&
                              lpc_to_nlsf(a, order_, nlsf_target);
        if (!have_lpc) {
            std::fill(a, a + kMaxOrder + 1, 0.0);
            flat_nlsf(order_, nlsf_target);
        }
        const int before = 20 * khz_;
        std::vector<double> r;
        residual(f, a, &r, before);
        double energy = 0;
        for (int i = 0; i < frame_; ++i) energy += x[i] * x[i];
        energy /= frame_;

        Voicing &v = an.voicing;
        v = analyse_pitch(r, before, energy);
        for (int k = 0; k < kSubframes; ++k) {
            for (int i = 0; i < subfr_; ++i) {
                const double y = r[static_cast<size_t>(before + k * subfr_ + i)];
                an.sub_err[k] += y * y;
            }
            an.empty[k] = static_cast<size_t>(f * frame_ + k * subfr_) >= valid_;
        }
        if (v.voiced) {
            double err = 0;
            an.ltp = choose_ltp(r, before, v, &err);
            const double unpred = an.sub_err[0] + an.sub_err[1] + an.sub_err[2] + an.sub_err[3];
            if (err > kMinLtpGain * unpred) {
                v.voiced = false;  // the long-term predictor gains too little
            } else {
                const double scale = unpred > 0 ? err / unpred : 1.0;
                for (double &e : an.sub_err) e *= scale;
            }
        }
        an.symbol = v.voiced ? 0 : 2;  // offset type 0: the smaller offsets
        const s::NlsfCodebook &cb = s::nlsf_codebook(order_ == 10 ? 0 : 1, an.symbol >> 1);
        quantise_nlsf(cb, nlsf_target, an.nlsf_idx);
        return an;
    }

    // NLSF interpolation factor for the first half of the frame: the one
    // whose filter leaves the least residual energy there. The decoder
    // takes 4 (none) in a unit's first frame; with interpolation a voiced
    // frame's third lag must fit the long-term rebuild too.
    int choose_interp(const s::FrameParams &p, const double *x) {
        if (shadow_.after_reset) return 4;
        if (p.sigtype == 0 && p.pitch[2] > frame_ - order_ - 2) return 4;
        scratch_.codebook_set = shadow_.codebook_set;
        std::copy(shadow_.prev_nlsf, shadow_.prev_nlsf + kMaxOrder, scratch_.prev_nlsf);
        s::FrameParams q = p;
        double best = std::numeric_limits<double>::max();
        int choice = 4;
        for (int k = 0; k <= 4; ++k) {
            if (!SilkRangeEncoder::codable(t::nlsf_interp_cdf, k)) continue;
            q.interp = k;
            int16_t lpc[2][kMaxOrder];
            s::decode_lpc(&scratch_, q, lpc);
            std::copy(shadow_.prev_nlsf, shadow_.prev_nlsf + kMaxOrder, scratch_.prev_nlsf);
            double e = 0;
            for (int n = 0; n < 2 * subfr_; ++n) {
                double r = x[n];
                for (int j = 0; j < order_; ++j) r -= lpc[0][j] / 4096.0 * x[n - 1 - j];
                e += r * r;
            }
            // Interpolating costs a few bits more than not.
            if (k != 4) e *= kInterpPenalty;
            if (e < best) {
                best = e;
                choice = k;
            }
        }
        return choice;
    }

    // Decides and codes one frame; returns its signal-type symbol.
    int code_frame(SilkRangeEncoder &rc, int f, bool first, bool last, int prev_symbol) {
        const double *x = frame_at(f);
        if (analysis_.size() <= static_cast<size_t>(f)) analysis_.resize(static_cast<size_t>(f) + 1);
        if (!analysis_[static_cast<size_t>(f)]) analysis_[static_cast<size_t>(f)] = analyse_frame(f);
        const Analysis &an = *analysis_[static_cast<size_t>(f)];
        const Voicing &v = an.voicing;
        const LtpChoice &ltp = an.ltp;
        const double *sub_err = an.sub_err;
        const int symbol = an.symbol;
        s::FrameParams p{};
        p.sigtype = symbol >> 1;
        p.offtype = symbol & 1;

        // Gains: the quantiser step follows the subframe's residual level.
        const double quality = quality_ - (p.sigtype ? kUnvoicedQualityOffset : 0.0);
        const double snr = std::pow(10.0, -quality / 20.0) * std::sqrt(12.0);
        int gain_idx[kSubframes];
        int last_index = first ? 0 : shadow_.last_gain_index;
        for (int k = 0; k < kSubframes; ++k) {
            const double rms = std::sqrt(sub_err[k] / subfr_);
            int want = gain_index_for_step(std::max(
                std::pow(rms, kStepExponent) * std::pow(kStepReference, 1 - kStepExponent) * snr,
                kMinStep));
            if (an.empty[k] && !(k == 0 && first)) want = last_index + cheapest_delta_;
            const uint16_t *cdf = t::gain_first_cdf[p.sigtype];
            if (k == 0 && first) {
                while (!SilkRangeEncoder::codable(cdf, want) && want > 0) --want;
                gain_idx[k] = want;
            } else {
                int delta = std::clamp(want - last_index, -4, 40);
                while (!SilkRangeEncoder::codable(t::delta_gain_cdf, delta + 4) && delta < 40)
                    ++delta;
                gain_idx[k] = delta;  // coded as delta + 4
                want = last_index + delta;
            }
            last_index = want;
            p.gains_q16[k] = s::gain_from_index(want);
        }
        shadow_.last_gain_index = last_index;

        const s::NlsfCodebook &cb = s::nlsf_codebook(shadow_.codebook_set, p.sigtype);
        std::copy(an.nlsf_idx, an.nlsf_idx + cb.stages, p.nlsf_idx);
        p.interp = 4;
        if (v.voiced) {
            std::copy(v.pitch, v.pitch + kSubframes, p.pitch);
            const int16_t *books[3] = {&t::ltp_codebook_0[0][0], &t::ltp_codebook_1[0][0],
                                       &t::ltp_codebook_2[0][0]};
            for (int k = 0; k < kSubframes; ++k)
                std::memcpy(p.ltp_taps[k], books[ltp.book] + 5 * ltp.index[k],
                            sizeof(p.ltp_taps[k]));
            p.ltp_scale = t::ltp_scale_q14[0];
        }
        p.seed = f & 3;
        p.interp = choose_interp(p, x);

        int16_t lpc[2][kMaxOrder];
        s::decode_lpc(&shadow_, p, lpc);
        if (order_ == 10)
            quantise_excitation<10>(shadow_, p, lpc, x, valid_in_frame(f), lambda_, gamma_,
                                    decision_paths_, err_hist_);
        else
            quantise_excitation<16>(shadow_, p, lpc, x, valid_in_frame(f), lambda_, gamma_,
                                    decision_paths_, err_hist_);

        // ---- the bitstream, in the decoder's order ----
        if (first) rc.encode(t::internal_rate_cdf, s::rate_row(khz_));
        rc.encode(first ? t::signal_type_offset_cdf_first : t::signal_type_offset_cdf_after[prev_symbol],
                  symbol);
        for (int k = 0; k < kSubframes; ++k) {
            if (k == 0 && first)
                rc.encode(t::gain_first_cdf[p.sigtype], gain_idx[k]);
            else
                rc.encode(t::delta_gain_cdf, gain_idx[k] + 4);
        }
        for (int st = 0; st < cb.stages; ++st) rc.encode(cb.stage[st].cdf, p.nlsf_idx[st]);
        rc.encode(t::nlsf_interp_cdf, p.interp);
        if (v.voiced) {
            const int row = s::rate_row(khz_);
            const uint16_t *lag_cdf = row == 0   ? t::pitch_lag_cdf_8khz
                                      : row == 1 ? t::pitch_lag_cdf_12khz
                                      : row == 2 ? t::pitch_lag_cdf_16khz
                                                 : t::pitch_lag_cdf_24khz;
            rc.encode(lag_cdf, v.lag_index);
            rc.encode(khz_ == 8 ? t::pitch_contour_cdf_8khz : t::pitch_contour_cdf_other,
                      v.contour);
            rc.encode(t::ltp_codebook_choice_cdf, ltp.book);
            const uint16_t *g = ltp.book == 0   ? t::ltp_gain_cdf_0
                                : ltp.book == 1 ? t::ltp_gain_cdf_1
                                                : t::ltp_gain_cdf_2;
            for (int k = 0; k < kSubframes; ++k) rc.encode(g, ltp.index[k]);
            rc.encode(t::ltp_scale_cdf, 0);
        }
        rc.encode(t::seed_cdf, p.seed);
        code_pulses(rc, p, symbol);
        rc.encode(t::vad_flag_cdf, 1);
        rc.encode(t::frame_termination_cdf, last ? 0 : 1);

        shadow_advance(&shadow_, p, lpc);
        return symbol;
    }

    // The shell splits of one block of magnitudes, depth first; false when a
    // split is not codable.
    static bool block_splits(const int *m, std::vector<std::pair<const uint16_t *, int>> *syms) {
        static const uint16_t *const kSplit[4] = {t::shell_split_cdf_16, t::shell_split_cdf_8,
                                                  t::shell_split_cdf_4, t::shell_split_cdf_2};
        struct Rec {
            static bool go(const int *m, int len, int level,
                           std::vector<std::pair<const uint16_t *, int>> *syms) {
                int total = 0;
                for (int i = 0; i < len; ++i) total += m[i];
                if (total == 0 || len == 1) return true;
                if (total > kMaxSplitParent[level]) return false;
                int firsthalf = 0;
                for (int i = 0; i < len / 2; ++i) firsthalf += m[i];
                const uint16_t *cdf = kSplit[level] + t::shell_split_offsets[total];
                if (!SilkRangeEncoder::codable(cdf, firsthalf)) return false;
                syms->emplace_back(cdf, firsthalf);
                return go(m, len / 2, level + 1, syms) && go(m + len / 2, len / 2, level + 1, syms);
            }
        };
        return Rec::go(m, kPulseBlock, 0, syms);
    }

    void code_pulses(SilkRangeEncoder &rc, const s::FrameParams &p, int symbol) {
        const int blocks = frame_ / kPulseBlock;
        struct Block {
            int lsb = 0;
            int count = 0;
            std::vector<std::pair<const uint16_t *, int>> splits;
        };
        std::vector<Block> bl(static_cast<size_t>(blocks));
        for (int b = 0; b < blocks; ++b) {
            const int32_t *q = p.pulses + b * kPulseBlock;
            for (int lsb = 0; lsb <= kMaxLowBits; ++lsb) {
                int m[kPulseBlock], total = 0;
                for (int i = 0; i < kPulseBlock; ++i) {
                    m[i] = std::abs(q[i]) >> lsb;
                    total += m[i];
                }
                Block cand;
                cand.lsb = lsb;
                cand.count = total;
                if (total <= kMaxSplitParent[0] && block_splits(m, &cand.splits)) {
                    bl[static_cast<size_t>(b)] = std::move(cand);
                    break;
                }
            }
        }
        // Rate level: the one that codes the block counts in the fewest bits.
        int level = 0;
        double best = std::numeric_limits<double>::max();
        for (int lv = 0; lv < 9; ++lv) {
            double bits = symbol_bits(t::rate_level_cdf[p.sigtype], lv);
            for (const Block &b : bl) {
                if (b.lsb == 0) {
                    bits += symbol_bits(t::pulses_per_block_cdf[lv], b.count);
                } else {
                    bits += symbol_bits(t::pulses_per_block_cdf[lv], kEscape) +
                            (b.lsb - 1) * symbol_bits(t::pulses_per_block_cdf[9], kEscape) +
                            symbol_bits(t::pulses_per_block_cdf[9], b.count);
                }
            }
            if (bits < best) {
                best = bits;
                level = lv;
            }
        }
        rc.encode(t::rate_level_cdf[p.sigtype], level);
        for (const Block &b : bl) {
            if (b.lsb == 0) {
                rc.encode(t::pulses_per_block_cdf[level], b.count);
            } else {
                rc.encode(t::pulses_per_block_cdf[level], kEscape);
                for (int i = 1; i < b.lsb; ++i) rc.encode(t::pulses_per_block_cdf[9], kEscape);
                rc.encode(t::pulses_per_block_cdf[9], b.count);
            }
        }
        for (const Block &b : bl)
            for (const auto &[cdf, k] : b.splits) rc.encode(cdf, k);
        for (int b = 0; b < blocks; ++b) {
            const Block &blk = bl[static_cast<size_t>(b)];
            if (blk.lsb == 0) continue;
            const int32_t *q = p.pulses + b * kPulseBlock;
            for (int i = 0; i < kPulseBlock; ++i) {
                const int m = std::abs(q[i]);
                for (int j = blk.lsb - 1; j >= 0; --j) rc.encode(t::pulse_low_bit_cdf, (m >> j) & 1);
            }
        }
        const uint16_t sign[3] = {0, t::sign_cdf_values[symbol][level], 0xFFFF};
        for (int i = 0; i < frame_; ++i)
            if (p.pulses[i] != 0) rc.encode(sign, p.pulses[i] < 0 ? 0 : 1);
    }

    SilkEncoderOptions opt_;
    int khz_, frame_, subfr_, order_;
    int frames_ = 0;
    int pad_ = 0;
    std::vector<double> buf_;
    double quality_ = 0;
    bool failed_ = false;
    double gamma_ = kShapingGamma;
    double lambda_ = kPulseLambda;
    int decision_paths_ = kDecisionPaths;
    size_t valid_ = 0;  // input samples; later ones are padding
    int cheapest_delta_ = 0;
    std::vector<std::optional<Analysis>> analysis_;
    double err_hist_[kMaxOrder] = {};
    s::DecoderState shadow_{};
    s::DecoderState scratch_{};  // for trying NLSF interpolation factors
};

// The input through the inverse of the decoder's output filter, with its
// double zero at DC moved to a low corner (see kPreCornerHz).
std::vector<double> pre_filter(const int16_t *x, size_t n, int khz) {
    const int row = s::rate_row(khz);
    const double a1 = t::output_filter_a_q13[row][0] / 8192.0;
    const double a2 = t::output_filter_a_q13[row][1] / 8192.0;
    const double b0 = t::output_filter_b_q13[row][0] / 8192.0;
    const double rho = std::exp(-2 * M_PI * kPreCornerHz / (1000.0 * khz));
    std::vector<double> y(n);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const double dc_pole = std::exp(-2 * M_PI * kDcBlockHz / (1000.0 * khz));
    double d_in = 0, d_out = 0;
    for (size_t i = 0; i < n; ++i) {
        // DC and the slowest drifts go first: the inverse filter would
        // raise them most, and the decoder's filter removes them anyway.
        const double in = x[i] - d_in + dc_pole * d_out;
        d_in = x[i];
        d_out = in;
        const double v = (in + a1 * x1 + a2 * x2) / b0 + 2 * rho * y1 - rho * rho * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = v;
        y[i] = std::clamp(v, -32767.0, 32767.0);
    }
    return y;
}

}  // namespace

int silk_rate_khz_for(int sample_rate) {
    switch (sample_rate) {
        case 8000:
            return 8;
        case 12000:
            return 12;
        case 16000:
            return 16;
        case 22050:
        case 24000:
            return 24;
        default:
            return 0;
    }
}

bool silk_encode(const int16_t *samples, size_t n, const SilkEncoderOptions &opt,
                 std::vector<std::vector<uint8_t>> *packets, SilkEncodeStats *stats) {
    SilkEncodeStats local;
    if (!stats) stats = &local;
    *stats = {};
    packets->clear();
    if (opt.rate_khz != 8 && opt.rate_khz != 12 && opt.rate_khz != 16 && opt.rate_khz != 24)
        return false;
    if (opt.frames_per_packet < 1 || opt.frames_per_packet > s::kMaxFrames) return false;
    if (opt.bitrate < 0) return false;
    if (n == 0) return true;
    const std::vector<double> x = pre_filter(samples, n, opt.rate_khz);
    Encoder enc(opt, x.data(), n);
    if (!enc.run(opt.quality, packets, stats)) return false;
    if (opt.bitrate == 0) return true;

    // Rate control: bits per sample move by about one per 6 dB of quality;
    // secant steps from there, keeping the best stream within the budget.
    const double seconds = static_cast<double>(n) / (1000.0 * opt.rate_khz);
    const double budget = opt.bitrate * seconds / 8.0;
    const double samples_coded = enc.frames() * 20.0 * opt.rate_khz;
    std::vector<std::vector<uint8_t>> best = *packets, trial;
    SilkEncodeStats best_stats = *stats, trial_stats;
    double q0 = opt.quality, b0 = static_cast<double>(stats->payload_bytes);
    double q1 = q0 + kDbPerBitPerSample * (budget - b0) * 8.0 / samples_coded;
    bool have_fit = b0 <= budget;
    for (int step = 0; step < kRateSteps; ++step) {
        q1 = std::clamp(q1, -20.0, 60.0);
        if (!enc.run(q1, &trial, &trial_stats)) return false;
        const double b1 = static_cast<double>(trial_stats.payload_bytes);
        const bool fits = b1 <= budget;
        if ((fits && (!have_fit || b1 > static_cast<double>(best_stats.payload_bytes))) ||
            (!have_fit && b1 < static_cast<double>(best_stats.payload_bytes))) {
            best = trial;
            best_stats = trial_stats;
            have_fit = fits;
        }
        const double slope = std::fabs(b1 - b0) > 1e-9 ? (q1 - q0) / (b1 - b0)
                                                        : kDbPerBitPerSample * 8.0 / samples_coded;
        const double q2 = q1 + std::clamp(slope, 0.0, 1.0) * (budget - b1);
        q0 = q1;
        b0 = b1;
        q1 = q2;
    }
    *packets = std::move(best);
    *stats = best_stats;
    return true;
}

std::vector<uint8_t> silk_packet_stream(const std::vector<std::vector<uint8_t>> &packets,
                                        const int32_t *mask_key) {
    std::vector<uint8_t> out;
    uint8_t window[8] = {};
    if (mask_key) unit_audio_mask_key(window, *mask_key);
    for (const auto &p : packets) {
        const uint16_t len = static_cast<uint16_t>(p.size());
        out.push_back(static_cast<uint8_t>(len & 0xFF));
        out.push_back(static_cast<uint8_t>(len >> 8));
        const size_t at = out.size();
        out.insert(out.end(), p.begin(), p.end());
        // Masking is its own inverse: the unmasking routine masks.
        if (mask_key) unit_audio_unmask(window, out.data() + at, p.size());
    }
    return out;
}

bool silk_rate_ok(int sample_rate, int bitrate, std::string &error) {
    if (silk_rate_khz_for(sample_rate) == 0) {
        error = "SILK coding needs a sample rate of 8000, 12000, 16000, 22050 or 24000 Hz, not " +
                std::to_string(sample_rate);
        return false;
    }
    if (bitrate < kSilkMinBitrate || bitrate > kSilkMaxBitrate) {
        error = "SILK bitrate " + std::to_string(bitrate) + " is outside " +
                std::to_string(kSilkMinBitrate) + " to " + std::to_string(kSilkMaxBitrate);
        return false;
    }
    return true;
}

double silk_quality_for_bitrate(const std::vector<std::vector<int16_t>> &units, int sample_rate,
                                int bitrate, int threads) {
    const int khz = silk_rate_khz_for(sample_rate);
    double samples = 0;
    for (const auto &u : units) samples += static_cast<double>(u.size());
    if (khz == 0 || samples == 0) return SilkEncoderOptions{}.quality;
    const double seconds = samples / sample_rate;
    // Bits per second of the units at quality q.
    auto rate_at = [&](double q) {
        std::atomic<size_t> next{0};
        std::atomic<uint64_t> bytes{0};
        auto work = [&] {
            SilkEncoderOptions opt;
            opt.rate_khz = khz;
            opt.quality = q;
            std::vector<std::vector<uint8_t>> packets;
            for (size_t i; (i = next++) < units.size();) {
                SilkEncodeStats st;
                silk_encode(units[i].data(), units[i].size(), opt, &packets, &st);
                bytes += st.payload_bytes + 2 * packets.size();
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (std::thread &t : pool) t.join();
        return static_cast<double>(bytes.load()) * 8 / seconds;
    };
    double q0 = SilkEncoderOptions{}.quality, r0 = rate_at(q0);
    // About 6 dB per bit per sample to start with.
    double q1 = q0 + kDbPerBitPerSample * (bitrate - r0) / sample_rate, r1 = rate_at(q1);
    for (int step = 0; step < kCalibrationSteps && std::fabs(r1 - bitrate) > 0.01 * bitrate;
         ++step) {
        const double slope = std::fabs(r1 - r0) > 1.0 ? (q1 - q0) / (r1 - r0)
                                                       : kDbPerBitPerSample / sample_rate;
        const double q2 = std::clamp(q1 + std::max(slope, 0.0) * (bitrate - r1), -30.0, 60.0);
        q0 = q1;
        r0 = r1;
        q1 = q2;
        r1 = rate_at(q1);
    }
    return q1;
}

bool silk_unit_record(const std::vector<int16_t> &samples, int sample_rate, double quality,
                      int32_t key, std::vector<uint8_t> *record, std::string *why) {
    SilkEncoderOptions opt;
    opt.rate_khz = silk_rate_khz_for(sample_rate);
    opt.quality = quality;
    std::vector<std::vector<uint8_t>> packets;
    if (!silk_encode(samples.data(), samples.size(), opt, &packets)) {
        if (why) *why = "a frame could not be coded";
        return false;
    }
    *record = silk_packet_stream(packets, &key);
    return true;
}

}  // namespace lumi_tools
