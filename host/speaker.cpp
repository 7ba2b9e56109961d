#include "host/speaker.h"

#include <chrono>
#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "host/tokenizer.h"
#include "host/utt.h"
#include "host/utterance_builder.h"

namespace lumi_host {

namespace {

// Limits that keep every utterance short whatever the input: the work of an
// utterance grows faster than its length, so text without punctuation, or a
// token thousands of letters long, must not become one huge utterance.
// Words are measured in letters too, since one word may be very long.
constexpr size_t kMaxTokenBytes = 100;  // longer tokens are read in pieces
// A phrase break ("B") after this many words or letters.
constexpr size_t kMaxPhraseWords = 40, kMaxPhraseLetters = 250;
// The sentence ends after the token that reaches this many words or letters.
constexpr size_t kMaxSentenceWords = 120, kMaxSentenceLetters = 1000;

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

void Speaker::add_token(const TokenSpec &token_in, const SampleSink &sink) {
    if (token_in.xsampa.empty() && token_in.name.size() > kMaxTokenBytes) {
        // Read in pieces; the punctuation goes with the last one.
        for (size_t at = 0; at < token_in.name.size(); at += kMaxTokenBytes) {
            TokenSpec piece = token_in;
            piece.name = token_in.name.substr(at, kMaxTokenBytes);
            if (at + kMaxTokenBytes < token_in.name.size()) piece.punc.clear();
            add_token(piece, sink);
        }
        return;
    }
    bool boundary = false;
    {
        Timer timer(stats_.analysis_seconds);
        boundary = read_token(token_in);
    }
    if (boundary) end_sentence(sink);
}

bool Speaker::read_token(const TokenSpec &token_in) {
    const voice *v = synth_.voice_object();
    if (!sentence_) sentence_ = std::make_unique<Sentence>(v);
    Sentence &s = *sentence_;
    item *token = s.builder->add_token(token_in.name.c_str(), token_in.punc.c_str());
    if (!token_in.interpret_as.empty())
        item_set_feature_string(token, "interpret-as", token_in.interpret_as.c_str());
    if (!token_in.format.empty())
        item_set_feature_string(token, "interpret-as-format", token_in.format.c_str());
    set_token_extras(token, token_in.extras);

    token_readers readers = voice_token_readers(v->features);
    val *words = nullptr;
    if (!token_in.xsampa.empty()) {
        words = list_cons(make_string_value(token_in.name.c_str()), nullptr);
    } else if (readers.tokentowords) {
        words = readers.tokentowords(token);
    }
    for (const val *w = words; w; w = list_tail(w)) {
        item *word = s.builder->add_word(token, value_as_string(list_head(w)));
        if (!token_in.xsampa.empty())
            item_set_feature_string(word, "xsampa", token_in.xsampa.c_str());
        if (!s.phrase) s.phrase = s.builder->add_phrase("BB");
        s.builder->add_phrase_word(s.phrase, word);
        const size_t letters = std::strlen(value_as_string(list_head(w)));
        ++s.words;
        s.letters += letters;
        s.phrase_letters += letters;
        if (++s.phrase_words >= kMaxPhraseWords || s.phrase_letters >= kMaxPhraseLetters) {
            item_set_feature_string(s.phrase, "name", "B");
            s.phrase = nullptr;
        }
    }
    value_release(words);
    val *b = readers.sentence_boundary ? readers.sentence_boundary(token) : nullptr;
    const bool boundary = b && value_as_int(b) == 1;
    value_release(b);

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

void Speaker::end_sentence(const SampleSink &sink) {
    if (!sentence_) return;
    std::unique_ptr<Sentence> s = std::move(sentence_);
    if (s->words == 0) return;
    if (s->phrase) item_set_feature_string(s->phrase, "name", "BB");
    const voice *v = synth_.voice_object();
    BuildOptions options;
    const val *xf = featureset_get(v->features, "xsampa_to_xketra_func");
    const val *wf = featureset_get(v->features, "wordtosegments_func");
    auto xsampa = xf && xf->type == VT_XSAMPAFUNC ? reinterpret_cast<xsampafunc>(xf->v.p) : nullptr;
    auto word_fn = wf && wf->type == VT_ITEMFUNC ? reinterpret_cast<itemfunc>(wf->v.p) : nullptr;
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
    if (!synth_.synthesize(s->utt, samples, stats_)) ok_ = false;
    if (done_) done_(out_pos_);
    std::vector<TimedEvent> events;
    time_sentence(s->utt, samples, out_pos_, synth_.sample_rate(), events);
    if (timing_)
        for (const TimedEvent &e : events) timing_(e);
    const size_t pause_samples =
        static_cast<size_t>(trailing_pause_seconds(s->utt) * synth_.sample_rate() + 0.5);
    emit(samples, pause_samples, sink);
}

void Speaker::pause(double seconds, const SampleSink &sink) {
    if (seconds <= 0) return;
    std::vector<int16_t> silence(static_cast<size_t>(seconds * synth_.sample_rate() + 0.5), 0);
    stats_.samples += silence.size();
    emit(silence, silence.size(), sink);
}

bool Speaker::speak_text(const std::string &text, const SampleSink &sink) {
    ok_ = true;
    out_pos_ = 0;
    size_t cursor = 0;  // where each token was written, for word timings
    for (TokenSpec &t : split_text(synth_.voice_object(), text)) {
        const size_t at = text.find(t.name, cursor);
        if (at != std::string::npos) cursor = at + t.name.size();
        t.extras.source_char = static_cast<long long>(at == std::string::npos ? cursor : at);
        add_token(t, sink);
    }
    end_sentence(sink);
    return ok_;
}

}  // namespace lumi_host

namespace lumi_host {

Speaker::Speaker(Synthesizer &synth) : synth_(synth) {}
Speaker::~Speaker() = default;

}  // namespace lumi_host
