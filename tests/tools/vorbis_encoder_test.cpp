// The unit encoder starts every unit from the state of a new stream: the
// packets of a unit do not depend on what the encoder coded before, on which
// encoder codes it, or on other encoders working on other threads.
#include "vorbis_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "voxdb_writer.h"

using lumi_tools::VorbisUnitEncoder;
using Packets = std::vector<std::vector<uint8_t>>;

namespace {

constexpr int kRate = 22050;

// Units of the kinds a voice holds, from one sample to the longest a frame
// table can count.
std::vector<std::vector<int16_t>> signals() {
    std::vector<std::vector<int16_t>> out;
    out.push_back({1234});
    out.push_back(std::vector<int16_t>(3000, 0));
    std::vector<int16_t> tone(4410), noise(12000), sweep(65535);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 220.0 * i / kRate));
    uint32_t x = 12345;
    for (int16_t &s : noise) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768);
    }
    for (size_t i = 0; i < sweep.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        sweep[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * (100 + 900 * t) * t));
    }
    out.push_back(tone);
    out.push_back(noise);
    out.push_back(sweep);
    return out;
}

Packets encode(VorbisUnitEncoder &enc, const std::vector<int16_t> &s) {
    Packets p;
    EXPECT_TRUE(enc.encode(s.data(), s.size(), &p)) << enc.error();
    EXPECT_FALSE(p.empty());
    return p;
}

// Each signal coded by an encoder of its own, which has coded nothing before.
std::vector<Packets> first_codings(const std::vector<std::vector<int16_t>> &in) {
    std::vector<Packets> out;
    for (const auto &s : in) {
        VorbisUnitEncoder enc(kRate, 0.2f, 65535);
        EXPECT_TRUE(enc.ok()) << enc.error();
        out.push_back(encode(enc, s));
    }
    return out;
}

TEST(VorbisUnitEncoder, UnitsCodeAlikeWhateverWasCodedBefore) {
    const auto in = signals();
    const std::vector<Packets> want = first_codings(in);
    VorbisUnitEncoder enc(kRate, 0.2f, 65535);
    ASSERT_TRUE(enc.ok()) << enc.error();
    for (int round = 0; round < 2; ++round)
        for (size_t k = 0; k < in.size(); ++k) {
            // Forwards, then backwards: every unit follows different ones.
            const size_t i = round == 0 ? k : in.size() - 1 - k;
            EXPECT_EQ(encode(enc, in[i]), want[i]) << "signal " << i << ", round " << round;
        }
    VorbisUnitEncoder other(kRate, 0.2f, 65535);
    EXPECT_EQ(other.headers(), enc.headers());
}

TEST(VorbisUnitEncoder, EncodersOnSeveralThreadsAgree) {
    const auto in = signals();
    const std::vector<Packets> want = first_codings(in);
    constexpr int kThreads = 4;
    std::vector<std::vector<Packets>> got(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            VorbisUnitEncoder enc(kRate, 0.2f, 65535);
            for (int round = 0; round < 2; ++round)
                for (size_t k = 0; k < in.size(); ++k) {
                    Packets p;
                    enc.encode(in[(k + t) % in.size()].data(), in[(k + t) % in.size()].size(), &p);
                    if (round == 1) got[t].push_back(std::move(p));
                }
        });
    for (std::thread &th : pool) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < in.size(); ++k)
            EXPECT_EQ(got[t][k], want[(k + t) % in.size()]) << "thread " << t << ", unit " << k;
}

TEST(VorbisUnitEncoder, AFailedUnitLeavesTheNextOneIntact) {
    const auto in = signals();
    const std::vector<Packets> want = first_codings(in);
    // Full-scale noise gives packets longer than 20 bytes.
    VorbisUnitEncoder enc(kRate, 0.2f, 20);
    ASSERT_TRUE(enc.ok()) << enc.error();
    Packets p;
    EXPECT_FALSE(enc.encode(in[3].data(), in[3].size(), &p));
    EXPECT_TRUE(p.empty());
    EXPECT_NE(enc.error().find("longer than 20"), std::string::npos) << enc.error();
    // Silence stays within the bound, and codes as from a new encoder.
    VorbisUnitEncoder wide(kRate, 0.2f, 65535);
    Packets silence = encode(wide, in[1]);
    size_t longest = 0;
    for (const auto &q : silence) longest = std::max(longest, q.size());
    ASSERT_LE(longest, 20u);
    EXPECT_TRUE(enc.encode(in[1].data(), in[1].size(), &p)) << enc.error();
    EXPECT_EQ(p, want[1]);
}

}  // namespace

namespace {

// Decodes a unit record of coding 8 through the plug-in's decoder, with the
// set-up of the encoder that coded it; the samples of the track.
std::vector<int16_t> decode_record(const VorbisUnitEncoder &enc, const std::vector<uint8_t> &rec) {
    const std::vector<uint8_t> setup =
        lumi_tools::vorbis_setup_blob(enc.headers(), false, lumi_tools::kLumiChecksum);
    voxdb db{};
    db.sample_rate = kRate;
    db.audio_setup = setup.data();
    db.audio_setup_size = setup.size();
    unit_audio_context ctx{&db, nullptr, nullptr};
    std::vector<int16_t> out;
    if (lumi::vorbis_unit_init(&ctx) != 1) return out;
    std::vector<uint16_t> words(rec.size() / 2 + 1);
    std::memcpy(words.data(), rec.data(), rec.size());
    track *t = lumi::vorbis_unit_track(&ctx, words.data(), static_cast<int32_t>(rec.size()));
    for (int32_t f = 0; t && f < t->num_frames; ++f)
        out.insert(out.end(), t->frames[f], t->frames[f] + lumi::track_frame_length(t, f));
    lumi::track_delete(t);
    lumi::vorbis_unit_free(&ctx);
    return out;
}

}  // namespace

// Settings beyond the quality change the packets (they take effect), and a
// unit coded with them still decodes to the length of its frame table.
TEST(VorbisUnitEncoder, TuningChangesThePacketsNotTheLength) {
    const auto in = signals();
    // Glottal-like pulses every 10 ms over the sweep: transients for short
    // blocks, and high partials for the lowpass.
    std::vector<int16_t> speechy = in[4];
    for (size_t i = 0; i < speechy.size(); i += kRate / 100) speechy[i] = 30000;
    const std::vector<uint16_t> frames = {1000, 30000, static_cast<uint16_t>(speechy.size())};
    VorbisUnitEncoder plain(kRate, 0.6f, 65535);
    const Packets usual = encode(plain, speechy);
    struct Case {
        const char *what;
        lumi_tools::VorbisTuning tuning;
    } cases[] = {
        {"impulse bias -15 dB", {-15.0, lumi_tools::VorbisTuning::kUnset}},
        {"lowpass 4 kHz", {lumi_tools::VorbisTuning::kUnset, 4.0}},
        {"both", {-15.0, 4.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VorbisUnitEncoder enc(kRate, 0.6f, 65535, c.tuning);
        ASSERT_TRUE(enc.ok()) << enc.error();
        EXPECT_TRUE(encode(enc, speechy) != usual);
        for (const auto &s : {in[0], in[2], speechy}) {
            std::vector<uint16_t> ends = {static_cast<uint16_t>(s.size())};
            if (s.size() == speechy.size()) ends = frames;
            std::vector<uint8_t> rec;
            std::string error;
            ASSERT_TRUE(lumi_tools::vorbis_unit_audio(enc, 8, 0, ends, s, &rec, &error)) << error;
            EXPECT_EQ(decode_record(enc, rec).size(), s.size());
        }
    }
}
