// Bringing units to the host's prosody: pitch-synchronous overlap-add on the
// units' stored pitch marks. A unit's audio is mapped piece by piece onto
// its place in the output (so each half phone lasts what the duration model
// predicts), and windowed grains of one period either side of a pitch mark
// are laid at output marks spaced by the wanted f0. Grains of the next unit
// take over from those of the last at the join, so every join is a
// cross-fade over a full period; units keep margins of recording beyond
// their edges for the grains that reach past them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumi_host {

// Bounds that keep the voice natural: a half phone is stretched or squeezed
// at most by these factors (beyond them overlap-add repeats or drops whole
// periods audibly), and f0 moves at most kMaxF0Shift semitones from the
// recorded f0 (beyond it the formants, which overlap-add keeps, no longer fit
// the pitch).
constexpr double kMinStretch = 0.5;
constexpr double kMaxStretch = 2.0;
constexpr double kMaxF0Shift = 4.0;

// A unit's audio record: samples, pitch marks (ascending positions in
// `samples`) and, when known, whether each mark is voiced.
struct SourceUnit {
    const int16_t *samples = nullptr;
    size_t size = 0;
    const uint32_t *marks = nullptr;
    const uint8_t *voiced = nullptr;  // null: every mark counts as unvoiced
    size_t mark_count = 0;
};

// Output samples [out_begin, out_end) take the source samples
// [src_begin, src_end), linearly in time.
struct Piece {
    int64_t out_begin, out_end;
    double src_begin, src_end;
};

// Where a placed unit went.
struct PlacedUnit {
    int64_t start = 0, end = 0;  // span of output samples its grains cover
    int64_t first_grain_start = 0, last_grain_end = 0;
    bool any = false;  // at least one grain
};

// Wanted f0 in Hz at an output position; <= 0 keeps the recorded f0.
using F0Target = std::function<double(int64_t out_pos)>;

// The output samples of n sums of grains and of their window weights: each
// sum divided by its weight where the weight passes 1, clamped to 16 bits and
// rounded to the nearest, halves away from zero; both arrays are set to zero
// as they are read. Two or four samples at a time where the processor
// allows, with the same result for every sample.
void read_out_sums(double *acc, double *weight, int16_t *out, size_t n);
// Adds w[j] * x[j] to acc[j] and w[j] to weight[j] for the n sums of a grain:
// four at a time where the processor has AVX2, with the same result for
// every sum.
void add_weighted_samples(double *acc, double *weight, const double *w, const int16_t *x,
                          size_t n);

class OverlapAdd {
public:
    explicit OverlapAdd(int sample_rate) : rate_(sample_rate) {}

    // Lays the unit's grains for every output mark inside the pieces, which
    // follow each other in the output. The first mark follows the last one
    // laid, or starts at the first piece when restart() was called since.
    PlacedUnit place(const SourceUnit &unit, const std::vector<Piece> &pieces,
                     const F0Target &f0);
    // How far into the unit's samples place() reads for pieces whose source
    // positions end at src_end: one past the last sample any of its grains
    // can reach (the samples themselves are not read; null will do).
    size_t reach(const SourceUnit &unit, double src_end) const;
    // The next unit follows silence: its first mark starts its first piece.
    void restart() { restart_ = true; }
    // How far before an output mark its grain reaches, at most: a grain laid
    // at or after position p touches no sample before p - reach_back().
    int64_t reach_back() const;
    // Hands out the output before `upto` early, appended to `out`: samples no
    // grain laid from now on may touch (the caller knows; the grains laid
    // later add nothing before it). Only the samples from `upto` on are kept.
    void take_final_onto(std::vector<int16_t> &out, size_t upto);
    // The output so far, `length` samples long (zeros where nothing was laid).
    std::vector<int16_t> take(size_t length);
    // The same appended to `out` (what take_final_onto handed out already
    // left out: `length` counts from the start). The placer then starts
    // afresh, keeping its memory and window tables for the next utterance.
    void take_onto(std::vector<int16_t> &out, size_t length);

private:
    // The sums reach at least `to` (in the output); grown when they do not.
    void grow(int64_t to) {
        if (to - static_cast<int64_t>(origin_) > static_cast<int64_t>(acc_.size())) extend(to);
        used_ = std::max(used_, static_cast<size_t>(to));
    }
    void extend(int64_t to);
    // The window half of length n, made the first time it is asked for.
    const double *window(bool rising, int64_t n) {
        const std::vector<std::vector<double>> &table = rising ? rising_ : falling_;
        const size_t at = static_cast<size_t>(n);
        if (at < table.size() && !table[at].empty()) return table[at].data();
        return make_window(rising, n);
    }
    const double *make_window(bool rising, int64_t n);
    void add_grain(const SourceUnit &u, const double *w, int64_t from, int64_t count, int64_t t,
                   int64_t mk);
    int rate_;
    bool restart_ = true;
    int64_t next_mark_ = 0;
    // The sums of output samples origin_ on; those before base_ were handed
    // out early (and are zero), and all are zero from used_ on (positions in
    // the output).
    std::vector<double> acc_, weight_;
    size_t origin_ = 0, base_ = 0, used_ = 0;
    std::vector<std::vector<double>> rising_, falling_;  // window halves by length
};

}  // namespace lumi_host
