// The default voice's recording corpus: carrier words chosen from the
// pronunciation dictionary so that every diphone of the dictionary's words
// (pauses included) has enough examples, rendered with espeak-ng from the
// voice's own reading of the texts, so the labels are exact.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "espeak_render.h"
#include "lumi/core.h"

namespace lumi_tools {

struct VoiceCorpusOptions {
    std::string dictionary;  // "word<TAB>transcription" lines, UTF-8; only the words are read
    std::string out_dir;     // NAME.wav, NAME.lab, NAME.txt per recording
    size_t max_words = 0;    // carrier words at most (0: all the choice takes)
    int target = 3;          // units wanted per diphone
    size_t words_per_sentence = 10;
    // Adds phrases of two words without a pause between them for the word
    // joins that the carrier words do not cover.
    bool word_joins = true;
    // Sentences of running text (UTF-8, one per line), each said as a
    // recording of its own: at most `running_sentences` of them, chosen
    // greedily so that every diphone they hold has `running_target` units
    // from inside phrases and from phrase ends (diphones_in_context). Empty:
    // none. Sentences that also occur in a `held_out` file are never chosen.
    std::string running_text;
    size_t running_sentences = 300;
    int running_target = 2;
    std::vector<std::string> held_out;
    espeak_render::Options espeak;
    // Called after each recording (done, total); null for none.
    std::function<void(size_t, size_t)> progress;
};

struct VoiceCorpusSummary {
    size_t dictionary_words = 0;  // words read from the dictionary
    size_t candidates = 0;        // words the voice reads as phones
    size_t carrier_words = 0;     // chosen
    size_t repeated_words = 0;    // carrier words said again for rare diphones
    size_t join_phrases = 0;      // two-word phrases added for word joins
    size_t recordings = 0;
    size_t running_recordings = 0;  // of those, sentences of running text
    size_t running_candidates = 0;  // sentences of running text the voice reads
    double seconds = 0;
    // Diphones of the dictionary words read between pauses, and how many
    // units of each the rendered corpus holds (from its labels).
    std::map<std::string, int> wanted;
    std::vector<std::string> short_of;  // wanted diphones with fewer than target units
    std::vector<std::string> rare;  // wanted diphones in fewer than target places of the dictionary
    std::vector<std::string> unrenderable;  // words or sentences espeak-ng could not render
    std::map<std::string, int> in_corpus;   // every diphone of the labels, joins included
};

// The Segment names of a text as the voice reads it, and the words with
// their syllables and stress as the renderer takes them (pauses as {"pau"}).
struct VoiceReading {
    std::vector<std::string> phones;
    std::vector<espeak_render::Word> words;
};
bool read_text(const voice *v, const std::string &latin9_text, VoiceReading &out);

// Writes the corpus. False with a message when the dictionary cannot be read,
// espeak-ng does not start or a file cannot be written.
bool make_voice_corpus(const voice *v, const VoiceCorpusOptions &options,
                       VoiceCorpusSummary &summary, std::string &error);

}  // namespace lumi_tools
