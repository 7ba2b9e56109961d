// The lumi tool's shared option handling, text encodings and top-level
// dispatch.
#include "cli_options.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "text_encoding.h"
#include "transliteration.h"

namespace {

using lumi_cli::text_encoding;

// Names match without regard to case. "latin1" is refused rather than taken for latin9, since the
// two sets differ in some characters, the euro sign among them.
TEST(TextEncoding, Names) {
    text_encoding e = text_encoding::utf8;
    EXPECT_TRUE(lumi_cli::parse_text_encoding("ISO-8859-15", &e));
    EXPECT_EQ(e, text_encoding::latin9);
    EXPECT_TRUE(lumi_cli::parse_text_encoding("utf-8", &e));
    EXPECT_EQ(e, text_encoding::utf8);
    EXPECT_TRUE(lumi_cli::parse_text_encoding("latin9", &e));
    EXPECT_FALSE(lumi_cli::parse_text_encoding("latin1", &e));
    EXPECT_FALSE(lumi_cli::parse_text_encoding("", &e));
}

// Two kinds of loss are told apart: a valid character that ISO-8859-15 lacks is reported as a
// character, while bytes that do not form UTF-8 are reported by their hex values. In both cases
// the rest of the text is kept.
TEST(TextEncoding, ToTheVoiceDropsWhatHasNoForm) {
    struct {
        const char *utf8;
        const char *latin9;
        const char *warning;  // substring of the warning, or "" for none
    } rows[] = {
        {"Góðan daginn.",
         "G\xF3\xF0"
         "an daginn.",
         ""},
        {"5 €, Œ", "5 \xA4, \xBC", ""},
        {"a日b", "ab", "dropped 1 character with no ISO-8859-15 form: \"日\""},
        {"¤", "", "\"¤\""},      // the currency sign ISO-8859-15 replaced by €
        {"x\xC3", "x", "0xC3"},  // a cut sequence
        {"\xC3"
         "A",
         "A", "0xC3"},  // a stray lead byte keeps the next character
        {"\xFF\xFE", "", "input is not UTF-8 (dropped 2 bytes: 0xFF 0xFE); for ISO-8859-15 text use --encoding iso-8859-15"},
        {"", "", ""},
    };
    for (const auto &r : rows) {
        char *buf = nullptr;
        size_t size = 0;
        // The memory stream sets buf and size when it is flushed or closed, so they are read after
        // fclose. The buffer then belongs to the caller, who frees it.
        FILE *warnings = open_memstream(&buf, &size);
        std::string got =
            lumi_cli::text_to_voice(r.utf8, text_encoding::utf8, "lumi test", warnings);
        std::fclose(warnings);
        std::string warning(buf, size);
        free(buf);
        EXPECT_EQ(got, r.latin9) << r.utf8;
        if (r.warning[0]) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            // The same idiom is used throughout these tests.
            EXPECT_EQ(warning.rfind("lumi test: warning: ", 0), 0u) << warning;
            EXPECT_NE(warning.find(r.warning), std::string::npos) << warning;
        } else {
            EXPECT_EQ(warning, "") << r.utf8;
        }
    }
}

// ISO-8859-15 is the voice's own encoding, so nothing is converted in either direction. The null
// stream is acceptable here because these bytes cause no warning. Only UTF-8 output changes them:
// 0xFE becomes þ and 0xA4 the euro sign.
TEST(TextEncoding, Latin9PassesBytesUnchanged) {
    std::string bytes = "\xF0\xFE\xA4\xFF\xA0";
    EXPECT_EQ(lumi_cli::text_to_voice(bytes, text_encoding::latin9, "x", nullptr), bytes);
    EXPECT_EQ(lumi_cli::text_from_voice(bytes, text_encoding::latin9), bytes);
    EXPECT_EQ(lumi_cli::text_from_voice("\xFE\xA4", text_encoding::utf8), "þ€");
}

// What the conversion writes for a text, and its warnings.
struct converted {
    std::string text, warnings;
    size_t dropped = 0;
};
// Collects the warnings in memory as the table test above does, and also asks for the number of
// dropped items, so that a test can check text, warnings and count together.
converted convert(std::string_view in, text_encoding enc) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *warnings = open_memstream(&buf, &size);
    converted c;
    c.text = lumi_cli::text_to_voice(in, enc, "lumi test", warnings, &c.dropped);
    std::fclose(warnings);
    c.warnings.assign(buf, size);
    free(buf);
    return c;
}

