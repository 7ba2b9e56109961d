// The SILK decoder's generated tables: regenerating them gives the committed
// sources, and each table has the dimensions the decoder relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/silk/tables_gen.h"
#include "support/files.h"

using namespace lumi;

namespace {

namespace t = lumi::silk::tables;

// Runs the Python table generator into a temporary directory and compares its two output files
// with the sources in the tree, then checks the compiled tables themselves. The array sizes are
// read from the types, so a table that changes shape fails here before a decoder index runs past
// it. The cumulative tables are also checked by value, including the sub-tables that are packed
// into one array and found through shared offsets.
std::string slurp(const std::filesystem::path &p) { return lumi_test::file_text(p.string()); }

TEST(SilkTables, RegeneratedSourcesMatchTheCommittedOnes) {
    const std::filesystem::path src(LUMI_SOURCE_DIR);
    const std::filesystem::path tmp = lumi_test::temp_dir("silk_tables");
    // The script takes the directory of table data first and the output directory second. Single
    // quotes keep paths with spaces in one piece in the shell.
    const std::string cmd = "python3 '" + (src / "tools/silk_tables_gen.py").string() + "' '" +
                            (src / "data/silk/tables").string() + "' '" + tmp.string() + "'";
    // A failed run stops the test here, since there would be no fresh files to compare.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    for (const char *f : {"tables_gen.h", "tables_gen.cpp"}) {
        EXPECT_EQ(slurp(tmp / f), slurp(src / "audio/silk" / f)) << f << " is out of date";
    }
}

// The bound is deduced from the array reference, so a pointer does not compile here. For a
// two-dimensional table T is itself an array, and the result is the outer bound.
template <typename T, size_t N>
constexpr size_t rows(const T (&)[N]) {
    return N;
}
template <typename T, size_t N, size_t M>
constexpr size_t cols(const T (&)[N][M]) {
    return M;
}

TEST(SilkTables, DimensionsAreThoseTheDecoderReads) {
    EXPECT_EQ(rows(t::internal_rate_cdf), 5u);
    EXPECT_EQ(rows(t::gain_first_cdf), 2u);
    EXPECT_EQ(cols(t::gain_first_cdf), 65u);
    EXPECT_EQ(rows(t::delta_gain_cdf), 46u);
    // A cumulative table has one entry more than it has symbols. The four lag tables grow by 16
    // symbols per kHz: 8 * 16 + 1 = 129 symbols need 130 entries, and 24 * 16 + 1 = 385 need 386.
    EXPECT_EQ(rows(t::pitch_lag_cdf_8khz), 130u);
    EXPECT_EQ(rows(t::pitch_lag_cdf_12khz), 194u);
    EXPECT_EQ(rows(t::pitch_lag_cdf_16khz), 258u);
    EXPECT_EQ(rows(t::pitch_lag_cdf_24khz), 386u);
    EXPECT_EQ(rows(t::pitch_contour_cdf_8khz), 12u);
    EXPECT_EQ(rows(t::pitch_contour_cdf_other), 35u);
    EXPECT_EQ(rows(t::pitch_contour_codebook_8khz), 4u);
    // One column per contour symbol, so this must stay one less than the 12 entries of the
    // matching cumulative table; the 34 and 35 of the other pair follow the same rule, as do the
    // rows of the gain codebooks below.
    EXPECT_EQ(cols(t::pitch_contour_codebook_8khz), 11u);
    EXPECT_EQ(cols(t::pitch_contour_codebook_other), 34u);
    EXPECT_EQ(rows(t::ltp_gain_cdf_0), 11u);
    EXPECT_EQ(rows(t::ltp_gain_cdf_1), 21u);
    EXPECT_EQ(rows(t::ltp_gain_cdf_2), 41u);
    EXPECT_EQ(rows(t::ltp_codebook_0), 10u);
    EXPECT_EQ(rows(t::ltp_codebook_1), 20u);
    EXPECT_EQ(rows(t::ltp_codebook_2), 40u);
    EXPECT_EQ(cols(t::ltp_codebook_2), 5u);
    EXPECT_EQ(rows(t::rate_level_cdf), 2u);
    EXPECT_EQ(cols(t::rate_level_cdf), 10u);
    EXPECT_EQ(rows(t::pulses_per_block_cdf), 10u);
    EXPECT_EQ(cols(t::pulses_per_block_cdf), 21u);
    EXPECT_EQ(rows(t::sign_cdf_values) * cols(t::sign_cdf_values), 36u);
    EXPECT_EQ(rows(t::shell_split_offsets), 19u);
    EXPECT_EQ(rows(t::nlsf_cos_table_q12), 129u);
    // The ends are 2 and -2 in Q12, that is twice the cosine at 0 and at pi; 129 points bound 128
    // intervals.
    EXPECT_EQ(t::nlsf_cos_table_q12[0], 8192);
    EXPECT_EQ(t::nlsf_cos_table_q12[128], -8192);
    EXPECT_EQ(rows(t::resampler_frac_fir_144), 144u);
    EXPECT_EQ(cols(t::resampler_frac_fir_144), 3u);
    // Two opposite corners are pinned, so a table with its rows or columns reversed fails although
    // its size is right.
    EXPECT_EQ(t::resampler_frac_fir_144[0][2], 30078);
    EXPECT_EQ(t::resampler_frac_fir_144[143][0], 73);

    // NLSF codebooks: vectors per stage and one value per coefficient.
    EXPECT_EQ(rows(t::nlsf_cb10_voiced_stage0_vectors), 64u);
    EXPECT_EQ(rows(t::nlsf_cb10_voiced_stage5_vectors), 16u);
    EXPECT_EQ(cols(t::nlsf_cb10_voiced_stage0_vectors), 10u);
    EXPECT_EQ(rows(t::nlsf_cb10_unvoiced_stage0_vectors), 32u);
    EXPECT_EQ(rows(t::nlsf_cb16_voiced_stage0_vectors), 128u);
    EXPECT_EQ(rows(t::nlsf_cb16_voiced_stage9_vectors), 16u);
    EXPECT_EQ(cols(t::nlsf_cb16_voiced_stage0_vectors), 16u);
    EXPECT_EQ(rows(t::nlsf_cb16_unvoiced_stage0_vectors), 32u);
    EXPECT_EQ(rows(t::nlsf_cb16_unvoiced_stage9_vectors), 8u);
    // One spacing more than there are coefficients: 10 coefficients have 9 gaps between them and
    // one at each end.
    EXPECT_EQ(rows(t::nlsf_cb10_voiced_min_spacing), 11u);
    EXPECT_EQ(rows(t::nlsf_cb16_unvoiced_min_spacing), 17u);
    EXPECT_EQ(rows(t::nlsf_cb16_voiced_start_indices), 10u);
}

