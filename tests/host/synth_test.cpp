// The reference host's synthesis on a small built voice: the search, the
// beam, the audio of every graph node, pauses, missing diphones and sentence
// streaming.
#include "host/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/utterance.h"
#include "core/val.h"
#include "host/speaker.h"
#include "host/utterance_builder.h"
#include "acoustics.h"
#include "latin9.h"
#include "sound_measures.h"
#include "text_encoding.h"
#include "support/small_voice.h"
#include "support/voice_features.h"
#include "voice_corpus.h"
#include "voice_is_lumi.h"

using namespace lumi;

using lumi_host::SynthStats;
using lumi_host::Synthesizer;

namespace {

constexpr int kRate = 22050;
// Furthest a join may cut into each side: the concatenator's search for a
// pitch mark, 6 ms.
constexpr int64_t kCutSamples = 6 * kRate / 1000;

Synthesizer &synth() {
    static Synthesizer *s = [] {
        auto *p = new Synthesizer;
        std::string error;
        EXPECT_TRUE(p->open(lumi_test::small_voice().c_str(), error)) << error;
        EXPECT_EQ(p->sample_rate(), kRate);
        return p;
    }();
    return *s;
}

void set_beam(int beam) { featureset_set_int(synth().voice_object()->features, "viterbi_beam", beam); }

// The plain joins are what these tests check (the smooth joins have their
// own tests below and in prosody_test.cpp).
struct PlainJoins {
    PlainJoins() {
        lumi_host::SynthOptions o;
        o.plain_joins = true;
        synth().set_options(o);
    }
    ~PlainJoins() { synth().set_options({}); }
};

// An utterance of the voice said by the synthesizer, with its predicted
// segments.
struct Said {
    std::vector<int16_t> samples;
    SynthStats stats;
    std::vector<uint32_t> units;  // the chosen path
    int64_t path_cost = 0;
    std::vector<std::string> phones;
    std::vector<double> durations;  // predicted seconds per segment
    double end = 0;                 // last segment end
};

Said say(const std::string &utf8) {
    Synthesizer &s = synth();
    Said r;
    utterance *utt = lumi_host::build_utterance(s.voice_object(), lumi_cli::text_to_voice(utf8, lumi_cli::text_encoding::utf8, "synth_test", nullptr).c_str());
    for (item *seg = utterance_relation(utt, "Segment")->head; seg; seg = item_next(seg)) {
        r.phones.push_back(item_feature_string(seg, "name"));
        const double end = item_feature_float(seg, "end");
        r.durations.push_back(end - r.end);
        r.end = end;
    }
    EXPECT_TRUE(s.synthesize(utt, r.samples, r.stats));
    utterance_delete(utt);
    r.units = s.last_path().units;
    r.path_cost = s.last_path().total_cost;
    return r;
}

// Diphones of the small voice's recordings, from the voice's reading of them.
const std::set<std::string> &recorded_diphones() {
    static const std::set<std::string> d = [] {
        std::set<std::string> out;
        for (const std::string &text : lumi_test::small_voice_sentences()) {
            lumi_tools::VoiceReading r;
            EXPECT_TRUE(lumi_tools::read_text(synth().voice_object(), text, r));
            for (size_t i = 0; i + 1 < r.phones.size(); ++i) out.insert(r.phones[i] + "-" + r.phones[i + 1]);
        }
        return out;
    }();
    return d;
}

int64_t samples_of(double seconds) { return std::lround(seconds * kRate); }

// What the utterance's audio must add up to: half of the first and last
// segment, then for every pair of adjacent segments the chosen unit's audio
// (a pause half at its predicted length) or, for a missing diphone, silence
// from the middle of its left phone to the middle of its right one. Fills
// `missing` with the pairs that have no units.
int64_t accounted_samples(const Said &r, std::vector<std::string> &missing) {
    const auto &data = synth().data();
    const auto &have = recorded_diphones();
    int64_t total = samples_of(r.durations.front() / 2) + samples_of(r.durations.back() / 2);
    size_t column = 0;
    for (size_t i = 0; i + 1 < r.phones.size(); ++i) {
        const std::string name = r.phones[i] + "-" + r.phones[i + 1];
        if (!have.count(name)) {
            missing.push_back(name);
            total += samples_of((r.durations[i] + r.durations[i + 1]) / 2);
            continue;
        }
        EXPECT_LT(column, r.units.size()) << name;
        if (column >= r.units.size()) break;
        const auto &unit = data.unit(r.units[column++]);
        const int64_t m = data.margin();
        total += r.phones[i] == "pau" ? samples_of(r.durations[i] / 2) : unit.middle - m;
        total += r.phones[i + 1] == "pau" ? samples_of(r.durations[i + 1] / 2)
                                          : unit.samples - unit.middle - m;
    }
    EXPECT_EQ(column, r.units.size()) << "one chosen unit per graph node";
    return total;
}

// Pieces of silence rounded one by one may each be a sample off.
int64_t rounding_slack(const Said &r) {
    return 2 * static_cast<int64_t>(std::count(r.phones.begin(), r.phones.end(), "pau")) + 2;
}

}  // namespace

