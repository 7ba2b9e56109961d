// Bit-exactness of the SILK decoder against the reference vectors: samples
// and the per-call rows (result, samples, control outputs). Runs over the
// vectors kept in the repository and, when present, over the full set
// (LUMI_SILK_VECTORS, or ../shared/silk/vectors beside the source tree).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "silk_stream.h"

namespace {

using lumi_tools::SilkCallRow;

// One stream at one output rate, so an index line listing several rates yields several cases. An
// empty dir marks the placeholder that full_cases adds when it finds no vectors.
struct VectorCase {
    std::string dir;
    std::string name;
    int rate;
    // check_vector tests for two of these values only: "all-calls" turns off the last argument of
    // the decode call, "stops-at-error" lets the final expected result be replaced. Other text is
    // handled as "clean".
    std::string calls;  // clean, stops-at-error or all-calls
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of VectorCase.
void PrintTo(const VectorCase &c, std::ostream *os) { *os << c.name << " at " << c.rate; }

std::vector<uint8_t> read_file(const std::string &path, bool *ok) {
    // *ok tells only whether the file opened. An unopened file also gives an empty vector, which
    // the caller could not tell from an empty file by the bytes alone.
    std::ifstream f(path, std::ios::binary);
    *ok = static_cast<bool>(f);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

// Columns are split at tabs and the second one again at commas: rates "8000,16000" push two cases
// with the same name and calls. A missing index gives an empty list, not an error, and a rate that
// is not a number makes std::stoi throw while the test list is being built.
std::vector<VectorCase> read_index(const std::string &dir) {
    std::vector<VectorCase> cases;
    std::ifstream f(dir + "/index.tsv");
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string name, rates, calls;
        std::getline(ls, name, '\t');
        std::getline(ls, rates, '\t');
        std::getline(ls, calls, '\t');
        std::istringstream rs(rates);
        std::string r;
        while (std::getline(rs, r, ',')) cases.push_back({dir, name, std::stoi(r), calls});
    }
    return cases;
}

// Columns are read by position, so the order of the extractions below is the file format. A
// missing file gives no rows, which check_vector rejects.
std::vector<SilkCallRow> read_rows(const std::string &path) {
    std::vector<SilkCallRow> rows;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        SilkCallRow r{};
        std::istringstream ls(line);
        ls >> r.packet >> r.result >> r.samples >> r.frame_size >> r.frames_per_packet >>
            r.more_frames >> r.fec_offset;
        rows.push_back(r);
    }
    return rows;
}

std::string full_set_dir() {
    if (const char *env = std::getenv("LUMI_SILK_VECTORS")) return env;
    return std::string(LUMI_SOURCE_DIR) + "/../shared/silk/vectors";
}

std::vector<VectorCase> repo_cases() {
    return read_index(std::string(LUMI_SOURCE_DIR) + "/tests/data/silk");
}

std::vector<VectorCase> full_cases() {
    auto cases = read_index(full_set_dir());
    // One dummy case keeps the suite instantiated, so an absent set shows up as a skipped test.
    if (cases.empty()) cases.push_back({"", "absent", 0, ""});
    return cases;
}

void check_vector(const VectorCase &c) {
    bool ok = false;
    const std::string base = c.dir + "/" + c.name;
    const std::vector<uint8_t> stream = read_file(base + ".bit", &ok);
    ASSERT_TRUE(ok) << base << ".bit";
    const std::string rate = std::to_string(c.rate);
    const std::vector<uint8_t> pcm_bytes = read_file(base + "." + rate + ".pcm", &ok);
    ASSERT_TRUE(ok);
    const std::vector<SilkCallRow> want = read_rows(base + "." + rate + ".frames.tsv");
    ASSERT_FALSE(want.empty());

    const auto got = lumi_tools::silk_decode_stream(stream, c.rate, c.calls != "all-calls");
    ASSERT_FALSE(got.truncated);
    ASSERT_EQ(got.rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // A copy, because the expected result may be replaced below.
        SilkCallRow w = want[i];
        const SilkCallRow &g = got.rows[i];
        const bool last = i + 1 == want.size();
        // The reference lets a resampler set-up in the same call hide a bad
        // frame's result; the decoder reports the bad frame.
        if (c.calls == "stops-at-error" && last && w.result == 0) {
            w.result = c.name.find("len1025") != std::string::npos ? -11 : -12;
        }
        SCOPED_TRACE("call " + std::to_string(i) + " packet " + std::to_string(w.packet));
        EXPECT_EQ(g.packet, w.packet);
        EXPECT_EQ(g.result, w.result);
        EXPECT_EQ(g.more_frames, w.more_frames);
        // For a failed call only packet, result and more_frames are compared; the remaining fields
        // count only on success.
        if (w.result != 0) continue;
        EXPECT_EQ(g.samples, w.samples);
        EXPECT_EQ(g.frame_size, w.frame_size);
        EXPECT_EQ(g.frames_per_packet, w.frames_per_packet);
        EXPECT_EQ(g.fec_offset, w.fec_offset);
        // Stops at the first good row after a mismatch, so one divergence does not flood the log
        // with later ones.
        if (::testing::Test::HasFailure()) return;
    }
    // Two bytes per sample; the check also keeps the indexing below inside pcm_bytes.
    ASSERT_EQ(got.pcm.size() * 2, pcm_bytes.size());
    for (size_t i = 0; i < got.pcm.size(); ++i) {
        // Low byte first: 0x34 0x12 gives 0x1234, and 0xff 0xff gives 65535, which the cast turns
        // into -1.
        const int16_t w = static_cast<int16_t>(pcm_bytes[2 * i] | (pcm_bytes[2 * i + 1] << 8));
        ASSERT_EQ(got.pcm[i], w) << "sample " << i;
    }
}

// GoogleTest accepts only letters, digits and underscores here and wants unique names, so index
// names must keep to that and no name may list a rate twice.
std::string case_name(const ::testing::TestParamInfo<VectorCase> &info) {
    return info.param.name + "_" + std::to_string(info.param.rate);
}

class SilkRepoVectors : public ::testing::TestWithParam<VectorCase> {};
TEST_P(SilkRepoVectors, DecodesBitExactly) { check_vector(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Repo, SilkRepoVectors, ::testing::ValuesIn(repo_cases()), case_name);
// With an empty index the suite has no instances, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SilkRepoVectors);

class SilkFullVectors : public ::testing::TestWithParam<VectorCase> {};
TEST_P(SilkFullVectors, DecodesBitExactly) {
    if (GetParam().dir.empty()) GTEST_SKIP() << "full vector set not present";
    check_vector(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Full, SilkFullVectors, ::testing::ValuesIn(full_cases()), case_name);

}  // namespace
