// lumi measure: how the reference host's joins and prosody come out on a set
// of sentences, one per line, against espeak-ng rendering the same phones
// (the recordings the default voice is cut from). scripts/measure_sound.sh
// runs it on the tuning and held-out sentences; docs/host.md says what each
// figure means.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "core/utterance.h"
#include "espeak_render.h"
#include "host/speaker.h"
#include "host/synth.h"
#include "host/utterance_builder.h"
#include "latin9.h"
#include "sound_measures.h"
#include "voice_corpus.h"

using namespace lumi;

namespace {

using namespace lumi_tools;

// The voice directory next to the running program, used when --voice is not given. The program's
// own path is cut at its last slash and "/voice" is put in its place, so /opt/lumi/bin/lumi gives
// /opt/lumi/bin/voice whatever the working directory is.
std::string voice_beside_lumi() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the string takes its length from the return value. A
    // failed call leaves ".", which has no slash and ends up as "./voice".
    std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(".");
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/voice";
}

// Sums over one sentence file. Joins leaves out the consecutive ones, so all unit boundaries
// together are joins + consecutive. The jump counts are parts of the voiced counts beside them,
// and the reference fields hold the same detectors' counts on espeak-ng's samples. The mcd vector
// can be shorter than duration_error, because a sentence without a distance adds nothing to it.
struct Totals {
    size_t sentences = 0, statements = 0, no_fall = 0, espeak_no_fall = 0;
    size_t joins = 0, consecutive = 0, clicks = 0, hard = 0, short_fades = 0;
    size_t voiced_joins = 0, jumps = 0;
    size_t reference_points = 0, reference_clicks = 0, reference_voiced = 0, reference_jumps = 0;
    double seconds = 0;
    std::vector<double> duration_error, mcd;
};

