// lumi db info / check / unit, run as the installed tool is run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/voxdb_fixtures.h"
#include "vorbis_encoder.h"

namespace {

// Builds small voice databases, some of them damaged on purpose, runs the lumi tool on them
// through a shell and checks its exit status and printed text. sample_db writes a sound database
// in a chosen coding and can hand back the source signals, which the WAV test compares with the
// decoded units. Damaged files are made by reading a good one into memory, cutting or patching the
// bytes and writing them out again. The statuses follow one scheme: 0 for success, 1 for a file or
// unit that fails, 2 for a wrong command line.
struct ToolRun {
    // The exit code, or -1 when the shell could not be started or did not exit normally.
    int status;
    std::string output;  // stdout and stderr together
};

// Reads the pipe to its end before closing it, so a tool with much output is not cut off or left
// blocked on a full pipe.
ToolRun lumi(const std::string &args) {
    std::string cmd = std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>&1";
    ToolRun r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = pclose(p);
    // pclose gives a wait status, not an exit code; the code has to be taken out of it before it
    // can be compared with 0, 1 or 2.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<uint8_t> file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A database with two units of "a-t" and one of "pau-s" in the given coding.
std::string sample_db(int coding, std::vector<std::vector<int16_t>> *audio = nullptr) {
    lumi_tools::VoxdbWriter w = lumi_test::complete_writer(coding, 16000);
    // One encoder serves the setup section and the units. The units hold no headers of their own
    // that a decoder could use instead, so both must come from the same encoder, at the writer's
    // rate.
    lumi_tools::VorbisUnitEncoder enc(16000);
    if (coding != 2)
        w.set_section(2, lumi_tools::vorbis_setup_blob(enc.headers(), coding == 12, w.checksum));
    std::vector<lumi_tools::VoxdbUnit> units;
    for (uint32_t k = 0; k < 3; k++) {
        std::vector<int16_t> s = lumi_tools::speech_like(1000 + 500 * k, 16000, k + 1);
        // Appended in unit order: entries 0 and 1 are the units of "a-t", entry 2 is that of
        // "pau-s".
        if (audio) audio->push_back(s);
        lumi_tools::VoxdbUnit u;
        u.samples = static_cast<uint32_t>(s.size());
        // One frame spanning the whole unit: its end is the sample count, which must fit in 16
        // bits. The lengths here are 1000, 1500 and 2000.
        std::vector<uint16_t> ends = {static_cast<uint16_t>(s.size())};
        if (coding == 2)
            u.audio = lumi_tools::raw_unit_record(ends, s);
        else
            EXPECT_TRUE(lumi_tools::vorbis_unit_audio(enc, coding, w.checksum, ends, s, &u.audio));
        units.push_back(u);
    }
    w.add_diphone("a-t", {units[0], units[1]});
    w.add_diphone("pau-s", {units[2]});
    std::string path = lumi_test::temp_dir("cli") + "/db";
    lumi_test::write_db(w, path);
    return path;
}

}  // namespace

TEST(LumiDb, Info) {
    std::string path = sample_db(2);
    ToolRun r = lumi("db info " + path);
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char *want :
         {"form         DDXV", "name         vox_is_lumi", "sample rate  16000",
          "coding       2 (raw 16-bit)", "checksum     1340036401", "diphone index, 2 diphones",
          "unit records, 3 units", "content      0", "units        3", "diphones     2"})
        EXPECT_NE(r.output.find(want), std::string::npos) << want << "\n" << r.output;
    // A file that cannot be opened gives 1, while a missing operand is a usage error and gives 2.
    EXPECT_EQ(lumi("db info /no/such/file").status, 1);
    EXPECT_EQ(lumi("db info").status, 2);
}

// For the Vorbis codings, info counts the units' packets by block size: every
// packet is an audio packet of one of the stream's two sizes.
TEST(LumiDb, InfoCountsVorbisBlocks) {
    for (int coding : {8, 12}) {
        SCOPED_TRACE(coding);
        ToolRun r = lumi("db info " + sample_db(coding));
        EXPECT_EQ(r.status, 0) << r.output;
        size_t packets = 0, counted = 0;
        const size_t at = r.output.find("vorbis       ");
        ASSERT_NE(at, std::string::npos) << r.output;
        ASSERT_EQ(std::sscanf(r.output.c_str() + at, "vorbis %zu packets", &packets), 1);
        EXPECT_GT(packets, 3u);  // three units, each more than one packet
        // Walks through the "blocks" lines, starting each search one character past the last hit.
        // The counts are added up and must equal the packet total, so a packet left out or counted
        // twice shows.
        for (size_t p = r.output.find("  blocks"); p != std::string::npos;
             p = r.output.find("  blocks", p + 1)) {
            size_t n = 0, size = 0;
            ASSERT_EQ(std::sscanf(r.output.c_str() + p, "  blocks %zu of %zu samples", &n, &size), 2)
                << r.output.substr(p, 40);
            EXPECT_TRUE(size == 256 || size == 512 || size == 1024 || size == 2048) << size;
            counted += n;
        }
        EXPECT_EQ(counted, packets) << r.output;
    }
}