TEST(Synth, SentenceOfTheRecordingsIsSaidWithItsOwnUnits) {
    set_beam(50);
    PlainJoins plain;
    for (const std::string &text : lumi_test::small_voice_sentences()) {
        const std::string utf8 = latin9_to_utf8(text);
        SCOPED_TRACE(utf8);
        Said r = say(utf8);
        ASSERT_GT(r.stats.nodes, 2u);
        EXPECT_EQ(r.stats.nodes, r.stats.targets - 1);
        EXPECT_TRUE(r.stats.missing.empty());
        EXPECT_EQ(r.stats.joins, r.stats.nodes - 1);
        EXPECT_EQ(r.stats.consecutive_joins, r.stats.joins);
        EXPECT_EQ(r.stats.join_cost, 0);

        // The audio is the leading pause at its predicted length, the
        // recording from the end of that pause to the start of the last one,
        // unchanged, and the final pause.
        std::vector<int16_t> recorded;
        const auto &data = synth().data();
        for (size_t c = 0; c < r.units.size(); ++c) {
            std::vector<int16_t> a;
            ASSERT_TRUE(synth().decode_unit(r.units[c], a));
            ASSERT_EQ(a.size(), data.unit(r.units[c]).samples);
            const uint32_t m = data.margin();
            const uint32_t middle = data.unit(r.units[c]).middle;
            recorded.insert(recorded.end(), a.begin() + (c == 0 ? middle : m),
                            a.begin() + (c + 1 == r.units.size() ? middle : a.size() - m));
        }
        const int64_t lead = samples_of(r.durations.front());
        const int64_t trail = samples_of(r.durations.back());
        ASSERT_NEAR(static_cast<double>(r.samples.size()), static_cast<double>(lead + recorded.size() + trail), 2);
        const auto at = std::search(r.samples.begin(), r.samples.end(), recorded.begin(), recorded.end());
        ASSERT_NE(at, r.samples.end()) << "the recorded stretch is not in the output unchanged";
        EXPECT_NEAR(static_cast<double>(at - r.samples.begin()), static_cast<double>(lead), 1);
        EXPECT_TRUE(std::all_of(r.samples.begin(), at, [](int16_t v) { return v == 0; }));
        EXPECT_TRUE(std::all_of(at + static_cast<long>(recorded.size()), r.samples.end(),
                                [](int16_t v) { return v == 0; }));
    }
}

TEST(Synth, WiderBeamNeverFindsAWorsePath) {
    // New sentences from pieces of the recordings: the search has choices.
    bool narrower_was_worse = false;
    for (const char *text : {"Klukkan er fimm.", "Kona er heim.", "Hitinn fer heim.", "Sólin er fimm gráður."}) {
        SCOPED_TRACE(text);
        int64_t last = INT64_MAX;
        int64_t first = 0;
        for (int beam : {1, 2, 3, 5, 50}) {
            set_beam(beam);
            Said r = say(text);
            EXPECT_LE(r.path_cost, last) << "beam " << beam;
            if (beam == 1) first = r.path_cost;
            last = r.path_cost;
        }
        // No diphone of the small voice has 50 units: beam 50 keeps them all.
        set_beam(0);
        EXPECT_EQ(say(text).path_cost, last);
        narrower_was_worse = narrower_was_worse || first > last;
    }
    set_beam(50);
    EXPECT_TRUE(narrower_was_worse) << "a beam of 1 should lose a better path somewhere";
}

