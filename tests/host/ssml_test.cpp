#include "host/ssml.h"

#include <gtest/gtest.h>

using lumi_host::parse_ssml;
using lumi_host::SsmlError;
using lumi_host::SsmlPiece;

TEST(Ssml, PiecesOfADocument) {
    std::vector<SsmlPiece> p;
    SsmlError e;
    ASSERT_TRUE(parse_ssml(
        "<speak><s>Klukkan er <say-as interpret-as=\"time\" format=\"hms\">14:05</say-as></s>"
        "<break time=\"300ms\"/><p>Orðið <phoneme alphabet=\"x-sampa\" "
        "ph=\"'ka:t\">kát</phoneme>.</p></speak>",
        p, e))
        << e.message;
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0].text, "Klukkan er ");
    EXPECT_EQ(p[1].text, "14:05");
    EXPECT_EQ(p[1].say_as, "time");
    EXPECT_EQ(p[1].format, "hms");
    EXPECT_EQ(p[2].kind, SsmlPiece::kSentenceEnd);
    EXPECT_EQ(p[3].kind, SsmlPiece::kBreak);
    EXPECT_DOUBLE_EQ(p[3].seconds, 0.3);
    EXPECT_EQ(p[4].text, "Orðið ");
    EXPECT_EQ(p[5].kind, SsmlPiece::kPhoneme);
    EXPECT_EQ(p[5].phonemes, "'ka:t");
    EXPECT_EQ(p[5].text, "kát");
    EXPECT_EQ(p[6].text, ".");
    EXPECT_EQ(p[7].kind, SsmlPiece::kParagraphEnd);
}

TEST(Ssml, ErrorsCarryLineAndColumn) {
    struct Case {
        const char *doc;
        int line, column;
        const char *message_part;
    } cases[] = {
        {"<speak>\n  <s>text</speak>", 2, 12, "mismatched tag"},
        {"<speak><say-as>5</say-as></speak>", 1, 8, "interpret-as"},
        {"<speak>\n<phoneme alphabet=\"ipa\" ph=\"a\">a</phoneme></speak>", 2, 1, "alphabet"},
        {"<speak><break time=\"soon\"/></speak>", 1, 8, "break time"},
        {"<voice>hello</voice>", 1, 1, "<speak>"},
        {"", 1, 1, "no element"},
    };
    for (const Case &c : cases) {
        std::vector<SsmlPiece> p;
        SsmlError e;
        EXPECT_FALSE(parse_ssml(c.doc, p, e)) << c.doc;
        EXPECT_EQ(e.line, c.line) << c.doc;
        EXPECT_EQ(e.column, c.column) << c.doc;
        EXPECT_NE(e.message.find(c.message_part), std::string::npos) << c.doc << ": " << e.message;
        EXPECT_TRUE(p.empty());
    }
}

TEST(Ssml, BreakTimes) {
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("500ms"), 0.5);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("1.5s"), 1.5);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("2"), 2.0);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("10s"), 10.0);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("10000ms"), 10.0);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("0"), 0.0);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time(".5s"), 0.5);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("1e3ms"), 1.0);
    // Not finite, negative, beyond 10 s, or not a plain number.
    for (const char *bad : {"-1s",     "3 min", "nan",     "NaN",     "inf",     "infinity", "-inf",
                            "1e300ms", "1e300", "100000s", "10.001s", "10001ms", "-0",       "+1s",
                            " 1s",     "0x10",  "",        "s",       "ms",      "1sms"})
        EXPECT_LT(lumi_host::parse_break_time(bad), 0) << bad;
}

TEST(Ssml, HostileBreakTimesAreErrorsWithLineAndColumn) {
    // Each once made the host abort, convert an infinite or huge float to a
    // size, or write gigabytes of silence.
    for (const char *time : {"nan", "inf", "1e300ms", "100000s"}) {
        const std::string doc = std::string("<speak>a\n  <break time=\"") + time + "\"/>b</speak>";
        std::vector<SsmlPiece> p;
        SsmlError e;
        EXPECT_FALSE(parse_ssml(doc, p, e)) << time;
        EXPECT_EQ(e.line, 2) << time;
        EXPECT_EQ(e.column, 3) << time;
        EXPECT_NE(e.message.find(std::string("bad break time \"") + time + "\""), std::string::npos)
            << e.message;
        EXPECT_NE(e.message.find("0 to 10 s"), std::string::npos) << e.message;
    }
}
