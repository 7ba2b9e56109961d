// Decoding Vorbis units: samples per second through the two codings' slots,
// beside libvorbisidec alone decoding the same packets (restart, synthesis,
// block intake, output, consume), so the wrapper's overhead shows as a ratio.
// Encoding them too: starting an encoder, and one unit through a started one.
#include <benchmark/benchmark.h>
#include <tremor/ivorbiscodec.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "test_signals.h"
#include "vorbis_encoder.h"
#include "voxdb_writer.h"

using namespace lumi;

namespace {

constexpr int kRate = 16000;
// Material and the part benchmark store this count in a 16-bit frame table entry, so it must stay
// at or below 65535; a larger value would be cut by the cast.
constexpr size_t kUnitSamples = 4000;  // a quarter of a second, a long diphone
// One value serves both sides: Material writes the masked data with it, and Context hands it to
// the decoder as the database checksum.
constexpr int32_t kKey = lumi_tools::kLumiChecksum;

// One encoded unit packed for both codings, so every decoding benchmark works on the same packets.
// unit8 carries a frame table with a single entry of 4000 samples; unit12 is made from the packets
// and the key alone.
struct Material {
    std::vector<std::vector<uint8_t>> headers, packets;
    std::vector<uint8_t> setup8, setup12, unit8, unit12;
    Material() {
        lumi_tools::VorbisUnitEncoder enc(kRate);
        std::vector<int16_t> s = lumi_tools::speech_like(kUnitSamples, kRate, 3);
        if (!enc.ok() || !enc.encode(s.data(), s.size(), &packets)) std::abort();
        headers = enc.headers();
        setup8 = lumi_tools::vorbis_setup_blob(headers, false, kKey);
        setup12 = lumi_tools::vorbis_setup_blob(headers, true, kKey);
        unit8 = lumi_tools::vorbis_unit_record({static_cast<uint16_t>(kUnitSamples)}, packets);
        unit12 = lumi_tools::masked_vorbis_unit_data(packets, kKey);
    }
};

// Built on the first call, which each benchmark makes before its timed loop. The object then lives
// until the process ends, so pointers into its buffers stay valid.
const Material &material() {
    static Material m;
    return m;
}

// A minimal database with a decoder started on it. It keeps a pointer to the setup bytes, which
// must outlive it, and ctx.db points at its own db member, so a copied Context would still refer
// to the one it was copied from.
struct Context {
    voxdb db{};
    unit_audio_context ctx{};
    Context(const std::vector<uint8_t> &setup, bool masked) {
        db.checksum = kKey;
        db.sample_rate = kRate;
        db.audio_setup = setup.data();
        db.audio_setup_size = setup.size();
        ctx.db = &db;
        int ok = masked ? masked_vorbis_unit_init(&ctx) : vorbis_unit_init(&ctx);
        if (ok != 1) std::abort();
    }
    ~Context() { vorbis_unit_free(&ctx); }
};

void BM_Coding8_Track(benchmark::State &state) {
    const Material &m = material();
    Context c(m.setup8, false);
    // The record is bytes but the slot reads 16-bit words, so it is copied into aligned storage.
    // Half the size plus one leaves room for an odd last byte: 7 bytes take 4 words. The call
    // still passes the true byte count.
    std::vector<uint16_t> words(m.unit8.size() / 2 + 1);
    std::memcpy(words.data(), m.unit8.data(), m.unit8.size());
    for (auto _ : state) {
        track *t = vorbis_unit_track(&c.ctx, words.data(), static_cast<int32_t>(m.unit8.size()));
        benchmark::DoNotOptimize(t);
        track_delete(t);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUnitSamples));
}

// The same unit under a frame table of fewer samples (the argument, in
// percent of the unit), as the reference host asks for a unit that its
// joins read only in part: the decoder stops once it has them.
void BM_Coding8_TrackPart(benchmark::State &state) {
    const Material &m = material();
    Context c(m.setup8, false);
    // Multiplied as size_t before dividing, since 4000 * 100 does not fit in 16 bits. An argument
    // of 75 gives 3000 samples, and 100 gives the same table as unit8.
    const auto part = static_cast<uint16_t>(kUnitSamples * static_cast<size_t>(state.range(0)) / 100);
    const std::vector<uint8_t> unit = lumi_tools::vorbis_unit_record({part}, m.packets);
    std::vector<uint16_t> words(unit.size() / 2 + 1);
    std::memcpy(words.data(), unit.data(), unit.size());
    for (auto _ : state) {
        track *t = vorbis_unit_track(&c.ctx, words.data(), static_cast<int32_t>(unit.size()));
        if (!t) std::abort();
        benchmark::DoNotOptimize(t);
        track_delete(t);
    }
    // Counts only the samples asked for, so the rates for different arguments compare per sample
    // delivered.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * part));
}

