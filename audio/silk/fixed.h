// Fixed-point helpers of the SILK decoder. Every operation wraps modulo
// 2^32 where the decoder's 32-bit arithmetic can overflow (hostile
// packets), so no signed overflow or shift of a negative value is left to
// the compiler.
#pragma once

#include <cstdint>

namespace lumi::silk {

inline int32_t wrap32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); }
inline int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Left shift keeping the low 32 bits.
inline int32_t shl(int32_t x, int n) { return static_cast<int32_t>(static_cast<uint32_t>(x) << n); }

// (a * low 16 bits of b, signed) >> 16.
inline int32_t mulw(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * static_cast<int16_t>(b)) >> 16);
}

// Rounding right shift, n >= 1.
inline int32_t rshr(int32_t x, int n) { return ((x >> (n - 1)) + 1) >> 1; }
inline int64_t rshr64(int64_t x, int n) { return ((x >> (n - 1)) + 1) >> 1; }

// mulw(a, b) plus a times the rounded high half of b. Not symmetric.
inline int32_t mulww(int32_t a, int32_t b) { return add32(mulw(a, b), mul32(a, rshr(b, 16))); }

inline int32_t sat16(int32_t x) { return x > 32767 ? 32767 : (x < -32768 ? -32768 : x); }

// Leading zeros of a 32-bit value, 32 for 0.
inline int clz32(uint32_t x) { return x == 0 ? 32 : __builtin_clz(x); }

// Headroom: leading zeros of |x| minus one.
inline int headroom(int32_t x) {
    uint32_t m = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    return clz32(m) - 1;
}

// Applies the final shift of inverse and divide: a left shift saturating to
// 32 bits for shift <= 0, else an arithmetic right shift, 0 from 32 on.
inline int32_t apply_shift(int32_t result, int shift) {
    if (shift <= 0) {
        int s = -shift;
        if (s > 31) s = 31;
        int32_t lo = INT32_MIN >> s, hi = INT32_MAX >> s;
        int32_t v = result < lo ? lo : (result > hi ? hi : result);
        return shl(v, s);
    }
    if (shift < 32) return result >> shift;
    return 0;
}

// Approximates (1 << q) / b with b != 0.
inline int32_t inverse_q(int32_t b, int q) {
    int h = headroom(b);
    int32_t bn = shl(b, h);
    int32_t r = (INT32_MAX >> 2) / (bn >> 16);
    int32_t err = shl(-mulw(bn, r), 3);
    int32_t result = add32(shl(r, 16), mulww(err, r));
    return apply_shift(result, 61 - h - q);
}

// Approximates (a << q) / b with b != 0.
inline int32_t divide_q(int32_t a, int32_t b, int q) {
    int ha = headroom(a), hb = headroom(b);
    int32_t an = shl(a, ha), bn = shl(b, hb);
    int32_t r = (INT32_MAX >> 2) / (bn >> 16);
    int32_t result = mulw(an, r);
    int32_t hi = static_cast<int32_t>((static_cast<int64_t>(bn) * result) >> 32);
    an = sub32(an, shl(hi, 3));
    result = add32(result, mulw(an, r));
    return apply_shift(result, 29 + ha - hb - q);
}

}  // namespace lumi::silk
