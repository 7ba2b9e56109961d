// The pattern catalogue: every pattern against texts it must and must not
// match (ISO-8859-15 bytes written as escapes), the stored records, and the
// compiled lists checked against the generator.
#include "lang/patterns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lang/letters.h"
#include "pattern_compiler.h"
#include "pattern_sources.h"
#include "support/files.h"

using namespace lumi;

namespace {

// Checks the compiled text patterns from three sides: what they match, what their stored records
// look like, and whether they still equal what the generator produces. One table of catalogue_case
// rows ties a pattern to its name and to texts it must accept or refuse; catalogue_cases builds
// it, and two tests walk it. Other tests go through pattern_catalogue by index and compare it with
// the pattern sources, compiled afresh. The rows, the catalogue and the sources therefore have to
// keep the same order and length.
struct catalogue_case {
    const pattern_record *pattern;
    const char *name;
    std::vector<const char *> matching;
    std::vector<const char *> not_matching;
};

// Rows stand in catalogue order, because a later test compares them with pattern_catalogue index
// by index; a new pattern needs its row at the matching place. Some literals are split in two
// since a hex escape swallows every hex digit after it: "\xA4" followed directly by "1.000" would
// read the 1 as part of the escape.
std::vector<catalogue_case> catalogue_cases() {
    return {
        {integer_pattern,
         "integer_pattern",
         {"0", "12", "1.234.567", "999", "1.000", "100000"},
         {"012", "1.23", "", "1.2345", "1,5", "-1", "1.234.56", "1234.567", "00", "1."}},
        {year_pattern,
         "year_pattern",
         {"1999", "2024", "1000", "2999"},
         {"999", "3000", "19999", "0999", "199a", "1999."}},
        {abbreviation_pattern,
         "abbreviation_pattern",
         {"t.d", "a.m.", "\xFE.e.", "\xDE.\xC1", "\xA6.\xBD.", "o.s.f", "\xBE.\xFF"},
         {"ab.", "a", "a.", "t.d..", "1.2", "a.b.cd", "\xA4.a", "a.\xD7", ".a.b"}},
        {ampm_time_pattern,
         "ampm_time_pattern",
         {"5pm", "5PM", "10:30a.m.", "12am", "0:15pm", "7a.m", "09Pm"},
         {"13pm", "5:60pm", "5 pm", "5p", "pm", "5:5pm", "5pmm"}},
        {clock_time_pattern,
         "clock_time_pattern",
         {"13:45", "0:00", "24:00", "09:05", "7:30"},
         {"25:00", "13:60", "1345", "13:5", "123:45", ":45"}},
        {hour_pattern, "hour_pattern", {"0", "7", "07", "10", "12"}, {"13", "007", "", "1a", "20"}},
        {dmy_date_pattern,
         "dmy_date_pattern",
         {"17.6.1944",
          "17-j\xFAn-1464",
          "17-j\xFAl-1464",
          "17-jun-1464",
          "17-JUN-1464",
          "1/1/2000",
          "31.12.1999",
          "01.09.2000",
          "17.j\xFAn\xED.1944",
          "1.J\xDAN\xCD.2000",
          "5.XII.1999",
          "5.VIII.2000",
          "5-Jan-2001",
          "5.\xE1g\xFAst.1999",
          "5.\xC1G\xDAST.1999",
          "5/mars/2000",
          "5/mar/2000",
          "5.IX.2000",
          "3.ma\xED.1999",
          "3.Des.1999",
          "3.n\xF3vember.1999",
          "3.N\xD3V.1999",
          "3.okt\xF3"
          "ber.1999",
          "3.Feb.1999"},
         {"32.1.2000", "17.13.1944", "17.6.944", "17.6.3000", "17.jan.19444", "17 6 1944",
          "17.foo.1944", "0.6.1944", "17.j\xFAn", "17-juni-1464", "17.IIII.2000", "17.6-",
          "17.Jun\xED.1944x", "17.jAN.1944"}},
        {mdy_date_pattern,
         "mdy_date_pattern",
         {"6/17/1944", "j\xFAn-17-1464", "Des.24.1999", "XII.31.1999", "12-1-2000"},
         {"17/6/1944", "6/32/1944", "6/17/44", "jun17.1944"}},
        {ymd_date_pattern,
         "ymd_date_pattern",
         {"1944-06-17", "1944.j\xFAn.17", "2000/XII/31", "1999-1-1"},
         {"1944-13-01", "44-06-17", "1944-06-32", "1944-06-17-"}},
        {scale_word_pattern,
         "scale_word_pattern",
         {"millj\xF3n", "millj\xF3nir", "millj\xF3nar", "millj\xF3na", "millj\xF3num",
          "milljar\xF0ur",
          "milljar\xF0"
          "a",
          "milljar\xF0s", "millj\xF6r\xF0um", "billj\xF3n", "\xFE\xFAsund", "\xFE\xFAsunda",
          "\xFE\xFAsundum"},
         {"milj\xF3n", "trillj\xF3n", "\xFE\xFAsundir", "Millj\xF3n", "millj\xF3nin", "milljon",
          "millj\xF6r\xF0"}},
        {scale_abbreviation_pattern,
         "scale_abbreviation_pattern",
         {"mlja", "mlj\xF3", "blja", "blj\xF3"},
         {"mlj", "mlj\xE1", "klja", "mljaa", "Mlja"}},
        {number_pattern,
         "number_pattern",
         {"-1,5e3", "1.000,25", "0", "+7", "1,5", "3E-10", "12", "-0,001", "1.234.567,8e+2"},
         {"1,000.25", "012", ",5", "1e", "1.5", "--1", "1,", "", "1,5e3,2"}},
        {amount_currency_pattern,
         "amount_currency_pattern",
         {"100kr", "5,50$", "1.000\xA4", "3\xA3", "2\xA5", "...kr"},
         {"kr100", "100", "100 kr", "100krr", "100e", "100\xA4\xA4", ",5kr", "100\xA2"}},
        {currency_amount_pattern,
         "currency_amount_pattern",
         {"$100", "kr5,50",
          "\xA4"
          "1.000",
          "\xA3"
          "3",
          "\xA5"
          "2,5"},
         {"100kr", "$", "$1,",
          "\xA4"
          "a",
          "kr 5", "Kr5"}},
        {letter_word_pattern,
         "letter_word_pattern",
         {"Reykjav\xEDk", "\xDE\xF3r\xF0ur", "\xA6\xA8\xB4\xB8\xBC\xBD\xBE", "\xDA", "\xFF", "a"},
         {"ab1", "a-b", "", "\xD7", "\xF7", "\xA4", "a b", "\xA0", "\xB5"}},
        {vowel_pattern,
         "vowel_pattern",
         {"\xDA", "xyz", "Reykjav\xEDk", "\xBDx", "hl\xFD", "BRR\xDA", "\xBE", "1a1"},
         {"bcd", "\xA6\xB4\xA8\xB8", "", "rtm", "\xD0\xDE\xF0\xFE", "\xD7\xF7", "123"}},
        {date_digits_pattern,
         "date_digits_pattern",
         {"17.6.1944", "17", "1944", "6/17", "1944-06-17", "1.2.3", "17.6", "1944.6"},
         {"17.6.19444", "a", "17..6", "12345", "1.2.3.4", "17.6.", ""}},
        {date_format_pattern,
         "date_format_pattern",
         {"dmy", "md", "y", "ymd", "m", "d", "dy", "mdy"},
         {"mdd", "yy", "", "dym", "ydm", "DMY", "x"}},
        {duration_pattern,
         "duration_pattern",
         {"3'25\"", "10'0\"", "0'59\""},
         {"3'25", "'25\"", "3'\"", "3:25\"", "3'25\"x", "3''25\""}},
        {ascii_word_pattern,
         "ascii_word_pattern",
         {"abc", "ABC", "x"},
         {"\xE1"
          "b",
          "ab1", "", "a b", "\xDA"}},
        {digits_pattern, "digits_pattern", {"0", "0045", "123"}, {"", "1a", "-1", "1.0"}},
        {roman_pattern,
         "roman_pattern",
         {"XIV", "mcm", "MCMXCIX", "i"},
         {"XIv", "", "XIVa", "IIJ", "\xCD"}},
        {ascii_abbreviation_pattern,
         "ascii_abbreviation_pattern",
         {"U.S.A", "a", "a.b"},
         {"U.S.A.", "\xDE.b", "ab", "", ".a"}},
    };
}

TEST(Catalogue, EveryPatternAgainstItsTable) {
    const std::vector<catalogue_case> cases = catalogue_cases();
    // A pattern added to the catalogue without a row here fails at once instead of going untested.
    // The cast avoids comparing signed with unsigned.
    ASSERT_EQ(static_cast<int>(cases.size()), pattern_catalogue_size);
    for (const catalogue_case &c : cases) {
        for (const char *text : c.matching) {
            EXPECT_EQ(pattern_match(c.pattern, text), 1) << c.name << " should match " << text;
        }
        // The result must be exactly 0, so any other return value than "no match" fails here too,
        // just as the loop above accepts nothing but 1.
        for (const char *text : c.not_matching) {
            EXPECT_EQ(pattern_match(c.pattern, text), 0) << c.name << " should not match " << text;
        }
    }
}

// Tries each byte value as a one-character text, so the sets inside the patterns cannot drift from
// is_letter, is_vowel and is_digit, which answer the same question elsewhere.
TEST(Catalogue, LetterAndVowelSetsAgreeWithTheCharacterClasses) {
    // Starts at 1 because byte 0 would end the string and test the empty text instead.
    for (int b = 1; b < 256; ++b) {
        const char text[2] = {static_cast<char>(b), '\0'};
        // Where char is signed, bytes from 128 up are negative; the character classes get the
        // value as 128 to 255.
        const unsigned char c = static_cast<unsigned char>(b);
        EXPECT_EQ(pattern_match(letter_word_pattern, text), is_letter(c) ? 1 : 0) << b;
        EXPECT_EQ(pattern_match(vowel_pattern, text), is_vowel(c) ? 1 : 0) << b;
        EXPECT_EQ(pattern_match(digits_pattern, text), is_digit(c) ? 1 : 0) << b;
    }
}

TEST(Catalogue, RecordsAreAnchoredWithoutStartCharacterOrRequiredText) {
    for (int i = 0; i < pattern_catalogue_size; ++i) {
        const pattern_record *p = pattern_catalogue[i].pattern;
        // The checks below do not print which record they look at, so the trace adds the pattern's
        // name to a failure.
        SCOPED_TRACE(pattern_catalogue[i].name);
        // A record that is anchored has to match from the first byte of the text, so there is no
        // start character or required substring to search for; the next three checks expect those
        // fields empty.
        EXPECT_EQ(p->anchored, 1);
        EXPECT_EQ(p->first_char, 0);
        EXPECT_EQ(p->required, nullptr);
        EXPECT_EQ(p->required_length, 0);
        // The node list opens with one magic byte, which is why walking the nodes begins at index
        // 1.
        EXPECT_EQ(p->nodes[0], kNodeListMagic);
    }
}

TEST(Catalogue, GeneralTreeTableHoldsTheAsciiAbbreviationPattern) {
    // Asserted rather than expected, so that element 0 is read only when the table holds exactly
    // one entry.
    ASSERT_EQ(kGeneralTreePatternCount, 1);
    EXPECT_EQ(general_tree_patterns[0], ascii_abbreviation_pattern);
}

// The names are compared as text but the patterns as pointers: an entry must be the declared
// record itself, not an equal copy. Reading the catalogue at the row's index relies on both having
// the same length.
TEST(Catalogue, NamedEntriesAreTheDeclaredPatterns) {
    const std::vector<catalogue_case> cases = catalogue_cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_STREQ(pattern_catalogue[i].name, cases[i].name);
        EXPECT_EQ(pattern_catalogue[i].pattern, cases[i].pattern) << cases[i].name;
    }
}

