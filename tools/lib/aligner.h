// Forced alignment of recordings to the phones of their texts, for voices
// built from a person's recordings.
//
// Method: hidden Markov models, the usual choice of voice-building toolkits.
// Every phone of the voice is a three-state left-to-right model whose states
// emit small mixtures of diagonal Gaussians over 13 mel cepstra with their
// deltas and accelerations (5 ms frames). The models are first trained on a
// corpus whose labels are exact (the espeak-ng default corpus): each state
// starts from a third of every labelled phone and is re-estimated inside the
// labelled boundaries. Without such a corpus they start flat (global mean and
// variance, each recording divided evenly among its phones). They are then
// re-estimated on the corpus being aligned itself (embedded Viterbi
// re-estimation: align every recording, re-estimate, repeat), the bootstrap
// statistics serving as a prior, so the models move towards the speaker.
// A recording is aligned by Viterbi decoding through the chain of its phones;
// between words a pause may be inserted, and it is kept only where the audio
// is silent enough to make it the likelier path.
//
// Confidence: per frame, how far the aligned state's likelihood lies below
// that of the best state of any phone, for the whole recording and for its
// worst word. Text and audio that disagree give a low confidence and are reported,
// never labelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording.h"

namespace lumi_tools {

// Feature frames: 5 ms apart, frame k covering [k * 5 ms, (k + 1) * 5 ms).
constexpr int kAlignRate = 16000;
constexpr int kAlignHop = 80;  // samples at kAlignRate
constexpr double kAlignFrameSeconds = static_cast<double>(kAlignHop) / kAlignRate;
constexpr int kAlignDims = 39;

// T x kAlignDims features of 16 kHz audio, cepstral means removed.
std::vector<float> align_features(const std::vector<int16_t> &samples16k);

// One place of the phone chain a recording is aligned through.
struct ChainPhone {
    std::string phone;      // a phone of the voice ("pau" for a pause)
    bool optional = false;  // a pause that may be left out
    bool inserted = false;  // an optional pause between words that the text has not
    int word = -1;          // index of the word it belongs to, -1 for pauses
};

// The chain for a text's reading: words of phones ("-" and stress marks are
// ignored), {"pau"} for a pause. Pauses at the edges are kept, inner ones are
// optional, and an optional pause stands between words without one.
std::vector<ChainPhone> phone_chain(const std::vector<std::vector<std::string>> &words);

struct AlignerState;

struct AlignerOptions {
    int mixtures = 4;              // Gaussians per state at most
    int corpus_passes = 3;         // re-estimations on the corpus being aligned
    int flat_passes = 8;           // re-estimations after a flat start
    float prior_frames = 40;       // weight of the bootstrap statistics, in frames per Gaussian
    float pause_penalty = 8;       // log-likelihood cost of an inserted pause
    float text_pause_penalty = 0;  // of a pause the text has (a comma)
    // An inserted pause shorter than this is taken out again (a silent stop
    // closure at a word boundary is not a pause).
    double min_inserted_pause = 0.100;
    double min_pause_before_stop = 0.150;  // where the next phone is a plosive
    // Recordings whose worst word scores below this are reported as not
    // matching their text (confidence is in (0, 1]).
    float min_word_confidence = 0.15f;
    float min_confidence = 0.35f;
    int threads = 4;
};

// A recording to align: its audio (any rate) and its text's phone chain.
struct AlignInput {
    std::string name;
    std::vector<int16_t> samples;
    int rate = 0;
    std::vector<ChainPhone> chain;
    std::vector<std::string> words;  // the text's words, for reports
};

struct AlignResult {
    bool ok = false;            // labelled; false: text and audio disagree
    std::vector<Label> labels;  // times in seconds of the recording
    double confidence = 0;      // whole recording
    double worst_word_confidence = 0;
    int worst_word = -1;  // index into AlignInput::words
    std::string problem;  // why it was not labelled
};

// A labelled recording for bootstrap training.
struct LabelledRecording {
    std::vector<int16_t> samples;
    int rate = 0;
    std::vector<Label> labels;
};

class Aligner {
   public:
    explicit Aligner(AlignerOptions options = {});
    ~Aligner();
    Aligner(const Aligner &) = delete;
    Aligner &operator=(const Aligner &) = delete;

    // Trains the models on recordings with exact labels. False with a
    // message when none has usable labels.
    bool bootstrap(const std::vector<LabelledRecording> &corpus, std::string &error);

    // Aligns the corpus: re-estimates the models on it (from a flat start
    // when there was no bootstrap), then aligns every recording.
    std::vector<AlignResult> align(const std::vector<AlignInput> &corpus);

    bool trained() const;

   private:
    AlignerOptions opt_;
    AlignerState *state_ = nullptr;
};

// Boundary errors between two label sequences with the same phones: for
// every inner boundary, |a - b| in seconds. False when the phones differ.
struct BoundaryError {
    double error;       // seconds
    bool next_to_stop;  // a plosive on either side
    std::string left, right;
};
bool boundary_errors(const std::vector<Label> &truth, const std::vector<Label> &found,
                     std::vector<BoundaryError> &out);

}  // namespace lumi_tools
