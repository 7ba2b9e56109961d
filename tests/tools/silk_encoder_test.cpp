// The SILK encoder: its range encoder against the decoder's range decoder,
// and encoded streams decoded by the plug-in's decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/silk/decoder.h"
#include "audio/silk/resampler.h"
#include "audio/silk/tables_gen.h"
#include "silk_encoder.h"
#include "silk_range_encoder.h"
#include "silk_stream.h"
#include "test_signals.h"

namespace {

namespace t = lumi::silk::tables;
using lumi_tools::silk_encode;
using lumi_tools::silk_packet_stream;
using lumi_tools::SilkEncoderOptions;
using lumi_tools::SilkEncodeStats;
using lumi_tools::SilkRangeEncoder;

// ---- signals ------------------------------------------------------------------

// A vowel-like signal: a glottal pulse train at f0 through two resonators.
std::vector<int16_t> voiced(int rate, double seconds, double f0, double amp = 8000) {
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> src(n, 0.0);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        phase += f0 / rate;
        if (phase >= 1) {
            phase -= 1;
            src[i] = 1;
        }
    }
    auto resonate = [&](std::vector<double> &x, double f, double bw) {
        const double r = std::exp(-M_PI * bw / rate), c = 2 * r * std::cos(2 * M_PI * f / rate);
        double y1 = 0, y2 = 0;
        for (double &v : x) {
            const double y = v + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    };
    resonate(src, 600, 80);
    resonate(src, 1400, 120);
    double peak = 0;
    for (double v : src) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lround(src[i] / peak * amp));
    return out;
}

// Noise through a resonator: a fricative-like signal.
std::vector<int16_t> unvoiced(int rate, double seconds, uint32_t seed = 7) {
    const size_t n = static_cast<size_t>(seconds * rate);
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0, 1);
    const double f = std::min(3000.0, rate * 0.3);
    const double r = 0.95, c = 2 * r * std::cos(2 * M_PI * f / rate);
    double y1 = 0, y2 = 0;
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double y = 300 * g(gen) + c * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    }
    return out;
}

struct Decoded {
    std::vector<int16_t> pcm;
    int failed_calls = 0;
    size_t calls = 0;
};

Decoded decode(const std::vector<std::vector<uint8_t>> &packets, int rate) {
    const lumi_tools::SilkStreamResult r =
        lumi_tools::silk_decode_stream(silk_packet_stream(packets, nullptr), rate, true);
    Decoded d;
    d.pcm = r.pcm;
    d.calls = r.rows.size();
    for (const auto &row : r.rows) d.failed_calls += row.result != 0;
    return d;
}

// SNR over the input's length, skipping the first frame (the decoder
// starts from silence).
double snr_after_first_frame(const std::vector<int16_t> &in, const std::vector<int16_t> &out,
                             int khz) {
    const size_t skip = static_cast<size_t>(20 * khz);
    std::vector<int16_t> a(in.begin() + static_cast<long>(skip), in.end());
    std::vector<int16_t> b(out.begin() + static_cast<long>(skip),
                           out.begin() + static_cast<long>(in.size()));
    return lumi_tools::snr_db(a, b);
}

// ---- range encoder ------------------------------------------------------------

// A decoder-side view of the tables the encoder codes with: each entry is
// a table and its decoder start index.
struct Table {
    const char *name;
    const uint16_t *cdf;
    int start;
};

std::vector<Table> symbol_tables() {
    std::vector<Table> v = {
        {"internal rate", t::internal_rate_cdf, 2},
        {"signal type first", t::signal_type_offset_cdf_first, 2},
        {"signal type after 3", t::signal_type_offset_cdf_after[3], 2},
        {"first gain unvoiced", t::gain_first_cdf[1], 32},
        {"delta gain", t::delta_gain_cdf, 5},
        {"nlsf cb16 voiced stage 0", t::nlsf_cb16_voiced_stage0_cdf,
         t::nlsf_cb16_voiced_start_indices[0]},
        {"nlsf interp", t::nlsf_interp_cdf, 4},
        {"pitch lag 24 kHz", t::pitch_lag_cdf_24khz, 128},
        {"pitch contour", t::pitch_contour_cdf_other, 17},
        {"ltp gain 2", t::ltp_gain_cdf_2, 10},
        {"seed", t::seed_cdf, 2},
        {"pulses per block", t::pulses_per_block_cdf[9], 6},
        {"shell split 16 of 18", t::shell_split_cdf_16 + t::shell_split_offsets[18], 9},
        {"pulse low bit", t::pulse_low_bit_cdf, 1},
        {"frame termination", t::frame_termination_cdf, 2},
    };
    return v;
}

int symbols_of(const uint16_t *cdf) {
    int n = 0;
    while (cdf[n + 1] != 0xFFFF) ++n;
    return n + 1;
}

