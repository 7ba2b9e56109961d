/*
 * Cuts text into token items and runs the voice's per-token functions over them. The character
 * sets and the functions are both looked up in the voice features, then passed in by the caller,
 * so cutting and reading are separate passes over the same relation. tokenize_text must fill the
 * relation before read_tokens walks it. token_relation supplies a relation to work on when there
 * is no synthesis utterance.
 */
#include "host/tokenizer.h"

#include "core/tokenstream.h"
#include "core/utterance.h"
#include "core/val.h"
#include "host/utt.h"
#include "host/voice_functions.h"

using namespace lumi;

namespace {

constexpr char kPublishedPostpunctuation[] = ".,:;!?";

}  // namespace

token_sets voice_token_sets(const features *voice_features) {
    return {featureset_string_default(voice_features, "text_whitespace", kDefaultWhitespace),
            featureset_string_default(voice_features, "text_singlecharsymbols", ""),
            featureset_string_default(voice_features, "text_prepunctuation", ""),
            featureset_string_default(voice_features, "text_postpunctuation",
                                      kPublishedPostpunctuation)};
}

void tokenize_text(relation *tokens, const char *text, const token_sets &sets) {
    // Null text is read as empty text.
    token_stream *ts = token_stream_open_text(text ? text : "");
    // The sets must be in place before the first token is read, since they decide where it is cut.
    ts->whitespace_set = sets.whitespace;
    ts->singlechar_set = sets.singlechar;
    ts->prepunctuation_set = sets.prepunctuation;
    ts->postpunctuation_set = sets.postpunctuation;
    while (!token_stream_at_end(ts)) {
        const char *name = token_stream_next(ts);
        const char *punc = ts->postpunctuation.text ? ts->postpunctuation.text : "";
        // White space after the last token can yield one more, empty token. It is dropped only if
        // its punctuation is empty too and the stream has ended; a token of bare punctuation is
        // kept.
        if (!*name && !*punc && token_stream_at_end(ts)) break;
        item *it = relation_append(tokens, nullptr);
        item_set_feature_string(it, "name", name);
        item_set_feature_string(it, "punc", punc);
    }
    token_stream_close(ts);
}

token_readers voice_token_readers(const features *voice_features) {
    using lumi_host::voice_function;
    return {voice_function<itemfunc>(voice_features, "tokentowords_func", VT_ITEMFUNC),
            voice_function<itemfunc>(voice_features, "sentence_boundary_func", VT_ITEMFUNC)};
}

void read_tokens(relation *tokens, const token_readers &readers,
                 const std::function<void(item *, val *, int)> &each) {
    for (item *it = tokens->head; it; it = it->next) {
        // Without a tokentowords function the callback gets null words; without a boundary
        // function, or when it answers null, it gets 0.
        val *words = readers.tokentowords ? readers.tokentowords(it) : nullptr;
        int boundary = 0;
        if (readers.sentence_boundary) {
            val *b = readers.sentence_boundary(it);
            boundary = b ? value_as_int(b) : 0;
            value_release(b);
        }
        // The words are released right after this call, so a callback must not keep the bare
        // pointer. The item must also survive the call, because the loop reads its next link
        // afterwards.
        each(it, words, boundary);
        value_release(words);
    }
}

// The relation is made from utt_, so utt_ has to stay declared before relation_ in the class.
token_relation::token_relation()
    : utt_(utterance_new(nullptr)), relation_(utterance_add_relation(utt_, "Token")) {}

token_relation::~token_relation() { utterance_delete(utt_); }

// The pointers are borrowed: they dangle once the token_relation is destroyed.
std::vector<item *> token_relation::items() const {
    std::vector<item *> all;
    for (item *it = relation_->head; it; it = it->next) all.push_back(it);
    return all;
}
