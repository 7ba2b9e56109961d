// Decodes arbitrary SILK packet streams. The first byte picks the output
// rate (inside and outside the accepted range); the rest is a stream of
// packets (int16 little-endian length, payload). Each packet is handed to
// the decoder in a buffer of exactly its own length, so any read past the
// payload copy is caught. Other bits of the first byte switch the output
// rate every few packets and mark some packets as lost.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/silk/decoder.h"

using namespace lumi;

namespace {

const int32_t kRates[] = {8000,  12000, 16000, 24000, 32000, 44100, 48000, 9000,
                          11025, 22050, 7999,  48001, 8001,  47999, 15999, 23456};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    int32_t state_size = 0;
    lumi::silk::silk_decoder_size(&state_size);
    std::vector<uint8_t> state(static_cast<size_t>(state_size));
    lumi::silk::silk_decoder_reset(state.data());
    silk_decoder_control ctl{kRates[data[0] & 15], 0, 1, 0, 0};
    const bool switch_rates = (data[0] & 0x10) != 0;
    const bool lose_some = (data[0] & 0x20) != 0;
    size_t pos = 1;
    int16_t out[lumi::silk::kMaxFrameOut];
    int packet = 0;
    while (pos + 2 <= size) {
        size_t len = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        if (len > 1100) len %= 1100;  // keep the 1025-byte refusals reachable
        if (len > size - pos) len = size - pos;
        std::vector<uint8_t> payload(data + pos, data + pos + len);
        pos += len;
        if (switch_rates && (packet & 3) == 3) ctl.api_sample_rate = kRates[(packet >> 2) & 15];
        int calls = 0;
        do {
            int16_t n = 0;
            const int lost = lose_some && (packet % 5) == 2;
            const int r = lumi::silk::silk_decode(state.data(), &ctl, lost, payload.data(),
                                                  static_cast<int32_t>(len), out, &n);
            if (r != 0 && r != -10 && r != -11 && r != -12) __builtin_trap();
            if (r == 0 && (n < 0 || n > lumi::silk::kMaxFrameOut)) __builtin_trap();
            if (++calls > 5) __builtin_trap();  // a packet holds at most five frames
        } while (ctl.more_frames);
        ++packet;
    }
    return 0;
}
