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

using namespace lumi;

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
    // The callers' length has to span at least one pulse period, because the scaling at the end
    // divides by the peak.
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> src(n, 0.0);
    double phase = 0;
    // The phase gains f0 / rate per sample and sends a pulse when it passes 1. Keeping the
    // remainder holds the mean pitch right when the period isn't whole, as with 210 Hz at 16 kHz,
    // about 76.2 samples.
    for (size_t i = 0; i < n; ++i) {
        phase += f0 / rate;
        if (phase >= 1) {
            phase -= 1;
            src[i] = 1;
        }
    }
    // A two-pole filter run in place. The bandwidth sets the pole radius r, which stays below 1 so
    // the ringing dies away; 80 Hz at 16 kHz gives about 0.984.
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
    // This filters the output of the first resonator, so the two are in series.
    resonate(src, 1400, 120);
    double peak = 0;
    for (double v : src) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(n);
    // Scaling by the peak makes the loudest sample exactly amp, so even 32767 fits in 16 bits.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lround(src[i] / peak * amp));
    return out;
}

// Noise through a resonator: a fricative-like signal.
std::vector<int16_t> unvoiced(int rate, double seconds, uint32_t seed = 7) {
    const size_t n = static_cast<size_t>(seconds * rate);
    // The fixed seed gives the same noise on each run, so the SNR limits below don't depend on
    // chance.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0, 1);
    // The centre stays below half the sampling rate: 2400 Hz at 8 kHz, and 3000 Hz from 10 kHz up.
    const double f = std::min(3000.0, rate * 0.3);
    const double r = 0.95, c = 2 * r * std::cos(2 * M_PI * f / rate);
    double y1 = 0, y2 = 0;
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double y = 300 * g(gen) + c * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        // Noise has no fixed peak, so it is clamped before the cast. The limits are long to match
        // the type lround returns.
        out[i] = static_cast<int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    }
    return out;
}

// What a decoded stream gave: its samples, the number of decoder calls and how many of those
// returned an error.
struct Decoded {
    std::vector<int16_t> pcm;
    int failed_calls = 0;
    size_t calls = 0;
};

// Wraps the packets as an unmasked stream and decodes it at the given output rate. There is one
// row per decoder call, and a result other than 0 counts as failed.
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
    // A frame is 20 ms, so 16 kHz gives 320 samples to skip.
    const size_t skip = static_cast<size_t>(20 * khz);
    std::vector<int16_t> a(in.begin() + static_cast<long>(skip), in.end());
    // The output may run on past the input, since the last frame is padded to full length, so it
    // is cut at the input's size.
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

// The mix covers tables from two symbols up to long ones, with start indexes in different places,
// so both directions of the decoder's search are used.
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

// Counts the symbols of a table that ends with 0xFFFF. Each symbol lies between two neighbouring
// entries, so 0, 30000, 30000, 0xFFFF holds three, the middle one of zero width.
int symbols_of(const uint16_t *cdf) {
    int n = 0;
    while (cdf[n + 1] != 0xFFFF) ++n;
    return n + 1;
}

