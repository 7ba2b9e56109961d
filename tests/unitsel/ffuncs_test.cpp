// Feature functions, shared count values and the word classes of "gpos".
#include <gtest/gtest.h>

#include <string>

#include "unitsel/ffuncs.h"

namespace {

// The test words are written in UTF-8 for readability; the voice compares
// ISO-8859-15 bytes. All words here use only Latin-1 letters.
std::string latin1(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = utf8[i];
        if (c >= 0xc0 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1f) << 6) | (utf8[++i] & 0x3f));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TEST(CountValues, SharedStringsAndIntsCapAtNineteen) {
    struct Case {
        int64_t n;
        const char *text;
        int32_t i;
    } cases[] = {{0, "0", 0},    {1, "1", 1},      {9, "9", 9},
                 {19, "19", 19}, {20, "19", 19},   {25, "19", 19},
                 {-1, "19", 19}, {-100, "19", 19}, {1LL << 40, "19", 19}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        val *s = count_string(c.n);
        EXPECT_EQ(s->type, VT_STRING);
        EXPECT_EQ(s->hold, -1);
        EXPECT_STREQ(s->v.s, c.text);
        val *i = count_int(c.n);
        EXPECT_EQ(i->type, VT_INT);
        EXPECT_EQ(i->hold, -1);
        EXPECT_EQ(i->v.i, c.i);
    }
    // The same value every time: shared, not copied.
    EXPECT_EQ(count_string(3), count_string(3));
    EXPECT_EQ(count_string(40), count_string(19));
    EXPECT_EQ(flag_value(true), count_string(1));
    EXPECT_EQ(flag_value(false), count_string(0));
    EXPECT_STREQ(empty_string_value()->v.s, "");
}

TEST(Gpos, WordClasses) {
    struct Case {
        const char *word;
        const char *label;
    } cases[] = {
        // first and last word of every class, and some in between
        {"af", "in"},
        {"úr", "in"},
        {"andspænis", "in"},
        {"nálægt", "in"},
        {"að", "in"},
        {"hvar", "wp"},
        {"hvað", "wp"},
        {"þegar", "wp"},
        {"hvílíkur", "wp"},
        {"hin", "det"},
        {"þær", "det"},
        {"það", "det"},
        {"hana", "pps"},
        {"þú", "pps"},
        {"ég", "pps"},
        {"minn", "pps$"},
        {"þínuþ", "pps$"},
        {"sínus", "pps$"},
        {"minni", "pps$"},
        {"mun", "md"},
        {"skylduð", "md"},
        {"ef", "cc"},
        {"og", "cc"},
        {"eða", "cc"},
        {"þótt", "cc"},
        {"er", "aux"},
        {"væruð", "aux"},
        {"sé", "aux"},
        // outside the table: case, prefixes and extensions do not match
        {"hús", "content"},
        {"Og", "content"},
        {"o", "content"},
        {"ogg", "content"},
        {"hvaðan", "content"},
        {"", "content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        std::string w = latin1(c.word);
        EXPECT_STREQ(gpos_label(w.c_str()), c.label);
        val *v = gpos_value(w.c_str());
        EXPECT_EQ(v->type, VT_STRING);
        EXPECT_EQ(v->hold, -1);
        EXPECT_STREQ(v->v.s, c.label);
    }
    EXPECT_STREQ(gpos_label(nullptr), "content");
    // UTF-8 bytes are not the voice's encoding.
    EXPECT_STREQ(gpos_label("hvað"), "content");
}

}  // namespace
