// lumi silk decode: samples and per-call rows of a vector stream, masked
// input with --key, and the exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "silk_stream.h"
#include "support/files.h"

using namespace lumi;

namespace {

namespace fs = std::filesystem;

// Runs the built lumi binary through the shell on reference SILK streams and compares what it
// writes with stored PCM and row files. The fixture supplies an output directory, a runner that
// turns a command line into an exit code, and paths to the vectors. Each run truncates the one
// stderr file in that directory, so a message has to be checked before the next run.
std::string slurp(const fs::path &p) { return lumi_test::file_text(p.string()); }

class SilkDecodeCommand : public ::testing::Test {
   protected:
    void SetUp() override { dir_ = lumi_test::temp_dir("silk_cmd"); }
    // The arguments reach the shell unquoted, so a test can put pipes and redirections in them,
    // but paths must not hold spaces. If the shell does not exit normally the result is -1, which
    // matches no expected code.
    int run(const std::string &args) {
        const std::string cmd = std::string(LUMI_BINARY_DIR) + "/lumi silk decode " + args + " 2>" +
                                (dir_ / "stderr").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string vec(const std::string &file) const {
        return std::string(LUMI_SOURCE_DIR) + "/tests/data/silk/" + file;
    }
    fs::path dir_;
};

TEST_F(SilkDecodeCommand, WritesTheVectorsSamplesAndRows) {
    const std::string out = (dir_ / "out.pcm").string(), rows = (dir_ / "rows.tsv").string();
    ASSERT_EQ(run("--rate 44100 --frames " + rows + " " + vec("synth_random_a.bit") + " " + out),
              0);
    EXPECT_EQ(slurp(out), slurp(vec("synth_random_a.44100.pcm")));
    EXPECT_EQ(slurp(rows), slurp(vec("synth_random_a.44100.frames.tsv")));
}

TEST_F(SilkDecodeCommand, DashWritesStandardOutputToPipesAndFiles) {
    // A stream long enough for several output writes, through a pipe and
    // into a file given as standard output; no file named "-" is made.
    const std::string expected = slurp(vec("speech_swb_20ms_40k.24000.pcm"));
    ASSERT_GT(expected.size(), 2 * 65536u);
    const std::string piped = (dir_ / "piped.pcm").string(), redirected = (dir_ / "redirected.pcm").string();
    const fs::path cwd = fs::current_path();
    // The working directory belongs to the whole process. The checks up to its restoration are
    // EXPECT, not ASSERT, because an early return would leave later tests running in dir_.
    fs::current_path(dir_);
    // The shell reports the status of cat, the last command of the pipeline; the comparison of
    // piped with expected is what checks the decoder's output.
    EXPECT_EQ(run("--rate 24000 " + vec("speech_swb_20ms_40k.bit") + " - | cat > " + piped), 0);
    EXPECT_EQ(run("--rate 24000 " + vec("speech_swb_20ms_40k.bit") + " - > " + redirected), 0);
    EXPECT_FALSE(fs::exists(dir_ / "-"));
    fs::current_path(cwd);
    EXPECT_EQ(slurp(piped), expected);
    EXPECT_EQ(slurp(redirected), expected);
}

TEST_F(SilkDecodeCommand, UnmasksWithKey) {
    std::vector<uint8_t> s = lumi_test::file_bytes(vec("speech_mb_40ms_14k.bit"));
    std::vector<std::pair<size_t, int>> packets;
    ASSERT_TRUE(lumi_tools::silk_split_packets(s, &packets));
    uint8_t window[8];
    unit_audio_mask_key(window, -123456789);
    // Unmasking clear packets masks them, since the command's own unmasking must bring the samples
    // back. Only the packet ranges change; bytes outside them stay as they were.
    for (const auto &p : packets)
        unit_audio_unmask(window, s.data() + p.first, static_cast<size_t>(p.second));
    const fs::path masked = dir_ / "masked.bit";
    std::ofstream(masked, std::ios::binary)
        .write(reinterpret_cast<const char *>(s.data()), static_cast<std::streamsize>(s.size()));
    const std::string out = (dir_ / "out.pcm").string();
    ASSERT_EQ(run("--rate 12000 --key -123456789 " + masked.string() + " " + out), 0);
    EXPECT_EQ(slurp(out), slurp(vec("speech_mb_40ms_14k.12000.pcm")));
    // The key also reads as the checksum's unsigned value.
    ASSERT_EQ(run("--rate 12000 --key 4171510507 " + masked.string() + " " + out), 0);
    // 4294967296 - 123456789 = 4171510507, so both spellings are the same 32 bits.
    EXPECT_EQ(slurp(out), slurp(vec("speech_mb_40ms_14k.12000.pcm")));
}

TEST_F(SilkDecodeCommand, BadFramesAndRatesFailWithTheirRows) {
    const std::string out = (dir_ / "out.pcm").string(), rows = (dir_ / "rows.tsv").string();
    EXPECT_EQ(run("--rate 16000 --frames " + rows + " " + vec("err_trunc_mid.bit") + " " + out), 1);
    // Exit code 1 does not mean empty output: the samples must still match the vector's.
    EXPECT_EQ(slurp(out), slurp(vec("err_trunc_mid.16000.pcm")));
    EXPECT_NE(slurp(dir_ / "stderr").find("-12"), std::string::npos);
    // A rate the decoder refuses is a usage error, before anything is read.
    EXPECT_EQ(
        run("--rate 7999 --frames " + rows + " " + vec("err_rate_out_of_range.bit") + " " + out),
        2);
    EXPECT_NE(slurp(dir_ / "stderr").find("output rate 7999 Hz is outside 8000 to 48000"),
              std::string::npos);
}

TEST_F(SilkDecodeCommand, UsageErrorsExit2) {
    const std::string out = (dir_ / "out.pcm").string();
    EXPECT_EQ(run(vec("synth_random_a.bit") + " " + out), 2);  // --rate missing
    EXPECT_EQ(run("--rate 16000 " + vec("synth_random_a.bit")), 2);
    // 99999999999 is above 4294967295, the largest 32-bit value.
    EXPECT_EQ(run("--rate 16000 --key 99999999999 " + vec("synth_random_a.bit") + " " + out), 2);
    // The command line is well formed here, so an unreadable input gives 1, not 2.
    EXPECT_EQ(run("--rate 16000 /nonexistent/in.bit " + out), 1);
}

}  // namespace
