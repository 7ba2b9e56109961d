// `cmake --install` into a temporary prefix: the files a host integrator
// needs are there, the example host builds from the installed tree with
// pkg-config alone and reads sentences as the voice does, and the installed
// lumi finds its data and its voice from any folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "latin9.h"
#include "support/files.h"
#include "support/small_voice.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {

using lumi_test::run_command;

// Installs once for the whole suite and keeps the result in statics. The tests share that one
// tree, so whatever a test adds under the prefix it should also remove.
class Installed : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(lumi_test::temp_dir("install"));
        prefix_ = new std::string(*dir_ + "/prefix");
        const lumi_test::CommandRun r =
            run_command(std::string(LUMI_CMAKE_COMMAND) +
                        " --install " LUMI_BINARY_DIR " --prefix " + *prefix_ + " 2>&1");
        install_status_ = r.status;
        install_log_ = new std::string(r.out);
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete prefix_;
        delete install_log_;
    }
    // Runs before each test, so a failed install stops them all with the install log instead of a
    // string of missing files.
    void SetUp() override { ASSERT_EQ(install_status_, 0) << *install_log_; }

    static std::string at(const std::string &relative) { return *prefix_ + "/" + relative; }
    // Runs a shell command in a folder outside the source and build trees.
    static lumi_test::CommandRun run(const std::string &command) {
        // The cd also decides where relative output such as said.wav lands, and "&&" keeps the
        // command from running if the folder cannot be entered.
        return run_command("cd " + *dir_ + " && " + command);
    }

    static std::string *dir_, *prefix_, *install_log_;
    static int install_status_;
};

std::string *Installed::dir_, *Installed::prefix_, *Installed::install_log_;
// Stays -1 until the install has run, which SetUp treats as a failure.
int Installed::install_status_ = -1;

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(Installed, PutsThePluginHeadersPkgConfigAndTool) {
    const std::string lib = LUMI_INSTALL_LIBDIR "/libvoice_is_lumi.so";
    // The listed paths are relative to the prefix. The library and tool folders come from the
    // build's own settings, so the list follows a platform that uses another library folder.
    for (const std::string &f : {lib, lib + ".1", std::string("include/voice_is_lumi.h"),
                                 std::string("include/lumi/core.h"),
                                 std::string(LUMI_INSTALL_LIBDIR "/pkgconfig/voice_is_lumi.pc"),
                                 std::string(LUMI_INSTALL_BINDIR "/lumi"),
                                 std::string(LUMI_SHARE_DIR "/data/iceprondict/cc-by-4-0.txt"),
                                 std::string("share/doc/voice_is_lumi/LICENSE"),
                                 std::string("share/doc/voice_is_lumi/NOTICE.txt"),
                                 std::string("share/doc/voice_is_lumi/examples/example_host.c")})
        EXPECT_TRUE(fs::exists(at(f))) << f << "\n" << *install_log_;
    // The development link and the SONAME link lead to the one library.
    EXPECT_TRUE(fs::is_symlink(at(lib)));
    EXPECT_TRUE(fs::is_symlink(at(lib + ".1")));
    EXPECT_EQ(fs::canonical(at(lib)), fs::canonical(at(lib + ".1")));
    // The loader looks for the name recorded inside the library, so that name has to agree with
    // the ".1" link checked above.
    const lumi_test::CommandRun soname = run("objdump -p " + at(lib) + " | grep SONAME");
    EXPECT_NE(soname.out.find("libvoice_is_lumi.so.1"), std::string::npos) << soname.out;
}

