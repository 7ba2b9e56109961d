// Output resampler of the SILK decoder: converts frames from the internal
// rate (8, 12, 16 or 24 kHz) to the caller's output rate.
#pragma once

#include <cstdint>

namespace lumi::silk {

enum class ResamplerMethod : int32_t { copy = 0, up2 = 1, iir_fir = 2, down_fir = 3 };

constexpr int32_t kResamplerReady = 123456789;

struct Resampler {
    int32_t iir[6];     // 2x up: all six; down-FIR second-order section: first two
    int32_t fir[12];    // down-FIR history, Q8 values
    int16_t fir16[12];  // IIR-FIR history, int16 samples (the first 6 are read)
    ResamplerMethod method;
    int32_t batch_size;  // input samples per 10 ms batch
    int32_t inv_ratio;   // Q16 input samples per output sample
    int32_t input_2x;
    int32_t fir_phases;
    int32_t table;  // down-FIR coefficient table, index into the ratio list
    int32_t ready;  // kResamplerReady once set up
};

// Largest number of samples one 20 ms frame can give (10 ms batches are
// rounded up, so a frame can give a few samples more than it reports).
constexpr int kResamplerMaxOut = 980;

// Sets the state up for in_rate to out_rate. Returns 0, or -1 when a rate
// lies outside 8000 to 192000.
int resampler_setup(Resampler *s, int32_t in_rate, int32_t out_rate);

// Converts n input samples (at most 480); returns the number of samples
// written to out, which has room for kResamplerMaxOut.
int resampler_run(Resampler *s, int16_t *out, const int16_t *in, int n);

}  // namespace lumi::silk
