// lumi phones: one line per word, the word, a TAB and the phones.
#include <gtest/gtest.h>

#include <string>

#include "support/tool_run.h"

namespace {

using LumiRun = lumi_test::CommandRun;

LumiRun lumi(const std::string &args) {
    return lumi_test::run_command(std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>/dev/null");
}

TEST(LumiPhones, PrintsWordTabPhones) {
    const LumiRun r = lumi("phones afrek og Hestur lúmi");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "afrek\ta1 - v r e g\n"
              "og\too gh\n"
              "Hestur\thh e1 s - d ue r\n"
              "lúmi\tl uu1 - m ih\n");
}

TEST(LumiPhones, Latin9Words) {
    const LumiRun r = lumi("phones --encoding latin9 -- 'l\xfami'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "l\xfami\tl uu1 - m ih\n");
}

TEST(LumiPhones, UsageAndBadText) {
    EXPECT_EQ(lumi("phones").status, 2);
    EXPECT_EQ(lumi("phones --help").status, 0);
    EXPECT_EQ(lumi("phones --encoding latin1 x").status, 2);
    EXPECT_EQ(lumi("phones \xe6\x97\xa5").status, 1);  // a character ISO-8859-15 lacks
}

}  // namespace
