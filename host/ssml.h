// Reading SSML input for the reference host: <speak> with <say-as>,
// <phoneme alphabet="x-sampa">, <break>, <s> and <p>.
#pragma once

#include <string>
#include <vector>

namespace lumi_host {

struct SsmlPiece {
    enum Kind { kText, kPhoneme, kBreak, kSentenceEnd, kParagraphEnd } kind = kText;
    std::string text;      // kText: the words (UTF-8); kPhoneme: the text it replaces
    std::string say_as;    // kText inside <say-as>: interpret-as
    std::string format;    // kText inside <say-as>: format
    std::string phonemes;  // kPhoneme: the X-SAMPA string
    double seconds = 0.0;  // kBreak: pause length
};

struct SsmlError {
    int line = 0;
    int column = 0;
    std::string message;
};

// Parses a document. On failure returns false and fills `error` (line and
// column of the fault, 1-based).
bool parse_ssml(const std::string &document, std::vector<SsmlPiece> &pieces, SsmlError &error);

// The longest break one <break> may ask for, in seconds.
constexpr double kMaxBreakSeconds = 10.0;

// A break's time attribute ("500ms", "1.5s", "2") in seconds: a finite,
// non-negative decimal number of seconds or milliseconds, at most
// kMaxBreakSeconds. Anything else (a sign, "nan", "inf", "1e300ms",
// "100000s") gives < 0.
double parse_break_time(const std::string &value);

}  // namespace lumi_host
