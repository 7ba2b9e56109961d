// lumi voice build: a voice database from labelled recordings.
// lumi voice corpus: the default voice's recordings, rendered with espeak-ng.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "corpus_check.h"
#include "plugin/voice.h"
#include "corpus_select.h"
#include "pron_dict.h"
#include "tool_paths.h"
#include "voice_builder.h"
#include "voice_corpus.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

using Clock = std::chrono::steady_clock;

// A progress bar on standard error, redrawn in place on a terminal and
// printed every tenth otherwise.
class ProgressBar {
   public:
    // Whether standard error is a terminal is asked once, here, and decides between the two ways
    // of printing for the life of the bar. The text is kept as a pointer, so it must outlive the
    // bar; the callers pass string literals.
    explicit ProgressBar(const char *what) : what_(what), tty_(isatty(2)) {}
    // Called with the work done so far and the total. done must not exceed total, since the dots
    // are counted as kWidth - filled, and a negative count would turn into a huge string length.
    void operator()(size_t done, size_t total) {
        // Without this an empty job would divide by zero below.
        if (total == 0) return;
        // Rounded down, so 7 of 30 is 23% and 100% appears only when everything is done.
        const int percent = static_cast<int>(100 * done / total);
        if (!tty_) {
            // In a log, a line is printed only when the tens digit changes or the work ends. With
            // 30 items the steps are 3%, 6%, 10%, so the first line comes at 3/30.
            if (percent / 10 != last_ / 10 || done == total)
                std::fprintf(stderr, "%s: %zu/%zu\n", what_, done, total);
            last_ = percent;
            return;
        }
        // Most steps of a long job do not change the percentage, and redrawing for them would only
        // cost time. The last step is let through in any case because it has to end the line.
        if (percent == last_ && done != total) return;
        last_ = percent;
        constexpr int kWidth = 40;
        // Also rounded down: 7 of 30 gives 9 marks and 31 dots, always 40 characters together, so
        // that a redraw covers the bar before it.
        const int filled = static_cast<int>(kWidth * done / total);
        std::fprintf(stderr, "\r%s [%s%s] %3d%% %zu/%zu", what_, std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), percent, done, total);
        // The carriage return keeps the bar on one line until the end; the newline then leaves it
        // standing, and later messages start below it.
        if (done == total) std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }

   private:
    const char *what_;
    bool tty_;
    // No percentage equals -1, so on a terminal the first call draws even at 0%. In a log -1 / 10
    // is 0, so the steps below 10% print nothing.
    int last_ = -1;
};

