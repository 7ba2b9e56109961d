// Small hand-built utterances for the prosody tests: an utterance with the
// voice's phone set and feature functions, built phrase by phrase.
#pragma once

#include <string>
#include <vector>

#include "host/utterance_builder.h"
#include "lumi/core.h"
#include "support/latin9_text.h"

namespace prosody_test {

using lumi_test::latin9;

struct Word {
    const char *name;    // UTF-8
    const char *phones;  // "k oo1 - n a"; blank-separated, "-" between syllables
    const char *punc = "";
};

class TestUtt {
   public:
    // With a leading "pau" segment unless start_pause is false.
    explicit TestUtt(bool start_pause = true);
    ~TestUtt();
    TestUtt(const TestUtt &) = delete;
    TestUtt &operator=(const TestUtt &) = delete;

    // A phrase named `name` holding the words, each its own token; a "pau"
    // segment after it unless pause_after is false.
    item *phrase(const char *name, const std::vector<Word> &words, bool pause_after = true);

    utterance *utt() const { return utt_; }
    lumi_host::UtteranceBuilder &builder() { return *builder_; }

    // Items of a relation in order (top level).
    std::vector<item *> items(const char *relation) const;
    item *word(size_t i) const { return items("Word").at(i); }
    item *syllable(size_t i) const { return items("Syllable").at(i); }
    item *segment(size_t i) const { return items("Segment").at(i); }

    // The string (or integer, in decimal) a feature path gives the item.
    static std::string value(const item *it, const char *path);

   private:
    utterance *utt_;
    lumi_host::UtteranceBuilder *builder_;
};

// A phone list value from "k oo1 - n a".
val *phone_list(const char *phones);

}  // namespace prosody_test