// Length of a compiled list: its nodes in storage order up to the one END,
// which the compiler always stores last.
size_t node_list_length(const unsigned char *nodes) {
    // Skips the magic byte in front of the first node.
    size_t at = 1;
    for (;;) {
        const int op = nodes[at];
        // The END node has a header but no operand, so its header is the last thing counted: a
        // list with END straight after the magic byte has length 1 + kNodeHeaderSize.
        if (op == OP_END) return at + kNodeHeaderSize;
        at += kNodeHeaderSize;
        // These three kinds carry a zero-terminated operand behind the header. It must be stepped
        // over as a whole, since an operand byte may have the same value as an opcode, OP_END
        // included.
        if (op == OP_ANYOF || op == OP_ANYBUT || op == OP_EXACTLY) {
            while (nodes[at] != 0) ++at;
            // Passes the terminating zero, leaving the position on the next node's opcode.
            ++at;
        }
    }
}

// Compiles each source again and compares the bytes with the stored list, so a change to a source
// or to the compiler shows up until the stored lists are regenerated.
TEST(Catalogue, CompiledListsComeFromTheSources) {
    const std::vector<pattern_source> &sources = pattern_sources();
    ASSERT_EQ(static_cast<int>(sources.size()), pattern_catalogue_size);
    for (int i = 0; i < pattern_catalogue_size; ++i) {
        SCOPED_TRACE(sources[i].name);
        EXPECT_EQ(sources[i].name, pattern_catalogue[i].name);
        compiled_pattern c;
        std::string error;
        // Stops here on a source that does not compile, with the compiler's own message, because
        // there would be no nodes to compare.
        ASSERT_TRUE(compile_pattern(sources[i].source, &c, &error)) << error;
        const unsigned char *stored = pattern_catalogue[i].pattern->nodes;
        // The lengths have to agree before the next line, which copies c.nodes.size() bytes from
        // the stored array and would otherwise run past its end or cut it short.
        ASSERT_EQ(node_list_length(stored), c.nodes.size());
        EXPECT_EQ(std::vector<unsigned char>(stored, stored + c.nodes.size()), c.nodes);
    }
}

