// The rules every lumi subcommand keeps, run as a user runs the tool: options
// anywhere before "--", an unknown option a usage error; lumi help; "-" for
// standard output; where lumi say puts its audio; the messages for values a
// command does not allow.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/small_voice.h"

namespace fs = std::filesystem;

namespace {

// What one run left behind. A status of -1 means the command did not exit normally.
struct ToolResult {
    int status = -1;
    std::string out, err;
};

// Runs `lumi ARGS` (shell words) in `dir` with standard output and error
// going to files; `pipe` sends standard output through a pipe first.
ToolResult lumi(const std::string &args, const std::string &dir = "", bool pipe = false) {
    // Every call shares this folder and overwrites the same out and err files, so calls must not
    // overlap. The texts are read back into the result before returning.
    static const std::string tmp = lumi_test::temp_dir("lumi_cli");
    const std::string cd = "cd '" + (dir.empty() ? tmp : dir) + "' && ";
    const std::string run = LUMI_BINARY_DIR "/lumi " + args + " 2>" + tmp + "/err";
    // Through a pipe, the command's own status comes back through a file.
    const std::string full =
        pipe ? cd + "{ " + run + "; echo $? >" + tmp + "/status; } | cat >" + tmp + "/out"
             : cd + run + " >" + tmp + "/out";
    const int status = std::system(full.c_str());
    ToolResult r;
    // std::system returns an encoded wait status, from which the exit code must be extracted.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (pipe) r.status = std::atoi(lumi_test::file_text(tmp + "/status").c_str());
    r.out = lumi_test::file_text(tmp + "/out");
    r.err = lumi_test::file_text(tmp + "/err");
    return r;
}

std::string db_file() {
    return lumi_test::small_voice() + "/vox_is_lumi/1340036401/vox_is_lumi22v";
}

TEST(LumiOptions, OptionsMayFollowTheOperands) {
    // The rows cover options after the text, a bare "--" at the end, and values that begin with a
    // dash: the -1 belongs to --indent, while -5 is text to be read.
    struct {
        std::string args, want;  // want: a part of standard output
    } rows[] = {
        {"words 1234 --say-as digits", "einn tveir þrír fjórir"},
        {"words 1234 --say-as digits --", "einn tveir þrír fjórir"},
        {"utt Halló --indent -1", "\"name\":\"halló\""},
        {"phones góðan --encoding utf-8", "góðan\tg oo1 w - dh a n"},
        {"syllabify a p r a --", "a - p r a"},
        {"words -- --say-as", "say"},  // after "--" it is text
        {"words -5", "mínus fimm"},    // a dash and a digit begin a text
    };
    for (const auto &r : rows) {
        const ToolResult run = lumi(r.args);
        EXPECT_EQ(run.status, 0) << r.args << "\n" << run.err;
        EXPECT_NE(run.out.find(r.want), std::string::npos) << r.args << "\n" << run.out;
    }
    // Nothing after the text is read as text.
    const ToolResult utt = lumi("utt Halló --indent -1");
    EXPECT_EQ(utt.out.find("indent"), std::string::npos) << utt.out;
    // The first newline is also the last character, so the whole result is on one line, as an
    // indent of -1 asks.
    EXPECT_EQ(utt.out.find('\n'), utt.out.size() - 1) << utt.out;
}

TEST(LumiOptions, AnUnknownOptionIsAUsageErrorInEveryCommand) {
    const std::string db = db_file();
    // Files and folders such as in.bit or c need not exist: the option has to be refused before
    // any input is opened, or the message would be a different one. A new subcommand needs a row
    // here.
    const std::vector<std::string> commands = {
        "words Halló",
        "phones góðan",
        "utt Halló",
        "say -o x.wav Halló",
        "syllabify a p r a",
        "xsampa a",
        "patterns 12",
        "db info " + db,
        "db check " + db,
        "db unit " + db + " a-t -o x.wav",
        "silk decode --rate 16000 in.bit out.pcm",
        "voice build --corpus c --out o",
        "voice corpus --out o",
        "voice script --out o",
        "voice check --corpus c",
        "voice align --corpus c",
        "voice ipa-mapping",
        "voice render --text t --out o",
        "voice quality x.wav",
        "db compare " + db + " " + db,
        "measure f.txt",
        "help",
    };
    for (const std::string &c : commands) {
        // One long and one short form, since each has its own shape on the command line.
        for (const char *bogus : {"--bogus", "-Z"}) {
            const ToolResult r = lumi(c + " " + bogus);
            EXPECT_EQ(r.status, 2) << c << " " << bogus << "\n" << r.err;
            EXPECT_EQ(r.out, "") << c;
            EXPECT_NE(r.err.find(std::string("unknown option '") + bogus + "'"), std::string::npos)
                << c << "\n"
                << r.err;
        }
    }
}

TEST(LumiHelp, CommandsGroupsAndUnknownNames) {
    const ToolResult all = lumi("help");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out.rfind("usage: lumi", 0), 0u) << all.out;
    // The spaces around the name tie the match to an entry in the list, so "say" inside a longer
    // word does not count.
    for (const char *c : {"say", "voice corpus", "voice build", "db unit", "help"})
        EXPECT_NE(all.out.find(std::string("  ") + c + " "), std::string::npos) << c;

