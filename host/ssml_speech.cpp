/*
 * Carries prosody, source position and marks on tokens into a sentence, then applies them at two
 * moments. set_token_extras stores the values as token features, and the later functions find them
 * by climbing from a segment to its word and on to its token. shape_sentence rewrites the segment
 * "end" times and must run before synthesis, which reads those ends and the f0 scale.
 * time_sentence runs once the samples exist: it fits the shaped times to the real sample count,
 * applies the gains in place and appends word and mark events. Segment times are cumulative, so a
 * segment's start is the end of the one before it.
 */
#include "host/ssml_speech.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/utterance.h"
#include "core/val.h"

using namespace lumi;

namespace lumi_host {

namespace {

// Token features that carry TokenExtras.
constexpr const char *kDurationScale = "host_duration_scale";
constexpr const char *kF0Scale = "host_f0_scale";  // also the Segment feature f0 is scaled by
constexpr const char *kGain = "host_gain";
constexpr const char *kSourceChar = "host_source_char";
constexpr const char *kWritten = "host_written";
constexpr const char *kMarks = "host_marks";
constexpr char kMarkSeparator = '\x1f';  // between mark names in kMarks

// A missing feature reads as 1.0, which is why set_token_extras can leave neutral values unset. A
// null token, as for a pause, also gives 1.0.
double token_scale(const item *token, const char *name) {
    return token && item_has_feature(token, name) ? item_feature_float(token, name) : 1.0;
}

// The token a segment's word belongs to; null for pauses.
item *segment_token(const item *seg) {
    item *in_structure = item_in_relation(seg, "SylStructure");
    if (!in_structure) return nullptr;
    // Two steps up in SylStructure: segment to syllable, syllable to word. The word is then looked
    // up in "Token", where its parent is the token.
    item *word = item_parent(item_parent(in_structure));
    item *in_tokens = item_in_relation(word, "Token");
    return in_tokens ? item_parent(in_tokens) : nullptr;
}

// segment_token and token_scale for the segments of a sentence in order,
// while no token's features change: the segments of a word come together,
// so a word's token and a token's scales are looked up once.
class SegmentTokens {
   public:
    const item *token(const item *seg) {
        item *in_structure = item_in_relation(seg, "SylStructure");
        if (!in_structure) return nullptr;
        item *word = item_parent(item_parent(in_structure));
        // have_word_ tells "nothing looked up yet" from a remembered null word. A pause returns
        // earlier and leaves the cache as it was.
        if (!have_word_ || word != word_) {
            item *in_tokens = item_in_relation(word, "Token");
            token_ = in_tokens ? item_parent(in_tokens) : nullptr;
            word_ = word;
            have_word_ = true;
        }
        return token_;
    }
    // token_scale(token, name) of the token last given (and its two names).
    double scale(const item *token, const char *name) {
        // A new token empties both slots, so a scale is not carried over from the token before.
        if (token != scaled_) {
            scaled_ = token;
            names_[0] = names_[1] = nullptr;
        }
        for (int k = 0; k < 2; ++k) {
            // Names are compared by address, not by text, so callers pass the same constant each
            // time, such as kGain. A third name for one token finds both slots taken and is looked
            // up afresh on each call.
            if (names_[k] == name) return scales_[k];
            if (!names_[k]) {
                names_[k] = name;
                return scales_[k] = token_scale(token, name);
            }
        }
        return token_scale(token, name);
    }

