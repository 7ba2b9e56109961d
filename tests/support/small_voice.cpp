/*
 * Builds the small test voices on first use and keeps each directory path in a function static.
 * Both public getters go through build_small_voice, which reads the recordings from small_corpus,
 * so the espeak-ng rendering is done once however many voices are built. Failures are recorded as
 * non-fatal expectations and a path is still returned, so a caller may go on with an incomplete
 * directory.
 */
#include "support/small_voice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "plugin/voice.h"
#include "espeak_render.h"
#include "latin9.h"
#include "recording.h"
#include "support/voxdb_fixtures.h"
#include "voice_corpus.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace lumi_test {

namespace {

// Renders every sentence as the voice reads it and writes NAME.wav, NAME.lab
// and NAME.txt.
std::string write_corpus() {
    const std::string dir = temp_dir("small_corpus");
    std::string error;
    auto renderer = espeak_render::Renderer::open(espeak_render::Options{}, &error);
    EXPECT_NE(renderer, nullptr) << error;
    // EXPECT_NE does not stop the function, so this return keeps the null renderer from being
    // used.
    if (!renderer) return dir;
    voice *language = voice_without_database();
    int n = 0;
    for (const std::string &text : small_voice_sentences()) {
        const std::string base = dir + "/s" + std::to_string(n++);
        lumi_tools::VoiceReading reading;
        EXPECT_TRUE(lumi_tools::read_text(language, text, reading)) << text;
        espeak_render::Rendering r;
        EXPECT_TRUE(renderer->render(reading.words, &r, &error)) << error;
        std::ofstream lab(base + ".lab");
        // Each label line gives the phone's end in seconds: sample 11025 at 22050 Hz is written as
        // 0.5.
        for (const espeak_render::AlignedPhone &p : r.phones)
            lab << static_cast<double>(p.end) / r.sample_rate << " " << p.name << "\n";
        EXPECT_TRUE(lumi_tools::write_wav(base + ".wav", r.samples, r.sample_rate, error)) << error;
        // The sentence is held in ISO-8859-15 for the voice, but the corpus text file is UTF-8.
        std::ofstream(base + ".txt") << latin9_to_utf8(text) << "\n";
    }
    unregister_voice(language);
    return dir;
}

const std::string &small_corpus() {
    static const std::string corpus = write_corpus();
    return corpus;
}

std::string build_small_voice(lumi_tools::Coding coding, bool margins) {
    lumi_tools::VoiceBuildOptions opt;
    opt.corpus_dir = small_corpus();
    opt.out_dir = temp_dir(margins ? "small_voice" : "small_voice_without_margins");
    opt.coding = coding;
    opt.margins = margins;
    voice *language = voice_without_database();
    lumi_tools::VoiceBuildSummary summary;
    std::string error;
    EXPECT_TRUE(lumi_tools::build_voice(opt, language, summary, error)) << error;
    // Catches a build that succeeds overall but leaves a sentence out.
    EXPECT_EQ(summary.structured, small_voice_sentences().size());
    unregister_voice(language);
    return opt.out_dir;
}

}  // namespace

const std::vector<std::string> &small_voice_sentences() {
    static const std::vector<std::string> sentences = [] {
        std::vector<std::string> out;
        for (const char *s : {"Góðan daginn.", "Klukkan er fimm.", "Hitinn er þrjár gráður.",
                              "Kona fer heim.", "Sólin skín á fjöllin."}) {
            std::string latin9;
            utf8_to_latin9(s, &latin9);  // all of them are ISO-8859-15 characters
            out.push_back(latin9);
        }
        return out;
    }();
    return sentences;
}

const std::string &small_voice_without_margins() {
    static const std::string dir = build_small_voice(lumi_tools::Coding::kRaw, false);
    return dir;
}

const std::string &small_voice(lumi_tools::Coding coding) {
    static std::map<lumi_tools::Coding, std::string> built;
    // Looked up first because emplace would evaluate its argument, a whole build, even for a
    // coding already present. Map references survive later insertions, so returned paths stay
    // valid.
    auto it = built.find(coding);
    if (it != built.end()) return it->second;
    return built.emplace(coding, build_small_voice(coding, true)).first->second;
}

}  // namespace lumi_test
