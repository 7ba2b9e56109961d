// The lumi words command, run as a child process.
#include <gtest/gtest.h>

#include <string>

#include "support/tool_run.h"

namespace {

using result = lumi_test::CommandRun;

// Checks the tab-separated rows that lumi words prints for each token, with its reading in words,
// and the exit codes for bad options and bad text. The helper pipes its input literally through
// printf '%s' and drops standard error, so neither argument may break the shell quoting. With no
// input given the pipe is empty and the text comes from the arguments. Tests that need raw bytes
// from octal escapes, or the messages, build their own command line instead.
result run(const std::string &args, const std::string &input = "") {
    return lumi_test::run_command("printf '%s' '" + input + "' | " LUMI_BINARY_DIR "/lumi words " +
                                  args + " 2>/dev/null");
}

TEST(LumiWords, PrintsFourFieldsPerTokenInUtf8) {
    result r = run("'Árið 1984' 'kostaði 5,50kr.'");
    EXPECT_EQ(r.status, 0);
    // The fields are the token, the punctuation split off it, a flag and the reading. Just the
    // last row has a full stop split off, and there the flag is 1.
    EXPECT_EQ(r.out,
              "Árið\t\t0\tárið\n"
              "1984\t\t0\tnítján hundruð áttatíu og fjögur\n"
              "kostaði\t\t0\tkostaði\n"
              "5,50kr\t.\t1\tfimm krónur og fimmtíu aurar\n");
}

TEST(LumiWords, ReadsStandardInputWhenNoText) {
    result r = run("", "t.d. 12. maí");
    EXPECT_EQ(r.status, 0);
    // The abbreviation gave up its dot, so 12 reads as inside a sentence.
    EXPECT_EQ(r.out, "t.d\t\t0\ttil dæmis\n12\t\t0\ttólfta\nmaí\t\t0\tmaí\n");
}

TEST(LumiWords, SeedRulesShowTheGeneralReadingAlone) {
    result r = run("--seed-rules", "t.d. 12. maí");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "t.d\t\t0\tté dé\n12\t\t0\ttólfta\nmaí\t\t0\tmaí\n");
    // The same text in both modes: the seed rules spell km by its letter names, the full rules
    // read it as kilometres. The ordinal reading of 12 above is the same in both.
    EXPECT_EQ(run("--seed-rules '5 km'").out, "5\t\t0\tfimm\nkm\t\t0\tká emm\n");
    EXPECT_EQ(run("'5 km'").out, "5\t\t0\tfimm\nkm\t\t0\tkílómetrar\n");
}

TEST(LumiWords, TypographicInputAndControlBytes) {
    // „ “ and the en dash are transliterated, so the range keeps its dash.
    result r = run("'„Já“ 1.–3. maí'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Já\t\t0\tjá\n1.-3\t\t0\tfyrsta til þriðja\nmaí\t\t0\tmaí\n");
    // A NUL no longer ends the text; one warning, exit 0.
    result nul = lumi_test::run_command("printf 'a\\000b' | " LUMI_BINARY_DIR "/lumi words 2>&1");
    EXPECT_EQ(nul.status, 0);
    EXPECT_NE(nul.out.find("warning: read 1 control character as white space"), std::string::npos)
        << nul.out;
    EXPECT_NE(nul.out.find("b\t\t0\tbé\n"), std::string::npos) << nul.out;
    // ISO-8859-15 bytes given as UTF-8.
    result bad = lumi_test::run_command("printf 'G\\363\\360an' | " LUMI_BINARY_DIR "/lumi words 2>&1");
    // Octal 363 360 is F3 F0. F3 opens a four-byte UTF-8 sequence, but F0 cannot continue one, so
    // the input is refused.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("input is not UTF-8"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("--encoding iso-8859-15"), std::string::npos) << bad.out;
}

TEST(LumiWords, SayAsAndFormatMarkEveryToken) {
    EXPECT_EQ(run("--say-as time 14:05").out, "14:05\t\t0\tfjórtán núll fimm\n");
    // With dmy, 15.3.99 is day 15, month 3, and the two-digit year is read as 1999.
    EXPECT_EQ(run("--say-as date --format dmy 15.3.99").out,
              "15.3.99\t\t0\tfimmtándi mars nítján hundruð níutíu og níu\n");
    // The "--" ends the options, so -a is taken as text and its hyphen is spoken by name.
    EXPECT_EQ(run("--say-as characters -- -a").out, "-a\t\t0\tbandstrik a\n");
}

TEST(LumiWords, Latin9InAndOut) {
    result r = run("--encoding iso-8859-15", "\xe1r");
    EXPECT_EQ(r.status, 0);
    // Byte E1 is á in ISO-8859-15; the output must use the input's encoding, not UTF-8.
    EXPECT_EQ(r.out, "\xe1r\t\t0\t\xe1r\n");
}

TEST(LumiWords, Failures) {
    EXPECT_EQ(run("--say-as").status, 2);
    EXPECT_EQ(run("--bogus x").status, 2);
    EXPECT_EQ(run("--encoding klingon x").status, 2);
    EXPECT_EQ(run("'\xff'").status, 1);          // not UTF-8
    // These three bytes are valid UTF-8 for U+20BD, so it is the character, not the encoding, that
    // fails.
    EXPECT_EQ(run("'\xe2\x82\xbd'").status, 1);  // a character ISO-8859-15 lacks
}

}  // namespace
