#include "host/tokenizer.h"

#include "core/tokenstream.h"
#include "core/utterance.h"
#include "core/val.h"

namespace {

constexpr char kPublishedPostpunctuation[] = ".,:;!?";

lumi_heap *relation_heap(const relation *rel) { return rel->utt ? rel->utt->heap : nullptr; }

// A new last item of the relation with a content of its own.
item *append_item(relation *rel) {
    lumi_heap *heap = relation_heap(rel);
    item *it = static_cast<item *>(heap_alloc(heap, 1, sizeof(item)));
    it->contents = static_cast<item_content *>(heap_alloc(heap, 1, sizeof(item_content)));
    it->contents->features = featureset_new_on_heap(heap);
    it->contents->relations = featureset_new_on_heap(heap);
    it->relation = rel;
    it->prev = rel->tail;
    if (rel->tail)
        rel->tail->next = it;
    else
        rel->head = it;
    rel->tail = it;
    return it;
}

itemfunc stored_itemfunc(const features *set, const char *name) {
    val *v = featureset_get(set, name);
    if (!v || value_is_cell(v) || v->type != VT_ITEMFUNC) return nullptr;
    return reinterpret_cast<itemfunc>(v->v.p);
}

}  // namespace

token_sets voice_token_sets(const features *voice_features) {
    return {featureset_string_default(voice_features, "text_whitespace", kDefaultWhitespace),
            featureset_string_default(voice_features, "text_singlecharsymbols", ""),
            featureset_string_default(voice_features, "text_prepunctuation", ""),
            featureset_string_default(voice_features, "text_postpunctuation",
                                      kPublishedPostpunctuation)};
}

void tokenize_text(relation *tokens, const char *text, const token_sets &sets) {
    token_stream *ts = token_stream_open_text(text ? text : "");
    ts->whitespace_set = sets.whitespace;
    ts->singlechar_set = sets.singlechar;
    ts->prepunctuation_set = sets.prepunctuation;
    ts->postpunctuation_set = sets.postpunctuation;
    while (!token_stream_at_end(ts)) {
        const char *name = token_stream_next(ts);
        const char *punc = ts->postpunctuation.text ? ts->postpunctuation.text : "";
        if (!*name && !*punc && token_stream_at_end(ts)) break;
        item *it = append_item(tokens);
        item_set_feature_string(it, "name", name);
        item_set_feature_string(it, "punc", punc);
    }
    token_stream_close(ts);
}

token_readers voice_token_readers(const features *voice_features) {
    return {stored_itemfunc(voice_features, "tokentowords_func"),
            stored_itemfunc(voice_features, "sentence_boundary_func")};
}

void read_tokens(relation *tokens, const token_readers &readers,
                 const std::function<void(item *, val *, int)> &each) {
    for (item *it = tokens->head; it; it = it->next) {
        val *words = readers.tokentowords ? readers.tokentowords(it) : nullptr;
        int boundary = 0;
        if (readers.sentence_boundary) {
            val *b = readers.sentence_boundary(it);
            boundary = b ? value_as_int(b) : 0;
            value_release(b);
        }
        each(it, words, boundary);
        value_release(words);
    }
}

token_relation::token_relation() {
    relation_ = static_cast<relation *>(mem_alloc(1, sizeof(relation)));
    relation_->name = string_copy("Token");
    relation_->features = featureset_new();
}

token_relation::~token_relation() {
    for (item *it = relation_->head; it;) {
        item *next = it->next;
        featureset_delete(it->contents->features);
        featureset_delete(it->contents->relations);
        mem_free(it->contents);
        mem_free(it);
        it = next;
    }
    featureset_delete(relation_->features);
    mem_free(relation_->name);
    mem_free(relation_);
}

std::vector<item *> token_relation::items() const {
    std::vector<item *> all;
    for (item *it = relation_->head; it; it = it->next) all.push_back(it);
    return all;
}
