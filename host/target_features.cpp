#include "host/target_features.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"

using namespace lumi;

namespace lumi_host {

namespace {

const char *const kWordClasses[] = {"content", "in", "wp", "det", "pps",
                                    "pps$",    "md", "cc", "aux", nullptr};

uint8_t cap(int n, int top) { return static_cast<uint8_t>(std::clamp(n, 0, top)); }

int count_back(const item *it) {
    int n = 0;
    for (const item *p = item_prev(it); p; p = item_prev(p)) ++n;
    return n;
}

int count_forward(const item *it) {
    int n = 0;
    for (const item *p = item_next(it); p; p = item_next(p)) ++n;
    return n;
}

int count_daughters(const item *it) {
    int n = 0;
    for (const item *d = item_first_daughter(it); d; d = item_next(d)) ++n;
    return n;
}

bool is_vowel(const item *segment) { return std::strcmp(path_string(segment, "ph_vc"), "+") == 0; }

bool accented_value(const val *v) {
    return v && v->type == VT_STRING && std::strcmp(value_as_string(v), "1") == 0;
}

bool syllable_accented(const item *syl) {
    return accented_value(path_value(syl, "R:Syllable.accented"));
}

// path_item(syl, "parent.R:Phrase.parent.daughtern.R:SylStructure.daughtern")
// (or the first daughters), step by step: the phrase's last (first) syllable.
const item *phrase_edge_syllable(const item *phrase, bool last) {
    const item *w = last ? item_last_daughter(phrase) : item_first_daughter(phrase);
    const item *w_ss = item_in_relation(w, "SylStructure");
    return last ? item_last_daughter(w_ss) : item_first_daughter(w_ss);
}
const item *phrase_of_syllable(const item *syl) {
    return item_parent(item_in_relation(item_parent(syl), "Phrase"));
}

float segment_duration(const item *segment) {
    float end = item_has_feature(segment, "end") ? item_feature_float(segment, "end") : 0.0f;
    const item *prev = item_prev(segment);
    float start = prev && item_has_feature(prev, "end") ? item_feature_float(prev, "end") : 0.0f;
    return std::max(0.0f, end - start);
}

uint8_t id_of(const item *it, PhoneIdFn phone_id, const void *ctx) {
    const val *name = it ? item_feature(it, "name") : nullptr;
    if (!name) return 0xFF;
    return phone_id(value_as_string(name), ctx);
}

}  // namespace

const char *tone_label(uint8_t tone) {
    switch (tone) {
        case kToneH:
            return "H";
        case kToneL:
            return "L";
        case kToneLStar:
            return "L*";
        default:
            return "";
    }
}

uint8_t tone_code(const char *label) {
    if (!label) return kToneNone;
    if (std::strcmp(label, "H") == 0) return kToneH;
    if (std::strcmp(label, "L") == 0) return kToneL;
    if (std::strcmp(label, "L*") == 0) return kToneLStar;
    return kToneNone;
}

const char *const *word_class_labels() { return kWordClasses; }
int word_class_count() {
    return static_cast<int>(sizeof kWordClasses / sizeof kWordClasses[0]) - 1;
}

uint8_t word_class_id(const char *label) {
    for (int i = 0; label && kWordClasses[i]; ++i)
        if (std::strcmp(label, kWordClasses[i]) == 0) return static_cast<uint8_t>(i);
    return 0;
}

// The Syllable relation in order with running counts of accented syllables,
// so the phrase counts of a syllable take no walk.
struct SyllableIndex {
    std::unordered_map<const item_content *, size_t> at;  // content -> position
    std::vector<int> accented_before;                     // accented syllables before position k
    size_t size() const { return accented_before.empty() ? 0 : accented_before.size() - 1; }
    long find(const item *it) const {
        if (!it) return -1;
        auto f = at.find(it->contents);
        return f == at.end() ? -1 : static_cast<long>(f->second);
    }
    int accents(size_t from, size_t to) const {  // accented syllables in [from, to)
        return from < to ? accented_before[to] - accented_before[from] : 0;
    }
};

// What a recorder has already asked the voice in this utterance: the word
// class of the last word met (the segments of a word come together) and
// whether each phone is a vowel. The answers are the voice's own, asked once.
struct RecordMemo {
    const item_content *word = nullptr;
    const char *gpos = nullptr;
    const item_content *phrase = nullptr;
    uint8_t question = 0;  // b140 of the phrase
    const item_content *syllable = nullptr;
    struct SyllableFields {
        uint8_t b72, b104, b105, b106, b125, b126, tone;
        void copy_from(const PhoneRecord &r) {
            b72 = r.b72, b104 = r.b104, b105 = r.b105, b106 = r.b106;
            b125 = r.b125, b126 = r.b126, tone = r.tone;
        }
        void copy_to(PhoneRecord &r) const {
            r.b72 = b72, r.b104 = b104, r.b105 = b105, r.b106 = b106;
            r.b125 = b125, r.b126 = b126, r.tone = tone;
        }
    } syllable_fields{};
    int8_t vowel[256];  // by phone id: -1 not asked yet, else 0 or 1
    // The phone ids of the last items looked up (a segment's neighbours are
    // the next segment's too).
    static constexpr int kRecentIds = 8;
    const item_content *recent[kRecentIds] = {};
    uint8_t recent_id[kRecentIds] = {};
    int next_recent = 0;
    // The paths asked of every syllable and of a segment of each phone,
    // split once, their feature functions looked up once.
    prepared_path accented, ph_vc;
    RecordMemo() {
        std::memset(vowel, -1, sizeof vowel);
        path_prepare(&accented, "R:Syllable.accented");
        path_prepare(&ph_vc, "ph_vc");
    }
};

namespace {

void syllable_fields(PhoneRecord &r, const item *syl, const SyllableIndex *index, RecordMemo *memo);

// id_of, remembered for the last few items.
uint8_t id_of(const item *it, PhoneIdFn phone_id, const void *ctx, RecordMemo *memo) {
    if (!memo || !it) return id_of(it, phone_id, ctx);
    for (int k = 0; k < RecordMemo::kRecentIds; ++k)
        if (memo->recent[k] == it->contents) return memo->recent_id[k];
    const uint8_t id = id_of(it, phone_id, ctx);
    memo->recent[memo->next_recent] = it->contents;
    memo->recent_id[memo->next_recent] = id;
    memo->next_recent = (memo->next_recent + 1) % RecordMemo::kRecentIds;
    return id;
}

bool is_vowel(const item *segment, PhoneIdFn phone_id, const void *ctx, RecordMemo *memo) {
    if (!memo) return is_vowel(segment);
    const uint8_t id = id_of(segment, phone_id, ctx, memo);
    if (id == 0xFF) return is_vowel(segment);
    if (memo->vowel[id] < 0)
        memo->vowel[id] =
            std::strcmp(value_as_string(prepared_path_value(&memo->ph_vc, segment)), "+") == 0 ? 1
                                                                                               : 0;
    return memo->vowel[id] != 0;
}

const char *word_gpos(const item *word, RecordMemo *memo) {
    if (!memo) return path_string(word, "gpos");
    if (memo->word != word->contents || !memo->gpos) {
        memo->word = word->contents;
        memo->gpos = path_string(word, "gpos");
    }
    return memo->gpos;
}

PhoneRecord make_record(const item *segment, PhoneIdFn phone_id, const void *ctx,
                        const SyllableIndex *index, RecordMemo *memo) {
    PhoneRecord r{};
    const item *p1 = item_prev(segment);
    const item *n1 = item_next(segment);
    r.phones[0] = id_of(item_prev(p1), phone_id, ctx, memo);
    r.phones[1] = id_of(p1, phone_id, ctx, memo);
    r.phones[2] = id_of(segment, phone_id, ctx, memo);
    r.phones[3] = id_of(n1, phone_id, ctx, memo);
    r.phones[4] = id_of(item_next(n1), phone_id, ctx, memo);
    r.measure = segment_duration(segment);

    // Pauses are in no syllable: every position field stays 0.
    const item *seg_ss = item_in_relation(segment, "SylStructure");
    const item *syl = item_parent(seg_ss);
    const item *word = item_parent(syl);
    if (!seg_ss || !syl || !word) return r;

    r.b48 = cap(count_back(seg_ss) + 1, 19);
    r.b49 = cap(count_forward(seg_ss) + 1, 19);
    r.b50 = cap(count_daughters(word), 19);
    r.b53 = item_has_feature(syl, "stress") && item_feature_int(syl, "stress") > 0 ? 1 : 0;
    r.b56 = cap(count_back(syl) + 1, 19);
    r.b57 = cap(count_forward(syl) + 1, 19);

    bool before_vowel = true;
    for (const item *s = item_first_daughter(syl); s && s != seg_ss; s = item_next(s))
        if (is_vowel(s, phone_id, ctx, memo)) before_vowel = false;
    r.b124 = is_vowel(segment, phone_id, ctx, memo) ? 1 : 0;
    r.b62 = before_vowel && !r.b124 ? 1 : 0;

    const char *gpos = word_gpos(word, memo);
    r.label = word_class_id(gpos);
    r.b63 = r.label == 0 ? 1 : 0;

    const item *word_ph = item_in_relation(word, "Phrase");
    const item *phrase = item_parent(word_ph);
    if (phrase) {
        r.b58 = item_next(word_ph) ? 2 : 1;
        r.b59 = item_next(phrase) ? 2 : 1;
        r.b120 = item_prev(phrase) ? 0 : 1;
        r.b138 = item_prev(word_ph) ? 0 : 1;
        r.b139 = item_next(word_ph) ? 0 : 1;
        if (memo && memo->phrase == phrase->contents) {
            r.b140 = memo->question;
        } else {
            const char *punc = path_string(phrase, "daughtern.R:Token.parent.punc");
            r.b140 = punc && std::strchr(punc, '?') ? 1 : 0;
            if (memo) {
                memo->phrase = phrase->contents;
                memo->question = r.b140;
            }
        }
    }

    // The syllable's own fields, the same for each of its segments.
    if (memo && memo->syllable == syl->contents) {
        memo->syllable_fields.copy_to(r);
        return r;
    }
    syllable_fields(r, syl, index, memo);
    if (memo) {
        memo->syllable = syl->contents;
        memo->syllable_fields.copy_from(r);
    }
    return r;
}

// Syllables to the end of the phrase, the accents around the syllable and
// its end tone.
void syllable_fields(PhoneRecord &r, const item *syl, const SyllableIndex *index,
                     RecordMemo *memo) {
    const item *syl_s = item_in_relation(syl, "Syllable");
    int to_end = 0, accents_after = 0, accents_before = 0;
    const item *phrase = phrase_of_syllable(syl);
    const item *last = phrase_edge_syllable(phrase, true);
    const item *first = phrase_edge_syllable(phrase, false);
    const long i = index ? index->find(syl_s) : -1;
    // Whether a syllable is accented: from the index when it holds the
    // syllable (the same answer, asked when the index was made).
    auto accented = [&](const item *s) {
        const long k = index ? index->find(s) : -1;
        if (k >= 0) return index->accents(static_cast<size_t>(k), static_cast<size_t>(k) + 1) == 1;
        return memo ? accented_value(prepared_path_value(&memo->accented, s))
                    : syllable_accented(s);
    };
    if (i >= 0) {
        // The same counts as the walks below, from the running counts: the
        // walk forward stops at the phrase's last syllable when it lies
        // ahead and runs to the end otherwise; the walk back stops after the
        // phrase's first syllable when it lies behind.
        const size_t n = index->size(), k = static_cast<size_t>(i);
        const long l = index->find(last), f = index->find(first);
        const size_t stop = l >= i ? static_cast<size_t>(l) : n;
        to_end = static_cast<int>(stop - k);
        accents_after = index->accents(k + 1, stop);
        accents_before = index->accents(f >= 0 && f < i ? static_cast<size_t>(f) : 0, k);
    } else {
        for (const item *s = syl_s; s && !item_same(s, last); s = item_next(s)) {
            if (s != syl_s && syllable_accented(s)) ++accents_after;
            ++to_end;
        }
        for (const item *s = item_prev(syl_s); s; s = item_prev(s)) {
            if (syllable_accented(s)) ++accents_before;
            if (item_same(s, first)) break;
        }
    }
    if (last && !item_same(syl_s, last) && accented(last)) ++accents_after;
    if (item_same(syl_s, first)) accents_before = 0;
    r.b72 = cap(to_end, 19);
    r.b106 = last && item_same(syl_s, last) ? 1 : 0;
    r.b105 = last && item_same(item_next(syl_s), last) ? 1 : 0;
    r.b104 = accented(syl_s) ? 1 : 0;
    r.b125 = cap(accents_before, 2);
    r.b126 = cap(accents_after, 2);
    r.tone = item_has_feature(syl, "endtone") ? tone_code(item_feature_string(syl, "endtone"))
                                              : uint8_t{kToneNone};
}

}  // namespace

PhoneRecord segment_record(const item *segment, PhoneIdFn phone_id, const void *ctx) {
    return make_record(segment, phone_id, ctx, nullptr, nullptr);
}

SegmentRecorder::SegmentRecorder(const utterance *utt)
    : index_(std::make_unique<SyllableIndex>()), memo_(std::make_unique<RecordMemo>()) {
    const features *rels = utt ? utt->relations : nullptr;
    if (!featureset_has(rels, "Syllable")) return;
    index_->accented_before.push_back(0);
    for (const item *s = utterance_relation(utt, "Syllable")->head; s; s = item_next(s)) {
        index_->at.emplace(s->contents, index_->at.size());
        index_->accented_before.push_back(
            index_->accented_before.back() +
            (accented_value(prepared_path_value(&memo_->accented, s)) ? 1 : 0));
    }
}

SegmentRecorder::~SegmentRecorder() = default;

PhoneRecord SegmentRecorder::record(const item *segment, PhoneIdFn phone_id,
                                    const void *ctx) const {
    return make_record(segment, phone_id, ctx, index_->size() ? index_.get() : nullptr,
                       memo_.get());
}

}  // namespace lumi_host
