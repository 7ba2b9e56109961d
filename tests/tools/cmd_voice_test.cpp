// lumi voice corpus and lumi voice build, run as the installed tool is run:
// a corpus from a tiny dictionary, a voice built from it, lumi db info on it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "corpus_select.h"
#include "recording.h"
#include "support/voxdb_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Takes the voice tools through their whole chain: a corpus is made from a tiny dictionary, a
// voice is built from that corpus, and the db commands inspect the result. Each command runs as a
// child process whose exit code, standard output and standard error are kept apart for checking.
// The first test works in order, because the recording and diphone counts it takes from the corpus
// files are the numbers the later build and info reports must repeat. The second test covers
// refusals and their messages. Both share one dictionary directory, made on first use.
struct ToolRun {
    int status;
    std::string out, err;
};

// popen pipes back standard output alone, so standard error goes through a file. If popen fails,
// the status stays -1, which no test expects.
ToolRun lumi(const std::string &args) {
    const std::string err_path = lumi_test::temp_dir("stderr") + "/err";
    const std::string cmd = std::string(LUMI_BINARY_DIR) + "/lumi " + args + " 2>" + err_path;
    ToolRun r{-1, "", ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Reading to end of file comes before pclose, as a child still writing could otherwise be cut
    // off. Waiting here also means the error file is complete when it is read below.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(err_path);
    std::stringstream s;
    s << e.rdbuf();
    r.err = s.str();
    return r;
}

// The corpus of a five-word dictionary, written once.
const std::string &corpus() {
    // A function-local static is initialised once, on the first call, so either test can run alone
    // or first and both see the same directory.
    static const std::string dir = [] {
        const std::string d = lumi_test::temp_dir("cmdcorpus");
        // Lines of the pronunciation dictionary; kona twice, as the
        // dictionary repeats some words.
        std::ofstream(d + "/dict.csv") << "kona\tk_h O: n a\nsól\ts ou: l\nhús\th u: s\n"
                                          "kona\tk_h O: n a\nbíll\tp i t l_0\nvatn\tv a h t n_0\n";
        return d;
    }();
    return dir;
}

TEST(CmdVoice, CorpusCoversTheDictionaryAndBuildsAVoice) {
    const std::string out = corpus() + "/rec";
    ToolRun r = lumi("voice corpus --quiet --out " + out + " --dictionary " + corpus() +
                     "/dict.csv --short-of " + corpus() +
                     "/short.txt --mapping " LUMI_SOURCE_DIR "/data/iceprondict/to_phones.tsv");
    ASSERT_EQ(r.status, 0) << r.err;
    // The dictionary has six lines but kona fills two of them, so 5 shows that repeated words
    // count once.
    EXPECT_NE(r.out.find("dictionary   5 words"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 short"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 not in the corpus\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // Every recording has its three files, labels that fit the audio, and
    // the diphones of the five words between pauses at least three times.
    std::map<std::string, int> counts;
    size_t recordings = 0;
    for (const auto &e : fs::directory_iterator(out)) {
        // The directory also holds the .txt and .lab files; taking just the .wav files counts each
        // recording once.
        if (e.path().extension() != ".wav") continue;
        ++recordings;
        // Dropping the four characters of ".wav" leaves the stem the other two files share.
        const std::string stem = e.path().string().substr(0, e.path().string().size() - 4);
        EXPECT_TRUE(fs::exists(stem + ".txt")) << stem;
        std::vector<lumi_tools::Label> labels;
        std::vector<int16_t> audio;
        std::string error;
        ASSERT_TRUE(lumi_tools::read_labels(stem + ".lab", labels, error)) << error;
        ASSERT_TRUE(lumi_tools::read_recording(e.path().string(), 22050, audio, error)) << error;
        // Three labels are the least that can hold a pause, one phone and a closing pause.
        ASSERT_GE(labels.size(), 3u);
        EXPECT_EQ(labels.front().phone, "pau");
        EXPECT_EQ(labels.back().phone, "pau");
        // Samples divided by the rate give seconds: 44100 samples last 2.0 s, so the last label
        // would have to end between 1.99 and 2.01.
        EXPECT_NEAR(labels.back().end, audio.size() / 22050.0, 0.01) << stem;
        std::vector<std::string> phones;
        for (const auto &l : labels) phones.push_back(l.phone);
        // Counts add up over all recordings, so the three occurrences asked for below may be
        // spread over several files.
        for (const std::string &d : lumi_tools::diphones_of(phones)) ++counts[d];
    }
    EXPECT_GT(recordings, 0u);
    // Taken before the lookups below, because operator[] on a map inserts a missing key and would
    // raise the size that the build reports are compared with.
    const size_t diphones = counts.size();
    // "0 short" above says it for every diphone of the words; a few by hand.
    for (const char *d : {"pau-k", "k-oo", "oo-n", "n-a", "a-pau", "uu-s", "s-pau", "pau-v"})
        EXPECT_GE(counts[d], 3) << d;
    // Word joins: the end of one word before the start of another.
    EXPECT_GE(counts["a-k"], 1);
    std::ifstream short_of(corpus() + "/short.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(short_of), {}), "");

    const std::string voxdir = corpus() + "/voice";
    r = lumi("voice build --quiet --corpus " + out + " --out " + voxdir +
             " --coding masked-vorbis");
    ASSERT_EQ(r.status, 0) << r.err;
    // The recording count is expected twice: none skipped, and every one read from its text.
    EXPECT_NE(r.out.find("recordings   " + std::to_string(recordings) + " (0 skipped, " +
                         std::to_string(recordings) + " read from their texts)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("coding       masked-vorbis at 22050 Hz"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("diphones     " + std::to_string(diphones)), std::string::npos) << r.out;

    r = lumi("db info " + lumi_test::voice_db_path(voxdir));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("coding       12 (masked Vorbis)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("per diphone  min "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("recordings   " + std::to_string(recordings) + ", "), std::string::npos)
        << r.out;
    r = lumi("db check " + lumi_test::voice_db_path(voxdir));
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    const std::string small = corpus() + "/small";
    // The same corpus is built again with a cap. A diphone such as k-oo occurs at least three
    // times, so a limit of 2 must drop at least one unit of it; hence the check that the pruned
    // count is not 0.
    r = lumi("voice build --quiet --corpus " + out + " --out " + small +
             " --coding raw --max-units 2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" units (at most 2 per diphone kept)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("pruned       0 units"), std::string::npos) << r.out;
    // Pruning thins out the units of a diphone but must not lose a diphone, so this count equals
    // that of the full voice.
    EXPECT_NE(r.out.find("diphones     " + std::to_string(diphones)), std::string::npos) << r.out;
    r = lumi("db info " + lumi_test::voice_db_path(small));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(", max 2\n"), std::string::npos) << r.out;
}

TEST(CmdVoice, UsageAndFailures) {
    const std::string used = lumi_test::temp_dir("used");
    // One leftover label file, with no audio beside it, is enough for the corpus command to refuse
    // the directory.
    std::ofstream(used + "/old.lab") << "0.1 pau\n";
    // Status 2 is for a command line that is rejected as such, 1 for one that parses but cannot be
    // carried out: the unknown coding opus gives 2, while silk at 44100 Hz gives 1. The message
    // need only occur somewhere in standard error.
    struct Case {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {"voice build --corpus x", 2, "--out"},
        {"voice build --corpus x --out y --coding opus", 2, "unknown coding"},
        {"voice build --corpus x --out y --coding silk --rate 44100", 1,
         "SILK coding needs a sample rate of 8000, 12000, 16000, 22050 or 24000 Hz"},
        {"voice build --corpus x --out y --coding silk --bitrate 100", 1,
         "SILK bitrate 100 is outside 4000 to 100000"},
        {"voice build --corpus " + corpus() + "/none --out y", 1, "does not exist"},
        {"voice corpus --out y --units 0", 2, "--units"},
        {"voice corpus --out " + used + " --dictionary " + corpus() + "/dict.csv", 1,
         "already holds recordings"},
        {"voice corpus --out " + corpus() + "/x --dictionary " + corpus() + "/none.csv", 1,
         "cannot read the dictionary"},
    };
    for (const Case &c : cases) {
        ToolRun r = lumi(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    ToolRun help = lumi("voice build --help");
    EXPECT_EQ(help.status, 0);
    // Help that was asked for goes to standard output, unlike the messages above.
    EXPECT_NE(help.out.find("--coding"), std::string::npos);
}

}  // namespace