// A replacement does not count as a loss: there is no warning and the dropped count stays 0, even
// for the soft hyphen and the byte-order mark, which leave nothing behind.
TEST(TextEncoding, TypographicCharactersAreTransliterated) {
    // Some literals are split after a hex escape because the escape would otherwise take in the
    // letters that follow: in "b\xED" "ddu" the d is a hex digit too.
    const struct {
        const char *utf8, *latin9;
    } rows[] = {
        {"„Já“ sagði hún", "\"J\xE1\" sag\xF0i h\xFAn"},
        {"”x” «y»", "\"x\" \"y\""},
        {"‚a‘ b’s", "'a' b's"},
        {"1.–3. maí", "1.-3. ma\xED"},
        {"a — b", "a - b"},
        {"−5", "-5"},
        {"bíddu…", "b\xED" "ddu..."},
        {"5\u00A0000 kr", "5 000 kr"},
        {"a\u2009b\u202Fc", "a b c"},
        {"¼ ½ ¾", "1/4 1/2 3/4"},
        {"2‰", "2 pr\xF3mill"},
        {"3′25″", "3'25\""},
        {"auð\u00ADvelt", "au\xF0velt"},  // soft hyphen
        {"\uFEFFhæ", "h\xE6"},            // byte-order mark
    };
    for (const auto &r : rows) {
        converted c = convert(r.utf8, text_encoding::utf8);
        EXPECT_EQ(c.text, r.latin9) << r.utf8;
        EXPECT_EQ(c.warnings, "") << r.utf8;
        EXPECT_EQ(c.dropped, 0u) << r.utf8;
    }
    // The table is sorted for its binary search.
    for (int i = 1; i < transliterations_count; ++i)
        EXPECT_LT(transliterations[i - 1].code_point, transliterations[i].code_point);
}

TEST(TextEncoding, ControlCharactersBecomeBlanksWithOneWarning) {
    // The zero byte is added as a char, since a C string would end at it. The ISO-8859-15 text
    // also ends in 0x85, a control character of the upper range.
    const std::string utf8 = std::string("G\xC3\xB3\xC3\xB0" "an") + '\0' + "daginn.\x01\x7F";
    const std::string latin9 = std::string("G\xF3\xF0" "an") + '\0' + "daginn.\x01\x7F\x85";
    for (text_encoding enc : {text_encoding::utf8, text_encoding::latin9}) {
        converted c = convert(enc == text_encoding::utf8 ? utf8 : latin9, enc);
        // Five letters, the blank that replaces the zero byte, and seven more characters make the
        // 13 compared here.
        EXPECT_EQ(c.text.substr(0, 13), std::string("G\xF3\xF0""an daginn.")) << c.text;
        EXPECT_EQ(c.text.find('\0'), std::string::npos);
        EXPECT_EQ(c.dropped, 0u);
        EXPECT_EQ(c.warnings.rfind("lumi test: warning: read ", 0), 0u) << c.warnings;
        EXPECT_NE(c.warnings.find("control characters as white space"), std::string::npos);
        // The first line feed is also the last character, so several control characters still give
        // a single warning.
        EXPECT_EQ(c.warnings.find('\n'), c.warnings.size() - 1);  // one line
    }
    // Tab, line feed and carriage return are white space already.
    EXPECT_EQ(convert("a\tb\nc\r", text_encoding::utf8).warnings, "");
}

TEST(TextEncoding, Latin9InputAsUtf8IsReportedAsNotUtf8) {
    converted c = convert("G\xF3\xF0""an daginn.", text_encoding::utf8);
    // Neither 0xF3 nor 0xF0 is followed by a continuation byte, so each is dropped by itself and
    // the plain letters after them survive.
    EXPECT_EQ(c.dropped, 2u);
    EXPECT_EQ(c.warnings,
              "lumi test: warning: input is not UTF-8 (dropped 2 bytes: 0xF3 0xF0); for "
              "ISO-8859-15 text use --encoding iso-8859-15\n");
    // Overlong forms and surrogates are not UTF-8 either.
    EXPECT_EQ(convert("\xC0\xAF", text_encoding::utf8).dropped, 2u);
    // The three bytes have the shape of a UTF-8 sequence but encode a surrogate, so all three are
    // counted as dropped.
    EXPECT_EQ(convert("\xED\xA0\x80", text_encoding::utf8).dropped, 3u);
}

// Parses a command line given as words (the first is the program).
struct parsed {
    // -1 means that parsing succeeded and the command should go on; any other value is the exit
    // code to end with.
    int rc;
    std::vector<std::string> operands;
    bool verbose = false;
    std::string out;
    text_encoding enc = text_encoding::utf8;
    std::string stdout_text, stderr_text;
};

