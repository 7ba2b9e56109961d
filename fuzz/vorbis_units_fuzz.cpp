// Arbitrary bytes as the coded audio of a masked Vorbis unit (coding 12),
// decoded with a valid stream set-up. With LUMI_VORBIS_SEEDS=DIR set, the
// first run also writes a few real units into DIR as a starting corpus.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "test_signals.h"
#include "vorbis_encoder.h"
#include "voxdb_writer.h"

using namespace lumi;

namespace {

constexpr int kRate = 16000;
constexpr int32_t kChecksum = lumi_tools::kLumiChecksum;

struct Decoder {
    std::vector<uint8_t> setup;
    voxdb db{};
    unit_audio_context ctx{};
    Decoder() {
        lumi_tools::VorbisUnitEncoder enc(kRate);
        if (!enc.ok()) std::abort();
        setup = lumi_tools::vorbis_setup_blob(enc.headers(), true, kChecksum);
        db.checksum = kChecksum;
        db.sample_rate = kRate;
        db.audio_setup = setup.data();
        db.audio_setup_size = setup.size();
        ctx.db = &db;
        if (masked_vorbis_unit_init(&ctx) != 1) std::abort();
        if (const char *dir = std::getenv("LUMI_VORBIS_SEEDS")) {
            for (uint32_t seed = 1; seed <= 4; seed++) {
                std::vector<int16_t> s = lumi_tools::speech_like(400 * seed * seed, kRate, seed);
                std::vector<uint8_t> unit;
                lumi_tools::vorbis_unit_audio(enc, 12, kChecksum, {}, s, &unit);
                std::ofstream(std::string(dir) + "/unit" + std::to_string(seed), std::ios::binary)
                    .write(reinterpret_cast<const char *>(unit.data()),
                           static_cast<std::streamsize>(unit.size()));
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Decoder d;
    // The skip and the buffer length come from the size, so that the same
    // bytes are cut in different places.
    uint32_t skip = static_cast<uint32_t>(size * 37 % 3000);
    std::vector<int16_t> out(1 + size * 13 % 9000);
    masked_vorbis_unit_samples(&d.ctx, data, static_cast<uint32_t>(size), skip, out.data(),
                               out.size());
    return 0;
}
