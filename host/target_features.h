// What the reference host puts into the target records of the unit search,
// for the phones of an utterance and, through the voice database, for the
// recorded units. Both sides are computed by the same code from utterances
// built the same way, so a unit's record and a target's record mean the same.
#pragma once

#include <cstdint>
#include <memory>

#include "lumi/core.h"

namespace lumi_host {

// End tones as stored in the database.
enum : uint8_t { kToneNone = 0, kToneH = 1, kToneL = 2, kToneLStar = 3 };
const char *tone_label(uint8_t tone);  // "", "H", "L", "L*"
uint8_t tone_code(const char *label);  // unknown labels count as none

// One phone in context: the 32-byte record of the database's unit target
// features. The byte fields hold the target record bytes of the same number.
struct PhoneRecord {
    uint8_t phones[5];  // phone ids: two before, previous, self, next, two after; 0xFF none
    uint8_t b48;        // segment position in its syllable, from the start (1 = first)
    uint8_t b49;        // segment position in its syllable, from the end (1 = last)
    uint8_t b50;        // syllables in the word
    uint8_t b53;        // stress of the segment's syllable (0 or 1)
    uint8_t b56;        // syllable position in its word, from the start (1 = first)
    uint8_t b57;        // syllable position in its word, from the end (1 = last)
    uint8_t b58;        // word level: 1 last word of its phrase, 2 other words, 0 pause
    uint8_t b59;        // phrase level: 1 the utterance's last phrase, 2 other phrases, 0 pause
    uint8_t b62;        // 1 when the segment is before the syllable's vowel (onset)
    uint8_t b63;        // 1 when the word is a content word
    uint8_t b72;        // syllables to the end of the phrase (capped at 19)
    uint8_t b104;       // 1 when the syllable is accented
    uint8_t b105;       // 1 in the phrase's second-to-last syllable
    uint8_t b106;       // 1 in the phrase's last syllable (switches on the tone terms)
    uint8_t b120;       // 1 in the utterance's first phrase
    uint8_t b124;       // 1 when the segment is the syllable's vowel
    uint8_t b125;       // accented syllables before, in the phrase: 0, 1, or 2 for more
    uint8_t b126;       // accented syllables after, in the phrase: 0, 1, or 2 for more
    uint8_t b138;       // 1 in the first word of its phrase
    uint8_t b139;       // 1 in the phrase's last word
    uint8_t b140;       // 1 when the phrase ends in a question mark
    uint8_t tone;       // end tone of the segment's syllable (kTone*)
    uint8_t label;      // word class id (gpos), index into word_class_labels()
    float measure;      // duration in seconds
};
static_assert(sizeof(PhoneRecord) == 32, "unit target features are 32 bytes");

// The word classes that the voice's "gpos" answers, in id order.
const char *const *word_class_labels();
int word_class_count();
uint8_t word_class_id(const char *label);  // unknown labels map to "content"

// Looks a phone name up in a table of phone names; 0xFF when absent.
using PhoneIdFn = uint8_t (*)(const char *name, const void *ctx);

// The record of one "Segment" item of a built utterance (durations from the
// segments' "end" features). Walks the segment's phrase: for every segment of
// an utterance use a SegmentRecorder, which gives the same records in time
// linear in the utterance.
PhoneRecord segment_record(const item *segment, PhoneIdFn phone_id, const void *ctx);

struct SyllableIndex;
struct RecordMemo;

// The records of the segments of one utterance, each phrase counted once.
class SegmentRecorder {
   public:
    explicit SegmentRecorder(const utterance *utt);
    ~SegmentRecorder();
    PhoneRecord record(const item *segment, PhoneIdFn phone_id, const void *ctx) const;

   private:
    std::unique_ptr<SyllableIndex> index_;
    std::unique_ptr<RecordMemo> memo_;  // the voice's answers, asked once per utterance
};

}  // namespace lumi_host