TEST(Synth, EveryNodeContributesItsAudio) {
    set_beam(50);
    PlainJoins plain;
    struct Case {
        const char *text;
        size_t missing;  // diphones without units
    };
    for (const Case &c : {Case{"Kona fer fimm.", 0}, Case{"Sólin skín, kona fer heim.", 0},
                          Case{"Hitinn er fimm gráður.", 1}, Case{"Sólin jú.", 3}, Case{"Jú.", 3}}) {
        SCOPED_TRACE(c.text);
        Said r = say(c.text);
        std::vector<std::string> missing;
        const int64_t accounted = accounted_samples(r, missing);
        EXPECT_EQ(r.stats.missing, missing);
        EXPECT_EQ(missing.size(), c.missing);
        EXPECT_EQ(r.stats.nodes, r.units.size());
        EXPECT_EQ(r.stats.samples, r.samples.size());
        // Joins of units that do not follow each other cut a little at pitch
        // marks; nothing else goes.
        const int64_t cuts = static_cast<int64_t>(r.stats.joins - r.stats.consecutive_joins) * 2 * kCutSamples;
        const int64_t n = static_cast<int64_t>(r.samples.size());
        EXPECT_LE(n, accounted + rounding_slack(r));
        EXPECT_GE(n, accounted - cuts - rounding_slack(r));
    }
    // Without a single unit the utterance is silence of its predicted length.
    Said r = say("Jú.");
    EXPECT_TRUE(r.units.empty());
    EXPECT_NEAR(static_cast<double>(r.samples.size()), r.end * kRate, 2);
    EXPECT_TRUE(std::all_of(r.samples.begin(), r.samples.end(), [](int16_t v) { return v == 0; }));
}

TEST(Synth, SmoothJoinsPlaceUnitsAtTheirPredictedTimes) {
    set_beam(50);
    synth().set_options({});
    synth().set_tracing(true);
    for (const std::string &text : lumi_test::small_voice_sentences()) {
        const std::string utf8 = latin9_to_utf8(text);
        SCOPED_TRACE(utf8);
        Said r = say(utf8);
        const std::vector<lumi_host::TraceUnit> trace = synth().take_trace();
        ASSERT_TRUE(r.stats.missing.empty());
        ASSERT_EQ(trace.size(), r.phones.size() - 1);
        // The whole utterance lasts what the voice predicts, to a sample.
        EXPECT_EQ(static_cast<int64_t>(r.samples.size()), samples_of(r.end));
        // Every join lies at the predicted middle of its phone: the middle of
        // its cross-fade within half a period (at most 60 Hz) of it.
        double start = 0;
        for (size_t i = 0; i + 1 < r.phones.size(); ++i) {
            const lumi_host::TraceUnit &u = trace[i];
            EXPECT_EQ(u.diphone, r.phones[i] + "-" + r.phones[i + 1]);
            if (u.join >= 0) {
                EXPECT_NEAR(static_cast<double>(u.join), static_cast<double>(samples_of(start + r.durations[i] / 2)),
                            kRate / 120.0)
                    << u.diphone;
            }
            start += r.durations[i];
        }
    }
    synth().set_tracing(false);
}

// Median f0 of the voiced frames of some samples.
double median_f0(const std::vector<int16_t> &samples) {
    const lumi_tools::F0Track f0 = lumi_tools::track_f0(samples, kRate);
    std::vector<float> v;
    for (float f : f0.f0)
        if (f > 0) v.push_back(f);
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

TEST(Synth, ContourFallsAtStatementEndsAndFollowsTheHostScale) {
    set_beam(50);
    synth().set_options({});
    for (const std::string &text : lumi_test::small_voice_sentences()) {
        const std::string utf8 = latin9_to_utf8(text);
        SCOPED_TRACE(utf8);
        Said plain = say(utf8);
        EXPECT_TRUE(lumi_tools::falls_at_end(lumi_tools::track_f0(plain.samples, kRate), kRate));
        // "host_f0_scale" 1.2 on every segment: f0 about 20% higher (3.2
        // semitones, inside the bounds).
        utterance *utt = lumi_host::build_utterance(synth().voice_object(), text.c_str());
        for (item *seg = utterance_relation(utt, "Segment")->head; seg; seg = item_next(seg))
            item_set_feature_float(seg, "host_f0_scale", 1.2f);
        std::vector<int16_t> higher;
        SynthStats st;
        ASSERT_TRUE(synth().synthesize(utt, higher, st));
        utterance_delete(utt);
        EXPECT_EQ(higher.size(), plain.samples.size());
        EXPECT_NEAR(median_f0(higher) / median_f0(plain.samples), 1.2, 0.06);
    }
}

TEST(Synth, TraceMatchesTheOutput) {
    set_beam(50);
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain joins" : "smooth joins");
        lumi_host::SynthOptions o;
        o.plain_joins = plain;
        synth().set_options(o);
        synth().set_tracing(true);
        for (const char *text : {"Kona fer fimm.", "Sólin skín, kona fer heim.", "Hitinn er fimm gráður.",
                                 "Klukkan er fimm."}) {
            SCOPED_TRACE(text);
            Said r = say(text);
            const std::vector<lumi_host::TraceUnit> trace = synth().take_trace();
            EXPECT_EQ(trace.size(), r.units.size());
            const int64_t n = static_cast<int64_t>(r.samples.size());
            size_t joins = 0;
            for (size_t k = 0; k < trace.size(); ++k) {
                const lumi_host::TraceUnit &u = trace[k];
                EXPECT_EQ(u.unit, r.units[k]);
                EXPECT_LE(0, u.start);
                EXPECT_LE(u.start, u.end);
                EXPECT_LE(u.end, n);
                if (k > 0) {
                    EXPECT_LE(trace[k - 1].start, u.start) << "spans in order";
                }
                if (u.join < 0) continue;
                ++joins;
                ASSERT_GT(k, 0u);
                EXPECT_LT(u.join, n);
                EXPECT_LE(u.start, u.join);
                EXPECT_LE(u.join, trace[k - 1].end);
                if (!plain && !u.consecutive) {
                    EXPECT_GE(u.fade, kRate / 500) << "a period at least";
                }
            }
            EXPECT_GT(joins, 0u);
        }
    }
    synth().set_options({});
    synth().set_tracing(false);
}

