/*
 * Measures each recording of a corpus and lists what looks wrong with it. A first pass reads the
 * audio as mono floats, measures clipping, offset, levels, edge silence and f0, and notes where
 * the labels end and their confidence. Medians and the commonest sample rate are then taken over
 * the whole corpus, and a second pass compares each recording with them and with the fixed limits,
 * so no comparison can start before everything is measured. The problems collected per recording
 * feed the flagged count and the report lines.
 */
#include "corpus_check.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "acoustics.h"
#include "corpus_align.h"
#include "lazy_libs.h"
#include "textgrid.h"

namespace fs = std::filesystem;

namespace lumi_tools {

namespace {

constexpr double kFrameSeconds = 0.010;  // level frames
constexpr double kSpeechRangeDb = 35;    // speech: frames within this of the loudest
constexpr double kAboveNoiseDb = 12;     // and this far above the noise floor
constexpr float kF0Ceiling = 480;        // the tracker's top: fricative noise, not voice

// Amplitude to decibels relative to 1.0: 0.5 gives about -6. The lower bound keeps log10 away from
// zero, so digital silence comes out as -200.
double db(double x) { return 20 * std::log10(std::max(x, 1e-10)); }

// Takes its argument by value because it sorts it. For an even count it returns the upper of the
// two middle values, so {1, 2, 3, 4} gives 3; an empty list gives zero.
template <typename T>
T median_of(std::vector<T> v) {
    if (v.empty()) return T{};
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Both values are passed as doubles, so a format may use only floating conversions, which is why
// counts and rates are printed with %.0f. A format with one conversion ignores b, and text beyond
// the buffer is cut.
std::string fmt(const char *f, double a, double b = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Mono float samples in [-1, 1] at the file's own rate.
bool read_float(const std::string &path, std::vector<float> &out, int &rate, std::string &error) {
    const SndfileCalls *sf = sndfile_calls(&error);
    if (!sf) return false;
    SF_INFO info{};
    SNDFILE *f = sf->open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // With a null handle libsndfile reports the error of the last failed open.
        error = sf->strerror(nullptr);
        return false;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) *
                              static_cast<size_t>(info.channels));
    const sf_count_t got = sf->readf_float(f, frames.data(), info.frames);
    sf->close(f);
    // The reader may deliver fewer frames than the header announced, so the output is sized by
    // what was read. Channels are interleaved and averaged: a stereo frame of 0.5 and 0.1 becomes
    // 0.3.
    out.assign(static_cast<size_t>(got), 0.0f);
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[static_cast<size_t>(i * info.channels + c)];
        out[static_cast<size_t>(i)] = sum / static_cast<float>(info.channels);
    }
    rate = info.samplerate;
    return true;
}

// Fills r in stages and returns early when a stage has nothing to work on: a peak below the
// silence limit or audio shorter than one frame leaves the later figures as they were. The offset
// is computed first because levels and f0 are taken with it removed.
void measure(const std::vector<float> &x, int rate, const CheckLimits &lim, RecordingCheck &r) {
    r.rate = rate;
    r.seconds = static_cast<double>(x.size()) / rate;
    double sum = 0, peak = 0;
    for (size_t i = 0, run = 0; i < x.size(); ++i) {
        sum += x[i];
        peak = std::max(peak, static_cast<double>(std::abs(x[i])));
        if (std::abs(x[i]) >= lim.clip_level) {
            ++run;
            // A run counts only once it reaches clip_run samples; then the whole run is added, and
            // each further sample adds one. With clip_run 3, a run of 5 adds 3 + 1 + 1 = 5 and a
            // run of 2 adds nothing, so lone full-scale peaks are ignored.
            if (run == static_cast<size_t>(lim.clip_run))
                r.clipped += run;
            else if (run > static_cast<size_t>(lim.clip_run))
                ++r.clipped;
        } else {
            run = 0;
        }
    }
    r.dc = x.empty() ? 0 : sum / static_cast<double>(x.size());
    r.peak_db = db(peak);
    if (r.peak_db < lim.silent_peak_db) return;
    // Speech level and the silence at the edges from 10 ms frames.
    const size_t hop = std::max<size_t>(1, static_cast<size_t>(kFrameSeconds * rate));
    std::vector<double> level;
    // Only whole frames are measured; a shorter rest at the end is left out. The small constant in
    // the logarithm limits a frame of pure zeros to -120 dB.
    for (size_t at = 0; at + hop <= x.size(); at += hop) {
        double e = 0;
        for (size_t i = at; i < at + hop; ++i) e += (x[i] - r.dc) * (x[i] - r.dc);
        level.push_back(10 * std::log10(e / static_cast<double>(hop) + 1e-12));
    }
    if (level.empty()) return;
    const double top = *std::max_element(level.begin(), level.end());
    std::vector<double> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    // The 10th percentile of the frame levels stands for the noise floor, which is steadier than
    // the single quietest frame.
    const double floor = sorted[sorted.size() / 10];
    // The stricter of the two bounds wins. With the loudest frame at -20 dB and the floor at -60,
    // the bounds are -55 and -48, so frames above -48 count as speech; with a floor of -80 it
    // would be -55.
    const double threshold = std::max(top - kSpeechRangeDb, floor + kAboveNoiseDb);
    double speech = 0;
    size_t n = 0, first = level.size(), last = 0;
    for (size_t k = 0; k < level.size(); ++k)
        if (level[k] > threshold) {
            // Levels are turned back into power before averaging, so loud frames weigh more than
            // they would in a mean of decibels.
            speech += std::pow(10.0, level[k] / 10);
            ++n;
            first = std::min(first, k);
            last = k;
        }
    r.level_db = 10 * std::log10(speech / static_cast<double>(std::max<size_t>(n, 1)));
    r.lead = static_cast<double>(first) * kFrameSeconds;
    // Counts the frames after the last speech frame: with 300 frames and the last speech in frame
    // 279, 20 frames or 0.20 s remain.
    r.trail = static_cast<double>(level.size() - 1 - last) * kFrameSeconds;
    // f0 over the voiced frames.
    std::vector<int16_t> pcm(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        pcm[i] =
            static_cast<int16_t>(std::clamp(std::lround((x[i] - r.dc) * 32767), -32768L, 32767L));
    std::vector<float> voiced;
    for (float f : track_f0(pcm, rate).f0)
        if (f > 0 && f < kF0Ceiling) voiced.push_back(f);
    // Fewer than 10 voiced frames are too few for percentiles, and the f0 fields are then left
    // untouched. Otherwise low and high are the 5th and 95th percentiles: of 100 sorted values,
    // those at index 5 and 95.
    if (voiced.size() >= 10) {
        std::sort(voiced.begin(), voiced.end());
        r.f0_low = voiced[voiced.size() / 20];
        r.f0_high = voiced[voiced.size() * 19 / 20];
        r.f0_median = voiced[voiced.size() / 2];
        const size_t away =
            static_cast<size_t>(std::count_if(voiced.begin(), voiced.end(), [&](float f) {
                // For a median of 120 Hz this counts frames at 240 Hz and above or at 60 Hz and
                // below.
                return f >= 2 * r.f0_median || f <= r.f0_median / 2;
            }));
        r.octave_share = static_cast<double>(away) / static_cast<double>(voiced.size());
    }
}

}  // namespace

size_t CorpusCheckReport::flagged() const {
    return static_cast<size_t>(
        std::count_if(recordings.begin(), recordings.end(),
                      [](const RecordingCheck &r) { return !r.problems.empty(); }));
}

bool check_corpus(const std::string &dir, const std::string &phone_map, const std::string &tier,
                  const CheckLimits &lim, CorpusCheckReport &report, std::string &error) {
    report = {};
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = "corpus directory " + dir + " does not exist";
        return false;
    }
    TextGridMapping mapping;
    const bool have_mapping =
        !phone_map.empty() && load_textgrid_mapping(phone_map, mapping, error);
    if (!phone_map.empty() && !have_mapping) return false;
    std::map<std::string, std::pair<fs::path, fs::path>> files;  // audio, labels
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file()) continue;
        const fs::path p = e.path();
        const std::string ext = p.extension().string();
        auto &f = files[p.stem().string()];
        if ((ext == ".wav" || ext == ".flac") && f.first.empty()) f.first = p;
        // A .lab file replaces a .TextGrid already found, while a .TextGrid only fills an empty
        // place, so .lab wins in either directory order.
        if (ext == ".lab" || (ext == ".TextGrid" && f.second.empty())) f.second = p;
    }
    for (const auto &[name, f] : files) {
        if (f.first.empty()) continue;
        RecordingCheck r;
        r.name = name;
        std::vector<float> x;
        std::string why;
        // The rate is set only by a successful read; the second pass skips recordings whose rate
        // is 0, which keeps unreadable files out of the comparisons.
        if (!read_float(f.first.string(), x, r.rate, why)) {
            r.problems.push_back("unreadable audio: " + why);
            report.recordings.push_back(r);
            continue;
        }
        measure(x, r.rate, lim, r);
        if (!f.second.empty()) {
            std::vector<Label> labels;
            if (read_label_file(f.second.string(), have_mapping ? &mapping : nullptr, tier, labels,
                                why)) {
                // A label file that reads well but has no labels ends at 0, so the gap test below
                // still compares it with the audio length. The confidence is negative for files
                // without the aligner's first line, and its test is then skipped.
                r.label_end = labels.empty() ? 0 : labels.back().end;
                r.confidence = label_file_confidence(f.second.string());
            } else {
                r.problems.push_back("unreadable labels: " + why);
            }
        }
        report.recordings.push_back(r);
    }
    if (report.recordings.empty()) {
        error = "no recordings in " + dir;
        return false;
    }

    // Corpus-wide figures, then each recording against them.
    std::vector<double> levels, f0s;
    for (const RecordingCheck &r : report.recordings) {
        if (r.rate) ++report.rates[r.rate];
        // Silent recordings have no measured speech level, so they must not pull the median.
        if (r.rate && r.peak_db >= lim.silent_peak_db) levels.push_back(r.level_db);
        if (r.f0_median > 0) f0s.push_back(r.f0_median);
    }
    report.median_level_db = median_of(levels);
    report.median_f0 = median_of(f0s);
    int common_rate = 0;
    size_t most = 0;
    for (const auto &[rate, n] : report.rates)
        if (n > most) {
            most = n;
            common_rate = rate;
        }
    for (RecordingCheck &r : report.recordings) {
        if (r.rate == 0) continue;
        auto &p = r.problems;
        if (r.rate != common_rate)
            p.push_back(fmt("sample rate %.0f Hz (most recordings: %.0f Hz)", r.rate, common_rate));
        if (r.peak_db < lim.silent_peak_db) {
            p.push_back(fmt("silent (peak %.1f dBFS)", r.peak_db));
            // The remaining figures were not measured for a silent recording, so testing them
            // would only add misleading problems.
            continue;
        }
        if (r.clipped > 0)
            p.push_back(
                fmt("clipped (%.0f samples at full scale)", static_cast<double>(r.clipped)));
        if (std::abs(r.dc) > lim.max_dc)
            p.push_back(fmt("DC offset %.2f%% of full scale", 100 * r.dc));
        if (std::abs(r.level_db - report.median_level_db) > lim.max_level_spread_db)
            p.push_back(
                fmt("level %.1f dB from the corpus median", r.level_db - report.median_level_db));
        if (r.lead < lim.min_edge_silence)
            p.push_back(fmt("speech starts %.2f s in (cut off?)", r.lead));
        if (r.trail < lim.min_edge_silence)
            p.push_back(fmt("speech ends %.2f s before the end (cut off?)", r.trail));
        if (r.lead > lim.max_edge_silence)
            p.push_back(fmt("%.1f s of silence before the speech", r.lead));
        if (r.trail > lim.max_edge_silence)
            p.push_back(fmt("%.1f s of silence after the speech", r.trail));
        if (r.f0_median <= 0) {
            p.push_back("no voiced speech found");
        } else {
            // The median is 0 when no recording had voiced speech, so it is tested before
            // dividing. A recording at 180 Hz in a corpus at 120 Hz deviates by 180 / 120 - 1 =
            // 0.5.
            if (report.median_f0 > 0 &&
                std::abs(r.f0_median / report.median_f0 - 1) > lim.max_f0_deviation)
                p.push_back(
                    fmt("median f0 %.0f Hz (corpus: %.0f Hz)", r.f0_median, report.median_f0));
            if (r.octave_share > lim.max_octave_share)
                p.push_back(fmt("f0 %.0f to %.0f Hz, ", r.f0_low, r.f0_high) +
                            fmt("%.0f%% of it an octave or more from the median (creak, "
                                "falsetto or tracking errors?)",
                                100 * r.octave_share));
        }
        if (r.label_end >= 0 && std::abs(r.label_end - r.seconds) > lim.max_label_gap)
            p.push_back(fmt("labels end at %.2f s, the audio at %.2f s", r.label_end, r.seconds));
        if (r.confidence >= 0 && r.confidence < lim.min_confidence)
            p.push_back(fmt("alignment confidence %.2f", r.confidence));
    }
    return true;
}

std::vector<std::string> check_problem_lines(const CorpusCheckReport &report) {
    std::vector<std::string> out;
    for (const RecordingCheck &r : report.recordings) {
        if (r.problems.empty()) continue;
        std::string line = r.name + ":";
        // Joins the problems as "name: first; second".
        for (size_t i = 0; i < r.problems.size(); ++i) line += (i ? "; " : " ") + r.problems[i];
        out.push_back(line);
    }
    return out;
}

std::string check_summary_line(const CorpusCheckReport &report) {
    std::string rates;
    // Gives text such as "3 at 16000 Hz, 1 at 44100 Hz". Unreadable files have no rate, so these
    // counts can add up to less than the number of recordings.
    for (const auto &[rate, n] : report.rates)
        rates +=
            (rates.empty() ? "" : ", ") + std::to_string(n) + " at " + std::to_string(rate) + " Hz";
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%zu of %zu recordings flagged; %s; speech level %.1f dBFS; f0 %.0f Hz (medians)",
                  report.flagged(), report.recordings.size(), rates.c_str(), report.median_level_db,
                  report.median_f0);
    return buf;
}

}  // namespace lumi_tools
