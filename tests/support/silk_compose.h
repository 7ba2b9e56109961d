// Test helper: writes SILK packets from chosen frame parameters with the
// tools' range encoder, so tests can build frames that encoded streams
// never contain.
#pragma once

#include <cstdint>
#include <vector>

namespace lumi_test {

struct SilkComposedFrame {
    int rate_index = 3;                // first frame of a packet only: 8, 12, 16, 24 kHz
    int symbol = 2;                    // 2 x signal type + offset type
    int gain_first = 20;               // absolute gain index (first frame of a packet)
    int gain_delta[4] = {4, 4, 4, 4};  // delta symbols (the first unused on a first frame)
    int nlsf[10] = {};                 // stage indices
    int interp = 4;
    int lag_index = 40;  // voiced frames
    int contour = 0;
    int ltp_book = 0;
    int ltp_index[4] = {};
    int ltp_scale = 0;
    int seed = 0;
    int rate_level = 0;
    int block_pulses = 0;  // pulses in the first sample of every block (0 to 18)
    int vad = 1;
    int termination = 0;
};

// Codes the frames of one packet (the first frame carries the rate index).
std::vector<uint8_t> silk_compose_packet(const std::vector<SilkComposedFrame> &frames);

}  // namespace lumi_test