TEST_F(Installed, ExampleHostBuildsWithPkgConfigAndReadsAsTheVoice) {
    // Used twice in the command below: before the compiler and again inside $( ). A variable set
    // in front of a command does not reach the substitutions in its arguments, so pkg-config needs
    // its own.
    const std::string pc = "PKG_CONFIG_PATH=" + at(LUMI_INSTALL_LIBDIR "/pkgconfig") + " ";
    const std::string host = *dir_ + "/example_host";
    const lumi_test::CommandRun build =
        run(pc + LUMI_C_COMPILER " " LUMI_EXAMPLE_CFLAGS " " +
            at("share/doc/voice_is_lumi/examples/example_host.c") + " -o " + host + " $(" + pc +
            "pkg-config --cflags --libs voice_is_lumi) 2>&1");
    ASSERT_EQ(build.status, 0) << build.out;

    const std::string lumi = at(LUMI_INSTALL_BINDIR "/lumi");
    // The temporary prefix is not on the loader's search path, so the host would not start without
    // this.
    const std::string env = "LD_LIBRARY_PATH=" + at(LUMI_INSTALL_LIBDIR) + " ";
    // The small voice's own sentences: every diphone of them has units.
    for (const std::string &latin9 : lumi_test::small_voice_sentences()) {
        const std::string text = latin9_to_utf8(latin9);
        SCOPED_TRACE(text);
        // The sentence is put between single quotes for the shell, so it must not contain an
        // apostrophe itself.
        const lumi_test::CommandRun r =
            run(env + host + " " + lumi_test::small_voice() + " '" + text + "'");
        ASSERT_EQ(r.status, 0) << r.out;
        // The words and phones the voice gives, as lumi reads them.
        std::string want, got_words;
        // Each line has three tab-separated fields and then the words, parted by spaces. A token
        // may read as several words or none, and each word is looked up separately.
        for (const std::string &line : lines(run(lumi + " words -- '" + text + "'").out)) {
            std::istringstream fields(line);
            std::string name, punc, end, words;
            std::getline(fields, name, '\t');
            std::getline(fields, punc, '\t');
            std::getline(fields, end, '\t');
            std::getline(fields, words);
            std::istringstream each(words);
            for (std::string w; each >> w;) {
                const std::string phones = run(lumi + " phones -- '" + w + "'").out;
                // Rebuilds the host's line from the tool's: "góðan", a tab and its phones become
                // "word góðan", a tab and "phones" with the same phones. The tool's own newline is
                // kept, so none is added here.
                want += "word " + phones.substr(0, phones.find('\t')) + "\tphones " +
                        phones.substr(phones.find('\t') + 1);
            }
        }
        std::string words, last;
        int diphones = 0;
        for (const std::string &line : lines(r.out)) {
            if (line.rfind("word ", 0) == 0) words += line + "\n";
            if (line.rfind("diphone ", 0) == 0) {
                ++diphones;
                EXPECT_NE(line.find("\tunits "), std::string::npos) << line;
                // Looks for a count starting with 0, which a real count such as 10 does not.
                EXPECT_EQ(line.find("\tunits 0"), std::string::npos) << line;
            }
            last = line;
        }
        EXPECT_EQ(words, want);
        // Every pair of adjacent targets, pauses at both ends, has units.
        int targets = 0, nodes = 0;
        // The last line is the host's summary, and both numbers must be read from it before they
        // are compared.
        ASSERT_EQ(std::sscanf(last.c_str(), "%d targets, %d diphones with units", &targets, &nodes),
                  2)
            << last;
        // n targets in a row have n - 1 neighbouring pairs, so 10 targets need 9 diphones. The
        // number of "diphone" lines printed must agree as well.
        EXPECT_EQ(nodes, targets - 1);
        EXPECT_EQ(diphones, nodes);
    }
    // No voice: a message and exit status 1.
    const lumi_test::CommandRun missing = run(env + host + " " + *dir_ + "/no-voice 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("example_host: no voice in"), std::string::npos) << missing.out;
}

TEST_F(Installed, LumiFindsItsDataAndVoiceFromAnyFolder) {
    const std::string lumi = at(LUMI_INSTALL_BINDIR "/lumi");
    // The dictionary and mapping under the prefix.
    const lumi_test::CommandRun help = run(lumi + " help voice corpus");
    EXPECT_EQ(help.status, 0);
    // Only the part of the path after the prefix is compared, so the check does not depend on how
    // the tool spells the prefix.
    EXPECT_NE(help.out.find(at(LUMI_SHARE_DIR "/data/iceprondict/dictionaries/"
                                              "ice_pron_dict_standard_clear.csv")
                                .substr(prefix_->size())),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("data/iceprondict/to_phones.tsv"), std::string::npos) << help.out;
    // The build tree's data must not show through in an installed tool, even on the machine that
    // built it.
    EXPECT_EQ(help.out.find(std::string(LUMI_SOURCE_DIR) + "/data"), std::string::npos) << help.out;

    // The voice installed where the docs say: lumi say uses it by default.
    const std::string voice = at(LUMI_SHARE_DIR "/voice");
    fs::create_directories(voice);
    fs::copy(lumi_test::small_voice(), voice, fs::copy_options::recursive);
    const lumi_test::CommandRun say = run(lumi + " say -o said.wav 'Góðan daginn.' 2>&1");
    EXPECT_EQ(say.status, 0) << say.out;
    EXPECT_NE(say.out.find("lumi say: wrote said.wav ("), std::string::npos) << say.out;
    EXPECT_TRUE(fs::exists(*dir_ + "/said.wav"));
    // Taking the voice away makes the second run fail and restores the installed tree for other
    // tests. The error must then name the folder where a voice was expected.
    fs::remove_all(voice);
    const lumi_test::CommandRun none = run(lumi + " say -o said.wav 'Góðan daginn.' 2>&1");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find(voice), std::string::npos) << none.out;
}

}  // namespace
