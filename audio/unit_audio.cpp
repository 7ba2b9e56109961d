// The audio slots of each coding, decoder contexts, tracks, the unmasking
// routine and raw 16-bit units.
#include <unistd.h>

#include <cstring>

#include "audio/audio.h"
#include "core/val.h"

namespace lumi {

// One row per audio coding: the loader fills the database's four slots from
// the row of the file's coding. A coding without a row is rejected.
static const unit_audio_slots kSlots[] = {
    {AUDIO_CODING_RAW, nullptr, nullptr, raw_unit_track, nullptr},
    {AUDIO_CODING_VORBIS, vorbis_unit_init, vorbis_unit_free, vorbis_unit_track, nullptr},
    {AUDIO_CODING_MASKED_VORBIS, masked_vorbis_unit_init, vorbis_unit_free, nullptr,
     masked_vorbis_unit_samples},
    {AUDIO_CODING_MASKED_SILK, silk_unit_init, silk_unit_free, nullptr, silk_unit_samples},
};

const unit_audio_slots *unit_audio_slots_for(int coding) {
    for (const unit_audio_slots &s : kSlots)
        if (s.coding == coding) return &s;
    return nullptr;
}

void unit_audio_context_delete(unit_audio_context *ctx) {
    if (!ctx) return;
    if (ctx->db && ctx->db->audio_free_func) ctx->db->audio_free_func(ctx);
    if (ctx->handle) close(static_cast<int>(reinterpret_cast<intptr_t>(ctx->handle)));
    mem_free(ctx);
}

// ---- tracks -----------------------------------------------------------------
track *track_new() { return static_cast<track *>(mem_alloc(1, sizeof(track))); }

void track_delete(track *t) {
    if (!t) return;
    for (int32_t i = 0; i < t->num_frames; i++) mem_free(t->frames[i]);
    mem_free(t->frames);
    mem_free(t->frame_ends);
    mem_free(t);
}

void track_resize(track *t, int32_t n) {
    if (n < 0) n = 0;
    int32_t keep = n < t->num_frames ? n : t->num_frames;
    int32_t *ends = static_cast<int32_t *>(mem_alloc(n, sizeof(int32_t)));
    int16_t **frames = static_cast<int16_t **>(mem_alloc(n, sizeof(int16_t *)));
    if (keep > 0) {
        std::memcpy(ends, t->frame_ends, keep * sizeof(int32_t));
        std::memcpy(frames, t->frames, keep * sizeof(int16_t *));
    }
    // Frames beyond the new count go with the old arrays.
    for (int32_t i = keep; i < t->num_frames; i++) mem_free(t->frames[i]);
    mem_free(t->frame_ends);
    mem_free(t->frames);
    t->frame_ends = ends;
    t->frames = frames;
    t->num_frames = n;
}

void track_set_frame_length(track *t, int32_t i, int32_t n) {
    t->frames[i] = static_cast<int16_t *>(mem_realloc(t->frames[i], n, sizeof(int16_t)));
}

int32_t track_frame_start(const track *t, int32_t i) { return i == 0 ? 0 : t->frame_ends[i - 1]; }

int32_t track_frame_length(const track *t, int32_t i) {
    return t->frame_ends[i] - track_frame_start(t, i);
}

track *track_from_frame_table(const uint16_t *unit, const int16_t *samples) {
    int32_t n = unit_frame_count(unit);
    track *t = track_new();
    track_resize(t, n);
    for (int32_t i = 0; i < n; i++) {
        t->frame_ends[i] = unit_frame_word(unit, 1 + i);
        int32_t len = track_frame_length(t, i);
        track_set_frame_length(t, i, len);
        if (len > 0)
            std::memcpy(t->frames[i], samples + track_frame_start(t, i), len * sizeof(int16_t));
    }
    return t;
}

// ---- masking ----------------------------------------------------------------
void unit_audio_mask_key(uint8_t window[8], int32_t checksum) {
    uint32_t k = static_cast<uint32_t>(checksum);
    for (int i = 0; i < 4; i++) window[i] = static_cast<uint8_t>(k >> (8 * i));
}

void unit_audio_unmask(uint8_t window[8], uint8_t *buf, size_t len) {
    size_t tail = 0;
    if (len > 4 && len % 4 != 0) tail = len % 4;
    // The tail bytes stand in for window bytes 4 to 3 + tail; the rest is 0.
    for (size_t j = 0; j < 4; j++) window[4 + j] = j < tail ? buf[len - tail + j] : 0;
    for (size_t j = 0; j < len - tail; j++) buf[j] ^= window[j % 8];
}

// ---- coding 2 -----------------------------------------------------------------
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "unit samples are read in place");
track *raw_unit_track(unit_audio_context *, const uint16_t *unit, int32_t) {
    uint16_t n = unit_frame_count(unit);
    // The samples follow the table, little-endian; on this little-endian
    // platform they are read in place (the copy into frames is the only one).
    const int16_t *samples = reinterpret_cast<const int16_t *>(unit + 1 + n);
    return track_from_frame_table(unit, samples);
}

}  // namespace lumi