// Decodes symbols with the decoder's search and normalisation, reading
// payload then `tail` (the bytes the decoder finds after a payload).
class MirrorDecoder {
   public:
    // The eight extra bytes let the first four be loaded even from a payload shorter than that,
    // and let byte() read four past the payload's end.
    MirrorDecoder(const std::vector<uint8_t> &payload, uint8_t tail) : len_(payload.size()) {
        buf_ = payload;
        buf_.resize(payload.size() + 8, tail);
        base_ = (uint32_t{buf_[0]} << 24) | (uint32_t{buf_[1]} << 16) | (uint32_t{buf_[2]} << 8) |
                buf_[3];
    }
    // Returns the symbol whose part of the range holds base_, or -1 if base_ lies beyond the whole
    // table. Both range_ and the table entries fit in 16 bits, so their products fit in 32.
    int decode(const uint16_t *cdf, int start) {
        int k = start;
        uint32_t low, high;
        if (range_ * cdf[k] > base_) {
            // Downward search for a symbol below the start index. It ends at the latest at the
            // table's first entry, 0, whose product can't exceed base_.
            do --k;
            while (range_ * cdf[k] > base_);
            low = cdf[k];
            high = cdf[k + 1];
        } else {
            // Upward search: it stops at the first upper limit above base_, and the lower limit is
            // then known not to exceed it.
            for (;;) {
                high = cdf[k + 1];
                if (range_ * high > base_) break;
                if (high == 0xFFFF) return -1;
                ++k;
            }
            low = cdf[k];
        }
        // Removes the part below the symbol, so base_ is measured from the symbol's own lower edge
        // before the range shrinks to its width.
        base_ -= range_ * low;
        const uint32_t r = range_ * (high - low);
        // Brings range_ back to 256 to 65535 and shifts in as many bytes as were used up: none,
        // one or two. A width of 0x30000, for example, becomes 0x300 with one new byte.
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
    // Bits the decoder has needed so far. At the start range_ is 0xFFFF, clz gives 16 and the
    // result is 2. For codable symbols range_ stays at 256 or more, so clz is never given 0.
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
        // Table and symbol are remembered in order, since the stream itself doesn't say which
        // table comes next.
        std::vector<std::pair<size_t, int>> coded;
        // Lengths run from 1 to 40 symbols, so the flush is tried on very short payloads as well
        // as longer ones.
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
        // The flush must fix the last symbols by itself, whatever bytes lie after the payload in
        // the decoder's buffer.
        for (uint8_t tail : {0x00, 0xFF, 0x5A}) {
            MirrorDecoder d(payload, tail);
            for (const auto &[ti, k] : coded)
                ASSERT_EQ(d.decode(tables[ti].cdf, tables[ti].start), k)
                    << tables[ti].name << " trial " << trial;
            // The decoder's end check: no bytes left over, unused bits set.
            const int32_t n = d.bits_used();
            // Bits are rounded up to whole bytes, so 17 bits need a payload of exactly 3; a byte
            // more or less fails.
            ASSERT_EQ((n + 7) / 8, static_cast<int32_t>(payload.size())) << "trial " << trial;
            if (n % 8) {
                // With 17 bits used, one bit of the last byte belongs to the code and the mask is
                // 0x7F, so its seven low bits must be ones.
                const uint8_t mask = static_cast<uint8_t>(0xFF >> (n % 8));
                EXPECT_EQ(payload.back() & mask, mask);
            }
        }
        // The padded flush decodes the same symbols.
        MirrorDecoder w(rc.finish_window(), 0x33);
        // The window is taken from the same encoder after finish(), so that call must leave the
        // coded state intact.
        for (const auto &[ti, k] : coded) ASSERT_EQ(w.decode(tables[ti].cdf, tables[ti].start), k);
    }
}

TEST(SilkRangeEncoder, RefusesZeroWidthSymbols) {
    // Symbol 1 runs from 30000 to 30000. Coding it would leave a range of nothing, from which no
    // decoder could go on.
    const uint16_t cdf[4] = {0, 30000, 30000, 0xFFFF};
    SilkRangeEncoder rc;
    EXPECT_TRUE(rc.encode(cdf, 0));
    EXPECT_FALSE(SilkRangeEncoder::codable(cdf, 1));
    EXPECT_FALSE(rc.encode(cdf, 1));
    // The refusal is also kept in the encoder, so a caller can code a whole frame and ask once at
    // the end.
    EXPECT_TRUE(rc.failed());
}

// ---- encoder round trips --------------------------------------------------------

struct RoundTrip {
    const char *what;
    int khz;
    bool is_voiced;
    // Lowest SNR accepted, in dB, measured without the first frame.
    double min_snr;
};

// Unvoiced frames are coded 5 dB below the quality asked; these qualities
// give both kinds the same steps.
constexpr double kVoicedQuality = 12, kUnvoicedQuality = 17;

TEST(SilkEncoder, VoicedAndUnvoicedFramesAtEveryInternalRate) {
    const RoundTrip cases[] = {
        {"voiced", 8, true, 12},    {"voiced", 12, true, 12},   {"voiced", 16, true, 12},
        {"voiced", 24, true, 12},   {"unvoiced", 8, false, 8},  {"unvoiced", 12, false, 8},
        {"unvoiced", 16, false, 8}, {"unvoiced", 24, false, 8},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.khz) + " kHz");
        const int rate = 1000 * c.khz;
        // Half a second makes 25 frames of 20 ms at each of the rates.
        const std::vector<int16_t> in = c.is_voiced ? voiced(rate, 0.5, 210) : unvoiced(rate, 0.5);
        SilkEncoderOptions opt;
        opt.rate_khz = c.khz;
        opt.quality = c.is_voiced ? kVoicedQuality : kUnvoicedQuality;
        std::vector<std::vector<uint8_t>> packets;
        SilkEncodeStats stats;
        ASSERT_TRUE(silk_encode(in.data(), in.size(), opt, &packets, &stats));
        EXPECT_EQ(stats.frames, 25);
        // The voicing decision may miss a few frames, such as those at the start, so it isn't held
        // to all 25.
        if (c.is_voiced)
            EXPECT_GE(stats.voiced, 20);
        else
            EXPECT_LE(stats.voiced, 3);
        const Decoded d = decode(packets, rate);
        ASSERT_EQ(d.failed_calls, 0);
        ASSERT_EQ(d.pcm.size(), 25u * 20 * c.khz);
        EXPECT_GE(snr_after_first_frame(in, d.pcm, c.khz), c.min_snr);
    }
}