    const ToolResult db = lumi("help db");
    EXPECT_EQ(db.status, 0);
    for (const char *c : {"db check", "db info", "db unit"})
        EXPECT_NE(db.out.find(c), std::string::npos) << db.out;
    EXPECT_EQ(db.out.find("words"), std::string::npos) << db.out;

    for (const char *c : {"words", "db unit", "voice corpus"}) {
        const ToolResult help = lumi(std::string("help ") + c);
        EXPECT_EQ(help.status, 0) << c;
        // Both ways of asking must give exactly the same text, so a change to one has to reach the
        // other.
        EXPECT_EQ(help.out, lumi(std::string(c) + " --help").out) << c;
        EXPECT_EQ(help.out.rfind(std::string("usage: lumi ") + c, 0), 0u) << help.out;
    }

    const ToolResult bogus = lumi("help bogus");
    EXPECT_EQ(bogus.status, 2);
    EXPECT_EQ(bogus.out, "");
    EXPECT_NE(bogus.err.find("lumi help: unknown command 'bogus'"), std::string::npos) << bogus.err;
    // The list of commands follows the error on standard error, while standard output stays empty.
    EXPECT_NE(bogus.err.find("  say "), std::string::npos) << bogus.err;
}

TEST(LumiOutput, DashIsStandardOutputForDbUnit) {
    const std::string dir = lumi_test::temp_dir("dash");
    const std::string db = db_file();
    ASSERT_EQ(lumi("db unit " + db + " pau-g 0 -o " + dir + "/unit.wav").status, 0);
    const std::string file = lumi_test::file_text(dir + "/unit.wav");
    // A plain WAV header takes 44 bytes, so a larger file holds some audio as well.
    ASSERT_GT(file.size(), 44u);
    // A file can be rewound to fill in the header's sizes but a pipe cannot, so both must give the
    // same bytes as the named file.
    for (bool pipe : {false, true}) {
        const ToolResult r = lumi("db unit " + db + " pau-g 0 -o -", dir, pipe);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, file) << (pipe ? "pipe" : "file");
        // "-" must not be taken as a file name.
        EXPECT_FALSE(fs::exists(dir + "/-"));
    }
}

