#include "host/speaker.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "host/tokenizer.h"
#include "host/utt.h"
#include "host/utterance_builder.h"
#include "host/voice_functions.h"

using namespace lumi;

namespace lumi_host {

namespace {

// Limits that keep every utterance short whatever the input: the work of an
// utterance grows faster than its length, so text without punctuation, or a
// token thousands of letters long, must not become one huge utterance.
// Words are measured in letters too, since one word may be very long; a
// word said from X-SAMPA is measured by its phone string.
constexpr size_t kMaxTokenBytes = 100;  // longer tokens are read in pieces
// A phrase break ("B") after this many words or letters.
constexpr size_t kMaxPhraseWords = 40, kMaxPhraseLetters = 250;
// The sentence ends after the token that reaches this many words or letters.
constexpr size_t kMaxSentenceWords = 120, kMaxSentenceLetters = 1000;
// Fed text waits for white space to end its last token, but no longer than
// this many bytes: a run without white space is cut there (its pieces are
// read in kMaxTokenBytes pieces anyway).
constexpr size_t kMaxUnreadBytes = 40 * kMaxTokenBytes;
// Fed text is cut into tokens in slices of about this many bytes.
constexpr size_t kSliceBytes = 1024;
// A sentence's samples go out while it is synthesised in pieces of at least
// this many samples (after the first), so that a file is not rewritten for
// every unit.
constexpr size_t kEarlySamples = 16384;

bool has_any(const char *text, const char *set) {
    return text && std::strpbrk(text, set) != nullptr;
}

// Adds the time of its scope to a counter of seconds.
struct Timer {
    double &total;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    explicit Timer(double &t) : total(t) {}
    ~Timer() {
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Where an X-SAMPA string longer than kMaxTokenBytes is cut: after the last
// blank or syllable mark of the first kMaxTokenBytes bytes, else right there.
size_t xsampa_cut(const std::string &s, size_t from) {
    const size_t end = std::min(s.size(), from + kMaxTokenBytes);
    if (end == s.size()) return end;
    for (size_t k = end; k > from + 1; --k)
        if (s[k - 1] == ' ' || s[k - 1] == '.') return k;
    return end;
}

// Copies every feature of one item to another (values are shared, held once
// more), keeping their order.
void copy_features(item *to, const item *from) {
    std::vector<const feature_entry *> entries;
    for (const feature_entry *e = from->contents->features->head; e; e = e->next)
        entries.push_back(e);
    for (size_t k = entries.size(); k-- > 0;)
        item_set_feature(to, entries[k]->name, entries[k]->value);
}

}  // namespace

// One sentence being assembled: its utterance with tokens, words and phrases.
struct Speaker::Sentence {
    utterance *utt = nullptr;
    std::unique_ptr<UtteranceBuilder> builder;
    item *phrase = nullptr;
    size_t words = 0, letters = 0;
    size_t phrase_words = 0, phrase_letters = 0;  // in the open phrase

    explicit Sentence(const voice *v)
        : utt(utterance_new(v)), builder(std::make_unique<UtteranceBuilder>(utt)) {}
    ~Sentence() {
        builder.reset();
        if (utt) utterance_delete(utt);
    }
};

// The tokens being read: a "Token" relation in an utterance of its own that
// holds the last kReadingLookBehind tokens read and the tokens waiting to be
// read, so the voice's readers find a token's neighbours in place, across
// sentence ends, as when the whole text is one relation.
struct Speaker::Window {
    struct Waiting {
        item *token;
        std::string xsampa;
    };
    utterance *utt;
    relation *tokens;
    std::deque<Waiting> waiting;  // oldest first
    size_t behind = 0;            // tokens read and kept

