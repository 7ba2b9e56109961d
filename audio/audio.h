// Unit audio decoding: the slots that each audio coding fills in the
// database object, the track operations, the unmasking routine and the
// decoders of each coding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lumi/audio.h"
#include "lumi/voxdb.h"

namespace lumi {

// ---- slots ------------------------------------------------------------------
struct unit_audio_slots {
    int coding;
    audio_init_fn init;
    audio_free_fn free;
    audio_track_fn track;
    audio_samples_fn samples;
};

// The slots of an audio coding, or null for a coding that is not known.
const unit_audio_slots *unit_audio_slots_for(int coding);

// Deletes a decoder context as the synthesis state record's delete does:
// releases its decoder state through the database's audio_free_func (when that
// slot is set), closes its handle (when not null) and frees it. Null does nothing.
void unit_audio_context_delete(unit_audio_context *ctx);

// ---- tracks -----------------------------------------------------------------
track *track_new();
void track_delete(track *t);  // frees the frames, both arrays and the record
void track_resize(track *t, int32_t n);
void track_set_frame_length(track *t, int32_t i, int32_t n);
int32_t track_frame_length(const track *t, int32_t i);
int32_t track_frame_start(const track *t, int32_t i);

// Reads a unit frame table (u16 count N, then N cumulative u16 frame ends).
inline uint16_t unit_frame_count(const uint16_t *unit) {
    const uint8_t *b = reinterpret_cast<const uint8_t *>(unit);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint16_t unit_frame_word(const uint16_t *unit, size_t i) {
    const uint8_t *b = reinterpret_cast<const uint8_t *>(unit) + 2 * i;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
// A track of the table's N frames whose samples come from a buffer that
// holds the unit's samples in order.
track *track_from_frame_table(const uint16_t *unit, const int16_t *samples);

// ---- masking ----------------------------------------------------------------
// Masks or unmasks len bytes in place with the 8-byte window whose bytes 0 to
// 3 hold the key; bytes 4 to 7 are rewritten. Its own inverse.
void unit_audio_unmask(uint8_t window[8], uint8_t *buf, size_t len);
// Sets window bytes 0 to 3 from a checksum, least significant byte first.
void unit_audio_mask_key(uint8_t window[8], int32_t checksum);

// ---- codings ----------------------------------------------------------------
// Coding 2: raw 16-bit samples after the frame table.
track *raw_unit_track(unit_audio_context *ctx, const uint16_t *unit, int32_t nbytes);

// Codings 8 and 12: Vorbis packets.
int vorbis_unit_init(unit_audio_context *ctx);
int masked_vorbis_unit_init(unit_audio_context *ctx);
void vorbis_unit_free(unit_audio_context *ctx);
track *vorbis_unit_track(unit_audio_context *ctx, const uint16_t *unit, int32_t nbytes);
int masked_vorbis_unit_samples(unit_audio_context *ctx, const uint8_t *data, uint32_t nbytes,
                               uint32_t skip, int16_t *out, uint64_t nsamples);
// Coding 14: masked SILK packets (audio/silk_units.cpp).
int silk_unit_init(unit_audio_context *ctx);
void silk_unit_free(unit_audio_context *ctx);
int silk_unit_samples(unit_audio_context *ctx, const uint8_t *data, uint32_t nbytes, uint32_t skip,
                      int16_t *out, uint64_t nsamples);
// Packets of a unit: each a length field of length_bytes bytes (2: u16
// little-endian, coding 8; 1: coding 12) and that many bytes. Reads the
// packet at *pos and moves past it. Returns 1 for a packet (*last set when
// it ends exactly at the end of the area, the end-of-stream packet), 0 at
// the end, -1 for a packet that runs past the end (nothing is read there).
struct unit_packet {
    const uint8_t *bytes;
    size_t len;
    bool last;
};
int next_unit_packet(const uint8_t *area, uint64_t a, uint64_t *pos, int length_bytes,
                     unit_packet *p);

// Decodes a coding-8 packet area of a bytes (its first 4 bytes are not
// read) into buffer, which holds t samples, with the Vorbis decoder state of
// a context. Returns -2 or -3 on failure, otherwise the number of samples
// missing from t (0 when the buffer is full).
int64_t decode_unit_packets(void *state, const uint8_t *area, uint64_t a, int16_t *buffer,
                            uint64_t t);
// The conversion of a decoder sample (24 fractional bits) to 16 bits.
inline int16_t vorbis_sample_to_int16(int32_t x) {
    int32_t s = x >> 9;
    if (s > 32767) return 32767;
    if (s < -32768) return -32768;
    return static_cast<int16_t>(s);
}
// The same over n samples.
void vorbis_samples_to_int16(const int32_t *in, int16_t *out, uint64_t n);

}  // namespace lumi
