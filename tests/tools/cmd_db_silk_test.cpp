// lumi db info, check and compare on SILK-coded databases (coding 14).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "silk_encoder.h"
#include "support/files.h"
#include "support/tool_run.h"
#include "support/voxdb_fixtures.h"
#include "test_signals.h"

namespace {

// Runs lumi db commands through a shell on small databases built for the purpose, and looks for
// expected phrases in what they print. sample_db asks for the same three signals in either coding,
// so that compare meets matching units on both sides. lumi returns the output with standard error
// merged in, so error messages can be searched too, and hands the exit status back through its
// pointer. The tests check those two results and show the whole output when a check fails.
std::string lumi(const std::string &args, int *status) {
    const lumi_test::CommandRun r =
        lumi_test::run_command(std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>&1");
    *status = r.status;
    return r.out;
}

// Three units of "a-t" and "pau-s" at 16 kHz, raw or SILK coded; with
// short_unit the last SILK unit's record claims more samples than its
// frames give.
std::string sample_db(int coding, const std::string &name, bool short_unit = false) {
    lumi_tools::VoxdbWriter w = lumi_test::complete_writer(coding, 16000);
    std::vector<lumi_tools::VoxdbUnit> units;
    for (uint32_t k = 0; k < 3; k++) {
        // The arguments depend on k alone, so a raw and a SILK database are built from the same
        // signals, of 1000, 3500 and 6000 samples.
        const std::vector<int16_t> s = lumi_tools::speech_like(1000 + 2500 * k, 16000, k + 1);
        lumi_tools::VoxdbUnit u;
        u.samples = static_cast<uint32_t>(s.size());
        u.recording = k;
        if (coding == 2) {
            u.audio = lumi_tools::raw_unit_record({static_cast<uint16_t>(s.size())}, s);
        } else {
            std::string why;
            // The unit is coded with the checksum of the writer that will hold it, so the audio
            // and the database header belong together.
            EXPECT_TRUE(lumi_tools::silk_unit_record(s, 16000, 12.0, w.checksum, &u.audio, &why));
            // 6000 samples take 19 frames of 320, which give 6080. With 400 added the record says
            // 6400, more than the frames hold; an addition of 80 or less would still fit in the
            // last frame.
            if (short_unit && k == 2) u.samples += 400;
        }
        units.push_back(u);
    }
    w.add_diphone("a-t", {units[0], units[1]});
    w.add_diphone("pau-s", {units[2]});
    const std::string path = lumi_test::temp_dir("silkdb") + "/" + name;
    lumi_test::write_db(w, path);
    return path;
}

TEST(LumiDbSilk, InfoCheckAndCompare) {
    const std::string raw = sample_db(2, "raw"), silk = sample_db(14, "silk");
    int status = 0;
    std::string out = lumi("db info " + silk, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("coding       14 (masked SILK)"), std::string::npos) << out;
    // 1000, 3500 and 6000 samples: 4, 11 and 19 frames in 1 + 3 + 4 packets.
    EXPECT_NE(out.find("silk         8 packets of 1 to 5 frames, 34 frames (0.7 s)"),
              std::string::npos)
        << out;

    out = lumi("db check " + silk, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("ok: 2 diphones, 3 units, coding 14, 16000 Hz"), std::string::npos) << out;

    out = lumi("db compare " + raw + " " + silk, &status);
    EXPECT_EQ(status, 0) << out;
    // SILK is lossy, so the samples differ although the records agree. The two measures below are
    // therefore looked for by label, without fixed values.
    EXPECT_NE(out.find("units        3 compared, 0 differ in their records, 0 do not decode"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("snr "), std::string::npos) << out;
    EXPECT_NE(out.find("mcd "), std::string::npos) << out;
}

TEST(LumiDbSilk, CheckFindsUnitsTheirFramesDoNotCover) {
    const std::string path = sample_db(14, "short", true);
    int status = 0;
    const std::string out = lumi("db check " + path, &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("unit 2: SILK frames give 6080 samples, record says 6400"),
              std::string::npos)
        << out;
    // info still describes such a database and counts the bad unit; the check here is on its text,
    // not its exit status.
    const std::string info = lumi("db info " + path, &status);
    EXPECT_NE(info.find(", 1 faulty units"), std::string::npos) << info;
}

TEST(LumiDbSilk, CompareRefusesDatabasesOfOtherUnits) {
    const std::string a = sample_db(2, "a");
    // Coding and rate are the same as in the first database, so the unit count, one against three,
    // is what sets off the refusal.
    lumi_tools::VoxdbWriter w = lumi_test::complete_writer(2, 16000);
    lumi_tools::VoxdbUnit u;
    const std::vector<int16_t> s(100, 0);
    u.samples = 100;
    u.audio = lumi_tools::raw_unit_record({100}, s);
    w.add_diphone("a-t", {u});
    const std::string b = lumi_test::temp_dir("silkdb") + "/one";
    lumi_test::write_db(w, b);
    int status = 0;
    const std::string out = lumi("db compare " + a + " " + b, &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("differ in rate or unit count"), std::string::npos) << out;
}

}  // namespace
