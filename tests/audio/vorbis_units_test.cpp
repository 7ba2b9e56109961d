// Vorbis units (coding 8, tracks) and masked Vorbis units (coding 12,
// samples), encoded by the database writer and decoded through the slots.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "audio/audio.h"
#include "core/val.h"
#include "support/voxdb_fixtures.h"
#include "vorbis_encoder.h"
#include "voxdb/voxdb.h"
#include "voxdb_reader.h"

using namespace lumi;

using lumi_tools::VorbisUnitEncoder;

namespace {

// Used for the encoder, the databases and the test signal alike; it also makes 16000 samples one
// second.
constexpr int kRate = 16000;

// One database of each Vorbis coding with a one-second and a short unit.
struct VorbisDb {
    voxdb *db = nullptr;
    unit_audio_context ctx{};
    // Found under "a-t" after loading and used with the same index as input: entry 0 is the
    // 16000-sample unit, entry 1 the 4000-sample one.
    std::vector<lumi_tools::UnitInfo> units;
    std::vector<std::vector<int16_t>> input;

    // Encodes, writes, reopens and starts the decoder in one go, so the tests begin with a context
    // ready for use. It uses EXPECT because GoogleTest's ASSERT macros return from the function,
    // which a constructor does not allow.
    VorbisDb(VorbisUnitEncoder &enc, int coding) {
        lumi_tools::VoxdbWriter w = lumi_test::complete_writer(coding, kRate);
        // The set-up headers are masked only for coding 12. The checksum passed here must be the
        // one passed with the units below, as both belong to the same database.
        w.set_section(2, lumi_tools::vorbis_setup_blob(enc.headers(), coding == 12, w.checksum));
        std::vector<lumi_tools::VoxdbUnit> us;
        for (auto [n, seed] : {std::pair<size_t, uint32_t>{kRate, 1}, {4000, 2}}) {
            input.push_back(lumi_tools::speech_like(n, kRate, seed));
            lumi_tools::VoxdbUnit u;
            u.samples = static_cast<uint32_t>(n);
            std::string error;
            // Each unit gets two equal frames, with ends 8000 and 16000 or 2000 and 4000. The ends
            // are 16-bit, which limits a unit to 65535 samples.
            EXPECT_TRUE(lumi_tools::vorbis_unit_audio(
                enc, coding, w.checksum, {static_cast<uint16_t>(n / 2), static_cast<uint16_t>(n)},
                input.back(), &u.audio, &error))
                << error;
            us.push_back(u);
        }
        w.add_diphone("a-t", us);
        std::string path = lumi_test::temp_dir("vorbis") + "/db";
        lumi_test::write_db(w, path);
        db = voxdb_open(path.c_str());
        EXPECT_NE(db, nullptr);
        // Must be set before the init slot runs, since the context is all that slot receives.
        ctx.db = db;
        EXPECT_EQ(db->audio_init_func(&ctx), 1);
        lumi_tools::diphone_units(db, "a-t", &units);
    }
    ~VorbisDb() {
        // Before the close, because the slot pointer itself is read from the database.
        db->audio_free_func(&ctx);
        voxdb_close(db);
    }
    const uint8_t *record(size_t u) const {
        // Record offsets count from the start of the mapped file.
        return static_cast<const uint8_t *>(db->mapping->start) + units[u].offset;
    }
};

struct VorbisUnits : testing::Test {
    // Shared by all tests of the suite, so decoder state carries over from one test to the next. A
    // test must not assume a fresh decoder.
    static VorbisUnitEncoder *enc;
    static VorbisDb *plain, *masked;
    static void SetUpTestSuite() {
        enc = new VorbisUnitEncoder(kRate);
        ASSERT_TRUE(enc->ok()) << enc->error();
        plain = new VorbisDb(*enc, 8);
        masked = new VorbisDb(*enc, 12);
    }
    static void TearDownTestSuite() {
        delete masked;
        delete plain;
        delete enc;
    }
    // All samples of a coding-8 area, however many the packets give.
    static std::vector<int16_t> decode_all(const uint8_t *area, uint64_t a) {
        // Room for 1048576 samples. The decoder returns how many places it left unfilled, so
        // 1032000 missing means that 16576 samples were decoded.
        std::vector<int16_t> buf(1 << 20);
        int64_t missing = decode_unit_packets(plain->ctx.state, area, a, buf.data(), buf.size());
        EXPECT_GE(missing, 0);
        buf.resize(buf.size() - static_cast<size_t>(missing));
        return buf;
    }
    static std::vector<int16_t> samples12(const uint8_t *data, uint32_t n, uint32_t skip,
                                          size_t want, int *result) {
        // Filled with a pattern that is not zero, so an expected zero in the output must have been
        // written by the decoder.
        std::vector<int16_t> out(want, 0x5555);
        *result = masked->db->audio_samples_func(&masked->ctx, data, n, skip, out.data(), want);
        return out;
    }
    // The coding-8 record of unit u with other frame ends.
    static std::vector<uint8_t> reframed(size_t u, std::vector<uint16_t> ends) {
        // A coding-8 record is a 16-bit frame count n, then n 16-bit ends, then the packets. Only
        // the first two parts are replaced; the packets are copied from byte 2 + 2 * n to the end
        // of the record.
        const uint8_t *rec = plain->record(u);
        uint16_t n;
        std::memcpy(&n, rec, 2);
        std::vector<uint8_t> out;
        lumi_tools::put_u16(out, static_cast<uint16_t>(ends.size()));
        for (uint16_t e : ends) lumi_tools::put_u16(out, e);
        out.insert(out.end(), rec + 2 + 2 * n, rec + plain->units[u].size);
        return out;
    }
};
VorbisUnitEncoder *VorbisUnits::enc;
VorbisDb *VorbisUnits::plain;
VorbisDb *VorbisUnits::masked;

using lumi_test::track_samples;

}  // namespace