// Builds a small command with a flag, a valued option, the encoding option and operands, then
// parses the words. They are taken by value because argv needs writable characters that live until
// the parse is done.
parsed parse(std::vector<std::string> words, bool anywhere = false) {
    lumi_cli::options opts("lumi test", "[OPTIONS] [--] [TEXT...]", "A test command.");
    parsed p{};
    opts.app().add_flag("-v,--verbose", p.verbose, "say more");
    opts.app().add_option("-o,--output", p.out, "write to FILE")->type_name("FILE");
    opts.encoding(&p.enc);
    opts.operands("TEXT", &p.operands, "the text");
    if (anywhere) opts.options_anywhere();
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    // Both streams are captured around the parse alone, so a test can tell help on standard output
    // from complaints on standard error.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    p.rc = opts.parse(static_cast<int>(argv.size()), argv.data());
    p.stdout_text = testing::internal::GetCapturedStdout();
    p.stderr_text = testing::internal::GetCapturedStderr();
    return p;
}

TEST(Options, OptionsStandAnywhereBeforeTheMark) {
    // The first "-v" sets the flag; the second follows "--" and is kept as an operand, while the
    // mark itself is dropped.
    parsed p = parse({"t", "-v", "--output", "x.wav", "--encoding=iso-8859-15", "Halló", "--", "-v"});
    EXPECT_EQ(p.rc, -1);
    EXPECT_TRUE(p.verbose);
    EXPECT_EQ(p.out, "x.wav");
    EXPECT_EQ(p.enc, text_encoding::latin9);
    EXPECT_EQ(p.operands, (std::vector<std::string>{"Halló", "-v"}));
    p = parse({"t", "Halló", "-v", "heimur", "-o", "y.wav"});  // options between the operands
    EXPECT_EQ(p.rc, -1);
    EXPECT_TRUE(p.verbose);
    EXPECT_EQ(p.out, "y.wav");
    EXPECT_EQ(p.operands, (std::vector<std::string>{"Halló", "heimur"}));

    p = parse({"t", "-oy", "--", "-5 stig", "--help"});  // a short option's value joined to it
    EXPECT_EQ(p.rc, -1);
    EXPECT_EQ(p.out, "y");
    p = parse({"t", "--output=y", "--", "-5 stig", "--help"});
    EXPECT_EQ(p.rc, -1);
    EXPECT_EQ(p.out, "y");
    EXPECT_EQ(p.operands, (std::vector<std::string>{"-5 stig", "--help"}));
    // Without this rule a text that starts with a negative number would need "--" before it.
    p = parse({"t", "-5 stig"});  // a dash and a digit begin a text, not an option
    EXPECT_EQ(p.operands, (std::vector<std::string>{"-5 stig"}));

    p = parse({"t", "-", "a"});  // a lone "-" is an operand
    EXPECT_EQ(p.operands, (std::vector<std::string>{"-", "a"}));
    p = parse({"t", "a", "", "b"});  // an empty operand is kept
    EXPECT_EQ(p.operands, (std::vector<std::string>{"a", "", "b"}));
    p = parse({"t"});
    EXPECT_EQ(p.rc, -1);
    EXPECT_TRUE(p.operands.empty());
}

TEST(Options, OptionsAfterTheTextWhenAllowed) {
    // The operands keep their order although an option and its value stand between them, and the
    // "-v" after the mark does not set the flag.
    parsed p = parse({"t", "Halló", "-o", "x.wav", "heimur", "--", "-v"}, true);
    EXPECT_EQ(p.rc, -1);
    EXPECT_EQ(p.out, "x.wav");
    EXPECT_FALSE(p.verbose);
    EXPECT_EQ(p.operands, (std::vector<std::string>{"Halló", "heimur", "-v"}));
    // Allowing options after the text does not turn unknown ones into text; they remain usage
    // errors.
    EXPECT_EQ(parse({"t", "Halló", "--bogus"}, true).rc, lumi_cli::kExitUsage);
    // The same rule without asking for it.
    p = parse({"t", "Halló", "-o", "x.wav", "heimur", "--", "-v"});
    EXPECT_EQ(p.out, "x.wav");
    EXPECT_EQ(p.operands, (std::vector<std::string>{"Halló", "heimur", "-v"}));
}

