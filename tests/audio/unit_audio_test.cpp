// Decoder slots per coding, tracks, the unmasking routine, raw units and
// the delete of a decoder context.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <numeric>

#include "audio/audio.h"
#include "core/val.h"
#include "support/voxdb_fixtures.h"
#include "voxdb/voxdb.h"

using namespace lumi;

using lumi_test::track_samples;

// A slot that a coding does not use is null, so callers have to look before calling. In these rows
// init and free come as a pair, and a coding offers either track or samples, not both.
TEST(UnitAudioSlots, EachCodingFillsItsSlots) {
    struct Case {
        int coding;
        bool init, free, track, samples;
    } cases[] = {
        {2, false, false, true, false},
        {8, true, true, true, false},
        {12, true, true, false, true},
    };
    for (const Case &c : cases) {
        const unit_audio_slots *s = unit_audio_slots_for(c.coding);
        // Has to be an ASSERT, since the pointer is dereferenced right below.
        ASSERT_NE(s, nullptr) << c.coding;
        EXPECT_EQ(s->init != nullptr, c.init) << c.coding;
        EXPECT_EQ(s->free != nullptr, c.free) << c.coding;
        EXPECT_EQ(s->track != nullptr, c.track) << c.coding;
        EXPECT_EQ(s->samples != nullptr, c.samples) << c.coding;
    }
    // Numbers without a decoder, negative ones included, give null instead of a default table.
    for (int other : {0, 1, 3, 7, 9, 13, 15, -2}) EXPECT_EQ(unit_audio_slots_for(other), nullptr);
}

// frame_ends holds running totals: ends 3 and 5 mean that frame 1 starts at 3 and is 2 long. The
// sample buffers are separate and are sized by track_set_frame_length.
TEST(Track, Operations) {
    track *t = track_new();
    EXPECT_EQ(t->num_frames, 0);
    EXPECT_EQ(t->reserved, 0);
    track_resize(t, 2);
    t->frame_ends[0] = 3;
    t->frame_ends[1] = 5;
    // Needed before samples are written: a frame added by track_resize has a null buffer until its
    // length is set.
    track_set_frame_length(t, 0, 3);
    track_set_frame_length(t, 1, 2);
    t->frames[0][2] = 7;
    EXPECT_EQ(track_frame_start(t, 0), 0);
    EXPECT_EQ(track_frame_start(t, 1), 3);
    EXPECT_EQ(track_frame_length(t, 0), 3);
    EXPECT_EQ(track_frame_length(t, 1), 2);
    // Growing keeps the first frames and zeroes the new entries.
    track_resize(t, 4);
    EXPECT_EQ(t->num_frames, 4);
    EXPECT_EQ(t->frame_ends[1], 5);
    EXPECT_EQ(t->frame_ends[3], 0);
    EXPECT_EQ(t->frames[3], nullptr);
    EXPECT_EQ(t->frames[0][2], 7);
    // A longer frame keeps its samples and zeroes the rest.
    track_set_frame_length(t, 0, 6);
    EXPECT_EQ(t->frames[0][2], 7);
    EXPECT_EQ(t->frames[0][5], 0);
    // Shrinking drops (and frees) the frames beyond.
    track_resize(t, 1);
    EXPECT_EQ(t->num_frames, 1);
    // Still 3 although the buffer was lengthened to 6: setting a frame's length leaves frame_ends
    // alone, so callers keep the two in step.
    EXPECT_EQ(t->frame_ends[0], 3);
    track_delete(t);
    track_delete(nullptr);
}

TEST(RawUnits, FramesFromTheTable) {
    std::vector<int16_t> samples(200);
    // Values run from -100 to 99 without a repeat, so a sample copied to the wrong place cannot
    // pass unnoticed.
    std::iota(samples.begin(), samples.end(), -100);
    struct Case {
        // Running ends, as in a track. {0, 50, 50, 200} describes lengths 0, 50, 0 and 150,
        // covering empty frames at the start and in the middle; {} is a unit with no frames.
        std::vector<uint16_t> ends;
    } cases[] = {{{}}, {{80, 200}}, {{0, 50, 50, 200}}};
    for (const Case &c : cases) {
        // The last end is also the total number of samples; back() must not be called on an empty
        // table.
        uint16_t total = c.ends.empty() ? 0 : c.ends.back();
        std::vector<int16_t> used(samples.begin(), samples.begin() + total);
        std::vector<uint8_t> rec = lumi_tools::raw_unit_record(c.ends, used);
        std::vector<uint16_t> words(rec.size() / 2);
        std::memcpy(words.data(), rec.data(), rec.size());
        // Null context and size 0: raw units need no decoder state, and the extent comes from the
        // table in the record.
        track *t = raw_unit_track(nullptr, words.data(), 0);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->num_frames, static_cast<int32_t>(c.ends.size()));
        for (size_t i = 0; i < c.ends.size(); i++) EXPECT_EQ(t->frame_ends[i], c.ends[i]);
        EXPECT_EQ(track_samples(t), used);
        if (c.ends.size() == 2) {
            EXPECT_EQ(track_frame_length(t, 0), 80);
            EXPECT_EQ(track_frame_length(t, 1), 120);
            // Frame 1 begins where frame 0 ended, at sample 80, whose value is -20.
            EXPECT_EQ(t->frames[1][0], samples[80]);
        }
        track_delete(t);
    }
}