// The lossy result is held to a signal-to-noise bound. Coding 12 needs no bound of its own,
// because its samples must equal those of coding 8 exactly.
TEST_F(VorbisUnits, RoundTripBothCodings) {
    for (size_t u = 0; u < 2; u++) {
        const auto &want = plain->input[u];
        track *t = plain->db->audio_track_func(&plain->ctx,
                                               reinterpret_cast<const uint16_t *>(plain->record(u)),
                                               static_cast<int32_t>(plain->units[u].size));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->num_frames, 2);
        // First end is half the unit: 8000 for the long one, 2000 for the short one.
        EXPECT_EQ(t->frame_ends[0], static_cast<int32_t>(want.size() / 2));
        std::vector<int16_t> got8 = track_samples(t);
        track_delete(t);
        ASSERT_EQ(got8.size(), want.size());
        double snr8 = lumi_tools::snr_db(want, got8);

        int r;
        std::vector<int16_t> got12 =
            samples12(masked->record(u), masked->units[u].size, 0, want.size(), &r);
        ASSERT_EQ(r, 0);
        double snr12 = lumi_tools::snr_db(want, got12);
        std::printf("unit %zu (%zu samples): SNR coding 8 %.1f dB, coding 12 %.1f dB\n", u,
                    want.size(), snr8, snr12);
        EXPECT_GT(snr8, 15.0);
        // The same stream, masked: the same samples.
        EXPECT_EQ(got12, got8);
    }
}

// A Vorbis block overlaps with the one before it, so state left over from another unit would alter
// the first samples. Decoding another unit in between would show that.
TEST_F(VorbisUnits, SameUnitTwiceAndInAnyOrder) {
    int r;
    auto a1 = samples12(masked->record(0), masked->units[0].size, 0, 16000, &r);
    auto b = samples12(masked->record(1), masked->units[1].size, 0, 4000, &r);
    auto a2 = samples12(masked->record(0), masked->units[0].size, 0, 16000, &r);
    EXPECT_EQ(a1, a2);
    // Skips the 6 bytes before the packets: a 2-byte count and two 2-byte ends.
    auto t1 = decode_all(plain->record(1) + 6, plain->units[1].size - 6);
    auto t0 = decode_all(plain->record(0) + 6, plain->units[0].size - 6);
    auto t1b = decode_all(plain->record(1) + 6, plain->units[1].size - 6);
    EXPECT_EQ(t1, t1b);
    EXPECT_FALSE(t0.empty());
}