TEST(LumiDb, CheckGoodAndBadFiles) {
    for (int coding : {2, 8, 12}) {
        ToolRun r = lumi("db check " + sample_db(coding));
        EXPECT_EQ(r.status, 0) << coding << "\n" << r.output;
        EXPECT_NE(r.output.find("ok: 2 diphones, 3 units"), std::string::npos) << r.output;
    }
    // Another voice's database: refused silently by the loader.
    lumi_tools::VoxdbWriter w = lumi_test::complete_writer();
    w.name = "vox_is_other";
    std::string other = lumi_test::temp_dir("cli") + "/other";
    lumi_test::write_db(w, other);
    ToolRun r = lumi("db check " + other);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("the database name \"vox_is_other\" is not this voice's"),
              std::string::npos)
        << r.output;
    // A truncated file: the loader's own message, then what is wrong.
    std::vector<uint8_t> bytes = file_bytes(sample_db(2));
    // Two bytes off the end leave the header and section table whole, so the fault is found in a
    // section's extent.
    bytes.resize(bytes.size() - 2);
    std::string cut = lumi_test::temp_dir("cli") + "/cut";
    lumi_test::write_bytes(bytes, cut);
    r = lumi("db check " + cut);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("**Error: cannot open or incorrect file `" + cut + "'"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("the file is truncated: section"), std::string::npos) << r.output;
    // The general refusal must not appear once a definite cause has been named.
    EXPECT_EQ(r.output.find("register_voice does not accept it"), std::string::npos) << r.output;
    // A unit record whose frame table claims more samples than the record says.
    lumi_tools::VoxdbWriter bad = lumi_test::complete_writer();
    lumi_tools::VoxdbUnit u;
    u.audio = lumi_tools::raw_unit_record({4}, {1, 2, 3, 4});
    // The frame table ends at 4 and four samples are stored, while the record claims 9; check has
    // to report both numbers.
    u.samples = 9;
    bad.add_diphone("a-t", {u});
    std::string badpath = lumi_test::temp_dir("cli") + "/bad";
    lumi_test::write_db(bad, badpath);
    r = lumi("db check " + badpath);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("unit 0: 4 samples, record says 9"), std::string::npos) << r.output;
}

TEST(LumiDb, CheckSaysWhyAFileIsRefused) {
    const std::vector<uint8_t> good = file_bytes(sample_db(2));
    // Takes the bytes by value, so each case patches its own copy and the good database stays as
    // it was. The value is written in the host's byte order.
    auto u32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // Each case breaks one thing. The header is 104 bytes, so 50 bytes end inside it and 110 leave
    // just 6 bytes of the section table. The patched offsets hold the magic (0), sample rate (36),
    // coding (40), checksum (44) and number of table entries (52).
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *says;
    } cases[] = {
        {"empty", {}, "the file is truncated: 0 bytes, shorter than the 104-byte header"},
        {"cut in the header", cut(50),
         "the file is truncated: 50 bytes, shorter than the 104-byte"},
        {"cut in the table", cut(110), "the file is truncated inside its section table"},
        {"cut in a section", cut(good.size() - 1), "the file is truncated: section"},
        {"bad magic", u32(good, 0, 0x58585858), "not a voice database"},
        {"rate 0x7FFFFFFF", u32(good, 36, 0x7FFFFFFF),
         "sample rate 2147483647 Hz is outside 8000 to 48000"},
        {"coding 7", u32(good, 40, 7), "audio coding 7 is not one of 2, 8, 12, 14"},
        {"checksum", u32(good, 44, 12345), "checksum 12345 is not one of the voice's"},
        {"13 entries", u32(good, 52, 13), "13 section table entries, more than 12"},
    };
    for (const auto &c : cases) {
        const std::string path = lumi_test::temp_dir("why") + "/db";
        lumi_test::write_bytes(c.bytes, path);
        ToolRun r = lumi("db check " + path);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
    }
}

TEST(LumiDb, UnitAsWav) {
    for (int coding : {2, 12}) {
        // Declared inside the loop because sample_db appends: with a shared vector, audio[1] would
        // still be the first coding's signal on the second pass.
        std::vector<std::vector<int16_t>> audio;
        std::string db = sample_db(coding, &audio);
        std::string wav = lumi_test::temp_dir("wav") + "/out.wav";
        ToolRun r = lumi("db unit " + db + " a-t 1 -o " + wav);
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<uint8_t> b = file_bytes(wav);
        // Must stop the test here, since the size less 44 is unsigned and would wrap round for a
        // shorter file.
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // Unit numbers start at 0, so unit 1 is the second signal: 1500 samples, or 3000 bytes
        // after the 44-byte header.
        EXPECT_EQ(b.size() - 44, 2 * audio[1].size()) << coding;
        std::vector<int16_t> got((b.size() - 44) / 2);
        std::memcpy(got.data(), b.data() + 44, 2 * got.size());
        // Raw audio should come back practically unchanged, hence the very high bound; Vorbis is
        // lossy and need only stay close to the source.
        EXPECT_GT(lumi_tools::snr_db(audio[1], got), coding == 2 ? 100.0 : 15.0);
        // All units of the diphone, in order.
        r = lumi("db unit " + db + " a-t -o " + wav);
        ASSERT_EQ(r.status, 0) << r.output;
        // Without a unit number both units are written end to end: 1000 + 1500 samples, 5000
        // bytes.
        EXPECT_EQ(file_bytes(wav).size() - 44, 2 * (audio[0].size() + audio[1].size()));
    }
    std::string db = sample_db(2);
    EXPECT_EQ(lumi("db unit " + db + " x-y -o /tmp/none.wav").status, 1);
    // The diphone has units 0 and 1, so 2 is just past the end. That is a failed lookup, unlike
    // the missing -o and the unit number "zz" below, which are usage errors.
    EXPECT_EQ(lumi("db unit " + db + " a-t 2 -o /tmp/none.wav").status, 1);
    EXPECT_EQ(lumi("db unit " + db + " a-t").status, 2);
    EXPECT_EQ(lumi("db unit " + db + " a-t zz -o x.wav").status, 2);
}