TEST(Synth, DatabaseWithoutMarginsStillSpeaks) {
    // A database as builds wrote it before units kept margins: the plain
    // joins say exactly what they say with the margins' database, and the
    // smooth joins still bring every unit to its predicted place.
    Synthesizer old;
    std::string error;
    ASSERT_TRUE(old.open(lumi_test::small_voice_without_margins().c_str(), error)) << error;
    EXPECT_EQ(old.data().margin(), 0u);
    EXPECT_GT(synth().data().margin(), 0u);
    EXPECT_TRUE(old.data().marks_voiced(0).empty());
    set_beam(50);
    for (const char *text : {"Kona fer fimm.", "Sólin skín, kona fer heim."}) {
        SCOPED_TRACE(text);
        const std::string latin9 =
            lumi_cli::text_to_voice(text, lumi_cli::text_encoding::utf8, "synth_test", nullptr);
        auto say_with = [&](Synthesizer &s, bool plain, double *end) {
            lumi_host::SynthOptions o;
            o.plain_joins = plain;
            s.set_options(o);
            featureset_set_int(s.voice_object()->features, "viterbi_beam", 50);
            utterance *utt = lumi_host::build_utterance(s.voice_object(), latin9.c_str());
            std::vector<int16_t> out;
            SynthStats st;
            EXPECT_TRUE(s.synthesize(utt, out, st));
            *end = item_feature_float(utterance_relation(utt, "Segment")->tail, "end");
            utterance_delete(utt);
            s.set_options({});
            return out;
        };
        double end = 0;
        const std::vector<int16_t> plain_old = say_with(old, true, &end);
        EXPECT_EQ(plain_old, say_with(synth(), true, &end));
        EXPECT_EQ(static_cast<int64_t>(say_with(old, false, &end).size()), samples_of(end));
    }
}

TEST(Synth, SpeakerHandsOutEachSentenceAsSoonAsItIsSaid) {
    set_beam(50);
    const std::vector<std::string> sentences = {"Góðan daginn.", "Kona fer heim.", "Klukkan er fimm."};
    std::string text;
    for (const std::string &s : sentences) text += s + " ";
    lumi_host::Speaker speaker(synth());
    // Every piece handed out, with where it ends in the output and the
    // targets synthesised (whole sentences) when it came.
    std::vector<int16_t> output;
    std::vector<std::pair<size_t, size_t>> pieces;  // end, targets so far
    ASSERT_TRUE(speaker.speak_text(lumi_cli::text_to_voice(text, lumi_cli::text_encoding::utf8, "synth_test", nullptr), [&](std::span<const int16_t> s) {
        output.insert(output.end(), s.begin(), s.end());
        pieces.emplace_back(output.size(), speaker.stats().targets);
    }));
    std::vector<int16_t> expected;
    size_t targets = 0;
    for (size_t k = 0; k < sentences.size(); ++k) {
        SCOPED_TRACE(sentences[k]);
        Said alone = say(sentences[k]);
        // The sentence as its own utterance, handed out before the next one
        // is read: its last piece ends where it ends, and none of its pieces
        // waited for a later sentence.
        const size_t from = expected.size();
        expected.insert(expected.end(), alone.samples.begin(), alone.samples.end());
        targets += alone.stats.targets;
        bool ends_here = false;
        for (const auto &[end, so_far] : pieces) {
            if (end <= from || end > expected.size()) continue;
            EXPECT_LE(so_far, targets);
            ends_here = ends_here || (end == expected.size() && so_far == targets);
        }
        EXPECT_TRUE(ends_here);
    }
    EXPECT_EQ(output, expected);
    EXPECT_EQ(speaker.stats().samples, output.size());
}

