// Speaking text with the reference host: sentence by sentence from tokens to
// samples. Text may arrive in pieces (as it is read from a pipe); each token
// is read with the tokens around it in place, and each sentence is
// synthesised as soon as the voice says it has ended, so long input streams
// out in bounded memory.
#pragma once

#include <cstdint>
#include <deque>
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
    std::string xsampa;  // non-empty: the token's one word is said with these phones
};

// Receives the samples of each sentence (or pause) in order.
using SampleSink = std::function<void(const std::vector<int16_t> &samples)>;
// Sees each sentence's utterance when it is built (words, segments, timed),
// right before it is synthesised.
using SentenceObserver = std::function<void(utterance *utt)>;

// How far the voice's readings look: the counted noun after a number (past
// "5 til 10"-style connectives), the noun after an ordinal, the word before.
// A token is read once this many tokens after it are in place (or the input
// has ended), and this many tokens before it are kept.
constexpr size_t kReadingLookAhead = 8;
constexpr size_t kReadingLookBehind = 8;

class Speaker {
   public:
    explicit Speaker(Synthesizer &synth);
    ~Speaker();

    // Plain ISO-8859-15 text, whole.
    bool speak_text(const std::string &text, const SampleSink &sink);
    // An SSML document already read into pieces (texts in UTF-8 converted by
    // `to_latin9`).
    bool speak_ssml(const std::vector<SsmlPiece> &pieces,
                    const std::function<std::string(const std::string &)> &to_latin9,
                    const SampleSink &sink);

    // Text that arrives in pieces: begin, feed each piece (ISO-8859-15; a
    // piece may end inside a token: the part after the last white space
    // waits for the next piece), then finish. finish() is false when a
    // sentence could not be synthesised.
    void begin(const SampleSink &sink);
    void feed(const std::string &text);
    bool finish();

    void set_sentence_observer(SentenceObserver observer) { observer_ = std::move(observer); }
    const SynthStats &stats() const { return stats_; }

   private:
    struct Sentence;
    struct Window;
    void add_token(const TokenSpec &token_in);
    void read_next();                                         // reads the oldest waiting token
    bool read_token(item *token, const std::string &xsampa);  // true when a sentence ends after it
    void read_all();                                          // reads every waiting token
    void end_sentence();
    void pause(double seconds);

    Synthesizer &synth_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Sentence> sentence_;
    std::string unread_text_;  // fed text after its last white space
    SampleSink sink_;
    SentenceObserver observer_;
    SynthStats stats_;
    bool ok_ = true;
};

// The tokens of a text, cut with the voice's published character sets.
std::vector<TokenSpec> split_text(const voice *v, const std::string &text);

}  // namespace lumi_host
