// UTF-8 <-> ISO-8859-15 conversion.
#include "latin9.h"

#include <gtest/gtest.h>

namespace {

TEST(Latin9, ConvertsBothWays) {
    const struct {
        const char *utf8, *latin9;
    } cases[] = {
        {"abc", "abc"},
        {"\xC3\x9E\xC3\xB3r", "\xDE\xF3r"},  // Þór
        {"\xE2\x82\xAC", "\xA4"},            // €
        {"\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE\xC5\x92\xC5\x93\xC5\xB8",
         "\xA6\xA8\xB4\xB8\xBC\xBD\xBE"},
        {"\xC3\xBF", "\xFF"},
        {"", ""},
    };
    for (const auto &c : cases) {
        std::string out;
        ASSERT_TRUE(utf8_to_latin9(c.utf8, &out)) << c.utf8;
        EXPECT_EQ(out, c.latin9);
        EXPECT_EQ(latin9_to_utf8(c.latin9), c.utf8);
    }
}

TEST(Latin9, RejectsWhatItCannotHold) {
    const char *bad[] = {
        "\xC2\xA4",  // ¤, replaced by € in ISO-8859-15
        "\xC2\xBD",  // ½, replaced by œ
        "\xC4\x81",  // ā
        "\xE2\x80",  // cut short
        "\xC0\x80",  // overlong
        "\xFF",      // not UTF-8
        "a\x80"
        "b",  // stray continuation byte
    };
    for (const char *s : bad) {
        std::string out;
        EXPECT_FALSE(utf8_to_latin9(s, &out)) << s;
    }
}

}  // namespace