TEST(SilkTables, CumulativeTablesRunFrom0To65535) {
    auto check = [](const uint16_t *c, size_t n, const char *name) {
        EXPECT_EQ(c[0], 0) << name;
        EXPECT_EQ(c[n - 1], 65535) << name;
        // Equal neighbours are allowed; they give a symbol of zero width.
        for (size_t i = 1; i < n; ++i) EXPECT_LE(c[i - 1], c[i]) << name << " " << i;
    };
    check(t::delta_gain_cdf, rows(t::delta_gain_cdf), "delta gain");
    check(t::pitch_lag_cdf_24khz, rows(t::pitch_lag_cdf_24khz), "lag 24");
    for (const auto &row : t::pulses_per_block_cdf) check(row, 21, "pulses");
    // Each shell split table holds, for every parent count p it serves, the
    // p + 2 entries of a cumulative table from its offset on.
    struct Split {
        const uint16_t *cdf;
        size_t size;
        int max_parent;
    } splits[] = {{t::shell_split_cdf_16, rows(t::shell_split_cdf_16), 18},
                  {t::shell_split_cdf_8, rows(t::shell_split_cdf_8), 12},
                  {t::shell_split_cdf_4, rows(t::shell_split_cdf_4), 8},
                  {t::shell_split_cdf_2, rows(t::shell_split_cdf_2), 6}};
    for (const Split &s : splits) {
        // A parent of p pulses can put 0 to p of them in one half, which is p + 1 symbols and so p
        // + 2 entries: 3 for p = 1 and 20 for p = 18. A parent of 0 has nothing to split.
        for (int p = 1; p <= s.max_parent; ++p) {
            const size_t off = t::shell_split_offsets[p];
            // Must come before the check, which would otherwise read past the array when an offset
            // is too large.
            ASSERT_LE(off + static_cast<size_t>(p) + 2, s.size);
            check(s.cdf + off, static_cast<size_t>(p) + 2, "split");
        }
    }
}

}  // namespace
