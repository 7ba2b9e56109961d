// Speaking an SSML document: pieces of text with their markup become tokens
// (with where they were written, their prosody and the marks before them),
// breaks take the place of the pause where they stand, and <audio> inserts
// a file's samples.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/speaker.h"
#include "host/tokenizer.h"

namespace lumi_host {

namespace {

// The text of a piece is cut into tokens in slices of about this many bytes.
constexpr size_t kTextSliceBytes = 1024;
// Samples at most this far from zero count as the silence of a pause.
constexpr int kSilenceLevel = 8;
// The pause after a paragraph, in seconds.
constexpr double kParagraphPauseSeconds = 0.3;

// The document's character position of byte `at` of a piece's text.
long long source_char(const SsmlPiece &p, size_t at) {
    if (p.spans.empty()) return -1;
    // The last span that starts at or before `at` (spans are in text order;
    // a long text has one per line).
    auto after = std::upper_bound(p.spans.begin(), p.spans.end(), at,
                                  [](size_t a, const SsmlSpan &s) { return a < s.text_at; });
    const SsmlSpan *span = after == p.spans.begin() ? &p.spans.front() : &*(after - 1);
    long long c = static_cast<long long>(span->doc_char);
    for (size_t k = span->text_at; k < at && k < p.text.size(); ++k)
        if ((static_cast<unsigned char>(p.text[k]) & 0xC0) != 0x80) ++c;
    return c;
}

// The punctuation a piece of text begins with when it stands right after
// the piece before (as in "<say-as ...>5</say-as>."): it belongs to the last
// token before it. Its length in bytes, 0 when there is none. `known` is
// false when text added to the piece could still change the answer (the
// piece holds nothing but such punctuation so far).
size_t leading_punctuation(const std::vector<SsmlPiece> &pieces, size_t i, const char *postpunc,
                           bool *known) {
    *known = true;
    if (i >= pieces.size() || pieces[i].kind != SsmlPiece::kText || !pieces[i].written.empty())
        return 0;
    const std::string &t = pieces[i].text;
    size_t n = 0;
    while (n < t.size() && static_cast<unsigned char>(t[n]) < 0x80 && t[n] != '\0' &&
           std::strchr(postpunc, t[n]))
        ++n;
    *known = n < t.size();
    if (n == 0 || (n < t.size() && !std::isspace(static_cast<unsigned char>(t[n])))) return 0;
    return n;
}

TokenExtras piece_extras(const SsmlPiece &p) {
    TokenExtras x;
    x.duration_scale = p.duration_scale;
    x.f0_scale = p.f0_scale;
    x.gain = p.gain;
    return x;
}

}  // namespace

void Speaker::emit(std::span<const int16_t> samples, size_t trimmable) {
    out_pos_ += samples.size();
    if (!holding_) {
        if (sink_) sink_(samples);
        return;
    }
    if (trimmable == samples.size() && !held_.empty()) {
        // A pause after what is held: a break may take its place as well.
        held_.insert(held_.end(), samples.begin(), samples.end());
        held_trimmable_ += trimmable;
        return;
    }
    flush_held();
    // Only the pause at its end can still give way to a break: the rest goes
    // out at once.
    const size_t keep = std::min(trimmable, samples.size());
    if (samples.size() > keep && sink_)
        sink_(samples.first(samples.size() - keep));
    held_.assign(samples.end() - static_cast<std::ptrdiff_t>(keep), samples.end());
    held_trimmable_ = keep;
}

void Speaker::trim_held() {
    size_t n = 0;
    while (n < held_trimmable_ && n < held_.size() &&
           std::abs(held_[held_.size() - 1 - n]) <= kSilenceLevel)
        ++n;
    held_.resize(held_.size() - n);
    held_trimmable_ = 0;
    out_pos_ -= n;
    stats_.samples -= std::min(stats_.samples, n);
}

void Speaker::flush_held() {
    if (!held_.empty() && sink_) sink_(held_);
    held_.clear();
    held_trimmable_ = 0;
}

void Speaker::flush_marks() {
    for (const std::string &m : pending_marks_) {
        TimedEvent e;
        e.kind = TimedEvent::kMark;
        e.text = m;
        e.start = e.end = static_cast<double>(out_pos_) / synth_.sample_rate();
        if (timing_) timing_(e);
    }
    pending_marks_.clear();
}

void Speaker::ssml_begin(const std::function<std::string(const std::string &)> &to_latin9,
                         const SampleSink &sink) {
    begin(sink);
    holding_ = true;
    to_latin9_ = to_latin9;
    ssml_skip_ = 0;
    open_started_ = false;
    open_at_ = open_cursor_ = 0;
    skipping_audio_ = false;
    audio_depth_ = 0;
}

// The tokens of bytes `from` to `to` of a text piece; `carry` bytes of the
// next piece's punctuation go to the last of them when `to` is the piece's end.
void Speaker::ssml_text(const SsmlPiece &p, size_t from, size_t to, const SsmlPiece *next,
                        size_t carry) {
    const std::string latin9 = to_latin9_(p.text.substr(from, to - from));
    // Plain text is cut into tokens a slice at a time, so that the first
    // sentence of a long text is said before the rest is cut (as fed plain
    // text is); <say-as> and alias text is read as one.
    if (!p.written.empty() || !p.say_as.empty() || latin9.size() <= kTextSliceBytes) {
        ssml_tokens(p, latin9, next, carry);
        return;
    }
    const char *white = voice_token_sets(synth_.voice_object()->features).whitespace;
    auto is_white = [white](char c) { return c != '\0' && std::strchr(white, c) != nullptr; };
    for (size_t start = 0; start < latin9.size();) {
        size_t cut = latin9.size();
        if (start + kTextSliceBytes < latin9.size()) {
            cut = 0;
            for (size_t k = start + kTextSliceBytes; k > start && !cut; --k)
                if (is_white(latin9[k - 1])) cut = k;
            for (size_t k = start + kTextSliceBytes; k < latin9.size() && !cut; ++k)
                if (is_white(latin9[k])) cut = k + 1;
            if (!cut) cut = latin9.size();
        }
        const bool last = cut == latin9.size();
        ssml_tokens(p, latin9.substr(start, cut - start), last ? next : nullptr, last ? carry : 0);
        start = cut;
    }
}

void Speaker::ssml_tokens(const SsmlPiece &p, const std::string &latin9, const SsmlPiece *next,
                          size_t carry) {
    const voice *v = synth_.voice_object();
    const bool alias = !p.written.empty();
    std::vector<TokenSpec> split = split_text(v, latin9);
    if (!split.empty() && carry) {
        split.back().punc += next->text.substr(0, carry);
        ssml_skip_ = carry;
    }
    std::vector<SayAsToken> said;
    for (size_t k = 0; k < split.size(); ++k)
        said.push_back({split[k].name, split[k].punc, p.say_as, p.format, k});
    said = rewrite_say_as(said);
    // Where each token was written: found in the piece's text from the last
    // one on (an alias stands for its whole content).
    std::vector<TokenExtras> extras(split.size(), piece_extras(p));
    for (size_t k = 0; k < split.size(); ++k) {
        if (alias) {
            extras[k].written = p.written;
            extras[k].source_char = source_char(p, 0);
            continue;
        }
        const std::string u = latin9_text_to_utf8(split[k].name);
        const size_t at = p.text.find(u, open_cursor_);
        extras[k].written = u;
        extras[k].source_char = source_char(p, at == std::string::npos ? open_cursor_ : at);
        if (at != std::string::npos) open_cursor_ = at + u.size();
    }
    for (const SayAsToken &s : said) {
        TokenSpec t;
        t.name = s.name;
        t.punc = s.punc;
        t.interpret_as = s.interpret_as;
        t.format = s.format;
        t.extras = extras[s.origin];
        t.extras.marks.swap(pending_marks_);
        add_token(t);
    }
}

// Starts a text piece: the bytes that went to the token before are skipped.
void Speaker::ssml_open(const SsmlPiece &) {
    if (open_started_) return;
    open_started_ = true;
    open_at_ = open_cursor_ = std::exchange(ssml_skip_, 0);
}

// The whole tokens so far of the document's last, still growing, text: all
// but its last token (which more text may lengthen, and which takes the
// punctuation that may follow the piece).
void Speaker::ssml_open_text(const SsmlPiece &p) {
    ssml_open(p);
    const char *white = voice_token_sets(synth_.voice_object()->features).whitespace;
    auto is_white = [white](char c) {
        return c != '\0' && static_cast<unsigned char>(c) < 0x80 && std::strchr(white, c);
    };
    size_t cut = p.text.size();
    while (cut > open_at_ && !is_white(p.text[cut - 1])) --cut;  // back to the last token
    if (cut <= open_at_) return;
    ssml_text(p, open_at_, cut, nullptr, 0);
    open_at_ = cut;
}

void Speaker::ssml_piece(const SsmlPiece &p, const SsmlPiece *next, size_t carry) {
    if (skipping_audio_) {
        // The content of an <audio> that was read is its fallback: skipped.
        if (p.kind == SsmlPiece::kAudio) ++audio_depth_;
        if (p.kind != SsmlPiece::kAudioEnd || audio_depth_-- > 0) return;
        skipping_audio_ = false;
    }
    // Only the text right after the piece that took its punctuation skips it.
    if (p.kind != SsmlPiece::kText) ssml_skip_ = 0;
    switch (p.kind) {
        case SsmlPiece::kText: {
            ssml_open(p);
            ssml_text(p, open_at_, p.text.size(), next, carry);
            open_started_ = false;
            break;
        }
        case SsmlPiece::kPhoneme: {
            TokenSpec t;
            std::string text = to_latin9_(p.text);
            t.name = text.empty() ? "_" : text;
            t.xsampa = p.phonemes;
            if (carry) {
                t.punc = next->text.substr(0, carry);
                ssml_skip_ = carry;
            }
            t.extras = piece_extras(p);
            t.extras.written = p.text;
            t.extras.source_char = source_char(p, 0);
            t.extras.marks.swap(pending_marks_);
            add_token(t);
            break;
        }
        case SsmlPiece::kBreak:
            // The break stands in for the pause before it and the one
            // the next sentence would start with.
            read_all();
            end_sentence();
            trim_held();
            flush_marks();
            pause(p.seconds);
            drop_leading_pause_ = true;
            break;
        case SsmlPiece::kSentenceEnd:
            read_all();
            end_sentence();
            break;
        case SsmlPiece::kParagraphEnd:
            read_all();
            end_sentence();
            pause(kParagraphPauseSeconds);
            break;
        case SsmlPiece::kMark:
            pending_marks_.push_back(p.name);
            break;
        case SsmlPiece::kAudio: {
            read_all();
            end_sentence();
            flush_marks();
            std::vector<int16_t> samples;
            std::string why = "no audio files can be read here";
            if (audio_loader_ && audio_loader_(p.src, synth_.sample_rate(), samples, why)) {
                stats_.samples += samples.size();
                emit(samples, 0);
                skipping_audio_ = true;
                audio_depth_ = 0;
            } else if (p.has_fallback) {
                warnings_.push_back("cannot read audio \"" + p.src + "\" (" + why +
                                    "): its content is spoken instead");
            } else {
                error_ = "cannot read audio \"" + p.src + "\": " + why;
                ok_ = false;
            }
            break;
        }
        case SsmlPiece::kAudioEnd:
            break;
    }
}

void Speaker::ssml_take(SsmlReader &reader) {
    const std::vector<SsmlPiece> &pieces = reader.pieces();
    const size_t final_count = reader.final_pieces();
    const bool open = reader.open_text();
    const char *postpunc = voice_token_sets(synth_.voice_object()->features).postpunctuation;
    size_t i = 0;
    for (; i < pieces.size() && error_.empty(); ++i) {
        const SsmlPiece &p = pieces[i];
        if (i >= final_count) {
            if (open && !skipping_audio_ && i + 1 == pieces.size()) ssml_open_text(p);
            break;
        }
        // A text or phoneme piece waits until it is known whether the next
        // piece begins with punctuation that belongs to its last token: the
        // next piece is final, is no text, or is the growing plain text and
        // already holds more than such punctuation.
        size_t carry = 0;
        if (!skipping_audio_ && (p.kind == SsmlPiece::kText || p.kind == SsmlPiece::kPhoneme)) {
            bool known = true;
            carry = leading_punctuation(pieces, i + 1, postpunc, &known);
            const bool next_final = i + 1 < final_count || i + 1 == pieces.size();
            const bool next_open = open && i + 2 == pieces.size();
            if (!next_final && pieces[i + 1].kind == SsmlPiece::kText && !(next_open && known))
                break;
        }
        ssml_piece(p, i + 1 < pieces.size() ? &pieces[i + 1] : nullptr, carry);
    }
    reader.drop(i);
}

bool Speaker::ssml_finish() {
    const bool spoken = finish();
    flush_marks();
    flush_held();
    holding_ = false;
    return spoken && error_.empty();
}

bool Speaker::speak_ssml(const std::vector<SsmlPiece> &pieces,
                         const std::function<std::string(const std::string &)> &to_latin9,
                         const SampleSink &sink) {
    ssml_begin(to_latin9, sink);
    const char *postpunc = voice_token_sets(synth_.voice_object()->features).postpunctuation;
    for (size_t i = 0; i < pieces.size() && error_.empty(); ++i) {
        bool known = true;  // the document is whole
        const size_t carry = leading_punctuation(pieces, i + 1, postpunc, &known);
        ssml_piece(pieces[i], i + 1 < pieces.size() ? &pieces[i + 1] : nullptr, carry);
    }
    return ssml_finish();
}

}  // namespace lumi_host
