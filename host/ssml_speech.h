// What SSML asks of a sentence beyond its words: prosody and emphasis on
// durations, f0 and loudness, the pause a <break> replaces, <say-as> kinds
// the voice does not read itself, and the times of the words and marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumi/core.h"

namespace lumi_host {

// Carried by a token into its sentence (as token features "host_...").
struct TokenExtras {
    double duration_scale = 1.0, f0_scale = 1.0, gain = 1.0;
    long long source_char = -1;      // character position in the input, -1 unknown
    std::string written;             // the token as written in the input (UTF-8)
    std::vector<std::string> marks;  // <mark> names right before it
};

void set_token_extras(item *token, const TokenExtras &extras);

// Before synthesis: each segment's duration multiplied by its token's
// duration scale (a pause by that of the word before it), the token's f0
// scale set on its segments as "host_f0_scale", and, when
// `drop_leading_pause`, the pause at the start made 0 long (a <break> stands
// in for it).
void shape_sentence(utterance *utt, bool drop_leading_pause);

// The length of the pause at the end of the sentence, in seconds.
double trailing_pause_seconds(utterance *utt);

// Whether time_sentence changes the sentence's samples (a word of it has a
// gain other than 1).
bool sentence_has_gain(utterance *utt);

// One word or mark with its time in the output.
struct TimedEvent {
    enum Kind { kWord, kMark } kind = kWord;
    std::string text;               // kWord: as written; kMark: the mark's name
    long long source_char = -1;     // kWord: position in characters in the input
    double start = 0.0, end = 0.0;  // seconds from the start of the output (a mark: start)
};

// Maps the sentence's segment times onto its `samples` (synthesised from
// it), which begin at `offset` samples into the output: the samples of each
// word are multiplied by its token's gain (clamped to 16 bits), and the
// words (one event per token as written, its spoken words together) and the
// marks before them are appended to `events`.
void time_sentence(utterance *utt, std::vector<int16_t> &samples, size_t offset, int rate,
                   std::vector<TimedEvent> &events);

// ISO-8859-15 to UTF-8.
std::string latin9_text_to_utf8(const std::string &latin9);

// Tokens of a <say-as> kind that the voice does not read itself, rewritten
// into tokens it does read: "telephone" (digits by groups, "+" as "plús"),
// "spell-out" ("characters"), "time" (clock times through the general
// reading), "currency" ("EUR 5" and "5 USD" with their symbols). Other kinds
// are left to the voice. Tokens are (name, punc) pairs; `kind` may change.
struct SayAsToken {
    std::string name, punc, interpret_as, format;
    size_t origin = 0;  // index of the token it came from
};
std::vector<SayAsToken> rewrite_say_as(const std::vector<SayAsToken> &tokens);

}  // namespace lumi_host
