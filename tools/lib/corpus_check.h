// Checks of a recording corpus before a voice is built from it: clipping, DC
// offset, level spread between recordings, leading and trailing silence,
// sample-rate mix, f0 range, label/audio length mismatch and alignment
// confidence. Each recording that fails is named with the reasons.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lumi_tools {

struct CheckLimits {
    double clip_level = 0.999;       // share of full scale that counts as clipped
    int clip_run = 2;                // consecutive samples there that make a clip
    double max_dc = 0.005;           // |mean| in share of full scale
    double silent_peak_db = -40;     // a peak below this: a silent recording
    double max_level_spread_db = 6;  // from the corpus median speech level
    double min_edge_silence = 0.05;  // seconds before the speech and after it
    double max_edge_silence = 2.0;
    double max_f0_deviation = 0.4;   // median f0 from the corpus median, share
    double max_octave_share = 0.15;  // voiced frames an octave or more from the median
    double max_label_gap = 0.1;      // labels end this far from the audio end, s
    double min_confidence = 0.5;     // alignment confidence in a label file
};

struct RecordingCheck {
    std::string name;
    int rate = 0;
    double seconds = 0;
    double peak_db = 0, level_db = 0, dc = 0;
    double lead = 0, trail = 0;                     // silence before and after the speech, s
    double f0_median = 0, f0_low = 0, f0_high = 0;  // Hz (5th, 95th percentile), 0: no voicing
    double octave_share = 0;  // voiced frames an octave or more from the median
    size_t clipped = 0;       // samples in clipped runs
    double label_end = -1;    // end of the last label, -1 without labels
    double confidence = -1;   // from the label file, -1 when none
    std::vector<std::string> problems;
};

struct CorpusCheckReport {
    std::vector<RecordingCheck> recordings;
    std::map<int, size_t> rates;  // sample rate -> recordings
    double median_level_db = 0, median_f0 = 0;
    size_t flagged() const;
};

// Checks every NAME.wav / NAME.flac of the directory, with NAME.lab or
// NAME.TextGrid (read through `phone_map` and `tier`) when present. False
// with a message when the directory holds no recordings.
bool check_corpus(const std::string &dir, const std::string &phone_map, const std::string &tier,
                  const CheckLimits &limits, CorpusCheckReport &report, std::string &error);

// "NAME: reason; reason" for every flagged recording.
std::vector<std::string> check_problem_lines(const CorpusCheckReport &report);
// One summary line: "N of M recordings flagged; rates ...; level ...; f0 ...".
std::string check_summary_line(const CorpusCheckReport &report);

}  // namespace lumi_tools