TEST(Synth, SpeakerHandsOutASentencesFirstSamplesBeforeItIsDone) {
    // A long sentence goes out in pieces while it is synthesised: the first
    // before any of its targets count as done, and together they are the
    // samples of the sentence said whole, to a plain text sink and to an SSML
    // one (which holds back only the pause at the end).
    set_beam(50);
    const std::string sentence =
        "Snemma á mánudagsmorgni lagði Guðrún af stað frá Akureyri í átt að Mývatni.";
    const Said alone = say(sentence);
    ASSERT_GT(alone.samples.size(), size_t{kRate});
    const std::string latin9 =
        lumi_cli::text_to_voice(sentence, lumi_cli::text_encoding::utf8, "synth_test", nullptr);
    for (const bool ssml : {false, true}) {
        SCOPED_TRACE(ssml ? "ssml" : "text");
        lumi_host::Speaker speaker(synth());
        std::vector<int16_t> output;
        std::vector<size_t> targets_at;  // per piece
        const lumi_host::SampleSink sink = [&](std::span<const int16_t> s) {
            output.insert(output.end(), s.begin(), s.end());
            targets_at.push_back(speaker.stats().targets);
        };
        if (ssml) {
            std::vector<lumi_host::SsmlPiece> doc;
            lumi_host::SsmlError err;
            ASSERT_TRUE(lumi_host::parse_ssml("<speak>" + sentence + "</speak>", doc, err));
            ASSERT_TRUE(speaker.speak_ssml(
                doc,
                [](const std::string &t) {
                    return lumi_cli::text_to_voice(t, lumi_cli::text_encoding::utf8, "synth_test",
                                                   nullptr);
                },
                sink));
        } else {
            ASSERT_TRUE(speaker.speak_text(latin9, sink));
        }
        ASSERT_GE(targets_at.size(), 2u);
        EXPECT_EQ(targets_at.front(), 0u);
        EXPECT_EQ(targets_at.back(), alone.stats.targets);
        EXPECT_EQ(output, alone.samples);
    }
}

TEST(Synth, BuiltVoiceRegistersEveryFeatureInOrder) {
    voice *v = register_voice(lumi_test::small_voice().c_str());
    ASSERT_NE(v, nullptr);
    std::vector<std::string> walked;
    for (const feature_entry *e = v->features->head; e; e = e->next) walked.push_back(e->name);
    std::vector<std::string> expected = lumi_test::voice_feature_order();
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(featureset_int(v->features, "sample_rate"), kRate);
    unregister_voice(v);
}

TEST(Synth, SpeakerKeepsUtterancesShortWhateverTheInput) {
    // Text without punctuation and a token thousands of letters long are
    // said as several bounded utterances, each handed out when it is done.
    set_beam(50);
    std::string unpunctuated;
    for (int k = 0; k < 200; ++k) unpunctuated += "kona fer heim og ";
    struct Case {
        std::string text;
        size_t at_least;  // utterances
    };
    for (const Case &c : {Case{unpunctuated, 6}, Case{std::string(3000, 'a'), 3}}) {
        SCOPED_TRACE(c.text.substr(0, 20));
        lumi_host::Speaker speaker(synth());
        std::vector<size_t> targets;  // per utterance
        size_t before = 0, samples = 0;
        ASSERT_TRUE(speaker.speak_text(c.text, [&](std::span<const int16_t> s) {
            // An utterance's samples may come in pieces while it is
            // synthesised; the first piece after it is done counts it.
            if (speaker.stats().targets != before) {
                targets.push_back(speaker.stats().targets - before);
                before = speaker.stats().targets;
            }
            samples += s.size();
        }));
        EXPECT_GE(targets.size(), c.at_least);
        EXPECT_LE(*std::max_element(targets.begin(), targets.end()), 1200u);
        EXPECT_EQ(speaker.stats().samples, samples);
        EXPECT_GT(samples, targets.size() * kRate);
    }
}

