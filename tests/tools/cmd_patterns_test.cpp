// lumi patterns: matching token texts from the command line.
#include <gtest/gtest.h>

#include <string>

#include "support/tool_run.h"

namespace {

using run_result = lumi_test::CommandRun;

// Runs lumi patterns through a shell and compares its whole standard output and exit status with
// what is expected; standard error is dropped so that messages cannot mix with the results.
run_result run(const std::string &args) {
    return lumi_test::run_command(std::string(LUMI_BINARY_DIR "/lumi patterns ") + args +
                                  " 2>/dev/null");
}

TEST(PatternsCommand, NamesTheMatchingPatterns) {
    // UTF-8 arguments are matched as ISO-8859-15 bytes.
    const run_result r = run("-p dmy_date_pattern -p year_pattern 17-j\xC3\xBAn-1464 1999 abc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "17-j\xC3\xBAn-1464: dmy_date_pattern\n1999: year_pattern\nabc:\n");
}

TEST(PatternsCommand, TakesIsoTextAndTextsAfterDoubleDash) {
    const run_result r = run("--encoding iso-8859-15 -p number_pattern -- -1,5e3 '17-j\xFAn'");
    EXPECT_EQ(r.status, 0);
    // The text comes back in the encoding it was given in, and one that matches nothing still gets
    // its line, ending at the colon.
    EXPECT_EQ(r.out, "-1,5e3: number_pattern\n17-j\xFAn:\n");
}

TEST(PatternsCommand, ListsSources) {
    const run_result r = run("-p year_pattern");
    EXPECT_EQ(r.status, 0);
    // With no texts to match, the pattern's source is printed instead.
    EXPECT_EQ(r.out, "year_pattern\t^[12][0-9][0-9][0-9]$\n");
}

TEST(PatternsCommand, Failures) {
    EXPECT_EQ(run("-p no_such_pattern x").status, 2);
    EXPECT_EQ(run("--bogus").status, 2);
    EXPECT_EQ(run("\xC4\x81").status, 1);  // ā has no ISO-8859-15 byte
}

}  // namespace
