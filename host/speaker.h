// Speaking text with the reference host: sentence by sentence from tokens to
// samples. Each sentence is synthesised as soon as the voice says it has
// ended, so long input streams out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ssml.h"
#include "host/synth.h"

namespace lumi_host {

struct TokenSpec {
    std::string name, punc;  // ISO-8859-15
    std::string interpret_as, format;
    std::string xsampa;      // non-empty: the token's one word is said with these phones
};

// Receives the samples of each sentence (or pause) in order.
using SampleSink = std::function<void(const std::vector<int16_t> &samples)>;

class Speaker {
public:
    explicit Speaker(Synthesizer &synth);
    ~Speaker();

    // Plain ISO-8859-15 text.
    bool speak_text(const std::string &text, const SampleSink &sink);
    // An SSML document already read into pieces (texts in UTF-8 converted by
    // `to_latin9`).
    bool speak_ssml(const std::vector<SsmlPiece> &pieces,
                    const std::function<std::string(const std::string &)> &to_latin9,
                    const SampleSink &sink);

    const SynthStats &stats() const { return stats_; }

private:
    struct Sentence;
    void add_token(const TokenSpec &token_in, const SampleSink &sink);
    bool read_token(const TokenSpec &token_in);  // true when a sentence ends after it
    void end_sentence(const SampleSink &sink);
    void pause(double seconds, const SampleSink &sink);

    Synthesizer &synth_;
    std::unique_ptr<Sentence> sentence_;
    SynthStats stats_;
    bool ok_ = true;
};

// The tokens of a text, cut with the voice's published character sets.
std::vector<TokenSpec> split_text(const voice *v, const std::string &text);

}  // namespace lumi_host