    explicit Window(const voice *v)
        : utt(utterance_new(v)), tokens(utterance_add_relation(utt, "Token")) {}
    ~Window() { utterance_delete(utt); }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
};

std::vector<TokenSpec> split_text(const voice *v, const std::string &text) {
    std::vector<TokenSpec> out;
    token_relation rel;
    tokenize_text(rel.get(), text.c_str(), voice_token_sets(v->features));
    for (item *t : rel.items()) {
        TokenSpec s;
        s.name = item_feature_string(t, "name");
        s.punc = item_feature_string(t, "punc");
        out.push_back(std::move(s));
    }
    return out;
}

void Speaker::add_token(const TokenSpec &token_in) {
    if (!token_in.xsampa.empty() && token_in.xsampa.size() > kMaxTokenBytes) {
        // Phones are read in pieces too, each a word of its own.
        for (size_t at = 0; at < token_in.xsampa.size();) {
            const size_t cut = xsampa_cut(token_in.xsampa, at);
            TokenSpec piece = token_in;
            if (at > 0) piece.name.assign(1, '_');
            if (at > 0) piece.extras.marks.clear();  // marks go before the first piece
            piece.xsampa = token_in.xsampa.substr(at, cut - at);
            if (cut < token_in.xsampa.size()) piece.punc.clear();
            add_token(piece);
            at = cut;
        }
        return;
    }
    if (token_in.xsampa.empty() && token_in.name.size() > kMaxTokenBytes) {
        // Read in pieces; the punctuation goes with the last one.
        for (size_t at = 0; at < token_in.name.size(); at += kMaxTokenBytes) {
            TokenSpec piece = token_in;
            piece.name = token_in.name.substr(at, kMaxTokenBytes);
            if (at > 0) piece.extras.marks.clear();  // marks go before the first piece
            if (at + kMaxTokenBytes < token_in.name.size()) piece.punc.clear();
            add_token(piece);
        }
        return;
    }
    if (!window_) window_ = std::make_unique<Window>(synth_.voice_object());
    {
        Timer timer(stats_.analysis_seconds);
        item *token = relation_append(window_->tokens, nullptr);
        item_set_feature_string(token, "name", token_in.name.c_str());
        item_set_feature_string(token, "punc", token_in.punc.c_str());
        if (!token_in.interpret_as.empty())
            item_set_feature_string(token, "interpret-as", token_in.interpret_as.c_str());
        if (!token_in.format.empty())
            item_set_feature_string(token, "interpret-as-format", token_in.format.c_str());
        set_token_extras(token, token_in.extras);
        window_->waiting.push_back({token, token_in.xsampa});
    }
    while (window_->waiting.size() > kReadingLookAhead) read_next();
}

void Speaker::add_tokens_of(const std::string &text, size_t at) {
    size_t cursor = 0;  // where each token was written, for word timings
    for (TokenSpec &t : split_text(synth_.voice_object(), text)) {
        const size_t found = text.find(t.name, cursor);
        if (found != std::string::npos) cursor = found + t.name.size();
        t.extras.source_char = static_cast<long long>(at + (found == std::string::npos ? cursor : found));
        add_token(t);
    }
}

void Speaker::read_next() {
    Window &w = *window_;
    bool boundary = false;
    {
        Timer timer(stats_.analysis_seconds);
        Window::Waiting next = std::move(w.waiting.front());
        w.waiting.pop_front();
        boundary = read_token(next.token, next.xsampa);
        for (++w.behind; w.behind > kReadingLookBehind; --w.behind) item_delete(w.tokens->head);
    }
    if (boundary) end_sentence();
}

void Speaker::read_all() {
    while (window_ && !window_->waiting.empty()) read_next();
}

bool Speaker::read_token(item *window_token, const std::string &xsampa) {
    const voice *v = synth_.voice_object();
    token_readers readers = voice_token_readers(v->features);
    val *words = nullptr;
    if (!xsampa.empty()) {
        words = list_cons(make_string_value(item_feature_string(window_token, "name")), nullptr);
    } else if (readers.tokentowords) {
        words = readers.tokentowords(window_token);
    }
    val *b = readers.sentence_boundary ? readers.sentence_boundary(window_token) : nullptr;
    const bool boundary = b && value_as_int(b) == 1;
    value_release(b);

    // The sentence's own token, as reading left it, with its words.
    if (!sentence_) sentence_ = std::make_unique<Sentence>(v);
    Sentence &s = *sentence_;
    item *token = s.builder->add_token(item_feature_string(window_token, "name"),
                                       item_feature_string(window_token, "punc"));
    copy_features(token, window_token);
    for (const val *w = words; w; w = list_tail(w)) {
        item *word = s.builder->add_word(token, value_as_string(list_head(w)));
        if (!xsampa.empty()) item_set_feature_string(word, "xsampa", xsampa.c_str());
        if (!s.phrase) s.phrase = s.builder->add_phrase("BB");
        s.builder->add_phrase_word(s.phrase, word);
        const size_t letters = std::max(std::strlen(value_as_string(list_head(w))), xsampa.size());
        ++s.words;
        s.letters += letters;
        s.phrase_letters += letters;
        if (++s.phrase_words >= kMaxPhraseWords || s.phrase_letters >= kMaxPhraseLetters) {
            item_set_feature_string(s.phrase, "name", "B");
            s.phrase = nullptr;
        }
    }
    value_release(words);

    const char *punc = item_has_feature(token, "punc") ? item_feature_string(token, "punc") : "";
    if (s.phrase && has_any(punc, ".!?")) {
        item_set_feature_string(s.phrase, "name", "BB");
        s.phrase = nullptr;
    } else if (s.phrase && has_any(punc, ",:;")) {
        item_set_feature_string(s.phrase, "name", "B");
        s.phrase = nullptr;
    }
    if (!s.phrase) s.phrase_words = s.phrase_letters = 0;
    return boundary || s.words >= kMaxSentenceWords || s.letters >= kMaxSentenceLetters;
}

void Speaker::end_sentence() {
    if (!sentence_) return;
    std::unique_ptr<Sentence> s = std::move(sentence_);
    if (s->words == 0) return;
    if (s->phrase) item_set_feature_string(s->phrase, "name", "BB");
    const voice *v = synth_.voice_object();
    BuildOptions options;
    auto xsampa = voice_function<xsampafunc>(v->features, "xsampa_to_xketra_func", VT_XSAMPAFUNC);
    auto word_fn = voice_function<itemfunc>(v->features, "wordtosegments_func", VT_ITEMFUNC);
    options.pronounce = [xsampa, word_fn](item *word) -> val * {
        if (xsampa && item_has_feature(word, "xsampa"))
            return xsampa(item_feature_string(word, "xsampa"));
        return word_fn ? word_fn(word) : nullptr;
    };
    {
        Timer timer(stats_.analysis_seconds);
        finish_utterance(s->builder.get(), options);
        shape_sentence(s->utt, drop_leading_pause_);
        drop_leading_pause_ = false;
    }
    if (observer_) observer_(s->utt);
    std::vector<int16_t> samples;
    const size_t pause_samples =
        static_cast<size_t>(trailing_pause_seconds(s->utt) * synth_.sample_rate() + 0.5);
    // The samples the synthesizer calls final go out while it works on the
    // rest (in pieces of kEarlySamples, the first at once), except what
    // emit() would hold back of the sentence's end and a sentence whose words
    // change gain afterwards.
    size_t sent = 0;
    Synthesizer::FinalSamples early;
    if (!sentence_has_gain(s->utt))
        early = [&](size_t final, size_t total) {
            const size_t limit = holding_ ? total - std::min(pause_samples, total) : total;
            const size_t upto = std::min(final, limit);
            if (upto <= sent || (sent > 0 && upto - sent < kEarlySamples)) return;
            emit_early(samples.data() + sent, upto - sent);
            sent = upto;
        };
    if (!synth_.synthesize(s->utt, samples, stats_, early)) ok_ = false;
    if (done_) done_(out_pos_);
    std::vector<TimedEvent> events;
    time_sentence(s->utt, samples, out_pos_, synth_.sample_rate(), events);
    if (timing_)
        for (const TimedEvent &e : events) timing_(e);
    if (sent == 0) {
        emit(samples, pause_samples);
        return;
    }
    out_pos_ += sent;
    emit(std::span<const int16_t>(samples).subspan(sent), pause_samples);
}

void Speaker::emit_early(const int16_t *samples, size_t count) {
    // What is held of the piece before goes first: this sentence does not
    // replace its pause.
    if (holding_) flush_held();
    if (sink_) sink_(std::span<const int16_t>(samples, count));
}

void Speaker::pause(double seconds) {
    if (seconds <= 0) return;
    std::vector<int16_t> silence(static_cast<size_t>(seconds * synth_.sample_rate() + 0.5), 0);
    stats_.samples += silence.size();
    emit(silence, silence.size());
}

void Speaker::begin(const SampleSink &sink) {
    ok_ = true;
    sink_ = sink;
    unread_text_.clear();
    fed_bytes_ = 0;
    out_pos_ = 0;
    holding_ = false;
    held_.clear();
    drop_leading_pause_ = false;
    pending_marks_.clear();
    error_.clear();
    window_.reset();
    sentence_.reset();
}

void Speaker::feed(const std::string &text) {
    unread_text_ += text;
    // Whole tokens only, up to the last white space, a slice at a time so the
    // first sentence is said before the rest of a long piece is cut.
    const char *white = voice_token_sets(synth_.voice_object()->features).whitespace;
    auto is_white = [white](char c) { return c != '\0' && std::strchr(white, c) != nullptr; };
    const size_t n = unread_text_.size();
    size_t start = 0;
    for (;;) {
        const size_t limit = std::min(n, start + kSliceBytes);
        size_t cut = 0;
        for (size_t k = limit; k > start && !cut; --k)
            if (is_white(unread_text_[k - 1])) cut = k;
        for (size_t k = limit; k < n && !cut; ++k)
            if (is_white(unread_text_[k])) cut = k + 1;
        if (!cut && n - start >= kMaxUnreadBytes) cut = start + kMaxUnreadBytes;
        if (!cut) break;
        cut = std::min(cut, start + kMaxUnreadBytes);  // a run without white space
        const std::string slice = unread_text_.substr(start, cut - start);
        add_tokens_of(slice, fed_bytes_ + start);
        start = cut;
    }
    unread_text_.erase(0, start);
    fed_bytes_ += start;
}

bool Speaker::finish() {
    if (!unread_text_.empty()) {
        const std::string rest = std::move(unread_text_);
        unread_text_.clear();
        add_tokens_of(rest, fed_bytes_);
        fed_bytes_ += rest.size();
    }
    read_all();
    end_sentence();
    window_.reset();
    return ok_;
}

bool Speaker::speak_text(const std::string &text, const SampleSink &sink) {
    begin(sink);
    feed(text);
    return finish();
}

Speaker::Speaker(Synthesizer &synth) : synth_(synth) {}
Speaker::~Speaker() = default;

}  // namespace lumi_host
