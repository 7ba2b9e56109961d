// lumi say with SSML, as a user runs it: word and mark times in JSON Lines
// (--marks), <audio> from a WAV file at another rate, and the warnings of
// elements read through.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "recording.h"
#include "support/files.h"
#include "support/small_voice.h"
#include "support/tool_run.h"

namespace {

// Speaks short documents with lumi say on a small voice, then reads back the WAV file, the JSON
// Lines of times and the captured standard error. The tests share one directory, made on the first
// call, and say writes to the same doc.xml, out.wav and err in it each time. A result must
// therefore be read before the next run replaces it.
std::string dir() {
    static const std::string d = lumi_test::temp_dir("say_ssml");
    return d;
}

// Runs lumi say --ssml on the document (from a file); standard error is kept
// in dir()/err.
int say(const std::string &doc, const std::string &extra) {
    // The unnamed stream is closed at the end of this statement, so the document is fully on disk
    // before the command reads it.
    std::ofstream(dir() + "/doc.xml") << doc;
    const std::string cmd = std::string(LUMI_BINARY_DIR "/lumi say --voice ") +
                            lumi_test::small_voice() + " --ssml -o " + dir() + "/out.wav " + extra +
                            " < " + dir() + "/doc.xml 2> " + dir() + "/err";
    return lumi_test::run_command(cmd).status;
}

std::string read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<int16_t> wav_samples(const std::string &path) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    // A file that cannot be opened gives an empty vector. The frame count serves as the sample
    // count, which holds for one channel.
    std::vector<int16_t> s(static_cast<size_t>(f ? info.frames : 0));
    if (f) {
        sf_read_short(f, s.data(), info.frames);
        sf_close(f);
    }
    return s;
}

}  // namespace

TEST(CmdSaySsml, MarksFileHoldsWordsAndMarksInOrder) {
    const std::string marks = dir() + "/marks.jsonl";
    ASSERT_EQ(say("<speak>Kona <mark name=\"here\"/>fer <sub alias=\"heim\">hm</sub>.</speak>",
                  "--marks " + marks),
              0)
        << read(dir() + "/err");
    std::istringstream lines(read(marks));
    std::vector<nlohmann::json> got;
    for (std::string line; std::getline(lines, line);) got.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0]["type"], "word");
    EXPECT_EQ(got[0]["text"], "Kona");
    // Positions count from the start of the document, markup included: "<speak>" takes 0 to 6, so
    // the first word is at 7.
    EXPECT_EQ(got[0]["position"], 7);
    EXPECT_EQ(got[1]["type"], "mark");
    EXPECT_EQ(got[1]["name"], "here");
    // A mark has no length of its own; its time is the start of the word after it.
    EXPECT_EQ(got[1]["time"], got[2]["start"]);
    EXPECT_EQ(got[2]["text"], "fer");
    // The word is reported as written in the document, not as the alias that replaces it in
    // speech.
    EXPECT_EQ(got[3]["text"], "hm");
    const double seconds = static_cast<double>(wav_samples(dir() + "/out.wav").size()) / 22050;
    double last = 0;
    for (const nlohmann::json &j : got) {
        // Marks carry "time" rather than "start" and "end", so they are left out of the check that
        // words follow one another without overlap.
        if (j["type"] != "word") continue;
        EXPECT_GE(j["start"].get<double>(), last);
        EXPECT_GT(j["end"].get<double>(), j["start"].get<double>());
        // The millisecond of slack allows for rounding in the printed times.
        EXPECT_LE(j["end"].get<double>(), seconds + 1e-3);
        last = j["end"].get<double>();
    }
}

TEST(CmdSaySsml, AudioIsInsertedAtTheVoicesRate) {
    // A quarter of a second at 11025 Hz becomes a quarter of a second at 22050 Hz.
    std::vector<int16_t> tone(2756);
    for (size_t k = 0; k < tone.size(); ++k)
        tone[k] = static_cast<int16_t>(k % 20 < 10 ? 8000 : -8000);
    std::string error;
    const std::string wav = dir() + "/tone.wav";
    ASSERT_TRUE(lumi_tools::write_wav(wav, tone, 11025, error)) << error;
    ASSERT_EQ(say("<speak>Kona fer heim.</speak>", ""), 0);
    // Measured now, because the next run overwrites out.wav.
    const size_t plain = wav_samples(dir() + "/out.wav").size();
    ASSERT_EQ(say("<speak>Kona fer heim. <audio src=\"" + wav + "\"/></speak>", ""), 0)
        << read(dir() + "/err");
    // 2756 samples at 11025 Hz become 5512 at 22050 Hz; the few samples of tolerance leave room
    // for the resampler's edges.
    EXPECT_NEAR(static_cast<double>(wav_samples(dir() + "/out.wav").size()), plain + 5512.0, 4.0);

    // A missing file is an error, unless there is content to speak instead.
    EXPECT_EQ(say("<speak>Kona. <audio src=\"" + dir() + "/none.wav\"/></speak>", ""), 1);
    EXPECT_NE(read(dir() + "/err").find("none.wav"), std::string::npos);
    // With "kona" inside the element there is something to speak instead, so the run succeeds and
    // the missing file becomes a warning.
    EXPECT_EQ(say("<speak><audio src=\"" + dir() + "/none.wav\">kona</audio></speak>", ""), 0);
    EXPECT_NE(read(dir() + "/err").find("warning"), std::string::npos);
}

TEST(CmdSaySsml, ElementsReadThroughAreNamedOnce) {
    ASSERT_EQ(
        say("<speak><lang xml:lang=\"en\">kona</lang> <lang>fer</lang> <x-y>heim</x-y></speak>",
            ""),
        0);
    const std::string err = read(dir() + "/err");
    // Equal first and last positions mean there is no second mention, though the document has two
    // such elements.
    EXPECT_EQ(err.find("<lang>"), err.rfind("<lang>")) << err;
    EXPECT_NE(err.find("<x-y>"), std::string::npos) << err;
}

TEST(CmdSaySsml, PlainTextHasWordTimesToo) {
    const std::string marks = dir() + "/plain.jsonl";
    const std::string cmd = std::string(LUMI_BINARY_DIR "/lumi say --voice ") +
                            lumi_test::small_voice() + " -o " + dir() + "/plain.wav --marks " +
                            marks + " 'Kona fer  heim. Sólin skín.' 2> " + dir() + "/err";
    ASSERT_EQ(lumi_test::run_command(cmd).status, 0) << read(dir() + "/err");
    std::istringstream lines(read(marks));
    std::vector<std::pair<std::string, int>> got;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        got.emplace_back(j["text"], j["position"]);
    }
    // Positions count characters, not bytes: "Sólin" starts at 16 and has five characters, so
    // "skín" is at 22, where a byte count would give 23. The double space counts in full, which
    // puts "heim" at 10.
    const std::vector<std::pair<std::string, int>> want = {
        {"Kona", 0}, {"fer", 5}, {"heim", 10}, {"Sólin", 16}, {"skín", 22}};
    EXPECT_EQ(got, want);
}
