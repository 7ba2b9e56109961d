// Vorbis-coded units (coding 8, framed into a track) and masked Vorbis units
// (coding 12, decoded into the caller's buffer). The stream's three header
// packets are stored once, in the database's audio set-up section; each unit
// holds audio packets only, and every decode call restarts the stream so units
// decode independently.
#include <tremor/ivorbiscodec.h>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/audio.h"
#include "core/val.h"

namespace lumi {

namespace {

// Longest coding-12 packet: its length is one byte.
constexpr size_t kMaxMaskedPacket = 255;

struct vorbis_unit_decoder {
    vorbis_info info;
    vorbis_comment comment;  // filled by the comment header, not read afterwards
    vorbis_dsp_state dsp;
    uint8_t window[8];                 // coding 12: mask window, key in bytes 0 to 3
    uint8_t packet[kMaxMaskedPacket];  // coding 12: the unmasked copy of a packet
};

ogg_packet make_packet(const uint8_t *bytes, size_t n, bool bos, bool eos) {
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    // The library reads the bytes only; it never writes through this pointer.
    op.packet = const_cast<unsigned char *>(bytes);
    op.bytes = static_cast<long>(n);
    op.b_o_s = bos ? 1 : 0;
    op.e_o_s = eos ? 1 : 0;
    op.granulepos = 0;
    op.packetno = 0;
    return op;
}

uint16_t read_u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void release_decoder(vorbis_unit_decoder *d) {
    vorbis_dsp_clear(&d->dsp);
    vorbis_comment_clear(&d->comment);
    vorbis_info_clear(&d->info);
    mem_free(d);
}

// Reads the three header packets of a set-up blob of size bytes and starts
// the synthesis state. On failure everything is released and null returned.
vorbis_unit_decoder *start_decoder(vorbis_unit_decoder *d, const uint8_t *blob, uint64_t size) {
    uint64_t pos = 0;
    bool ok = true;
    for (int i = 0; ok && i < 3; i++) {
        // A blob shorter than its packets ends the set-up as a refused header.
        if (pos + 2 > size || pos + 2 + read_u16(blob + pos) > size) {
            ok = false;
            break;
        }
        uint16_t len = read_u16(blob + pos);
        ogg_packet op = make_packet(blob + pos + 2, len, i == 0, false);
        ok = vorbis_synthesis_headerin(&d->info, &d->comment, &op) == 0;
        pos += 2 + static_cast<uint64_t>(len);
    }
    if (ok) ok = vorbis_synthesis_init(&d->dsp, &d->info) == 0;
    if (!ok) {
        release_decoder(d);
        return nullptr;
    }
    return d;
}

vorbis_unit_decoder *new_decoder() {
    auto *d = static_cast<vorbis_unit_decoder *>(mem_alloc(1, sizeof(vorbis_unit_decoder)));
    vorbis_info_init(&d->info);
    vorbis_comment_init(&d->comment);
    return d;
}

// Delivers up to want samples of channel 0 to out, consuming everything ready.
// Returns the number delivered; *skip samples are dropped first.
uint64_t drain(vorbis_unit_decoder *d, uint32_t *skip, int16_t *out, uint64_t want) {
    uint64_t delivered = 0;
    ogg_int32_t **pcm = nullptr;
    int n;
    while ((n = vorbis_synthesis_pcmout(&d->dsp, &pcm)) > 0) {
        uint32_t dropped = *skip < static_cast<uint32_t>(n) ? *skip : static_cast<uint32_t>(n);
        *skip -= dropped;
        uint64_t count = static_cast<uint64_t>(n) - dropped;
        if (count > want - delivered) count = want - delivered;
        const ogg_int32_t *ch0 = pcm[0] + dropped;
        vorbis_samples_to_int16(ch0, out + delivered, count);
        delivered += count;
        vorbis_synthesis_read(&d->dsp, n);
    }
    return delivered;
}

}  // namespace

// Eight at a time where the processor has SSE2: the arithmetic shift and
// the saturating pack are the same shift and clamp to 16 bits.
void vorbis_samples_to_int16(const int32_t *in, int16_t *out, uint64_t n) {
    uint64_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i a =
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), 9);
        const __m128i b =
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 4)), 9);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < n; i++) out[i] = vorbis_sample_to_int16(in[i]);
}

int next_unit_packet(const uint8_t *area, uint64_t a, uint64_t *pos, int length_bytes,
                     unit_packet *p) {
    if (*pos >= a) return 0;
    uint64_t at = *pos + static_cast<uint64_t>(length_bytes);
    if (at > a) return -1;
    size_t len = length_bytes == 2 ? read_u16(area + *pos) : area[*pos];
    if (at + len > a) return -1;
    p->bytes = area + at;
    p->len = len;
    *pos = at + len;
    p->last = *pos == a;
    return 1;
}

int vorbis_unit_init(unit_audio_context *ctx) {
    if (!ctx || !ctx->db || !ctx->db->audio_setup) return 0;
    vorbis_unit_decoder *d =
        start_decoder(new_decoder(), static_cast<const uint8_t *>(ctx->db->audio_setup),
                      ctx->db->audio_setup_size);
    if (!d) return 0;
    ctx->state = d;
    return 1;
}

