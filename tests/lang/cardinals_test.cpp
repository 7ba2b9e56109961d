// Cardinal numbers, decimals, years, money, scale words and number context.
#include "lang/cardinals.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/val.h"
#include "lang/latin9_literal.h"
#include "lang/ordinals.h"
#include "support/reading_fixture.h"

using namespace lumi;

namespace {

// `words` is the expected text with the words separated by single spaces. Texts outside ASCII need
// L9, while pure ASCII has the same bytes in Latin-9 and can stand as it is.
struct flagged_case {
    const char *text;
    grammar_flags flags;
    const char *words;
};

// The flags choose the form of the number: "1" becomes "eina" with 0x2020 and "einu" with 0x4040.
// "og" comes once, before the last part: 101 is "hundrað og einn", but 121 is "hundrað tuttugu og
// einn". Twelve digits are the longest text read as a number here; the thirteen of 1000000000000
// are read digit by digit.
TEST(Cardinals, CardinalNumberWords) {
    const flagged_case cases[] = {
        {"0", 0, L9("núll")},
        {"7", 0, L9("sjö")},
        {"1", 0x20, "ein"},
        {"1", 0x2020, "eina"},
        {"1", 0x4040, "einu"},
        {"1", 0x8010, "eins"},
        {"1", 0x200, "einir"},
        {"1", 0x2220, "einar"},
        {"2", 0x40, L9("tvö")},
        {"3", 0x4000, L9("þremur")},
        {"4", 0x8020, L9("fjögurra")},
        {"4", 0x3000, L9("fjórir")},  // several case bits: nominative
        {"2", 0x200000, "tvisvar"},
        {"1", 0x200000, "einu"},
        {"5", 0x200000, "fimm"},
        {"10", 0, L9("tíu")},
        {"19", 0, L9("nítján")},
        {"20", 0, "tuttugu"},
        {"21", 0, "tuttugu og einn"},
        {"21", 0x2020, "tuttugu og eina"},
        {"99", 0, L9("níutíu og níu")},
        {"100", 0, L9("hundrað")},
        {"100", 0x4000, L9("hundraði")},
        {"101", 0, L9("hundrað og einn")},
        {"110", 0, L9("hundrað og tíu")},
        {"121", 0, L9("hundrað tuttugu og einn")},
        {"200", 0, L9("tvö hundruð")},
        {"200", 0x4000, L9("tvö hundruðum")},
        {"305", 0, L9("þrjú hundruð og fimm")},
        {"100", 0x20000, L9("eitt hundrað")},
        {"1100", 0, L9("eitt þúsund og eitt hundrað")},
        {"1100", 0x400000, L9("ellefu hundruð")},
        {"1000", 0, L9("eitt þúsund")},
        {"2000", 0, L9("tvö þúsund")},
        {"2001", 0, L9("tvö þúsund og einn")},
        {"2000", 0x4000, L9("tvö þúsundum")},  // the count stays nominative
        {"3500", 0, L9("þrjú þúsund og fimm hundruð")},
        {"12345", 0, L9("tólf þúsund þrjú hundruð fjörutíu og fimm")},
        {"1000000", 0, L9("ein milljón")},
        {"1001000", 0, L9("ein milljón og eitt þúsund")},
        {"2000000", 0, L9("tvær milljónir")},
        {"2000000", 0x4000, L9("tvær milljónum")},
        {"1000000000", 0, L9("einn milljarður")},
        {"2000000000", 0, L9("tveir milljarðar")},
        {"999999999999", 0,
         L9("níu hundruð níutíu og níu milljarðar níu hundruð níutíu og níu milljónir níu hundruð "
            "níutíu og níu þúsund níu hundruð níutíu og níu")},
        {"1000000000000", 0,
         L9("einn núll núll núll núll núll núll núll núll núll núll núll núll")},
        {"1.234", 0, L9("eitt þúsund tvö hundruð þrjátíu og fjórir")},
        {"007", 0, L9("sjö")},
        {"", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take_words(cardinal_number_words(c.text, c.flags)), c.words)
            << c.text << " flags " << std::hex << c.flags;
}

TEST(Cardinals, ZeroGroupsAreSilent) {
    // The digits fall into groups of three, here 1, 000 and 001. The empty thousands group adds no
    // word, and "og" joins the last group to the millions.
    EXPECT_EQ(take_words(cardinal_number_words("1000001", 0)), L9("ein milljón og einn"));
    EXPECT_EQ(take_words(cardinal_number_words("5000000000", 0)), L9("fimm milljarðar"));
}

// Anything but a digit is dropped, the comma and the sign included. Leading zeros go too, but
// "000" keeps one, and the zero of "0,5" stays because a comma follows it, not a digit.
TEST(Cardinals, CleanDigits) {
    const char *cases[][2] = {
        {"0", "0"},  {"0,5", "05"}, {"000", "0"}, {"0012", "12"}, {"1.000.000", "1000000"},
        {"-4", "4"}, {"abc", ""}};
    for (auto &c : cases) {
        char *s = clean_digits(c[0]);
        EXPECT_STREQ(s, c[1]) << c[0];
        // The cleaned string belongs to the caller, who must release it with mem_free.
        mem_free(s);
    }
}

TEST(Cardinals, DigitWords) {
    // Characters that aren't digits are skipped without a word, and each zero is spoken, unlike in
    // cardinal reading.
    EXPECT_EQ(take_words(digit_words("1a2-0")), L9("einn tveir núll"));
    EXPECT_EQ(take_words(digit_words("")), "");
}

TEST(Cardinals, YearsInHundreds) {
    // 1984 splits into 19 hundreds and 84. With a zero in the hundreds place, as in 1005 and 2012,
    // the year is read in thousands. The ending differs from a plain cardinal: with flags 0 a year
    // ends in "fjögur", where 1.234 ends in "fjórir".
    const flagged_case cases[] = {
        {"1984", 0, L9("nítján hundruð áttatíu og fjögur")},
        {"1900", 0, L9("nítján hundruð")},
        {"1100", 0, L9("ellefu hundruð")},
        {"2012", 0, L9("tvö þúsund og tólf")},
        {"1000", 0, L9("eitt þúsund")},
        {"1005", 0, L9("eitt þúsund og fimm")},
        // Only four-digit texts are read in hundreds.
        {"5", 0, "fimm"},
        {"12345", 0, L9("tólf þúsund þrjú hundruð fjörutíu og fimm")},
        {"", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take_words(year_words(c.text, c.flags)), c.words) << c.text;
}

TEST(Cardinals, DecimalWords) {
    // A short fraction is read as a number, so "2,50" ends in "fimmtíu". A leading zero, as in
    // "2,05", or a long fraction, as in "3,14159", makes it digit by digit. The flag 0x400000
    // doesn't bring the reading in hundreds here: 1984,5 starts with "eitt þúsund".
    const flagged_case cases[] = {
        {"3,14159", 0, L9("þrír komma einn fjórir einn fimm níu")},
        {"2,05", 0, L9("tveir komma núll fimm")},
        {"2,5", 0, L9("tveir komma fimm")},
        {"2,50", 0, L9("tveir komma fimmtíu")},
        {"-4", 0, L9("mínus fjórir")},
        {"+4", 0, L9("plús fjórir")},
        {"1,5", 0x2040, L9("eitt komma fimm")},
        {"1984,5", 0x400000, L9("eitt þúsund níu hundruð áttatíu og fjórir komma fimm")},
        {"1.000,25", 0, L9("eitt þúsund komma tuttugu og fimm")},
        {"-1,5e3", 0, L9("mínus einn komma fimm e þrír")},
        {"2E-3", 0x40, L9("tveir e mínus þrír")},
        {"1,", 0, "einn komma"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take_words(decimal_words(c.text, c.flags)), c.words) << c.text;
}

TEST(Cardinals, NumberAgreement) {
    // 256 (0x100) is the singular and 512 (0x200) the plural. Only one itself is singular, with
    // any sign and a fraction of zeros, so 11 and 21 are plural. "+0.1" counts as one because the
    // dot is a group separator and drops out, leaving 01.
    for (const char *singular : {"1", "01", "1,0", "-1", "1,00", "+0.1"})
        EXPECT_EQ(number_agreement(singular), 256u) << singular;
    for (const char *plural : {"11", "21", "1,5", "0", "2", "", "10"})
        EXPECT_EQ(number_agreement(plural), 512u) << plural;
}

TEST(Cardinals, NounFlagsAndScaleAbbreviations) {
    // A full scale word carries its number in its form, so 0x100 or 0x200 is set. The
    // abbreviations "mljó" and "blja" have no such bit, which is why scale_abbreviation_words()
    // takes the number as an argument. Unknown words give 0 or no words.
    EXPECT_EQ(noun_flags(L9("þúsund")), 0x1000u | 0x40 | 0x100);
    EXPECT_EQ(noun_flags(L9("þúsundum")), 0x4000u | 0x40 | 0x200);
    EXPECT_EQ(noun_flags(L9("milljónir")), 0x1000u | 0x100020 | 0x200);
    EXPECT_EQ(noun_flags(L9("milljarða")), 0x2000u | 0x100010 | 0x200);
    EXPECT_EQ(noun_flags(L9("mljó")), 0x100020u);
    EXPECT_EQ(noun_flags("blja"), 0x100010u);
    EXPECT_EQ(noun_flags("hestur"), 0u);
    EXPECT_EQ(take_words(scale_abbreviation_words(L9("mljó"), 256)), L9("milljón"));
    EXPECT_EQ(take_words(scale_abbreviation_words(L9("mljó"), 512)), L9("milljónir"));
    EXPECT_EQ(take_words(scale_abbreviation_words("mlja", 512)), L9("milljarðar"));
    EXPECT_EQ(take_words(scale_abbreviation_words(L9("bljó"), 256)), L9("billjón"));
    EXPECT_EQ(take_words(scale_abbreviation_words("xyz", 256)), "");
}

TEST(Cardinals, CurrencyWord) {
    EXPECT_EQ(take_words(currency_word("kr", 0x8000)), L9("króna"));
    // The singular must be asked for with 0x100: 0x1100 gives "króna", while 0x1000 alone gives
    // the plural "krónur". With 0x8000 the plural form happens to be "króna" as well.
    EXPECT_EQ(take_words(currency_word("kr", 0x1100)), L9("króna"));
    EXPECT_EQ(take_words(currency_word("kr", 0x1000)), L9("krónur"));
    EXPECT_EQ(take_words(currency_word("$", 0x8000)), "dala");
    EXPECT_EQ(take_words(currency_word(L9("€"), 0x4000)), "evrum");
    EXPECT_EQ(take_words(currency_word("#", 0)), "");
}

TEST(Cardinals, Money) {
    // One or two decimals are read in the smaller coin, with "5,5" filled up to 50. A zero main
    // part is left out if there are coins to name, but "0,00" still says "núll krónur". Three or
    // more decimals, as in "1,234", are read as a decimal number before the currency, as is any
    // fraction of yen. An unknown symbol gives no words.
    struct {
        const char *amount, *symbol, *words;
    } cases[] = {
        {"21", "kr", L9("tuttugu og ein krónur")},
        {"1", "kr", L9("ein króna")},
        {"5,50", "kr", L9("fimm krónur og fimmtíu aurar")},
        {"0,50", "kr", L9("fimmtíu aurar")},
        {"5,5", "kr", L9("fimm krónur og fimmtíu aurar")},
        {"5,01", "kr", L9("fimm krónur og einn eyrir")},
        {"5,00", "kr", L9("fimm krónur")},
        {"0,00", "kr", L9("núll krónur")},
        {"1.000", "kr", L9("eitt þúsund krónur")},
        {"2,50", L9("€"), L9("tvær evrur og fimmtíu sent")},
        {"0,05", L9("€"), L9("fimm evrusent")},
        {"1", L9("€"), "ein evra"},
        {"3,99", "$", L9("þrír dalir og níutíu og níu sent")},
        {"1", "$", "einn dalur"},
        {"4,20", L9("£"), L9("fjögur pund og tuttugu pens")},
        {"5,50", L9("¥"), L9("fimm komma fimmtíu jen")},
        {"100", L9("¥"), L9("hundrað jen")},
        {"1,234", "kr", L9("ein komma tvö hundruð þrjátíu og fjórar krónur")},
        {"1,2345", "kr", L9("ein komma tveir þrír fjórir fimm krónur")},
        {"5", "#", ""},
        // A long amount: the main part is tested for zero without arithmetic.
        {"00000000000000000000000001,50", "kr", L9("ein króna og fimmtíu aurar")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(take_words(money_words(c.amount, c.symbol)), c.words)
            << c.amount << " " << c.symbol;
}

TEST(Cardinals, AgreementTableHasEveryWordOnce) {
    std::set<std::string> seen;
    for (int i = 0; i < agreement_words_count; ++i) {
        // insert() returns false in `second` for a word already seen, so a duplicate is reported
        // by name.
        EXPECT_TRUE(seen.insert(agreement_words[i].word).second) << agreement_words[i].word;
        EXPECT_NE(agreement_words[i].flags, 0u);
    }
    // The size is fixed here, so adding or removing a word in the table means changing this number
    // too.
    EXPECT_EQ(agreement_words_count, 256);
    EXPECT_EQ(agreement_flags(L9("krónur")), 0x2020u);
    EXPECT_EQ(agreement_flags("sinnum"), 0x200000u);
    EXPECT_EQ(agreement_flags("hestur"), 0u);
}

// number_context through whole token rows: "TEXT" -> flags of token `index`.
TEST(Cardinals, NumberContext) {
    // `index` counts tokens from 0. Where a noun form is ambiguous the number decides: "króna"
    // gives 0x1020 after 21 but 0x8020 after 5 and 11. In "5 til 10 krónur" both numbers take the
    // noun's flags. A comma breaks the link, leaving 0x400000, the result without context, which
    // lets 1100 be read as "ellefu hundruð".
    struct {
        const char *text;
        int index;
        grammar_flags flags;
    } cases[] = {
        {L9("21 krónur"), 0, 0x2020},
        {L9("21 króna"), 0, 0x1020},
        {L9("5 króna"), 0, 0x8020},
        {L9("11 króna"), 0, 0x8020},
        {L9("5 til 10 krónur"), 0, 0x2020},
        {L9("5 til 10 krónur"), 2, 0x2020},
        {L9("5 og 6 eða 7 dögum"), 0, 0x4010},
        {L9("5, krónur"), 0, 0x400000},
        {L9("5 til, 10 krónur"), 0, 0x400000},
        {L9("3 KRÓNUR"), 0, 0x2020},
        {L9("2 sinnum"), 0, 0x200000},
        {L9("1 mánuði"), 0, 0x4010},
        {L9("2 mánuði"), 0, 0x2010},
        {L9("árið 1984"), 1, 0x401040},
        {L9("Árinu 1984"), 1, 0x401040},
        {L9("árið, 1984"), 1, 0x400000},
        {L9("númer 5"), 1, 0x1040},
        {L9("klukkan og 5"), 2, 0x400000},
        {L9("hestur 5"), 1, 0x400000},
        {"5", 0, 0x400000},
    };
    for (const auto &c : cases) {
        // The row is a named local so that the token passed to number_context() and its neighbours
        // exist during the call.
        TokenRow row(c.text);
        EXPECT_EQ(number_context(row.at(c.index)), c.flags) << c.text;
    }
}

TEST(Cardinals, LongDigitStringsAreReadDigitByDigit) {
    std::string digits(10000, '7');
    val *words = number_words(digits.c_str(), 0x400000);
    // One word for each of the 10000 digits shows that no scale words are added, even with the
    // flag for hundreds set. The list is the caller's to release.
    EXPECT_EQ(list_length(words), 10000);
    value_release(words);
}

}  // namespace
