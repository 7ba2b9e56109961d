// The lumi xsampa and lumi syllabify commands: output lines and exit codes.
#include <gtest/gtest.h>

#include <string>

#include "support/tool_run.h"

namespace {

using Result = lumi_test::CommandRun;

// Runs the lumi tool with the arguments (already quoted for the shell).
Result lumi(const std::string &args) {
    return lumi_test::run_command(std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>/dev/null");
}

TEST(LumiXsampa, OneLinePerArgument) {
    Result r = lumi("xsampa '\"ka:t' aI '' 'ar\\a' '\".ka'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "k aa1 t\na j\n\na - r a\nk a\n");
}

TEST(LumiXsampa, UsageAndHelp) {
    EXPECT_EQ(lumi("xsampa").status, 2);
    Result help = lumi("xsampa --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: lumi xsampa"), std::string::npos);
    // Arguments after "--" are converted even when they look like options.
    EXPECT_EQ(lumi("xsampa -- --help").out, "hh e l p\n");
}

TEST(LumiSyllabify, PrintsTheMarkedList) {
    EXPECT_EQ(lumi("syllabify a p r a").out, "a - p r a\n");
    EXPECT_EQ(lumi("syllabify 'a n t a' i a").out, "a n - t a - i - a\n");
    EXPECT_EQ(lumi("syllabify a - pau").out, "a - pau\n");
    EXPECT_EQ(lumi("syllabify s t r").out, "s t r\n");
    EXPECT_EQ(lumi("syllabify").status, 2);
    EXPECT_EQ(lumi("syllabify --help").status, 0);
}

}  // namespace
