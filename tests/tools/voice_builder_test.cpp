// The voice builder: a tiny rendered corpus built in every coding, loaded by
// register_voice, every labelled diphone found through the voice's graph
// builder and every unit decoded through the audio slots.
#include "voice_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "audio/audio.h"
#include "core/val.h"
#include "plugin/voice.h"
#include "espeak_render.h"
#include "host/join_cost.h"
#include "host/voice_data.h"
#include "recording.h"
#include "silk_unit_report.h"
#include "support/voxdb_fixtures.h"
#include "unitsel/graph.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace fs = std::filesystem;
namespace er = espeak_render;
using lumi_tools::Coding;

namespace {

// Builds voices from three short rendered recordings and checks what the plug-in's loader and
// decoders give back. The corpus is written once, on the first call of corpus_dir(), which also
// fills labelled_diphones; that map is what later counts are compared with, so corpus_dir() has to
// run before the map is read. The parameterised test follows each coding from build_voice through
// register_voice, VoiceData and the graph builder to the decoded units. The remaining tests build
// raw voices to check exact unit contents, the limit on units per diphone and the handling of
// unusable recordings.
struct CorpusRecording {
    // Base name of the .wav, .lab and .txt files. Recordings are numbered in name order, so "kona"
    // must keep sorting first: the raw unit test looks for it as recording 0.
    const char *stem;
    std::vector<er::Word> words;
    const char *text;  // what the recording says
    int rate;          // the WAV file's rate (the database's is 22050)
};

// Three short recordings; one stored at 44.1 kHz so that reading resamples.
const std::vector<CorpusRecording> &recordings() {
    // The repeats matter: going by the phones listed, "n-a" and "a-pau" occur three times and
    // "k-oo" twice. The max_units test needs at least one diphone that occurs twice.
    static const std::vector<CorpusRecording> r = {
        {"kona", {{"pau"}, {"k", "oo1", "-", "n", "a"}, {"pau"}}, "kona", 22050},
        {"sina", {{"pau"}, {"s", "ii1", "-", "n", "a"}, {"pau"}}, "sína", 44100},
        {"nal",
         {{"pau"}, {"n", "aa1", "w", "l"}, {"pau"}, {"k", "oo1", "-", "n", "a"}, {"pau"}},
         "nál, kona",
         22050},
    };
    return r;
}

// Diphone name -> number of units the corpus holds of it.
std::map<std::string, int> labelled_diphones;

// Returns the directory even when the renderer can't be opened; it then holds no recordings, and
// the tests fail at build_voice. The checks are EXPECT because gtest's ASSERT macros only work in
// functions returning void.
std::string write_corpus() {
    const std::string dir = lumi_test::temp_dir("corpus");
    std::string error;
    auto renderer = er::Renderer::open(er::Options{}, &error);
    EXPECT_NE(renderer, nullptr) << error;
    if (!renderer) return dir;
    for (const CorpusRecording &c : recordings()) {
        er::Rendering r;
        EXPECT_TRUE(renderer->render(c.words, &r, &error)) << error;
        // Held as a double so that p.end / rate below gives fractional seconds instead of an
        // integer division.
        const double rate = r.sample_rate;
        std::ofstream lab(dir + "/" + c.stem + ".lab");
        std::string last;
        for (const er::AlignedPhone &p : r.phones) {
            lab << p.end / rate << " " << p.name << "\n";
            // The first phone has no left neighbour, so a recording of 11 phones adds 10 diphones.
            // The key joins the names with "-", where the parameterised test splits it again.
            if (!last.empty()) ++labelled_diphones[last + "-" + p.name];
            last = p.name;
        }
        // The labels are in seconds, so they stay right when the samples are converted to another
        // rate.
        std::vector<int16_t> audio = c.rate == r.sample_rate
                                         ? r.samples
                                         : lumi_tools::resample(r.samples, r.sample_rate, c.rate);
        EXPECT_TRUE(lumi_tools::write_wav(dir + "/" + c.stem + ".wav", audio, c.rate, error))
            << error;
        std::ofstream(dir + "/" + c.stem + ".txt") << c.text << "\n";
    }
    return dir;
}

// The static local makes write_corpus run a single time. A second run would count every diphone
// again in labelled_diphones and break the comparisons with the built voice.
const std::string &corpus_dir() {
    static const std::string dir = write_corpus();
    return dir;
}

class VoiceBuilderCoding : public ::testing::TestWithParam<Coding> {};

TEST_P(VoiceBuilderCoding, BuildsAVoiceThatLoadsFindsEveryDiphoneAndDecodes) {
    lumi_tools::VoiceBuildOptions opt;
    opt.corpus_dir = corpus_dir();
    opt.out_dir = lumi_test::temp_dir("voice");
    opt.coding = GetParam();
    size_t progress_calls = 0;
    opt.progress = [&](size_t done, size_t total) {
        ++progress_calls;
        EXPECT_LE(done, total);
    };
    // Gives build_voice the language with which it reads the .txt files, so it stays registered
    // until the build has returned.
    voice *language = voice_without_database();
    lumi_tools::VoiceBuildSummary summary;
    std::string error;
    ASSERT_TRUE(lumi_tools::build_voice(opt, language, summary, error)) << error;
    unregister_voice(language);
    EXPECT_EQ(summary.recordings, recordings().size());
    // The voice reads every text as the labelled phones.
    EXPECT_EQ(summary.structured, recordings().size());
    // One progress call is expected for each recording, not for each unit.
    EXPECT_EQ(progress_calls, recordings().size());
    EXPECT_EQ(summary.diphones, labelled_diphones.size());
    EXPECT_EQ(summary.path, lumi_test::voice_db_path(opt.out_dir));
    EXPECT_EQ(summary.bytes, fs::file_size(summary.path));
    EXPECT_GT(summary.audio_seconds, 1.0);

    voice *v = register_voice(opt.out_dir.c_str());
    ASSERT_NE(v, nullptr);
    // The graph builder hands out the host's concatenation-cost objects.
    for (int k = 0; k < lumi_host::kJoinCostObjectCount; ++k) {
        const lumi_host::join_cost_object *obj = &lumi_host::join_cost_objects()[k];
        featureset_set(
            v->features, obj->name,
            make_typed_value(VT_JOIN_COST_FUNC, const_cast<lumi_host::join_cost_object *>(obj)));
    }
    lumi_host::VoiceData data;
    ASSERT_TRUE(data.open(v, error)) << error;
    EXPECT_EQ(data.sample_rate(), 22050);
    int units = 0;
    for (const auto &[name, count] : labelled_diphones) {
        const std::string left = name.substr(0, name.find('-'));
        const std::string right = name.substr(name.find('-') + 1);
        // Zeroed so that only the names are set. The targets borrow the characters of left and
        // right, which therefore have to outlive the graph call.
        phone_target t[2] = {};
        t[0].name = left.c_str();
        t[1].name = right.c_str();
        // Two phone targets span one diphone, hence the single node expected below.
        diphone_graph *g = diphone_graph_func(v, t, 2);
        ASSERT_EQ(g->num_nodes, 1) << name;
        uint32_t first = 0, n = 0;
        EXPECT_TRUE(data.units_of(g->nodes[0].index_entry, first, n)) << name;
        EXPECT_EQ(static_cast<int>(n), count) << name;
        units += count;
        // The node array is a separate allocation reached through g, so it goes first.
        mem_free(g->nodes);
        mem_free(g);
    }
    // Each labelled diphone already matched its own count, so an equal total shows that the voice
    // holds no units beyond the labelled ones.
    EXPECT_EQ(data.unit_count(), static_cast<uint32_t>(units));
    EXPECT_EQ(summary.units, static_cast<size_t>(units));

    // Every unit decodes to its recorded sample count.
    const voxdb *db = data.db()->db;
    unit_audio_context ctx{};
    ctx.db = const_cast<voxdb *>(db);
    // A coding may leave the init slot empty, just as the free slot is tested before its call at
    // the end.
    if (db->audio_init_func) {
        ASSERT_EQ(db->audio_init_func(&ctx), 1);
    }
    for (uint32_t u = 0; u < data.unit_count(); ++u) {
        const lumi_host::UnitRecord &r = data.unit(u);
        ASSERT_GT(r.samples, 0u);
        EXPECT_LE(r.middle, r.samples);
        double energy = 0;
        // A voice decodes through one of two slots: this one fills a buffer of samples, the other
        // returns a track of frames.
        if (db->audio_samples_func) {
            // One element more than the unit needs, preset to 0x5555; if the decoder writes one
            // sample too many, that last value changes.
            std::vector<int16_t> out(r.samples + 1, 0x5555);
            ASSERT_EQ(db->audio_samples_func(&ctx, data.audio(u), r.audio_bytes, 0, out.data(),
                                             r.samples),
                      0);
            EXPECT_EQ(out[r.samples], 0x5555) << "wrote past the unit's samples";
            if (GetParam() == Coding::kSilk) {
                // The slot would fill a short unit with silence: the frames
                // themselves must cover the unit.
                const lumi_tools::SilkUnitReport rep = lumi_tools::silk_unit_report(
                    data.audio(u), r.audio_bytes, db->sample_rate, db->checksum);
                EXPECT_TRUE(rep.ok) << "unit " << u << ": " << rep.why;
                EXPECT_GE(rep.samples, r.samples) << "unit " << u;
                // The frames may run past the unit, but by fewer than 480 samples: a unit of 1000
                // samples may have frames covering 1000 to 1479.
                EXPECT_LT(rep.samples, r.samples + 480) << "unit " << u;
            }
            for (uint32_t i = 0; i < r.samples; ++i) energy += std::abs(out[i]);
        } else {
            track *t = db->audio_track_func(&ctx, reinterpret_cast<const uint16_t *>(data.audio(u)),
                                            static_cast<int32_t>(r.audio_bytes));
            ASSERT_NE(t, nullptr) << "unit " << u;
            ASSERT_GT(t->num_frames, 0);
            // frame_ends holds running totals, so the last entry is the length of the whole unit.
            EXPECT_EQ(static_cast<uint32_t>(t->frame_ends[t->num_frames - 1]), r.samples);
            int32_t start = 0;
            for (int32_t f = 0; f < t->num_frames; ++f) {
                // A frame's length is its end minus the previous end: ends of 100 and 250 mean
                // frames of 100 and 150 samples, each indexed from 0.
                for (int32_t i = 0; i < t->frame_ends[f] - start; ++i)
                    energy += std::abs(t->frames[f][i]);
                start = t->frame_ends[f];
            }
            // The track belongs to the caller and is released as a typed value.
            value_release(make_typed_value(VT_TRACK, t));
        }
        // Units of speech carry sound; only a unit within one pause is silent.
        const lumi_host::UnitTargets &tg = data.targets(u);
        // Entry 2 of phones is the target phone itself; entries 1 and 3 are its neighbours before
        // and after.
        const bool pause_only = std::string(data.phones().name(tg.left.phones[2])) == "pau" &&
                                std::string(data.phones().name(tg.right.phones[2])) == "pau";
        // The texts gave the phones their syllables and words.
        if (std::string(data.phones().name(tg.left.phones[2])) != "pau") {
            EXPECT_GT(tg.left.b50, 0) << "unit " << u;
        }
        if (!pause_only) {
            // The mean absolute sample value: a sum of 12000 over 500 samples gives 24 and passes.
            EXPECT_GT(energy / r.samples, 20.0) << "unit " << u;
        }
    }
    // The context points into the voice's database, so it is freed before the voice is
    // unregistered.
    if (db->audio_free_func) db->audio_free_func(&ctx);
    unregister_voice(v);
}

INSTANTIATE_TEST_SUITE_P(AllCodings, VoiceBuilderCoding,
                         ::testing::Values(Coding::kRaw, Coding::kVorbis, Coding::kMaskedVorbis,
                                           Coding::kSilk),
                         [](const auto &info) {
                             std::string n = lumi_tools::coding_name(info.param);
                             // gtest allows only letters, digits and underscores in parameter
                             // names, so dashes are removed.
                             std::erase(n, '-');
                             return n;
                         });

TEST(VoiceBuilder, RawUnitsHoldTheRecordedSamplesWithTheirContexts) {
    lumi_tools::VoiceBuildOptions opt;
    opt.corpus_dir = corpus_dir();
    opt.out_dir = lumi_test::temp_dir("voice");
    opt.coding = Coding::kRaw;
    lumi_tools::VoiceBuildSummary summary;
    std::string error;
    ASSERT_TRUE(lumi_tools::build_voice(opt, nullptr, summary, error)) << error;
    voice *v = register_voice(opt.out_dir.c_str());
    ASSERT_NE(v, nullptr);
    lumi_host::VoiceData data;
    ASSERT_TRUE(data.open(v, error)) << error;
    std::vector<int16_t> kona;
    // Read at the database's rate, so that sample positions here match those in the voice.
    ASSERT_TRUE(lumi_tools::read_recording(corpus_dir() + "/kona.wav", 22050, kona, error));
    std::vector<lumi_tools::Label> labels;
    ASSERT_TRUE(lumi_tools::read_labels(corpus_dir() + "/kona.lab", labels, error));
    bool found = false;
    for (uint32_t u = 0; u < data.unit_count(); ++u) {
        const lumi_host::UnitRecord &r = data.unit(u);
        const lumi_host::UnitTargets &t = data.targets(u);
        const lumi_host::PhoneTable &ph = data.phones();
        if (r.recording != 0 || std::string(ph.name(t.left.phones[2])) != "oo" ||
            std::string(ph.name(t.right.phones[2])) != "n" ||
            std::string(ph.name(t.left.phones[1])) != "k")
            continue;
        found = true;
        // oo-n of kona (recording 0 in name order): from the centre of oo
        // (label 2) to the centre of n, with a margin of one 60 Hz period
        // of the recording on either side.
        const auto at = [&](double s) { return static_cast<long>(std::lround(s * 22050)); };
        const long margin = data.margin();
        // 22050 / 60 is 367.5, and adding 59 before the integer division rounds it up to 368.
        EXPECT_EQ(margin, (22050 + 59) / 60);
        // Suppose k, oo and n end at samples 4000, 6000 and 7000. The unit then runs from 5000 -
        // 368 = 4632 to 6500 + 368 = 6868, which is 2236 samples, and its middle, the oo-n
        // boundary, is at 6000 - 4632 = 1368.
        const long start = (at(labels[1].end) + at(labels[2].end)) / 2 - margin;
        const long end = (at(labels[2].end) + at(labels[3].end)) / 2 + margin;
        ASSERT_EQ(r.samples, static_cast<uint32_t>(end - start));
        EXPECT_EQ(r.middle, static_cast<uint32_t>(at(labels[2].end) - start));
        const std::vector<uint8_t> voiced = data.marks_voiced(u);
        EXPECT_EQ(voiced.size(), data.pitch_marks(u).size());
        const uint8_t *audio = data.audio(u);
        uint16_t frames;
        std::memcpy(&frames, audio, 2);
        // A raw unit starts with a 16-bit frame count, followed by one 16-bit word per frame and
        // then the samples; with 3 frames the samples begin at byte 8. The values are read with
        // memcpy because the byte pointer need not be aligned.
        const auto *pcm = audio + 2 + 2 * frames;
        for (uint32_t i = 0; i < r.samples; i += 97) {
            int16_t s;
            std::memcpy(&s, pcm + 2 * i, 2);
            ASSERT_EQ(s, kona[static_cast<size_t>(start) + i]) << i;
        }
        EXPECT_EQ(std::string(ph.name(t.left.phones[3])), "n");
        EXPECT_EQ(std::string(ph.name(t.right.phones[3])), "a");
        EXPECT_NEAR(t.left.measure, labels[2].end - labels[1].end, 1e-6);
        EXPECT_GT(r.mark_count, 0u);
    }
    // Without this the test would pass when no unit matched and nothing was compared.
    EXPECT_TRUE(found);
    EXPECT_EQ(summary.structured, 0u);  // no voice given to read the texts
    unregister_voice(v);
}

// The units of each diphone of a built raw voice, by diphone name: their
// recording and position in it, and their audio bytes.
struct BuiltUnit {
    uint32_t recording, position;
    std::vector<uint8_t> audio;
    // Compares recording, position and audio, so equal sound from another place does not count as
    // the same unit.
    bool operator==(const BuiltUnit &) const = default;
};
// The audio bytes are copied out, so the result stays usable after the voice is unregistered. A
// voice that does not register gives an empty map.
std::map<std::string, std::vector<BuiltUnit>> units_by_diphone(const std::string &voxdir) {
    std::map<std::string, std::vector<BuiltUnit>> out;
    voice *v = register_voice(voxdir.c_str());
    EXPECT_NE(v, nullptr);
    if (!v) return out;
    lumi_host::VoiceData data;
    std::string error;
    EXPECT_TRUE(data.open(v, error)) << error;
    for (uint32_t u = 0; u < data.unit_count(); ++u) {
        const lumi_host::UnitTargets &t = data.targets(u);
        const std::string name = std::string(data.phones().name(t.left.phones[2])) + "-" +
                                 data.phones().name(t.right.phones[2]);
        const lumi_host::UnitRecord &r = data.unit(u);
        out[name].push_back({r.recording, r.position,
                             std::vector<uint8_t>(data.audio(u), data.audio(u) + r.audio_bytes)});
    }
    unregister_voice(v);
    return out;
}

TEST(VoiceBuilder, MaxUnitsKeepsThatManyOfTheDiphonesOwnUnits) {
    lumi_tools::VoiceBuildOptions opt;
    opt.corpus_dir = corpus_dir();
    opt.coding = Coding::kRaw;
    voice *language = voice_without_database();
    // Changes the shared opt but returns the directory by value, so all_dir still names the first
    // voice after later builds.
    auto build = [&](size_t max_units, lumi_tools::VoiceBuildSummary &summary) {
        opt.out_dir = lumi_test::temp_dir("voice");
        opt.max_units = max_units;
        std::string error;
        EXPECT_TRUE(lumi_tools::build_voice(opt, language, summary, error)) << error;
        return opt.out_dir;
    };
    lumi_tools::VoiceBuildSummary all_summary;
    // A limit of 0 means no limit.
    const std::string all_dir = build(0, all_summary);
    const auto all = units_by_diphone(all_dir);
    size_t most = 0;
    for (const auto &[name, units] : all) most = std::max(most, units.size());
    ASSERT_GE(most, 2u) << "the corpus must hold a diphone twice";
    EXPECT_EQ(all_summary.pruned, 0u);

    // A limit no diphone reaches writes the very same file as none.
    lumi_tools::VoiceBuildSummary summary;
    // The limit equals the largest count, so this also covers a diphone that exactly reaches it.
    const std::string roomy = build(most, summary);
    EXPECT_EQ(summary.pruned, 0u);
    std::ifstream a(lumi_test::voice_db_path(all_dir), std::ios::binary),
        b(lumi_test::voice_db_path(roomy), std::ios::binary);
    // The form of std::equal with both end iterators also fails when one file is merely a prefix
    // of the other.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                           std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>()));

    // One a diphone: every diphone keeps one of its own units, whole, and
    // the file loads with the others gone.
    const std::string one_dir = build(1, summary);
    const auto one = units_by_diphone(one_dir);
    EXPECT_EQ(summary.diphones, all.size());
    EXPECT_EQ(summary.units, all.size());
    // If the labels follow the word lists, the corpus has 20 units of 13 diphones, so 7 are
    // pruned.
    EXPECT_EQ(summary.pruned, all_summary.units - all.size());
    ASSERT_EQ(one.size(), all.size());
    for (const auto &[name, units] : one) {
        ASSERT_EQ(units.size(), 1u) << name;
        const std::vector<BuiltUnit> &own = all.at(name);
        EXPECT_NE(std::find(own.begin(), own.end(), units[0]), own.end()) << name;
    }
    unregister_voice(language);
}

TEST(VoiceBuilder, SkipsBrokenRecordingsAndFailsWithoutUsableOnes) {
    const std::string dir = lumi_test::temp_dir("broken");
    fs::copy(corpus_dir() + "/kona.wav", dir + "/kona.wav");
    fs::copy(corpus_dir() + "/kona.lab", dir + "/kona.lab");
    fs::copy(corpus_dir() + "/kona.wav", dir + "/nolabels.wav");
    fs::copy(corpus_dir() + "/kona.wav", dir + "/badphone.wav");
    std::ofstream(dir + "/badphone.lab") << "0.1 pau\n0.2 zz\n0.3 pau\n";
    fs::copy(corpus_dir() + "/kona.wav", dir + "/toolong.wav");
    std::ofstream(dir + "/toolong.lab") << "0.1 pau\n0.2 a\n99 pau\n";
    std::ofstream(dir + "/garbled.wav") << "not audio";
    // These labels are well formed, so only the audio can make this recording unusable.
    std::ofstream(dir + "/garbled.lab") << "0.1 pau\n0.2 a\n";
    // A cut outside its phone is only a warning: the phone is cut at its centre.
    fs::copy(corpus_dir() + "/kona.wav", dir + "/badcut.wav");
    // The second number on a label line is the cut time. Here "a" runs from 0.1 to 0.2, so 0.3
    // lies outside it.
    std::ofstream(dir + "/badcut.lab") << "0.1 pau\n0.2 a 0.3\n0.3 pau\n";

    lumi_tools::VoiceBuildOptions opt;
    opt.corpus_dir = dir;
    opt.out_dir = lumi_test::temp_dir("voice");
    opt.coding = Coding::kRaw;
    lumi_tools::VoiceBuildSummary summary;
    std::string error;
    ASSERT_TRUE(lumi_tools::build_voice(opt, nullptr, summary, error)) << error;
    // kona and badcut are the two built. With three skipped, one of the six WAV files is in
    // neither count, though nolabels, badphone, toolong and garbled are all expected among the
    // warnings.
    EXPECT_EQ(summary.recordings, 2u);
    EXPECT_EQ(summary.skipped, 3u);
    std::string all;
    for (const std::string &w : summary.warnings) all += w + "\n";
    for (const char *want : {"nolabels: no label file", "badphone: unknown phone \"zz\"",
                             "toolong: labels end after the audio",
                             "garbled: ", "badcut.lab:2: cut 0.3 is not inside \"a\""})
        EXPECT_NE(all.find(want), std::string::npos) << want << " in\n" << all;

    struct Case {
        std::string corpus;
        const char *message;
    } cases[] = {
        {dir + "/missing", "does not exist"},
        {lumi_test::temp_dir("empty"), "no recordings with label files"},
    };
    for (const Case &c : cases) {
        opt.corpus_dir = c.corpus;
        EXPECT_FALSE(lumi_tools::build_voice(opt, nullptr, summary, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Back to the corpus that built above, so that the rate of 1000 is the only reason left for
    // the build to fail.
    opt.corpus_dir = dir;
    opt.rate = 1000;
    EXPECT_FALSE(lumi_tools::build_voice(opt, nullptr, summary, error));
}

}  // namespace
