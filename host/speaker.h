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
#include <span>
#include <string>
#include <vector>

#include "host/ssml.h"
#include "host/ssml_speech.h"
#include "host/synth.h"

namespace lumi_host {

struct TokenSpec {
    std::string name, punc;  // ISO-8859-15
    std::string interpret_as, format;
    std::string xsampa;  // non-empty: the token's one word is said with these phones
    TokenExtras extras;  // from SSML: prosody, where it was written, marks before it
};

// Receives the samples of each sentence (or pause) in order, in pieces (the
// samples are valid during the call only).
using SampleSink = std::function<void(std::span<const int16_t> samples)>;
// Sees each sentence's utterance when it is built (words, segments, timed),
// right before it is synthesised.
using SentenceObserver = std::function<void(utterance *utt)>;
// Told, right after each sentence is synthesised, at which sample of the
// output it starts (for what the synthesizer traced of it).
using SentenceDone = std::function<void(size_t first_sample)>;
// Receives the words and marks of SSML input, in order, with their times.
using TimingSink = std::function<void(const TimedEvent &event)>;
// Reads the audio file of <audio src> at `rate`; false with a message.
using AudioLoader = std::function<bool(const std::string &src, int rate,
                                       std::vector<int16_t> &samples, std::string &error)>;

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

    // An SSML document that arrives in parts: ssml_begin, then after each
    // feed of the reader ssml_take, which speaks the pieces it can be sure of
    // (whole tokens of a text still growing included) and drops them from
    // the reader; after the reader's finish, ssml_take once more and
    // ssml_finish. Says the same as speak_ssml on the whole document.
    void ssml_begin(const std::function<std::string(const std::string &)> &to_latin9,
                    const SampleSink &sink);
    void ssml_take(SsmlReader &reader);
    bool ssml_finish();

    // Text that arrives in pieces: begin, feed each piece (ISO-8859-15; a
    // piece may end inside a token: the part after the last white space
    // waits for the next piece), then finish. finish() is false when a
    // sentence could not be synthesised.
    void begin(const SampleSink &sink);
    void feed(const std::string &text);
    bool finish();

    void set_sentence_observer(SentenceObserver observer) { observer_ = std::move(observer); }
    const SynthStats &stats() const { return stats_; }

    // Words and marks with their times (SSML; plain text gives its words);
    // the loader of <audio> (none: every <audio> speaks its content, or
    // fails without one).
    void set_sentence_done(SentenceDone done) { done_ = std::move(done); }
    void set_timing_sink(TimingSink sink) { timing_ = std::move(sink); }
    void set_audio_loader(AudioLoader loader) { audio_loader_ = std::move(loader); }
    // Why speak_ssml failed, and what it spoke instead of what was asked.
    const std::string &error() const { return error_; }
    const std::vector<std::string> &warnings() const { return warnings_; }

   private:
    struct Sentence;
    struct Window;
    void add_token(const TokenSpec &token_in);
    void add_tokens_of(const std::string &text, size_t at);  // fed text, from byte `at` of the input
    void read_next();                                         // reads the oldest waiting token
    bool read_token(item *token, const std::string &xsampa);  // true when a sentence ends after it
    void read_all();                                          // reads every waiting token
    void end_sentence();
    void pause(double seconds);
    // Output goes through emit(): with SSML the pause the last piece ends
    // with (`trimmable` samples of near silence at its end) is held back
    // until the next piece, so a <break> can take its place; the rest goes
    // out at once.
    void emit(std::span<const int16_t> samples, size_t trimmable);
    // Samples of the sentence being synthesised that are final, before the
    // sentence's end (never what emit() would hold back of it).
    void emit_early(const int16_t *samples, size_t count);
    void trim_held();
    void flush_held();
    void flush_marks();
    // SSML pieces, in order (`next` the piece after, `carry` the bytes of
    // its leading punctuation that go to this piece's last token).
    void ssml_piece(const SsmlPiece &p, const SsmlPiece *next, size_t carry);
    void ssml_open(const SsmlPiece &p);
    void ssml_open_text(const SsmlPiece &p);
    void ssml_text(const SsmlPiece &p, size_t from, size_t to, const SsmlPiece *next,
                   size_t carry);
    // The tokens of a slice of a text piece (ISO-8859-15), cut at white space.
    void ssml_tokens(const SsmlPiece &p, const std::string &latin9, const SsmlPiece *next,
                     size_t carry);

    Synthesizer &synth_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Sentence> sentence_;
    std::string unread_text_;  // fed text after its last white space
    SampleSink sink_;
    SentenceObserver observer_;
    SynthStats stats_;
    bool ok_ = true;
    size_t fed_bytes_ = 0;  // bytes of fed text cut into tokens so far
    bool holding_ = false;
    std::vector<int16_t> held_;
    size_t held_trimmable_ = 0;
    bool drop_leading_pause_ = false;  // the next sentence follows a <break>
    size_t out_pos_ = 0;               // samples emitted (held ones too)
    std::vector<std::string> pending_marks_;
    SentenceDone done_;
    TimingSink timing_;
    AudioLoader audio_loader_;
    std::string error_;
    std::vector<std::string> warnings_;
    // SSML reading state.
    std::function<std::string(const std::string &)> to_latin9_;
    size_t ssml_skip_ = 0;       // bytes of the next piece that went to the token before
    bool open_started_ = false;  // the current text piece is partly spoken
    size_t open_at_ = 0;         // its bytes before this are spoken
    size_t open_cursor_ = 0;     // where the search for its next token's text starts
    bool skipping_audio_ = false;  // inside the content of an <audio> that was read
    int audio_depth_ = 0;          // <audio> elements open inside it
};

// The tokens of a text, cut with the voice's published character sets.
std::vector<TokenSpec> split_text(const voice *v, const std::string &text);

}  // namespace lumi_host
