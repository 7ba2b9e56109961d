#include "silk_range_encoder.h"

#include <cstddef>

namespace lumi_tools {

void SilkRangeEncoder::carry() {
    for (size_t i = bytes_.size(); i-- > 0;) {
        if (++bytes_[i] != 0) break;
    }
}

bool SilkRangeEncoder::encode(const uint16_t *cdf, int k) {
    const uint32_t lo = cdf[k], hi = cdf[k + 1];
    if (failed_ || hi <= lo) {
        failed_ = true;
        return false;
    }
    // The decoder subtracts range * lo from its base; here the interval's
    // low end moves up by the same amount (a carry ripples into the bytes
    // already out of the window).
    const uint32_t before = low_;
    low_ += range_ * lo;
    if (low_ < before) carry();
    const uint32_t r = range_ * (hi - lo);
    if (r >= (1u << 24)) {
        range_ = r >> 16;
    } else if (r >= (1u << 16)) {
        range_ = r >> 8;
        bytes_.push_back(static_cast<uint8_t>(low_ >> 24));
        low_ <<= 8;
    } else {
        range_ = r;
        for (int i = 0; i < 2; ++i) {
            bytes_.push_back(static_cast<uint8_t>(low_ >> 24));
            low_ <<= 8;
        }
    }
    return true;
}

int32_t SilkRangeEncoder::bits_used() const {
    const uint32_t x = range_ - 1;
    const int clz = x == 0 ? 32 : __builtin_clz(x);
    return static_cast<int32_t>(8 * bytes_.size()) + clz - 14;
}

std::vector<uint8_t> SilkRangeEncoder::finish() const {
    // The decoder counts k bits of its current window as used. A value of
    // the window whose first k bits are fixed and whose later bits are
    // anything spans 2^(32 - k); that block fits inside the interval
    // [low, low + range * 2^16) once it starts at or above low.
    const int k = bits_used() - static_cast<int32_t>(8 * bytes_.size());
    const int free_bits = 32 - k;
    const uint64_t block = uint64_t{1} << free_bits;
    uint64_t v = (uint64_t{low_} + block - 1) & ~(block - 1);
    std::vector<uint8_t> out = bytes_;
    if (v >> 32) {  // the block starts past the window: carry out of it
        for (size_t i = out.size(); i-- > 0;) {
            if (++out[i] != 0) break;
        }
        v &= 0xFFFFFFFFu;
    }
    // Bytes of the window holding the k used bits; the rest of the last one
    // is set to ones.
    const int nbytes = (k + 7) / 8;
    v |= (block - 1) & ~((uint64_t{1} << (32 - 8 * nbytes)) - 1);
    for (int i = 0; i < nbytes; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    return out;
}

std::vector<uint8_t> SilkRangeEncoder::finish_window() const {
    std::vector<uint8_t> out = bytes_;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(low_ >> s));
    return out;
}

}  // namespace lumi_tools
