// Coding 14: unit audio stored as masked SILK packets. Each unit is decoded
// by a freshly reset SILK decoder: packets (int16 little-endian length, then
// the masked payload) are unmasked in a copy and decoded frame by frame, the
// first skip samples dropped and the caller's buffer filled.
#include <cstring>

#include "audio/audio.h"
#include "audio/silk/decoder.h"
#include "core/val.h"
#include "lumi/silk.h"

namespace lumi {

namespace {

// The decoder's output rate for a database rate: 22050 Hz databases are
// decoded at 24000 Hz and their samples taken as they come.
int32_t silk_output_rate(int32_t sample_rate) { return sample_rate == 22050 ? 24000 : sample_rate; }

}  // namespace

int silk_unit_init(unit_audio_context *ctx) {
    if (!ctx || !ctx->db) return 0;
    auto *u = static_cast<silk_unit_decoder *>(mem_alloc(1, sizeof(silk_unit_decoder)));
    u->control.frames_per_packet = 1;
    u->control.api_sample_rate = silk_output_rate(ctx->db->sample_rate);
    int32_t size = 0;
    if (lumi::silk::silk_decoder_size(&size) != 0 || size <= 0) {
        mem_free(u);
        ctx->state = nullptr;
        return 0;
    }
    u->decoder = mem_alloc(1, size);
    unit_audio_mask_key(u->mask, ctx->db->checksum);
    ctx->state = u;
    return 1;
}

void silk_unit_free(unit_audio_context *ctx) {
    if (!ctx || !ctx->state) return;
    auto *u = static_cast<silk_unit_decoder *>(ctx->state);
    mem_free(u->decoder);
    mem_free(u);
}

int silk_unit_samples(unit_audio_context *ctx, const uint8_t *data, uint32_t nbytes, uint32_t skip,
                      int16_t *out, uint64_t nsamples) {
    if (!ctx || !ctx->state) return AUDIO_ERR_SETUP;
    auto *u = static_cast<silk_unit_decoder *>(ctx->state);
    if (lumi::silk::silk_decoder_reset(u->decoder) != 0) return AUDIO_ERR_SETUP;
    uint8_t packet[lumi::silk::kMaxPayload];
    int16_t frame[lumi::silk::kMaxFrameOut];
    uint64_t delivered = 0;
    for (uint64_t pos = 0; pos < nbytes;) {
        // A length that cannot be read, lies outside 0 to 1024 or runs past
        // the data is refused before anything is copied.
        if (nbytes - pos < 2) return AUDIO_ERR_PACKET;
        const int32_t len = static_cast<int16_t>(data[pos] | (data[pos + 1] << 8));
        if (len < 0 || len > lumi::silk::kMaxPayload) return AUDIO_ERR_PACKET;
        if (static_cast<uint64_t>(len) > nbytes - pos - 2) return AUDIO_ERR_PACKET;
        std::memcpy(packet, data + pos + 2, static_cast<size_t>(len));
        unit_audio_unmask(u->mask, packet, static_cast<size_t>(len));
        do {
            int16_t n = 0;
            if (lumi::silk::silk_decode(u->decoder, &u->control, 0, packet, len, frame, &n) != 0)
                return AUDIO_ERR_PACKET;
            const uint32_t got = n > 0 ? static_cast<uint32_t>(n) : 0;
            const uint32_t dropped = skip < got ? skip : got;
            skip -= dropped;
            uint64_t count = got - dropped;
            if (count > nsamples - delivered) count = nsamples - delivered;
            std::memcpy(out + delivered, frame + dropped, count * sizeof(int16_t));
            delivered += count;
        } while (u->control.more_frames);
        pos += 2 + static_cast<uint64_t>(len);
    }
    for (uint64_t i = delivered; i < nsamples; i++) out[i] = 0;
    return AUDIO_OK;
}

}  // namespace lumi
