// The reference host's utterance builder: drives the voice the way a host
// engine does, from text to segments with end times. Two layers:
//  - UtteranceBuilder adds tokens, words, phrases, syllables and segments to
//    the relations "Token", "Word", "Phrase", "Syllable", "SylStructure" and
//    "Segment" (tools and tests build utterances by hand with it);
//  - build_utterance runs the whole pipeline on a text.
#pragma once

#include <functional>
#include <string>

#include "lumi/core.h"

namespace lumi_host {

class UtteranceBuilder {
   public:
    // Creates the six relations in utt (those present are reused).
    explicit UtteranceBuilder(utterance *utt);

    utterance *utt() const { return utt_; }

    // A "Token" item with "name" and "punc" (always set, possibly empty).
    item *add_token(const char *name, const char *punc);
    // A "Word" item named `name`; with a token, also a daughter of the token
    // in "Token".
    item *add_word(item *token, const char *name);
    // A "Phrase" item; words become its daughters with add_phrase_word.
    item *add_phrase(const char *name);
    void add_phrase_word(item *phrase, item *word);
    // A "Syllable" item with the integer "stress", and a daughter of the
    // word in "SylStructure" (the word is added there when it is not yet).
    item *add_syllable(item *word, int stress);
    // A "Segment" item named `name`, and a daughter of the syllable in
    // "SylStructure".
    item *add_segment(item *syllable, const char *name);
    // A "Segment" item only (pauses).
    item *add_pause();

   private:
    // The last daughter added under the last parent of one kind, so adding
    // daughters in order takes constant time (no walk along the siblings):
    // building is linear in the number of items. Items that the builder
    // made must not be deleted while it adds more.
    struct Daughters {
        item *parent = nullptr, *last = nullptr;
    };
    item *append_daughter(Daughters &d, item *parent, item_content *c);

    utterance *utt_;
    relation *token_, *word_, *phrase_, *syllable_, *sylstructure_, *segment_;
    Daughters token_words_, phrase_words_, word_syllables_, syllable_segments_;
};

// Adds syllables and segments for a word from a phone list: phone-name
// strings, "-" between syllables, a trailing "1" on a stressed vowel. A
// syllable's "stress" is 1 when one of its vowels carries "1"; segment names
// carry no stress digit.
void add_word_phones(UtteranceBuilder *b, item *word, const val *phones);

// Adds the token's words (a list of word strings) as "Word" items, daughters
// of the token, to the open phrase (*phrase; a new one when null), and closes
// the phrase after the token's punctuation: "BB" after one of ".!?", "B"
// after one of ",:;" (*phrase becomes null). A phrase left open is "BB".
void add_token_words(UtteranceBuilder *b, item *token, const val *words, item **phrase);

// The last syllable (in "SylStructure") of the phrase's words: that of its
// last word with syllables; null when none has any.
item *phrase_last_syllable(const item *phrase);

// Turns a word item into its phone list: by default the voice's
// "wordtosegments_func".
using Pronouncer = std::function<val *(item *word)>;

struct BuildOptions {
    Pronouncer pronounce;   // empty: the voice's "wordtosegments_func"
    bool durations = true;  // call the voice's "duration_func"
};

// The whole pipeline on ISO-8859-15 text, with the voice's features and
// feature functions: tokens ("Token", with "name" and "punc"), the voice's
// "tokentowords_func" and "sentence_boundary_func" per token, words, phrases
// ("BB" after a token whose punctuation holds one of ".!?" and at the end,
// "B" after one holding ",:;"), phones per word, a "pau" segment at the start
// and after every phrase, "postlex_func", "phrasesylendtone_func" per phrase
// (its label becomes the "endtone" of the phrase's last syllable) and
// "duration_func". The caller deletes the utterance.
utterance *build_utterance(const voice *v, const char *text, const BuildOptions &options = {});

// The structure part of the pipeline on an utterance that already has its
// "Token", "Word" and "Phrase" items: phones per word, pauses, post-lexical
// rules, end tones and durations.
void finish_utterance(UtteranceBuilder *b, const BuildOptions &options = {});

}  // namespace lumi_host
