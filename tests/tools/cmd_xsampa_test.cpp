// The lumi xsampa and lumi syllabify commands: output lines and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Result {
    std::string out;
    int code;
};

// Runs the lumi tool with the arguments (already quoted for the shell).
Result lumi(const std::string &args) {
    std::string cmd = std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    Result r{"", -1};
    if (p == nullptr) return r;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p) != nullptr) r.out += buf.data();
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(LumiXsampa, OneLinePerArgument) {
    Result r = lumi("xsampa '\"ka:t' aI '' 'ar\\a' '\".ka'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "k aa1 t\na j\n\na - r a\nk a\n");
}

TEST(LumiXsampa, UsageAndHelp) {
    EXPECT_EQ(lumi("xsampa").code, 2);
    Result help = lumi("xsampa --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: lumi xsampa"), std::string::npos);
    // Arguments after "--" are converted even when they look like options.
    EXPECT_EQ(lumi("xsampa -- --help").out, "hh e l p\n");
}

TEST(LumiSyllabify, PrintsTheMarkedList) {
    EXPECT_EQ(lumi("syllabify a p r a").out, "a - p r a\n");
    EXPECT_EQ(lumi("syllabify 'a n t a' i a").out, "a n - t a - i - a\n");
    EXPECT_EQ(lumi("syllabify a - pau").out, "a - pau\n");
    EXPECT_EQ(lumi("syllabify s t r").out, "s t r\n");
    EXPECT_EQ(lumi("syllabify").code, 2);
    EXPECT_EQ(lumi("syllabify --help").code, 0);
}

}  // namespace
