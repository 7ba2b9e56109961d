#include "aligner.h"

#include "spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "unitsel/phoneset.h"

using namespace lumi;

namespace lumi_tools {

namespace {

constexpr int kWindow = 400;  // 25 ms at 16 kHz
constexpr int kFft = 512;
constexpr int kBands = 26;
constexpr int kCepstra = 13;
constexpr double kLowHz = 64, kHighHz = 7800;
constexpr int kDeltaSpan = 3;            // frames on each side for deltas
constexpr double kDither = 1.0;          // int16 units: silence never has zero variance
constexpr int kStates = 3;               // per phone
constexpr float kVarianceFloor = 0.02f;  // share of the global variance
constexpr float kMinFrames = 3;          // frames a Gaussian needs to be re-estimated
// Mean per-frame log-likelihood distance from the best state that halves
// the confidence.
constexpr double kConfidenceScale = 3.0;
// Frames x states of one Viterbi search at most (its back pointers take 4
// bytes each): about two minutes of speech.
constexpr size_t kMaxTrellis = size_t{1} << 25;
constexpr float kNegInf = -std::numeric_limits<float>::infinity();

struct Filterbank {
    std::vector<std::array<float, kBands>> weight;  // per FFT bin
    std::array<std::array<float, kCepstra>, kBands> dct;
    std::array<float, kWindow> hamming;
    Filterbank() : weight(kFft / 2 + 1) {
        auto mel = [](double hz) { return 1127.0 * std::log(1 + hz / 700.0); };
        const double lo = mel(kLowHz), hi = mel(kHighHz);
        std::array<double, kBands + 2> centre;
        for (int b = 0; b < kBands + 2; ++b) centre[b] = lo + (hi - lo) * b / (kBands + 1);
        for (int k = 0; k <= kFft / 2; ++k) {
            const double m = mel(static_cast<double>(k) * kAlignRate / kFft);
            for (int b = 0; b < kBands; ++b) {
                double w = 0;
                if (m > centre[b] && m < centre[b + 2])
                    w = m <= centre[b + 1] ? (m - centre[b]) / (centre[b + 1] - centre[b])
                                           : (centre[b + 2] - m) / (centre[b + 2] - centre[b + 1]);
                weight[k][b] = static_cast<float>(w);
            }
        }
        for (int b = 0; b < kBands; ++b)
            for (int c = 0; c < kCepstra; ++c)
                dct[b][c] = static_cast<float>(std::cos(M_PI * c * (b + 0.5) / kBands));
        for (int i = 0; i < kWindow; ++i)
            hamming[i] = static_cast<float>(0.54 - 0.46 * std::cos(2 * M_PI * i / (kWindow - 1)));
    }
};

void add_deltas(std::vector<float> &f, int frames, int from, int to) {
    double norm = 0;
    for (int n = 1; n <= kDeltaSpan; ++n) norm += 2.0 * n * n;
    for (int t = 0; t < frames; ++t)
        for (int d = 0; d < kCepstra; ++d) {
            double acc = 0;
            for (int n = 1; n <= kDeltaSpan; ++n) {
                const int a = std::min(frames - 1, t + n), b = std::max(0, t - n);
                acc += n * (f[static_cast<size_t>(a) * kAlignDims + from + d] -
                            f[static_cast<size_t>(b) * kAlignDims + from + d]);
            }
            f[static_cast<size_t>(t) * kAlignDims + to + d] = static_cast<float>(acc / norm);
        }
}

}  // namespace

std::vector<float> align_features(const std::vector<int16_t> &x) {
    static const Filterbank fb;
    const int64_t n = static_cast<int64_t>(x.size());
    const int frames = static_cast<int>(n / kAlignHop);
    std::vector<float> f(static_cast<size_t>(frames) * kAlignDims, 0.0f);
    std::vector<std::complex<double>> buf(kFft);
    uint32_t seed = 12345;
    auto dither = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return kDither * ((seed >> 8) / 16777216.0 - 0.5);
    };
    auto sample = [&](int64_t i) { return i >= 0 && i < n ? x[static_cast<size_t>(i)] : 0; };
    for (int t = 0; t < frames; ++t) {
        const int64_t start = static_cast<int64_t>(t) * kAlignHop + kAlignHop / 2 - kWindow / 2;
        for (int i = 0; i < kFft; ++i) {
            double v = 0;
            if (i < kWindow) {
                const double cur = sample(start + i) + dither();
                const double prev = sample(start + i - 1);
                v = (cur - 0.97 * prev) * fb.hamming[i];
            }
            buf[i] = v;
        }
        fft(buf);
        std::array<double, kBands> e{};
        for (int k = 0; k <= kFft / 2; ++k) {
            const double p = std::norm(buf[k]);
            for (int b = 0; b < kBands; ++b) e[b] += p * fb.weight[k][b];
        }
        float *out = &f[static_cast<size_t>(t) * kAlignDims];
        for (int b = 0; b < kBands; ++b) {
            const double l = std::log(std::max(e[b], 1e-3));
            for (int c = 0; c < kCepstra; ++c) out[c] += static_cast<float>(l * fb.dct[b][c]);
        }
    }
    if (frames == 0) return f;
    // Means off the cepstra; c0 relative to the loudest frame.
    std::array<double, kCepstra> mean{};
    float top = kNegInf;
    for (int t = 0; t < frames; ++t) {
        for (int c = 0; c < kCepstra; ++c) mean[c] += f[static_cast<size_t>(t) * kAlignDims + c];
        top = std::max(top, f[static_cast<size_t>(t) * kAlignDims]);
    }
    for (int t = 0; t < frames; ++t) {
        float *out = &f[static_cast<size_t>(t) * kAlignDims];
        out[0] = (out[0] - top) / 4.0f;
        for (int c = 1; c < kCepstra; ++c) out[c] -= static_cast<float>(mean[c] / frames);
    }
    add_deltas(f, frames, 0, kCepstra);
    add_deltas(f, frames, kCepstra, 2 * kCepstra);
    return f;
}