TEST(Options, HelpAndUsageErrors) {
    // The expected codes: 0 after help, 2 for a usage error, -1 when the command may go on. Help
    // wins over an unknown option that follows it, a flag refuses a value, and after "--" even
    // "--bogus" is plain text.
    struct {
        std::vector<std::string> words;
        int rc;
    } rows[] = {
        {{"t", "--help"}, 0},
        {{"t", "-h", "--bogus"}, 0},
        {{"t", "--bogus"}, 2},
        {{"t", "-x", "text"}, 2},
        {{"t", "--output"}, 2},
        {{"t", "--verbose=1"}, 2},
        {{"t", "--encoding", "koi8-r"}, 2},
        {{"t", "Halló", "--bogus"}, 2},
        {{"t", "Halló", "-x"}, 2},
        {{"t", "--", "Halló", "--bogus"}, -1},
    };
    for (const auto &r : rows) {
        parsed p = parse(r.words);
        EXPECT_EQ(p.rc, r.rc) << r.words[1];
        // A successful parse has no message to check.
        if (r.rc == -1) continue;
        if (r.rc == 0) {
            // Help goes to standard output alone and errors to standard error alone, so a script
            // that reads the output never receives an error text in it.
            EXPECT_EQ(p.stdout_text.rfind("usage: lumi test", 0), 0u) << p.stdout_text;
            EXPECT_EQ(p.stderr_text, "");
        } else {
            EXPECT_EQ(p.stdout_text, "");
            EXPECT_EQ(p.stderr_text.rfind("lumi test: ", 0), 0u) << p.stderr_text;
            EXPECT_NE(p.stderr_text.find("Run 'lumi test --help' for usage."), std::string::npos)
                << p.stderr_text;
        }
    }
    // The message must quote the word that was refused, not merely say that something was wrong.
    EXPECT_NE(parse({"t", "--encoding", "koi8-r"}).stderr_text.find("unknown encoding 'koi8-r'"),
              std::string::npos);
    EXPECT_NE(parse({"t", "Halló", "--bogus"}).stderr_text.find("unknown option '--bogus'"),
              std::string::npos);
}

TEST(Options, EncodingNamesAndConversion) {
    for (const char *name : {"UTF-8", "utf8", "Utf-8"}) {
        parsed p = parse({"t", "--encoding", name});
        EXPECT_EQ(p.rc, -1) << name;
        EXPECT_EQ(p.enc, text_encoding::utf8) << name;
    }
    for (const char *name : {"ISO-8859-15", "latin9", "LATIN9"}) {
        parsed p = parse({"t", "--encoding", name});
        EXPECT_EQ(p.rc, -1) << name;
        EXPECT_EQ(p.enc, text_encoding::latin9) << name;
    }
    // The conversion follows the encoding given and remembers a drop.
    lumi_cli::options opts("lumi test", "", "");
    text_encoding enc;
    opts.encoding(&enc);
    // An array rather than a literal, because argv takes pointers to writable characters.
    char name[] = "t";
    char *argv[] = {name};
    ASSERT_EQ(opts.parse(1, argv), -1);
    // With no --encoding given the input counts as UTF-8: the four bytes of "þú" become the two
    // bytes 0xFE 0xFA. Nothing is lost, so dropped() is still false.
    EXPECT_EQ(opts.to_voice("þú"), "\xFE\xFA");
    EXPECT_FALSE(opts.dropped());
    testing::internal::CaptureStderr();
    EXPECT_EQ(opts.to_voice("a日"), "a");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lumi test: warning: dropped 1"),
              std::string::npos);
    EXPECT_TRUE(opts.dropped());
    // The way back follows the same encoding, so the voice's byte 0xFE comes out as UTF-8.
    EXPECT_EQ(opts.from_voice("\xFE"), "þ");
}

// The usage text is available without parsing anything. Its synopsis and description are checked
// to the exact line break, the options only for their presence, and --help is listed although the
// test does not add it.
TEST(Options, UsageText) {
    lumi_cli::options opts("lumi test", "[OPTIONS] [--] [TEXT...]", "A test command.");
    bool v = false;
    opts.app().add_flag("-v,--verbose", v, "say more");
    const std::string text = opts.usage();
    EXPECT_EQ(text.rfind("usage: lumi test [OPTIONS] [--] [TEXT...]\n\nA test command.\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("-v,--verbose"), std::string::npos);
    EXPECT_NE(text.find("say more"), std::string::npos);
    EXPECT_NE(text.find("--help"), std::string::npos);
}

// ---- the lumi executable ----------------------------------------------------------
struct result {
    int rc;
    std::string out;
};

// Runs the built executable through the shell, so args is split and quoted by shell rules.
// Standard error is merged into out, which lets the tests search for error messages there but not
// tell the two streams apart.
result lumi(const std::string &args) {
    std::string cmd = std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>&1";
    result r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // Called after the output has been read to its end, so the child cannot be stuck on a full
    // pipe while pclose waits for it.
    int status = pclose(p);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Checks the top-level dispatch in the real program: asking for help or the version succeeds,
// while no command, an unknown command and an unknown option all exit with 2.
TEST(LumiTool, HelpVersionAndErrors) {
    result help = lumi("--help");
    EXPECT_EQ(help.rc, 0);
    EXPECT_EQ(help.out.rfind("usage: lumi", 0), 0u);
    result version = lumi("--version");
    EXPECT_EQ(version.rc, 0);
    EXPECT_EQ(version.out.rfind("lumi ", 0), 0u);
    EXPECT_EQ(lumi("").rc, 2);
    result unknown = lumi("no-such-command");
    EXPECT_EQ(unknown.rc, 2);
    EXPECT_NE(unknown.out.find("unknown command 'no-such-command'"), std::string::npos);
    EXPECT_EQ(lumi("--no-such-option").rc, 2);
}

}  // namespace