int masked_vorbis_unit_init(unit_audio_context *ctx) {
    if (!ctx || !ctx->db || !ctx->db->audio_setup) return 0;
    uint64_t size = ctx->db->audio_setup_size;
    auto *copy = static_cast<uint8_t *>(mem_alloc(static_cast<int64_t>(size), 1));
    std::memcpy(copy, ctx->db->audio_setup, size);
    vorbis_unit_decoder *d = new_decoder();
    unit_audio_mask_key(d->window, ctx->db->checksum);
    unit_audio_unmask(d->window, copy, size);
    d = start_decoder(d, copy, size);
    mem_free(copy);
    if (!d) return 0;
    ctx->state = d;
    return 1;
}

void vorbis_unit_free(unit_audio_context *ctx) {
    if (!ctx || !ctx->state) return;
    release_decoder(static_cast<vorbis_unit_decoder *>(ctx->state));
}

// Decodes a coding-8 packet area of a bytes (its first 4 bytes are not read)
// into buffer, which holds t samples. Returns -2 or -3 on failure, otherwise
// the number of samples missing from t.
int64_t decode_unit_packets(void *state, const uint8_t *area, uint64_t a, int16_t *buffer,
                            uint64_t t) {
    auto *d = static_cast<vorbis_unit_decoder *>(state);
    if (vorbis_synthesis_restart(&d->dsp) != 0) return AUDIO_ERR_RESTART;
    vorbis_block vb;
    std::memset(&vb, 0, sizeof vb);
    if (vorbis_block_init(&d->dsp, &vb) != 0) return AUDIO_ERR_SETUP;
    uint64_t delivered = 0;
    uint32_t no_skip = 0;
    uint64_t pos = 4;
    unit_packet p;
    // A packet running past the area ends it undecoded. Once the buffer is
    // full the rest is not decoded: its samples would be dropped, and a
    // packet that fails only matters through the sample count.
    while (delivered < t && next_unit_packet(area, a, &pos, 2, &p) == 1) {
        ogg_packet op = make_packet(p.bytes, p.len, false, p.last);
        // A packet that does not decode is passed over; only the sample
        // count decides whether the unit succeeds.
        if (vorbis_synthesis(&vb, &op) == 0) vorbis_synthesis_blockin(&d->dsp, &vb);
        delivered += drain(d, &no_skip, buffer + delivered, t - delivered);
    }
    vorbis_block_clear(&vb);
    return static_cast<int64_t>(t - delivered);
}

track *vorbis_unit_track(unit_audio_context *ctx, const uint16_t *unit, int32_t nbytes) {
    if (!ctx || !ctx->state || !unit) return nullptr;
    auto *d = static_cast<vorbis_unit_decoder *>(ctx->state);
    uint16_t n = unit_frame_count(unit);
    uint64_t t = unit_frame_word(unit, n);
    uint64_t table = 2 + 2 * static_cast<uint64_t>(n);
    if (nbytes < 0 || static_cast<uint64_t>(nbytes) < table) return nullptr;
    // Every sample is written before the buffer is read: the decoder fills
    // all t of them or the unit fails (and the buffer is freed unread).
    auto *buffer =
        static_cast<int16_t *>(mem_alloc_unset(static_cast<int64_t>(t), sizeof(int16_t)));
    const uint8_t *area = reinterpret_cast<const uint8_t *>(unit) + table;
    int64_t missing =
        decode_unit_packets(d, area, static_cast<uint64_t>(nbytes) - table, buffer, t);
    if (missing != 0) {
        mem_free(buffer);
        return nullptr;
    }
    if (n == 1) {
        // One frame is the whole buffer: the track takes it instead of a copy.
        track *result = track_new();
        track_resize(result, 1);
        result->frame_ends[0] = static_cast<int32_t>(t);
        result->frames[0] = buffer;
        return result;
    }
    track *result = track_from_frame_table(unit, buffer);
    mem_free(buffer);
    return result;
}

int masked_vorbis_unit_samples(unit_audio_context *ctx, const uint8_t *data, uint32_t nbytes,
                               uint32_t skip, int16_t *out, uint64_t nsamples) {
    if (!ctx || !ctx->state) return AUDIO_ERR_SETUP;
    auto *d = static_cast<vorbis_unit_decoder *>(ctx->state);
    if (vorbis_synthesis_restart(&d->dsp) != 0) return AUDIO_ERR_RESTART;
    vorbis_block vb;
    std::memset(&vb, 0, sizeof vb);
    if (vorbis_block_init(&d->dsp, &vb) != 0) return AUDIO_ERR_SETUP;
    uint64_t delivered = 0;
    int result = AUDIO_OK;
    uint64_t pos = 0;
    unit_packet p;
    int more;
    while ((more = next_unit_packet(data, nbytes, &pos, 1, &p)) == 1) {
        std::memcpy(d->packet, p.bytes, p.len);
        unit_audio_unmask(d->window, d->packet, p.len);
        ogg_packet op = make_packet(d->packet, p.len, false, p.last);
        if (vorbis_synthesis(&vb, &op) != 0) {
            result = AUDIO_ERR_PACKET;
            break;
        }
        if (vorbis_synthesis_blockin(&d->dsp, &vb) != 0) {
            result = AUDIO_ERR_BLOCK;
            break;
        }
        delivered += drain(d, &skip, out + delivered, nsamples - delivered);
    }
    // A packet running past the data cannot be decoded.
    if (more < 0) result = AUDIO_ERR_PACKET;
    vorbis_block_clear(&vb);
    if (result != AUDIO_OK) return result;
    for (uint64_t i = delivered; i < nsamples; i++) out[i] = 0;
    return AUDIO_OK;
}

}  // namespace lumi
