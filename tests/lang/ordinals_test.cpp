// Ordinals, dates, clock times and durations.
#include "lang/ordinals.h"

#include <gtest/gtest.h>

#include "lang/dates.h"
#include "lang/latin9_literal.h"
#include "support/reading_fixture.h"

using namespace lumi;

namespace {

// Runs digit strings, dates, clock times and durations through their readers and compares the
// result with the expected Icelandic words. The word-producing readers go through take_words,
// which gives one string to compare, while roman_value and ordinal_context are compared directly.
// The first two tests cover the two halves of an ordinal: ordinal_context turns a token's
// neighbours into grammar flags, and number_words turns digits plus such flags into words. Each
// test owns its table, so no state passes between them.
TEST(Ordinals, Words) {
    struct {
        const char *digits;
        // The same digits with another mask give another form: "5" is fimmtu with 0x2022 but
        // fimmta with 0x1022, so a row's words hold only for its own mask.
        grammar_flags flags;
        const char *words;
    } cases[] = {
        {"1", 0x1012, "fyrsti"},
        {"3", 0x2012, L9("þriðja")},
        {"5", 0x2022, "fimmtu"},
        {"5", 0x1022, "fimmta"},
        {"5", 0x0242, "fimmtu"},
        {"2", 0x1012, "annar"},
        {"2", 0x2012, "annan"},
        {"2", 0x4022, "annarri"},
        {"2", 0x0202, L9("aðrir")},
        {"2", 0x8242, "annarra"},
        {"0", 0x2, L9("núllti")},
        {"11", 0x1012, "ellefti"},
        {"20", 0x1012, "tuttugasti"},
        {"40", 0x2022, "fertugustu"},
        {"21", 0x1012, "tuttugasti og fyrsti"},
        {"100", 0x1012, L9("hundraðasti")},
        {"101", 0x1012, L9("hundraðasti og fyrsti")},
        {"125", 0x1012, L9("hundrað tuttugasti og fimmti")},
        {"300", 0x1012, L9("þrjú hundraðasti")},
        {"300", 0x0202, L9("þrjú hundruðustu")},
        {"1000", 0x1012, L9("þúsundasti")},
        {"1001", 0x1012, L9("þúsundasti og fyrsti")},
        {"2000", 0x1012, L9("tvö þúsundasti")},
        // The rule, not the worked example, holds: the hundreds of the tail
        // are counted.
        {"2125", 0x1012, L9("tvö þúsund eitt hundrað tuttugasti og fimmti")},
        {"1900", 0x1012, L9("nítján hundraðasti")},
        {"1925", 0x1012, L9("nítján hundruð tuttugasti og fimmti")},
        {"1100", 0x1012, L9("ellefu hundraðasti")},
        {"1000000", 0x1022, L9("milljónasta")},
        {"3000000000", 0x1012, L9("þrír milljarðasti")},
        {"1.000", 0x1012, L9("þúsundasti")},
        {"1234567890123", 0x1012,
         L9("einn tveir þrír fjórir fimm sex sjö átta níu núll einn tveir þrír")},
        {"", 0x2, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take_words(number_words(c.digits, c.flags)), c.words) << c.digits;
}

TEST(Ordinals, Context) {
    struct {
        const char *text;
        // Counts tokens from zero, so 1 in "kom 2. maður" picks the "2." after the verb. Its twin
        // with a comma after "kom" expects 0x1012 instead of 0x2012: punctuation cuts the verb's
        // influence.
        int index;
        grammar_flags flags;
    } cases[] = {
        {L9("5. öld"), 0, 0x2022}, {L9("5. ÖLDINNI"), 0, 0x4022}, {L9("3. sæti"), 0, 0x4042},
        {"1. maður", 0, 0x1012},   {"kom 2. maður", 1, 0x2012},   {"kom, 2. maður", 1, 0x1012},
        {"5.. maður", 0, 0x1012},
    };
    for (const auto &c : cases) {
        TokenRow row(c.text);
        EXPECT_EQ(ordinal_context(row.at(c.index)), c.flags) << c.text;
    }
}

TEST(Dates, Words) {
    struct {
        // One letter per part, in the order the parts are written: "12.5" with "md" is month 12,
        // day 5, hence fimmti desember.
        const char *text, *order, *words;
    } cases[] = {
        {"15.03.2012", "dmy", L9("fimmtándi mars tvö þúsund og tólf")},
        {"3/IV/1999", "dmy", L9("þriðji apríl nítján hundruð níutíu og níu")},
        {"15.3.99", "dmy", L9("fimmtándi mars nítján hundruð níutíu og níu")},
        {"1.1.05", "dmy", L9("fyrsti janúar tvö þúsund og fimm")},
        {L9("2.jún.1944"), "dmy", L9("annar júní nítján hundruð fjörutíu og fjögur")},
        {L9("17-JÚNÍ-1944"), "dmy", L9("sautjándi júní nítján hundruð fjörutíu og fjögur")},
        {"6/17/1944", "mdy", L9("sautjándi júní nítján hundruð fjörutíu og fjögur")},
        {"1944-06-17", "ymd", L9("sautjándi júní nítján hundruð fjörutíu og fjögur")},
        {"1944", "y", L9("nítján hundruð fjörutíu og fjögur")},
        {"7", "y", L9("sjö")},
        {"12.5", "md", L9("fimmti desember")},
        {"32.13.2000", "dmy", L9("tvö þúsund")},  // parts that fit no field are skipped
        {"15..03", "dm", L9("fimmtándi mars")},   // empty parts are dropped
        {"3.xyz.2000", "dmy", L9("þriðji tvö þúsund")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take_words(date_words(c.text, c.order)), c.words) << c.text << " " << c.order;
}

TEST(Dates, RomanValue) {
    EXPECT_EQ(roman_value("XIV"), 14);
    EXPECT_EQ(roman_value("mcmxcix"), 1999);
    EXPECT_EQ(roman_value("CD"), 400);
    EXPECT_EQ(roman_value("XL"), 40);
    // Values are added up without checking the numeral's form, so IIII gives 4, while a letter
    // that is no numeral gives 0.
    EXPECT_EQ(roman_value("IIII"), 4);
    EXPECT_EQ(roman_value("A"), 0);
    // 100000 times 1000 is 100000000, which still fits a 32-bit int.
    std::string many(100000, 'M');
    EXPECT_EQ(roman_value(many.c_str()), 100000000);
}

// Zero minutes are dropped, as in 14:00, and minutes below ten keep their spoken zero: 7:05 is sjö
// núll fimm. Hour zero with zero minutes becomes the word for midnight.
TEST(Times, Words) {
    struct {
        const char *text, *words;
    } cases[] = {
        {"14:05", L9("fjórtán núll fimm")}, {"14:00", L9("fjórtán")}, {"1:30", L9("eitt þrjátíu")},
        {"00:00", L9("miðnætti")},          {"0:00", L9("miðnætti")}, {"7:05", L9("sjö núll fimm")},
        {"2.15", L9("tvö fimmtán")},        {"10", L9("tíu")},
    };
    for (const auto &c : cases) EXPECT_EQ(take_words(time_words(c.text)), c.words) << c.text;
}

// A part that is zero is left out together with its "og", so 2'00" has minutes only and 0'0" gives
// an empty string.
TEST(Durations, Words) {
    struct {
        const char *text, *words;
    } cases[] = {
        {"3'25\"", L9("þrjár mínútur og tuttugu og fimm sekúndur")},
        {"1'1\"", L9("ein mínúta og ein sekúnda")},
        {"0'21\"", L9("tuttugu og ein sekúndur")},
        {"2'00\"", L9("tvær mínútur")},
        {"0'0\"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(take_words(duration_words(c.text)), c.words) << c.text;
}

}  // namespace