using lumi_test::file_text;

// Compares the whole file, not just the node lists, so names, layout and comments in the generated
// source count as well. It is done twice: in process through render_compiled_patterns, and through
// the gen_patterns program.
TEST(Catalogue, CommittedFileIsTheGeneratorOutput) {
    const std::string committed = file_text(LUMI_SOURCE_DIR "/lang/data/patterns_compiled.cpp");
    // An empty text ends the test here, before a long comparison that would hide the real cause.
    ASSERT_FALSE(committed.empty());
    std::string rendered;
    std::string error;
    ASSERT_TRUE(render_compiled_patterns(&rendered, &error)) << error;
    EXPECT_EQ(rendered, committed)
        << "lang/data/patterns_compiled.cpp is stale: build the regen_patterns target";

    // The generator program writes the same file.
    const std::string out = lumi_test::temp_dir("patterns") + "/patterns_compiled.cpp";
    const std::string command = std::string(LUMI_BINARY_DIR "/gen_patterns ") + out;
    // The program must succeed before its output is read back; otherwise the comparison below
    // would be about a file it may not have written.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(file_text(out), committed);
}

// The three date orders are separate records, so the month has to be tried in each of them. The
// day-first one also gets the capital J and the spelling with a plain u.
TEST(Catalogue, MonthSpelledLikeItsNeighbours) {
    // June's abbreviation reads as a month in every date order, as July's does.
    for (const char *text : {"17-j\xFAn-1464", "17-J\xFAn-1464", "17-jun-1464"}) {
        EXPECT_EQ(pattern_match(dmy_date_pattern, text), 1) << text;
    }
    EXPECT_EQ(pattern_match(mdy_date_pattern, "j\xFAn-17-1464"), 1);
    EXPECT_EQ(pattern_match(ymd_date_pattern, "1464-j\xFAn-17"), 1);
}