// Takes a copy because it sorts. An even count gives the mean of the two middle values: 1, 2, 4, 9
// gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// Each sentence goes through four steps: the voice's predicted segment times, the audio and trace
// of a speaker, an espeak-ng rendering of the same words, and the comparison of the two. Figures
// are printed after each file, so a later file that cannot be opened ends the command with the
// earlier results already out.
int run_measure(int argc, char **argv) {
    lumi_cli::options opts("lumi measure", "[OPTIONS] FILE...",
                           "Measures joins, durations, f0 and distortion of lumi say on the "
                           "sentences of each FILE (UTF-8, one per line) against espeak-ng "
                           "rendering the same phones.");
    std::string voxdir = voice_beside_lumi();
    bool plain = false, no_durations = false, no_f0 = false, verbose = false;
    std::vector<std::string> files;
    opts.app().add_option("--voice", voxdir, "voice directory")->type_name("DIR");
    opts.app().add_flag("--plain-joins", plain, "as lumi say --plain-joins");
    opts.app().add_flag("--no-durations", no_durations, "keep the recorded durations");
    opts.app().add_flag("--no-f0", no_f0, "keep the recorded f0");
    opts.app().add_flag("--verbose", verbose, "figures of every sentence");
    float f0_weight = 1.0f;
    opts.app()
        .add_option("--f0-weight", f0_weight, "multiply the join costs' f0 weights by X")
        ->type_name("X");
    opts.operands("FILE", &files, "sentence files");
    opts.options_anywhere();
    // A negative code means go on; zero or more is the exit code to return at once.
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    if (files.empty()) return opts.usage_error("no sentence file");

    lumi_host::Synthesizer synth;
    std::string error;
    if (!synth.open(voxdir.c_str(), error)) {
        std::fprintf(stderr, "lumi measure: %s (voice directory %s)\n", error.c_str(),
                     voxdir.c_str());
        return lumi_cli::kExitFailure;
    }
    lumi_host::SynthOptions so;
    so.plain_joins = plain;
    so.durations = !no_durations;
    so.f0 = !no_f0;
    so.f0_weight_scale = f0_weight;
    synth.set_options(so);
    synth.set_tracing(true);
    auto renderer = espeak_render::Renderer::open({}, &error);
    if (!renderer) {
        std::fprintf(stderr, "lumi measure: %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    // Espeak-ng's samples are measured with this rate too, so the comparison rests on both sides
    // having the same one.
    const int rate = synth.sample_rate();

    for (const std::string &file : files) {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "lumi measure: cannot read %s\n", file.c_str());
            return lumi_cli::kExitFailure;
        }
        // Totals and path costs start afresh here, so one file's figures do not run into the next.
        Totals t;
        int64_t target_cost = 0, join_cost = 0;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::string text;
            // A line that cannot be converted is left out of every figure.
            if (!utf8_to_latin9(line, &text)) continue;
            // What the voice predicts.
            utterance *utt = lumi_host::build_utterance(synth.voice_object(), text.c_str());
            // The segment ends are running times, so a pause lasts from the previous end to its
            // own. Ends of 0.20 (pau), 0.95 and 1.15 (pau) give 0.40 s of pauses and 1.15 s
            // predicted. The numbers are copied out because the items go with the utterance when
            // it is deleted.
            double predicted = 0.0, pauses = 0.0, prev_end = 0.0;
            for (item *s = utterance_relation(utt, "Segment")->head; s; s = item_next(s)) {
                const double end = item_feature_float(s, "end");
                if (std::string(item_feature_string(s, "name")) == "pau") pauses += end - prev_end;
                prev_end = predicted = end;
            }
            utterance_delete(utt);
            // What lumi says, with its trace.
            std::vector<int16_t> wav;
            std::vector<lumi_host::TraceUnit> trace;
            lumi_host::Speaker speaker(synth);
            // Trace positions count from the start of the block being delivered. They are moved by
            // the samples already collected, which is why the block is appended only after its
            // units: with 16000 samples held, a start of 320 becomes 16320. A negative join means
            // no join and must stay negative.
            speaker.speak_text(text, [&](std::span<const int16_t> s) {
                for (lumi_host::TraceUnit u : synth.take_trace()) {
                    const int64_t base = static_cast<int64_t>(wav.size());
                    u.start += base;
                    u.end += base;
                    if (u.join >= 0) u.join += base;
                    trace.push_back(u);
                }
                wav.insert(wav.end(), s.begin(), s.end());
            });
            // Added before the reference is rendered, so the path costs also cover sentences that
            // the check below keeps out of the other figures.
            target_cost += speaker.stats().target_cost;
            join_cost += speaker.stats().join_cost;
            // espeak-ng on the same phones.
            VoiceReading reading;
            espeak_render::Rendering ref;
            std::string why;
            // Rendering is tried only when the reading succeeded. If either fails, the sentence is
            // reported and the loop moves on before it is counted.
            if (!read_text(synth.voice_object(), text, reading) ||
                !renderer->render(reading.words, &ref, &why)) {
                std::fprintf(stderr, "lumi measure: espeak-ng cannot render \"%s\": %s\n",
                             line.c_str(), why.c_str());
                continue;
            }
            ++t.sentences;
            const double seconds = static_cast<double>(wav.size()) / rate;
            t.seconds += seconds;
            const F0Track f0 = track_f0(wav, rate);
            size_t joins = 0, clicks = 0, jumps = 0;
            // A unit without a join is passed over, and one that follows its neighbour in the
            // recordings is only counted. The click, fade and f0 checks thus apply to real splices
            // alone.
            for (const auto &u : trace) {
                if (u.join < 0) continue;
                if (u.consecutive) {
                    ++t.consecutive;
                    continue;
                }
                ++joins;
                if (u.fade == 0) ++t.hard;
                // 4 ms in samples: at 16000 Hz the limit is 64, so a fade of 63 counts and one of
                // 64 does not. A hard splice, with fade 0, is counted here as well.
                if (u.fade < rate * 4 / 1000) ++t.short_fades;
                if (click_at(wav, rate, u.join)) ++clicks;
                // A negative result means there is no f0 step to judge here, so the join stays out
                // of the voiced count. Two semitones are about 12 percent, such as 100 Hz to 112
                // Hz.
                const double jump = f0_jump_semitones(f0, rate, u.join);
                if (jump >= 0) {
                    ++t.voiced_joins;
                    if (jump > 2.0) ++jumps;
                }
            }
            t.joins += joins;
            t.clicks += clicks;
            t.jumps += jumps;
            // The same detector inside the recordings: at the middle of every phone.
            const F0Track ref_f0 = track_f0(ref.samples, rate);
            for (const auto &p : ref.phones) {
                // Pauses would add points with no speech in them and make the reference shares
                // look lower than they are.
                if (p.name == "pau") continue;
                ++t.reference_points;
                const int64_t centre = (p.start + p.end) / 2;
                if (click_at(ref.samples, rate, centre)) ++t.reference_clicks;
                const double jump = f0_jump_semitones(ref_f0, rate, centre);
                if (jump >= 0) {
                    ++t.reference_voiced;
                    if (jump > 2.0) ++t.reference_jumps;
                }
            }
            // The same predicted pauses come off both lengths, so the error concerns the speech
            // between them. With 1.15 s predicted, 0.40 s of pauses and 1.18 s of audio, it
            // compares 0.78 with 0.75 and gives 4 percent.
            const double speech = seconds - pauses, want = predicted - pauses;
            const double derr = want > 0 ? std::fabs(speech / want - 1.0) : 0.0;
            t.duration_error.push_back(derr);
            const double mcd = warped_mel_distance(mel_cepstra(wav, rate), mel_cepstra(ref.samples, rate));
            // A negative distance stands for no result and would pull the mean down, so it is not
            // kept.
            if (mcd >= 0) t.mcd.push_back(mcd);
            bool statement = !line.empty() && line.back() == '.';
            bool fall = falls_at_end(f0, rate);
            // Only lines whose very last character is a full stop are judged. Espeak-ng is held to
            // the same test on the same sentences, which gives the count something to be compared
            // with.
            if (statement) {
                ++t.statements;
                if (!fall) ++t.no_fall;
                if (!falls_at_end(track_f0(ref.samples, rate), rate)) ++t.espeak_no_fall;
            }
            if (verbose)
                std::printf("  %-60s joins %2zu clicks %zu jumps %zu duration %+.1f%% mcd %.2f%s\n",
                            line.c_str(), joins, clicks, jumps, 100 * (speech / want - 1.0), mcd,
                            statement && !fall ? " NO FALL" : "");
        }
        // Percentage of a in b, with 0 for an empty b so that a file without joins prints 0 and
        // not a NaN.
        auto share = [](size_t a, size_t b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; };
        double mcd_mean = 0;
        for (double m : t.mcd) mcd_mean += m;
        if (!t.mcd.empty()) mcd_mean /= static_cast<double>(t.mcd.size());
        std::printf("%s: %zu sentences, %.1f s\n", file.c_str(), t.sentences, t.seconds);
        // The floor under the seconds avoids a division by zero when no sentence was measured.
        // With 30 joins and 70 consecutive units the share printed is 70%.
        std::printf("  joins %zu (%.1f per second), consecutive in the recordings %zu (%.0f%% of all)\n",
                    t.joins, t.joins / std::max(t.seconds, 1e-9), t.consecutive,
                    share(t.consecutive, t.joins + t.consecutive));
        std::printf("  clicks at joins %zu (%.1f%%); hard splices %zu; fades under 4 ms %.0f%%; "
                    "reference: %zu clicks at %zu points inside the recordings\n",
                    t.clicks, share(t.clicks, t.joins), t.hard, share(t.short_fades, t.joins),
                    t.reference_clicks, t.reference_points);
        std::printf("  voiced joins with an f0 jump above 2 st: %zu of %zu (%.1f%%); reference: "
                    "%.1f%% of voiced points inside the recordings\n",
                    t.jumps, t.voiced_joins, share(t.jumps, t.voiced_joins),
                    share(t.reference_jumps, t.reference_voiced));
        // The median keeps a few badly timed sentences from dominating the figure.
        std::printf("  median |speech duration / predicted - 1|: %.1f%%\n",
                    100 * median(t.duration_error));
        std::printf("  mel-cepstral distance to espeak-ng: %.2f dB\n", mcd_mean);
        std::printf("  path costs: target %lld, join %lld\n", static_cast<long long>(target_cost),
                    static_cast<long long>(join_cost));
        std::printf("  statements without a final fall: %zu of %zu (espeak-ng: %zu)\n", t.no_fall,
                    t.statements, t.espeak_no_fall);
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command kMeasure("measure", "measure joins and prosody of lumi say on sentences",
                                 run_measure);

}  // namespace
