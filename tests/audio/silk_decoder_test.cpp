// SILK decoder behaviour beyond the reference vectors: result codes, rate
// handling, packet bookkeeping and the frames that only hostile packets hold.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/silk/decoder.h"
#include "audio/silk/state.h"
#include "silk_stream.h"
#include "support/files.h"
#include "support/silk_compose.h"

using namespace lumi;

namespace {

using lumi::silk::silk_decode;
using lumi::silk::silk_decoder_reset;
using lumi::silk::silk_decoder_size;
using lumi_test::silk_compose_packet;
using lumi_test::SilkComposedFrame;

std::vector<uint8_t> vector_stream(const char *name) {
    return lumi_test::file_bytes(std::string(LUMI_SOURCE_DIR) + "/tests/data/silk/" + name +
                                 ".bit");
}

// The first packet of a vector stream.
std::vector<uint8_t> first_packet(const char *name) {
    std::vector<uint8_t> s = vector_stream(name);
    EXPECT_GE(s.size(), 2u);
    const size_t len = s[0] | (s[1] << 8);
    return std::vector<uint8_t>(s.begin() + 2, s.begin() + 2 + static_cast<long>(len));
}

class Decoder {
   public:
    explicit Decoder(int rate) {
        int32_t size = 0;
        EXPECT_EQ(silk_decoder_size(&size), 0);
        state_.assign(static_cast<size_t>(size), 0xA5);
        EXPECT_EQ(silk_decoder_reset(state_.data()), 0);
        ctl = {rate, 0, 1, 0, 0};
    }
    int decode(const std::vector<uint8_t> &packet) {
        return silk_decode(state_.data(), &ctl, 0, packet.data(),
                           static_cast<int32_t>(packet.size()), out, &n);
    }
    silk_decoder_control ctl;
    int16_t out[lumi::silk::kMaxFrameOut];
    int16_t n = 0;