// The steady clock does not jump when the system time is set, so the difference cannot turn
// negative.
double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Parses the options, checks the corpus, builds the database and prints a summary. Messages go to
// standard error and the summary to standard output, so the two can be separated.
int run_build(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi voice build", "",
        "Builds a voice database from recordings (NAME.wav or NAME.flac) with label files\n"
        "(NAME.lab: lines \"END PHONE\", END in seconds, \"pau\" for silence; or a Praat\n"
        "NAME.TextGrid read through --phone-map) and, optionally,\n"
        "their texts (NAME.txt, UTF-8), which give the units their syllable, word and\n"
        "phrase contexts when the voice reads them as the labelled phones.");
    CLI::App &app = opts.app();
    lumi_tools::VoiceBuildOptions opt;
    // The coding is taken as text, so that the help shows its name as the default, and is turned
    // into opt.coding only after parsing.
    std::string coding = "vorbis";
    bool quiet = false;
    app.add_option("--corpus", opt.corpus_dir, "directory of recordings and labels")->required();
    app.add_option("--out", opt.out_dir, "voice directory (VOXDIR) to write the database into")
        ->required();
    // No validator is attached here; an unknown name is refused after parsing by parse_coding.
    app.add_option("--coding", coding, "unit audio coding: raw, vorbis, masked-vorbis or silk")
        ->capture_default_str();
    app.add_option("--rate", opt.rate, "database sample rate in Hz")->capture_default_str();
    app.add_option("--quality", opt.vorbis_quality, "Vorbis quality (-0.1 to 1)")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](std::string &q) {
                // Accepts by returning an empty string. Text that is not a number fails the cast
                // and is refused with the same message as a value outside the range.
                float v = 0;
                return CLI::detail::lexical_cast(q, v) && v >= -0.1f && v <= 1.0f
                           ? std::string()
                           : "Vorbis quality " + q + " is outside -0.1 to 1";
            },
            ""));
    app.add_option("--impulse-bias", opt.vorbis_tuning.impulse_bias,
                   "Vorbis impulse-block bias in dB, -15 to 0: lower takes fewer short blocks,\n"
                   "which decode faster (default: libvorbis's choice for the quality)")
        ->check(CLI::Range(-15.0, 0.0));
    app.add_option("--lowpass", opt.vorbis_tuning.lowpass_khz,
                   "Vorbis lowpass in kHz, 2 to 99 (default: libvorbis's choice for the quality)")
        ->check(CLI::Range(2.0, 99.0));
    app.add_option("--phone-map", opt.phone_map,
                   "read NAME.TextGrid phone tiers through this mapping (their symbol TAB our "
                   "phones)");
    app.add_option("--tier", opt.tier, "the TextGrid tier of the phones (default: \"phones\")");
    app.add_option("--bitrate", opt.silk_bitrate, "SILK bits per second of unit audio")
        ->capture_default_str();
    app.add_option("--max-units", opt.max_units,
                   "keep at most N units per diphone, those that stand in best for the rest "
                   "(0: all)")
        ->capture_default_str();
    app.add_flag("--quiet", quiet, "no progress bar and no warnings");
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    // This has to come before the build, which reads opt.coding and not the text.
    if (!lumi_tools::parse_coding(coding, opt.coding))
        return opts.usage_error("unknown coding \"" + coding +
                                "\" (raw, vorbis, masked-vorbis, silk)");
    ProgressBar bar("building");
    // The callback refers to bar, which lives until this function returns and so outlasts the
    // build. With --quiet no callback is set here.
    if (!quiet) opt.progress = [&](size_t done, size_t total) { bar(done, total); };

    // The clock starts before the checks, so the time in the summary covers them as well as the
    // build.
    const auto t0 = Clock::now();
    // The corpus checks go into the summary; they never stop the build.
    lumi_tools::CorpusCheckReport checks;
    std::string check_error;
    // When the checks cannot be run, the only effect is that the summary has no "checks" line.
    const bool checked = lumi_tools::check_corpus(opt.corpus_dir, opt.phone_map, opt.tier,
                                                  lumi_tools::CheckLimits{}, checks, check_error);
    // Reading the texts needs the voice's language rules but no recorded units, so a voice without
    // a database is enough, even though the database is what is being made.
    voice *language = voice_without_database();
    lumi_tools::VoiceBuildSummary s;
    std::string error;
    const bool ok = lumi_tools::build_voice(opt, language, s, error);
    // Released before the result is looked at, so success and failure share one release.
    unregister_voice(language);
    // The warnings come out before the error test, so a failed build still shows what was noticed
    // on the way.
    if (!quiet) {
        for (const std::string &w : s.warnings)
            std::fprintf(stderr, "lumi voice build: %s\n", w.c_str());
        for (const std::string &w : lumi_tools::check_problem_lines(checks))
            std::fprintf(stderr, "lumi voice build: check: %s\n", w.c_str());
    }
    if (!ok) {
        std::fprintf(stderr, "lumi voice build: %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    std::printf("database     %s\n", s.path.c_str());
    std::printf("recordings   %zu (%zu skipped, %zu read from their texts)\n", s.recordings,
                s.skipped, s.structured);
    std::printf("audio        %.1f s\n", s.audio_seconds);
    std::printf("units        %zu\n", s.units);
    std::printf("diphones     %zu\n", s.diphones);
    // With max_units 0 every unit is kept and there is nothing to say about pruning.
    if (opt.max_units > 0)
        std::printf("pruned       %zu units (at most %zu per diphone kept)\n", s.pruned,
                    opt.max_units);
    std::printf("coding       %s at %d Hz\n", lumi_tools::coding_name(opt.coding), opt.rate);
    // Megabytes are counted in millions: 12345678 bytes print as 12.35 MB. The exact count is cast
    // because the type of bytes need not match the format.
    std::printf("size         %.2f MB (%llu bytes)\n", s.bytes / 1e6,
                static_cast<unsigned long long>(s.bytes));
    if (checked) std::printf("checks       %s\n", lumi_tools::check_summary_line(checks).c_str());
    std::printf("time         %.1f s\n", seconds_since(t0));
    return lumi_cli::kExitOk;
}

// Makes the corpus, then reports on it. The comparison with mapped transcriptions and the list of
// short diphones are extras that work on the summary after the recordings have been made.
int run_corpus(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi voice corpus", "",
        "Writes the default voice's corpus: carrier words chosen from the pronunciation\n"
        "dictionary until every diphone of its words, pauses included, has enough units,\n"
        "rendered with espeak-ng from the voice's own reading of each text\n"
        "(NAME.wav, NAME.lab, NAME.txt per recording).");
    CLI::App &app = opts.app();
    lumi_tools::VoiceCorpusOptions opt;
    // Set before the option is declared, since capture_default_str records the value the variable
    // holds at that moment for the help text.
    opt.dictionary =
        lumi_tools::data_file("iceprondict/dictionaries/ice_pron_dict_standard_clear.csv");
    bool quiet = false, no_joins = false;
    std::string missing_path, mapping;
    app.add_option("--out", opt.out_dir, "directory to write the recordings into")->required();
    app.add_option("--words", opt.max_words,
                   "at most N carrier words and nothing else (0: as many as needed)")
        ->capture_default_str();
    app.add_option("--dictionary", opt.dictionary, "pronunciation dictionary (word TAB phones)")
        ->capture_default_str();
    // An empty mapping means no comparison. The project's own file is only named in the help and
    // never used by default.
    app.add_option("--mapping", mapping,
                   "also compare with the dictionary's transcriptions mapped by FILE (the\n"
                   "project's mapping is " +
                       lumi_tools::data_file("iceprondict/to_phones.tsv") + ")");
    app.add_option("--units", opt.target, "units wanted per diphone")->capture_default_str();
    app.add_option("--espeak-voice", opt.espeak.voice, "espeak-ng voice")->capture_default_str();
    app.add_flag("--no-joins", no_joins, "no two-word phrases for the joins between words");
    app.add_option("--short-of", missing_path, "write the diphones below the wanted count to FILE");
    app.add_option("--running-text", opt.running_text,
                   "also sentences of running text from FILE (UTF-8, one per line), chosen for "
                   "diphones inside phrases and at phrase ends");
    app.add_option("--sentences", opt.running_sentences,
                   "at most N sentences of running text")->capture_default_str();
    app.add_option("--held-out", opt.held_out,
                   "never choose a sentence that FILE lists (repeatable)");
    app.add_flag("--quiet", quiet, "no progress bar");
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    // A target of 0 would make every count sufficient and the figures below meaningless.
    if (opt.target < 1) return opts.usage_error("--units must be at least 1");
    // The flag is negative on the command line and positive in the options, so it is turned round
    // here.
    opt.word_joins = !no_joins;
    ProgressBar bar("rendering");
    if (!quiet) opt.progress = [&](size_t done, size_t total) { bar(done, total); };

    const auto t0 = Clock::now();
    // The voice is needed only for its reading of the texts, so it comes without a database, and
    // it is released right after the call whatever the result.
    voice *v = voice_without_database();
    lumi_tools::VoiceCorpusSummary s;
    std::string error;
    const bool ok = lumi_tools::make_voice_corpus(v, opt, s, error);
    unregister_voice(v);
    if (!ok) {
        std::fprintf(stderr, "lumi voice corpus: %s\n", error.c_str());
        return lumi_cli::kExitFailure;
    }
    // Texts that could not be rendered are listed but do not change the exit code.
    for (const std::string &u : s.unrenderable)
        std::fprintf(stderr, "lumi voice corpus: not rendered: %s\n", u.c_str());
    // The counts are copied out of the map and sorted, so that the smallest, the median and the
    // largest can be read off by position. With an even number of counts the median is the upper
    // of the middle two: 2, 5, 7, 9 gives 7.
    std::vector<int> counts;
    for (const auto &[d, n] : s.wanted) counts.push_back(n);
    std::sort(counts.begin(), counts.end());
    std::printf("dictionary   %zu words, %zu read between pauses\n", s.dictionary_words,
                s.candidates);
    std::printf("chosen       %zu carrier words, %zu said again, %zu two-word phrases\n",
                s.carrier_words, s.repeated_words, s.join_phrases);
    std::printf("recordings   %zu, %.1f s of audio\n", s.recordings, s.seconds);
    if (!opt.running_text.empty())
        std::printf("running text %zu sentences chosen of %zu\n", s.running_recordings,
                    s.running_candidates);
    // The short diphones are part of the wanted ones, so the difference is the number that reached
    // the target: 500 wanted with 20 short gives 480.
    std::printf("wanted       %zu diphones, %zu with %d units or more, %zu short\n",
                s.wanted.size(), s.wanted.size() - s.short_of.size(), opt.target,
                s.short_of.size());
    std::printf(
        "rare         %zu diphones occur fewer than %d times in the dictionary (their\n"
        "             words are said again)\n",
        s.rare.size(), opt.target);
    // front and back must not be called on an empty vector, so the line is left out when no
    // diphone was wanted.
    if (!counts.empty())
        std::printf("units each   min %d, median %d, max %d\n", counts.front(),
                    counts[counts.size() / 2], counts.back());
    std::printf("in corpus    %zu diphones (word joins included)\n", s.in_corpus.size());
    if (!mapping.empty()) {
        // The dictionary's own transcriptions, mapped to the voice's phones,
        // between pauses: which of their diphones the corpus lacks.
        std::set<std::string> mapped;
        // Errors from the two loaders arrive as exceptions and end the command with a failure. The
        // recordings and the figures printed so far stay.
        try {
            const lumi_pron::PhoneMapping m = lumi_pron::load_phone_mapping(mapping);
            for (const lumi_pron::PronEntry &e :
                 lumi_pron::load_pron_dictionary(opt.dictionary, m)) {
                // A pause is put at both ends, so the pairs at the edges of the word count too:
                // the phones a p r become pau a p r pau, with four pairs instead of two.
                std::vector<std::string> phones = {"pau"};
                phones.insert(phones.end(), e.phones.begin(), e.phones.end());
                phones.push_back("pau");
                // The set keeps each diphone once, however many words contain it, and in sorted
                // order, which is also the order of the list printed below.
                for (const std::string &d : lumi_tools::diphones_of(phones)) mapped.insert(d);
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "lumi voice corpus: %s\n", e.what());
            return lumi_cli::kExitFailure;
        }
        std::string absent;
        size_t missing = 0;
        for (const std::string &d : mapped)
            if (!s.in_corpus.count(d)) {
                // Every name brings its own leading blank, so the list can follow the colon
                // directly.
                absent += " " + d;
                ++missing;
            }
        // The joined string is a temporary that lives until the end of this statement, so its
        // c_str() is valid during the call. It must not be moved into a pointer variable
        // beforehand.
        std::printf(
            "mapped       %zu diphones in the mapped transcriptions, %zu not in the corpus%s\n",
            mapped.size(), missing, absent.empty() ? "" : (":" + absent).c_str());
    }
    std::printf("time         %.1f s\n", seconds_since(t0));
    // This comes last, so a mapping that fails to load ends the command before the file is
    // written. When no diphone is short the file is still created, empty.
    if (!missing_path.empty()) {
        FILE *f = std::fopen(missing_path.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "lumi voice corpus: cannot write %s\n", missing_path.c_str());
            return lumi_cli::kExitFailure;
        }
        // One line per diphone: its name, a blank and the count of units it has, which lies below
        // the target.
        for (const std::string &d : s.short_of) std::fprintf(f, "%s %d\n", d.c_str(), s.wanted[d]);
        std::fclose(f);
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command build_command("voice build",
                                      "build a voice database from labelled recordings", run_build);
const lumi_cli::Command corpus_command("voice corpus",
                                       "render the default voice's corpus with espeak-ng",
                                       run_corpus);

}  // namespace
