// `lumi voice align` on a directory: every NAME.wav or NAME.flac with its
// text NAME.txt gets NAME.lab, aligned by the HMM aligner (aligner.h) with
// the phones the voice's text analysis gives for the text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aligner.h"
#include "lumi/core.h"

namespace lumi_tools {

struct CorpusAlignOptions {
    std::string corpus_dir;
    std::string out_dir;        // "" : beside the recordings
    std::string bootstrap_dir;  // recordings with exact NAME.lab; "" : flat start
    AlignerOptions aligner;
    std::function<void(const std::string &)> progress;  // stage messages; may be null
};

struct AlignedRecording {
    std::string name;
    bool labelled = false;
    double confidence = 0, worst_word_confidence = 0;
    std::string problem;  // why it was not labelled
    std::string labels;   // the label file written
};

struct CorpusAlignReport {
    std::vector<AlignedRecording> recordings;
    size_t bootstrap_recordings = 0;
    double audio_seconds = 0;
};

// The label file's first line records the confidence; `lumi voice check`
// reads it back.
constexpr const char *kConfidenceComment = "# aligned by lumi voice align, confidence ";
// The confidence a label file records, or a negative number when it has none.
double label_file_confidence(const std::string &path);

// Reads the recordings with label files of a directory (for bootstrapping).
bool read_labelled_corpus(const std::string &dir, std::vector<LabelledRecording> &out,
                          std::string &error);

// Aligns the corpus. Recordings whose text and audio disagree get no label
// file (an old one is removed) and are reported. False with a message when
// the corpus has nothing to align or a file cannot be written.
bool align_corpus(const voice *language, const CorpusAlignOptions &options,
                  CorpusAlignReport &report, std::string &error);

}  // namespace lumi_tools