std::vector<ChainPhone> phone_chain(const std::vector<std::vector<std::string>> &words) {
    std::vector<ChainPhone> out;
    int word = 0;
    bool last_was_word = false;
    for (size_t w = 0; w < words.size(); ++w) {
        const bool pause = words[w].size() == 1 && words[w][0] == "pau";
        if (pause) {
            const bool edge = out.empty() || w + 1 == words.size();
            if (!out.empty() && out.back().phone == "pau") continue;
            out.push_back({"pau", !edge, false, -1});
            last_was_word = false;
            continue;
        }
        if (last_was_word) out.push_back({"pau", true, true, -1});
        for (const std::string &p : words[w]) {
            if (p == "-") continue;
            std::string name = p;
            while (!name.empty() && std::string("1230").find(name.back()) != std::string::npos)
                name.pop_back();
            out.push_back({name, false, false, word});
        }
        ++word;
        last_was_word = true;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Models

namespace {

struct Gaussian {
    float log_weight = 0;
    float gconst = 0;  // log normaliser
    std::array<float, kAlignDims> mean{}, ivar{};
};

struct StateModel {
    std::vector<Gaussian> g;
    float stay = std::log(0.8f), next = std::log(0.2f);
};

struct GaussAcc {
    double n = 0;
    std::array<double, kAlignDims> sum{}, sq{};
};
struct StateAcc {
    std::vector<GaussAcc> g;
    double frames = 0, visits = 0;
};

class AcousticModels {
   public:
    explicit AcousticModels(int phones) : states(static_cast<size_t>(phones) * kStates) {}
    std::vector<StateModel> states;
    std::array<float, kAlignDims> floor{};  // variance floor
    bool trained = false;

    float loglik(size_t s, const float *x) const {
        const StateModel &m = states[s];
        float best = kNegInf;
        float l[16];
        const size_t k = std::min<size_t>(m.g.size(), 16);
        for (size_t c = 0; c < k; ++c) {
            const Gaussian &g = m.g[c];
            float d = 0;
            for (int i = 0; i < kAlignDims; ++i) {
                const float v = x[i] - g.mean[i];
                d += v * v * g.ivar[i];
            }
            l[c] = g.log_weight + g.gconst - 0.5f * d;
            best = std::max(best, l[c]);
        }
        float sum = 0;
        for (size_t c = 0; c < k; ++c) sum += std::exp(l[c] - best);
        return best + std::log(sum);
    }
    // The component a frame belongs to.
    size_t component(size_t s, const float *x) const {
        const StateModel &m = states[s];
        size_t bestc = 0;
        float best = kNegInf;
        for (size_t c = 0; c < m.g.size(); ++c) {
            const Gaussian &g = m.g[c];
            float d = 0;
            for (int i = 0; i < kAlignDims; ++i) {
                const float v = x[i] - g.mean[i];
                d += v * v * g.ivar[i];
            }
            const float l = g.log_weight + g.gconst - 0.5f * d;
            if (l > best) {
                best = l;
                bestc = c;
            }
        }
        return bestc;
    }
};

struct Accumulators {
    std::vector<StateAcc> s;
    explicit Accumulators(const AcousticModels &m) : s(m.states.size()) {
        for (size_t i = 0; i < s.size(); ++i)
            s[i].g.resize(std::max<size_t>(1, m.states[i].g.size()));
    }
    void add_frame(const AcousticModels &m, size_t state, const float *x) {
        StateAcc &a = s[state];
        GaussAcc &g = a.g[m.states[state].g.empty() ? 0 : m.component(state, x)];
        g.n += 1;
        for (int i = 0; i < kAlignDims; ++i) {
            g.sum[i] += x[i];
            g.sq[i] += static_cast<double>(x[i]) * x[i];
        }
        a.frames += 1;
    }
    void merge(const Accumulators &o) {
        for (size_t i = 0; i < s.size(); ++i) {
            s[i].frames += o.s[i].frames;
            s[i].visits += o.s[i].visits;
            for (size_t c = 0; c < s[i].g.size() && c < o.s[i].g.size(); ++c) {
                s[i].g[c].n += o.s[i].g[c].n;
                for (int d = 0; d < kAlignDims; ++d) {
                    s[i].g[c].sum[d] += o.s[i].g[c].sum[d];
                    s[i].g[c].sq[d] += o.s[i].g[c].sq[d];
                }
            }
        }
    }
};

void set_gconst(Gaussian &g) {
    double logdet = 0;
    for (int i = 0; i < kAlignDims; ++i) logdet += std::log(g.ivar[i]);
    g.gconst = static_cast<float>(0.5 * logdet - 0.5 * kAlignDims * std::log(2 * M_PI));
}

// New models from the statistics; `prior` (may be null) counts as at most
// `prior_frames` frames per Gaussian. States without data keep their model.
void reestimate(AcousticModels &m, const Accumulators &acc, const Accumulators *prior,
                float prior_frames) {
    for (size_t s = 0; s < m.states.size(); ++s) {
        StateModel &st = m.states[s];
        const StateAcc &a = acc.s[s];
        if (st.g.empty()) st.g.resize(1);
        double total = 0;
        std::vector<GaussAcc> use(st.g.size());
        for (size_t c = 0; c < st.g.size(); ++c) {
            GaussAcc u = c < a.g.size() ? a.g[c] : GaussAcc{};
            if (prior && c < prior->s[s].g.size() && prior->s[s].g[c].n > 0) {
                const GaussAcc &p = prior->s[s].g[c];
                const double w = std::min(1.0, prior_frames / p.n);
                u.n += w * p.n;
                for (int d = 0; d < kAlignDims; ++d) {
                    u.sum[d] += w * p.sum[d];
                    u.sq[d] += w * p.sq[d];
                }
            }
            use[c] = u;
            total += u.n;
        }
        if (total < kMinFrames) continue;
        for (size_t c = 0; c < st.g.size(); ++c) {
            const GaussAcc &u = use[c];
            Gaussian &g = st.g[c];
            if (u.n < kMinFrames) {
                g.log_weight = std::log(std::max(u.n, 0.5) / total);
                continue;
            }
            for (int d = 0; d < kAlignDims; ++d) {
                const double mean = u.sum[d] / u.n;
                const double var = std::max<double>(u.sq[d] / u.n - mean * mean, m.floor[d]);
                g.mean[d] = static_cast<float>(mean);
                g.ivar[d] = static_cast<float>(1.0 / var);
            }
            g.log_weight = static_cast<float>(std::log(u.n / total));
            set_gconst(g);
        }
        double frames = a.frames, visits = a.visits;
        if (prior) {
            frames += std::min<double>(prior->s[s].frames, prior_frames);
            visits += prior->s[s].frames > 0
                          ? prior->s[s].visits *
                                std::min<double>(prior->s[s].frames, prior_frames) /
                                prior->s[s].frames
                          : 0;
        }
        if (visits > 0) {
            const double dur = std::max(1.05, frames / visits);
            st.stay = static_cast<float>(std::log(1 - 1 / dur));
            st.next = static_cast<float>(std::log(1 / dur));
        }
    }
    m.trained = true;
}

// Splits every Gaussian with enough frames in two, until `mixtures`.
void split_mixtures(AcousticModels &m, const Accumulators &acc, int mixtures) {
    for (size_t s = 0; s < m.states.size(); ++s) {
        StateModel &st = m.states[s];
        const size_t n = st.g.size();
        if (static_cast<int>(n) >= mixtures) continue;
        for (size_t c = 0; c < n && static_cast<int>(st.g.size()) < mixtures; ++c) {
            if (c >= acc.s[s].g.size() || acc.s[s].g[c].n < 4 * kMinFrames * 10) continue;
            Gaussian a = st.g[c], b = st.g[c];
            for (int d = 0; d < kAlignDims; ++d) {
                const float sd = 1.0f / std::sqrt(a.ivar[d]);
                a.mean[d] += 0.2f * sd;
                b.mean[d] -= 0.2f * sd;
            }
            a.log_weight = b.log_weight = st.g[c].log_weight - std::log(2.0f);
            st.g[c] = a;
            st.g.push_back(b);
        }
    }
}

void global_stats(AcousticModels &m, const std::vector<const std::vector<float> *> &feats) {
    std::array<double, kAlignDims> sum{}, sq{};
    double n = 0;
    for (const std::vector<float> *f : feats)
        for (size_t i = 0; i + kAlignDims <= f->size(); i += kAlignDims) {
            for (int d = 0; d < kAlignDims; ++d) {
                sum[d] += (*f)[i + d];
                sq[d] += static_cast<double>((*f)[i + d]) * (*f)[i + d];
            }
            n += 1;
        }
    if (n < 1) return;
    for (int d = 0; d < kAlignDims; ++d) {
        const double mean = sum[d] / n, var = std::max(1e-6, sq[d] / n - mean * mean);
        m.floor[d] = static_cast<float>(kVarianceFloor * var);
    }
    if (!m.trained)
        for (StateModel &st : m.states) {
            st.g.assign(1, Gaussian{});
            for (int d = 0; d < kAlignDims; ++d) {
                const double mean = sum[d] / n, var = std::max(1e-6, sq[d] / n - mean * mean);
                st.g[0].mean[d] = static_cast<float>(mean);
                st.g[0].ivar[d] = static_cast<float>(1 / var);
            }
            set_gconst(st.g[0]);
        }
}

// Item i runs on thread i % threads, so each thread's statistics sum the
// same recordings in the same order on every run: results do not depend on
// timing.
void parallel_for(size_t n, int threads, const std::function<void(size_t, int)> &fn) {
    const size_t k0 = static_cast<size_t>(std::max(1, std::min<int>(threads, static_cast<int>(n))));
    auto work = [&](int t) {
        for (size_t i = static_cast<size_t>(t); i < n; i += k0) fn(i, t);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < static_cast<int>(k0); ++t) pool.emplace_back(work, t);
    work(0);
    for (std::thread &t : pool) t.join();
}

int phone_id(const std::string &p) { return phoneset_phone_index(voice_phoneset(), p.c_str()); }

std::vector<int16_t> to_align_rate(const std::vector<int16_t> &s, int rate) {
    return rate == kAlignRate ? s : resample(s, rate, kAlignRate);
}

// The state path of a Viterbi search through a chain of phones.
struct ChainPath {
    bool ok = false;
    std::vector<int> token;  // per frame: the chain place
    std::vector<int> state;  // per frame: the model state (phone * 3 + k)
    double score = 0;
};

// Viterbi through the chain; every used phone takes at least one frame per
// state. Optional places may be skipped; taking one costs `penalty`.
ChainPath viterbi_chain(const AcousticModels &m, const std::vector<float> &f,
                        const std::vector<ChainPhone> &chain, float penalty, float text_penalty) {
    ChainPath out;
    const int T = static_cast<int>(f.size() / kAlignDims);
    const int P = static_cast<int>(chain.size());
    const int N = P * kStates;
    if (T == 0 || P == 0 || static_cast<size_t>(T) * N > kMaxTrellis) return out;
    std::vector<int> model(static_cast<size_t>(N));
    for (int p = 0; p < P; ++p)
        for (int k = 0; k < kStates; ++k)
            model[static_cast<size_t>(p * kStates + k)] = phone_id(chain[p].phone) * kStates + k;
    // Emissions of the distinct model states used.
    std::vector<int> slot(m.states.size(), -1);
    std::vector<int> used;
    for (int s : model)
        if (slot[static_cast<size_t>(s)] < 0) {
            slot[static_cast<size_t>(s)] = static_cast<int>(used.size());
            used.push_back(s);
        }
    const size_t U = used.size();
    std::vector<float> ll(static_cast<size_t>(T) * U);
    for (int t = 0; t < T; ++t)
        for (size_t u = 0; u < U; ++u)
            ll[static_cast<size_t>(t) * U + u] =
                m.loglik(static_cast<size_t>(used[u]), &f[static_cast<size_t>(t) * kAlignDims]);

    // Entry places: a place can be entered from the last state of an earlier
    // place when everything between is optional.
    std::vector<float> cur(static_cast<size_t>(N), kNegInf), nxt(static_cast<size_t>(N));
    std::vector<int32_t> back(static_cast<size_t>(T) * N, -1);
    auto entry_cost = [&](int p) {
        return chain[p].inserted ? -penalty : chain[p].optional ? -text_penalty : 0.0f;
    };
    for (int p = 0; p < P; ++p) {
        const int s = p * kStates;
        cur[static_cast<size_t>(s)] =
            entry_cost(p) + ll[slot[static_cast<size_t>(model[static_cast<size_t>(s)])]];
        if (!chain[p].optional) break;
    }
    for (int t = 1; t < T; ++t) {
        std::fill(nxt.begin(), nxt.end(), kNegInf);
        int32_t *bp = &back[static_cast<size_t>(t) * N];
        // The best way into each place's first state: from the last state
        // of the place before, or of one further back across optional places.
        float carry = kNegInf;
        int carry_from = -1;
        for (int p = 0; p < P; ++p) {
            const int first = p * kStates;
            const StateModel &sm0 =
                m.states[static_cast<size_t>(model[static_cast<size_t>(first)])];
            // Stay in the first state.
            float best = cur[static_cast<size_t>(first)] + sm0.stay;
            int from = first;
            if (carry + entry_cost(p) > best) {
                best = carry + entry_cost(p);
                from = carry_from;
            }
            nxt[static_cast<size_t>(first)] = best;
            bp[first] = from;
            for (int k = 1; k < kStates; ++k) {
                const int s = first + k;
                const StateModel &sm = m.states[static_cast<size_t>(model[static_cast<size_t>(s)])];
                const StateModel &prev =
                    m.states[static_cast<size_t>(model[static_cast<size_t>(s - 1)])];
                const float stay = cur[static_cast<size_t>(s)] + sm.stay;
                const float move = cur[static_cast<size_t>(s - 1)] + prev.next;
                nxt[static_cast<size_t>(s)] = std::max(stay, move);
                bp[s] = stay >= move ? s : s - 1;
            }
            // What leaves this place towards the next ones.
            const int last = first + kStates - 1;
            const StateModel &sl = m.states[static_cast<size_t>(model[static_cast<size_t>(last)])];
            const float leave = cur[static_cast<size_t>(last)] + sl.next;
            if (chain[p].optional) {
                // The next place may also be entered from before this one.
                if (leave > carry) {
                    carry = leave;
                    carry_from = last;
                }
            } else {
                carry = leave;
                carry_from = last;
            }
        }
        for (int s = 0; s < N; ++s) {
            if (nxt[static_cast<size_t>(s)] == kNegInf) continue;
            nxt[static_cast<size_t>(s)] +=
                ll[static_cast<size_t>(t) * U +
                   slot[static_cast<size_t>(model[static_cast<size_t>(s)])]];
        }
        std::swap(cur, nxt);
    }
    // End in the last state of the last place, or of an earlier one when
    // only optional places follow.
    int end = -1;
    float best = kNegInf;
    for (int p = P - 1; p >= 0; --p) {
        const int last = p * kStates + kStates - 1;
        if (cur[static_cast<size_t>(last)] > best) {
            best = cur[static_cast<size_t>(last)];
            end = last;
        }
        if (!chain[p].optional) break;
    }
    if (end < 0 || best == kNegInf) return out;
    out.ok = true;
    out.score = best;
    out.token.assign(static_cast<size_t>(T), 0);
    out.state.assign(static_cast<size_t>(T), 0);
    for (int t = T - 1, s = end; t >= 0; --t) {
        out.token[static_cast<size_t>(t)] = s / kStates;
        out.state[static_cast<size_t>(t)] = model[static_cast<size_t>(s)];
        if (t > 0) s = back[static_cast<size_t>(t) * N + s];
        if (s < 0) {
            out.ok = false;
            return out;
        }
    }
    return out;
}

// Aligns through the chain; inserted pauses that come out shorter than the
// minimum are taken out of the chain (`chain` is updated) and the search
// runs again.
ChainPath align_chain(const AcousticModels &m, const std::vector<float> &f,
                      std::vector<ChainPhone> &chain, const AlignerOptions &opt) {
    const int min_frames =
        static_cast<int>(std::lround(opt.min_inserted_pause / kAlignFrameSeconds));
    const int min_before_stop =
        static_cast<int>(std::lround(opt.min_pause_before_stop / kAlignFrameSeconds));
    const phoneset *ps = voice_phoneset();
    for (int round = 0;; ++round) {
        ChainPath path = viterbi_chain(m, f, chain, opt.pause_penalty, opt.text_pause_penalty);
        if (!path.ok || round == 4) return path;
        std::vector<int> frames(chain.size(), 0);
        for (int t : path.token) ++frames[static_cast<size_t>(t)];
        std::vector<ChainPhone> kept;
        bool changed = false;
        for (size_t p = 0; p < chain.size(); ++p) {
            const bool stop_next =
                p + 1 < chain.size() &&
                std::string(phone_feature_string(ps, chain[p + 1].phone.c_str(), "ctype")) == "p";
            if (chain[p].inserted && frames[p] > 0 &&
                frames[p] < (stop_next ? min_before_stop : min_frames)) {
                changed = true;
                continue;
            }
            kept.push_back(chain[p]);
        }
        if (!changed) return path;
        chain.swap(kept);
    }
}

// Statistics of a state path.
void accumulate_path(const AcousticModels &m, const std::vector<float> &f, const ChainPath &path,
                     Accumulators &acc) {
    for (size_t t = 0; t < path.state.size(); ++t) {
        const size_t s = static_cast<size_t>(path.state[t]);
        acc.add_frame(m, s, &f[t * kAlignDims]);
        const bool entered =
            t == 0 || path.state[t - 1] != path.state[t] || path.token[t - 1] != path.token[t];
        if (entered) acc.s[s].visits += 1;
    }
}

// A labelled phone's frames divided among its states: evenly, or by a
// Viterbi search inside the phone once models exist.
void segment_states(const AcousticModels &m, const std::vector<float> &f, int phone, int from,
                    int to, bool even, std::vector<int> &states) {
    const int n = to - from;
    states.assign(static_cast<size_t>(n), 0);
    if (even || n < kStates * 2) {
        for (int i = 0; i < n; ++i)
            states[static_cast<size_t>(i)] = phone * kStates + i * kStates / n;
        return;
    }
    std::vector<float> score(kStates * static_cast<size_t>(n), kNegInf);
    std::vector<int> back(kStates * static_cast<size_t>(n), 0);
    auto at = [&](int t, int k) { return static_cast<size_t>(t) * kStates + k; };
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < kStates; ++k) {
            const size_t s = static_cast<size_t>(phone * kStates + k);
            const float e = m.loglik(s, &f[static_cast<size_t>(from + t) * kAlignDims]);
            if (t == 0) {
                if (k == 0) score[at(0, 0)] = e;
                continue;
            }
            const float stay = score[at(t - 1, k)] + m.states[s].stay;
            const float move = k > 0 ? score[at(t - 1, k - 1)] + m.states[s - 1].next : kNegInf;
            score[at(t, k)] = std::max(stay, move) + e;
            back[at(t, k)] = stay >= move ? k : k - 1;
        }
    for (int t = n - 1, k = kStates - 1; t >= 0; --t) {
        states[static_cast<size_t>(t)] = phone * kStates + k;
        k = back[at(t, k)];
    }
}

}  // namespace

// ---------------------------------------------------------------------------

// The models and the bootstrap's statistics, which serve as the prior of
// the re-estimation on the corpus being aligned.
struct AlignerState {
    AcousticModels models{voice_phoneset()->num_phones};
    std::unique_ptr<Accumulators> prior;
};

Aligner::Aligner(AlignerOptions options) : opt_(options), state_(new AlignerState) {}
Aligner::~Aligner() { delete state_; }
bool Aligner::trained() const { return state_->models.trained; }

bool Aligner::bootstrap(const std::vector<LabelledRecording> &corpus, std::string &error) {
    AcousticModels &m = state_->models;
    struct Seg {
        int phone, from, to;
    };
    std::vector<std::vector<float>> feats(corpus.size());
    std::vector<std::vector<Seg>> segs(corpus.size());
    parallel_for(corpus.size(), opt_.threads, [&](size_t i, int) {
        feats[i] = align_features(to_align_rate(corpus[i].samples, corpus[i].rate));
        const int T = static_cast<int>(feats[i].size() / kAlignDims);
        double start = 0;
        for (const Label &l : corpus[i].labels) {
            const int from =
                std::clamp(static_cast<int>(std::lround(start / kAlignFrameSeconds)), 0, T);
            const int to =
                std::clamp(static_cast<int>(std::lround(l.end / kAlignFrameSeconds)), 0, T);
            start = l.end;
            const int p = phone_id(l.phone);
            if (p < 0 || to - from < kStates) continue;
            segs[i].push_back({p, from, to});
        }
    });
    size_t usable = 0;
    for (auto &s : segs) usable += s.size();
    if (usable == 0) {
        error = "the bootstrap corpus has no usable labelled phones";
        return false;
    }
    std::vector<const std::vector<float> *> fp;
    for (auto &f : feats) fp.push_back(&f);
    m.trained = false;
    global_stats(m, fp);
    auto pass = [&](bool even) {
        std::vector<std::unique_ptr<Accumulators>> accs;
        for (int t = 0; t < std::max(1, opt_.threads); ++t)
            accs.push_back(std::make_unique<Accumulators>(m));
        parallel_for(corpus.size(), opt_.threads, [&](size_t i, int t) {
            std::vector<int> states;
            for (const Seg &s : segs[i]) {
                segment_states(m, feats[i], s.phone, s.from, s.to, even, states);
                for (int k = 0; k < s.to - s.from; ++k) {
                    const size_t st = static_cast<size_t>(states[static_cast<size_t>(k)]);
                    accs[static_cast<size_t>(t)]->add_frame(
                        m, st, &feats[i][static_cast<size_t>(s.from + k) * kAlignDims]);
                    if (k == 0 ||
                        states[static_cast<size_t>(k - 1)] != states[static_cast<size_t>(k)])
                        accs[static_cast<size_t>(t)]->s[st].visits += 1;
                }
            }
        });
        for (size_t t = 1; t < accs.size(); ++t) accs[0]->merge(*accs[t]);
        reestimate(m, *accs[0], nullptr, 0);
        return std::move(accs[0]);
    };
    std::unique_ptr<Accumulators> last = pass(true);
    for (int round = 0; round < 2; ++round) last = pass(false);
    while (true) {
        size_t before = 0, after = 0;
        for (auto &s : m.states) before += s.g.size();
        split_mixtures(m, *last, opt_.mixtures);
        for (auto &s : m.states) after += s.g.size();
        if (after == before) break;
        for (int round = 0; round < 2; ++round) last = pass(false);
    }
    state_->prior = std::move(last);
    return true;
}

std::vector<AlignResult> Aligner::align(const std::vector<AlignInput> &corpus) {
    AcousticModels &m = state_->models;
    std::vector<std::vector<float>> feats(corpus.size());
    parallel_for(corpus.size(), opt_.threads, [&](size_t i, int) {
        feats[i] = align_features(to_align_rate(corpus[i].samples, corpus[i].rate));
    });
    std::vector<const std::vector<float> *> fp;
    for (auto &f : feats) fp.push_back(&f);
    const bool flat = !m.trained;
    global_stats(m, fp);
    const int threads = std::max(1, opt_.threads);
    auto new_accs = [&]() {
        std::vector<std::unique_ptr<Accumulators>> accs;
        for (int t = 0; t < threads; ++t) accs.push_back(std::make_unique<Accumulators>(m));
        return accs;
    };
    const Accumulators *prior = state_->prior.get();
    if (flat) {
        // Every recording divided evenly among its required phones.
        auto accs = new_accs();
        parallel_for(corpus.size(), threads, [&](size_t i, int t) {
            std::vector<ChainPhone> req;
            for (const ChainPhone &c : corpus[i].chain)
                if (!c.optional) req.push_back(c);
            const int T = static_cast<int>(feats[i].size() / kAlignDims);
            const int N = static_cast<int>(req.size()) * kStates;
            if (N == 0 || T < N) return;
            ChainPath path;
            for (int f = 0; f < T; ++f) {
                const int s = f * N / T;
                path.token.push_back(s / kStates);
                path.state.push_back(
                    phone_id(req[static_cast<size_t>(s / kStates)].phone) * kStates + s % kStates);
            }
            accumulate_path(m, feats[i], path, *accs[static_cast<size_t>(t)]);
        });
        for (size_t t = 1; t < accs.size(); ++t) accs[0]->merge(*accs[t]);
        reestimate(m, *accs[0], nullptr, 0);
    }
    const int passes = flat ? opt_.flat_passes : opt_.corpus_passes;
    for (int round = 0; round < passes; ++round) {
        auto accs = new_accs();
        parallel_for(corpus.size(), threads, [&](size_t i, int t) {
            std::vector<ChainPhone> chain = corpus[i].chain;
            const ChainPath path = align_chain(m, feats[i], chain, opt_);
            if (path.ok) accumulate_path(m, feats[i], path, *accs[static_cast<size_t>(t)]);
        });
        for (size_t t = 1; t < accs.size(); ++t) accs[0]->merge(*accs[t]);
        reestimate(m, *accs[0], flat ? nullptr : prior, opt_.prior_frames);
        if (flat && round % 2 == 1 && round + 2 < passes)
            split_mixtures(m, *accs[0], opt_.mixtures);
    }

    std::vector<AlignResult> out(corpus.size());
    parallel_for(corpus.size(), threads, [&](size_t i, int) {
        AlignResult &r = out[i];
        const AlignInput &in = corpus[i];
        const std::vector<float> &f = feats[i];
        const int T = static_cast<int>(f.size() / kAlignDims);
        std::vector<ChainPhone> chain = in.chain;
        const ChainPath path = align_chain(m, f, chain, opt_);
        if (!path.ok) {
            const size_t states = in.chain.size() * kStates;
            r.problem = T == 0 ? "no audio"
                        : static_cast<size_t>(T) * states > kMaxTrellis
                            ? "too long to align in one piece (split the recording)"
                            : "the audio is too short for its text";
            return;
        }
        // Confidence: distance of the path's states from the best state of
        // each frame, per frame.
        std::vector<double> gap(static_cast<size_t>(T));
        double total = 0;
        for (int t = 0; t < T; ++t) {
            const float *x = &f[static_cast<size_t>(t) * kAlignDims];
            float best = kNegInf;
            for (size_t s = 0; s < m.states.size(); ++s) best = std::max(best, m.loglik(s, x));
            gap[static_cast<size_t>(t)] =
                best - m.loglik(static_cast<size_t>(path.state[static_cast<size_t>(t)]), x);
            total += gap[static_cast<size_t>(t)];
        }
        r.confidence = std::exp(-total / T / kConfidenceScale * std::log(2.0));
        std::vector<double> word_gap(in.words.size() + 1, 0), word_frames(in.words.size() + 1, 0);
        for (int t = 0; t < T; ++t) {
            const int w = chain[static_cast<size_t>(path.token[static_cast<size_t>(t)])].word;
            if (w < 0 || static_cast<size_t>(w) >= word_gap.size()) continue;
            word_gap[static_cast<size_t>(w)] += gap[static_cast<size_t>(t)];
            word_frames[static_cast<size_t>(w)] += 1;
        }
        r.worst_word_confidence = 1;
        for (size_t w = 0; w < word_gap.size(); ++w) {
            if (word_frames[w] == 0) continue;
            const double c =
                std::exp(-word_gap[w] / word_frames[w] / kConfidenceScale * std::log(2.0));
            if (c < r.worst_word_confidence) {
                r.worst_word_confidence = c;
                r.worst_word = static_cast<int>(w);
            }
        }
        // Labels: where the path changes place.
        const double seconds = static_cast<double>(in.samples.size()) / in.rate;
        for (int t = 1; t <= T; ++t) {
            if (t < T &&
                path.token[static_cast<size_t>(t)] == path.token[static_cast<size_t>(t - 1)])
                continue;
            const ChainPhone &c =
                chain[static_cast<size_t>(path.token[static_cast<size_t>(t - 1)])];
            const double end = t == T ? seconds : t * kAlignFrameSeconds;
            r.labels.push_back({end, c.phone});
        }
        r.ok = r.confidence >= opt_.min_confidence &&
               r.worst_word_confidence >= opt_.min_word_confidence;
        if (!r.ok) {
            r.problem = "the audio does not match the text";
            if (r.worst_word >= 0 && static_cast<size_t>(r.worst_word) < in.words.size())
                r.problem += " (worst at \"" + in.words[static_cast<size_t>(r.worst_word)] + "\")";
        }
    });
    return out;
}

bool boundary_errors(const std::vector<Label> &truth, const std::vector<Label> &found,
                     std::vector<BoundaryError> &out) {
    out.clear();
    if (truth.size() != found.size()) return false;
    const phoneset *ps = voice_phoneset();
    auto stop = [&](const std::string &p) {
        return std::string(phone_feature_string(ps, p.c_str(), "ctype")) == "p";
    };
    for (size_t i = 0; i < truth.size(); ++i)
        if (truth[i].phone != found[i].phone) return false;
    for (size_t i = 0; i + 1 < truth.size(); ++i)
        out.push_back({std::abs(truth[i].end - found[i].end),
                       stop(truth[i].phone) || stop(truth[i + 1].phone), truth[i].phone,
                       truth[i + 1].phone});
    return true;
}

}  // namespace lumi_tools