// A voice that lost its graph builder cannot be searched: synthesis fails and
// says why, and the next synthesis with the builder back succeeds again.
TEST(Synth, FailureSaysWhy) {
    features *f = synth().voice_object()->features;
    val *builder = value_hold(featureset_get(f, "diphone_graph_func"));
    ASSERT_NE(builder, nullptr);
    featureset_set(f, "diphone_graph_func", make_typed_value(VT_USERDATA, nullptr));
    const std::string text = lumi_test::small_voice_sentences().front();
    utterance *utt = lumi_host::build_utterance(synth().voice_object(), text.c_str());
    std::vector<int16_t> out;
    SynthStats st;
    EXPECT_FALSE(synth().synthesize(utt, out, st));
    EXPECT_EQ(synth().last_error(), "the voice publishes no \"diphone_graph_func\"");
    featureset_set(f, "diphone_graph_func", builder);  // back in its place
    value_release(builder);
    EXPECT_TRUE(synth().synthesize(utt, out, st));
    EXPECT_EQ(synth().last_error(), "");
    utterance_delete(utt);
}

// Vorbis units are decoded only as far as the joins read them: the samples
// a shorter decode claims are those of the whole unit, and both joins say
// exactly what they say with every unit decoded whole.
TEST(Synth, UnitsDecodedAsFarAsTheJoinsReadThemSayTheSame) {
    Synthesizer s;
    std::string error;
    ASSERT_TRUE(s.open(lumi_test::small_voice(lumi_tools::Coding::kVorbis).c_str(), error)) << error;
    featureset_set_int(s.voice_object()->features, "viterbi_beam", 50);
    auto say_with = [&](const std::string &latin9, bool plain, bool whole, size_t cache_bytes) {
        lumi_host::SynthOptions o;
        o.plain_joins = plain;
        o.whole_units = whole;
        s.set_options(o);
        s.set_unit_cache_bytes(cache_bytes);
        utterance *utt = lumi_host::build_utterance(s.voice_object(), latin9.c_str());
        std::vector<int16_t> out;
        SynthStats st;
        EXPECT_TRUE(s.synthesize(utt, out, st));
        EXPECT_EQ(st.undecodable, 0u);
        utterance_delete(utt);
        return out;
    };
    std::set<uint32_t> chosen;
    for (const std::string &text : lumi_test::small_voice_sentences()) {
        SCOPED_TRACE(text);
        const std::string latin9 =
            lumi_cli::text_to_voice(text, lumi_cli::text_encoding::utf8, "synth_test", nullptr);
        for (bool plain : {false, true}) {
            SCOPED_TRACE(plain ? "plain joins" : "smooth joins");
            const std::vector<int16_t> whole = say_with(latin9, plain, true, 0);
            EXPECT_EQ(say_with(latin9, plain, false, 0), whole);
            // Through the cache too, whose units may be held in part.
            EXPECT_EQ(say_with(latin9, plain, false, size_t{32} << 20), whole);
        }
        chosen.insert(s.last_path().units.begin(), s.last_path().units.end());
    }
    s.set_options({});
    ASSERT_FALSE(chosen.empty());
    for (size_t cache_bytes : {size_t{0}, size_t{32} << 20}) {
        s.set_unit_cache_bytes(0);  // empties it
        s.set_unit_cache_bytes(cache_bytes);
        for (uint32_t u : chosen) {
            const size_t n = s.data().unit(u).samples;
            // Shorter first, so that with the cache on each longer request
            // finds only part of the unit held.
            std::vector<std::vector<int16_t>> parts;
            const std::vector<size_t> uptos = {0, 1, n / 3, n - 1, n};
            for (size_t upto : uptos) {
                parts.emplace_back();
                ASSERT_TRUE(s.decode_unit(u, upto, parts.back()));
                ASSERT_EQ(parts.back().size(), n);
            }
            std::vector<int16_t> full;
            ASSERT_TRUE(s.decode_unit(u, full));
            ASSERT_EQ(full.size(), n);
            for (size_t i = 0; i < uptos.size(); ++i) {
                SCOPED_TRACE(uptos[i]);
                EXPECT_TRUE(std::equal(full.begin(), full.begin() + static_cast<long>(uptos[i]),
                                       parts[i].begin()));
            }
        }
    }
}
