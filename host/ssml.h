// Reading SSML input for the reference host: <speak> with <s>, <p>,
// <say-as>, <sub>, <phoneme alphabet="x-sampa">, <break>, <prosody>,
// <emphasis>, <mark> and <audio>; <lang>, <voice> and elements it does not
// know are read through (their content is spoken) with one warning each.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumi_host {

// Where a piece's text came from: the text from byte `text_at` of the
// piece on starts at character `doc_char` of the document.
struct SsmlSpan {
    size_t text_at = 0;
    size_t doc_char = 0;
};

struct SsmlPiece {
    enum Kind {
        kText,
        kPhoneme,
        kBreak,
        kSentenceEnd,
        kParagraphEnd,
        kMark,      // <mark name>: `name`
        kAudio,     // <audio src>: `src`; its content pieces follow up to kAudioEnd
        kAudioEnd,
    } kind = kText;
    std::string text;      // kText: the words (UTF-8); kPhoneme: the text it replaces
    std::string say_as;    // kText inside <say-as>: interpret-as
    std::string format;    // kText inside <say-as>: format
    std::string phonemes;  // kPhoneme: the X-SAMPA string
    double seconds = 0.0;  // kBreak: pause length
    std::string written;   // kText of <sub alias>: `text` is the alias, this the content
    std::string name;      // kMark
    std::string src;       // kAudio
    bool has_fallback = false;  // kAudio: content pieces follow it
    // kText, kPhoneme: from the enclosing <prosody> and <emphasis>, nested
    // ones multiplied: durations are multiplied by duration_scale, f0 by
    // f0_scale, samples by gain.
    double duration_scale = 1.0, f0_scale = 1.0, gain = 1.0;
    std::vector<SsmlSpan> spans;  // kText, kPhoneme: origin of the text (or content)
};

struct SsmlError {
    int line = 0;
    int column = 0;
    std::string message;
};

// Parses a document. On failure returns false and fills `error` (line and
// column of the fault, 1-based). Elements read through and values clamped
// are described in *warnings when given, once per element name.
bool parse_ssml(const std::string &document, std::vector<SsmlPiece> &pieces, SsmlError &error,
                std::vector<std::string> *warnings = nullptr);

// Reads a document as it arrives. Each feed() parses what has come and adds
// to pieces(); the first final_pieces() of them stay as they are whatever
// comes next (the last piece may still take text, an open <audio> learns at
// its end whether it has content), so a caller may speak those and drop()
// them. finish() ends the document. Pieces, warnings and faults are those of
// parse_ssml on the whole document; a fault ends the reading (feed and
// finish return false, error() says where) and makes the pieces before it
// final, as if the document ended there.
class SsmlReader {
   public:
    explicit SsmlReader(std::vector<std::string> *warnings = nullptr);
    ~SsmlReader();
    SsmlReader(const SsmlReader &) = delete;
    SsmlReader &operator=(const SsmlReader &) = delete;

    bool feed(std::string_view bytes);
    bool finish();
    const std::vector<SsmlPiece> &pieces() const;
    size_t final_pieces() const;
    // True when the last piece is plain text (no say-as, no alias) that
    // further input can only lengthen: its text so far stays its beginning.
    bool open_text() const;
    void drop(size_t n);  // forgets the first n pieces (at most the final ones)
    const SsmlError &error() const;

   private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The longest break one <break> may ask for, in seconds.
constexpr double kMaxBreakSeconds = 10.0;

// A break's time attribute ("500ms", "1.5s", "2") in seconds: a finite,
// non-negative decimal number of seconds or milliseconds, at most
// kMaxBreakSeconds. Anything else (a sign, "nan", "inf", "1e300ms",
// "100000s") gives < 0.
double parse_break_time(const std::string &value);

// Values of <prosody> and <emphasis> (host/ssml_values.cpp). Each returns
// false for a value it does not read; `clamped` is set when the value lay
// beyond the bounds and was brought inside them.
//  rate: keywords, "150%", "+20%", "1.5" -> a factor on the speaking rate
//  pitch: keywords, "+2st", "-10%", "+20Hz" -> a factor on f0
//  volume: keywords, "+6dB", "-3dB", "50" (0-100, 100 unchanged) -> a gain
bool prosody_rate(const std::string &value, double &rate, bool &clamped);
bool prosody_pitch(const std::string &value, double &factor, bool &clamped);
bool prosody_volume(const std::string &value, double &gain, bool &clamped);
// <emphasis level>: the factor on durations and on f0.
bool emphasis_scales(const std::string &level, double &duration_scale, double &f0_scale);

// Bounds of the values above (the prosody modification's natural bounds).
constexpr double kMinRate = 0.5, kMaxRate = 2.0;
constexpr double kMaxPitchSemitones = 4.0;
constexpr double kMaxGainDb = 12.0;

}  // namespace lumi_host
