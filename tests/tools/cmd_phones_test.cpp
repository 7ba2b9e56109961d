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

TEST(LumiPhones, ExplainNamesThePath) {
    const LumiRun r = lumi("phones --explain forsætisráðherra afrek strætóstöð qzx");
    EXPECT_EQ(r.status, 0);
    const char *paths[] = {"\taddenda\n", "\tlexicon\n", "\tcompound strætó+stöð\n",
                           "\tletter-to-sound\n"};
    size_t at = 0;
    for (const char *p : paths) {
        const size_t found = r.out.find(p, at);
        EXPECT_NE(found, std::string::npos) << p << " in " << r.out;
        if (found != std::string::npos) at = found;
    }
    // Without the compound step the compound goes to the rules; the parts
    // come back in the encoding asked for.
    EXPECT_NE(lumi("phones --explain --no-compounds strætóstöð").out.find("\tletter-to-sound\n"),
              std::string::npos);
    EXPECT_NE(lumi("phones --explain --encoding latin9 -- 'str\xe6t\xf3st\xf6\xf0'")
                  .out.find("\tcompound str\xe6t\xf3+st\xf6\xf0\n"),
              std::string::npos);
}

TEST(LumiPhones, UsageAndBadText) {
    EXPECT_EQ(lumi("phones").status, 2);
    EXPECT_EQ(lumi("phones --help").status, 0);
    EXPECT_EQ(lumi("phones --encoding latin1 x").status, 2);
    EXPECT_EQ(lumi("phones \xe6\x97\xa5").status, 1);  // a character ISO-8859-15 lacks
}

}  // namespace
