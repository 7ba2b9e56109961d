// Range encoder for SILK packets: the mirror of the decoder's range decoder
// (audio/silk/decoder.cpp), so that every symbol it codes decodes bit for
// bit. Symbols are coded with the decoder's 16-bit cumulative tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumi_tools {

class SilkRangeEncoder {
   public:
    // True when symbol k of cdf has a nonzero width (only those can be coded).
    static bool codable(const uint16_t *cdf, int k) { return cdf[k + 1] > cdf[k]; }

    // Codes symbol k of the cumulative table cdf. A zero-width symbol is not
    // coded: the encoder is marked failed and the call returns false.
    bool encode(const uint16_t *cdf, int k);

    // Bits the decoder counts as used after the symbols so far.
    int32_t bits_used() const;

    // The shortest payload that decodes every symbol so far, whatever bytes
    // follow it, with the unused bits of its last byte set: the decoder's end
    // check then passes when the payload ends the packet.
    std::vector<uint8_t> finish() const;

    // The coded bytes followed by the whole 32-bit window: decodes the same
    // symbols and always leaves bytes over (no end check).
    std::vector<uint8_t> finish_window() const;

    bool failed() const { return failed_; }

   private:
    void carry();
    std::vector<uint8_t> bytes_;  // bytes that have left the window
    uint32_t low_ = 0;            // low end of the interval in the decoder's 32-bit window
    uint32_t range_ = 0xFFFF;
    bool failed_ = false;
};

}  // namespace lumi_tools