TEST(RawUnits, ThroughTheLoadedDatabase) {
    std::string path = lumi_test::temp_dir("raw") + "/db";
    lumi_tools::VoxdbWriter w = lumi_test::complete_writer(2);
    lumi_tools::VoxdbUnit u;
    // Includes both 16-bit extremes, which would show any scaling or sign error on the way through
    // the file.
    std::vector<int16_t> s = {5, -6, 7, -8, 32767, -32768};
    u.audio = lumi_tools::raw_unit_record({2, 6}, s);
    w.add_diphone("a-t", {u});
    lumi_test::write_db(w, path);
    voxdb *db = voxdb_open(path.c_str());
    ASSERT_NE(db, nullptr);
    // The first entry of section4 starts with two 32-bit values, the offset and size of the audio
    // record. The offset counts from the start of the mapping, not from the section.
    const uint8_t *rec = static_cast<const uint8_t *>(db->section4);
    uint32_t off, size;
    std::memcpy(&off, rec, 4);
    std::memcpy(&size, rec + 4, 4);
    const uint8_t *base = static_cast<const uint8_t *>(db->mapping->start);
    track *t = db->audio_track_func(nullptr, reinterpret_cast<const uint16_t *>(base + off),
                                    static_cast<int32_t>(size));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(track_samples(t), s);
    track_delete(t);
    voxdb_close(db);
}

TEST(Unmask, WindowBytes) {
    const uint8_t key[4] = {0x11, 0x22, 0x44, 0x88};
    // Takes its argument by value, so the caller's input stays intact for the comparison. The
    // 32-bit key goes into the window low byte first: 0x88442211 becomes 11 22 44 88.
    auto masked = [&](std::vector<uint8_t> b) {
        uint8_t window[8] = {};
        unit_audio_mask_key(window, static_cast<int32_t>(0x88442211u));
        EXPECT_EQ(std::memcmp(window, key, 4), 0);
        unit_audio_unmask(window, b.data(), b.size());
        return b;
    };
    auto bytes = [](size_t n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(0xa0 + i);
        return b;
    };
    // Four bytes or fewer: every byte with the key.
    for (size_t n : {1u, 3u, 4u}) {
        // With three bytes, a0 a1 a2 become b1 83 e6; the fourth key byte goes unused.
        auto in = bytes(n), out = masked(in);
        for (size_t i = 0; i < n; i++) EXPECT_EQ(out[i], in[i] ^ key[i]) << n << " " << i;
    }
    // Multiple of four: bytes 4 to 7 of each group unchanged.
    {
        auto in = bytes(16), out = masked(in);
        for (size_t i = 0; i < 16; i++)
            EXPECT_EQ(out[i], i % 8 < 4 ? in[i] ^ key[i % 8] : in[i]) << i;
    }
    // Seven bytes: bytes 0 to 3 change, 4 to 6 (the tail) stay.
    {
        auto in = bytes(7), out = masked(in);
        for (size_t i = 0; i < 7; i++) EXPECT_EQ(out[i], i < 4 ? in[i] ^ key[i] : in[i]) << i;
    }
    // Thirteen bytes: 0-3 and 8-11 with the key, byte 4 with byte 12.
    {
        auto in = bytes(13), out = masked(in);
        for (size_t i = 0; i < 13; i++) {
            uint8_t want = in[i];
            if (i % 8 < 4 && i < 12) want = in[i] ^ key[i % 8];
            // Byte 12 itself stays as it was, which is what makes this step reversible: a4 ^ ac
            // gives 08, and 08 ^ ac gives a4 again.
            if (i == 4) want = in[4] ^ in[12];
            EXPECT_EQ(out[i], want) << i;
        }
    }
    // Its own inverse, for every length up to 40.
    for (size_t n = 0; n <= 40; n++) EXPECT_EQ(masked(masked(bytes(n))), bytes(n)) << n;
}

TEST(UnitAudioContext, DeleteReleasesStateAndClosesHandle) {
    // A coding-8 database whose free slot is observed through the state.
    static int freed;
    voxdb db{};
    db.audio_free_func = [](unit_audio_context *ctx) {
        freed++;
        mem_free(ctx->state);
    };
    auto *ctx = static_cast<unit_audio_context *>(mem_alloc(1, sizeof(unit_audio_context)));
    // The delete finds the free slot through ctx->db, so the database must outlive the context.
    ctx->db = &db;
    ctx->state = mem_alloc(1, 16);
    int fd = open("/dev/null", O_RDONLY);
    // Descriptor 0 would be stored as a null pointer and look like no handle, hence greater than 0
    // instead of not negative.
    ASSERT_GT(fd, 0);
    ctx->handle = reinterpret_cast<void *>(static_cast<intptr_t>(fd));
    unit_audio_context_delete(ctx);
    EXPECT_EQ(freed, 1);
    // F_GETFD fails on a descriptor that is no longer open. Nothing may open a file between the
    // delete and this check, or the number could be in use again.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
    // Raw coding: no free slot, no handle.
    ctx = static_cast<unit_audio_context *>(mem_alloc(1, sizeof(unit_audio_context)));
    // A null free slot must be skipped, not called; the counter staying at 1 shows that the
    // earlier function did not run again.
    db.audio_free_func = nullptr;
    ctx->db = &db;
    unit_audio_context_delete(ctx);
    unit_audio_context_delete(nullptr);
    EXPECT_EQ(freed, 1);
}
