// Token to words and sentence ends over whole texts by the general rules
// (the reading layer off; tests/lang/reading_test.cpp has the layer): each
// case is a text and the lines "name TAB punc TAB boundary TAB words" of its
// tokens.
#include "lang/tokentowords.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utterance.h"
#include "core/val.h"
#include "lang/latin9_literal.h"
#include "lang/token_features.h"
#include "support/reading_fixture.h"

using namespace lumi;

namespace {

// One text and its expected reading, with the token lines joined by newlines and no newline after
// the last.
struct text_case {
    const char *text;
    const char *lines;
};

// Reads each text and compares the whole result at once, so a wrong name, punctuation, boundary or
// word all fail the same check. The array arrives as a pointer, hence the separate count. One
// say_as and format apply to all the cases.
void expect_lines(const text_case *cases, size_t n, const char *say_as = nullptr,
                  const char *format = nullptr) {
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(read_text(cases[i].text, say_as, format, true), cases[i].lines) << cases[i].text;
}

// Neighbouring words decide the form of a number: 21 ends in eina before krónur but in ein before
// króna, and 2 before sinnum becomes tvisvar. The shape counts too: a leading zero, as in 0045,
// gives single digits, and dots between groups of three are separators, so 1.000.000 is one
// million.
TEST(TokenToWords, NumbersInContext) {
    const text_case cases[] = {
        {L9("21 krónur"), L9("21\t\t0\ttuttugu og eina\nkrónur\t\t0\tkrónur")},
        {L9("21 króna"), L9("21\t\t0\ttuttugu og ein\nkróna\t\t0\tkróna")},
        {L9("5 til 10 krónur"),
         L9("5\t\t0\tfimm\ntil\t\t0\ttil\n10\t\t0\ttíu\nkrónur\t\t0\tkrónur")},
        {L9("árið 1984"), L9("árið\t\t0\tárið\n1984\t\t0\tnítján hundruð áttatíu og fjögur")},
        {L9("árið 2012"), L9("árið\t\t0\tárið\n2012\t\t0\ttvö þúsund og tólf")},
        {"1984", L9("1984\t\t0\tnítján hundruð áttatíu og fjögur")},
        {"1100", L9("1100\t\t0\tellefu hundruð")},
        {"2 sinnum", "2\t\t0\ttvisvar\nsinnum\t\t0\tsinnum"},
        {L9("klukkan 1"), "klukkan\t\t0\tklukkan\n1\t\t0\teitt"},
        {"3,14159", L9("3,14159\t\t0\tþrír komma einn fjórir einn fimm níu")},
        {"-4", L9("-4\t\t0\tmínus fjórir")},
        {"0045", L9("0045\t\t0\tnúll núll fjórir fimm")},
        {"1.000.000", L9("1.000.000\t\t0\tein milljón")},
    };
    expect_lines(cases, std::size(cases));
}

// A number with a dot is an ordinal when a lower-case word follows, and its punctuation field is
// then empty. Before a capital, as in "1999. Hann", it stays a cardinal, keeps the dot and ends
// the sentence. Abbreviations such as t.d. lose the final dot without ending a sentence.
TEST(TokenToWords, OrdinalsAndSentenceEnds) {
    const text_case cases[] = {
        {L9("12. maí"), L9("12\t\t0\ttólfti\nmaí\t\t0\tmaí")},
        // Last token: read as a cardinal, keeps its dot, still no sentence end.
        {L9("hinn 12."), L9("hinn\t\t0\thinn\n12\t.\t0\ttólf")},
        {L9("1999. Hann"), L9("1999\t.\t1\tnítján hundruð níutíu og níu\nHann\t\t0\thann")},
        {L9("1000. Hann"), L9("1000\t.\t1\teitt þúsund\nHann\t\t0\thann")},
        {L9("5. öld"), L9("5\t\t0\tfimmtu\nöld\t\t0\töld")},
        {"1. dagur", "1\t\t0\tfyrsti\ndagur\t\t0\tdagur"},
        {L9("kom 2. maður"), L9("kom\t\t0\tkom\n2\t\t0\tannan\nmaður\t\t0\tmaður")},
        {"21. dagur", "21\t\t0\ttuttugasti og fyrsti\ndagur\t\t0\tdagur"},
        {L9("100. dagur"), L9("100\t\t0\thundraðasti\ndagur\t\t0\tdagur")},
        {L9("3125. dagur"),
         L9("3125\t\t0\tþrjú þúsund eitt hundrað tuttugasti og fimmti\ndagur\t\t0\tdagur")},
        // A year is no ordinal.
        {L9("2125. dagur"),
         L9("2125\t.\t1\ttvö þúsund eitt hundrað tuttugu og fimm\ndagur\t\t0\tdagur")},
        {L9("já."), L9("já\t.\t1\tjá")},
        {L9("já?!"), L9("já\t?!\t1\tjá")},
        {L9("já,"), L9("já\t,\t0\tjá")},
        {L9("t.d. þetta"), L9("t.d\t\t0\tté dé\nþetta\t\t0\tþetta")},
        {"a.m.", L9("a.m\t\t0\ta emm")},
    };
    expect_lines(cases, std::size(cases));
}

TEST(TokenToWords, QuestionIntonationMarks) {
    const text_case cases[] = {
        {L9("Kemur?^"), "Kemur\t?\t1\tkemur"},
        {L9("Kemur?_"), "Kemur\t?\t1\tkemur"},
        {"?^", L9("?^\t\t0\tspurningarmerki veldismerki")},  // too short to be marks
    };
    expect_lines(cases, std::size(cases));
    // The lines above show only that ^ and _ vanish from the punctuation. The tone they ask for is
    // kept as a feature on the token, which this row checks.
    TokenRow rise(L9("Kemur?^ hann?_"));
    rise.use_seed_rules();
    // The words are not needed here; the call is made for what it leaves on the token, and the
    // returned list still has to be released.
    value_release(tokentowords_func(rise.at(0)));
    value_release(tokentowords_func(rise.at(1)));
    // The ^ mark gives a high end tone, H, and the _ mark below a low one, L.
    EXPECT_STREQ(token_feature(rise.at(0), "endtone"), "H");
    EXPECT_STREQ(token_feature(rise.at(1), "endtone"), "L");
}

// Different spellings of a date must give the same words: 17.jún.1944 and 1944-06-17 both read as
// the seventeenth of June. Month names may be short forms or Roman numerals, as in 3/IV/1999. In
// times, a minute below ten keeps its zero, so 7:05 is read as seven, zero, five.
TEST(TokenToWords, TimesAndDates) {
    const text_case cases[] = {
        {"00:00", L9("00:00\t\t0\tmiðnætti")},
        {"7:05", L9("7:05\t\t0\tsjö núll fimm")},
        {"14:05", L9("14:05\t\t0\tfjórtán núll fimm")},
        {"10pm", L9("10pm\t\t0\ttíu pé emm")},
        {"10:30a.m.", L9("10:30a.m\t\t0\ttíu þrjátíu a emm")},
        {"5 am", L9("5\t\t0\tfimm\nam\t\t0\ta emm")},
        {"15.03.2012", L9("15.03.2012\t\t0\tfimmtándi mars tvö þúsund og tólf")},
        {"3/IV/1999", L9("3/IV/1999\t\t0\tþriðji apríl nítján hundruð níutíu og níu")},
        {L9("17.jún.1944"),
         L9("17.jún.1944\t\t0\tsautjándi júní nítján hundruð fjörutíu og fjögur")},
        {"1944-06-17", L9("1944-06-17\t\t0\tsautjándi júní nítján hundruð fjörutíu og fjögur")},
    };
    expect_lines(cases, std::size(cases));
}

// The currency must touch the amount: 5,50kr splits into krónur and aurar, while "5,50 kr" is a
// plain decimal followed by spelled letters. Before a scale word the currency moves to the next
// token, so in "$5 milljónir" the first token gives only fimm and the second gives milljónir dala.
// The abbreviation mljó takes its number from the token before it.
TEST(TokenToWords, Money) {
    const text_case cases[] = {
        {"5,50kr", L9("5,50kr\t\t0\tfimm krónur og fimmtíu aurar")},
        {"kr5,50", L9("kr5,50\t\t0\tfimm krónur og fimmtíu aurar")},
        {"5,50 kr", L9("5,50\t\t0\tfimm komma fimmtíu\nkr\t\t0\tká err")},
        {"21kr", L9("21kr\t\t0\ttuttugu og ein krónur")},
        {L9("€3"), L9("€3\t\t0\tþrjár evrur")},
        {"$100", L9("$100\t\t0\thundrað dalir")},
        {L9("$5 milljónir"), L9("$5\t\t0\tfimm\nmilljónir\t\t0\tmilljónir dala")},
        {L9("kr5 þúsund"), L9("kr5\t\t0\tfimm\nþúsund\t\t0\tþúsund krónur")},
        {L9("5 mljó"), L9("5\t\t0\tfimm\nmljó\t\t0\tmilljónir")},
        {L9("1 mljó"), L9("1\t\t0\tein\nmljó\t\t0\tmilljón")},
        {L9("kr5 mljó"), L9("kr5\t\t0\tfimm\nmljó\t\t0\tmilljónir króna")},
    };
    expect_lines(cases, std::size(cases));
}

// Mixed tokens are split into runs of letters, digits and signs. Short digit runs are read as
// numbers and long ones digit by digit: 12 in ab12cd is tólf, but 123456 in 123456ab becomes six
// digits. Capitals that can be pronounced, as in ÚTI, form a word, while BSRB is spelled out. A
// degree sign takes its case from the word before: ein gráða alone, eina gráðu after hiti.
TEST(TokenToWords, GeneralReading) {
    const text_case cases[] = {
        {"abc-12345", L9("abc-12345\t\t0\tabc einn tveir þrír fjórir fimm")},
        {L9("-5°C"), L9("-5°C\t\t0\tmínus fimm gráður sé")},
        {"50%", L9("50%\t\t0\tfimmtíu prósent")},
        {"1%", L9("1%\t\t0\teitt prósent")},
        {"abc%", L9("abc%\t\t0\tabc prósent")},
        {L9("1°"), L9("1°\t\t0\tein gráða")},
        {L9("hiti 1°"), L9("hiti\t\t0\thiti\n1°\t\t0\teina gráðu")},
        {L9("hiti 5°"), L9("hiti\t\t0\thiti\n5°\t\t0\tfimm gráður")},
        {L9("ÚTI"), L9("ÚTI\t\t0\túti")},
        {"BSRB", L9("BSRB\t\t0\tbé ess err bé")},
        {"ab12cd", L9("ab12cd\t\t0\tab tólf sé dé")},
        {"a1", L9("a1\t\t0\ta einn")},
        {"12ab", L9("12ab\t\t0\ttólf ab")},
        {"123456ab", L9("123456ab\t\t0\teinn tveir þrír fjórir fimm sex ab")},
        {"x", L9("x\t\t0\tex")},
        {L9("à"), "\xe0\t\t0\ta"},
        {L9("Ø"), L9("Ø\t\t0\tö")},
        {"&", "&\t\t0\tog"},
        {"a-b-c", L9("a-b-c\t\t0\ta bé sé")},
    };
    expect_lines(cases, std::size(cases));
}

TEST(TokenToWords, SayAs) {
    // Each row carries its own kind and format, which expect_lines could not vary within one
    // array. Roman numerals are converted first, so XII as digits is read as 1 and 2. The format
    // sets the order of the fields: with md, 12/5 is the fifth of December. The unusable format
    // xyz falls back to the general reading with the slash spoken.
    struct say_as_case {
        const char *kind, *format, *text, *lines;
    } cases[] = {
        {"characters", nullptr, "ab1", L9("ab1\t\t0\ta bé einn")},
        {"ordinal", nullptr, "XIV", L9("XIV\t\t0\tfjórtándi")},
        {"ordinal", nullptr, "5", "5\t\t0\tfimmti"},
        {"cardinal", nullptr, "xiv", L9("xiv\t\t0\tfjórtán")},
        {"number", nullptr, "21", "21\t\t0\ttuttugu og einn"},
        {"digits", nullptr, "1984", L9("1984\t\t0\teinn níu átta fjórir")},
        {"digits", nullptr, "XII", "XII\t\t0\teinn tveir"},
        {"fraction", nullptr, "3/4", L9("3/4\t\t0\tþrír fjórðu")},
        {"fraction", nullptr, "1/-2", L9("1/-2\t\t0\teinn skástrik tveir")},
        {"time", nullptr, "3'25\"", L9("3'25\"\t\t0\tþrjár mínútur og tuttugu og fimm sekúndur")},
        // Say-as that gives nothing leaves the other readings to try.
        {"time", nullptr, "14:05", L9("14:05\t\t0\tfjórtán núll fimm")},
        {"date", "dmy", "15.3.99", L9("15.3.99\t\t0\tfimmtándi mars nítján hundruð níutíu og níu")},
        {"date", nullptr, "1944", L9("1944\t\t0\tnítján hundruð fjörutíu og fjögur")},
        {"date", "md", "12/5", L9("12/5\t\t0\tfimmti desember")},
        {"date", "xyz", "12/5", L9("12/5\t\t0\ttólf skástrik fimm")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_text(c.text, c.kind, c.format, true), c.lines) << c.kind << " " << c.text;
}

TEST(TokenToWords, SplitTokensAreMarked) {
    TokenRow row("abc-12345");
    row.use_seed_rules();
    value_release(tokentowords_func(row.at(0)));
    // The feature is written during the conversion, so it is read only after tokentowords_func has
    // run.
    EXPECT_STREQ(token_feature(row.at(0), "nsw"), "nide");
    TokenRow plain("hestur");
    plain.use_seed_rules();
    value_release(tokentowords_func(plain.at(0)));
    // For an ordinary word the feature must be absent altogether, which comparing its value could
    // not tell from an empty one.
    EXPECT_FALSE(item_has_feature(plain.at(0), "nsw"));
}

TEST(TokenToWords, OrdinalDotMovesToOrigpunc) {
    TokenRow row(L9("12. maí"));
    row.use_seed_rules();
    value_release(tokentowords_func(row.at(0)));
    // The ordinal reading uses up the dot. Clearing punc keeps the token from ending the sentence,
    // and origpunc preserves what was written.
    EXPECT_STREQ(token_feature(row.at(0), "origpunc"), ".");
    EXPECT_STREQ(token_punc(row.at(0)), "");
}

TEST(TokenToWords, EmptyTextGivesNothing) {
    TokenRow row("x");
    // The row starts from a real token whose name is then blanked, so the function meets an
    // existing item with no text.
    item_set_feature_string(row.at(0), "name", "");
    EXPECT_EQ(tokentowords_func(row.at(0)), nullptr);
    // The text is passed as an argument here, so the empty case is also checked one level below
    // tokentowords_func.
    EXPECT_EQ(token_words(row.at(0), ""), nullptr);
}

TEST(TokenToWords, HugeTokensStayBounded) {
    // Each shape is one token without spaces, built to stress one kind of splitting or matching at
    // great length.
    const std::string shapes[] = {
        std::string(10000, '9'),
        std::string(100000, 'a'),
        [] {
            std::string s;
            // Letters and digits alternate, so the kind of character changes at each of 100,000
            // positions.
            for (int i = 0; i < 50000; ++i) s += "a1";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 50000; ++i) s += "a.";
            // The closing digit spoils what is otherwise a long dotted abbreviation, so a match
            // can fail only at the very end.
            return s + "1";
        }(),
        [] {
            std::string s = "1";
            for (int i = 0; i < 25000; ++i) s += ".000";
            // A well-formed number with 25,000 groups of thousands, spoiled by its last letter;
            // the next shape is the same number without it.
            return s + "x";
        }(),
        [] {
            std::string s = "1";
            for (int i = 0; i < 25000; ++i) s += ".000";
            return s;
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 50000; ++i) s += "a.";
            return s;
        }(),
        std::string(50000, '9') + std::string(50000, '%'),
        std::string(100000, '%'),
        std::string(100000, '\xb0'),
        "-" + std::string(100000, '5') + "e" + std::string(100, '-'),
        std::string(100000, '-'),
        [] {
            std::string s;
            // Each hyphen can be a minus sign or a place to split.
            for (int i = 0; i < 50000; ++i) s += "-1";
            return s;
        }(),
    };
    // Both rule settings are run, since a shape that is cheap under one may take another path
    // under the other.
    for (bool seed : {false, true}) {
        for (const std::string &text : shapes) {
            TokenRow row(text);
            if (seed) row.use_seed_rules();
            // A shape broken into several tokens would leave at(0) with only a part of it, so the
            // test stops here.
            ASSERT_EQ(row.size(), 1);
            val *words = tokentowords_func(row.at(0));
            // No wording is fixed for these shapes; the point is that the conversion finishes and
            // returns a list that can be walked.
            EXPECT_GE(list_length(words), 0);
            value_release(words);
            // The boundary is asked for after the conversion, which may already have moved the
            // token's dot to origpunc.
            value_release(sentence_boundary_func(row.at(0)));
        }
    }
}

}  // namespace