TEST(LumiSay, WritesStandardOutputUnlessATerminalAndSaysWhereItWrote) {
    const std::string dir = lumi_test::temp_dir("say_out");
    const std::string voice = "--voice " + lumi_test::small_voice() + " ";
    // Standard output a pipe: the WAV goes there, silently.
    ToolResult piped = lumi("say " + voice + "'Góðan daginn.'", dir, true);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.rfind("RIFF", 0), 0u);
    EXPECT_GT(piped.out.size(), 1000u);
    EXPECT_EQ(piped.err, "");
    EXPECT_FALSE(fs::exists(dir + "/lumi.wav"));

    // A file named by -o, or lumi.wav when standard output is a terminal:
    // the message names the file and the length of its audio.
    struct {
        std::string args, file;
        bool quiet;
    } rows[] = {
        {"-o named.wav", "named.wav", false},
        {"-o named.wav --quiet", "named.wav", true},
        {"", "lumi.wav", false},
        {"-q", "lumi.wav", true},
    };
    // script(1) gives a command a terminal for its standard output, where
    // the machine has terminals to give.
    const bool terminals = std::system("script -qec true /dev/null >/dev/null 2>&1") == 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.args);
        // The rows without -o are the ones that depend on standard output being a terminal.
        const bool terminal = r.args.find("-o") == std::string::npos;
        if (terminal && !terminals) continue;
        // Two rows share each file name, so a file left by the earlier one would hide a run that
        // wrote nothing.
        fs::remove(dir + "/" + r.file);
        const std::string say = LUMI_BINARY_DIR "/lumi say " + voice + r.args + " 'Góðan daginn.'";
        // The helper always puts the tool's path first. "--version" uses that up, and after the
        // semicolon script runs in the same folder. The helper's redirections and the status it
        // returns then belong to script.
        const ToolResult run =
            terminal ? lumi("--version >/dev/null; script -qec \"" + say + "\" /dev/null", dir)
                     : lumi("say " + voice + r.args + " 'Góðan daginn.'", dir);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(fs::exists(dir + "/" + r.file));
        // script merges what the program writes to its terminal into its own standard output, so
        // the message may be in either stream.
        const std::string all = run.out + run.err;
        const size_t at = all.find("lumi say: wrote " + r.file + " (");
        if (r.quiet) {
            EXPECT_EQ(at, std::string::npos) << all;
        } else {
            ASSERT_NE(at, std::string::npos) << all;
            double seconds = 0;
            // Reads the length from the bracket after the file name, as in "(1.2 s of audio)". The
            // limits below are loose, since the exact length depends on the voice.
            EXPECT_EQ(std::sscanf(all.c_str() + all.find('(', at), "(%lf s of audio)", &seconds),
                      1);
            EXPECT_GT(seconds, 0.3) << all;
            EXPECT_LT(seconds, 3.0) << all;
        }
    }
    // The skip comes last so that the -o rows have been checked even without a terminal.
    if (!terminals) GTEST_SKIP() << "no terminal for script(1): the terminal rows did not run";
}

TEST(LumiValues, BadValuesAreUsageErrorsNamingWhatIsAllowed) {
    // Each row lists fragments that must all appear in the error: the refused value and what is
    // allowed instead. 48001 is one above the upper limit, which pins the edge of the range. The
    // files named need not exist, as the values are refused first.
    struct {
        std::string args;
        std::vector<std::string> said;
    } rows[] = {
        {"words --say-as bogus 12", {"'bogus'", "characters", "digits", "date"}},
        {"voice build --corpus c --out o --quality 5", {"5", "-0.1 to 1"}},
        {"voice build --corpus c --out o --quality=-0.5", {"-0.5", "-0.1 to 1"}},
        {"silk decode --rate 7000 in.bit out.pcm", {"7000", "8000 to 48000"}},
        {"silk decode --rate 48001 in.bit out.pcm", {"48001", "8000 to 48000"}},
    };
    for (const auto &r : rows) {
        const ToolResult run = lumi(r.args);
        EXPECT_EQ(run.status, 2) << r.args << "\n" << run.err;
        EXPECT_EQ(run.out, "") << r.args;
        for (const std::string &s : r.said)
            EXPECT_NE(run.err.find(s), std::string::npos) << r.args << ": " << s << "\n" << run.err;
    }
}

}  // namespace

namespace {

// Runs from an unrelated folder, so a default that was relative to the current folder would show
// up as a wrong path.
TEST(LumiPaths, DefaultsComeFromTheBuildTreeWhateverTheFolder) {
    const std::string elsewhere = lumi_test::temp_dir("elsewhere");
    const ToolResult corpus = lumi("help voice corpus", elsewhere);
    EXPECT_NE(corpus.out.find(LUMI_SOURCE_DIR
                              "/data/iceprondict/dictionaries/ice_pron_dict_standard_clear.csv"),
              std::string::npos)
        << corpus.out;
    EXPECT_NE(corpus.out.find(LUMI_SOURCE_DIR "/data/iceprondict/to_phones.tsv"), std::string::npos)
        << corpus.out;
    // lumi say's voice is the one built beside the program.
    const ToolResult say = lumi("say -o x.wav Halló", elsewhere);
    // Whether a voice has been built depends on the build tree, so both outcomes are accepted:
    // success with one, and without one a failure that names the folder searched.
    if (fs::exists(LUMI_BINARY_DIR "/voice")) {
        EXPECT_EQ(say.status, 0) << say.err;
    } else {
        EXPECT_EQ(say.status, 1);
        // The message is expected to hold the resolved path, so links in the build folder's name
        // are followed before comparing.
        const std::string beside = fs::canonical(LUMI_BINARY_DIR).string() + "/voice";
        EXPECT_NE(say.err.find("voice directory " + beside), std::string::npos) << say.err;
    }
}

}  // namespace