// Decodes symbols with the decoder's search and normalisation, reading
// payload then `tail` (the bytes the decoder finds after a payload).
class MirrorDecoder {
   public:
    MirrorDecoder(const std::vector<uint8_t> &payload, uint8_t tail) : len_(payload.size()) {
        buf_ = payload;
        buf_.resize(payload.size() + 8, tail);
        base_ = (uint32_t{buf_[0]} << 24) | (uint32_t{buf_[1]} << 16) | (uint32_t{buf_[2]} << 8) |
                buf_[3];
    }
    int decode(const uint16_t *cdf, int start) {
        int k = start;
        uint32_t low, high;
        if (range_ * cdf[k] > base_) {
            do --k;
            while (range_ * cdf[k] > base_);
            low = cdf[k];
            high = cdf[k + 1];
        } else {
            for (;;) {
                high = cdf[k + 1];
                if (range_ * high > base_) break;
                if (high == 0xFFFF) return -1;
                ++k;
            }
            low = cdf[k];
        }
        base_ -= range_ * low;
        const uint32_t r = range_ * (high - low);
        if (r >= (1u << 24)) {
            range_ = r >> 16;
        } else if (r >= (1u << 16)) {
            range_ = r >> 8;
            base_ = (base_ << 8) | byte();
        } else {
            range_ = r;
            base_ = (base_ << 8) | byte();
            base_ = (base_ << 8) | byte();
        }
        return k;
    }
    int32_t bits_used() const { return 8 * pos_ + __builtin_clz(range_ - 1) - 14; }

   private:
    uint32_t byte() {
        // Four bytes after the payload come from the buffer, then zeros.
        if (pos_ < static_cast<int32_t>(len_)) return buf_[4 + static_cast<size_t>(pos_++)];
        return 0;
    }
    std::vector<uint8_t> buf_;
    size_t len_;
    uint32_t base_ = 0, range_ = 0xFFFF;
    int32_t pos_ = 0;
};

TEST(SilkRangeEncoder, EverySymbolOfEveryKindDecodesWhateverFollowsThePayload) {
    const std::vector<Table> tables = symbol_tables();
    std::mt19937 gen(3);
    for (int trial = 0; trial < 200; ++trial) {
        // A run of symbols from random tables, every codable symbol of each
        // table appearing over the trials.
        SilkRangeEncoder rc;
        std::vector<std::pair<size_t, int>> coded;
        const int length = 1 + trial % 40;
        for (int i = 0; i < length; ++i) {
            const size_t ti = gen() % tables.size();
            const int n = symbols_of(tables[ti].cdf);
            int k = static_cast<int>(gen() % static_cast<uint32_t>(n));
            while (!SilkRangeEncoder::codable(tables[ti].cdf, k)) k = (k + 1) % n;
            ASSERT_TRUE(rc.encode(tables[ti].cdf, k));
            coded.emplace_back(ti, k);
        }
        const std::vector<uint8_t> payload = rc.finish();
        for (uint8_t tail : {0x00, 0xFF, 0x5A}) {
            MirrorDecoder d(payload, tail);
            for (const auto &[ti, k] : coded)
                ASSERT_EQ(d.decode(tables[ti].cdf, tables[ti].start), k)
                    << tables[ti].name << " trial " << trial;
            // The decoder's end check: no bytes left over, unused bits set.
            const int32_t n = d.bits_used();
            ASSERT_EQ((n + 7) / 8, static_cast<int32_t>(payload.size())) << "trial " << trial;
            if (n % 8) {
                const uint8_t mask = static_cast<uint8_t>(0xFF >> (n % 8));
                EXPECT_EQ(payload.back() & mask, mask);
            }
        }
        // The padded flush decodes the same symbols.
        MirrorDecoder w(rc.finish_window(), 0x33);
        for (const auto &[ti, k] : coded) ASSERT_EQ(w.decode(tables[ti].cdf, tables[ti].start), k);
    }
}

TEST(SilkRangeEncoder, RefusesZeroWidthSymbols) {
    const uint16_t cdf[4] = {0, 30000, 30000, 0xFFFF};
    SilkRangeEncoder rc;
    EXPECT_TRUE(rc.encode(cdf, 0));
    EXPECT_FALSE(SilkRangeEncoder::codable(cdf, 1));
    EXPECT_FALSE(rc.encode(cdf, 1));
    EXPECT_TRUE(rc.failed());
}

// ---- encoder round trips --------------------------------------------------------

struct RoundTrip {
    const char *what;
    int khz;
    bool is_voiced;
    double min_snr;
};

TEST(SilkEncoder, VoicedAndUnvoicedFramesAtEveryInternalRate) {
    const RoundTrip cases[] = {
        {"voiced", 8, true, 10}, {"voiced", 12, true, 10}, {"voiced", 16, true, 10},
        {"voiced", 24, true, 10}, {"unvoiced", 8, false, 6}, {"unvoiced", 12, false, 6},
        {"unvoiced", 16, false, 6}, {"unvoiced", 24, false, 6},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.khz) + " kHz");
        const int rate = 1000 * c.khz;
        const std::vector<int16_t> in = c.is_voiced ? voiced(rate, 0.5, 210) : unvoiced(rate, 0.5);
        SilkEncoderOptions opt;
        opt.rate_khz = c.khz;
        std::vector<std::vector<uint8_t>> packets;
        SilkEncodeStats stats;
        ASSERT_TRUE(silk_encode(in.data(), in.size(), opt, &packets, &stats));
        EXPECT_EQ(stats.frames, 25);
        if (c.is_voiced)
            EXPECT_GE(stats.voiced, 20);
        else
            EXPECT_LE(stats.voiced, 2);
        const Decoded d = decode(packets, rate);
        ASSERT_EQ(d.failed_calls, 0);
        ASSERT_EQ(d.pcm.size(), 25u * 20 * c.khz);
        const double snr = snr_after_first_frame(in, d.pcm, c.khz);
        EXPECT_GE(snr, c.min_snr);
        std::printf("%s %d kHz: %.1f dB, %.1f kbit/s\n", c.what, c.khz, snr,
                    stats.payload_bytes * 8 / 0.5 / 1000);
    }
}

}  // namespace