std::vector<std::vector<uint8_t>> encode(const std::vector<int16_t> &in, int khz,
                                         int frames_per_packet = 5, SilkEncodeStats *stats = nullptr) {
    // Encodes at the default quality for the tests that are about framing and not about sound. A
    // failure is recorded but doesn't stop the caller.
    SilkEncoderOptions opt;
    opt.rate_khz = khz;
    opt.frames_per_packet = frames_per_packet;
    std::vector<std::vector<uint8_t>> packets;
    EXPECT_TRUE(silk_encode(in.data(), in.size(), opt, &packets, stats));
    return packets;
}

TEST(SilkEncoder, PacketsOfOneToFiveFrames) {
    // 0.23 s at 16 kHz: 12 frames, the last one partly padding.
    const std::vector<int16_t> in = lumi_tools::speech_like(3680, 16000);
    for (int fpp = 1; fpp <= 5; ++fpp) {
        SCOPED_TRACE("frames per packet " + std::to_string(fpp));
        const auto packets = encode(in, 16, fpp);
        // Rounds up, so twelve frames at five per packet make three packets, the last with two
        // frames.
        ASSERT_EQ(packets.size(), static_cast<size_t>((12 + fpp - 1) / fpp));
        const lumi_tools::SilkStreamResult r =
            lumi_tools::silk_decode_stream(silk_packet_stream(packets, nullptr), 16000, true);
        ASSERT_EQ(r.rows.size(), 12u);
        for (size_t i = 0; i < r.rows.size(); ++i) {
            ASSERT_EQ(r.rows[i].result, 0);
            // Frames fill the packets in order: with three per packet, frame 7 belongs to packet
            // 2.
            EXPECT_EQ(r.rows[i].packet, static_cast<int>(i) / fpp);
            // The packet's frame count is known once it has ended.
            if (i % fpp == static_cast<size_t>(fpp - 1)) {
                EXPECT_EQ(r.rows[i].frames_per_packet, fpp);
            }
        }
        EXPECT_GE(snr_after_first_frame(in, r.pcm, 16), 8.0);
    }
}