// T, the last frame end, decides how many samples a track takes. The packets may give more, and
// the surplus is dropped, but one sample too few means no track at all.
TEST_F(VorbisUnits, TracksCutAtTheirSampleCount) {
    std::vector<int16_t> full = decode_all(plain->record(0) + 6, plain->units[0].size - 6);
    // The 16000 case below relies on this. The last two cases need the full length to stay below
    // 60000, so that full.size() + 1 fits 16 bits and 60000 is really too many.
    ASSERT_GE(full.size(), 16000u);
    struct Case {
        std::vector<uint16_t> ends;
        bool decodes;
    } cases[] = {
        {{1000, 2000}, true},  // packets give more than T: the first T
        {{16000}, true},
        {{static_cast<uint16_t>(full.size() + 1)}, false},  // fewer than T: no track
        {{60000}, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> rec = reframed(0, c.ends);
        // The extra word leaves room for an odd record size: 7 bytes need 4 words, while 7 / 2
        // gives 3.
        std::vector<uint16_t> words(rec.size() / 2 + 1);
        std::memcpy(words.data(), rec.data(), rec.size());
        track *t = plain->db->audio_track_func(&plain->ctx, words.data(),
                                               static_cast<int32_t>(rec.size()));
        EXPECT_EQ(t != nullptr, c.decodes) << c.ends.back();
        if (!t) continue;
        std::vector<int16_t> got = track_samples(t);
        EXPECT_EQ(got, std::vector<int16_t>(full.begin(), full.begin() + c.ends.back()));
        track_delete(t);
    }
}

TEST_F(VorbisUnits, PacketAreaOfFourBytesOrLess) {
    struct Case {
        // Bytes as stored, low byte first: the frame count, one end per frame, then the packet
        // area. With T = 0 nothing has to be decoded, so even the bytes 9, 9 do no harm; with T =
        // 10 the four zero bytes cannot supply the samples.
        std::vector<uint8_t> rec;
        bool decodes;
    } cases[] = {
        {{1, 0, 0, 0, 0, 0, 0, 0}, true},    // T = 0, 4-byte area
        {{1, 0, 0, 0, 9, 9}, true},          // T = 0, 2-byte area
        {{0, 0}, true},                      // no frames at all
        {{1, 0, 10, 0, 0, 0, 0, 0}, false},  // T = 10 and no packet
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> words(c.rec.size() / 2 + 1);
        std::memcpy(words.data(), c.rec.data(), c.rec.size());
        track *t = plain->db->audio_track_func(&plain->ctx, words.data(),
                                               static_cast<int32_t>(c.rec.size()));
        EXPECT_EQ(t != nullptr, c.decodes) << c.rec.size();
        if (t) {
            // The first byte is the low half of the frame count and here equals all of it, since
            // the high byte is 0.
            EXPECT_EQ(t->num_frames, c.rec[0]);
            track_delete(t);
        }
    }
}

// The samples slot fills the whole output whatever the stream yields: places without a decoded
// sample become zero and the call still returns 0. That differs from the track slot, which refuses
// a stream that is too short.
TEST_F(VorbisUnits, MaskedSkipAndEmptyData) {
    int r;
    std::vector<int16_t> full = samples12(masked->record(0), masked->units[0].size, 0, 16000, &r);
    ASSERT_EQ(r, 0);
    // Nothing to decode: all zeros.
    auto none = samples12(masked->record(0), 0, 0, 300, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(none, std::vector<int16_t>(300, 0));
    // Skipping at least everything: zeros.
    auto skipped = samples12(masked->record(0), masked->units[0].size, 1u << 30, 300, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(skipped, std::vector<int16_t>(300, 0));
    // A skip across several packets (each gives at most a block's worth).
    for (uint32_t skip : {1u, 700u, 5000u, 15999u}) {
        auto part = samples12(masked->record(0), masked->units[0].size, skip, 16000, &r);
        ASSERT_EQ(r, 0);
        // The reference is a longer decode without a skip, with its front cut off: for skip 700,
        // 16700 samples are asked for and the first 700 dropped. Places beyond the end of the
        // stream are compared as well.
        std::vector<int16_t> longer =
            samples12(masked->record(0), masked->units[0].size, 0, 16000 + skip, &r);
        std::vector<int16_t> want(longer.begin() + skip, longer.end());
        EXPECT_EQ(part, want) << skip;
    }
    // Fewer samples asked than decoded: the surplus goes.
    auto few = samples12(masked->record(0), masked->units[0].size, 0, 10, &r);
    EXPECT_EQ(few, std::vector<int16_t>(full.begin(), full.begin() + 10));
}

TEST_F(VorbisUnits, RefusedPackets) {
    int r;
    // A length byte of 0 announces a packet without content. The packet splitter passes such a
    // packet on, as its own test shows, so the refusal belongs to the decoding.
    uint8_t empty_packet[] = {0};
    samples12(empty_packet, 1, 0, 10, &r);
    EXPECT_EQ(r, AUDIO_ERR_PACKET);
    // A length byte running past the data.
    uint8_t short_packet[] = {5, 1, 2};
    samples12(short_packet, 3, 0, 10, &r);
    EXPECT_EQ(r, AUDIO_ERR_PACKET);
    // The state serves the next call after a failure.
    auto again = samples12(masked->record(1), masked->units[1].size, 0, 4000, &r);
    EXPECT_EQ(r, 0);
    EXPECT_GT(lumi_tools::snr_db(masked->input[1], again), 15.0);
}

// next_unit_packet walks the area with a position kept by the caller, which must start at 0. It
// returns 1 for each packet found and ends with 0 or -1.
TEST(UnitPackets, EndOfStreamOnlyOnThePacketEndingTheArea) {
    struct Case {
        std::vector<uint8_t> area;
        // Width of the length field before each packet. With two bytes the low one comes first: 1,
        // 0 means one byte, and 255, 255 means 65535.
        int length_bytes;
        std::vector<size_t> lens;  // packets found
        // Set only if the packet ends exactly where the area does. In {2, a, b, 7} the packet
        // stops one byte short, so it is not last, and the 7 then fails as a length with nothing
        // behind it.
        std::vector<bool> last;
        int end;  // 0: clean end, -1: a packet runs past it
    } cases[] = {
        {{2, 'a', 'b', 0, 1, 'c'}, 1, {2, 0, 1}, {false, false, true}, 0},
        {{2, 'a', 'b', 7}, 1, {2}, {false}, -1},       // stray length byte
        {{2, 'a', 'b', 3, 'x'}, 1, {2}, {false}, -1},  // packet past the end
        {{}, 1, {}, {}, 0},
        {{1, 0, 'a', 0, 0}, 2, {1, 0}, {false, true}, 0},
        {{1, 0, 'a', 9}, 2, {1}, {false}, -1},  // half a length field
        {{255, 255, 1}, 2, {}, {}, -1},
    };
    for (const Case &c : cases) {
        uint64_t pos = 0;
        unit_packet p;
        std::vector<size_t> lens;
        std::vector<bool> last;
        int r;
        // Packets found before an error are still delivered, so a caller has to check the final
        // result as well.
        while ((r = next_unit_packet(c.area.data(), c.area.size(), &pos, c.length_bytes, &p)) ==
               1) {
            lens.push_back(p.len);
            last.push_back(p.last);
            // The packet points into the area and is not a copy, so its end can be checked against
            // the end of the area.
            EXPECT_LE(p.bytes + p.len, c.area.data() + c.area.size());
        }
        EXPECT_EQ(lens, c.lens);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(r, c.end);
    }
}

// One output step is 512 input units, rounded down and then clamped: 511 gives 0, 512 gives 1, and
// -1 gives -1 where a division would give 0. 1 << 24 would be 32768 and is clamped to 32767.
TEST(VorbisSamples, Conversion) {
    struct Case {
        int32_t in;
        int16_t out;
    } cases[] = {{1 << 24, 32767},
                 {(1 << 24) - 512, 32767},
                 {-(1 << 24), -32768},
                 {-(1 << 24) - 512, -32768},
                 {511, 0},
                 {-1, -1},
                 {512, 1},
                 {INT32_MAX, 32767},
                 {INT32_MIN, -32768}};
    for (const Case &c : cases) EXPECT_EQ(vorbis_sample_to_int16(c.in), c.out) << c.in;
    // Over a run: the same for every sample, whichever lane (eight at a
    // time, or one by one at the end) it falls in.
    const size_t m = std::size(cases);
    // Each shift rotates the nine values by one place, so every value visits every position.
    // Lengths from 0 to 27 cover whole groups of eight and what remains: 27 is three groups and
    // three single samples.
    for (size_t shift = 0; shift < m; ++shift)
        for (size_t n = 0; n <= 3 * m; ++n) {
            std::vector<int32_t> in(n);
            for (size_t i = 0; i < n; ++i) in[i] = cases[(i + shift) % m].in;
            // One place more than the converter may fill; its 77 has to survive.
            std::vector<int16_t> out(n + 1, 77);
            vorbis_samples_to_int16(in.data(), out.data(), n);
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(out[i], cases[(i + shift) % m].out)
                    << "shift " << shift << ", sample " << i;
            EXPECT_EQ(out[n], 77) << "written past the end at length " << n;
        }
}

TEST(VorbisSetup, RefusedHeaderLeaksNothing) {
    VorbisUnitEncoder enc(kRate);
    ASSERT_TRUE(enc.ok());
    struct Case {
        const char *what;
        int coding;
        // Gets the identification, comment and set-up packets in that order and damages them in
        // place. Vorbis header packets start with a type byte and the text "vorbis", so changing
        // byte 0 or 1 spoils that signature.
        std::function<void(std::vector<std::vector<uint8_t>> &)> spoil;
    } cases[] = {
        {"bad identification", 8, [](auto &h) { h[0][1] ^= 0xff; }},
        {"bad set-up", 8, [](auto &h) { h[2].resize(h[2].size() / 2); }},
        {"bad comment, masked", 12, [](auto &h) { h[1][0] = 9; }},
        {"no set-up packet", 12, [](auto &h) { h.pop_back(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, so each case starts from intact headers.
        auto headers = enc.headers();
        c.spoil(headers);
        lumi_tools::VoxdbWriter w = lumi_test::complete_writer(c.coding, kRate);
        w.set_section(2, lumi_tools::vorbis_setup_blob(headers, c.coding == 12, w.checksum));
        std::string path = lumi_test::temp_dir("refused") + "/db";
        lumi_test::write_db(w, path);
        voxdb *db = voxdb_open(path.c_str());
        // Opening succeeds even with damaged headers; they are first refused when the decoder
        // starts.
        ASSERT_NE(db, nullptr);
        unit_audio_context ctx{db, nullptr, nullptr};
        // Runs once before the heap is measured, so memory that is set up on first use does not
        // count as a leak.
        EXPECT_EQ(db->audio_init_func(&ctx), 0);
        size_t heap = mallinfo2().uordblks;
        int accepted = 0;
        // Results are summed and checked after the second measurement, which keeps assertions from
        // allocating inside the measured stretch.
        for (int i = 0; i < 1000; i++) accepted += db->audio_init_func(&ctx);
        size_t after = mallinfo2().uordblks;
        EXPECT_EQ(accepted, 0);
        // One block kept per refusal would show as at least 16 kB.
        EXPECT_LT(after > heap ? after - heap : 0, 4096u);
        voxdb_close(db);
    }
    // A database without a set-up section cannot start a Vorbis decoder.
    lumi_tools::VoxdbWriter w = lumi_test::complete_writer(8, kRate);
    std::string path = lumi_test::temp_dir("nosetup") + "/db";
    lumi_test::write_db(w, path);
    voxdb *db = voxdb_open(path.c_str());
    ASSERT_NE(db, nullptr);
    unit_audio_context ctx{db, nullptr, nullptr};
    // After a refused init only the database is closed: the context holds nothing that needs the
    // free slot.
    EXPECT_EQ(db->audio_init_func(&ctx), 0);
    voxdb_close(db);
}
