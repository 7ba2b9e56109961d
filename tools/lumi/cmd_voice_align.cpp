// lumi voice align: phone labels for recordings from their texts (HMM
// forced alignment, see tools/lib/aligner.h).
// lumi voice render: sentences rendered with espeak-ng, with their exact
// phone times, optionally with noise and reverberation (aligner test material).
// lumi voice ipa-mapping: writes the IPA phone mapping for TextGrids.
// lumi voice check: the checks of a corpus before building.
// lumi voice quality: clicks, f0 jumps and distance to a reference of
// synthetic speech (comparing voices).
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "tool_paths.h"
#include "plugin/voice.h"
#include "corpus_align.h"
#include "corpus_check.h"
#include "espeak_render.h"
#include "latin9.h"
#include "lazy_libs.h"
#include "output_quality.h"
#include "recording.h"
#include "room_noise.h"
#include "textgrid.h"
#include "voice_corpus.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A directory beside the lumi binary (build/voice-corpus for build/lumi).
std::string beside_binary(const char *argv0, const char *name) {
    // argv[0] is only the fallback. It may be a bare name found through PATH, which says nothing
    // about the directory.
    std::string self = argv0;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not end the text with a zero byte, so the length it returns is needed here. A
    // result of 0 or less keeps argv[0].
    if (n > 0) self.assign(buf, static_cast<size_t>(n));
    const size_t slash = self.rfind('/');
    // For /x/build/lumi and "voice-corpus" this gives /x/build/voice-corpus. A name without a
    // slash is taken to lie in the current directory.
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + name;
}

// The vector is taken by value because it is sorted, and the callers go on using theirs. An empty
// one gives 0, and with an even number the upper of the middle two is taken: 1, 3, 5, 8 gives 5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Boundary errors of the labels written against the label files of `truth`.
// Every error also goes to `errors_path` when given, one line per boundary:
// recording, left phone, right phone, error in ms, 1 when next to a stop.
void compare_with_truth(const lumi_tools::CorpusAlignReport &report, const std::string &truth,
                        const std::string &errors_path) {
    std::ofstream dump;
    if (!errors_path.empty()) dump.open(errors_path);
    // Errors are held in seconds and turned into milliseconds only when printed. The second list
    // leaves out the boundaries next to stops, so the two can be compared.
    std::vector<double> all, no_stops;
    size_t compared = 0, differing = 0;
    for (const auto &r : report.recordings) {
        // Only recordings that got labels in this run have a label file to compare.
        if (!r.labelled) continue;
        std::vector<lumi_tools::Label> t, f;
        std::string why;
        // A recording is passed over without being counted when either label file cannot be read,
        // for instance because the truth covers only part of the corpus.
        if (!lumi_tools::read_labels((fs::path(truth) / (r.name + ".lab")).string(), t, why) ||
            !lumi_tools::read_labels(r.labels, f, why))
            continue;
        std::vector<lumi_tools::BoundaryError> errors;
        // Boundaries can be paired only when both files have the same phones. Otherwise, as with a
        // pause on one side only, the recording is counted as differing and adds no errors.
        if (!lumi_tools::boundary_errors(t, f, errors)) {
            ++differing;
            continue;
        }
        ++compared;
        for (const auto &e : errors) {
            // Without errors_path the stream has no file behind it. The first output then puts it
            // into a failed state, and this test skips the rest.
            if (dump)
                dump << r.name << ' ' << e.left << ' ' << e.right << ' ' << 1000 * e.error << ' '
                     << e.next_to_stop << '\n';
            all.push_back(e.error);
            if (!e.next_to_stop) no_stops.push_back(e.error);
        }
    }
    // Percentage of errors up to and including limit, 0 for an empty list: three of four give
    // 75.0. The errors are compared as they are, with no absolute value taken, so they have to be
    // sizes without a sign.
    auto within = [](const std::vector<double> &v, double limit) {
        if (v.empty()) return 0.0;
        return 100.0 *
               static_cast<double>(
                   std::count_if(v.begin(), v.end(), [&](double e) { return e <= limit; })) /
               static_cast<double>(v.size());
    };
    std::printf("truth        %zu recordings compared, %zu with other phones (pauses)\n", compared,
                differing);
    std::printf("boundaries   %zu: median %.1f ms, %.1f%% within 20 ms, %.1f%% within 10 ms\n",
                all.size(), 1000 * median(all), within(all, 0.020), within(all, 0.010));
    std::printf("not at stops %zu: median %.1f ms, %.1f%% within 20 ms, %.1f%% within 10 ms\n",
                no_stops.size(), 1000 * median(no_stops), within(no_stops, 0.020),
                within(no_stops, 0.010));
}

