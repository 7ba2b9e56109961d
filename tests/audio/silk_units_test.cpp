// SILK-coded units (coding 14): set-up, release and decoding through the
// unit audio slots, with per-packet unmasking, skip and nsamples.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio.h"
#include "lumi/silk.h"
#include "silk_stream.h"
#include "support/files.h"
#include "support/voxdb_fixtures.h"
#include "voxdb/voxdb.h"
#include "voxdb_reader.h"

using namespace lumi;

namespace {

// Feeds length-prefixed SILK packets, masked with a key, through the function slots that decode a
// unit's audio, and compares the samples with stored PCM. The fixture makes a bare database record
// holding only a sample rate and this checksum, lets the init slot build the decoder state in the
// context, and releases it at the end. The checksum is the mask key, so streams must be masked
// with the value the database carries. The last test takes the same path through a database file
// written to disk.
constexpr int32_t kChecksum = 0x5A17C0DE;

std::vector<uint8_t> read_vector(const std::string &file) {
    return lumi_test::file_bytes(std::string(LUMI_SOURCE_DIR) + "/tests/data/silk/" + file);
}

std::vector<int16_t> read_pcm(const std::string &file) {
    std::vector<uint8_t> b = read_vector(file);
    std::vector<int16_t> s(b.size() / 2);
    // Samples are stored low byte first: the bytes 0x34 0x12 give 0x1234.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

// Masks every packet of a stream with the database key.
std::vector<uint8_t> mask_stream(std::vector<uint8_t> s, int32_t key) {
    // Each pair is the offset and length of a payload, so the two length bytes in front of it stay
    // unmasked and the decoder can still walk the stream.
    std::vector<std::pair<size_t, int>> packets;
    EXPECT_TRUE(lumi_tools::silk_split_packets(s, &packets));
    uint8_t window[8] = {};
    unit_audio_mask_key(window, key);
    // Masking and unmasking are the same operation, so the unmask function serves to prepare the
    // data too.
    for (const auto &p : packets)
        unit_audio_unmask(window, s.data() + p.first, static_cast<size_t>(p.second));
    return s;
}

// One packet in the unit layout.
std::vector<uint8_t> packet_bytes(const std::vector<uint8_t> &payload) {
    // The length goes in front in two bytes, low byte first: 1025 is 0x0401 and becomes 0x01,
    // 0x04. The payload is left unmasked.
    std::vector<uint8_t> s = {static_cast<uint8_t>(payload.size() & 0xFF),
                              static_cast<uint8_t>((payload.size() >> 8) & 0xFF)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// Each test calls open() before decode(), which uses the slot and the context that open() fills.
class SilkUnits : public ::testing::Test {
   protected:
    // An ASSERT that fails in here leaves only this function, not the test that called it. The
    // context keeps a pointer to db_, so db_ has to stay in place until the state is released.
    void open(int32_t sample_rate) {
        db_ = voxdb{};
        db_.sample_rate = sample_rate;
        db_.checksum = kChecksum;
        const unit_audio_slots *slots = unit_audio_slots_for(AUDIO_CODING_MASKED_SILK);
        ASSERT_NE(slots, nullptr);
        ASSERT_EQ(slots->track, nullptr);
        samples_ = slots->samples;
        // Stored before init runs, so TearDown also releases the context when a later check fails.
        free_ = slots->free;
        ctx_ = unit_audio_context{&db_, nullptr, nullptr};
        ASSERT_EQ(slots->init(&ctx_), 1);
        ASSERT_NE(ctx_.state, nullptr);
    }
    void TearDown() override {
        // Null when the test never opened a unit or has already released it.
        if (free_) free_(&ctx_);
    }
    int decode(const std::vector<uint8_t> &data, uint32_t skip, std::vector<int16_t> *out) {
        // The size of out is the number of samples asked for, so callers choose the length by
        // sizing the vector.
        return samples_(&ctx_, data.data(), static_cast<uint32_t>(data.size()), skip, out->data(),
                        out->size());
    }
    voxdb db_{};
    unit_audio_context ctx_{};
    audio_samples_fn samples_ = nullptr;
    audio_free_fn free_ = nullptr;
};

TEST_F(SilkUnits, SetUpChoosesTheOutputRateAndKey) {
    open(22050);
    auto *u = static_cast<silk_unit_decoder *>(ctx_.state);
    // 22050 is not passed on as it stands: the decoder runs at 24000 instead, while 16000 below is
    // kept.
    EXPECT_EQ(u->control.api_sample_rate, 24000);
    EXPECT_EQ(u->control.frames_per_packet, 1);
    // The key lies low byte first in the mask: 0x5A17C0DE starts with 0xDE and has 0x5A as its
    // fourth byte.
    EXPECT_EQ(u->mask[0], 0xDE);
    EXPECT_EQ(u->mask[3], 0x5A);
    EXPECT_NE(u->decoder, nullptr);
    // open() overwrites the context, so the first state has to be released before the second
    // open(). Clearing free_ keeps TearDown from releasing it again should that open() stop early.
    free_(&ctx_);
    free_ = nullptr;
    open(16000);
    EXPECT_EQ(static_cast<silk_unit_decoder *>(ctx_.state)->control.api_sample_rate, 16000);
}

TEST_F(SilkUnits, NullContextsAreRefusedOrIgnored) {
    const unit_audio_slots *slots = unit_audio_slots_for(AUDIO_CODING_MASKED_SILK);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots->init(nullptr), 0);
    slots->free(nullptr);
    // A context whose init never ran has no state, and releasing it must do nothing.
    unit_audio_context empty{nullptr, nullptr, nullptr};
    slots->free(&empty);
}

TEST_F(SilkUnits, DecodesMaskedPacketsBitExactly) {
    // A 22050 Hz database decodes at 24000: 480 samples per frame.
    open(22050);
    const std::vector<uint8_t> data =
        mask_stream(read_vector("speech_swb_20ms_40k.bit"), kChecksum);
    const std::vector<int16_t> want = read_pcm("speech_swb_20ms_40k.24000.pcm");
    // The 100 extra samples and the filler 7 show that the decoder itself writes zeros after the
    // end of the stream.
    std::vector<int16_t> out(want.size() + 100, 7);
    ASSERT_EQ(decode(data, 0, &out), 0);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + static_cast<long>(want.size())),
              want);
    for (size_t i = want.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0);
    // The decoder is reset for every unit: the same unit gives the same samples.
    std::vector<int16_t> again(out.size(), 3);
    ASSERT_EQ(decode(data, 0, &again), 0);
    EXPECT_EQ(again, out);
}

TEST_F(SilkUnits, MultiFramePacketsAtTheDatabaseRate) {
    // 16 kHz vector with 120 ms packets read as five frames each.
    open(16000);
    const std::vector<uint8_t> data =
        mask_stream(read_vector("edge_six_frame_packets.bit"), kChecksum);
    const std::vector<int16_t> want = read_pcm("edge_six_frame_packets.16000.pcm");
    std::vector<int16_t> out(want.size());
    ASSERT_EQ(decode(data, 0, &out), 0);
    EXPECT_EQ(out, want);
}

TEST_F(SilkUnits, SkipAndLengthCutTheDecodedSamples) {
    open(12000);
    const std::vector<uint8_t> data = mask_stream(read_vector("speech_mb_40ms_14k.bit"), kChecksum);
    const std::vector<int16_t> all = read_pcm("speech_mb_40ms_14k.12000.pcm");
    // skip larger than a frame (240 samples): delivery starts inside the third
    // frame.
    const uint32_t skip = 2 * 240 + 17;
    // The 1000 samples begin at 497: 223 come from the rest of the third frame, 720 from the next
    // three and 57 from the seventh, so the end is cut inside a frame as well.
    std::vector<int16_t> out(1000);
    ASSERT_EQ(decode(data, skip, &out), 0);
    EXPECT_EQ(out, std::vector<int16_t>(all.begin() + skip, all.begin() + skip + 1000));
    // skip past the end: all zeros.
    std::vector<int16_t> none(50, 9);
    // Running out of data is no error: the result is still 0.
    ASSERT_EQ(decode(data, static_cast<uint32_t>(all.size()) + 5, &none), 0);
    EXPECT_EQ(none, std::vector<int16_t>(50, 0));
}

TEST_F(SilkUnits, EmptyDataGivesZeros) {
    open(16000);
    std::vector<int16_t> out(64, 5);
    EXPECT_EQ(decode({}, 0, &out), 0);
    EXPECT_EQ(out, std::vector<int16_t>(64, 0));
}

TEST_F(SilkUnits, RefusedPacketsGiveMinus4) {
    open(24000);
    std::vector<int16_t> out(960);
    std::vector<uint8_t> big = packet_bytes(std::vector<uint8_t>(1025, 0));
    EXPECT_EQ(decode(big, 0, &out), -4);
    // The length bytes are 0xFFFF, which is -1 as a signed 16-bit number, and only three bytes
    // follow.
    std::vector<uint8_t> negative = {0xFF, 0xFF, 1, 2, 3};
    EXPECT_EQ(decode(negative, 0, &out), -4);
    // The length says 10, but three bytes are left.
    std::vector<uint8_t> past_end = {10, 0, 1, 2, 3};
    EXPECT_EQ(decode(past_end, 0, &out), -4);
    // A single byte cannot hold the two-byte length.
    std::vector<uint8_t> odd_byte = {1};
    EXPECT_EQ(decode(odd_byte, 0, &out), -4);
    std::vector<uint8_t> truncated = mask_stream(read_vector("err_trunc_first.bit"), kChecksum);
    EXPECT_EQ(decode(truncated, 0, &out), -4);
    // After a refused unit the next one decodes normally.
    std::vector<uint8_t> good = mask_stream(read_vector("speech_swb_20ms_40k.bit"), kChecksum);
    // Uses the same context as the failures above, so an error must leave nothing behind that
    // spoils the next unit.
    EXPECT_EQ(decode(good, 0, &out), 0);
}

TEST_F(SilkUnits, RatesTheDecoderRefusesFailEveryUnit) {
    // Set-up still succeeds with this rate; the refusal only shows when a packet reaches the
    // decoder.
    open(7000);
    std::vector<int16_t> out(960);
    std::vector<uint8_t> good = mask_stream(read_vector("speech_swb_20ms_40k.bit"), kChecksum);
    EXPECT_EQ(decode(good, 0, &out), -4);
    std::vector<int16_t> none(10, 1);
    EXPECT_EQ(decode({}, 0, &none), 0);  // nothing to decode
}

TEST(SilkUnitDatabase, LoaderFillsTheSlotsAndUnitsDecode) {
    // A 22050 Hz database of coding 14 whose unit holds a masked stream.
    lumi_tools::VoxdbWriter w = lumi_test::complete_writer(AUDIO_CODING_MASKED_SILK, 22050);
    const std::vector<int16_t> want = read_pcm("speech_swb_20ms_40k.24000.pcm");
    lumi_tools::VoxdbUnit unit;
    // The key is the writer's own checksum, not kChecksum, because unmasking uses the checksum of
    // the opened database.
    unit.audio = mask_stream(read_vector("speech_swb_20ms_40k.bit"), w.checksum);
    unit.samples = static_cast<uint32_t>(want.size());
    w.add_diphone("a-t", {unit});
    const std::string path = lumi_test::temp_dir("silk") + "/db";
    lumi_test::write_db(w, path);
    voxdb *db = voxdb_open(path.c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_NE(db->audio_init_func, nullptr);
    EXPECT_NE(db->audio_free_func, nullptr);
    EXPECT_EQ(db->audio_track_func, nullptr);
    ASSERT_NE(db->audio_samples_func, nullptr);
    std::vector<lumi_tools::UnitInfo> units;
    ASSERT_TRUE(lumi_tools::diphone_units(db, "a-t", &units));
    ASSERT_EQ(units.size(), 1u);
    unit_audio_context ctx{db, nullptr, nullptr};
    ASSERT_EQ(db->audio_init_func(&ctx), 1);
    // Unit offsets count from the start of the mapped file, so data is valid only while the
    // database is open.
    const uint8_t *data = static_cast<const uint8_t *>(db->mapping->start) + units[0].offset;
    std::vector<int16_t> out(want.size());
    EXPECT_EQ(db->audio_samples_func(&ctx, data, units[0].size, 0, out.data(), out.size()), 0);
    EXPECT_EQ(out, want);
    // Released before the database is closed, as the context still points to it.
    db->audio_free_func(&ctx);
    voxdb_close(db);
}

}  // namespace
