// The database name follows its rate; the default rate keeps the name the
// loader looks for, and a voice at another rate loads from its file.
#include <gtest/gtest.h>

#include <fstream>

#include "core/val.h"
#include "plugin/voice.h"
#include "espeak_render.h"
#include "lumi/core.h"
#include "recording.h"
#include "support/files.h"
#include "support/voxdb_fixtures.h"
#include "voice_builder.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

TEST(VoiceNaming, TheNameCarriesTheRateInKilohertz) {
    const std::vector<std::pair<int, const char *>> cases = {
        {8000, "vox_is_lumi8v"},   {11025, "vox_is_lumi11v"}, {16000, "vox_is_lumi16v"},
        {22050, "vox_is_lumi22v"}, {44100, "vox_is_lumi44v"}, {48000, "vox_is_lumi48v"},
    };
    for (const auto &[rate, name] : cases) EXPECT_EQ(lumi_tools::voice_database_name(rate), name);
    EXPECT_EQ(lumi_tools::voice_database_path("/v"), lumi_test::voice_db_path("/v"));
}

TEST(VoiceNaming, AnEightKilohertzVoiceIsNamedSoAndLoadsFromItsFile) {
    std::string error;
    auto renderer = espeak_render::Renderer::open(espeak_render::Options{}, &error);
    ASSERT_NE(renderer, nullptr) << error;
    espeak_render::Rendering r;
    ASSERT_TRUE(renderer->render({{"pau"}, {"k", "oo1", "-", "n", "a"}, {"pau"}}, &r, &error));
    const std::string dir = lumi_test::temp_dir("corpus8k");
    std::ofstream lab(dir + "/kona.lab");
    for (const auto &p : r.phones)
        lab << static_cast<double>(p.end) / r.sample_rate << " " << p.name << "\n";
    lab.close();
    ASSERT_TRUE(lumi_tools::write_wav(dir + "/kona.wav", r.samples, r.sample_rate, error));

    lumi_tools::VoiceBuildOptions opt;
    opt.corpus_dir = dir;
    opt.out_dir = lumi_test::temp_dir("voice8k");
    opt.coding = lumi_tools::Coding::kRaw;
    opt.rate = 8000;
    lumi_tools::VoiceBuildSummary s;
    ASSERT_TRUE(lumi_tools::build_voice(opt, nullptr, s, error)) << error;
    EXPECT_EQ(s.path, opt.out_dir + "/vox_is_lumi/1340036401/vox_is_lumi8v");
    // The loader looks for the 22 kHz name in a directory; the file itself loads.
    EXPECT_EQ(register_voice(opt.out_dir.c_str()), nullptr);
    voice *v = register_voice(s.path.c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(featureset_int(v->features, "sample_rate"), 8000);
    unregister_voice(v);
}

}  // namespace