// Settles which bootstrap corpus to use, aligns the whole corpus in one call and then reports each
// recording. The comparison with --truth runs last, on the label files just written.
int run_align(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi voice align", "",
        "Writes NAME.lab for every recording NAME.wav or NAME.flac with its text NAME.txt\n"
        "(UTF-8): the phones the voice reads in the text, with pauses where the recording\n"
        "has them, placed by forced alignment with phone models (HMMs) trained first on a\n"
        "corpus with exact labels (the default voice's corpus) and then on the recordings\n"
        "themselves. Recordings whose audio does not match their text are reported and get\n"
        "no label file; the exit code is then 1.");
    CLI::App &app = opts.app();
    lumi_tools::CorpusAlignOptions opt;
    // The default is found from the place of the binary and not from the current directory. It is
    // set before the option is declared, so the help shows the real path.
    opt.bootstrap_dir = beside_binary(argv[0], "voice-corpus");
    std::string truth, errors_path;
    bool flat = false, quiet = false;
    app.add_option("--corpus", opt.corpus_dir, "directory of recordings and texts")->required();
    app.add_option("--out", opt.out_dir, "directory for the label files (default: the corpus)");
    app.add_option("--bootstrap", opt.bootstrap_dir,
                   "recordings with exact labels to train on first")
        ->capture_default_str();
    app.add_flag("--flat-start", flat, "no bootstrap corpus: start from flat models");
    app.add_option("--threads", opt.aligner.threads, "threads")->capture_default_str();
    app.add_option("--truth", truth, "also compare the labels with those of DIR (boundary errors)");
    app.add_option("--errors", errors_path,
                   "with --truth: write every boundary error to FILE (name left right ms stop)");
    app.add_flag("--quiet", quiet, "no progress messages");
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    // An empty bootstrap_dir stands for a flat start. The flag wins when --bootstrap is given
    // along with it.
    if (flat) opt.bootstrap_dir.clear();
    // Without the default corpus (an installed tool, a build without the
    // default voice) the aligner starts flat; a corpus given must exist.
    std::error_code ec;
    // The option count tells a default path from one the user typed, even when both are the same
    // text. The form with an error code is used so that an unreadable path counts as missing and
    // does not throw.
    if (!flat && app.count("--bootstrap") == 0 && !fs::is_directory(opt.bootstrap_dir, ec)) {
        if (!quiet)
            std::fprintf(stderr, "lumi voice align: no bootstrap corpus at %s, flat start\n",
                         opt.bootstrap_dir.c_str());
        opt.bootstrap_dir.clear();
    }
    if (opt.aligner.threads < 1) return opts.usage_error("--threads must be at least 1");
    // The messages are plain lines and not a bar, so this callback needs nothing from the
    // surrounding function.
    if (!quiet)
        opt.progress = [](const std::string &s) {
            std::fprintf(stderr, "lumi voice align: %s\n", s.c_str());
        };

    const auto t0 = Clock::now();
    voice *language = voice_without_database();
    lumi_tools::CorpusAlignReport report;
    std::string error;
    const bool ok = lumi_tools::align_corpus(language, opt, report, error);
    // Released before the error test, so both outcomes pass through it.
    unregister_voice(language);
    if (!ok) {
        std::fprintf(stderr, "lumi voice align: %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    // Taken before the reporting, so the time covers the alignment and not the printing or the
    // comparison with the truth.
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    size_t labelled = 0;
    std::vector<double> conf;
    for (const auto &r : report.recordings) {
        // Only labelled recordings enter the median confidence; the others are listed one by one
        // on standard error instead.
        if (r.labelled) {
            ++labelled;
            conf.push_back(r.confidence);
            continue;
        }
        // A confidence above 0 means there are figures worth showing. Otherwise the problem alone
        // is printed, without two zeros that could be taken for a measurement.
        if (r.confidence > 0)
            std::fprintf(
                stderr,
                "lumi voice align: %s: %s (confidence %.2f, worst word %.2f), not labelled\n",
                r.name.c_str(), r.problem.c_str(), r.confidence, r.worst_word_confidence);
        else
            std::fprintf(stderr, "lumi voice align: %s: %s, not labelled\n", r.name.c_str(),
                         r.problem.c_str());
    }
    std::printf("recordings   %zu, %zu labelled, %zu reported\n", report.recordings.size(),
                labelled, report.recordings.size() - labelled);
    // The string is put together inside the call and lives until printf returns, which is why
    // c_str() may be used on it here.
    std::printf("bootstrap    %s\n", report.bootstrap_recordings
                                         ? (std::to_string(report.bootstrap_recordings) +
                                            " labelled recordings (" + opt.bootstrap_dir + ")")
                                               .c_str()
                                         : "none (flat start)");
    std::printf("confidence   median %.2f\n", median(conf));
    std::printf("audio        %.1f s\n", report.audio_seconds);
    // Seconds of work per minute of audio: 30 s for 120 s of audio print as 15.0. A corpus without
    // audio prints 0.0 and does not divide by zero.
    std::printf("time         %.1f s (%.1f s per minute of audio)\n", seconds,
                report.audio_seconds > 0 ? seconds * 60 / report.audio_seconds : 0.0);
    if (!truth.empty()) compare_with_truth(report, truth, errors_path);
    // One recording without labels is enough for a failure, so a script can tell an incomplete
    // corpus from a complete one.
    return labelled == report.recordings.size() ? lumi_cli::kExitOk : lumi_cli::kExitFailure;
}

// Works through the text line by line: the voice reads the line, espeak-ng renders that reading,
// the sound is altered if asked for, and three files with the same stem are written.
int run_render(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi voice render", "",
        "Renders every line of a UTF-8 text file with espeak-ng from the voice's reading of\n"
        "it, as sNNNNN.wav, sNNNNN.txt and sNNNNN.lab (espeak-ng's own phone times): test\n"
        "material for the aligner, optionally with noise and reverberation.");
    CLI::App &app = opts.app();
    std::string text_path, out_dir;
    espeak_render::Options espeak;
    double snr = 0, reverb = 0, edge = 0.2;
    int first = 1;
    app.add_option("--text", text_path, "sentences, one per line")->required();
    app.add_option("--out", out_dir, "directory to write into")->required();
    app.add_option("--espeak-voice", espeak.voice, "espeak-ng voice")->capture_default_str();
    app.add_option("--espeak-rate", espeak.rate, "words per minute")->capture_default_str();
    app.add_option("--snr", snr, "add white noise this many dB below the speech (0: none)");
    app.add_option("--reverb", reverb, "add reverberation with this decay time in s (0: none)");
    app.add_option("--edge-pause", edge, "silence at both ends, at least, in s")
        ->capture_default_str();
    app.add_option("--first", first, "number of the first recording")->capture_default_str();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    std::ifstream in(text_path);
    if (!in) {
        std::fprintf(stderr, "lumi voice render: cannot read %s\n", text_path.c_str());
        return lumi_cli::kExitFailure;
    }
    std::error_code ec;
    // The error code keeps this from throwing, and a directory that exists already is no error.
    fs::create_directories(out_dir, ec);
    std::string error;
    // The renderer is opened before the voice, so a failure here has no voice to release.
    auto renderer = espeak_render::Renderer::open(espeak, &error);
    if (!renderer) {
        std::fprintf(stderr, "lumi voice render: %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    voice *v = voice_without_database();
    int number = first, failed = 0;
    for (std::string line; std::getline(in, line);) {
        // Empty lines and lines starting with # are skipped; they count neither as rendered nor as
        // failed and use up no number.
        if (line.empty() || line[0] == '#') continue;
        std::string latin, why;
        lumi_tools::VoiceReading reading;
        espeak_render::Rendering r;
        // The three steps run in order and the first failure ends the chain. Only the renderer is
        // given why, so for a line that cannot be converted or read the message holds just the
        // line.
        if (!utf8_to_latin9(line, &latin) || !lumi_tools::read_text(v, latin, reading) ||
            !renderer->render(reading.words, &r, &why)) {
            std::fprintf(stderr, "lumi voice render: not rendered: %s %s\n", line.c_str(),
                         why.c_str());
            ++failed;
            continue;
        }
        // The pause length is wanted in samples: 0.2 s at 22050 Hz is 4410.
        const int64_t min_edge = static_cast<int64_t>(edge * r.sample_rate);
        // Looks at the first and the last phone only. There has to be at least one phone, since
        // size() - 1 would wrap round on an empty list. With a single phone both indices are 0,
        // and the second pass finds the pause long enough already. Pauses are only ever
        // lengthened.
        for (size_t i : {size_t{0}, r.phones.size() - 1})
            if (r.phones[i].name == "pau" && r.phones[i].end - r.phones[i].start < min_edge)
                espeak_render::set_pause_length(&r, i, min_edge);
        // Reverberation comes before the noise, so the noise is not reverberated along with the
        // speech. Both come after the pauses were lengthened, so they cover the added silence too.
        if (reverb > 0) lumi_tools::add_reverb(r.samples, r.sample_rate, reverb);
        // The noise function is given the number of the recording, which is the same one that goes
        // into the file name below.
        if (snr > 0) lumi_tools::add_noise(r.samples, snr, static_cast<uint32_t>(number));
        char stem[16];
        // The number moves on only here, after a successful rendering, so failed lines leave no
        // gaps. Number 12 gives s00012; larger numbers simply get longer, and 16 bytes hold any
        // int.
        std::snprintf(stem, sizeof stem, "s%05d", number++);
        const std::string base = (fs::path(out_dir) / stem).string();
        std::ofstream lab(base + ".lab");
        char buf[64];
        for (size_t i = 0; i < r.phones.size(); ++i) {
            // The last label ends where the samples end and not at the phone's own time, so the
            // labels cover the whole file even if a step above changed its length.
            const double end = i + 1 == r.phones.size()
                                   ? static_cast<double>(r.samples.size()) / r.sample_rate
                                   : static_cast<double>(r.phones[i].end) / r.sample_rate;
            // One line holds the end time in seconds and the phone, the form the label reader
            // expects: a pause ending at sample 4410 of 22050 Hz audio is written as "0.200000
            // pau".
            std::snprintf(buf, sizeof buf, "%.6f %s\n", end, r.phones[i].name.c_str());
            lab << buf;
        }
        // The original UTF-8 line is written and not the Latin-9 copy, since the aligner takes its
        // texts in UTF-8.
        std::ofstream(base + ".txt") << line << "\n";
        // Unlike a line that cannot be rendered, a failed write ends the whole run, because the
        // next file would most likely fail as well. This early return has to release the voice
        // itself.
        if (!lumi_tools::write_wav(base + ".wav", r.samples, r.sample_rate, why)) {
            std::fprintf(stderr, "lumi voice render: %s\n", why.c_str());
            unregister_voice(v);
            return lumi_cli::kExitFailure;
        }
    }
    unregister_voice(v);
    // The number rose by one per rendered line, so the difference from the first is how many there
    // are.
    std::printf("rendered     %d recordings, %d not rendered\n", number - first, failed);
    return failed ? lumi_cli::kExitFailure : lumi_cli::kExitOk;
}

// The whole mapping is made in memory first, so an unreadable table is reported before any output
// file is touched.
int run_ipa_mapping(int argc, char **argv) {
    lumi_cli::options opts("lumi voice ipa-mapping", "",
                           "Writes the IPA-to-phone mapping for TextGrid phone tiers, made from\n"
                           "the dictionary's SAMPA-to-IPA table and its SAMPA-to-phone mapping.");
    // Both defaults are set before the options are declared, so the help shows the paths in use.
    std::string sampa_ipa = lumi_tools::data_file("iceprondict/sampa_ipa_single.tsv");
    std::string to_phones = lumi_tools::data_file("iceprondict/to_phones.tsv");
    std::string out = "-";
    opts.app().add_option("--ipa", sampa_ipa, "SAMPA<TAB>IPA table")->capture_default_str();
    opts.app().add_option("--phones", to_phones, "SAMPA-to-phone mapping")->capture_default_str();
    opts.app()
        .add_option("-o,--out", out, "output file, - for standard output")
        ->capture_default_str();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    std::string text, error;
    if (!lumi_tools::ipa_mapping_text(sampa_ipa, to_phones, text, error)) {
        std::fprintf(stderr, "lumi voice ipa-mapping: %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    // "-" is the default, so without --out the mapping goes to standard output and no file is
    // opened.
    if (out == "-") {
        std::fputs(text.c_str(), stdout);
        return lumi_cli::kExitOk;
    }
    std::ofstream f(out, std::ios::binary);
    f << text;
    // Output to a stream that could not be opened marks it as failed, so this one test covers the
    // open as well.
    if (!f) {
        std::fprintf(stderr, "lumi voice ipa-mapping: cannot write %s\n", out.c_str());
        return lumi_cli::kExitFailure;
    }
    return lumi_cli::kExitOk;
}

// The same checks as before a build, but here their result decides the exit code.
int run_check(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi voice check", "",
        "Checks every recording of a corpus (NAME.wav or NAME.flac, with NAME.lab or\n"
        "NAME.TextGrid when present): clipping, DC offset, speech level against the\n"
        "corpus, silence before and after the speech, sample rate against the corpus,\n"
        "f0 range, labels ending away from the audio's end, alignment confidence. Names\n"
        "each recording that fails, with the reasons; the exit code is then 1.");
    std::string dir, phone_map, tier;
    opts.app().add_option("--corpus", dir, "directory of recordings")->required();
    opts.app().add_option("--phone-map", phone_map, "mapping for TextGrid labels");
    opts.app().add_option("--tier", tier, "the TextGrid tier of the phones");
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    lumi_tools::CorpusCheckReport report;
    std::string error;
    // A corpus that cannot be checked at all and one with flagged recordings both exit with a
    // failure. They differ in where the text goes: this message to standard error, the findings to
    // standard output.
    if (!lumi_tools::check_corpus(dir, phone_map, tier, lumi_tools::CheckLimits{}, report, error)) {
        std::fprintf(stderr, "lumi voice check: %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    for (const std::string &line : lumi_tools::check_problem_lines(report))
        std::printf("%s\n", line.c_str());
    std::printf("checks       %s\n", lumi_tools::check_summary_line(report).c_str());
    return report.flagged() ? lumi_cli::kExitFailure : lumi_cli::kExitOk;
}

// Finds the rate of each file first, then reads the samples at that rate, and prints all figures
// on one line that a script can split at blanks.
int run_quality(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi voice quality", "WAV [REFERENCE]",
        "Prints one line of figures for a WAV file of synthetic speech:\n"
        "seconds, clicks, f0 jumps (5 ms steps over a quarter octave), voiced\n"
        "seconds and, with a reference rendering of the same sentence, the mean\n"
        "cepstral distance to it after time warping.");
    std::vector<std::string> files;
    opts.operands("WAV", &files, "the audio, then optionally the reference")->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    // The operand list takes any number of files, so the upper limit has to be set here. The lower
    // one comes from required().
    if (files.size() > 2) return opts.usage_error("one WAV file and at most one reference");
    std::vector<int16_t> x, ref;
    std::string error;
    SF_INFO info{};
    // Opens the file only to learn its sample rate and closes it again. It returns 0 both when the
    // sound library cannot be used and when the file cannot be opened, so the callers need just
    // one test.
    auto rate_of = [&](const std::string &path) {
        const lumi_tools::SndfileCalls *sf = lumi_tools::sndfile_calls(&error);
        SNDFILE *f = sf ? sf->open(path.c_str(), SFM_READ, &info) : nullptr;
        if (!f) return 0;
        sf->close(f);
        return info.samplerate;
    };
    const int rate = rate_of(files[0]);
    // 0 is also the value when no reference was given, so the test below looks at the number of
    // files first.
    const int ref_rate = files.size() > 1 ? rate_of(files[1]) : 0;
    // Each file is read at its own rate. The reference is tried only after the first file has been
    // read, and a rate of 0 stops before the read. Without a reference ref stays empty.
    if (rate == 0 || !lumi_tools::read_recording(files[0], rate, x, error) ||
        (files.size() > 1 &&
         (ref_rate == 0 || !lumi_tools::read_recording(files[1], ref_rate, ref, error)))) {
        std::fprintf(stderr, "lumi voice quality: cannot read the audio %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    const auto q = lumi_tools::output_quality(x, rate, ref, ref_rate);
    // All five figures are printed in every case, so the line has the same fields with and without
    // a reference.
    std::printf("seconds %.2f clicks %d f0_jumps %d voiced %.2f distance %.3f\n", q.seconds,
                q.clicks, q.f0_jumps, q.voiced_seconds, q.distance);
    return lumi_cli::kExitOk;
}

const lumi_cli::Command quality_command("voice quality",
                                        "clicks, f0 jumps and distance of synthetic speech",
                                        run_quality);
const lumi_cli::Command check_command("voice check", "check a corpus's recordings before building",
                                      run_check);
const lumi_cli::Command align_command("voice align",
                                      "label recordings from their texts (forced alignment)",
                                      run_align);
const lumi_cli::Command render_command(
    "voice render", "render sentences with espeak-ng with exact labels (aligner tests)",
    run_render);
const lumi_cli::Command ipa_command("voice ipa-mapping",
                                    "write the IPA phone mapping for TextGrids", run_ipa_mapping);

}  // namespace