void BM_Coding12_Samples(benchmark::State &state) {
    const Material &m = material();
    Context c(m.setup12, true);
    std::vector<int16_t> out(kUnitSamples);
    for (auto _ : state) {
        int r = masked_vorbis_unit_samples(&c.ctx, m.unit12.data(),
                                           static_cast<uint32_t>(m.unit12.size()), 0, out.data(),
                                           out.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUnitSamples));
}

// The library on its own: the same packets, already plain, no conversion
// beyond reading the output pointer.
void BM_LibraryAlone(benchmark::State &state) {
    const Material &m = material();
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    // The three headers must go in stream order, and the library accepts the first only when it is
    // flagged as the beginning of the stream.
    for (size_t i = 0; i < 3; i++) {
        ogg_packet op{};
        op.packet = const_cast<unsigned char *>(m.headers[i].data());
        op.bytes = static_cast<long>(m.headers[i].size());
        op.b_o_s = i == 0;
        if (vorbis_synthesis_headerin(&vi, &vc, &op) != 0) std::abort();
    }
    if (vorbis_synthesis_init(&vd, &vi) != 0) std::abort();
    int64_t total = 0;
    for (auto _ : state) {
        // Drops the overlap kept from the previous pass, so each iteration decodes the unit from a
        // fresh start.
        vorbis_synthesis_restart(&vd);
        vorbis_block vb;
        vorbis_block_init(&vd, &vb);
        for (size_t i = 0; i < m.packets.size(); i++) {
            ogg_packet op{};
            op.packet = const_cast<unsigned char *>(m.packets[i].data());
            op.bytes = static_cast<long>(m.packets[i].size());
            op.e_o_s = i + 1 == m.packets.size();
            // Only a packet that decoded is taken in. The first block yields no output, because
            // samples appear once two blocks overlap.
            if (vorbis_synthesis(&vb, &op) == 0) vorbis_synthesis_blockin(&vd, &vb);
            ogg_int32_t **pcm;
            int n;
            while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
                benchmark::DoNotOptimize(pcm[0][0]);
                total += n;
                // Without consuming the n samples, pcmout would report them again and the loop
                // would not end.
                vorbis_synthesis_read(&vd, n);
            }
        }
        vorbis_block_clear(&vb);
    }
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    // The decoder state refers to vi, so vi is cleared last.
    vorbis_info_clear(&vi);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUnitSamples));
    // Samples the library really gave out per pass, whereas the item rate assumes kUnitSamples.
    state.counters["decoded_per_unit"] =
        static_cast<double>(total) / static_cast<double>(state.iterations());
}

}  // namespace

void BM_EncoderStart(benchmark::State &state) {
    for (auto _ : state) {
        lumi_tools::VorbisUnitEncoder enc(kRate);
        if (!enc.ok()) std::abort();
        benchmark::DoNotOptimize(enc.headers().data());
    }
}

void BM_EncodeUnit(benchmark::State &state) {
    lumi_tools::VorbisUnitEncoder enc(kRate);
    // The same signal as in Material, so encoding and decoding times refer to the same unit.
    std::vector<int16_t> s = lumi_tools::speech_like(kUnitSamples, kRate, 3);
    std::vector<std::vector<uint8_t>> packets;
    for (auto _ : state) {
        if (!enc.encode(s.data(), s.size(), &packets)) std::abort();
        benchmark::DoNotOptimize(packets.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kUnitSamples));
}

BENCHMARK(BM_EncoderStart);
BENCHMARK(BM_EncodeUnit);
BENCHMARK(BM_Coding8_Track);
BENCHMARK(BM_Coding8_TrackPart)->Arg(100)->Arg(75)->Arg(50);
BENCHMARK(BM_Coding12_Samples);
BENCHMARK(BM_LibraryAlone);
