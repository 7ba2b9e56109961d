// Spectral analysis shared by the tools' measures and the aligner.
#pragma once

#include <complex>
#include <vector>

namespace lumi_tools {

// In-place radix-2 FFT (forward, no scaling); the size must be a power of 2.
void fft(std::vector<std::complex<double>> &a);

// Hertz to mel (the common 2595 log10(1 + f/700) scale).
double hz_to_mel(double hz);

}  // namespace lumi_tools