TEST(SilkEncoder, SilenceAndFullScaleInput) {
    struct Case {
        const char *what;
        std::vector<int16_t> in;
        double min_snr;  // 0: the output must stay within 2 of silence
        size_t max_bytes_per_frame;
    };
    std::vector<int16_t> square(8000);
    // The sign changes every 40 samples, a 200 Hz wave at 16 kHz that uses both ends of the 16-bit
    // range, including -32768, which has no positive counterpart.
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 ? 32767 : -32768;
    std::vector<int16_t> loud = voiced(16000, 0.5, 180, 32767);
    const Case cases[] = {
        {"silence", std::vector<int16_t>(8000, 0), 0, 8},
        {"full-scale square wave", square, 6, 400},
        {"full-scale vowel", loud, 8, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SilkEncodeStats stats;
        const auto packets = encode(c.in, 16, 5, &stats);
        // The 8000 samples make 25 frames, so the limit per frame is multiplied by that; silence
        // may take 200 bytes in all.
        EXPECT_LE(stats.payload_bytes, c.max_bytes_per_frame * 25);
        const Decoded d = decode(packets, 16000);
        ASSERT_EQ(d.failed_calls, 0);
        ASSERT_EQ(d.pcm.size(), 8000u);
        // SNR means nothing when the signal is zero, so silence is checked sample by sample.
        if (c.min_snr == 0) {
            for (int16_t v : d.pcm) ASSERT_LE(std::abs(v), 2);
        } else {
            EXPECT_GE(snr_after_first_frame(c.in, d.pcm, 16), c.min_snr);
        }
    }
}

TEST(SilkEncoder, PacketsOverTheDecodersLimitAreSplit) {
    // Loud noise at a high quality: five frames would need more than the
    // 1024 bytes the decoder takes, so packets hold fewer.
    std::vector<int16_t> in(24000 / 5);
    std::mt19937 gen(5);
    // The random number is unsigned, so it is made an int before 30000 is taken off; otherwise the
    // lower half would wrap around.
    for (int16_t &v : in) v = static_cast<int16_t>(static_cast<int>(gen() % 60001) - 30000);
    SilkEncoderOptions opt;
    opt.rate_khz = 24;
    opt.quality = 45;
    std::vector<std::vector<uint8_t>> packets;
    SilkEncodeStats stats;
    ASSERT_TRUE(silk_encode(in.data(), in.size(), opt, &packets, &stats));
    // The 4800 samples are 10 frames, which would fill two packets of five, so a third packet
    // shows that the splitting took place.
    EXPECT_GT(packets.size(), 2u);
    for (const auto &p : packets) EXPECT_LE(p.size(), 1024u);
    const Decoded d = decode(packets, 24000);
    EXPECT_EQ(d.failed_calls, 0);
    // Splitting must not lose or repeat a frame: ten frames of 480 samples come back.
    EXPECT_EQ(d.pcm.size(), 10u * 480);
}

TEST(SilkEncoder, SameSamplesAtEveryOutputRate) {
    // Decoded at another output rate, each frame is the internal-rate frame
    // through the decoder's resampler, set up once for the stream.
    for (int khz : {8, 12, 16, 24}) {
        const std::vector<int16_t> in = lumi_tools::speech_like(static_cast<size_t>(300 * khz), khz * 1000);
        const auto packets = encode(in, khz);
        // Decoding at the internal rate gives the samples before resampling, from which the
        // expected output for the other rates is built.
        const Decoded internal = decode(packets, khz * 1000);
        ASSERT_EQ(internal.failed_calls, 0);
        const size_t frame = static_cast<size_t>(20 * khz);
        for (int api : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
            SCOPED_TRACE(std::to_string(khz) + " kHz to " + std::to_string(api) + " Hz");
            const Decoded d = decode(packets, api);
            ASSERT_EQ(d.failed_calls, 0);
            std::vector<int16_t> want;
            if (api == khz * 1000) {
                want = internal.pcm;
            } else {
                // One resampler serves the whole stream because it carries filter state from frame
                // to frame; a fresh one for each frame would give other samples at the joins.
                lumi::silk::Resampler rs{};
                ASSERT_EQ(lumi::silk::resampler_setup(&rs, khz * 1000, api), 0);
                // Whole samples in 20 ms, rounded down: 11025 Hz gives 220, not 220.5.
                const size_t per_frame = static_cast<size_t>(api / 50);
                for (size_t f = 0; f * frame < internal.pcm.size(); ++f) {
                    int16_t out[lumi::silk::kResamplerMaxOut];
                    const int got = lumi::silk::resampler_run(
                        &rs, out, internal.pcm.data() + f * frame, static_cast<int>(frame));
                    // The resampler may return more than is kept, but fewer would make the insert
                    // below read samples it never wrote.
                    ASSERT_GE(static_cast<size_t>(got), per_frame);
                    want.insert(want.end(), out, out + per_frame);
                }
            }
            // The comparison is exact, as both sides run the same integer samples through the same
            // resampler.
            EXPECT_EQ(d.pcm, want);
        }
    }
}

TEST(SilkEncoder, StreamCutAtAnyPacketBoundaryDecodes) {
    const std::vector<int16_t> in = lumi_tools::speech_like(16000, 16000);
    // One second is 50 frames, so three per packet make 17 packets, the last holding two.
    const auto packets = encode(in, 16, 3);
    const Decoded whole = decode(packets, 16000);
    ASSERT_EQ(whole.failed_calls, 0);
    size_t frames = 0;
    for (size_t k = 1; k <= packets.size(); ++k) {
        const std::vector<std::vector<uint8_t>> head(packets.begin(), packets.begin() + static_cast<long>(k));
        const Decoded d = decode(head, 16000);
        ASSERT_EQ(d.failed_calls, 0) << k << " packets";
        // Each packet adds three frames until the short last one: 17 packets would give 51, so the
        // count is held at 50.
        frames = std::min<size_t>(3 * k, 50);
        ASSERT_EQ(d.pcm.size(), frames * 320) << k << " packets";
        // A shorter stream must match the start of the whole one, so no frame's samples may depend
        // on a packet that comes later.
        EXPECT_TRUE(std::equal(d.pcm.begin(), d.pcm.end(), whole.pcm.begin())) << k << " packets";
    }
    // Confirms that the loop got as far as the complete stream.
    EXPECT_EQ(frames, 50u);
}

TEST(SilkEncoder, BitrateTargetAndQuality) {
    const std::vector<int16_t> in = lumi_tools::speech_like(32000, 16000);
    for (int bitrate : {12000, 24000}) {
        SCOPED_TRACE(bitrate);
        SilkEncoderOptions opt;
        opt.bitrate = bitrate;
        std::vector<std::vector<uint8_t>> packets;
        SilkEncodeStats stats;
        ASSERT_TRUE(silk_encode(in.data(), in.size(), opt, &packets, &stats));
        // The input lasts two seconds, so the bits are divided by 2: 3000 payload bytes come to
        // 12000 bits per second.
        const double got = stats.payload_bytes * 8 / 2.0;
        // The target is nearly a ceiling: 2 percent over is allowed, but up to 20 percent under.
        EXPECT_LE(got, bitrate * 1.02);
        EXPECT_GE(got, bitrate * 0.8);
        EXPECT_EQ(decode(packets, 16000).failed_calls, 0);
    }
    // More quality, more bytes and less noise.
    SilkEncodeStats lo, hi;
    // These are new options with no bitrate set here, so the quality alone differs between the two
    // runs.
    SilkEncoderOptions opt;
    std::vector<std::vector<uint8_t>> p_lo, p_hi;
    opt.quality = 0;
    ASSERT_TRUE(silk_encode(in.data(), in.size(), opt, &p_lo, &lo));
    opt.quality = 20;
    ASSERT_TRUE(silk_encode(in.data(), in.size(), opt, &p_hi, &hi));
    // Both directions are checked, so extra bytes that bring no better sound would fail: the SNR
    // has to rise by more than 3 dB.
    EXPECT_GT(hi.payload_bytes, lo.payload_bytes);
    EXPECT_GT(snr_after_first_frame(in, decode(p_hi, 16000).pcm, 16),
              snr_after_first_frame(in, decode(p_lo, 16000).pcm, 16) + 3);
}

TEST(SilkEncoder, RefusesBadOptionsAndCodesNothingForNoInput) {
    const std::vector<int16_t> in(320, 100);
    // The vector starts with one packet in it, so finding it empty at the end shows that the
    // encoder clears old contents.
    std::vector<std::vector<uint8_t>> packets(1);
    SilkEncoderOptions opt;
    // The option takes an internal rate in kHz, and 22 is not among those the encoder has.
    opt.rate_khz = 22;
    EXPECT_FALSE(silk_encode(in.data(), in.size(), opt, &packets));
    opt.rate_khz = 16;
    // Six and zero lie just outside the accepted one to five frames per packet.
    opt.frames_per_packet = 6;
    EXPECT_FALSE(silk_encode(in.data(), in.size(), opt, &packets));
    opt.frames_per_packet = 0;
    EXPECT_FALSE(silk_encode(in.data(), in.size(), opt, &packets));
    opt.frames_per_packet = 5;
    // No samples is a success with no packets, unlike the bad options above, which return false.
    EXPECT_TRUE(silk_encode(in.data(), 0, opt, &packets));
    EXPECT_TRUE(packets.empty());

    // A result of 0 means that no internal rate serves this sampling rate. 22050 Hz is the one
    // inexact match, taken as 24 kHz.
    const std::pair<int, int> rates[] = {{8000, 8},   {12000, 12}, {16000, 16}, {22050, 24},
                                         {24000, 24}, {11025, 0},  {44100, 0},  {48000, 0}};
    for (const auto &[rate, khz] : rates) EXPECT_EQ(lumi_tools::silk_rate_khz_for(rate), khz) << rate;
}

TEST(SilkEncoder, UnitRecordIsMaskedWithTheKey) {
    const std::vector<int16_t> in = lumi_tools::speech_like(4000, 16000);
    std::vector<uint8_t> record;
    std::string why;
    const int32_t key = 1340036401;
    ASSERT_TRUE(lumi_tools::silk_unit_record(in, 16000, 12.0, key, &record, &why)) << why;
    // The record is decoded with the same key it was masked with, which must give back payloads
    // the decoder accepts in each call.
    const lumi_tools::SilkStreamResult plain =
        lumi_tools::silk_decode_stream(record, 16000, true, &key);
    ASSERT_FALSE(plain.rows.empty());
    for (const auto &row : plain.rows) ASSERT_EQ(row.result, 0);
    // 4000 samples are 12.5 frames of 320, so the record holds 13 with the last one padded.
    EXPECT_EQ(plain.pcm.size(), 13u * 320);
    // Unmasked, the payloads are not what the encoder wrote.
    const lumi_tools::SilkStreamResult raw = lumi_tools::silk_decode_stream(record, 16000, true);
    // Only the samples are compared, since decoding masked bytes may fail or may yield noise.
    EXPECT_NE(raw.pcm, plain.pcm);
}

}  // namespace
