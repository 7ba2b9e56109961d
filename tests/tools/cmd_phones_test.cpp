// lumi phones: one line per word, the word, a TAB and the phones.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct LumiRun {
    int status;
    std::string out;
};

LumiRun lumi(const std::string &args) {
    const std::string cmd = std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    LumiRun r{-1, ""};
    if (!p) return r;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.status = WEXITSTATUS(pclose(p));
    return r;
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

TEST(LumiPhones, UsageAndBadText) {
    EXPECT_EQ(lumi("phones").status, 2);
    EXPECT_EQ(lumi("phones \xe6\x97\xa5").status, 1);  // a character ISO-8859-15 lacks
}

}  // namespace