// Texts of about 100000 bytes must still get a plain 1 or 0, which would not hold if matching ran
// out of stack or gave up on long repetitions.
TEST(Catalogue, LongTextsGetAnAnswer) {
    std::string consonants(100000, 'k');
    std::string letters = consonants;
    // A single accented vowel in the middle is the only difference between the two texts; it turns
    // the vowel pattern's answer from 0 to 1 and leaves the text a word of letters.
    letters[50000] = '\xDA';
    EXPECT_EQ(pattern_match(vowel_pattern, consonants.c_str()), 0);
    EXPECT_EQ(pattern_match(vowel_pattern, letters.c_str()), 1);
    EXPECT_EQ(pattern_match(letter_word_pattern, letters.c_str()), 1);
    for (const pattern_record *p : {dmy_date_pattern, mdy_date_pattern, ymd_date_pattern}) {
        EXPECT_EQ(pattern_match(p, letters.c_str()), 0);
        // The prefix is a valid day and month, so the day-first pattern gets as far as the year
        // before it has to refuse.
        EXPECT_EQ(pattern_match(p, ("17.6." + consonants).c_str()), 0);
    }
    std::string dotted;
    for (int i = 0; i < 50000; ++i) dotted += "a.";
    EXPECT_EQ(pattern_match(abbreviation_pattern, dotted.c_str()), 1);
    // The pairs "a." repeat without trouble, but the closing "ab" puts two letters where one is
    // allowed, so the refusal depends on the very end of the text.
    EXPECT_EQ(pattern_match(abbreviation_pattern, (dotted + "ab").c_str()), 0);
    // Builds 1.000.000 and so on with 25000 groups, which is a valid integer of 100001 characters.
    std::string groups = "1";
    for (int i = 0; i < 25000; ++i) groups += ".000";
    EXPECT_EQ(pattern_match(integer_pattern, groups.c_str()), 1);
    EXPECT_EQ(pattern_match(number_pattern, (groups + ",5").c_str()), 1);
    // The extra zero makes the last group four digits long, which breaks the grouping.
    EXPECT_EQ(pattern_match(number_pattern, (groups + "0").c_str()), 0);
}

}  // namespace