   private:
    std::vector<uint8_t> state_;
};

TEST(SilkDecoder, RefusesPayloadOf1025BytesWithoutDecoding) {
    Decoder d(24000);
    std::vector<uint8_t> p = first_packet("speech_swb_20ms_40k");
    ASSERT_EQ(d.decode(p), 0);
    const silk_decoder_control before = d.ctl;
    std::vector<uint8_t> big(1025, 0x55);
    EXPECT_EQ(d.decode(big), -11);
    EXPECT_EQ(d.ctl.more_frames, 0);
    EXPECT_EQ(d.ctl.frames_per_packet, before.frames_per_packet);
    EXPECT_EQ(d.ctl.fec_offset, before.fec_offset);
}

TEST(SilkDecoder, OutputRatesOutsideRangeGiveMinus10AndLeaveTheControlRecord) {
    for (int rate : {7999, 48001, 0, -24000}) {
        Decoder d(rate);
        EXPECT_EQ(d.decode(first_packet("speech_swb_20ms_40k")), -10) << rate;
        EXPECT_EQ(d.ctl.frame_size, 0);
        EXPECT_EQ(d.ctl.frames_per_packet, 1);
        EXPECT_EQ(d.ctl.more_frames, 0);
    }
    for (int rate : {8000, 48000}) {
        Decoder d(rate);
        EXPECT_EQ(d.decode(first_packet("speech_swb_20ms_40k")), 0) << rate;
        EXPECT_EQ(d.n, rate / 50);
    }
}

TEST(SilkDecoder, DeliversUnresampledFramesAtTheInternalRate) {
    struct Case {
        const char *vector;
        int rate;
    } cases[] = {{"speech_nb_100ms_6k", 8000},
                 {"speech_mb_40ms_14k", 12000},
                 {"loud_speech_wb_20ms_30k", 16000},
                 {"speech_swb_20ms_40k", 24000}};
    for (const Case &c : cases) {
        Decoder d(c.rate);
        EXPECT_EQ(d.decode(first_packet(c.vector)), 0) << c.vector;
        EXPECT_EQ(d.n, c.rate / 50) << c.vector;
        EXPECT_EQ(d.ctl.frame_size, c.rate / 50);
    }
}

TEST(SilkDecoder, Internal16kHzAt24000Gives480Samples) {
    Decoder d(24000);
    EXPECT_EQ(d.decode(first_packet("loud_speech_wb_20ms_30k")), 0);
    EXPECT_EQ(d.n, 480);
    EXPECT_EQ(d.ctl.frame_size, 480);
}

TEST(SilkDecoder, OutputRateChangesSetTheResamplerUpAgain) {
    // The stream runs at 24 kHz inside; each output rate gives its own
    // frame size from the call where it changes.
    std::vector<uint8_t> s = vector_stream("speech_swb_20ms_40k");
    std::vector<std::pair<size_t, int>> packets;
    ASSERT_TRUE(lumi_tools::silk_split_packets(s, &packets));
    Decoder d(16000);
    const int rates[] = {16000, 48000, 24000, 8000, 7999, 44100};
    for (size_t i = 0; i < packets.size() && i < 30; ++i) {
        d.ctl.api_sample_rate = rates[(i / 5) % 6];
        std::vector<uint8_t> p(s.begin() + static_cast<long>(packets[i].first),
                               s.begin() + static_cast<long>(packets[i].first) + packets[i].second);
        const int r = d.decode(p);
        if (d.ctl.api_sample_rate == 7999) {
            EXPECT_EQ(r, -10);
            continue;
        }
        ASSERT_EQ(r, 0) << i;
        EXPECT_EQ(d.n, d.ctl.api_sample_rate / 50);
        EXPECT_EQ(d.ctl.frame_size, d.ctl.api_sample_rate / 50);
    }
}

TEST(SilkDecoder, TrailingBitsThatAreNotOnesMakeTheFrameBad) {
    // A composed frame padded so that its last used byte has trailing bits.
    std::vector<uint8_t> p = first_packet("speech_swb_20ms_40k");
    Decoder ok(24000);
    ASSERT_EQ(ok.decode(p), 0);
    // Truncating the packet leaves too few bytes.
    std::vector<uint8_t> cut(p.begin(), p.begin() + 12);
    Decoder d(24000);
    EXPECT_EQ(d.decode(cut), -12);
    // Clearing every trailing bit of the last byte breaks the end check.
    std::vector<uint8_t> cleared = p;
    cleared.back() = 0;
    Decoder e(24000);
    EXPECT_EQ(e.decode(cleared), -12);
}

TEST(SilkDecoder, EmptyAndNegativePayloadsAreBadFrames) {
    Decoder d(24000);
    EXPECT_EQ(d.decode({}), -12);
    Decoder e(24000);
    int16_t out[lumi::silk::kMaxFrameOut];
    int16_t n = 0;
    uint8_t byte = 0;
    int32_t size = 0;
    silk_decoder_size(&size);
    std::vector<uint8_t> st(static_cast<size_t>(size));
    silk_decoder_reset(st.data());
    silk_decoder_control ctl{24000, 0, 1, 0, 0};
    EXPECT_EQ(silk_decode(st.data(), &ctl, 0, &byte, -1, out, &n), -11);
}

TEST(SilkDecoder, BadFirstFrameWhileTheResamplerIsSetUpStillFails) {
    std::vector<uint8_t> p = first_packet("speech_swb_20ms_40k");
    p.resize(10);
    for (int rate : {8000, 16000, 44100, 48000}) {
        Decoder d(rate);
        EXPECT_EQ(d.decode(p), -12) << rate;
        EXPECT_EQ(d.ctl.more_frames, 0);
    }
    std::vector<uint8_t> big(1025, 0);
    Decoder d(16000);
    EXPECT_EQ(d.decode(big), -11);
}

TEST(SilkDecoder, ComposedFramesDecodeAndCountFrames) {
    SilkComposedFrame a;
    a.rate_index = 2;  // 16 kHz
    a.termination = 1;
    SilkComposedFrame b = a;
    b.termination = 0;
    b.block_pulses = 3;
    std::vector<uint8_t> p = silk_compose_packet({a, b});
    p.push_back(0);  // bytes left after the frames
    Decoder d(16000);
    ASSERT_EQ(d.decode(p), 0);
    EXPECT_EQ(d.n, 320);
    EXPECT_EQ(d.ctl.more_frames, 1);
    EXPECT_EQ(d.ctl.frames_per_packet, 0);  // previous packet's count until this one ends
    ASSERT_EQ(d.decode(p), 0);
    EXPECT_EQ(d.ctl.more_frames, 0);
    EXPECT_EQ(d.ctl.frames_per_packet, 2);
}

TEST(SilkDecoder, TerminationSymbolsEndPacketsAndSetTheRedundancyOffset) {
    struct Case {
        int frames;     // frames coded, all but the last with termination 1
        int last_term;  // termination of the last frame
        int calls;      // decode calls until more_frames is 0
        int fec_offset;
    } cases[] = {
        {6, 1, 5, 0},  // a sixth frame is never read
        {2, 2, 2, 1},  // redundancy one packet back, its bytes left unread
        {3, 3, 3, 2},  // two packets back
        {1, 0, 1, 0},
    };
    for (const Case &c : cases) {
        std::vector<SilkComposedFrame> frames(static_cast<size_t>(c.frames));
        for (auto &f : frames) f.termination = 1;
        frames.back().termination = c.last_term;
        std::vector<uint8_t> p = silk_compose_packet(frames);
        p.insert(p.end(), 20, 0x5C);  // redundancy or filler
        Decoder d(24000);
        int calls = 0;
        do {
            ASSERT_EQ(d.decode(p), 0);
            ++calls;
        } while (d.ctl.more_frames && calls < 10);
        EXPECT_EQ(calls, c.calls) << c.frames;
        EXPECT_EQ(d.ctl.frames_per_packet, c.calls);
        EXPECT_EQ(d.ctl.fec_offset, c.fec_offset);
    }
}

TEST(SilkDecoder, ZeroFrameThroughTheOutputFilterComesOutAsOnes) {
    std::vector<uint8_t> block(sizeof(lumi::silk::DecoderState));
    auto *st = reinterpret_cast<lumi::silk::DecoderState *>(block.data());
    silk_decoder_reset(st);
    std::vector<int16_t> x(480, 0);
    lumi::silk::output_filter(st, x.data(), 480);
    for (int16_t v : x) ASSERT_EQ(v, 1);
}

TEST(SilkDecoder, GainIndicesBeyondTheCapAndBelowZero) {
    using lumi::silk::gain_from_index;
    EXPECT_EQ(gain_from_index(0), 1 << 17);                  // log gain 2176: 2.0 in Q16
    EXPECT_EQ(gain_from_index(200), gain_from_index(1000));  // log gain capped at 3967
    EXPECT_LT(gain_from_index(63), gain_from_index(200));
    EXPECT_EQ(gain_from_index(-81), 0);  // negative log gain
    EXPECT_GT(gain_from_index(-80), 0);
}

TEST(SilkDecoder, FirstFrameAfterResetIgnoresTheInterpolationFactor) {
    // With the interpolation factor ignored, a frame coded with factor 0 is
    // decoded exactly like the same frame coded with factor 4.
    SilkComposedFrame f;
    f.rate_index = 2;
    f.symbol = 0;  // voiced
    f.block_pulses = 2;
    f.interp = 0;
    SilkComposedFrame g = f;
    g.interp = 4;
    Decoder d1(16000), d2(16000);
    ASSERT_EQ(d1.decode(silk_compose_packet({f})), 0);
    ASSERT_EQ(d2.decode(silk_compose_packet({g})), 0);
    EXPECT_EQ(std::vector<int16_t>(d1.out, d1.out + d1.n),
              std::vector<int16_t>(d2.out, d2.out + d2.n));
    // On a later frame the factor counts.
    ASSERT_EQ(d1.decode(silk_compose_packet({f})), 0);
    ASSERT_EQ(d2.decode(silk_compose_packet({g})), 0);
    EXPECT_NE(std::vector<int16_t>(d1.out, d1.out + d1.n),
              std::vector<int16_t>(d2.out, d2.out + d2.n));
}

TEST(SilkDecoder, PitchLagReachingBeforeTheHistoryIsABadFrame) {
    // At 12 kHz a lag index of 191 or more (here 192) with a positive contour offset
    // would start the long-term rebuild before the output history.
    SilkComposedFrame f;
    f.rate_index = 1;
    f.symbol = 0;
    f.lag_index = 192;
    f.contour = 33;  // +8 on subframe 0
    Decoder d(12000);
    EXPECT_EQ(d.decode(silk_compose_packet({f})), -12);
    EXPECT_EQ(d.ctl.more_frames, 0);
    f.contour = 0;  // -9 on subframe 0: the same lag index fits
    Decoder e(12000);
    EXPECT_EQ(e.decode(silk_compose_packet({f})), 0);
}

TEST(SilkDecoder, PacketsOfEveryLengthStayInsideThePayloadCopy) {
    // Random payloads up to the largest length: the decoder reads at most
    // four bytes past the payload, all inside its copy buffer.
    std::mt19937 rng(7);
    Decoder d(48000);
    for (int len : {0, 1, 3, 4, 5, 100, 1023, 1024}) {
        std::vector<uint8_t> p(static_cast<size_t>(len));
        for (auto &b : p) b = static_cast<uint8_t>(rng());
        int guard = 0;
        do {
            const int r = d.decode(p);
            EXPECT_TRUE(r == 0 || r == -12) << r;
        } while (d.ctl.more_frames && ++guard < 10);
        EXPECT_LT(guard, 5);
    }
}

TEST(SilkDecoder, LostFrameIsSilenceAndEndsThePacket) {
    SilkComposedFrame a;
    a.rate_index = 3;
    a.termination = 1;
    SilkComposedFrame b = a;
    b.termination = 0;
    std::vector<uint8_t> p = silk_compose_packet({a, b});
    p.push_back(0);
    int32_t size = 0;
    silk_decoder_size(&size);
    std::vector<uint8_t> st(static_cast<size_t>(size));
    silk_decoder_reset(st.data());
    silk_decoder_control ctl{24000, 0, 1, 0, 0};
    int16_t out[lumi::silk::kMaxFrameOut];
    int16_t n = 0;
    ASSERT_EQ(silk_decode(st.data(), &ctl, 0, p.data(), static_cast<int32_t>(p.size()), out, &n),
              0);
    ASSERT_EQ(ctl.more_frames, 1);
    ASSERT_EQ(silk_decode(st.data(), &ctl, 1, p.data(), static_cast<int32_t>(p.size()), out, &n),
              0);
    EXPECT_EQ(ctl.more_frames, 0);
    EXPECT_EQ(n, 480);
    for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], 0);
}

TEST(SilkDecoder, StateSizeIsStable) {
    int32_t a = 0, b = 0;
    EXPECT_EQ(silk_decoder_size(&a), 0);
    EXPECT_EQ(silk_decoder_size(&b), 0);
    EXPECT_EQ(a, b);
    EXPECT_GT(a, 0);
}

}  // namespace