   private:
    bool have_word_ = false;
    const item *word_ = nullptr;
    item *token_ = nullptr;
    const item *scaled_ = nullptr;
    const char *names_[2] = {nullptr, nullptr};
    double scales_[2] = {1.0, 1.0};
};

// The first and the last segment of a word (in "Segment"), or false.
bool word_segments(const item *word, item *&first, item *&last) {
    item *w = item_in_relation(word, "SylStructure");
    if (!w) return false;
    first = last = nullptr;
    // A syllable without segments is passed over, so first and last may come from different
    // syllables.
    for (item *syl = item_first_daughter(w); syl; syl = item_next(syl))
        for (item *seg = item_first_daughter(syl); seg; seg = item_next(seg)) {
            if (!first) first = seg;
            last = seg;
        }
    if (!first) return false;
    // The items found are daughters within a syllable. Their "Segment" views are needed because
    // segment_start asks for the previous segment of the whole sentence, across syllable and word
    // borders.
    first = item_in_relation(first, "Segment");
    last = item_in_relation(last, "Segment");
    return first && last;
}

double segment_start(const item *seg) {
    const item *prev = item_prev(seg);
    return prev ? item_feature_float(prev, "end") : 0.0;
}

std::vector<std::string> split_marks(const std::string &joined) {
    std::vector<std::string> out;
    size_t at = 0;
    // The test is <= so that the piece after the last separator is kept: "a", separator, "b" gives
    // two names. With no separator left, next becomes the size and at ends one past it, which
    // stops the loop.
    while (at <= joined.size()) {
        size_t next = joined.find(kMarkSeparator, at);
        if (next == std::string::npos) next = joined.size();
        out.push_back(joined.substr(at, next - at));
        at = next + 1;
    }
    return out;
}

}  // namespace

void set_token_extras(item *token, const TokenExtras &x) {
    if (x.duration_scale != 1.0)
        item_set_feature_float(token, kDurationScale, static_cast<float>(x.duration_scale));
    if (x.f0_scale != 1.0) item_set_feature_float(token, kF0Scale, static_cast<float>(x.f0_scale));
    if (x.gain != 1.0) item_set_feature_float(token, kGain, static_cast<float>(x.gain));
    if (x.source_char >= 0)
        item_set_feature_string(token, kSourceChar, std::to_string(x.source_char).c_str());
    if (!x.written.empty()) item_set_feature_string(token, kWritten, x.written.c_str());
    if (!x.marks.empty()) {
        std::string joined;
        for (const std::string &m : x.marks) {
            if (!joined.empty()) joined += kMarkSeparator;
            joined += m;
        }
        item_set_feature_string(token, kMarks, joined.c_str());
    }
}

void shape_sentence(utterance *utt, bool drop_leading_pause) {
    relation *segs = utterance_relation(utt, "Segment");
    if (!segs || !segs->head) return;
    // A sentence with nothing to change keeps its ends untouched; the scan stops at the first
    // token with a scale other than 1.
    bool needed = drop_leading_pause;
    SegmentTokens tokens;
    for (item *s = segs->head; s && !needed; s = item_next(s)) {
        const item *t = tokens.token(s);
        needed = tokens.scale(t, kDurationScale) != 1.0 || tokens.scale(t, kF0Scale) != 1.0;
    }
    if (!needed) return;
    double old_prev = 0.0, new_end = 0.0, scale = 1.0;
    for (item *s = segs->head; s; s = item_next(s)) {
        const double old_end = item_feature_float(s, "end");
        double d = old_end - old_prev;
        // The original end is kept here because the feature is overwritten below, and the next
        // duration must come from the old times. With ends 0.1, 0.2, 0.3, a dropped first pause
        // and a scale of 2 for the rest, the new ends are 0.0, 0.2, 0.4.
        old_prev = old_end;
        if (const item *t = segment_token(s)) {
            scale = token_scale(t, kDurationScale);  // a pause keeps the word's before it
            const double f0 = token_scale(t, kF0Scale);
            if (f0 != 1.0) item_set_feature_float(s, kF0Scale, static_cast<float>(f0));
        }
        if (s == segs->head && drop_leading_pause &&
            std::strcmp(item_feature_string(s, "name"), "pau") == 0)
            d = 0.0;
        new_end += d * scale;
        item_set_feature_float(s, "end", static_cast<float>(new_end));
    }
}

double trailing_pause_seconds(utterance *utt) {
    relation *segs = utterance_relation(utt, "Segment");
    if (!segs || !segs->tail || std::strcmp(item_feature_string(segs->tail, "name"), "pau") != 0)
        return 0.0;
    // The end times are cumulative, so the pause's length is its end less the end of the segment
    // before it.
    return item_feature_float(segs->tail, "end") - segment_start(segs->tail);
}

bool sentence_has_gain(utterance *utt) {
    relation *segs = utterance_relation(utt, "Segment");
    SegmentTokens tokens;
    // Pauses have no token and are skipped, so a gain counts only where a word carries it.
    for (item *s = segs ? segs->head : nullptr; s; s = item_next(s))
        if (const item *t = tokens.token(s); t && tokens.scale(t, kGain) != 1.0) return true;
    return false;
}

void time_sentence(utterance *utt, std::vector<int16_t> &samples, size_t offset, int rate,
                   std::vector<TimedEvent> &events) {
    relation *segs = utterance_relation(utt, "Segment");
    relation *tokens = utterance_relation(utt, "Token");
    if (!segs || !segs->tail || !tokens || rate <= 0) return;
    // Segment times stretched onto the samples the sentence really has.
    const double predicted = item_feature_float(segs->tail, "end");
    // For example, 2.0 s predicted at 16000 Hz but 31000 samples made gives 31000 / 32000 =
    // 0.96875, so 1.0 s falls on sample 15500.
    const double ratio =
        predicted > 0.0 ? static_cast<double>(samples.size()) / (predicted * rate) : 1.0;
    auto sample_at = [&](double t) {
        // Negative times become 0, the rest is rounded to the nearest sample, and the cap at the
        // sample count keeps the gain loop below inside the vector.
        return std::min(samples.size(), static_cast<size_t>(std::max(0.0, t * rate * ratio) + 0.5));
    };
    auto seconds_at = [&](double t) { return static_cast<double>(offset + sample_at(t)) / rate; };

    // Gains by segment; a pause takes that of the word before it (the first
    // that of the first word), since a unit's sound reaches into the pause.
    std::vector<std::pair<item *, double>> gains;
    bool any_gain = false;
    SegmentTokens segment_tokens;
    for (item *s = segs->head; s; s = item_next(s)) {
        const item *t = segment_tokens.token(s);
        // -1 marks a pause whose gain is still to be filled in by the two passes below.
        const double g = t ? segment_tokens.scale(t, kGain) : -1.0;
        any_gain = any_gain || (t && g != 1.0);
        gains.emplace_back(s, g);
    }
    if (any_gain) {
        double carried = -1.0;
        // The forward pass gives each pause the gain before it, and the backward pass fills the
        // pauses at the start. Pause, 0.5, pause, 2.0 becomes -1, 0.5, 0.5, 2.0 and then 0.5, 0.5,
        // 0.5, 2.0.
        for (auto &g : gains) g.second = g.second < 0 ? carried : (carried = g.second);
        carried = 1.0;
        for (auto it = gains.rbegin(); it != gains.rend(); ++it)
            it->second = it->second < 0 ? carried : (carried = it->second);
        for (const auto &[s, gain] : gains) {
            if (gain == 1.0) continue;
            // The range excludes e, and the next segment starts from the same end time, so a
            // sample on the border is scaled once.
            for (size_t k = sample_at(segment_start(s)),
                        e = sample_at(item_feature_float(s, "end"));
                 k < e; ++k)
                samples[k] = static_cast<int16_t>(
                    std::clamp(std::lround(samples[k] * gain), -32768L, 32767L));
        }
    }

    double last_end = 0.0;
    // Events of earlier sentences lie before this index, so a word is not merged into the sentence
    // before.
    size_t sentence_first = events.size();
    for (item *t = tokens->head; t; t = item_next(t)) {
        bool any = false;
        double start = 0.0, end = 0.0;
        for (item *w = item_first_daughter(t); w; w = item_next(w)) {
            item *first = nullptr, *last = nullptr;
            if (!word_segments(w, first, last)) continue;
            if (!any) start = segment_start(first);
            end = item_feature_float(last, "end");
            any = true;
        }
        if (item_has_feature(t, kMarks))
            for (const std::string &m : split_marks(item_feature_string(t, kMarks))) {
                TimedEvent e;
                e.kind = TimedEvent::kMark;
                e.text = m;
                // A mark on a token without segments takes the end of the last spoken token, or
                // the sentence start if none came before.
                e.start = e.end = seconds_at(any ? start : last_end);
                events.push_back(e);
            }
        if (!any) continue;
        last_end = end;
        TimedEvent e;
        e.text = item_has_feature(t, kWritten)
                     ? item_feature_string(t, kWritten)
                     : latin9_text_to_utf8(item_feature_string(t, "name"));
        e.source_char =
            item_has_feature(t, kSourceChar) ? std::atoll(item_feature_string(t, kSourceChar)) : -1;
        e.start = seconds_at(start);
        e.end = seconds_at(end);
        // Tokens made from one written token (an alias, a telephone number
        // in groups) are one word as written.
        if (events.size() > sentence_first && e.source_char >= 0) {
            TimedEvent &prev = events.back();
            // Both position and text must match, and a mark in between keeps the words apart.
            // Three digit groups from one telephone number thus give one event, from the first
            // group's start to the last group's end.
            if (prev.kind == TimedEvent::kWord && prev.source_char == e.source_char &&
                prev.text == e.text) {
                prev.end = e.end;
                continue;
            }
        }
        events.push_back(e);
    }
}

std::string latin9_text_to_utf8(const std::string &latin9) {
    // The eight places where ISO-8859-15 differs from ISO-8859-1.
    static const struct {
        unsigned char byte;
        const char *utf8;
    } kDiffer[] = {{0xA4, "\xE2\x82\xAC"}, {0xA6, "\xC5\xA0"}, {0xA8, "\xC5\xA1"},
                   {0xB4, "\xC5\xBD"},     {0xB8, "\xC5\xBE"}, {0xBC, "\xC5\x92"},
                   {0xBD, "\xC5\x93"},     {0xBE, "\xC5\xB8"}};
    std::string out;
    for (unsigned char c : latin9) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const char *special = nullptr;
        for (const auto &d : kDiffer)
            if (d.byte == c) special = d.utf8;
        if (special) {
            out += special;
        } else {
            // The other bytes from 0x80 up equal their code points and take two UTF-8 bytes: 0xFA
            // gives 0xC3 0xBA, "ú".
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace lumi_host
